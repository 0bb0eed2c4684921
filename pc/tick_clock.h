// pc tick clock of the real-time front-ends: the PC timer's ticks
// (TIMER_HZ / 65536 a second) counted on a monotonic time source given in
// nanoseconds. The clock can be stopped (a terminal too small to show the
// screen, a hidden browser tab): time spent stopped does not count, so the
// game goes on from the tick where it stopped. The game never includes this
// header; its clock is pc::clock, which the host sets from this one.
#pragma once

#include <cstdint>

#include "pc/pc.h"

namespace pc {

class tick_clock {
public:
    // Time 0 is now_ns.
    void start(int64_t now_ns) { start_ns_ = now_ns; }

    // Nanoseconds since start, stopped time excluded.
    int64_t elapsed_ns(int64_t now_ns) const {
        int64_t t = frozen_ ? frozen_since_ns_ : now_ns;
        return t - start_ns_ - frozen_total_ns_;
    }

    bool frozen() const { return frozen_; }

    // Stops the clock at now_ns; false (and nothing changed) when stopped.
    bool freeze(int64_t now_ns) {
        if (frozen_) return false;
        frozen_since_ns_ = now_ns;
        frozen_ = true;
        return true;
    }

    // Goes on from where it stopped; false (and nothing changed) when running.
    bool thaw(int64_t now_ns) {
        if (!frozen_) return false;
        frozen_total_ns_ += now_ns - frozen_since_ns_;
        frozen_ = false;
        return true;
    }

    // The tick that elapsed time ns lies in (ns >= 0).
    static int32_t tick_at(int64_t ns) {
        return static_cast<int32_t>(static_cast<__int128>(ns) * TIMER_HZ / tick_ns_numerator);
    }

    // The first nanosecond of tick t (t >= 0).
    static int64_t tick_start_ns(int32_t t) {
        __int128 n = static_cast<__int128>(t) * tick_ns_numerator;
        return static_cast<int64_t>((n + TIMER_HZ - 1) / TIMER_HZ);
    }

private:
    static constexpr int64_t tick_ns_numerator = 65536 * int64_t{1000000000};  // / TIMER_HZ ns

    int64_t start_ns_ = 0;
    int64_t frozen_total_ns_ = 0;
    int64_t frozen_since_ns_ = 0;
    bool frozen_ = false;
};

}  // namespace pc
