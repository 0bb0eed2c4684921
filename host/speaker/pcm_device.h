// pc sound card's device as its player sees it: a playback stream of mono
// 16-bit samples that takes frames, may take back frames written ahead and
// may say how far it has played. The ALSA device (host/speaker/alsa_api.h)
// is one; a test's fake device is another, so the player runs without ALSA.
//
// Errors are negative errno values, as ALSA gives them: -EAGAIN a full
// device, -EPIPE one that ran dry, -ESTRPIPE one that was suspended.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace pc::audio {

class pcm_device {
public:
    enum state_kind { RUNNING, PREPARED, XRUN, SUSPENDED, OTHER };

    virtual ~pcm_device() = default;  // closes the device
    // A sound server's stream: it takes nothing back, and its delay is the
    // server's guess.
    virtual bool server() = 0;
    // Its buffer and period, in frames; false when it cannot say.
    virtual bool buffer(int64_t& frames, int64_t& period) = 0;
    virtual state_kind state() = 0;
    // Brings it back from the error err; false when it cannot be.
    virtual bool recover(int err) = 0;
    // Frames written and not played yet; false when it keeps no count.
    virtual bool delay(int64_t& frames) = 0;
    // Frames it can take now; negative when it cannot say.
    virtual int64_t avail() = 0;
    // Takes back up to frames of the last written; returns how many it did
    // (negative: an error).
    virtual int64_t rewind(int64_t frames) = 0;
    // Takes up to n frames; returns how many, or an error.
    virtual int64_t write(const int16_t* samples, int n) = 0;
    virtual void start() = 0;
};

// Opens a device for rate frames a second; nullptr (err set) when none opens.
using pcm_opener = std::unique_ptr<pcm_device> (*)(int rate, std::string& err);

}  // namespace pc::audio
