// host core key scripts: keys given in advance, tick by tick, as the
// simulator and the browser's test mode read them and deliver them.
//
// A script is text, "TICK KEY [KEY...]" per line; empty lines and lines
// starting with ';' are ignored. Its events are kept sorted by tick, in the
// order written within a tick, and each is queued once, when the clock has
// reached its tick. A script's memory is a few bytes an event beyond its
// keys' codes, so scripts of days of play stay small.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace pc {

// The codes of one event, in the script's own storage.
struct key_codes {
    const unsigned char* data = nullptr;
    size_t size = 0;
    const unsigned char* begin() const { return data; }
    const unsigned char* end() const { return data + size; }
};

// Keys that become waiting, in order, when the clock reaches tick. Its
// codes stay valid while the script that gave it is unchanged.
struct key_event {
    int32_t tick;
    key_codes codes;
};

// A script's events in the order they are delivered, packed in blocks of
// bytes: per event its tick as the difference from the event before, the
// number of its codes, and the codes, so that an event takes about as many
// bytes as the codes of its line plus two. A block's bytes never move, so
// a script grows without copying what it holds.
class key_script {
public:
    class const_iterator;
    const_iterator begin() const;
    const_iterator end() const;
    size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    // Appends an event after those added before.
    void add(int32_t tick, const unsigned char* codes, size_t n);
    // True when no event's tick is below the tick of the event before.
    bool sorted() const { return sorted_; }
    // Sorts by tick, keeping the order added within a tick. A script that
    // is not sorted yet is held twice meanwhile, with twelve bytes an event
    // more.
    void sort_by_tick();

private:
    std::vector<std::vector<unsigned char>> blocks_;
    size_t count_ = 0;
    int32_t last_tick_ = 0;
    bool sorted_ = true;
};

// Reads the events in order. It stays valid while its script is not
// changed, and across a move of the script (which keeps the blocks).
class key_script::const_iterator {
public:
    const key_event& operator*() const { return ev_; }
    const key_event* operator->() const { return &ev_; }
    const_iterator& operator++();
    bool operator==(const const_iterator& o) const { return block_ == o.block_ && pos_ == o.pos_; }
    bool operator!=(const const_iterator& o) const { return !(*this == o); }

private:
    friend class key_script;
    const_iterator(const std::vector<unsigned char>* blocks, size_t count, size_t block);
    void decode();

    const std::vector<unsigned char>* blocks_ = nullptr;
    size_t count_ = 0;            // blocks
    size_t block_ = 0, pos_ = 0;  // where this event's bytes start; (count_, 0) at the end
    size_t next_ = 0;             // where the next event's bytes start in block_
    key_event ev_{0, {}};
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
bool parse_key_script(std::FILE* in, key_script& events, std::string& error);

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
    explicit script_keys(key_script events = {})
        : events_(std::move(events)), next_(events_.begin()) {}
    script_keys(const script_keys&) = delete;
    script_keys& operator=(const script_keys&) = delete;
    script_keys(script_keys&&) = default;
    script_keys& operator=(script_keys&&) = default;
    // Queues the codes of every event of tick or earlier not queued yet.
    void deliver(int32_t tick);

private:
    key_script events_;
    key_script::const_iterator next_;
};

}  // namespace pc
