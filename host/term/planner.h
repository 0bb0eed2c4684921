// term planner: the shortest string that takes the terminal's cursor from
// one cell to another.
//
// Private to the terminal front-end. A move is planned from the terminal's
// own strings: relative steps (one-step strings repeated or their
// parametrised forms), a carriage return and steps, an absolute column,
// or an address; the shortest wins (an address over relative moves as
// long, which stay right when the cursor is not where it was thought). The
// planner knows nothing of what the terminal shows: the caller says where
// the cursor is (unknown_place when it may be anywhere) and where it goes,
// in 0-based terminal rows and columns. Invariants: a plan depends only on
// the two places, the strings and the layout, so plans are remembered
// until the layout or the strings change; the bytes put for a plan are
// exactly as long as its size().
#pragma once

#include <cstddef>
#include <string>

#include "host/term/moves.h"

namespace pc::term {

constexpr int unknown_place = -1;  // a cursor row or column that may be anything

// The terminal's cursor-moving strings: the parametrised ones as terminfo
// has them (null when absent), the one-step ones without padding (empty
// when absent). cud1 is left empty where a line feed would also return the
// carriage.
struct move_strings {
    const char *cup = nullptr, *cuf = nullptr, *cub = nullptr, *cud = nullptr, *cuu = nullptr,
               *hpa = nullptr;
    std::string cuf1, cub1, cud1, cuu1, cr;
};

// The moving strings of the terminfo entry set up last.
move_strings terminfo_move_strings();

// How n > 0 cells one way are crossed: a one-step string sent n times, or
// the parametrised string (table); len 0 when the terminal has neither.
struct step_move {
    bool table;
    int len;
};

// How the cursor crosses a row: not at all, by steps, by a carriage return
// and steps from the left margin, or by an absolute column; len 0 and way
// none when the terminal cannot.
struct row_move {
    enum { none, stepping, from_margin, column } way;
    step_move how;  // of the steps
    int len;
};

// A planned move: relative (down dy rows, then along the row from column
// from) or an address (the cup kept at index at).
struct cursor_move {
    bool address;
    size_t at;
    int dy, from;
    step_move down;
    row_move along;
    int len;
    size_t size() const { return static_cast<size_t>(len); }
};

class move_planner {
public:
    // Takes the terminal's strings; forgets every plan.
    void load(const move_strings& s);
    // The 80x25 screen's cell (0, 0) now stands at terminal row top, column
    // left: addresses are kept by PC cell, so every plan is forgotten.
    void relayout(int top, int left);
    // The shortest move from (from_row, from_col) to (r, c). Inlined: it is
    // asked for every move of every frame, and mostly remembered.
    cursor_move plan(int from_row, int from_col, int r, int c) {
        unsigned key = static_cast<unsigned>(((r * 31 + c) * 31 + from_row) * 31 + from_col);
        planned& p = planned_[(key ^ key >> 7) % remembered];
        if (p.r != r || p.c != c || p.from_row != from_row || p.from_col != from_col)
            p = planned{from_row, from_col, r, c, work_out(from_row, from_col, r, c)};
        return p.m;
    }
    // Appends the bytes of move m, planned to end at (r, c), to out.
    void put(std::string& out, const cursor_move& m, int r, int c);

private:
    // A plan remembered by both places: a frame's trial orders and the
    // frames after it make the same moves.
    struct planned {
        int from_row, from_col, r, c;
        cursor_move m;
    };
    static constexpr size_t remembered = 64;

    step_move steps(const std::string& one, move_table& many, int n);
    void put_steps(std::string& out, const std::string& one, move_table& many, int n,
                   step_move how);
    row_move horizontal(int from, int c);
    bool vertical(int dy, step_move& to);
    cursor_move work_out(int from_row, int from_col, int r, int c);
    void put_along(std::string& out, const row_move& along, int from, int c);
    void forget();

    move_table cup_, cuf_, cub_, cud_, cuu_, hpa_;
    std::string cuf1_, cub1_, cud1_, cuu1_, cr_;
    // No step right is shorter than this (large when the cursor cannot step
    // right): the bound that spares working out moves that cannot win.
    int fewest_right_ = 0;
    int top_ = 0, left_ = 0;
    planned planned_[remembered];
};

}  // namespace pc::term
