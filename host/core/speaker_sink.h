// pc speaker sink: where the emulated speaker's changes go on a real
// machine. The terminal front-end feeds it; the sound card back-end plays it.
#pragma once

#include <limits>
#include <memory>
#include <string>

#include "pc/machine.h"

namespace pc {

class speaker_sink {
public:
    virtual ~speaker_sink() = default;
    // The speaker takes state s at time t, in seconds on the tick clock's
    // timeline (which stands still while the clock is frozen): the present
    // moment, within the tick the game is in.
    virtual void change(speaker_state s, double t) = 0;
    // Called by the host on its own thread before every sleep, after the
    // changes of the tick just handled: now is the present moment and the
    // game makes no change before hold (both on the tick clock's timeline)
    // unless a key or a signal wakes it earlier. Returns the latest time on
    // that timeline at which the host must call again, infinity when it
    // need not.
    virtual double feed(double now, double hold) {
        (void)now;
        (void)hold;
        return std::numeric_limits<double>::infinity();
    }
    // Silence at once: the clock is frozen, or the program ends.
    virtual void silence() = 0;
    // Why the tones asked for could not be played (no device could be
    // opened, or it broke), in the words the sound card recorded; empty
    // when nothing went wrong or no tone ever asked for a device.
    virtual std::string trouble() { return {}; }
};

// Opens the sound card. Never fails and never prints: without a usable
// device the sink is silent. Cheap to call on the start-up path.
std::unique_ptr<speaker_sink> open_sound_card();

}  // namespace pc
