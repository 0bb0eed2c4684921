// term replay: the replay's keys, its ticks and what the player is told.
#include "host/term/replay_view.h"

#include <algorithm>

#include "pc/keys.h"
#include "pc/pc.h"

namespace pc::term {

long replay_view::calendar_time(long real) {
    (void)real;
    return p_.calendar_time();
}

bool replay_view::take_key(const decoded_key& k) {
    unsigned char c = k.count == 1 ? k.codes[0] : 0;
    if (c == key::SPACE) paused_ = !paused_;
    if (c == '+') speed_ = std::min(speed_ * 2, 4);
    if (c == '-') speed_ = std::max(speed_ / 2, 1);
    if (c == key::ESC || c == 'q' || c == 'Q') {
        stopped_ = true;
        pc::exit(0);
    }
    return true;
}

std::string replay_view::title() const {
    std::string t = "kvirbel replay";
    if (speed_ > 1) t += " " + std::to_string(speed_) + "x";
    if (paused_) t += ", paused at tick " + std::to_string(tick_);
    return t;
}

// A late idle of the recording ends exactly where it did; any other ends
// by its horizon, but no later than the next recorded keys (or the end of a
// recording cut short), so every key is queued at its own tick.
void replay_view::idle_span(int32_t seen, int32_t horizon, int32_t& least, int32_t& most) {
    int32_t late = p_.late_end(seen);
    if (late > 0) {
        least = most = late;
        return;
    }
    least = seen + 1;
    most = std::max(horizon, seen + 1);
    int32_t keys = p_.next_key_tick(seen);
    if (keys > 0) most = std::min(most, keys);
    if (!p_.recorded().ended) most = std::min(most, std::max(p_.recorded().last_tick + 1, least));
}

void replay_view::idle_ended(int32_t seen, int32_t horizon, int32_t tick) {
    (void)horizon;
    for (int32_t t = seen + 1; t <= tick; ++t) {
        tick_ = t;
        if (p_.past_end(t)) {
            stopped_ = true;
            pc::exit(0);
        }
        p_.reach(t);
    }
}

void replay_view::ended(int status) {
    if (!stopped_) p_.program_ended(tick_, status);
}

std::string replay_view::after_game() {
    if (p_.out_of_step_at() >= 0) return "kvirbel: replay: " + p_.out_of_step() + "\n";
    std::string held = "all " + std::to_string(p_.checks_held()) + " checks held";
    if (!stopped_) return "kvirbel: replay: " + held + "\n";
    if (p_.past_end(tick_))
        return "kvirbel: replay: the recording ends at tick " +
               std::to_string(p_.recorded().last_tick) + ": " + held + "\n";
    return "kvirbel: replay: stopped at tick " + std::to_string(tick_) + ": " + held + "\n";
}

}  // namespace pc::term
