// term wake floor: the CPU that the tick clock's wake-ups alone cost.
//
// Sleeps in ppoll on standard input until each of the PC's tick boundaries
// (18.2 a second), reading any input and doing nothing else, for a number of
// seconds, then prints the CPU time the process used (from
// /proc/self/schedstat) as a share of one core. Run it in a terminal as the
// game would be (term_bench.py --floor runs it beside the games): it is the
// least a program woken on every tick can use on this machine.
//
//   term_wake_floor [seconds]
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <poll.h>
#include <unistd.h>

namespace {

long long cpu_ns() {
    long long ns = 0;
    if (FILE* f = std::fopen("/proc/self/schedstat", "r")) {
        if (std::fscanf(f, "%lld", &ns) != 1) ns = 0;
        std::fclose(f);
    }
    return ns;
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = argc > 1 ? std::atof(argv[1]) : 30;
    long ticks = static_cast<long>(seconds * 1193180 / 65536);
    struct timespec tick{0, 54925439};
    struct pollfd fds[1] = {{0, POLLIN, 0}};
    long long before = cpu_ns();
    char buf[256];
    for (long i = 0; i < ticks; ++i)
        if (ppoll(fds, 1, &tick, nullptr) > 0 && read(0, buf, sizeof buf) <= 0) break;
    long long used = cpu_ns() - before;
    std::printf("%ld wake-ups in %.1f s: %.3f %% of a core, %.1f us each\n", ticks, seconds,
                100.0 * used / (seconds * 1e9), used / 1e3 / ticks);
    return 0;
}
