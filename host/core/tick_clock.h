// host core tick clock: the PC timer's ticks (TIMER_HZ / 65536 a second)
// counted on a monotonic time source given in nanoseconds, and the idle rule
// that decides, in every front-end, when an idle ends and how long it may
// sleep. The clock
// can be stopped (a terminal too small to show the screen, a hidden browser
// tab): time spent stopped does not count, so the game goes on from the tick
// where it stopped. The game never includes this header; its clock is
// pc::clock, which the host sets from this one.
#pragma once

#include <cstdint>

#include "pc/machine.h"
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

    // The tick that elapsed time ns lies in (ns >= 0): ns * hz / ns_per_tick
    // rounded down, worked out in 64 bits by whole runs of hz ticks.
    static int32_t tick_at(int64_t ns) {
        int64_t runs = ns / run_ns, rest = ns % run_ns;
        return static_cast<int32_t>(runs * run_ticks + rest * run_ticks / run_ns);
    }

    // The first nanosecond of tick t (t >= 0), rounded up, the same way.
    static int64_t tick_start_ns(int32_t t) {
        int64_t runs = t / run_ticks, rest = t % run_ticks;
        return runs * run_ns + (rest * run_ns + run_ticks - 1) / run_ticks;
    }

private:
    // A tick is 65536 / TIMER_HZ s, so run_ticks ticks last exactly run_ns
    // ns (16384 s), and a rest times either stays below 2^63.
    static constexpr int64_t run_ticks = TIMER_HZ / 4;
    static constexpr int64_t run_ns = 65536 / 4 * int64_t{1000000000};
    static_assert(TIMER_HZ % 4 == 0 && run_ns < INT64_MAX / run_ticks);

    int64_t start_ns_ = 0;
    int64_t frozen_total_ns_ = 0;
    int64_t frozen_since_ns_ = 0;
    bool frozen_ = false;
};

// ---- the idle rule --------------------------------------------------------------
//
// The game reads the keyboard at its polls, and polls once per tick in play
// (every two ticks in a dialog), right after an idle returns. A key is seen
// at the first poll after it is typed, together with every key typed before
// that poll: never earlier, never later. So an idle never ends before a tick
// boundary: a key may wake the host, to be read in one read, but the idle
// then sleeps on to the next boundary, and only there does the game take the
// key and run the tick. Keys thus reach the screen about half a tick after
// they are typed (at most one tick), as on the PC; ending an idle at the key
// instead would run its tick early and push a second key of the same tick
// into the tick after.

// What an idle does next at one moment.
struct idle_step {
    bool done;         // the idle ends now and the game sees tick
    int32_t tick;      // the tick the clock is in
    int32_t until;     // otherwise: the idle ends at the first nanosecond of this tick
    int64_t sleep_ns;  // which lies this far ahead
    bool watch_keys;   // wake for a key (false: keys wait unread until the end)
};

// The idle rule, for an idle that must let the game's tick seen pass and
// whose caller has nothing to do before tick horizon: the idle ends at the
// horizon, or at the first boundary after a key is waiting, never before
// the tick after seen. now_ns is the elapsed time on the tick clock. While
// the end is the next boundary anyway, the keyboard is not watched: keys
// typed meanwhile are read at the end, one wake for all. An end once
// chosen only moves earlier: the next step of the same idle is given the
// last step's until as its horizon.
inline idle_step next_idle_step(int64_t now_ns, int32_t seen, int32_t horizon, bool keys) {
    int32_t clock_tick = tick_clock::tick_at(now_ns);
    int32_t until = horizon > seen + 1 ? horizon : seen + 1;
    if (keys && clock_tick + 1 < until)
        until = clock_tick + 1 > seen + 1 ? clock_tick + 1 : seen + 1;
    if (clock_tick >= until) return idle_step{true, clock_tick, until, 0, false};
    int64_t sleep = tick_clock::tick_start_ns(until) - now_ns;
    return idle_step{false, clock_tick, until, sleep, !keys && until > clock_tick + 1};
}

// The time and keyboard an idle runs on: the terminal and the browser give
// the real ones, the simulators and the tests a stepped or scripted clock.
class idle_world {
public:
    virtual ~idle_world() = default;
    virtual int64_t elapsed_ns() = 0;  // monotonic, on the tick clock
    virtual bool keys_waiting() = 0;   // keys in the game's queue
    // Sleeps at most step.sleep_ns; a key ends it early only when
    // step.watch_keys, a signal or a resize may always.
    virtual void sleep(const idle_step& step) = 0;
    // Reads the keys that came while the keyboard was not watched.
    virtual void read_unwatched() = 0;
};

// Runs one idle by the idle rule and returns the tick the game sees after it.
inline int32_t run_idle(idle_world& w, int32_t seen, int32_t horizon) {
    bool unwatched = false;
    for (;;) {
        idle_step step = next_idle_step(w.elapsed_ns(), seen, horizon, w.keys_waiting());
        if (step.done) {
            if (unwatched) w.read_unwatched();
            return step.tick;
        }
        unwatched = unwatched || !step.watch_keys;
        horizon = step.until;
        w.sleep(step);
    }
}

// A clock that moves only while an idle sleeps, one whole tick at a time,
// to the end the idle rule chose: the simulator's and the browser test
// mode's. Each tick it reaches is handed to on_tick (to print a screen,
// deliver a script's keys), in order; an idle of a caller that allows no
// horizon lasts exactly one tick.
class stepped_world : public idle_world {
public:
    int32_t tick() const { return tick_; }
    int64_t elapsed_ns() override { return tick_clock::tick_start_ns(tick_); }
    bool keys_waiting() override { return pc::keys_waiting() > 0; }
    void sleep(const idle_step& step) override {
        while (tick_ < step.until) on_tick(++tick_);
    }
    void read_unwatched() override {}

protected:
    virtual void on_tick(int32_t t) = 0;

private:
    int32_t tick_ = 0;
};

}  // namespace pc
