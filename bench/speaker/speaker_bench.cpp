// Speaker benchmark: what the sound card costs the program. Measures the
// call to open_sound_card() on the start-up path, the time the device takes
// to open on its own thread, the CPU the sink uses while a tone plays, driven
// as the terminal host drives it (the tick's changes, then a feed() before
// every sleep, the sleep ending at the next change or when the sink asks),
// and the synthesiser's cost per sample.
//
// Usage: speaker_bench [seconds]   (the device is ALSA's default; point
// ALSA_CONFIG_PATH at a file holding "pcm.!default { type null }" to measure
// without a sound card)
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "host/speaker/sound_card.h"
#include "host/speaker/synth.h"

namespace {

using clock_type = std::chrono::steady_clock;

double ms_since(clock_type::time_point t0) {
    return std::chrono::duration<double, std::milli>(clock_type::now() - t0).count();
}

double cpu_seconds(clockid_t which) {
    timespec ts{};
    clock_gettime(which, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

// CPU of every thread but the calling one.
double other_threads_cpu() {
    return cpu_seconds(CLOCK_PROCESS_CPUTIME_ID) - cpu_seconds(CLOCK_THREAD_CPUTIME_ID);
}

struct tone_cost {
    double feed_us = 0;     // main thread CPU per feed() call
    double others_pct = 0;  // every other thread's CPU, % of a core
    long ticks = 0;         // sleeps to a change
    long extra = 0;         // sleeps cut short because the sink asked
};

// Plays a tone that changes pitch every period_ticks ticks for the given
// seconds, each sleep promised to last to the next change, as a game's
// tune does; measures the sink's share of the main thread and the other
// threads' CPU.
tone_cost play_tone(pc::speaker_sink& sink, double seconds, int period_ticks) {
    const double tick = 65536.0 / 1193180.0;
    const uint16_t divisors[] = {2711, 2281, 1810, 4554};
    tone_cost cost;
    auto t0 = clock_type::now();
    double others0 = other_threads_cpu(), feeds_cpu = 0;
    long feeds = 0;
    for (int i = 0; ms_since(t0) < seconds * 1000; ++i) {
        double next = (i + 1) * period_ticks * tick;
        sink.change(pc::speaker_state{divisors[i % 4], true}, ms_since(t0) / 1000);
        ++cost.ticks;
        for (double now = ms_since(t0) / 1000; now < next; now = ms_since(t0) / 1000) {
            double c0 = cpu_seconds(CLOCK_THREAD_CPUTIME_ID);
            double due = sink.feed(now, next);
            feeds_cpu += cpu_seconds(CLOCK_THREAD_CPUTIME_ID) - c0;
            ++feeds;
            if (due < next) ++cost.extra;
            double until = std::min(due, next);
            std::this_thread::sleep_for(std::chrono::duration<double>(std::max(until - now, 1e-4)));
        }
    }
    sink.silence();
    cost.feed_us = feeds ? feeds_cpu * 1e6 / feeds : 0;
    cost.others_pct = 100.0 * (other_threads_cpu() - others0) / (ms_since(t0) / 1000);
    return cost;
}

double synth_ns_per_sample() {
    pc::audio::synth syn;
    std::vector<int16_t> out(480);
    pc::audio::event ev{0, pc::speaker_state{2711, true}};
    syn.render(out.data(), 480, &ev, 1);
    const int blocks = 20000;
    auto t0 = clock_type::now();
    long sum = 0;
    for (int i = 0; i < blocks; ++i) {
        syn.render(out.data(), 480, nullptr, 0);
        sum += out[i % 480];
    }
    double ns = ms_since(t0) * 1e6 / (blocks * 480.0);
    return sum == 42 ? ns + 0.0 : ns;
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = argc > 1 ? std::atof(argv[1]) : 5.0;
    const char* config = std::getenv("ALSA_CONFIG_PATH");
    auto t0 = clock_type::now();
    auto sink = pc::open_sound_card();
    double call_ms = ms_since(t0);
    pc::sound_card_status st = pc::sound_card_status_of(*sink, 10000);
    double ready_ms = ms_since(t0);
    std::printf(
        "ALSA configuration %s: open_sound_card() %.3f ms; device %s after %.1f ms (open %.1f "
        "ms)%s%s\n",
        config ? config : "(the system's)", call_ms, st.playing ? "playing" : "silent", ready_ms,
        st.open_ms, st.error.empty() ? "" : ": ", st.error.c_str());
    for (int period : {1, 4}) {
        if (!st.playing) break;
        tone_cost c = play_tone(*sink, seconds, period);
        pc::sound_card_status now = pc::sound_card_status_of(*sink, 0);
        std::printf(
            "tone changing every %d tick(s) for %.1f s (%s, %s, %s): %.1f us of the main thread "
            "per feed, %ld extra wakes to %ld changes; other threads %.3f %% of a core\n",
            period, seconds, st.driver.c_str(),
            now.timed ? "timed by the device" : "paced by the clock",
            now.rewinding ? "written to the hold" : "written a latency ahead", c.feed_us, c.extra,
            c.ticks, c.others_pct);
    }
    t0 = clock_type::now();
    sink.reset();
    std::printf("closing %.1f ms\n", ms_since(t0));
    std::printf("synthesiser: %.2f ns per sample\n", synth_ns_per_sample());
    return 0;
}
