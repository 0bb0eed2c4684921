// web keymap: DOM key values to PC key codes. Named keys become their
// control code or 0 and their scan code; a typed character becomes its code
// page 437 code, or nothing when the PC has no such character. Outside text
// a key keeps its place's meaning when its layout types something else: a
// top-row key that types no digit (AZERTY's &, é, ...) is its digit, and a
// letter key that types no ASCII letter or digit (Russian ы, Greek σ) is
// the letter of its place. Tab is never taken: it moves the page's focus.
#include "host/web/keymap.h"

#include <cstdint>

#include "pc/cp437.h"
#include "pc/keys.h"
#include "pc/machine.h"

namespace pc::web {
namespace {

constexpr named_key named_keys[] = {
    {"ArrowUp", true, SCAN_UP},     {"ArrowDown", true, SCAN_DOWN},
    {"ArrowLeft", true, SCAN_LEFT}, {"ArrowRight", true, SCAN_RIGHT},
    {"Home", true, SCAN_HOME},      {"End", true, SCAN_END},
    {"PageUp", true, SCAN_PGUP},    {"PageDown", true, SCAN_PGDN},
    {"Insert", true, SCAN_INS},     {"Delete", true, SCAN_DEL},
    {"Enter", false, key::ENTER},   {"Backspace", false, key::BACKSPACE},
    {"Escape", false, key::ESC},
};

// The one Unicode character of a key value that is a single UTF-8
// character, or 0.
char32_t single_character(std::string_view s) {
    if (s.empty()) return 0;
    auto b = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
    size_t len = b(0) < 0x80         ? 1
                 : (b(0) >> 5) == 6  ? 2
                 : (b(0) >> 4) == 14 ? 3
                 : (b(0) >> 3) == 30 ? 4
                                     : 0;
    if (len == 0 || s.size() != len) return 0;
    if (len == 1) return b(0);
    char32_t u = b(0) & (0x7F >> len);
    for (size_t i = 1; i < len; ++i) {
        if ((b(i) & 0xC0) != 0x80) return 0;
        u = u << 6 | (b(i) & 0x3F);
    }
    return u;
}

// The digit a key's physical position names ("Digit0" to "Digit9"), or 0.
char digit_position(std::string_view code) {
    constexpr std::string_view prefix = "Digit";
    if (code.size() != prefix.size() + 1 || code.substr(0, prefix.size()) != prefix) return 0;
    char d = code.back();
    return d >= '0' && d <= '9' ? d : 0;
}

// The lower-case letter a key's physical position names ("KeyA" to
// "KeyZ"), or 0.
char letter_position(std::string_view code) {
    constexpr std::string_view prefix = "Key";
    if (code.size() != prefix.size() + 1 || code.substr(0, prefix.size()) != prefix) return 0;
    char c = code.back();
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : 0;
}

bool ascii_letter_or_digit(char32_t u) {
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
}

// The key's place outside text, when its layout types something the
// screens do not read there: its digit or its letter, else 0.
char place_outside_text(char32_t u, std::string_view code) {
    if (u < '0' || u > '9')
        if (char d = digit_position(code)) return d;
    if (!ascii_letter_or_digit(u)) return letter_position(code);
    return 0;
}

}  // namespace

decoded_key translate_dom_key(std::string_view key, std::string_view code, modifiers mods,
                              bool reading_text) {
    bool plain = !mods.ctrl && !mods.alt && !mods.meta;
    bool alt_graph = mods.ctrl && mods.alt && !mods.meta;  // AltGr as Windows reports it
    bool option = mods.alt && !mods.ctrl && !mods.meta;    // macOS's Option, typing
    if (plain)
        for (const named_key& k : named_keys)
            if (key == k.name) return k.extended ? extended_key(k.code) : plain_key(k.code);
    char32_t u = single_character(key);
    if (u < 32 || u == 127 || !(plain || alt_graph || (option && reading_text))) return no_key();
    if (!reading_text)
        if (char c = place_outside_text(u, code)) return plain_key(static_cast<unsigned char>(c));
    if (u < 127) return plain_key(static_cast<unsigned char>(u));
    int c = cp437_from_unicode(u);
    return c > 0 ? plain_key(static_cast<unsigned char>(c)) : no_key();
}

}  // namespace pc::web
