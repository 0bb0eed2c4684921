// web keymap: DOM key values to PC key codes. Named keys become their
// control code or 0 and their scan code; a typed character becomes its code
// page 437 code, or nothing when the PC has no such character; a top-row
// key that types no digit (AZERTY's &, é, ...) is its digit outside text.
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
    {"Tab", false, key::TAB},       {"Escape", false, key::ESC},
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

}  // namespace

decoded_key translate_dom_key(std::string_view key, std::string_view code, modifiers mods,
                              bool reading_text) {
    bool plain = !mods.ctrl && !mods.alt && !mods.meta;
    bool alt_graph = mods.ctrl && mods.alt && !mods.meta;  // AltGr as Windows reports it
    if (plain)
        for (const named_key& k : named_keys)
            if (key == k.name) return k.extended ? extended_key(k.code) : plain_key(k.code);
    char32_t u = single_character(key);
    if (u < 32 || u == 127 || !(plain || alt_graph)) return no_key();
    if (!reading_text && (u < '0' || u > '9'))
        if (char d = digit_position(code)) return plain_key(static_cast<unsigned char>(d));
    if (u < 127) return plain_key(static_cast<unsigned char>(u));
    int c = cp437_from_unicode(u);
    return c > 0 ? plain_key(static_cast<unsigned char>(c)) : no_key();
}

}  // namespace pc::web
