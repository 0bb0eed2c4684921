// pc sound card back-end: the emulated speaker played through SDL's audio.
// open_sound_card() (pc/speaker_sink.h) returns at once; the device opens
// on a thread of its own, and changes made before it is open are dropped.
//
// Errors: nothing here prints or fails the program. A sound card that cannot
// be opened leaves a silent sink and a recorded reason, readable below.
#pragma once

#include <string>

#include "pc/speaker_sink.h"

namespace pc {

struct sound_card_status {
    bool settled = false;     // the open has finished, one way or the other
    bool playing = false;     // a device is open and playing
    std::string driver;       // the audio driver in use, when playing
    std::string error;        // why there is no sound, when not playing
    double open_ms = 0.0;     // how long the open took on its thread
    long long resyncs = 0;    // times the tick clock and the device clock were re-aligned
    long long overflows = 0;  // times the change queue was full
};

// Waits up to timeout_ms for the sound card behind sink to finish opening,
// then reports on it. A sink not made by open_sound_card reports an error.
sound_card_status sound_card_status_of(speaker_sink& sink, int timeout_ms);

}  // namespace pc
