// MAIN_TCX: the scores folder's path rules, the paths as messages show
// them and the notes after the game.
#include "app/scores_path.h"

#include <cstring>

#include "app/main_tcx.h"
#include "pc/escape.h"
#include "pc/pc.h"

namespace {

// Used only to build the text of messages; changing it opens or moves nothing.
std::string scores_folder = ".";
std::string notes;

}  // namespace

bool expand_home(const std::string& path, const char* home, std::string& out) {
    // A form such as "~name/x" is not expanded and passes through unchanged.
    if (path != "~" && path.rfind("~/", 0) != 0) {
        out = path;
        return true;
    }
    if (home == nullptr || home[0] == '\0') return false;
    // Dropping only the tilde keeps the slash: with home "/home/u", "~/t" gives "/home/u/t".
    out = std::string(home) + path.substr(1);
    return true;
}

bool default_scores_folder(const char* xdg_data_home, const char* home, std::string& out) {
    if (xdg_data_home != nullptr && xdg_data_home[0] == '/') {
        out = std::string(xdg_data_home) + "/kvirbel";
        return true;
    }
    if (home == nullptr || home[0] == '\0') return false;
    out = std::string(home) + "/.local/share/kvirbel";
    return true;
}

// True for "sumble.dat", "stackle.dat" and "crazle<1-9><s|d>.dat".
bool is_table_name(const char* n) {
    if (std::strcmp(n, "sumble.dat") == 0 || std::strcmp(n, "stackle.dat") == 0) return true;
    // The tests run left to right and stop at the first failure, so a name ending early, such as
    // "crazle3", fails at its terminating zero before n + 8 is read.
    return std::strncmp(n, "crazle", 6) == 0 && n[6] >= '1' && n[6] <= '9' &&
           (n[7] == 's' || n[7] == 'd') && std::strcmp(n + 8, ".dat") == 0;
}

void set_scores_folder(const std::string& folder) { scores_folder = folder; }

std::string shown_scores_folder() { return pc::escaped(scores_folder); }

std::string shown_table_path(const std::string& fname) {
    std::string folder = scores_folder;
    if (folder.empty() || folder.back() != '/') folder += '/';
    return pc::escaped(folder + fname);
}

void note_after_game(const std::string& line) {
    // With the newline included, "disk" does not match a stored "disk full".
    std::string whole = line + "\n";
    size_t at = notes.find(whole);
    if (at != std::string::npos && (at == 0 || notes[at - 1] == '\n')) return;
    notes += whole;
}

std::string notes_after_game() { return notes; }

int kvirbel_main_then_notes() {
    int status = kvirbel_main();
    // The c_str() pointer stays valid because notes has static storage.
    pc::exit(status, notes.empty() ? nullptr : notes.c_str(), pc::stream::err);
}
