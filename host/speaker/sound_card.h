// pc sound card back-end: the emulated speaker played through ALSA.
// open_sound_card() (host/core/speaker_sink.h) returns at once; the device opens
// on a thread of its own, closes after the speaker has been quiet for a few
// seconds and opens again for the next tone. The host's feed() calls write
// the samples, on its own thread. Changes made while no device is open are
// kept and played once one is, a latency late.
//
// Errors: nothing here prints or fails the program. A sound card that cannot
// be opened leaves a silent sink and a recorded reason, readable below.
#pragma once

#include <string>

#include "host/core/speaker_sink.h"
#include "host/speaker/pcm_device.h"

namespace pc {

struct sound_card_status {
    bool settled = false;     // the open has finished, one way or the other
    bool playing = false;     // a device is open and playing
    std::string driver;       // the device in use, when playing
    std::string error;        // why there is no sound, when not playing
    double open_ms = 0.0;     // how long the first open took on its thread
    bool open = false;        // a device is open now
    bool timed = false;       // the device reports how far it has played
    long long opens = 0;      // devices opened so far
    long long resyncs = 0;    // times the tick clock and the device clock were re-aligned at once
    long long overflows = 0;  // changes lost to a full queue or log
    long long underruns = 0;  // times the device ran dry and was restarted
    bool rewinding = false;   // the open device takes back samples written ahead
    long long rewinds = 0;    // times written samples were taken back for an early change
};

// Seconds of silence after which the device closes.
constexpr double QUIET_CLOSE_SECONDS = 3.0;

// open_sound_card() with the device closing after quiet_close_seconds of
// silence instead of the usual few seconds.
std::unique_ptr<speaker_sink> open_sound_card(double quiet_close_seconds);

// The same sound card on the devices that opener opens (a test's fake
// device); open_sound_card() is this on ALSA's default device.
std::unique_ptr<speaker_sink> open_sound_card_on(audio::pcm_opener opener,
                                                 double quiet_close_seconds);

// Waits up to timeout_ms for the sound card behind sink to finish opening,
// then reports on it. A sink not made by open_sound_card reports an error.
sound_card_status sound_card_status_of(speaker_sink& sink, int timeout_ms);

}  // namespace pc
