// host core key scripts: keys given in advance, tick by tick, as the
// simulator and the browser's test mode read them and deliver them.
//
// A script is text, "TICK KEY [KEY...]" per line; empty lines and lines
// starting with ';' are ignored. Its events are kept sorted by tick, in the
// order written within a tick, and each is queued once, when the clock has
// reached its tick.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace pc {

// Keys that become waiting, in order, when the clock reaches tick.
struct key_event {
    int32_t tick;
    std::vector<unsigned char> codes;
};

// One key of a script: a printable ASCII character other than space, '#'
// and ';', a key name ("enter", "left", "f1", ...) or "#N" for the raw code
// N. Appends its codes and returns true, or returns false (nothing
// appended) for an unknown key.
bool parse_key(std::string_view word, std::vector<unsigned char>& codes);

// Parses a whole key script, read from in to its end (a C stream, so the
// browser edition needs no iostreams), into events, sorted by tick. On
// error returns false and sets error to "line N: what is wrong" (a read
// error is "cannot be read"); a line longer than 4096 bytes is "too long"
// and is never read into memory whole. in stays open.
bool parse_key_script(std::FILE* in, std::vector<key_event>& events, std::string& error);

// A whole decimal number in [lo, hi] (no sign, no spaces): true and out set,
// or false and out unchanged.
bool parse_decimal(std::string_view s, long lo, long hi, long& out);

// The escaped characters of a word that the script's errors (and the
// simulator's) show, quoted with pc::quoted, before it is cut.
constexpr size_t shown_word_limit = 40;

// Delivers a script's events into the PC's key queue as the clock passes
// their ticks.
class script_keys {
public:
    explicit script_keys(std::vector<key_event> events = {}) : events_(std::move(events)) {}
    // Queues the codes of every event of tick or earlier not queued yet.
    void deliver(int32_t tick);

private:
    std::vector<key_event> events_;
    size_t next_ = 0;
};

}  // namespace pc
