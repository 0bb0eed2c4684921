// term wake floor: the CPU that the tick clock's wake-ups alone cost.
//
// Sleeps in ppoll on standard input until each of the PC's tick boundaries
// (18.2 a second), reading any input and doing nothing else, for a number of
// seconds, then prints the CPU time the process used (from
// /proc/self/schedstat) as a share of one core. Run it in a terminal as the
// game would be (term_bench.py --floor runs it beside the games): it is the
// least a program woken on every tick can use on this machine.
//
// With --rhythm it wakes only on the ticks where an untouched Stackle game
// changes the screen (the credits ticker every 4 ticks, a fall step every
// 10, the animation every 18), each at a phase of its own as the game's
// jobs are (by default 0, 0 and 1: 6.5 wakes a second, the nearest to the
// 6.6 that independent phases give on average; the three in phase would
// give 5.9), and writes a frame of that game's mean size (53 bytes) each
// time: the least any program showing that game's screen can use, whatever
// it computes.
//
// --nanosleep sleeps in clock_nanosleep to absolute tick boundaries
// instead, watching no input; --slack NS sets the thread's timer slack
// (prctl PR_SET_TIMERSLACK; the kernel's default is 50 us): both for
// telling what the kind of sleep costs beside ppoll's.
//
//   term_wake_floor [seconds] [--rhythm [PHASE4 PHASE10 PHASE18]] [--nanosleep] [--slack NS]
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <poll.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

constexpr long tick_ns = 54925439;

long long cpu_ns() {
    long long ns = 0;
    if (FILE* f = std::fopen("/proc/self/schedstat", "r")) {
        if (std::fscanf(f, "%lld", &ns) != 1) ns = 0;
        std::fclose(f);
    }
    return ns;
}

long phases[3] = {0, 0, 1};  // of the 4-, 10- and 18-tick rhythms

bool screen_changes(long tick) {
    return tick % 4 == phases[0] || tick % 10 == phases[1] || tick % 18 == phases[2];
}

bool nanosleep_wakes = false;  // --nanosleep
long long slept_to_ns = 0;     // the last boundary slept to, from the start, with --nanosleep
struct timespec start {};

// Sleeps to the boundary n ticks after the last one in clock_nanosleep.
bool nanosleep_ticks(long n) {
    slept_to_ns += n * tick_ns;
    long long at = static_cast<long long>(start.tv_sec) * 1000000000 + start.tv_nsec + slept_to_ns;
    struct timespec t {
        static_cast<time_t>(at / 1000000000), static_cast<long>(at % 1000000000)
    };
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, nullptr) == EINTR) {
    }
    return true;
}

// Sleeps for n ticks, reading any input; false once input has ended.
bool sleep_ticks(long n) {
    if (nanosleep_wakes) return nanosleep_ticks(n);
    struct timespec t {
        static_cast<time_t>(n* tick_ns / 1000000000), n* tick_ns % 1000000000
    };
    struct pollfd fds[1] = {{0, POLLIN, 0}};
    char buf[256];
    return !(ppoll(fds, 1, &t, nullptr) > 0 && read(0, buf, sizeof buf) <= 0);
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

}  // namespace

int main(int argc, char** argv) {
    double seconds = argc > 1 ? std::atof(argv[1]) : 30;
    bool rhythm = false;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--rhythm") == 0) {
            rhythm = true;
            for (int k = 0; k < 3 && i + 1 < argc && argv[i + 1][0] != '-'; ++k)
                phases[k] = std::atol(argv[++i]);
        } else if (std::strcmp(argv[i], "--nanosleep") == 0) {
            nanosleep_wakes = true;
        } else if (std::strcmp(argv[i], "--slack") == 0 && i + 1 < argc) {
            if (prctl(PR_SET_TIMERSLACK, std::atol(argv[++i])) != 0) return 2;
        }
    }
    clock_gettime(CLOCK_MONOTONIC, &start);
    long ticks = static_cast<long>(seconds * 1193180 / 65536);
    long wakes = 0;
    long long before = cpu_ns();
    long t = 0;
    while (t < ticks) {
        long n = 1;
        while (rhythm && t + n < ticks && !screen_changes(t + n)) ++n;
        if (!sleep_ticks(n)) break;
        t += n;
        ++wakes;
        if (rhythm) write_frame();
    }
    long long used = cpu_ns() - before;
    if (wakes == 0) {
        std::fprintf(stderr, "term_wake_floor: standard input ended before the first wake-up\n");
        return 1;
    }
    double slept = t * 65536.0 / 1193180;  // less than asked when the input ended first
    std::printf("%ld wake-ups in %.1f s (%.2f/s): %.3f %% of a core, %.1f us each%s\n", wakes,
                slept, wakes / slept, 100.0 * used / (slept * 1e9), used / 1e3 / wakes,
                t < ticks ? " (standard input ended)" : "");
    return 0;
}
