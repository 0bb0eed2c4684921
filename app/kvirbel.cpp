// kvirbel: the game on the real terminal, with the speaker on the sound
// card. This file is the program's command line: usage, --help and -h,
// --version, --scores (or KVIRBEL_SCORES), the folder the hall-of-fame
// files are kept in (without either, the default folder of the path
// rules); --hold, which keeps every message readable until Enter in a
// terminal window that closes with the game (the desktop entry's);
// --record FILE, which writes the run to a new file outside the scores
// folder, and --replay FILE, which plays a recording without any.
// Everything else is the terminal front-end's.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/main_tcx.h"
#include "app/score_table.h"
#include "app/scores_path.h"
#include "app/table_tap.h"
#include "host/core/replay.h"
#include "host/files/score_files.h"
#include "host/speaker/speaker_link.h"
#include "host/term/record_file.h"
#include "host/term/replay_view.h"
#include "host/term/term.h"
#include "pc/escape.h"
#include "pc/pc.h"
#include "version.h"

namespace {

const char usage_line[] =
    "Usage: kvirbel [--scores DIR] [--hold] [--record FILE] | --replay FILE | -h | --help |"
    " --version\n";

const char usage_text[] =
    "Usage: kvirbel [--scores DIR] [--hold] [--record FILE] | --replay FILE | -h | --help |"
    " --version\n"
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
    "--record FILE writes the run to FILE, a new file outside the scores folder,\n"
    "as kvirbel-sim --replay FILE checks it; --replay FILE plays it again (Space\n"
    "pauses, + and - change the speed, Esc or q ends) and touches no scores.\n"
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

// True when the arguments ask for --hold (not as the value of an option).
bool wants_hold(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--scores") == 0 || std::strcmp(argv[i], "--record") == 0 ||
            std::strcmp(argv[i], "--replay") == 0)
            ++i;
        else if (std::strcmp(argv[i], "--hold") == 0)
            return true;
    }
    return false;
}

// What the command line asks for beside the game.
struct command_line {
    std::string scores;  // the folder --scores names, or empty
    std::string record;  // the file --record names, or empty
    std::string replay;  // the file --replay names, or empty
};

// The value of option name given as "name=VALUE" in a, or as the argument
// after it: 1 with out set, 0 when a is not that option, -1 when the value
// is missing or empty.
int option_value(const std::string& name, const std::string& a, int argc, char** argv, int& i,
                 std::string& out) {
    if (a == name) {
        if (i + 1 >= argc) return -1;
        out = argv[++i];
    } else if (a.rfind(name + "=", 0) == 0) {
        out = a.substr(name.size() + 1);
    } else {
        return 0;
    }
    return out.empty() ? -1 : 1;
}

// The exit status for an argument list that does not start the game, or -1
// with cl set. --help wins over --version; the first argument that fits
// nothing is named.
int handle_arguments(int argc, char** argv, command_line& cl) {
    bool help = false, version = false, after_scores = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        bool was_value = after_scores;
        after_scores = false;
        int scores = option_value("--scores", a, argc, argv, i, cl.scores);
        int record = scores == 0 ? option_value("--record", a, argc, argv, i, cl.record) : 0;
        int replay =
            scores == 0 && record == 0 ? option_value("--replay", a, argc, argv, i, cl.replay) : 0;
        if (a == "--help" || a == "-h")
            help = true;
        else if (a == "--version")
            version = true;
        else if (a == "--hold")
            ;  // taken before anything else, by wants_hold
        else if (scores < 0 ||
                 (was_value && scores == 0 && record == 0 && replay == 0 && a[0] != '-'))
            return refuse("--scores takes one directory");
        else if (record < 0)
            return refuse("--record takes one file");
        else if (replay < 0)
            return refuse("--replay takes one file");
        else if (scores == 0 && record == 0 && replay == 0)
            return refuse("unexpected argument " + pc::quoted(a));
        after_scores = scores > 0;
    }
    if (help) return print_out(usage_text);
    if (version) return print_out("kvirbel " KV_VERSION "\n");
    if (!cl.replay.empty() && (!cl.scores.empty() || !cl.record.empty()))
        return refuse("--replay takes neither --scores nor --record");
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

// ---- recording and replaying --------------------------------------------------------

// The absolute form of the folder that holds path, or "" (errno set) when
// it cannot be resolved.
std::string folder_of(const std::string& path) {
    size_t slash = path.rfind('/');
    std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    char* real = realpath(dir.c_str(), nullptr);
    if (real == nullptr) return "";
    std::string out = real;
    std::free(real);
    return out;
}

// Opens the new file the run is recorded in, before the game enters the
// scores folder dir: never a file that exists, nor one in or below dir.
// Returns its descriptor, with full set to its absolute path, or -1 after
// saying why.
int open_recording(const std::string& file, const std::string& dir, std::string& full) {
    std::string base = file.substr(file.rfind('/') + 1);
    std::string folder = folder_of(file);
    int err = folder.empty() ? errno : base.empty() || base == "." || base == ".." ? EISDIR : 0;
    char* scores = err == 0 ? realpath(dir.c_str(), nullptr) : nullptr;
    std::string in = scores ? scores : "";
    std::free(scores);
    full = (folder == "/" ? "" : folder) + "/" + base;
    if (err == 0 && !in.empty() && (folder == in || folder.rfind(in + "/", 0) == 0)) {
        std::fprintf(stderr, "kvirbel: %s: lies in the scores folder %s; record outside it\n",
                     pc::quoted(file).c_str(), pc::escaped(in).c_str());
        return -1;
    }
    int fd = err == 0 ? open(full.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666)
                      : -1;
    if (fd >= 0) return fd;
    if (err == 0) err = errno;
    if (err == EEXIST)
        std::fprintf(stderr,
                     "kvirbel: %s: exists; a recording never replaces a file: name a new one\n",
                     pc::quoted(file).c_str());
    else
        std::fprintf(stderr, "kvirbel: %s: %s\n", pc::quoted(file).c_str(), std::strerror(err));
    return -1;
}

pc::term::file_recording* recording_now = nullptr;

// The game's end reads a table and the recording keeps what the store gave.
int recorded_read(const char* name, T_SCORE table[5]) {
    table_seen seen;
    int err = read_table_seen(*score_store_in_use(), name, table, seen);
    recording_now->lines().table_read(name, err, seen.bytes, seen.n);
    for (const score_pending& w : seen.waiting)
        recording_now->lines().table_waiting(name, w.record, sizeof w.record);
    return err;
}

// The game's end saves a table and the recording keeps the result.
int recorded_save(const char* name, const T_SCORE* entry, T_SCORE table[5], score_save* info) {
    int err = store_score_in(*score_store_in_use(), name, entry, table, cmp_score, info);
    unsigned char bytes[SCORE_FILE_SIZE];
    encode_score_table(table, bytes);
    recording_now->lines().table_saved(name, err, bytes, sizeof bytes);
    return err;
}

const table_tap recording_tap = {recorded_read, recorded_save};

// A replay's table reads and saves: the recorded ones, from memory.
int replayed_read(const char* name, T_SCORE table[5]) {
    const pc::recorded_table* t = pc::active_player()->next_table(name, false);
    table_seen seen;
    if (t != nullptr) seen = seen_of(t->err, t->n, t->bytes.data(), t->waiting);
    return read_table_given(name, seen, table);
}

int replayed_save(const char* name, const T_SCORE* entry, T_SCORE table[5], score_save* info) {
    (void)entry;
    (void)info;
    const pc::recorded_table* t = pc::active_player()->next_table(name, true);
    if (t == nullptr) return 0;
    decode_score_table(t->bytes.data(), SCORE_FILE_SIZE, table);
    return t->err;
}

const table_tap replay_tap = {replayed_read, replayed_save};

// Plays the recording in file in the terminal; 2 when it cannot be read.
int replay(const std::string& file) {
    std::FILE* in = std::fopen(file.c_str(), "rb");
    std::string error = in ? "" : std::strerror(errno);
    static pc::recording r;
    bool ok = in && pc::read_recording(in, r, error);
    if (in) std::fclose(in);
    if (!ok) {
        std::fprintf(stderr, "kvirbel: %s: %s\n", pc::quoted(file).c_str(), error.c_str());
        return 2;
    }
    static pc::player p(std::move(r));
    static pc::term::replay_view view(p);
    pc::set_active_player(&p);
    static const score_store none{};  // never called: the tap gives every table
    use_score_store(&none);
    use_table_tap(&replay_tap);
    pc::term::observe(&view);
    return pc::term::run(play, pc::open_speaker_helper);
}

// Runs the game with the run recorded in fd; the file at full is removed
// when the game could not start.
int record(int fd, const std::string& file, const std::string& full) {
    static pc::term::file_recording rec(fd, pc::quoted(file), KV_VERSION);
    recording_now = &rec;
    use_table_tap(&recording_tap);
    pc::term::observe(&rec);
    int status = pc::term::run(play, pc::open_speaker_helper);
    unlink(full.c_str());
    return status;
}

}  // namespace

// The scores folder is made only once the terminal is known to work, so a
// refused start leaves nothing behind; the recording's file is made before
// the folder is entered, and a replay never looks for the folder.
int main(int argc, char** argv) {
    if (wants_hold(argc, argv)) pc::term::hold_messages("kvirbel");
    command_line cl;
    int status = handle_arguments(argc, argv, cl);
    if (status >= 0) return status;
    if (int refused = pc::term::check_terminal("kvirbel")) return refused;
    if (!cl.replay.empty()) return replay(cl.replay);
    bool is_default = false;
    if (!choose_folder(cl.scores, is_default)) return 1;
    std::string full;
    int fd = cl.record.empty() ? -1 : open_recording(cl.record, cl.scores, full);
    if (!cl.record.empty() && fd < 0) return 1;
    if (!enter_scores_folder(cl.scores, is_default) || !scores_can_be_kept()) {
        if (fd >= 0) unlink(full.c_str());
        return 1;
    }
    static const pc::files::score_files tables;
    use_score_store(&tables.store());
    if (fd >= 0) return record(fd, cl.record, full);
    return pc::term::run(play, pc::open_speaker_helper);
}
