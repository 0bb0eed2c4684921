// MAIN_TCX: the scores folder's path rules, its making, the escaping of
// paths in messages and the notes after the game.
#include "app/scores_path.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "app/main_tcx.h"
#include "pc/pc.h"

namespace {

// Used only to build the text of messages; changing it opens or moves nothing.
std::string scores_folder = ".";
std::string notes;

// True for "sumble.dat", "stackle.dat" and "crazle<1-9><s|d>.dat".
bool is_table_name(const char* n) {
    if (std::strcmp(n, "sumble.dat") == 0 || std::strcmp(n, "stackle.dat") == 0) return true;
    // The tests run left to right and stop at the first failure, so a name ending early, such as
    // "crazle3", fails at its terminating zero before n + 8 is read.
    return std::strncmp(n, "crazle", 6) == 0 && n[6] >= '1' && n[6] <= '9' &&
           (n[7] == 's' || n[7] == 'd') && std::strcmp(n + 8, ".dat") == 0;
}

}  // namespace

std::string escaped(std::string_view text) {
    static const char hex[] = "0123456789abcdef";
    std::string s;
    // The bytes are taken as unsigned so that 0x80 and above stay positive; a signed char would
    // give a negative index into hex. Byte 0x1b becomes \x1b.
    for (unsigned char c : text) {
        if (c < 0x20 || c > 0x7e || c == '\\') {
            s += "\\x";
            s += hex[c >> 4];
            s += hex[c & 15];
        } else {
            s += static_cast<char>(c);
        }
    }
    return s;
}

std::string quoted(std::string_view text) {
    std::string s = escaped(text);
    // The replacement holds no quote, so searching again from the same position moves on to the
    // next one.
    for (size_t at = s.find('\''); at != std::string::npos; at = s.find('\'', at))
        s.replace(at, 1, "\\x27");
    return "'" + s + "'";
}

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

int make_folders(const std::string& dir) {
    std::vector<std::string> made;
    int err = 0;
    // Each slash ends one prefix, parents first: "/a/b" tries "/a", then "/a/b". The search starts
    // at 1 to pass over a leading slash.
    for (size_t at = dir.find('/', 1); err == 0; at = dir.find('/', at + 1)) {
        std::string part = dir.substr(0, at);
        // Skips the prefixes that doubled or trailing slashes produce, as in "a//b" or "a/".
        if (!part.empty() && part.back() != '/') {
            if (mkdir(part.c_str(), 0700) == 0)
                made.push_back(part);
            else if (errno != EEXIST)
                err = errno;
        }
        // Leaves before at + 1 would wrap npos round to 0 and restart the search.
        if (at == std::string::npos) break;
    }
    struct stat st {};
    // EEXIST is also reported for a plain file, so the final path is checked to be a folder.
    if (err == 0 && stat(dir.c_str(), &st) != 0) err = errno;
    if (err == 0 && !S_ISDIR(st.st_mode)) err = ENOTDIR;
    // Deepest first, because rmdir removes only empty folders; err already holds the cause,
    // whatever rmdir does to errno.
    if (err != 0)
        for (auto it = made.rbegin(); it != made.rend(); ++it) rmdir(it->c_str());
    return err;
}

bool holds_tables(const std::string& folder) {
    DIR* d = opendir(folder.c_str());
    // A folder that cannot be opened counts as holding no tables.
    if (d == nullptr) return false;
    bool found = false;
    while (const dirent* e = readdir(d))
        if (is_table_name(e->d_name)) found = true;
    closedir(d);
    return found;
}

void set_scores_folder(const std::string& folder) { scores_folder = folder; }

std::string shown_scores_folder() { return escaped(scores_folder); }

std::string shown_table_path(const std::string& fname) {
    std::string folder = scores_folder;
    // A folder already ending in a slash, such as "/", gets no second one.
    if (folder.empty() || folder.back() != '/') folder += '/';
    return escaped(folder + fname);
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
