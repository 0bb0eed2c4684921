// term keymap: the terminal's keys as the PC's key codes.
//
// A pure translation from what ncurses' wide-character input reports (a
// character, or a decoded function key) to the codes the PC keyboard queue
// holds. No terminal is needed. Invariant: a translation never yields a lone
// 0 (0 only ever leads an extended key), and never more than two codes.
#pragma once

#include <cstdint>

namespace pc::term {

enum class key_action {
    none,       // nothing to queue (an unknown key, a character without a PC code)
    keys,       // queue codes[0..count-1]
    interrupt,  // Ctrl-C: end the program as SIGINT would
    quit,       // Ctrl-\: end the program as SIGQUIT would
    suspend,    // Ctrl-Z: stop the program as SIGTSTP would
    resize,     // the terminal changed size
};

struct key_result {
    key_action action;
    int count;  // 1, or 2 for an extended key (0, scan code)
    unsigned char codes[2];
};

// Translates one input event: function_key is true when ncurses decoded a
// key code (KEY_UP, KEY_F(1), ...), false for a plain character value.
key_result translate_key(bool function_key, uint32_t value);

// The terminal strings of the keys that some terminals send in the cursor
// mode that their terminfo entry does not describe, with the ncurses key
// code each stands for; ends with a null sequence.
struct extra_key {
    const char* sequence;
    int code;
};
extern const extra_key extra_keys[];

}  // namespace pc::term
