// web keymap: the browser's keys as the PC's key codes, as the terminal
// front-end gives them.
//
// A pure translation from a keydown event's key value (the DOM's
// KeyboardEvent.key) and its modifier keys to the codes the PC keyboard
// queue holds. Invariant: never a lone 0 (0 only leads an extended key) and
// never more than two codes; count 0 means the game does not take the key
// and the browser keeps it.
#pragma once

#include <string_view>

namespace pc::web {

struct key_codes {
    int count;  // 0, 1, or 2 for an extended key (0, scan code)
    unsigned char codes[2];
};

struct modifiers {
    bool ctrl, alt, meta;
};

key_codes translate_dom_key(std::string_view key, modifiers mods);

}  // namespace pc::web
