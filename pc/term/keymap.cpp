// term keymap: ncurses input events to PC key codes.
//
// Function keys become 0 and their scan code; characters become their code
// page 437 code, with the control keys the PC knows (Enter, Backspace, Tab,
// Esc, Ctrl+letter) normalised. Only ncurses' key constants are used here,
// never a curses call.
#include "pc/term/keymap.h"

#include <curses.h>

#include "pc/cp437.h"
#include "pc/keys.h"

namespace pc::term {
namespace {

struct scan_entry {
    int curses_key;
    unsigned char scan;
};

// Several ncurses codes share one scan code, so a keypad corner such as KEY_A1 acts as Home. F11
// and F12 are listed here because the arithmetic range in function_key_code stops at F10.
constexpr scan_entry scan_table[] = {
    {KEY_UP, SCAN_UP},      {KEY_DOWN, SCAN_DOWN},  {KEY_LEFT, SCAN_LEFT},  {KEY_RIGHT, SCAN_RIGHT},
    {KEY_HOME, SCAN_HOME},  {KEY_A1, SCAN_HOME},    {KEY_FIND, SCAN_HOME},  {KEY_END, SCAN_END},
    {KEY_C1, SCAN_END},     {KEY_SELECT, SCAN_END}, {KEY_PPAGE, SCAN_PGUP}, {KEY_A3, SCAN_PGUP},
    {KEY_NPAGE, SCAN_PGDN}, {KEY_C3, SCAN_PGDN},    {KEY_IC, SCAN_INS},     {KEY_DC, SCAN_DEL},
    {KEY_F(11), SCAN_F11},  {KEY_F(12), SCAN_F12},
};

key_result nothing() { return key_result{key_action::none, 0, {0, 0}}; }
// The caller must pass a nonzero code, since a 0 here would be queued as a lone 0.
key_result one(unsigned char c) { return key_result{key_action::keys, 1, {c, 0}}; }
key_result extended(unsigned char scan) { return key_result{key_action::keys, 2, {0, scan}}; }
key_result act(key_action a) { return key_result{a, 0, {0, 0}}; }

key_result function_key_code(int key) {
    // Relies on the scan codes of F1 to F10 being consecutive: KEY_F(3) gives SCAN_F1 + 2.
    if (key >= KEY_F(1) && key <= KEY_F(10))
        return extended(static_cast<unsigned char>(SCAN_F1 + (key - KEY_F(1))));
    for (const scan_entry& e : scan_table)
        if (e.curses_key == key) return extended(e.scan);
    switch (key) {
    case KEY_BACKSPACE: return one(key::BACKSPACE);
    case KEY_ENTER: return one(key::ENTER);
    case KEY_RESIZE: return act(key_action::resize);
    default: return nothing();
    }
}

// Control characters: the ones the PC has keys for, and the interrupt keys.
key_result control_code(uint32_t c) {
    // These cases must come before the range test below, which would otherwise queue 3 and 26 as
    // plain Ctrl+letter codes and leave 10 distinct from Enter.
    switch (c) {
    case 3: return act(key_action::interrupt);
    case 26: return act(key_action::suspend);
    case 28: return act(key_action::quit);
    case 8:
    // Terminals differ in whether Backspace sends 8 or 127, so both give the same key.
    case 127: return one(key::BACKSPACE);
    case 10:
    case 13: return one(key::ENTER);
    case 27: return one(key::ESC);
    default: break;
    }
    // Tab (9) and the remaining Ctrl+letter codes pass unchanged, Ctrl-A as 1. Zero and 29 to 31
    // yield nothing.
    if (c >= 1 && c <= 26) return one(static_cast<unsigned char>(c));
    return nothing();
}

}  // namespace

// One key may appear under several sequences, as Home does with four, but the null entry must stay
// last because it is the only mark of the table's end.
const extra_key extra_keys[] = {
    {"\033[A", KEY_UP},      {"\033OA", KEY_UP},      {"\033[B", KEY_DOWN},
    {"\033OB", KEY_DOWN},    {"\033[C", KEY_RIGHT},   {"\033OC", KEY_RIGHT},
    {"\033[D", KEY_LEFT},    {"\033OD", KEY_LEFT},    {"\033[H", KEY_HOME},
    {"\033OH", KEY_HOME},    {"\033[1~", KEY_HOME},   {"\033[7~", KEY_HOME},
    {"\033[F", KEY_END},     {"\033OF", KEY_END},     {"\033[4~", KEY_END},
    {"\033[8~", KEY_END},    {"\033[2~", KEY_IC},     {"\033[3~", KEY_DC},
    {"\033[5~", KEY_PPAGE},  {"\033[6~", KEY_NPAGE},  {"\033OP", KEY_F(1)},
    {"\033OQ", KEY_F(2)},    {"\033OR", KEY_F(3)},    {"\033OS", KEY_F(4)},
    {"\033[[A", KEY_F(1)},   {"\033[[B", KEY_F(2)},   {"\033[[C", KEY_F(3)},
    {"\033[[D", KEY_F(4)},   {"\033[[E", KEY_F(5)},   {"\033[11~", KEY_F(1)},
    {"\033[12~", KEY_F(2)},  {"\033[13~", KEY_F(3)},  {"\033[14~", KEY_F(4)},
    {"\033[15~", KEY_F(5)},  {"\033[17~", KEY_F(6)},  {"\033[18~", KEY_F(7)},
    {"\033[19~", KEY_F(8)},  {"\033[20~", KEY_F(9)},  {"\033[21~", KEY_F(10)},
    {"\033[23~", KEY_F(11)}, {"\033[24~", KEY_F(12)}, {nullptr, 0},
};

key_result translate_key(bool function_key, uint32_t value) {
    // The flag has to be tested first because key codes overlap character values: KEY_UP is 259,
    // which is also the letter U+0103.
    if (function_key) return function_key_code(static_cast<int>(value));
    if (value < 32 || value == 127) return control_code(value);
    if (value < 127) return one(static_cast<unsigned char>(value));
    // Printable ASCII has already returned with its value unchanged. Here é (U+00E9) becomes 130,
    // and a result of 0 or less is dropped, which also keeps a lone 0 out of the queue.
    int code = cp437_from_unicode(static_cast<char32_t>(value));
    return code > 0 ? one(static_cast<unsigned char>(code)) : nothing();
}

}  // namespace pc::term
