// term recording: a run in the terminal written to a file as it goes
// (host/core/record.h gives the lines). What is recorded reaches the file at
// least every half second of real time, and whole at the end, so a run that
// is killed keeps all but its last moments. A write that fails stops the
// recording, never the game: the player is told once, after the game.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "host/core/record.h"
#include "host/term/term.h"

namespace pc::term {

class file_recording final : public run_observer {
public:
    // Writes to fd, which it owns and closes at the end; shown names the
    // file in the message of a failed write, as the player gave it.
    file_recording(int fd, std::string shown, std::string_view version);
    // The lines, for the parts of the program that record beside the host.
    pc::recorder& lines() { return rec_; }

    long calendar_time(long real) override;
    bool take_key(const decoded_key& k) override {
        (void)k;
        return false;
    }
    void key_queued(const decoded_key& k) override { rec_.key_queued(k); }
    void keys_cleared() override;
    void idle_ended(int32_t seen, int32_t horizon, int32_t tick) override;
    void ended(int status) override;
    std::string after_game() override;

private:
    void flush();

    pc::recorder rec_;
    int fd_;
    std::string shown_;
    int64_t flushed_ns_ = 0;  // when the text last went to the file
    int error_ = 0;           // the first write's failure; nothing is written after it
    int32_t kept_tick_ = 0;   // the tick the file holds the run up to
};

}  // namespace pc::term
