// pc speaker timeline: places speaker changes stamped in seconds on the tick
// clock's timeline at sample indexes of the sound device, a fixed latency
// ahead of what the device is playing.
//
// Invariant: the samples it hands out never decrease and never lie before
// the device's current sample, so the synthesiser receives events in order.
// The first change after a reset fixes the offset between the two clocks,
// unless anchor has fixed it from the present moment; whenever a change
// would land further than the slack from where it should (the device clock
// drifted, or the tick clock stood still), the offset is fixed again from
// that change.
#pragma once

#include <cstdint>

namespace pc::audio {

class timeline {
public:
    // latency: samples between the device's current sample and the change
    // that fixes the offset; slack: how far a change may stray before the
    // offset is fixed again.
    timeline(int rate, int64_t latency, int64_t slack);

    // The sample at which a change at t seconds applies, given that the
    // device is about to play sample now.
    int64_t place(double t, int64_t now);

    // Forgets the offset: the next change fixes it anew.
    void reset() { anchored_ = false; }

    // Fixes the offset from the present moment: a change at t seconds would
    // apply at sample now plus the latency.
    void anchor(double t, int64_t now);

    // How many times the offset was fixed again after a drift.
    int64_t resyncs() const { return resyncs_; }

private:
    double rate_;
    int64_t latency_;
    int64_t slack_;
    bool anchored_ = false;
    double offset_ = 0.0;  // sample = offset_ + t * rate_
    int64_t last_ = INT64_MIN;
    int64_t resyncs_ = 0;
};

}  // namespace pc::audio
