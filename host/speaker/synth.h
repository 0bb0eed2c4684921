// pc speaker synthesiser: turns the emulated speaker's changes, each at its
// own sample, into 48 kHz mono 16-bit samples. Pure and deterministic: no
// audio library, no clock, no threads.
//
// Invariant: the output is a band-limited square wave (PolyBLEP) at
// TIMER_HZ / divisor Hz times an envelope that never jumps: every start and
// end of a tone ramps over EDGE_SAMPLES, so no sample follows silence or
// precedes it with a step larger than a ramp allows.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pc/machine.h"

namespace pc::audio {

constexpr int SAMPLE_RATE = 48000;
constexpr int LEVEL = 6000;             // peak amplitude of a sounding tone
constexpr int EDGE_SAMPLES = 72;        // 1.5 ms soft edge at starts and ends
constexpr double HIGHEST_HZ = 18000.0;  // tones above are inaudible: silence

// A change of the speaker at an absolute sample index.
struct event {
    int64_t sample;
    speaker_state state;
};

// Frequency of the tone a state asks for (divisor 0 counts as 65536).
double tone_hz(uint16_t divisor);

class synth {
public:
    // Index of the next sample render() produces; starts at 0.
    int64_t position() const { return pos_; }

    // The speaker takes state s from position() on: a tone starts (from
    // phase 0 after silence), changes pitch without a gap, or fades out.
    void set(speaker_state s);

    // True while anything but silence would come out.
    bool sounding() const { return gain_ > 0.0 || target_ > 0.0; }

    // Renders n samples into out, applying the events (sorted by sample)
    // whose sample falls before position() + n, each at its own sample and
    // those already past at the first one. Returns how many it applied.
    size_t render(int16_t* out, int n, const event* events, size_t count);

private:
    int16_t next_sample();
    int render_flat(int16_t* out, int n);
    void render_steady(int16_t* out, int n);

    int64_t pos_ = 0;
    uint64_t phase_ = 0;   // position within a period, in 2^-64 of a period
    uint64_t step_ = 0;    // phase advance per sample, in the same unit
    double dt_ = 0.0;      // the advance as a share of the period
    double ramp_ = 0.0;    // envelope ramp position, [0, 1]
    double gain_ = 0.0;    // envelope value derived from ramp_
    double target_ = 0.0;  // 1 while the tone is gated on, else 0
};

}  // namespace pc::audio
