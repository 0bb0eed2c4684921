// Soak: runs storm sessions of the whole program seed after seed, each in a
// scratch directory of its own, and reports for every session and for the
// whole soak the game time, the ticks per second of wall time and the peak
// resident set size. A broken invariant is printed with its seed and tick
// and makes the exit status 1.
//
// soak [--hours H] [--session-hours S] [--first-seed N] [--seed N]
//      [--keys FILE] [--hostile] [--verbose]
// --seed runs the one session of that seed; --keys writes its keys as a
// kvirbel-sim key script (replay: kvirbel-sim --time SEED --keys FILE);
// --hostile starts every session with broken hall-of-fame files.
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "tests/storm/storm_player.h"

namespace {

constexpr double TICKS_PER_HOUR = 18.2065 * 3600;

struct settings {
    double hours = 100, session_hours = 1;
    uint32_t first_seed = 1000;
    long one_seed = -1;
    std::string keys;
    bool verbose = false, hostile = false;
};

bool parse(int argc, char** argv, settings& s) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        bool has_value = i + 1 < argc;
        if (a == "--verbose")
            s.verbose = true;
        else if (a == "--hostile")
            s.hostile = true;
        else if (a == "--hours" && has_value)
            s.hours = std::atof(argv[++i]);
        else if (a == "--session-hours" && has_value)
            s.session_hours = std::atof(argv[++i]);
        else if (a == "--first-seed" && has_value)
            s.first_seed = std::strtoul(argv[++i], nullptr, 10);
        else if (a == "--seed" && has_value)
            s.one_seed = std::strtol(argv[++i], nullptr, 10);
        else if (a == "--keys" && has_value)
            s.keys = argv[++i];
        else
            return false;
    }
    return s.hours > 0 && s.session_hours > 0;
}

long peak_rss_kib() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// One session in a fresh scratch directory; returns its report.
storm::session_report run_one(uint32_t seed, const settings& s) {
    char templ[] = "/tmp/kvirbel-soak-XXXXXX";
    const char* dir = mkdtemp(templ);
    if (!dir || chdir(dir) != 0) {
        std::perror("soak: scratch directory");
        std::exit(2);
    }
    storm::session_options o;
    o.seed = seed;
    o.ticks = static_cast<int32_t>(s.session_hours * TICKS_PER_HOUR);
    o.key_script = s.keys;
    o.hostile_files = s.hostile;
    storm::session_report r = storm::run_session(o);
    if (chdir("/") != 0) std::exit(2);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    settings s;
    if (!parse(argc, argv, s)) {
        std::fprintf(stderr,
                     "usage: soak [--hours H] [--session-hours S] [--first-seed N] "
                     "[--seed N] [--keys FILE] [--hostile] [--verbose]\n");
        return 2;
    }
    if (!s.keys.empty()) s.keys = std::filesystem::absolute(s.keys).string();
    auto start = std::chrono::steady_clock::now();
    long long ticks = 0;
    int sessions = 0, faulty = 0, games = 0;
    for (uint32_t seed = s.one_seed >= 0 ? static_cast<uint32_t>(s.one_seed) : s.first_seed;
         ticks < s.hours * TICKS_PER_HOUR; ++seed) {
        auto t0 = std::chrono::steady_clock::now();
        storm::session_report r = run_one(seed, s);
        double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        ticks += r.ticks;
        games += r.games;
        ++sessions;
        faulty += !r.faults.empty();
        std::printf(
            "seed %u: %d ticks in %.2f s (%.0f ticks/s), %d games, heap growth %ld bytes, "
            "peak RSS %ld KiB%s\n",
            seed, static_cast<int>(r.ticks), secs, r.ticks / secs, r.games, r.heap_growth,
            peak_rss_kib(), r.faults.empty() ? "" : ", FAULTS");
        if (s.verbose || !r.faults.empty()) std::printf("%s", storm::summary(r).c_str());
        std::fflush(stdout);
        if (s.one_seed >= 0) break;
    }
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf(
        "soak: %d sessions, %d games, %lld ticks (%.1f hours of game time) in %.1f s: "
        "%.0f ticks/s, peak RSS %ld KiB, %d sessions with faults\n",
        sessions, games, ticks, ticks / TICKS_PER_HOUR, secs, ticks / secs, peak_rss_kib(), faulty);
    return faulty ? 1 : 0;
}
