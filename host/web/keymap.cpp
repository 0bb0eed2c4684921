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

}  // namespace

decoded_key translate_dom_key(std::string_view key, modifiers mods) {
    if (mods.alt || mods.meta) return no_key();
    for (const named_key& k : named_keys)
        if (key == k.name) return k.extended ? extended_key(k.code) : plain_key(k.code);
    if (unsigned char scan = function_key_named(key, 'F')) return extended_key(scan);
    char32_t u = single_character(key);
    if (mods.ctrl) {
        if (u >= 'a' && u <= 'z') return plain_key(static_cast<unsigned char>(u - 'a' + 1));
        if (u >= 'A' && u <= 'Z') return plain_key(static_cast<unsigned char>(u - 'A' + 1));
        return no_key();
    }
    if (u >= 32 && u < 127) return plain_key(static_cast<unsigned char>(u));
    int code = u != 0 ? cp437_from_unicode(u) : -1;
    return code > 0 ? plain_key(static_cast<unsigned char>(code)) : no_key();
}

}  // namespace pc::web
