// kvirbel: the game on the real terminal, with the speaker on the sound
// card. This file is the program's command line: usage, --help and -h,
// --version, and --scores (or KVIRBEL_SCORES), the folder the hall-of-fame
// files are kept in. Everything else is the terminal front-end's.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/main_tcx.h"
#include "pc/term.h"
#include "version.h"

namespace {

const char usage_text[] =
    "Usage: kvirbel [--scores DIR] | -h | --help | --version\n"
    "Kvirbel: three falling-block games (Sumble, Stackle, Crazle) for a text\n"
    "terminal of at least 80x24.\n"
    "\n"
    "Menu:  1, 2, 3 choose a game; S switches the sound on or off; Q quits.\n"
    "Game:  left and right arrows move, up turns, down drops;\n"
    "       h help, p pause, q quit.\n"
    "\n"
    "The hall-of-fame files are kept in the current directory:\n"
    "sumble.dat, stackle.dat and crazle<size><s|d>.dat.\n"
    "--scores DIR (or KVIRBEL_SCORES=DIR) keeps them in DIR instead, made when\n"
    "missing; for an installed game: --scores ~/.local/share/kvirbel\n"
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

// The exit status for an argument list that does not start the game, or -1
// with scores set to the directory --scores names (empty without one).
int handle_arguments(int argc, char** argv, std::string& scores) {
    if (argc < 2) return -1;
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0))
        return print_out(usage_text);
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0)
        return print_out("kvirbel " KV_VERSION "\n");
    if (std::strcmp(argv[1], "--scores") == 0 && (argc != 3 || argv[2][0] == '\0')) {
        std::fprintf(stderr, "kvirbel: --scores takes one directory\n%s", usage_text);
        return 2;
    }
    if (argc == 3 && std::strcmp(argv[1], "--scores") == 0) {
        scores = argv[2];
        return -1;
    }
    std::fprintf(stderr, "kvirbel: unexpected argument '%s'\n%s", argv[1], usage_text);
    return 2;
}

// Makes dir (mode 0755, parents too) when missing and enters it; false
// after saying why on standard error.
bool enter_scores_dir(const std::string& dir) {
    int made = 0;
    for (size_t at = dir.find('/', 1); made == 0; at = dir.find('/', at + 1)) {
        if (mkdir(dir.substr(0, at).c_str(), 0755) != 0 && errno != EEXIST) made = errno;
        if (at == std::string::npos) break;
    }
    if (chdir(dir.c_str()) == 0) return true;
    int err = errno == ENOENT && made != 0 ? made : errno;
    std::fprintf(stderr, "kvirbel: %s: %s\n", dir.c_str(), std::strerror(err));
    return false;
}

}  // namespace

// The scores folder is made only once the terminal is known to work, so a
// refused start leaves nothing behind.
int main(int argc, char** argv) {
    std::string scores;
    int status = handle_arguments(argc, argv, scores);
    if (status >= 0) return status;
    if (int refused = pc::term::check_terminal("kvirbel")) return refused;
    const char* env_scores = std::getenv("KVIRBEL_SCORES");
    if (scores.empty() && env_scores != nullptr) scores = env_scores;
    if (!scores.empty() && !enter_scores_dir(scores)) return 1;
    return pc::term::run(kvirbel_main, pc::open_sound_card);
}
