// The browser's keys as PC key codes: one table of key values with their
// modifiers and the codes the keyboard queue must receive.
#include <gtest/gtest.h>

#include <vector>

#include "host/web/keymap.h"

namespace {

struct key_case {
    const char* key;
    bool ctrl, alt, meta;
    std::vector<int> codes;  // empty: the browser keeps the key
    const char* why;
};

const key_case cases[] = {
    {"ArrowUp", false, false, false, {0, 0x48}, "arrows are extended keys"},
    {"ArrowLeft", false, false, false, {0, 0x4B}, ""},
    {"ArrowRight", false, false, false, {0, 0x4D}, ""},
    {"ArrowDown", false, false, false, {0, 0x50}, ""},
    {"Home", false, false, false, {0, 0x47}, ""},
    {"End", false, false, false, {0, 0x4F}, ""},
    {"PageUp", false, false, false, {0, 0x49}, ""},
    {"PageDown", false, false, false, {0, 0x51}, ""},
    {"Insert", false, false, false, {0, 0x52}, ""},
    {"Delete", false, false, false, {0, 0x53}, ""},
    {"F1", false, false, false, {0, 0x3B}, "F1 goes to the game, not to the browser's help"},
    {"F10", false, false, false, {0, 0x44}, "the last of the run F1-F10"},
    {"F11", false, false, false, {0, 0x85}, "F11 and F12 have scan codes of their own"},
    {"F12", false, false, false, {0, 0x86}, ""},
    {"F13", false, false, false, {}, "the PC has no F13"},
    {"F0", false, false, false, {}, ""},
    {"Enter", false, false, false, {13}, ""},
    {"Backspace", false, false, false, {8}, "Backspace deletes, never goes back a page"},
    {"Tab", false, false, false, {9}, ""},
    {"Escape", false, false, false, {27}, ""},
    {"a", true, false, false, {1}, "Ctrl+letter is 1-26"},
    {"Z", true, false, false, {26}, "with Shift too"},
    {"1", true, false, false, {}, "Ctrl with a digit has no code"},
    {"a", false, true, false, {}, "Alt combinations stay the browser's"},
    {"a", false, false, true, {}, ""},
    {"q", false, false, false, {'q'}, "printable ASCII as itself"},
    {"Y", false, false, false, {'Y'}, ""},
    {" ", false, false, false, {32}, "the space bar"},
    {"~", false, false, false, {'~'}, ""},
    {"\xc3\xa9", false, false, false, {130}, "e acute is 130 in code page 437"},
    {"\xc3\xbc", false, false, false, {129}, ""},
    {"\xc2\xa3", false, false, false, {156}, "the pound sign"},
    {"\xe2\x82\xac", false, false, false, {}, "the euro sign is not in code page 437"},
    {"\xe2\x99\xa5", false, false, false, {}, "a glyph of a control code is not a typed character"},
    {"Shift", false, false, false, {}, "modifiers alone give nothing"},
    {"Dead", false, false, false, {}, "a dead key waits for its letter"},
    {"Unidentified", false, false, false, {}, ""},
    {"", false, false, false, {}, ""},
    {"ab", false, false, false, {}, "composed text of two characters"},
};

TEST(WebKeymap, KeysBecomeThePcCodesOrNothing) {
    for (const key_case& c : cases) {
        pc::decoded_key k = pc::web::translate_dom_key(c.key, {c.ctrl, c.alt, c.meta});
        std::vector<int> got(k.codes, k.codes + k.count);
        EXPECT_EQ(got, c.codes) << "key '" << c.key << "' ctrl=" << c.ctrl << " alt=" << c.alt
                                << " meta=" << c.meta << ": " << c.why;
    }
}

}  // namespace
