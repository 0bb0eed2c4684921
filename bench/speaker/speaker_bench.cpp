// Speaker benchmark: what the sound card costs the program. Measures the
// call to open_sound_card() on the start-up path, the time the device takes
// to open on its own thread, the CPU the sound thread uses while a tone
// plays, and the synthesiser's cost per sample.
//
// Usage: speaker_bench [seconds]   (the device is ALSA's default; point
// ALSA_CONFIG_PATH at a file holding "pcm.!default { type null }" to measure
// without a sound card)
#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "pc/speaker/sound_card.h"
#include "pc/speaker/synth.h"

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

// Plays a tone that changes pitch every tick for the given seconds while the
// main thread sleeps; returns the other threads' CPU share of one core in
// percent (the sound thread's, once the device is open).
double tone_cpu_percent(pc::speaker_sink& sink, double seconds) {
    auto t0 = clock_type::now();
    double cpu0 = other_threads_cpu();
    const uint16_t divisors[] = {2711, 2281, 1810, 4554};
    for (int i = 0; ms_since(t0) < seconds * 1000; ++i) {
        sink.change(pc::speaker_state{divisors[i % 4], true}, ms_since(t0) / 1000);
        std::this_thread::sleep_for(std::chrono::microseconds(54945));
    }
    sink.silence();
    return 100.0 * (other_threads_cpu() - cpu0) / (ms_since(t0) / 1000);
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
    if (st.playing)
        std::printf("tone for %.1f s: %.3f %% of a core (%s, %s)\n", seconds,
                    tone_cpu_percent(*sink, seconds), st.driver.c_str(),
                    pc::sound_card_status_of(*sink, 0).timed ? "timed by the device"
                                                             : "paced by the clock");
    t0 = clock_type::now();
    sink.reset();
    std::printf("closing %.1f ms\n", ms_since(t0));
    std::printf("synthesiser: %.2f ns per sample\n", synth_ns_per_sample());
    return 0;
}
