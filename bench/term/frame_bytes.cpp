// term frame bytes: what the terminal screen sends for an untouched game.
//
// Runs the whole program on a simulated clock (one tick per idle, calendar
// time 0, the keys s 2 Space to start a game with the sound off), presents
// the cell store through the terminal screen after every tick into a file,
// and prints bytes and frames per second of game time over a window of the
// running game, and the mean CPU time of a present. It runs in a fresh
// scratch directory (no hall-of-fame files), so the same code sends the same
// bytes: the figure to compare changes of the screen code by. --keys N
// presses the left and the right arrow in turn every N ticks from tick 40
// on, so that the frames of keys are compared too.
//
// Around the game it sends what the terminal host sends around its frames,
// in the same order: the strings that enter the full-screen mode before the
// first frame; after the window a stop (Ctrl-Z) and its return with the
// repaint that follows, a terminal made too small (the notice) and large
// again, and the end of the program. So the output file holds every byte a
// terminal of that type receives from such a run.
//
//   term_frame_bytes [--seconds 30] [--term tmux-256color] [--out FILE]
//                    [--locale C.UTF-8] [--rows 25] [--cols 80] [--keys N]
//
// --out keeps everything sent in FILE; the report says where the window
// starts and ends in it, and how many bytes it holds. --locale C shows the
// glyphs a terminal without UTF-8 gets; --rows and --cols lay the screen out
// on a terminal of that size.
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <langinfo.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "app/main_tcx.h"
#include "host/term/modes.h"
#include "host/term/screen.h"
#include "pc/keys.h"
#include "pc/machine.h"

#include <curses.h>
#include <term.h>

namespace {

constexpr int32_t window_start = 80;  // the game runs from tick 40 on

struct bench_state {
    int rows = 25, cols = 80;  // the terminal's size
    int32_t tick = 0;
    int32_t window_end = 0;
    long bytes_at_start = 0;
    int frames = 0;
    double present_ns = 0;
    int presents = 0;
    int key_every = 0;  // ticks between arrows, 0 for none
    int keys = 0;
};

bench_state b;
char scratch[] = "/tmp/term_frame_bytes.d.XXXXXX";

long bytes_out() {
    struct stat s;
    return fstat(STDOUT_FILENO, &s) == 0 ? static_cast<long>(s.st_size) : 0;
}

double now_ns() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e9 + t.tv_nsec;
}

void send(const std::string& s) {
    if (write(STDOUT_FILENO, s.data(), s.size()) != static_cast<ssize_t>(s.size()))
        std::fprintf(stderr, "term_frame_bytes: a write was cut short\n");
}

void report() {
    double seconds = (b.window_end - window_start) * 65536.0 / pc::TIMER_HZ;
    long end = bytes_out(), bytes = end - b.bytes_at_start;
    std::fprintf(stderr, "%.1f s of game: %.0f bytes/s, %.2f frames/s, %.2f us CPU per present\n",
                 seconds, bytes / seconds, b.frames / seconds, b.present_ns / b.presents / 1e3);
    std::fprintf(stderr, "the window starts at byte %ld of the output and ends at byte %ld\n",
                 b.bytes_at_start, end);
    std::fprintf(stderr, "%ld bytes in the window\n", bytes);
}

// What the terminal host sends for a stop and the return from it, a
// terminal too small for a moment, and the program's end.
void stop_resize_and_end() {
    namespace screen = pc::term::screen;
    screen::leave();
    send(pc::term::modes::leaving(b.rows, false));
    send(pc::term::modes::resuming(b.rows));
    screen::relayout(b.rows, b.cols);
    screen::present();
    screen::relayout(b.rows - 2, b.cols - 1);
    screen::relayout(b.rows, b.cols);
    screen::present();
    screen::leave();
    send(pc::term::modes::leaving(b.rows, true));
}

void press_keys(int32_t t) {
    if (t == 5) pc::push_key('s');
    if (t == 10) pc::push_key('2');
    if (t == 30) pc::push_key(' ');
    if (b.key_every > 0 && t >= 40 && (t - 40) % b.key_every == 0) {
        pc::push_key(0);
        pc::push_key(b.keys++ % 2 ? pc::SCAN_RIGHT : pc::SCAN_LEFT);
    }
}

class bench_host final : public pc::host {
public:
    int32_t ticks() override { return b.tick; }
    long calendar_time() override { return 0; }
    void idle() override {
        long before = bytes_out();
        double t0 = now_ns();
        pc::term::screen::present();
        b.present_ns += now_ns() - t0;
        ++b.presents;
        if (b.tick >= window_start && bytes_out() != before) ++b.frames;
        ++b.tick;
        press_keys(b.tick);
        if (b.tick == window_start)
            b.bytes_at_start = bytes_out(), b.frames = 0, b.present_ns = 0, b.presents = 0;
        if (b.tick == b.window_end) {
            report();
            stop_resize_and_end();
            rmdir(scratch);
            std::_Exit(0);
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    double seconds = 30;
    const char* term = "tmux-256color";
    const char* keep = nullptr;
    const char* locale = "C.UTF-8";
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--seconds") == 0) seconds = std::atof(argv[i + 1]);
        if (std::strcmp(argv[i], "--locale") == 0) locale = argv[i + 1];
        if (std::strcmp(argv[i], "--rows") == 0) b.rows = std::atoi(argv[i + 1]);
        if (std::strcmp(argv[i], "--cols") == 0) b.cols = std::atoi(argv[i + 1]);
        if (std::strcmp(argv[i], "--term") == 0) term = argv[i + 1];
        if (std::strcmp(argv[i], "--out") == 0) keep = argv[i + 1];
        if (std::strcmp(argv[i], "--keys") == 0) b.key_every = std::atoi(argv[i + 1]);
    }
    if (mkdtemp(scratch) == nullptr || chdir(scratch) != 0) return 1;
    char path[] = "/tmp/term_frame_bytes.XXXXXX";
    int fd = keep ? open(keep, O_WRONLY | O_CREAT | O_TRUNC, 0644) : mkstemp(path);
    if (fd < 0) return 1;
    if (!keep) unlink(path);
    dup2(fd, STDOUT_FILENO);
    if (!std::setlocale(LC_CTYPE, locale)) {
        std::fprintf(stderr, "term_frame_bytes: no locale %s\n", locale);
        return 1;
    }
    bool utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    int err = 0;
    if (setupterm(term, STDOUT_FILENO, &err) != OK) {
        std::fprintf(stderr, "term_frame_bytes: cannot set up terminal type %s\n", term);
        return 1;
    }
    pc::term::modes::load();
    send(pc::term::modes::entering(b.rows));
    if (!pc::term::screen::start(utf8)) {
        std::fprintf(stderr, "term_frame_bytes: terminal type %s cannot place its cursor\n", term);
        return 1;
    }
    pc::term::screen::relayout(b.rows, b.cols);
    b.window_end = window_start + static_cast<int32_t>(seconds * pc::TIMER_HZ / 65536.0);
    static bench_host host;
    pc::set_host(&host);
    pc::reset_machine();
    return kvirbel_main();
}
