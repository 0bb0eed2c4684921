// pc speaker timeline: places speaker changes stamped in seconds on the tick
// clock's timeline at sample indexes of the sound device, a fixed latency
// ahead of the sample the device played when the change was made.
//
// Invariant: the samples it hands out never decrease and never lie before
// the device's current sample, so the synthesiser receives events in order.
// The first change after a reset fixes the mapping, unless anchor has fixed
// it from the present moment. A device clock that runs at its own rate is
// followed gradually: each change moves the mapping by at most a
// millisecond's samples and corrects the rate a little, so that no note
// between two changes comes out more than two milliseconds shorter or
// longer than its time on the device's clock. Only a change that lands
// further than the slack from where it should (the tick clock stood still)
// fixes the mapping again at once.
#pragma once

#include <cstdint>

namespace pc::audio {

class timeline {
public:
    // latency: samples between the device's sample at a change and the
    // sample the change applies at; slack: how far a change may stray before
    // the mapping is fixed again at once.
    timeline(int rate, int64_t latency, int64_t slack);

    // The sample at which a change at t seconds applies, given that the
    // device was playing sample now when it was made.
    int64_t place(double t, int64_t now);

    // Forgets the mapping: the next change fixes it anew.
    void reset() { anchored_ = false; }

    // Fixes the mapping from the present moment: a change at t seconds would
    // apply at sample now plus the latency.
    void anchor(double t, int64_t now);

    // True once a change or anchor() has fixed the mapping.
    bool anchored() const { return anchored_; }

    // The sample at which a change at t seconds would apply under the
    // mapping as it stands (anchored() only), before any following.
    int64_t at(double t) const;

    // How many times the mapping was fixed again at once.
    int64_t resyncs() const { return resyncs_; }

    // Samples per tick-clock second, as followed so far.
    double rate() const { return rate_; }

private:
    void follow(double t, double error);

    double nominal_;
    double rate_;
    int64_t latency_;
    int64_t slack_;
    bool anchored_ = false;
    double offset_ = 0.0;  // sample = offset_ + t * rate_
    double last_t_ = 0.0;
    double residual_ = 0.0;  // error samples that the last step left over
    int64_t last_ = INT64_MIN;
    int64_t resyncs_ = 0;
};

}  // namespace pc::audio
