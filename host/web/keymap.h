// web keymap: the browser's keys as the PC's key codes, as the terminal
// front-end gives them.
//
// A pure translation from a keydown event's key value and physical key (the
// DOM's KeyboardEvent.key and .code) and its modifier keys to the codes the
// PC keyboard queue holds (a decoded_key: count 0 means the game does not
// take the key and the browser keeps it). Only the keys a screen reads are
// taken: the named keys but Tab (which moves the page's focus) and printable
// characters without Ctrl, Alt or Meta, AltGr's characters (Ctrl and Alt
// together), and while the program reads text macOS's Option characters
// (Alt alone); function keys and every other combination stay the
// browser's. Unless the program reads text (where é types é and ы types
// ы), a key typing one character that is no digit at a top-row digit's
// place gives that digit, and one that is no ASCII letter or digit at a
// letter's place (KeyS) gives that letter in lower case.
#pragma once

#include <string_view>

#include "host/core/key_input.h"

namespace pc::web {

struct modifiers {
    bool ctrl, alt, meta;
};

decoded_key translate_dom_key(std::string_view key, std::string_view code, modifiers mods,
                              bool reading_text);

}  // namespace pc::web
