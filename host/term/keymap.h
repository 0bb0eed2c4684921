// term keymap: the bytes a terminal sends for its keys, as the PC's key
// codes.
//
// Function keys become 0 and their scan code; characters become their code
// page 437 code, with the control keys the PC knows (Enter, Backspace, Tab,
// Esc, Ctrl+letter) normalised. The decoder learns the terminal's key
// sequences (from terminfo, plus the cursor keys of both cursor modes and
// the keypad's keys in application mode, whose digits are the digits) and
// needs no terminal itself. Invariant: an escape sequence nobody taught it
// is dropped whole, never typed as characters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cwchar>
#include <string>
#include <vector>

#include "host/core/key_input.h"

namespace pc::term {

enum class key_action {
    none,       // nothing to queue (an unknown key, a character without a PC code)
    keys,       // queue codes[0..count-1]
    interrupt,  // Ctrl-C: end the program as SIGINT would
    quit,       // Ctrl-\: end the program as SIGQUIT would
    suspend,    // Ctrl-Z: stop the program as SIGTSTP would
};

struct key_result {
    key_action action;
    decoded_key key;  // the codes to queue, for key_action::keys
};

// The result of one character (a Unicode code point).
key_result character_key(char32_t c);

// A key sequence and the key it stands for.
struct known_key {
    const char* name;  // terminfo capability (terminfo_keys) or the bytes (extra_keys)
    decoded_key key;
};
// The terminfo capabilities of the keys the PC has; ends with a null name.
extern const known_key terminfo_keys[];
// The cursor and function keys as terminals send them in either cursor
// mode, whatever their terminfo entry says; ends with a null name.
extern const known_key extra_keys[];

// Turns the terminal's bytes into key results, however the reads split
// them.
class key_decoder {
public:
    // Learns that the terminal sends bytes for key; the first key learned
    // for a sequence stays. Only escape sequences are learned: single bytes
    // are characters.
    void learn(const char* bytes, decoded_key key);
    // Appends bytes read from the terminal.
    void feed(const char* bytes, size_t n);
    // Takes the next key from what was fed; false when none is complete.
    bool next(key_result& out);
    // True when the bytes left may be the start of a sequence or character
    // still coming: the caller waits a moment for the rest, then calls
    // give_up_waiting.
    bool waiting() const { return !pending_.empty() || skipping_; }
    // The rest did not come: the bytes left are read as they stand, and a
    // long unknown sequence being skipped ends.
    void give_up_waiting() {
        flushing_ = true;
        skipping_ = false;
    }

private:
    bool next_escape(key_result& out);
    bool next_character(key_result& out);
    bool skip_sequence(key_result& out);
    void consume(size_t n);

    std::vector<std::string> sequences_;
    std::vector<decoded_key> keys_;
    std::string pending_;
    bool flushing_ = false;
    bool skipping_ = false;  // inside a long unknown control sequence, its start dropped
};

}  // namespace pc::term
