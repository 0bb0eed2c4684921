// web keymap: the browser's keys as the PC's key codes, as the terminal
// front-end gives them.
//
// A pure translation from a keydown event's key value (the DOM's
// KeyboardEvent.key) and its modifier keys to the codes the PC keyboard
// queue holds (a decoded_key: count 0 means the game does not take the key
// and the browser keeps it).
#pragma once

#include <string_view>

#include "host/core/key_input.h"

namespace pc::web {

struct modifiers {
    bool ctrl, alt, meta;
};

decoded_key translate_dom_key(std::string_view key, modifiers mods);

}  // namespace pc::web
