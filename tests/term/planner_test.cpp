// The cursor-move planner on its own, from strings given here rather than
// a terminfo entry: each move is the shortest the strings allow, and what
// it sends is as long as the plan says.
#include <gtest/gtest.h>

#include <string>

#include "host/term/planner.h"

namespace {

using pc::term::move_planner;
using pc::term::move_strings;
using pc::term::unknown_place;

// An xterm's moving strings.
move_strings ansi() {
    move_strings s;
    s.cup = "\033[%i%p1%d;%p2%dH";
    s.cuf = "\033[%p1%dC";
    s.cub = "\033[%p1%dD";
    s.cud = "\033[%p1%dB";
    s.cuu = "\033[%p1%dA";
    s.hpa = "\033[%i%p1%dG";
    s.cuf1 = "\033[C";
    s.cub1 = "\b";
    s.cud1 = "\n";
    s.cuu1 = "\033[A";
    s.cr = "\r";
    return s;
}

// A terminal that can only address the cursor and return the carriage.
move_strings bare() {
    move_strings s;
    s.cup = "\033[%i%p1%d;%p2%dH";
    s.cr = "\r";
    return s;
}

struct move_case {
    const char* why;
    move_strings strings;
    int from_row, from_col, r, c;
    const char* bytes;
};

TEST(MovePlanner, EachMoveIsTheShortestTheStringsAllow) {
    const move_case cases[] = {
        {"nowhere known: an address", ansi(), unknown_place, unknown_place, 3, 5, "\033[4;6H"},
        {"a column known, no row: an address", ansi(), unknown_place, 5, 3, 6, "\033[4;7H"},
        {"one right: the one-step string", ansi(), 3, 5, 3, 6, "\033[C"},
        {"one left: a backspace", ansi(), 3, 5, 3, 4, "\b"},
        {"three left: backspaces, shorter than CSI 3 D", ansi(), 3, 5, 3, 2, "\b\b\b"},
        {"four left: CSI 4 D as long, taken", ansi(), 3, 9, 3, 5, "\033[4D"},
        {"twenty right: CSI 20 C, as long as the column", ansi(), 3, 5, 3, 25, "\033[20C"},
        {"next row's start: line feed and return", ansi(), 3, 70, 4, 0, "\n\r"},
        {"near the margin: return and a step", ansi(), 3, 70, 3, 1, "\r\033[C"},
        {"far left: the column, shorter than CSI 68 D", ansi(), 3, 70, 3, 2, "\033[3G"},
        {"seven down: CSI 7 B", ansi(), 3, 5, 10, 5, "\033[7B"},
        {"one up: the one-step string", ansi(), 3, 5, 2, 5, "\033[A"},
        {"down and across far: an address", ansi(), 3, 5, 20, 60, "\033[21;61H"},
        {"a tie of steps and the column: the steps", ansi(), 3, 40, 3, 9, "\033[31D"},
        {"only a return: the return", bare(), 3, 5, 3, 0, "\r"},
        {"no steps at all: an address", bare(), 3, 5, 3, 6, "\033[4;7H"},
    };
    for (const move_case& m : cases) {
        SCOPED_TRACE(m.why);
        move_planner planner;
        planner.load(m.strings);
        planner.relayout(0, 0);
        pc::term::cursor_move plan = planner.plan(m.from_row, m.from_col, m.r, m.c);
        std::string out;
        planner.put(out, plan, m.r, m.c);
        EXPECT_EQ(out, m.bytes);
        EXPECT_EQ(out.size(), plan.size());
    }
}

}  // namespace
