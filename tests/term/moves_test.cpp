// The terminal's cursor moves: whichever way a move is formatted (directly
// for the ANSI form, through terminfo's kept slots otherwise) its bytes are
// terminfo's own, padding left out, for every terminal type the game meets.
#include <curses.h>
#include <gtest/gtest.h>
#include <term.h>

#include <string>
#include <utility>

#include "host/term/moves.h"

using pc::term::move_table;
using pc::term::unpadded;

namespace {

// A capability's string, or null when the terminal type lacks it.
const char* string_cap(const char* name) {
    char* s = tigetstr(name);
    return s == nullptr || s == reinterpret_cast<char*>(-1) ? nullptr : s;
}

struct terminal_case {
    const char* term;
    bool cup_direct;  // its cup has the ANSI form (padding aside)
};

TEST(CursorMoves, EveryMoveIsTerminfosOwnBytes) {
    const terminal_case terminals[] = {
        {"tmux-256color", true}, {"xterm-256color", true}, {"screen-256color", true},
        {"xterm", true},         {"linux", true},          {"vt100", true},  // cup padded
        {"ansi", true},          {"vt52", false},
    };
    const std::pair<int, int> args[] = {{0, 0},   {1, 2},   {8, 9},    {9, 10},    {23, 79},
                                        {24, 80}, {98, 99}, {99, 100}, {255, 256}, {999, 1000}};
    for (const terminal_case& t : terminals) {
        int err = 0;
        ASSERT_EQ(setupterm(t.term, -1, &err), OK) << t.term;
        for (const char* name : {"cup", "cuf", "cub", "cud", "cuu", "hpa", "vpa"}) {
            const char* cap = string_cap(name);
            move_table moves;
            moves.reset(cap, 64);
            EXPECT_EQ(moves.present(), cap != nullptr) << t.term << " " << name;
            if (cap == nullptr) continue;
            if (std::string(name) == "cup") {
                EXPECT_EQ(moves.direct(), t.cup_direct) << t.term;
            }
            for (int pass = 0; pass < 2; ++pass)  // the second pass reads kept slots
                for (size_t i = 0; i < std::size(args); ++i) {
                    auto [a, b] = args[i];
                    std::string want = unpadded(tiparm(cap, a, b));
                    std::string got;
                    moves.append(got, i * 7, a, b);  // indexes in and past the table
                    EXPECT_EQ(got, want) << t.term << " " << name << "(" << a << "," << b << ")";
                    EXPECT_EQ(moves.size(i * 7, a, b), want.size()) << t.term << " " << name;
                }
        }
        del_curterm(cur_term);
    }
}

// The direct form is taken only for exactly CSI, an optional %i, %p1%d, an
// optional ;%p2%d and one final byte: anything else goes through terminfo.
TEST(CursorMoves, OnlyThePlainAnsiFormIsFormattedDirectly) {
    const std::pair<const char*, bool> cases[] = {
        {"\033[%i%p1%d;%p2%dH", true},
        {"\033[%i%p1%d;%p2%dH$<5>", true},
        {"\033[%p1%dC", true},
        {"\033[%i%p1%dG", true},
        {"\033[%i%p2%d;%p1%dH", false},  // arguments swapped
        {"\033[%p1%02dC", false},        // zero-padded
        {"\033[%p1%d", false},           // no final byte
        {"\033[%p1%dCC", false},         // two final bytes
        {"\033[?%p1%dh", false},         // a private parameter
        {"\033Y%p1%' '%+%c%p2%' '%+%c", false},
    };
    for (auto [cap, direct] : cases) {
        move_table moves;
        moves.reset(cap, 8);
        EXPECT_EQ(moves.direct(), direct) << cap + 1;
    }
}

}  // namespace
