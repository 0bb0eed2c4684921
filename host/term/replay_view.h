// term replay: a recording played in the terminal at the game's own speed,
// with its tunes. The player's keys never reach the game: Space pauses and
// goes on, '+' and '-' change the speed between 1, 2 and 4 times (the tunes
// are silent above 1), Esc or q ends the replay. The game's ticks follow the
// recording's (host/core/replay.h): an idle ends at the latest where the
// recording's next keys are due, and exactly where the recording's idle was
// late. Each check is compared as its tick is reached; the player is told at
// the end whether all held, and the program ends with status 3 when one did
// not. The terminal's title says "kvirbel replay", and while paused the tick
// the game is at.
#pragma once

#include <cstdint>
#include <string>

#include "host/core/replay.h"
#include "host/term/term.h"

namespace pc::term {

class replay_view final : public run_observer {
public:
    explicit replay_view(pc::player& p) : p_(p) {}

    void started() override { p_.reach(0); }
    long calendar_time(long real) override;
    bool take_key(const decoded_key& k) override;
    void key_queued(const decoded_key& k) override { (void)k; }
    void keys_cleared() override {}
    bool gives_keys() const override { return true; }
    void idle_span(int32_t seen, int32_t horizon, int32_t& least, int32_t& most) override;
    void idle_ended(int32_t seen, int32_t horizon, int32_t tick) override;
    bool holds_clock() const override { return paused_; }
    int speed() const override { return speed_; }
    std::string title() const override;
    void ended(int status) override;
    std::string after_game() override;
    int exit_status(int status) override { return p_.out_of_step_at() >= 0 ? 3 : status; }

private:
    pc::player& p_;
    bool paused_ = false;
    int speed_ = 1;
    int32_t tick_ = 0;
    bool stopped_ = false;  // ended by the player or by the recording's end
};

}  // namespace pc::term
