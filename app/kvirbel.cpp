// kvirbel: the game on the real terminal, with the speaker on the sound
// card. This file is the program's command line: usage, --help and -h,
// --version, --scores (or KVIRBEL_SCORES), the folder the hall-of-fame
// files are kept in (without either, the default folder of the path
// rules), and --hold, which keeps every message readable until Enter in a
// terminal window that closes with the game (the desktop entry's).
// Everything else is the terminal front-end's.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/main_tcx.h"
#include "app/score_table.h"
#include "app/scores_path.h"
#include "host/files/score_files.h"
#include "host/speaker/speaker_link.h"
#include "host/term/term.h"
#include "pc/escape.h"
#include "pc/pc.h"
#include "version.h"

namespace {

const char usage_line[] = "Usage: kvirbel [--scores DIR] [--hold] | -h | --help | --version\n";

const char usage_text[] =
    "Usage: kvirbel [--scores DIR] [--hold] | -h | --help | --version\n"
    "Kvirbel: three falling-block games (Sumble, Stackle, Crazle) for a text\n"
    "terminal of at least 80x24.\n"
    "\n"
    "Menu:  1, 2, 3 choose a game (Crazle then asks its brick size, 1-9, and\n"
    "       S standard or D double-wide grid; Esc goes back); S switches the\n"
    "       sound on or off; Q quits.\n"
    "Game:  left and right arrows move, up turns, down drops;\n"
    "       h help, p pause, q quit.\n"
    "\n"
    "The hall-of-fame files (sumble.dat, stackle.dat and crazle<size><s|d>.dat)\n"
    "are kept in $XDG_DATA_HOME/kvirbel, or ~/.local/share/kvirbel.\n"
    "--scores DIR, --scores=DIR or KVIRBEL_SCORES=DIR keeps them in DIR instead,\n"
    "made when missing; --scores . keeps them in the current directory.\n"
    "\n"
    "--hold waits for Enter before ending when there is a message to read\n"
    "(the desktop entry's terminal window closes with the game).\n"
    "\n"
    "Sound plays on ALSA's default device (libasound.so.2); without it the\n"
    "game is silent.\n";

// Writes text on standard output: 0, or 1 with a message on standard error
// when it could not be written whole (a full disk, a closed pipe).
int print_out(const char* text) {
    if (std::fputs(text, stdout) >= 0 && std::fflush(stdout) == 0) return 0;
    std::fprintf(stderr, "kvirbel: cannot write to standard output: %s\n", std::strerror(errno));
    return 1;
}

// Refuses the command line with one line and the way to the help: 2.
int refuse(const std::string& what) {
    std::fprintf(stderr, "kvirbel: %s\n%sTry 'kvirbel --help' for more.\n", what.c_str(),
                 usage_line);
    return 2;
}

// True when the arguments ask for --hold (not as the value of --scores).
bool wants_hold(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--scores") == 0)
            ++i;
        else if (std::strcmp(argv[i], "--hold") == 0)
            return true;
    }
    return false;
}

// The exit status for an argument list that does not start the game, or -1
// with scores set to the folder --scores names (empty without one). --help
// wins over --version; the first argument that fits nothing is named.
int handle_arguments(int argc, char** argv, std::string& scores) {
    bool help = false, version = false, after_scores = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        bool was_value = after_scores;
        after_scores = false;
        if (a == "--help" || a == "-h") {
            help = true;
        } else if (a == "--version") {
            version = true;
        } else if (a == "--hold") {
            // taken before anything else, by wants_hold
        } else if (a == "--scores" || a.rfind("--scores=", 0) == 0) {
            bool joined = a != "--scores";
            if (!joined && i + 1 >= argc) return refuse("--scores takes one directory");
            scores = joined ? a.substr(9) : argv[++i];
            if (scores.empty()) return refuse("--scores takes one directory");
            after_scores = true;
        } else if (was_value && a[0] != '-') {
            return refuse("--scores takes one directory");
        } else {
            return refuse("unexpected argument " + pc::quoted(a));
        }
    }
    if (help) return print_out(usage_text);
    if (version) return print_out("kvirbel " KV_VERSION "\n");
    return -1;
}

// The scores folder from the option, KVIRBEL_SCORES or the path rules; false
// after saying why on standard error.
bool choose_folder(std::string& dir, bool& is_default) {
    const char* home = std::getenv("HOME");
    const char* env = std::getenv("KVIRBEL_SCORES");
    if (dir.empty() && env != nullptr && env[0] != '\0') dir = env;
    is_default = dir.empty();
    if (is_default && !default_scores_folder(std::getenv("XDG_DATA_HOME"), home, dir)) {
        std::fprintf(stderr,
                     "kvirbel: HOME is not set, nor XDG_DATA_HOME: no folder for the scores;\n"
                     "name one with --scores DIR (--scores . for the current folder)\n");
        return false;
    }
    std::string given = dir;
    if (int err = pc::files::expand_user_home(given, dir)) {
        std::fprintf(stderr, "kvirbel: %s: %s\n", pc::quoted(given).c_str(),
                     err == ENOENT ? "no such user" : std::strerror(err));
        return false;
    }
    if (!expand_home(dir, home, dir)) {
        std::fprintf(stderr, "kvirbel: %s: HOME is not set\n", pc::quoted(given).c_str());
        return false;
    }
    return true;
}

// Whether the first table made in the default folder is told after the game.
bool tell_first_table = false;

// Makes the scores folder when missing and enters it; false after saying why.
// When the default folder is new and the starting folder holds tables, a
// note after the game says where the scores went; otherwise a default
// folder without tables has its first table told.
bool enter_scores_folder(const std::string& dir, bool is_default) {
    bool fresh = is_default && access(dir.c_str(), F_OK) != 0;
    char start[4096];
    bool old_tables = fresh && getcwd(start, sizeof start) != nullptr &&
                      pc::files::holds_tables(".", is_table_name);
    int err = pc::files::make_folders(dir);
    if (err == 0 && chdir(dir.c_str()) != 0) err = errno;
    if (err != 0) {
        std::fprintf(stderr, "kvirbel: %s: %s\n", pc::escaped(dir).c_str(), std::strerror(err));
        return false;
    }
    if (old_tables)
        note_after_game("kvirbel: the scores now live in " + pc::escaped(dir) + "; the tables in " +
                        pc::escaped(start) +
                        " stay there, and 'kvirbel --scores .' plays with them");
    tell_first_table = is_default && !old_tables && !pc::files::holds_tables(".", is_table_name);
    char here[4096];
    set_scores_folder(getcwd(here, sizeof here) != nullptr ? here : dir);
    return true;
}

// Tells, before the terminal is taken, that the scores folder (the current
// one) cannot take a new table, as may not be saved when it holds tables
// (which may still be written in place), and waits for Enter (Ctrl-C
// leaves, as ever).
// True to play on: the folder takes tables, or Enter came; false at the end
// of the input.
bool scores_can_be_kept() {
    int err = pc::files::probe_folder(".");
    if (err == 0) return true;
    bool tables = pc::files::holds_tables(".", is_table_name);
    std::fprintf(stderr,
                 "kvirbel: scores %s be saved in %s: %s\n"
                 "kvirbel: to keep them, start with --scores DIR, a folder you can write\n"
                 "kvirbel: press Enter to play all the same, or Ctrl-C to leave\n",
                 tables ? "may not" : "cannot", shown_scores_folder().c_str(), std::strerror(err));
    for (int c = std::getchar(); c != '\n'; c = std::getchar())
        if (c == EOF) return false;
    return true;
}

// The game, then its status and the notes after it; a table the game made
// in a default folder that held none is told among them.
int play() {
    int status = kvirbel_main();
    if (tell_first_table && pc::files::holds_tables(".", is_table_name))
        note_after_game("kvirbel: scores are kept in " + shown_scores_folder());
    std::string notes = notes_after_game();
    pc::exit(status, notes.empty() ? nullptr : notes.c_str(), pc::stream::err);
}

}  // namespace

// The scores folder is made only once the terminal is known to work, so a
// refused start leaves nothing behind.
int main(int argc, char** argv) {
    if (wants_hold(argc, argv)) pc::term::hold_messages("kvirbel");
    std::string scores;
    int status = handle_arguments(argc, argv, scores);
    if (status >= 0) return status;
    if (int refused = pc::term::check_terminal("kvirbel")) return refused;
    bool is_default = false;
    if (!choose_folder(scores, is_default) || !enter_scores_folder(scores, is_default) ||
        !scores_can_be_kept())
        return 1;
    static const pc::files::score_files tables;
    use_score_store(&tables.store());
    return pc::term::run(play, pc::open_speaker_helper);
}
