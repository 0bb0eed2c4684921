// pc speaker timeline: the mapping from tick-clock seconds to device samples.
// Invariant: place() is monotonic and never returns a sample before now.
#include "pc/speaker/timeline.h"

#include <algorithm>
#include <cmath>

namespace pc::audio {

timeline::timeline(int rate, int64_t latency, int64_t slack)
    : rate_(rate), latency_(latency), slack_(slack) {}

void timeline::anchor(double t, int64_t now) {
    offset_ = static_cast<double>(now + latency_) - t * rate_;
    anchored_ = true;
}

int64_t timeline::place(double t, int64_t now) {
    double want = static_cast<double>(now + latency_);
    if (!anchored_) {
        offset_ = want - t * rate_;
        anchored_ = true;
    }
    double at = offset_ + t * rate_;
    if (at < static_cast<double>(now - slack_) || at > want + static_cast<double>(slack_)) {
        offset_ = want - t * rate_;
        at = want;
        ++resyncs_;
    }
    int64_t sample = std::llround(at);
    sample = std::max({sample, now, last_});
    last_ = sample;
    return sample;
}

}  // namespace pc::audio
