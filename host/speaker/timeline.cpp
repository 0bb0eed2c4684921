// pc speaker timeline: the mapping from tick-clock seconds to device samples.
// Invariant: place() is monotonic and never returns a sample before now; the
// mapping moves by at most max_step samples per change, its rate stays
// within max_rate_error of the nominal rate.
#include "host/speaker/timeline.h"

#include <algorithm>
#include <cmath>

namespace pc::audio {
namespace {

constexpr double step_seconds = 0.001;   // the most a change moves the mapping
constexpr double rate_gain = 0.5;        // share of the drift rate taken per change
constexpr double max_rate_error = 0.05;  // a device clock further off is not followed

// x rounded to the nearest sample, halves away from zero; |x| < 2^62.
int64_t nearest(double x) {
    return x >= 0 ? static_cast<int64_t>(x + 0.5) : -static_cast<int64_t>(-x + 0.5);
}

}  // namespace

timeline::timeline(int rate, int64_t latency, int64_t slack)
    : nominal_(rate), rate_(rate), latency_(latency), slack_(slack) {}

void timeline::anchor(double t, int64_t now) {
    offset_ = static_cast<double>(now + latency_) - t * rate_;
    last_t_ = t;
    residual_ = 0.0;
    anchored_ = true;
}

// Moves the mapping at t by error samples, at most a step of them, and
// takes a share of the rate that would have avoided the error that arose
// since the last change; the mapping at t itself keeps the step's value.
void timeline::follow(double t, double error) {
    double max_step = step_seconds * nominal_;
    double step = std::clamp(error, -max_step, max_step);
    double fresh = error - residual_;
    residual_ = error - step;
    offset_ += step;
    double dt = t - last_t_;
    if (dt <= 0.0) return;
    double rate = std::clamp(rate_ + rate_gain * fresh / dt, nominal_ * (1.0 - max_rate_error),
                             nominal_ * (1.0 + max_rate_error));
    offset_ -= (rate - rate_) * t;
    rate_ = rate;
}

int64_t timeline::at(double t) const { return nearest(offset_ + t * rate_); }

int64_t timeline::place(double t, int64_t now) {
    double want = static_cast<double>(now + latency_);
    if (!anchored_) anchor(t, now);
    double error = want - (offset_ + t * rate_);
    if (std::fabs(error) > static_cast<double>(slack_)) {
        anchor(t, now);
        ++resyncs_;
    } else {
        follow(t, error);
    }
    last_t_ = t;
    int64_t sample = nearest(offset_ + t * rate_);
    sample = std::max({sample, now, last_});
    last_ = sample;
    return sample;
}

}  // namespace pc::audio
