// term probe pattern: the known screen that term_probe draws first, shared
// by the probe and the tests that read the terminal back.
//
// Rows 1-4 hold the 256 codes in attribute 7; rows 6-13 every foreground on
// every background; row 15 blinking cells; rows 24 and 25 carry markers.
// The probe's own lines (rows 18-21) change while it runs.
#pragma once

#include "pc/machine.h"

namespace probe {

constexpr int KEYS_ROW = 18;
constexpr int TICK_ROW = 20;

inline pc::cell pattern_cell(int x, int y) {
    int i = (y - 1) * 80 + (x - 1);
    if (y <= 4 && i < 256) return pc::cell{static_cast<unsigned char>(i), 7};
    if (y >= 6 && y <= 13) {
        int fg = (x - 1) / 5, bg = y - 6;
        return pc::cell{static_cast<unsigned char>('a' + (x - 1) % 5),
                        static_cast<unsigned char>(fg + 16 * bg)};
    }
    if (y == 15 && x <= 16) return pc::cell{'*', static_cast<unsigned char>(0x80 | (x - 1))};
    if (y == 24 && x <= 6) return pc::cell{static_cast<unsigned char>("ROW 24"[x - 1]), 0x1F};
    if (y == 25 && x <= 6) return pc::cell{static_cast<unsigned char>("ROW 25"[x - 1]), 0x4E};
    return pc::cell{' ', 7};
}

}  // namespace probe
