// term wake floor: the CPU that the tick clock's wake-ups alone cost, for a
// program that keeps the game's rule for keys.
//
// Puts the terminal in raw mode (no echo, no line editing, as the game
// does) and sleeps in ppoll to the PC's tick boundaries (18.2 a second,
// counted from its start) for a number of seconds, then prints the CPU
// time the process used (from /proc/self/schedstat) as a share of one
// core. Run it in a terminal as the game would be (term_bench.py --floor
// and side_by_side.py run it beside the games).
//
// Keys are read by the game's idle rule: a sleep that ends at the next
// boundary anyway does not watch the keyboard, and what came meanwhile is
// read there with one poll; a longer sleep watches it, and a key that
// wakes it is read at once. By default it wakes on every boundary and does
// nothing else: the least a program woken on every tick can use.
//
// --rhythm wakes only on the ticks where an untouched Stackle game changes
// the screen (the credits ticker every 4 ticks, a fall step every 10, the
// animation every 18), each at a phase of its own as the game's jobs are
// (by default 0, 0 and 1: 6.5 wakes a second, the nearest to the 6.6 that
// independent phases give on average; the three in phase would give 5.9),
// and writes a frame of that game's mean size (53 bytes) each time: the
// frame floor, the least any program showing that game's screen can use.
//
// --keys adds to the rhythm what a key costs under the rule that a key is
// seen only at the next tick boundary: woken by a key, it reads it, sleeps
// to the next boundary and writes a frame there (one frame, when the
// rhythm writes one at that boundary too). That is the key floor.
//
// --nanosleep sleeps in clock_nanosleep to the boundaries instead, reading
// no input; --slack NS sets the thread's timer slack (prctl
// PR_SET_TIMERSLACK; the kernel's default is 50 us): both for telling what
// the kind of sleep costs beside ppoll's.
//
//   term_wake_floor [seconds] [--rhythm [PHASE4 PHASE10 PHASE18]] [--keys]
//                   [--nanosleep] [--slack NS]
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <poll.h>
#include <sys/prctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr int64_t ns_per_s = 1000000000;
constexpr int64_t timer_hz = 1193180;  // a tick is 65536 periods of the PC's timer

struct options {
    double seconds = 30;
    bool rhythm = false;  // --rhythm or --keys
    bool keys = false;    // --keys
    bool nanosleep = false;
    long phases[3] = {0, 0, 1};  // of the 4-, 10- and 18-tick rhythms
};

options opts;
int64_t start_ns = 0;
struct termios shell_modes {};
bool modes_set = false;

int64_t now_ns() {
    struct timespec t {};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<int64_t>(t.tv_sec) * ns_per_s + t.tv_nsec;
}

// The first nanosecond of tick t, from the start.
int64_t tick_start_ns(long t) {
    __int128 n = static_cast<__int128>(t) * 65536 * ns_per_s;
    return static_cast<int64_t>((n + timer_hz - 1) / timer_hz);
}

long tick_now() {
    return static_cast<long>(static_cast<__int128>(now_ns() - start_ns) * timer_hz /
                             (65536 * ns_per_s));
}

long long cpu_ns() {
    long long ns = 0;
    if (FILE* f = std::fopen("/proc/self/schedstat", "r")) {
        if (std::fscanf(f, "%lld", &ns) != 1) ns = 0;
        std::fclose(f);
    }
    return ns;
}

bool screen_changes(long tick) {
    const long* p = opts.phases;
    return tick % 4 == p[0] || tick % 10 == p[1] || tick % 18 == p[2];
}

// The first boundary after tick t at which the program wakes unasked.
long next_wake(long t) {
    long n = t + 1;
    while (opts.rhythm && !screen_changes(n)) ++n;
    return n;
}

// ---- the terminal --------------------------------------------------------------------

void restore_modes() {
    if (modes_set) tcsetattr(STDIN_FILENO, TCSANOW, &shell_modes);
}

void on_signal(int sig) {
    restore_modes();
    _exit(128 + sig);
}

// Raw mode as the game sets it, but with the keyboard's signals left on,
// so that Ctrl-C still ends a run by hand; the shell's modes come back at
// the end and on the usual signals. Nothing is changed when standard input
// is not a terminal.
void enter_raw_mode() {
    if (tcgetattr(STDIN_FILENO, &shell_modes) != 0) return;
    struct termios t = shell_modes;
    t.c_lflag &= ~static_cast<tcflag_t>(ICANON | IEXTEN | ECHO | ECHONL);
    t.c_iflag &= ~static_cast<tcflag_t>(IXON | BRKINT | PARMRK | ICRNL);
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) std::signal(sig, on_signal);
    modes_set = tcsetattr(STDIN_FILENO, TCSANOW, &t) == 0;
}

// Reads what the terminal sent, in one read; false once input has ended.
bool read_input() {
    char buf[4096];
    ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
    return n > 0 || (n < 0 && (errno == EINTR || errno == EAGAIN));
}

constexpr int frame_bytes = 53;

// A frame of frame_bytes that leaves the screen as it was: the cursor to
// the top row, blanks over blanks.
void write_frame() {
    char frame[frame_bytes];
    std::memcpy(frame, "\x1b[1;1H", 6);
    std::memset(frame + 6, ' ', frame_bytes - 6);
    if (write(STDOUT_FILENO, frame, frame_bytes) != frame_bytes) std::exit(1);
}

// ---- sleeping ------------------------------------------------------------------------

enum class woke { boundary, key, input_ended };

// Sleeps to the first nanosecond of tick t; with watch, a key ends the
// sleep early and is read.
woke sleep_to(long t, bool watch) {
    struct timespec ts {};
    int64_t at = start_ns + tick_start_ns(t);
    if (opts.nanosleep) {
        ts = {static_cast<time_t>(at / ns_per_s), static_cast<long>(at % ns_per_s)};
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
        }
        return woke::boundary;
    }
    for (;;) {
        int64_t left = at - now_ns();
        if (left <= 0) return woke::boundary;
        ts = {static_cast<time_t>(left / ns_per_s), static_cast<long>(left % ns_per_s)};
        struct pollfd fds[1] = {{STDIN_FILENO, POLLIN, 0}};
        int r = ppoll(fds, watch ? 1 : 0, &ts, nullptr);
        if (r == 0) return woke::boundary;
        if (r > 0) return read_input() ? woke::key : woke::input_ended;
    }
}

// What came while the keyboard was not watched: read with one poll, as the
// game reads it at the end of such a sleep. Sets got when a key was read.
bool read_unwatched(bool& got) {
    struct pollfd fd {
        STDIN_FILENO, POLLIN, 0
    };
    got = poll(&fd, 1, 0) > 0;
    return !got || read_input();
}

// ---- the run -------------------------------------------------------------------------

struct tally {
    long t = 0;  // the last boundary reached
    long wakes = 0, key_wakes = 0, frames = 0;
    bool ended = false;  // input ended before the time was up
};

// One sleep and what it wakes for. A key read in a sleep owes a frame at
// the next boundary under --keys, which then ends the sleep there.
void step(tally& r, long ticks, bool& owed) {
    long now = tick_now();
    long until = next_wake(r.t);
    if (owed && now + 1 < until) until = now + 1;  // now >= r.t: a boundary still ahead
    if (until > ticks) until = ticks;
    bool watch = until > now + 1;
    ++r.wakes;
    woke w = sleep_to(until, watch);
    if (w == woke::input_ended) r.ended = true;
    if (w != woke::boundary) {
        r.key_wakes += w == woke::key;
        owed = owed || opts.keys;
        return;
    }
    bool got = false;
    if (!opts.nanosleep && !watch && !read_unwatched(got)) r.ended = true;
    r.t = until;
    if ((opts.rhythm && screen_changes(until)) || (opts.keys && (owed || got))) {
        write_frame();
        ++r.frames;
    }
    owed = false;
}

tally run(long ticks) {
    tally r;
    bool owed = false;
    while (r.t < ticks && !r.ended) step(r, ticks, owed);
    return r;
}

bool parse(int argc, char** argv) {
    if (argc > 1 && argv[1][0] != '-') opts.seconds = std::atof(argv[1]);
    for (int i = argc > 1 && argv[1][0] != '-' ? 2 : 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--rhythm") == 0) {
            opts.rhythm = true;
            for (int k = 0; k < 3 && i + 1 < argc && argv[i + 1][0] != '-'; ++k)
                opts.phases[k] = std::atol(argv[++i]);
        } else if (std::strcmp(argv[i], "--keys") == 0) {
            opts.rhythm = opts.keys = true;
        } else if (std::strcmp(argv[i], "--nanosleep") == 0) {
            opts.nanosleep = true;
        } else if (std::strcmp(argv[i], "--slack") == 0 && i + 1 < argc) {
            if (prctl(PR_SET_TIMERSLACK, std::atol(argv[++i])) != 0) return false;
        } else {
            std::fprintf(stderr, "term_wake_floor: unknown argument %s\n", argv[i]);
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (!parse(argc, argv)) return 2;
    if (!opts.nanosleep) enter_raw_mode();
    start_ns = now_ns();
    long long before = cpu_ns();
    tally r = run(static_cast<long>(opts.seconds * timer_hz / 65536));
    long long used = cpu_ns() - before;
    restore_modes();
    if (r.t == 0) {
        std::fprintf(stderr, "term_wake_floor: standard input ended before the first wake-up\n");
        return 1;
    }
    double slept = r.t * 65536.0 / timer_hz;  // less than asked when the input ended first
    std::printf(
        "%ld wake-ups in %.1f s (%.2f/s, %ld for keys), %ld frames: %.3f %% of a core, "
        "%.1f us each%s\n",
        r.wakes, slept, r.wakes / slept, r.key_wakes, r.frames, 100.0 * used / (slept * 1e9),
        used / 1e3 / r.wakes, r.ended ? " (standard input ended)" : "");
    return 0;
}
