// The browser's keys as PC key codes: one table of key values with their
// modifiers and the codes the keyboard queue must receive.
#include <gtest/gtest.h>

#include <vector>

#include "host/web/keymap.h"

namespace {

// One row is a key event plus the text-reading flag, and the codes expected from it. The rows are
// filled by position and four bools stand side by side, so a swapped pair still compiles and tests
// a different case. An empty code marks a row that names no physical key; an empty why only leaves
// the failure message without a reason.
struct key_case {
    const char* key;
    const char* code;  // the physical key, where it matters
    bool ctrl, alt, meta;
    bool reading_text;
    std::vector<int> codes;  // empty: the browser keeps the key
    const char* why;
};

const key_case cases[] = {
    {"ArrowUp", "", false, false, false, false, {0, 0x48}, "arrows are extended keys"},
    {"ArrowLeft", "", false, false, false, false, {0, 0x4B}, ""},
    {"ArrowRight", "", false, false, false, false, {0, 0x4D}, ""},
    {"ArrowDown", "", false, false, false, false, {0, 0x50}, ""},
    {"Home", "", false, false, false, false, {0, 0x47}, ""},
    {"End", "", false, false, false, false, {0, 0x4F}, ""},
    {"PageUp", "", false, false, false, false, {0, 0x49}, ""},
    {"PageDown", "", false, false, false, false, {0, 0x51}, ""},
    {"Insert", "", false, false, false, false, {0, 0x52}, ""},
    {"Delete", "", false, false, false, false, {0, 0x53}, ""},
    {"Enter", "", false, false, false, false, {13}, ""},
    {"Backspace", "", false, false, false, false, {8}, "Backspace deletes, never goes back a page"},
    {"Tab", "", false, false, false, false, {}, "Tab moves the page's focus"},
    {"Escape", "", false, false, false, false, {27}, ""},
    {"ArrowLeft", "Numpad4", false, false, false, false, {0, 0x4B}, "the keypad with NumLock off"},
    {"4", "Numpad4", false, false, false, false, {'4'}, "the keypad with NumLock on"},
    {"F1", "", false, false, false, false, {}, "function keys stay the browser's (help)"},
    {"F5", "", false, false, false, false, {}, "reload"},
    {"F11", "", false, false, false, false, {}, "full screen"},
    {"F12", "", false, false, false, false, {}, "developer tools"},
    {"r", "KeyR", true, false, false, false, {}, "Ctrl+R reloads"},
    {"l", "KeyL", true, false, false, false, {}, ""},
    {"ArrowLeft", "", true, false, false, false, {}, "Ctrl+arrow is the browser's"},
    {"Tab", "", false, true, false, false, {}, "Alt+Tab"},
    {"1", "Digit1", true, false, false, false, {}, ""},
    {"a", "KeyA", false, true, false, false, {}, "Alt combinations stay the browser's"},
    {"a", "KeyA", false, false, true, false, {}, "Meta combinations too"},
    {"q", "KeyQ", false, false, false, false, {'q'}, "printable ASCII as itself"},
    {"Y", "KeyY", false, false, false, false, {'Y'}, ""},
    {"q", "KeyA", false, false, false, false, {'q'}, "letters follow the layout"},
    {" ", "Space", false, false, false, false, {32}, "the space bar"},
    {"~", "Backquote", false, false, false, false, {'~'}, ""},
    {"&", "Digit1", false, false, false, false, {'1'}, "AZERTY's top row gives its digits"},
    {"\xc3\xa9", "Digit2", false, false, false, false, {'2'}, ""},
    {"\xc3\xa7", "Digit9", false, false, false, false, {'9'}, ""},
    {"!", "Digit1", false, false, false, false, {'1'}, "Shift on QWERTY's top row too"},
    {"7", "Digit7", false, false, false, false, {'7'}, "a digit stays itself"},
    {"&", "Digit1", false, false, false, true, {'&'}, "a name takes what the key types"},
    {"\xc3\xa9", "Digit2", false, false, false, true, {130}, "e acute is 130 in code page 437"},
    {"@", "Digit0", true, true, false, true, {'@'}, "AltGr text is text"},
    {"\xe2\x82\xac", "KeyE", true, true, false, true, {}, "the euro sign is not in code page 437"},
    {"\xd1\x8b", "KeyS", false, false, false, false, {'s'}, "Russian: its place's letter"},
    {"\xd0\xab", "KeyS", false, false, false, false, {'s'}, "Shift too"},
    {"\xcf\x83", "KeyS", false, false, false, false, {'s'}, "Greek sigma, though in code page 437"},
    {"\xcf\x80", "KeyP", false, false, false, false, {'p'}, ""},
    {"\xd0\xb9", "KeyQ", false, false, false, false, {'q'}, ""},
    {";", "KeyQ", false, false, false, false, {'q'}, "Greek's KeyQ"},
    {"\xcf\x83", "KeyS", false, false, false, true, {229}, "a name takes what the key types"},
    {"\xd1\x8b", "KeyS", false, false, false, true, {}, "code page 437 has no Cyrillic"},
    {"a", "KeyQ", false, false, false, false, {'a'}, "a Latin letter follows the layout"},
    {"@", "KeyL", false, true, false, true, {'@'}, "macOS Option+L in a name"},
    {"|", "Digit7", false, true, false, true, {'|'}, "macOS Option+7 in a name"},
    {"\xc3\xa5", "KeyA", false, true, false, true, {134}, "Option+A, code page 437's 134"},
    {"@", "KeyL", false, true, false, false, {}, "Alt outside a name stays the browser's"},
    {"\xc3\xbc", "BracketLeft", false, false, false, false, {129}, ""},
    {"\xc2\xa3", "Backslash", false, false, false, false, {156}, "the pound sign"},
    {"\xe2\x99\xa5",
     "",
     false,
     false,
     false,
     false,
     {},
     "a glyph of a control code is not a typed character"},
    {"Shift", "ShiftLeft", false, false, false, false, {}, "modifiers alone give nothing"},
    {"Dead", "Digit2", false, false, false, false, {}, "a dead key waits for its letter"},
    {"Unidentified", "", false, false, false, false, {}, ""},
    {"", "", false, false, false, false, {}, ""},
    {"ab", "", false, false, false, false, {}, "composed text of two characters"},
};

// A mismatch does not stop the loop, so one run reports every failing row.
TEST(WebKeymap, KeysBecomeThePcCodesOrNothing) {
    for (const key_case& c : cases) {
        // The braces fill the modifiers by position, in the order ctrl, alt, meta.
        pc::decoded_key k =
            pc::web::translate_dom_key(c.key, c.code, {c.ctrl, c.alt, c.meta}, c.reading_text);
        // Only the first count entries are copied, so whatever lies behind them in k.codes cannot
        // affect the result. A count of 0 gives an empty vector, which equals the {} of a key left
        // to the browser.
        std::vector<int> got(k.codes, k.codes + k.count);
        // Vector equality checks length and order as well as values: for ArrowUp, 0x48 without its
        // leading 0 fails, and so does 0x48 before 0.
        EXPECT_EQ(got, c.codes) << "key '" << c.key << "' code " << c.code << " ctrl=" << c.ctrl
                                << " alt=" << c.alt << " meta=" << c.meta
                                << " text=" << c.reading_text << ": " << c.why;
    }
}

}  // namespace
