// web keymap: DOM key values to PC key codes. Named keys become their
// control code or 0 and their scan code; a typed character becomes its code
// page 437 code, or nothing when the PC has no such character.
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
    {"F11", true, SCAN_F11},        {"F12", true, SCAN_F12},
    {"Enter", false, key::ENTER},   {"Backspace", false, key::BACKSPACE},
    {"Tab", false, key::TAB},       {"Escape", false, key::ESC},
};

key_codes none() { return key_codes{0, {0, 0}}; }
key_codes one(unsigned char c) { return key_codes{1, {c, 0}}; }
key_codes extended(unsigned char scan) { return key_codes{2, {0, scan}}; }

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

// F1-F10 as their scan codes, or 0.
unsigned char function_key(std::string_view key) {
    if (key.size() < 2 || key.size() > 3 || key[0] != 'F') return 0;
    int n = 0;
    for (char c : key.substr(1)) {
        if (c < '0' || c > '9') return 0;
        n = n * 10 + (c - '0');
    }
    return n >= 1 && n <= 10 ? static_cast<unsigned char>(SCAN_F1 + n - 1) : 0;
}

}  // namespace

key_codes translate_dom_key(std::string_view key, modifiers mods) {
    if (mods.alt || mods.meta) return none();
    for (const named_key& k : named_keys)
        if (key == k.name) return k.extended ? extended(k.code) : one(k.code);
    if (unsigned char scan = function_key(key)) return extended(scan);
    char32_t u = single_character(key);
    if (mods.ctrl) {
        if (u >= 'a' && u <= 'z') return one(static_cast<unsigned char>(u - 'a' + 1));
        if (u >= 'A' && u <= 'Z') return one(static_cast<unsigned char>(u - 'A' + 1));
        return none();
    }
    if (u >= 32 && u < 127) return one(static_cast<unsigned char>(u));
    int code = u != 0 ? cp437_from_unicode(u) : -1;
    return code > 0 ? one(static_cast<unsigned char>(code)) : none();
}

}  // namespace pc::web
