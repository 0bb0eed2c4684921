// pc speaker synthesiser: a PolyBLEP square wave under a smooth envelope.
// Invariant: the phase is a whole number of 2^-64 periods, so it advances
// exactly and the samples do not depend on the blocks they are rendered in;
// ramp_ stays in [0, 1]; a silent synth renders exact zeros without touching
// the oscillator.
#include "host/speaker/synth.h"

#include <algorithm>

namespace pc::audio {

namespace {

constexpr double PERIOD = 18446744073709551616.0;  // 2^64: a whole period of the phase
constexpr uint64_t HALF = uint64_t{1} << 63;
// Room kept between a flat run and the wave's edges, far more than a phase
// loses when it is turned into a double.
constexpr uint64_t GUARD = uint64_t{1} << 16;

// The phase as a share of the period, [0, 1].
double share(uint64_t phase) { return static_cast<double>(phase) / PERIOD; }

// Correction around a unit step at phase 0 of a wave advancing dt per sample.
double polyblep(double t, double dt) {
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1.0;
    }
    if (t > 1.0 - dt) {
        t = (t - 1.0) / dt;
        return t * t + t + t + 1.0;
    }
    return 0.0;
}

// Band-limited square wave: +1 on the first half of the period, -1 after.
double square(double t, double dt) {
    double v = t < 0.5 ? 1.0 : -1.0;
    double half = t + 0.5;
    if (half >= 1.0) half -= 1.0;
    return v + polyblep(t, dt) - polyblep(half, dt);
}

}  // namespace

double tone_hz(uint16_t divisor) {
    return static_cast<double>(TIMER_HZ) / (divisor == 0 ? 65536.0 : divisor);
}

void synth::set(speaker_state s) {
    double hz = tone_hz(s.divisor);
    if (!s.on || hz > HIGHEST_HZ) {
        target_ = 0.0;
        return;
    }
    if (!sounding()) phase_ = 0;
    dt_ = hz / SAMPLE_RATE;
    step_ = static_cast<uint64_t>(dt_ * PERIOD);
    target_ = 1.0;
}

int16_t synth::next_sample() {
    ++pos_;
    if (ramp_ != target_) {
        double d = 1.0 / EDGE_SAMPLES;
        ramp_ = target_ > ramp_ ? std::min(target_, ramp_ + d) : std::max(target_, ramp_ - d);
        gain_ = ramp_ * ramp_ * (3.0 - 2.0 * ramp_);
    }
    if (gain_ == 0.0) return 0;
    double v = square(share(phase_), dt_) * gain_ * LEVEL;
    phase_ += step_;  // wraps at the period's end
    return static_cast<int16_t>(v >= 0.0 ? v + 0.5 : v - 0.5);
}

// Renders up to n samples while the envelope rests at full gain and the
// wave is away from its edges, where every sample is a plain +LEVEL or
// -LEVEL: the same samples next_sample() gives, without its arithmetic.
// Returns how many it rendered: the whole run to the next edge, at once.
int synth::render_flat(int16_t* out, int n) {
    if (ramp_ != target_ || gain_ != 1.0) return 0;
    const uint64_t low = step_ + GUARD;  // below HALF: no tone is that high
    const uint64_t in_half = phase_ & (HALF - 1);
    if (in_half < low || in_half > HALF - low) return 0;
    uint64_t k = std::min<uint64_t>((HALF - low - in_half) / step_ + 1, static_cast<uint64_t>(n));
    std::fill(out, out + k, static_cast<int16_t>(phase_ < HALF ? LEVEL : -LEVEL));
    phase_ += k * step_;
    pos_ += static_cast<int64_t>(k);
    return static_cast<int>(k);
}

// Renders n samples with no change among them.
void synth::render_steady(int16_t* out, int n) {
    int i = 0;
    while (i < n) {
        if (ramp_ == target_ && gain_ == 0.0) {
            std::fill(out + i, out + n, int16_t{0});
            pos_ += n - i;
            return;
        }
        i += render_flat(out + i, n - i);
        if (i < n) out[i++] = next_sample();
    }
}

size_t synth::render(int16_t* out, int n, const event* events, size_t count) {
    size_t used = 0;
    int i = 0;
    while (i < n) {
        while (used < count && events[used].sample <= pos_) set(events[used++].state);
        int end = n;
        if (used < count && events[used].sample - pos_ < n - i)
            end = i + static_cast<int>(events[used].sample - pos_);
        render_steady(out + i, end - i);
        i = end;
    }
    return used;
}

}  // namespace pc::audio
