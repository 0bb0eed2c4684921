// Settling: full rows removed in the block games, the sum rule in Sumble,
// the score, and the hook calls that keep the screen in step.
//
// Each case loads a grid, brings in the first brick with a chosen value,
// moves it, drops it and lets the next step settle it. Bricks are vertical
// bars (the scripted shape source draws 1 for every cell).
#include <gtest/gtest.h>

#include <string>

#include "tests/engine/engine_harness.h"

namespace {

using kvengine::game;
using kvengine::pic;

// Plays one brick to rest in a prepared grid and compares what the engine leaves behind: return
// value, grid, score and hook calls. Each row of a case table goes through run, which makes a
// fresh game and passes it to settle; settle returns the outcome in this struct. Bricks enter at
// column columns / 2, so the expected pictures show the next brick there in the top rows. The
// first table covers the removal of full rows, the second the collapse of three numbers in a
// column.
struct settled {
    int result;
    std::string picture;  // the next brick shows as '@'
    std::string log;      // hook calls of the settling, without the next brick's
    int score;
};

// Moves are read letter by letter: 'L' goes left, any other letter right, and each move must
// succeed. The seed is set just before the first t_go so that the brick brought in there takes the
// chosen value.
settled settle(game& g, const std::string& grid, int value, const std::string& moves) {
    kvengine::script_shapes({});
    kvengine::load_picture(g.get(), pic(grid));
    kvengine::seed_next_value(g->game == SUMBLE ? 10 : 7, value);
    EXPECT_EQ(t_go(g.get()), 0);
    for (char m : moves) EXPECT_EQ(m == 'L' ? t_move_left(g.get()) : t_move_right(g.get()), 0);
    while (t_move_down(g.get()) == 0) {
    }
    // Forgets the entry, the moves and the fall, so that the log holds only what the next t_go
    // does.
    kvengine::clear_log();
    // Braces evaluate their members from left to right, so t_go has settled the brick before the
    // picture, log and score are read.
    settled s{t_go(g.get()), g.picture(), kvengine::log_text(), g->score};
    // The next brick is drawn last, cell by cell.
    std::string next;
    // Builds the expected tail of the log from the new brick itself, since its value is not seeded
    // and differs from the settled one's.
    for (int i = 0; i < g->brick.drawn; ++i)
        next += std::string(next.empty() ? "" : " ") + "+" + std::to_string(g->brick.current[i].x) +
                "," + std::to_string(g->brick.current[i].y) + "=" + std::to_string(g->brick.value);
    if (s.log.size() >= next.size() &&
        s.log.compare(s.log.size() - next.size(), next.size(), next) == 0) {
        s.log.erase(s.log.size() - next.size());
        // The blank that separated the settling from the new brick goes too; a settling without
        // hook calls leaves an empty log.
        if (!s.log.empty() && s.log.back() == ' ') s.log.pop_back();
    } else {
        ADD_FAILURE() << "the next brick is not drawn last: " << s.log;
    }
    return s;
}

struct settle_case {
    const char* name;
    GAME_T variant;
    int columns, rows, brick_size;
    const char* grid;
    int value;
    const char* moves;
    const char* after;
    int score;
    const char* log;  // nullptr: not checked
};

// The trace puts the case's name into each failure message, as all cases of a table share one
// test.
void run(const settle_case& c) {
    SCOPED_TRACE(c.name);
    game g(c.variant, c.columns, c.rows, c.brick_size);
    const settled s = settle(g, c.grid, c.value, c.moves);
    EXPECT_EQ(s.result, 0);
    EXPECT_EQ(s.picture, pic(c.after));
    EXPECT_EQ(s.score, c.score);
    if (c.log) {
        EXPECT_EQ(s.log, c.log);
    }
}

// In the first case the bar fills column 2 of rows 4 and 5, giving 1214 over 5610; the 0 counts as
// a filled cell. Removing row 5 brings 1214 down into it, so the same row is full again and a
// second removal leaves 3... there, for a score of 2.
TEST(CheckLines, FullRowsAreRemovedAndTheRowsAboveMoveDown) {
    const settle_case cases[] = {
        {"two adjacent full rows, removed at the same row", CRAZLE, 4, 6, 2,
         R"(....
            ....
            ....
            3...
            12.4
            56.0)",
         1, "",
         R"(..@.
            ..@.
            ....
            ....
            ....
            3...)",
         2,
         // Each removal copies rows downward until an empty row has been
         // copied, every cell redrawn left to right; then the same row again.
         "-0,5 +0,5=1 -1,5 +1,5=2 -2,5 +2,5=1 -3,5 +3,5=4 -0,4 +0,4=3 -1,4 -2,4 -3,4 "
         "-0,3 -1,3 -2,3 -3,3 L "
         "-0,5 +0,5=3 -1,5 -2,5 -3,5 -0,4 -1,4 -2,4 -3,4 L"},
        {"full rows with a row between them that is not", CRAZLE, 4, 6, 3,
         R"(....
            ....
            2...
            13.4
            .2.5
            66.0)",
         1, "",
         R"(..@.
            ..@.
            ..@.
            ....
            2...
            .215)",
         2, nullptr},
        {"every row full up to row 0, which is filled with empty cells", CRAZLE, 2, 3, 3,
         R"(1.
            2.
            3.)",
         4, "",
         R"(.@
            .@
            .@)",
         3,
         "-0,2 +0,2=2 -1,2 +1,2=4 -0,1 +0,1=1 -1,1 +1,1=4 -0,0 -1,0 L "
         "-0,2 +0,2=1 -1,2 +1,2=4 -0,1 -1,1 L "
         "-0,2 -1,2 L"},
        {"a full row above rows that are not", CRAZLE, 4, 4, 1,
         R"(....
            13.5
            1.21
            .241)",
         6, "",
         R"(..@.
            ....
            1.21
            .241)",
         1, "-0,1 -1,1 -2,1 -3,1 L"},
        {"no full row", STACKLE, 4, 4, 1,
         R"(....
            ....
            1...
            1..1)",
         6, "L",
         R"(..@.
            ....
            1...
            16.1)",
         0, ""},
        {"no sum rule in the block games", CRAZLE, 3, 6, 1,
         R"(...
            ...
            ...
            ...
            .1.
            .2.)",
         3, "",
         R"(.@.
            ...
            ...
            .3.
            .1.
            .2.)",
         0, ""},
    };
    for (const auto& c : cases) run(c);
}

// The two numbers below are added and the last digit is compared with the settled one: 6 + 8 = 14
// matches a 4, while 3 + 4 = 7 does not match a 5. On a match the upper two cells empty and the
// lowest takes the settled number. The case without a second test leaves 7 over 2 over 5, which
// would match again, yet it stays and scores 1.
TEST(SumRule, TheSettledNumberAndTheTwoBelowCollapseWhenTheSumEndsInIt) {
    const settle_case cases[] = {
        {"7 over 3 over 4", SUMBLE, 3, 6, 1, "...\n...\n...\n...\n.3.\n.4.", 7, "",
         ".@.\n...\n...\n...\n...\n.7.", 1, "-1,3 -1,4 +1,5=7"},
        {"4 over 6 over 8: the last digit of 14", SUMBLE, 3, 6, 1, "...\n...\n...\n...\n.6.\n.8.",
         4, "", ".@.\n...\n...\n...\n...\n.4.", 1, "-1,3 -1,4 +1,5=4"},
        {"0 over 3 over 7", SUMBLE, 3, 6, 1, "...\n...\n...\n...\n.3.\n.7.", 0, "",
         ".@.\n...\n...\n...\n...\n.0.", 1, "-1,3 -1,4 +1,5=0"},
        {"0 over 0 over 0", SUMBLE, 3, 6, 1, "...\n...\n...\n...\n.0.\n.0.", 0, "",
         ".@.\n...\n...\n...\n...\n.0.", 1, "-1,3 -1,4 +1,5=0"},
        {"5 over 3 over 4: no match", SUMBLE, 3, 6, 1, "...\n...\n...\n...\n.3.\n.4.", 5, "",
         ".@.\n...\n...\n.5.\n.3.\n.4.", 0, ""},
        {"on the floor", SUMBLE, 3, 6, 1, "...\n...\n...\n...\n...\n...", 0, "",
         ".@.\n...\n...\n...\n...\n.0.", 0, ""},
        {"one above the floor", SUMBLE, 3, 6, 1, "...\n...\n...\n...\n...\n.3.", 3, "",
         ".@.\n...\n...\n...\n.3.\n.3.", 0, ""},
        {"no second test after a collapse", SUMBLE, 3, 6, 1, "...\n...\n.3.\n.4.\n.2.\n.5.", 7, "",
         ".@.\n...\n...\n.7.\n.2.\n.5.", 1, "-1,1 -1,2 +1,3=7"},
        {"only the settled number's column", SUMBLE, 3, 6, 1, "...\n...\n...\n...\n33.\n44.", 7,
         "L", ".@.\n...\n...\n...\n.3.\n74.", 1, "-0,3 -0,4 +0,5=7"},
        {"a collapse at the entry makes room for the next number", SUMBLE, 3, 6, 1,
         "...\n.3.\n.4.\n.1.\n.1.\n.1.", 7, "", ".@.\n...\n.7.\n.1.\n.1.\n.1.", 1,
         "-1,0 -1,1 +1,2=7"},
        {"full rows stay", SUMBLE, 3, 6, 1, "...\n...\n...\n...\n1.3\n123", 5, "",
         ".@.\n...\n...\n...\n153\n123", 0, ""},
        {"full rows stay below a collapse", SUMBLE, 3, 6, 1, "...\n...\n...\n.3.\n.4.\n123", 7, "",
         ".@.\n...\n...\n...\n.7.\n123", 1, "-1,2 -1,3 +1,4=7"},
    };
    for (const auto& c : cases) run(c);
}

}  // namespace
