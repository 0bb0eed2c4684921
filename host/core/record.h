// host core recording: a run written down as it goes, as a key script the
// simulator plays (kvirbel-sim --keys) with everything that is not a key in
// ';' comment lines, so that a replay can give the program the same inputs
// and check that it draws the same screens.
//
// The format, one line each, ticks in the order they happen:
//   ; kvirbel recording 1 by kvirbel VERSION   always the first line
//   ; time T                 the calendar second the program read
//   TICK KEY [KEY...]        keys queued for the poll at TICK (script words)
//   ; clear TICK             the keys waiting were dropped at TICK
//   ; late SEEN TICK         the idle begun at tick SEEN returned only at TICK
//   ; check TICK fnv1a64 H   screen_hash() as the clock reached TICK
//   ; table TICK NAME none | N [HEX] | error E   a table as a game's end read it
//   ; waiting TICK NAME HEX  an entry waiting beside that table, put in by that
//                            read (its 12 bytes), one line each, oldest first
//   ; saved TICK NAME E HEX  a save's error and the 60 bytes of the table saved
//   ; end TICK status S      the program ended
// A check is written at every multiple of CHECK_EVERY the clock reaches,
// before the program does that tick's work; an idle is late when it
// returned after both its horizon and the tick after the one it began at.
//
// The recorder only formats: the front-end writes its text where it wants
// (a file, the browser's memory) and chooses when.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/core/key_input.h"

namespace pc {

// The version of the format this build writes and reads.
constexpr int RECORDING_FORMAT = 1;
// Ticks between two checks.
constexpr int32_t CHECK_EVERY = 100;

// FNV-1a 64 over the 80x25 cells, row by row, each cell's character byte
// then its attribute byte: the same value in every build of the program.
uint64_t screen_hash();

// The key-script words for the codes of one queued key (a byte, or 0 and a
// scan code): "a", "space", "left", "f5", or "#N" for a code without a name
// (an extended key without a name is "#0 #N").
std::string key_words(const decoded_key& k);

// Formats one run's recording, line by line.
class recorder {
public:
    explicit recorder(std::string_view program_version);

    // The calendar second the program read.
    void calendar_time(long t);
    // A key queued during the idle in progress: written at the tick it ends
    // at, unless the keys are dropped first.
    void key_queued(const decoded_key& k);
    // The keys waiting were dropped (the keys of this idle included).
    void keys_cleared();
    // An idle begun at seen, with the given horizon, returned at tick: its
    // checks, whether it was late, the drop and the keys of its end.
    void idle_ended(int32_t seen, int32_t horizon, int32_t tick);
    // A table as a game's end read it: err, or n bytes (n < 0: no file).
    void table_read(std::string_view name, int err, const unsigned char* bytes, long n);
    // An entry waiting beside the table just read, which that read put in:
    // its record, 12 bytes.
    void table_waiting(std::string_view name, const unsigned char* record, size_t n);
    // A save's result: its error and the table as saved, 60 bytes.
    void table_saved(std::string_view name, int err, const unsigned char* bytes, size_t n);
    void ended(int status);

    // The tick the program is in.
    int32_t tick() const { return tick_; }
    // The text written since the last call, whole lines.
    std::string take();

private:
    void line(const std::string& s);

    std::string text_;
    std::vector<decoded_key> pending_;
    bool cleared_ = false;
    int32_t tick_ = 0;
};

}  // namespace pc
