// Screen helpers for the text UI tests: whole-screen snapshots, a patterned
// background that shows every cell a call writes, and attribute maps.
#pragma once

#include <string>

#include "pc/machine.h"
#include "pc/pc.h"

namespace tuitest {

// Every cell of the screen: characters, then attributes, row by row.
struct snapshot {
    std::string chars, attrs;
    bool operator==(const snapshot&) const = default;
};

inline snapshot take() {
    snapshot s;
    for (int y = 1; y <= pc::SCREEN_H; ++y)
        for (int x = 1; x <= pc::SCREEN_W; ++x) {
            s.chars += static_cast<char>(pc::screen_at(x, y).ch);
            s.attrs += static_cast<char>(pc::screen_at(x, y).attr);
        }
    return s;
}

// Fills the screen with a pattern of characters and attributes that differs
// from cell to cell, then sets the attribute to 7.
inline void fill_pattern() {
    for (int y = 1; y <= pc::SCREEN_H; ++y) {
        pc::gotoxy(1, y);
        for (int x = 1; x <= pc::SCREEN_W; ++x) {
            pc::textattr((x * 7 + y * 13) % 256);
            pc::putch('a' + (x + y) % 26);
        }
    }
    pc::textattr(7);
}

inline int attribute() {
    pc::text_info t{};
    pc::gettextinfo(&t);
    return t.attribute;
}

inline std::pair<int, int> cursor() {
    pc::text_info t{};
    pc::gettextinfo(&t);
    return {t.curx, t.cury};
}

// The attributes of a rectangle, one letter per cell: c light cyan (11),
// w white (15), g light grey (7), r light red (12), y yellow (14), l light
// green (10), ? anything else; rows joined by '\n'.
inline std::string attr_map(int left, int top, int right, int bottom) {
    std::string s;
    for (int y = top; y <= bottom; ++y) {
        if (y > top) s += '\n';
        for (int x = left; x <= right; ++x) {
            switch (pc::screen_at(x, y).attr) {
            case 11: s += 'c'; break;
            case 15: s += 'w'; break;
            case 7: s += 'g'; break;
            case 12: s += 'r'; break;
            case 14: s += 'y'; break;
            case 10: s += 'l'; break;
            default: s += '?'; break;
            }
        }
    }
    return s;
}

}  // namespace tuitest

namespace tuitest {

// True when every cell outside the rectangle is as in before.
inline bool same_outside(const snapshot& before, int left, int top, int right, int bottom) {
    snapshot now = take();
    for (int y = 1; y <= pc::SCREEN_H; ++y)
        for (int x = 1; x <= pc::SCREEN_W; ++x) {
            if (x >= left && x <= right && y >= top && y <= bottom) continue;
            size_t i = (y - 1) * pc::SCREEN_W + (x - 1);
            if (now.chars[i] != before.chars[i] || now.attrs[i] != before.attrs[i]) return false;
        }
    return true;
}

// A rectangle of one plane (chars or attrs) of a snapshot, rows joined by '\n'.
inline std::string plane_rect(const std::string& plane, int left, int top, int right, int bottom) {
    std::string r;
    for (int y = top; y <= bottom; ++y) {
        if (y > top) r += '\n';
        r += plane.substr((y - 1) * pc::SCREEN_W + left - 1, right - left + 1);
    }
    return r;
}

}  // namespace tuitest
