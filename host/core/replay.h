// host core replay: a recording (host/core/record.h) read back, and the
// player that gives a program its inputs tick by tick and checks its
// screens against the recording's.
//
// A recording is read whole; a last line without its newline is a line the
// recorder was cut short in and is ignored. A recording of a later format,
// or one whose lines do not follow the format, is refused with the line's
// number and what is wrong with it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace pc {

// A table a game's end read, or a save's result, as recorded.
struct recorded_table {
    bool saved;  // a save's result; else a read
    int32_t tick;
    std::string name;
    int err;
    long n;  // bytes held (-1: no file)
    std::vector<unsigned char> bytes;
    // For a read: the entries waiting beside the table that it put in, each
    // a 12-byte record, oldest first.
    std::vector<std::vector<unsigned char>> waiting;
};

struct recording {
    int format = 0;
    std::string program;      // the version that made it
    std::vector<long> times;  // the calendar seconds read, in order
    struct keys {
        int32_t tick;
        std::vector<unsigned char> codes;
    };
    std::vector<keys> key_lines;  // sorted by tick, stable
    std::vector<int32_t> clears;  // sorted
    struct late {
        int32_t seen, tick;
    };
    std::vector<late> lates;  // sorted by seen
    struct check {
        int32_t tick;
        uint64_t hash;
    };
    std::vector<check> checks;  // increasing ticks
    std::vector<recorded_table> tables;
    bool ended = false;  // the program's end is recorded
    int32_t end_tick = 0;
    int end_status = 0;
    int32_t last_tick = 0;  // the latest tick any line names
};

// Reads a recording from its text. On error returns false with error set
// to "line N: what is wrong".
bool parse_recording(std::string_view text, recording& r, std::string& error);
// Reads a recording from in to its end (a C stream, as key scripts are
// read), as parse_recording; a read error is "cannot be read: REASON".
bool read_recording(std::FILE* in, recording& r, std::string& error);

// Gives a program the inputs of a recording and checks its screens.
class player {
public:
    explicit player(recording r);

    const recording& recorded() const { return r_; }
    // The calendar second to give the program: the recorded ones in order,
    // the last one again after them (0 when none is recorded).
    long calendar_time();
    // The tick an idle begun at seen must return at, when the recording has
    // it late; -1 when it does not.
    int32_t late_end(int32_t seen) const;
    // The first tick after seen at which keys are queued or dropped; -1
    // when there is none.
    int32_t next_key_tick(int32_t seen) const;
    // The clock reaches tick t (each tick once, in order): its check is
    // compared with the screen as it stands, then the keys waiting are
    // dropped if the recording says so, then its keys are queued. A tick
    // past the recorded end of the program is out of step.
    void reach(int32_t t);
    // The next recorded table event, which must be a read (or a save) of
    // name; nullptr, and out of step, when it is not. nullptr too, but in
    // step, after the last one of a recording cut short.
    const recorded_table* next_table(std::string_view name, bool saved);
    // True when the recording was cut short (no end recorded) and t lies
    // beyond its last tick.
    bool past_end(int32_t t) const { return !r_.ended && t > r_.last_tick; }

    // The program ended at tick t with status: out of step when the
    // recording has it end otherwise (one cut short may end anywhere).
    void program_ended(int32_t t, int status);

    int checks_held() const { return held_; }
    // The first tick at which the program went out of step, -1 while none;
    // the reason, in the words the player is told.
    int32_t out_of_step_at() const { return failed_at_; }
    const std::string& out_of_step() const { return failure_; }
    // Called once, at the first difference.
    std::function<void()> on_out_of_step;

private:
    void fail(int32_t t, const std::string& why);

    recording r_;
    size_t time_ = 0, key_ = 0, clear_ = 0, check_ = 0, table_ = 0;
    int held_ = 0;
    int32_t tick_ = 0;
    int32_t failed_at_ = -1;
    std::string failure_;
};

// The player a replay runs with, for the program's own parts that supply
// recorded tables; nullptr when no replay runs.
player* active_player();
void set_active_player(player* p);

}  // namespace pc
