// The real-time hosts' idle rule, on a scripted monotonic clock: every key
// is seen at the first poll the game makes after it is typed, with all keys
// typed before that poll, and no poll happens before its tick boundary,
// however the keys fall within the tick and however far the caller lets the
// host sleep.
#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "host/core/tick_clock.h"

namespace {

using pc::tick_clock;

constexpr int64_t ms = 1000000;

// A clock that moves only when the host sleeps, and a keyboard whose keys
// are typed at given moments: a watched sleep ends at the first key typed
// within it, which is then read at once.
class scripted_world final : public pc::idle_world {
public:
    explicit scripted_world(std::vector<int64_t> typed) : typed_(typed.begin(), typed.end()) {}

    int64_t elapsed_ns() override { return now_; }
    bool keys_waiting() override { return !queue_.empty(); }
    void sleep(const pc::idle_step& step) override {
        ++sleeps;
        int64_t end = now_ + step.sleep_ns;
        if (step.watch_keys && !typed_.empty() && typed_.front() <= end) end = typed_.front();
        now_ = end;
        if (step.watch_keys) read_unwatched();
    }
    void read_unwatched() override {
        while (!typed_.empty() && typed_.front() <= now_) {
            queue_.push_back(typed_.front());
            typed_.pop_front();
        }
    }
    // Takes the keys in the game's queue: their typing times.
    std::vector<int64_t> take() {
        std::vector<int64_t> keys(queue_.begin(), queue_.end());
        queue_.clear();
        return keys;
    }
    bool done() const { return typed_.empty() && queue_.empty(); }

    int sleeps = 0;

private:
    int64_t now_ = 0;
    std::deque<int64_t> typed_;
    std::deque<int64_t> queue_;
};

struct seen_key {
    int64_t typed;
    int32_t poll;     // the tick of the poll that saw it
    int64_t poll_ns;  // when that poll ran
};

// Plays a game that polls every period ticks and lets the host sleep up to
// horizon_step ticks ahead (the next fall step, say) while no key is
// waiting, the polls in between being merged as the scheduler merges them:
// the next poll is the first one due after the idle ends. Returns every key
// with the poll that saw it.
std::vector<seen_key> play(scripted_world& w, int period, int horizon_step) {
    std::vector<seen_key> seen;
    int32_t tick = 0;
    for (int polls = 0; !w.done() && polls < 1000; ++polls) {
        for (int64_t t : w.take()) seen.push_back(seen_key{t, tick, w.elapsed_ns()});
        tick = pc::run_idle(w, tick, tick + std::max(period, horizon_step));
        int32_t poll = (tick + period - 1) / period * period;
        while (tick < poll) tick = pc::run_idle(w, tick, poll);
    }
    return seen;
}

TEST(IdleRule, EveryKeyIsSeenAtTheFirstPollAfterItIsTyped) {
    const int64_t tick5 = tick_clock::tick_start_ns(5);
    const int64_t tick8 = tick_clock::tick_start_ns(8);
    // two keys 20 ms apart inside tick 5, one a millisecond before tick 8's
    // boundary, one long after
    const std::vector<int64_t> typed = {tick5 + 10 * ms, tick5 + 30 * ms, tick8 - 1 * ms,
                                        tick_clock::tick_start_ns(31) + 3 * ms};
    struct game_case {
        const char* what;
        int period;
        int horizon_step;
    };
    const game_case cases[] = {
        {"play, a poll per tick", 1, 1},
        {"play, the host may sleep to the next fall", 1, 10},
        {"a dialog, a poll every 2 ticks", 2, 2},
        {"a dialog that may sleep long", 2, 40},
    };
    for (const game_case& c : cases) {
        scripted_world w(typed);
        std::vector<seen_key> seen = play(w, c.period, c.horizon_step);
        ASSERT_EQ(seen.size(), typed.size()) << c.what;
        for (const seen_key& k : seen) {
            int32_t first_poll = (tick_clock::tick_at(k.typed) / c.period + 1) * c.period;
            std::string where =
                std::string(c.what) + ", key typed at " + std::to_string(k.typed / ms) + " ms";
            EXPECT_EQ(k.poll, first_poll) << where;
            EXPECT_GE(k.poll_ns, tick_clock::tick_start_ns(k.poll)) << where << ": polled early";
            EXPECT_LT(k.poll_ns, tick_clock::tick_start_ns(k.poll) + 1 * ms) << where;
        }
        // a key may wake the host once, the boundary once more
        if (c.period == 1) {
            EXPECT_LE(w.sleeps, 32 / c.horizon_step + 1 + 2 * static_cast<int>(typed.size()))
                << c.what;
        }
    }
}

TEST(IdleRule, AStepNeverEndsAnIdleBeforeTheNextBoundary) {
    const int64_t mid5 = tick_clock::tick_start_ns(5) + 20 * ms;
    struct step_case {
        int64_t now;
        int32_t seen, horizon;
        bool keys;
        bool done;
        int32_t until;
        bool watch;
    };
    const step_case cases[] = {
        {mid5, 5, 6, false, false, 6, false},  // the next boundary: keys wait unread
        {mid5, 5, 9, false, false, 9, true},   // a far horizon: watch for keys
        {mid5, 5, 9, true, false, 6, false},   // a key: only to the next boundary
        {mid5, 5, 7, true, false, 6, false},   // a key, the end two ticks ahead: the same
        {mid5, 4, 5, true, true, 5, false},    // the boundary has passed: end
        {tick_clock::tick_start_ns(6), 5, 6, false, true, 6, false},  // exactly at it
        {mid5, 5, 2, false, false, 6, false},  // a horizon in the past: one tick
    };
    for (const step_case& c : cases) {
        pc::idle_step s = pc::next_idle_step(c.now, c.seen, c.horizon, c.keys);
        std::string where = "seen " + std::to_string(c.seen) + " horizon " +
                            std::to_string(c.horizon) + (c.keys ? " keys" : "");
        EXPECT_EQ(s.done, c.done) << where;
        EXPECT_EQ(s.until, c.until) << where;
        if (!s.done) {
            EXPECT_EQ(s.watch_keys, c.watch) << where;
            EXPECT_EQ(c.now + s.sleep_ns, tick_clock::tick_start_ns(c.until)) << where;
        }
    }
}

}  // namespace
