// pc keyboard codes: the scan codes of the PC's extended keys, which getch
// delivers as 0 followed by the scan code, and the codes of the plain keys
// the game names.
#pragma once

namespace pc {

enum scan_code : unsigned char {
    SCAN_F1 = 0x3B,  // F1..F10 are 0x3B..0x44
    SCAN_F10 = 0x44,
    SCAN_HOME = 0x47,
    SCAN_UP = 0x48,
    SCAN_PGUP = 0x49,
    SCAN_LEFT = 0x4B,
    SCAN_RIGHT = 0x4D,
    SCAN_END = 0x4F,
    SCAN_DOWN = 0x50,
    SCAN_PGDN = 0x51,
    SCAN_INS = 0x52,
    SCAN_DEL = 0x53,
    SCAN_F11 = 0x85,
    SCAN_F12 = 0x86,
};

// The one-byte codes of the keys the game names, in a namespace of their own
// so that no terminal library's key macros (curses' KEY_ENTER and
// KEY_BACKSPACE) can collide with them, whatever the order of includes.
namespace key {
enum code : unsigned char {
    BACKSPACE = 8,
    TAB = 9,
    ENTER = 13,
    ESC = 27,
    SPACE = 32,
};
}  // namespace key

}  // namespace pc
