// Game state, the falling brick and the player's moves: creation, the first
// steps, the order of random draws, the three-pass redraw, blocked moves and
// turns, the Sumble complement, game over and deletion.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/shape.h"
#include "pc/pc.h"
#include "tests/engine/engine_harness.h"

namespace {

using kvengine::clear_log;
using kvengine::game;
using kvengine::log_text;
using kvengine::pic;
using kvengine::script_shapes;
using kvengine::seed_next_value;

// Renders the offsets in stored order, so equal strings mean the same cells in the same order, not
// just the same outline. It follows `b.shape`, so the array must still be allocated.
std::string offsets(const BRICK_T& b) {
    std::string t;
    for (int i = 0; i < b.shape_size; ++i)
        t += "(" + std::to_string(b.shape[i].x) + "," + std::to_string(b.shape[i].y) + ")";
    return t;
}

// Applies moves: L, R, D, U (turn +1), C (turn -1); each must succeed.
void play(STACKLE_T* s, const std::string& moves) {
    // A failed ASSERT in this void helper returns from the helper only; the calling test runs on
    // with the moves made so far. A letter other than L, R, D or U counts as C.
    for (char m : moves) {
        const int r = m == 'L'   ? t_move_left(s)
                      : m == 'R' ? t_move_right(s)
                      : m == 'D' ? t_move_down(s)
                      : m == 'U' ? t_rotate(s, 1)
                                 : t_rotate(s, -1);
        ASSERT_EQ(r, 0) << "move " << m << " of " << moves;
    }
}

// The empty value has to lie outside the brick values: 7 where values run from 0 to 6, and -1 for
// Sumble, whose digits 0 to 9 include 7.
TEST(Game, CreateGivesAnEmptyGridAndNoBrick) {
    struct {
        GAME_T variant;
        int columns, rows, brick_size, empty;
    } cases[] = {
        {STACKLE, 10, 20, 4, 7},
        {CRAZLE, 20, 20, 9, 7},
        {CRAZLE, 10, 20, 1, 7},
        {SUMBLE, 10, 20, 1, -1},
    };
    for (const auto& c : cases) {
        game g(c.variant, c.columns, c.rows, c.brick_size);
        EXPECT_EQ(g->game, c.variant);
        EXPECT_EQ(g->grid_size_x, c.columns);
        EXPECT_EQ(g->grid_size_y, c.rows);
        EXPECT_EQ(g->bk_color, c.empty);
        EXPECT_EQ(g->origin_x, 0);
        EXPECT_EQ(g->origin_y, 0);
        EXPECT_EQ(g->element_size, 1);
        EXPECT_EQ(g->score, 0);
        EXPECT_EQ(g->is_initialized, 0);
        EXPECT_EQ(g->brick.shape_size, c.brick_size);
        EXPECT_EQ(g->brick.drawn, 0);
        // The grid is indexed column first, then row. The fatal ASSERT stops at the first wrong
        // cell instead of reporting hundreds.
        for (int x = 0; x < c.columns; ++x)
            for (int y = 0; y < c.rows; ++y) ASSERT_EQ(g->grid_map[x][y], c.empty);
        EXPECT_EQ(log_text(), "");
    }
}

TEST(Game, MovesBeforeTheFirstBrickChangeNothing) {
    for (GAME_T variant : {STACKLE, CRAZLE, SUMBLE}) {
        // Sumble takes a brick size of 1 only; creation asserts on anything else.
        game g(variant, 10, 20, variant == SUMBLE ? 1 : 4);
        // Whatever the brick's fields hold, there is no brick to move yet.
        g->brick.x = 5;
        // Column 5, row 5 with zero offsets is a free cell well inside the grid, so bounds and
        // collision checks alone would let the moves through. The refusal has to come from the
        // game not having started.
        g->brick.y = 5;
        g->brick.value = 1;
        for (int i = 0; i < g->brick.shape_size; ++i) g->brick.shape[i] = POSITION_T{0, 0};
        const std::string before = g.picture();
        EXPECT_EQ(t_move_down(g.get()), -1);
        EXPECT_EQ(t_move_left(g.get()), -1);
        EXPECT_EQ(t_move_right(g.get()), -1);
        EXPECT_EQ(t_rotate(g.get(), 1), -1);
        EXPECT_EQ(t_rotate(g.get(), -1), -1);
        EXPECT_EQ(log_text(), "");
        EXPECT_EQ(g.picture(), before);
        EXPECT_EQ(g->is_initialized, 0);
        EXPECT_EQ(g->brick.drawn, 0);
        // No random number was drawn.
        const int next = pc::rand();
        // Seeding with 1 restarts the sequence, so the two numbers match only if `next` was the
        // first one after seed 1. A draw made by one of the five refused calls would have shifted
        // it.
        pc::srand(1);
        EXPECT_EQ(next, pc::rand());
    }
}

TEST(Game, FirstStepOnlyCreatesTheBrickAndTheSecondMovesItDown) {
    game g(STACKLE, 10, 20, 4);
    script_shapes({1, 1, 2});  // (0,0) (0,1) (0,2) (1,0), row offset 0
    // Seeds the generator so that the next number modulo 7 is 3, which becomes the brick's value.
    // The shape is scripted separately and does not disturb this.
    seed_next_value(7, 3);
    EXPECT_EQ(t_go(g.get()), 0);
    EXPECT_EQ(g->is_initialized, 1);
    EXPECT_EQ(g->brick.x, 5);
    EXPECT_EQ(g->brick.y, 0);
    EXPECT_EQ(g->brick.value, 3);
    // The log writes a painted cell as +column,row=value and an erased one as -column,row. Cells
    // are reference point plus offset: column 5 with offset (1,0) gives 6,0.
    EXPECT_EQ(log_text(), "+5,0=3 +5,1=3 +5,2=3 +6,0=3");
    clear_log();
    EXPECT_EQ(t_go(g.get()), 0);
    EXPECT_EQ(g->brick.y, 1);
    // Cells 5,1 and 5,2 belong to both the old and the new position. If erasing and painting were
    // interleaved per cell, a later erase could blank a cell just painted.
    EXPECT_EQ(log_text(), "-5,0 -5,1 -5,2 -6,0 +5,1=3 +5,2=3 +5,3=3 +6,1=3");
    EXPECT_EQ(g->score, 0);
}

// The value is drawn before the shape, then one number per cell after the
// first; Sumble's one-cell shape takes none.
TEST(Game, NewBrickDrawsItsValueFirstThenOneNumberPerFurtherCell) {
    struct {
        GAME_T variant;
        int brick_size, modulus;
    } cases[] = {{STACKLE, 4, 7}, {CRAZLE, 9, 7}, {CRAZLE, 1, 7}, {SUMBLE, 1, 10}};
    for (const auto& c : cases)
        for (unsigned seed = 1; seed <= 40; ++seed) {
            pc::srand(seed);
            std::vector<int> numbers;
            // Records what the game should consume plus one number more. For four cells that is
            // five: the value, three for the shape, and the one that must come next.
            for (int i = 0; i < c.brick_size + 1; ++i) numbers.push_back(pc::rand());
            std::vector<POSITION_T> expected(c.brick_size);
            // Drops the value at the front and the follow-up number at the back. For a one-cell
            // brick the range is empty.
            script_shapes(std::vector<int>(numbers.begin() + 1, numbers.end() - 1));
            // The expected shape comes from the same shape function, fed the recorded numbers, so
            // this test checks the order and count of draws rather than the geometry.
            const int expected_row = create_new_shape(expected.data(), c.brick_size);
            // Scripting has to end before the game runs, or its shape would not come from the
            // seeded generator.
            kvengine::unscript_shapes();

            game g(c.variant, 20, 20, c.brick_size);
            // Seeded again after the game is built, so that its first step replays the recorded
            // sequence from the start.
            pc::srand(seed);
            ASSERT_EQ(t_go(g.get()), 0);
            EXPECT_EQ(g->brick.value, numbers[0] % c.modulus) << seed;
            EXPECT_EQ(g->brick.y, expected_row) << seed;
            for (int i = 0; i < c.brick_size; ++i)
                ASSERT_TRUE(g->brick.shape[i].x == expected[i].x &&
                            g->brick.shape[i].y == expected[i].y)
                    << "seed " << seed << " cell " << i;
            // One draw too many or too few would leave the generator at a different place in the
            // sequence.
            EXPECT_EQ(pc::rand(), numbers.back()) << "numbers drawn, seed " << seed;
        }
}

TEST(Game, NewBrickHasItsTopRowAtRowZeroInTheMiddleColumn) {
    for (int columns : {10, 20})
        for (int size = 1; size <= 9; ++size)
            for (unsigned seed = 1; seed <= 100; ++seed) {
                game g(CRAZLE, columns, 20, size);
                pc::srand(seed);
                ASSERT_EQ(t_go(g.get()), 0) << columns << " columns, " << size << " cells";
                EXPECT_EQ(g->brick.x, columns / 2);
                // Starts above any row of the 20-row grid, so a brick with no drawn cells fails
                // the check for row 0 instead of passing by accident.
                int top = 99;
                // `current` holds grid positions, unlike `shape`, which holds offsets from the
                // reference point; only the first `drawn` entries count.
                for (int i = 0; i < g->brick.drawn; ++i)
                    top = std::min<int>(top, g->brick.current[i].y);
                EXPECT_EQ(top, 0);
                EXPECT_EQ(g->brick.drawn, size);
            }
}

TEST(Brick, EveryMoveErasesAllCellsThenPaintsAllCells) {
    game g(CRAZLE, 6, 6, 3);
    script_shapes({1, 1});  // vertical bar (0,-1) (0,0) (0,1), row offset 1
    seed_next_value(7, 2);
    ASSERT_EQ(t_go(g.get()), 0);
    EXPECT_EQ(log_text(), "+3,0=2 +3,1=2 +3,2=2");
    struct {
        char move;
        const char* log;
    } steps[] = {
        // down into its own cells: the kept ones are erased and painted again
        {'D', "-3,0 -3,1 -3,2 +3,1=2 +3,2=2 +3,3=2"}, {'L', "-3,1 -3,2 -3,3 +2,1=2 +2,2=2 +2,3=2"},
        {'R', "-2,1 -2,2 -2,3 +3,1=2 +3,2=2 +3,3=2"}, {'D', "-3,1 -3,2 -3,3 +3,2=2 +3,3=2 +3,4=2"},
        {'U', "-3,2 -3,3 -3,4 +2,3=2 +3,3=2 +4,3=2"},
    };
    // The steps share one game, so each expected log starts from where the previous step left the
    // brick. The final turn is around column 3, row 3: offset (0,-1) becomes (-1,0), which is cell
    // 2,3.
    for (const auto& s : steps) {
        clear_log();
        play(g.get(), std::string(1, s.move));
        EXPECT_EQ(log_text(), s.log) << s.move;
    }
    EXPECT_EQ(g.picture(), pic(R"(
        ......
        ......
        ......
        ..@@@.
        ......
        ......
    )"));
}

// A vertical domino (0,0) (0,1) at column 1 of a 3 x 4 grid.
TEST(Brick, BlockedMovesChangeNothing) {
    // The settled cells at the sides touch just one half of the domino: the lower one in "settled
    // left", the upper one in "settled right". A check of a single brick cell would miss one of
    // them. With "DD" the domino stands on rows 2 and 3, the last of four.
    struct {
        const char* name;
        const char* grid;
        const char* before;  // moves that succeed
        char blocked;
    } cases[] = {
        {"left wall", "...\n...\n...\n...", "L", 'L'},
        {"right wall", "...\n...\n...\n...", "R", 'R'},
        {"floor", "...\n...\n...\n...", "DD", 'D'},
        {"settled below", "...\n...\n.1.\n...", "", 'D'},
        {"settled left", "...\n1..\n...\n...", "", 'L'},
        {"settled right", "..1\n...\n...\n...", "", 'R'},
        {"settled left, lower", "...\n...\n...\n1..", "DD", 'L'},
    };
    for (const auto& c : cases) {
        game g(CRAZLE, 3, 4, 2);
        script_shapes({1});
        // The grid is filled before the first step, so the brick enters among cells that are
        // already settled.
        kvengine::load_picture(g.get(), c.grid);
        ASSERT_EQ(t_go(g.get()), 0) << c.name;
        play(g.get(), c.before);
        const std::string picture = g.picture();
        // This copies the plain fields, but `shape` and `current` are pointers and still lead to
        // the live brick's arrays.
        const BRICK_T b = g->brick;
        // Taken as text before the move, because `b.shape` would show a change made by it and the
        // comparison would prove nothing.
        const std::string shape = offsets(b);
        clear_log();
        const int r = c.blocked == 'L'   ? t_move_left(g.get())
                      : c.blocked == 'R' ? t_move_right(g.get())
                                         : t_move_down(g.get());
        EXPECT_EQ(r, -1) << c.name;
        EXPECT_EQ(log_text(), "") << c.name;
        EXPECT_EQ(g.picture(), picture) << c.name;
        EXPECT_EQ(g->brick.x, b.x) << c.name;
        EXPECT_EQ(g->brick.y, b.y) << c.name;
        EXPECT_EQ(g->brick.drawn, b.drawn) << c.name;
        EXPECT_EQ(offsets(g->brick), shape) << c.name;
    }
}

// A vertical bar of four, (0,-1) (0,0) (0,1) (0,2) at row 1, in a 6 x 6 grid
// (reference column 3), or a flat one at row 0.
TEST(Brick, TurnsThatDoNotFitAreRefusedAndLeaveTheShapeExactly) {
    // Direction 1 turns offset (x,y) into (y,-x), and -1 into (-y,x). The upright bar then lies on
    // columns 2 to 5 or 1 to 4 of row 1. After "LLL" its reference column is 0 and one cell would
    // land on -1; after "RR" it is 5 and two would land on 6 and 7. The flat bar lowered to row 5
    // would reach row 6.
    struct {
        const char* name;
        std::vector<int> draws;
        const char* grid;
        const char* before;
        int direction;
    } cases[] = {
        {"flat bar would reach above row 0",
         {2, 3, 4},
         "......\n......\n......\n......\n......\n......",
         "",
         1},
        {"flat bar, clockwise",
         {2, 3, 4},
         "......\n......\n......\n......\n......\n......",
         "",
         -1},
        {"past the left wall",
         {1, 1, 1},
         "......\n......\n......\n......\n......\n......",
         "LLL",
         1},
        {"past the right wall",
         {1, 1, 1},
         "......\n......\n......\n......\n......\n......",
         "RR",
         1},
        {"into a settled cell", {1, 1, 1}, "......\n....1.\n......\n......\n......\n......", "", 1},
        {"into a settled cell, clockwise",
         {1, 1, 1},
         "......\n..1...\n......\n......\n......\n......",
         "",
         -1},
        {"past the floor", {2, 3, 4}, "......\n......\n......\n......\n......\n......", "DDDDD", 1},
    };
    for (const auto& c : cases) {
        game g(STACKLE, 6, 6, 4);
        script_shapes(c.draws);
        kvengine::load_picture(g.get(), c.grid);
        ASSERT_EQ(t_go(g.get()), 0) << c.name;
        play(g.get(), c.before);
        const std::string picture = g.picture();
        const std::string shape = offsets(g->brick);
        clear_log();
        EXPECT_EQ(t_rotate(g.get(), c.direction), -1) << c.name;
        EXPECT_EQ(log_text(), "") << c.name;
        EXPECT_EQ(g.picture(), picture) << c.name;
        // Guards against a refused turn that leaves the offsets rotated: nothing would show on
        // screen, but the next move would use the wrong shape.
        EXPECT_EQ(offsets(g->brick), shape) << c.name;
    }
}

TEST(Brick, TurnsThatFitAreMadeWithoutAnyKick) {
    game g(STACKLE, 6, 6, 4);
    script_shapes({1, 1, 1});
    ASSERT_EQ(t_go(g.get()), 0);
    play(g.get(), "LL");  // column 1: the flat bar spans columns 0 to 3
    EXPECT_EQ(t_rotate(g.get(), 1), 0);
    // The offset (0,2) becomes (2,0), and the order of the cells is kept.
    EXPECT_EQ(offsets(g->brick), "(-1,0)(0,0)(1,0)(2,0)");
    // An unchanged reference point is what shows that the brick was turned in place and not
    // shifted to fit.
    EXPECT_EQ(g->brick.x, 1);
    EXPECT_EQ(g->brick.y, 1);
    EXPECT_EQ(g.picture(), pic(R"(
        ......
        @@@@..
        ......
        ......
        ......
        ......
    )"));
}

TEST(Brick, FourTurnsBringTheShapeBack) {
    // The first element spells out its type because the loop deduces the list's element type from
    // it; bare braces have none to offer.
    for (std::vector<int> draws : {std::vector<int>{1, 1, 0}, {1, 2, 0}, {0, 2, 1}, {1, 0, 3}}) {
        game g(STACKLE, 10, 20, 4);
        script_shapes(draws);
        ASSERT_EQ(t_go(g.get()), 0);
        // Lowers the brick first, so that the turned shapes have room above the reference row.
        play(g.get(), "DDD");
        const std::string shape = offsets(g->brick), picture = g.picture();
        play(g.get(), "UUUU");
        EXPECT_EQ(offsets(g->brick), shape);
        EXPECT_EQ(g.picture(), picture);
        // One turn forward, two back and one forward add up to none, which checks that the two
        // directions undo each other.
        play(g.get(), "UCCU");
        EXPECT_EQ(offsets(g->brick), shape);
    }
}

// The result is (10 - digit) modulo 10: 3 gives 7, and 0 stays 0 because 10 is not a digit.
// Applying it twice restores the number.
TEST(Sumble, UpArrowGivesTheComplementToTenAndRedraws) {
    struct {
        int digit, once, twice;
    } cases[] = {{3, 7, 3}, {7, 3, 7}, {1, 9, 1}, {2, 8, 2},
                 {4, 6, 4}, {5, 5, 5}, {0, 0, 0}, {9, 1, 9}};
    for (const auto& c : cases) {
        game g(SUMBLE, 3, 4, 1);
        seed_next_value(10, c.digit);
        ASSERT_EQ(t_go(g.get()), 0);
        ASSERT_EQ(g->brick.value, c.digit);
        clear_log();
        EXPECT_EQ(t_rotate(g.get(), 1), 0);
        EXPECT_EQ(g->brick.value, c.once);
        // The cell is erased and painted even when the number stays the same, as with 5 and 0.
        EXPECT_EQ(log_text(), "-1,0 +1,0=" + std::to_string(c.once)) << c.digit;
        clear_log();
        EXPECT_EQ(t_rotate(g.get(), -1), 0);  // the direction does not matter
        EXPECT_EQ(g->brick.value, c.twice);
        EXPECT_EQ(log_text(), "-1,0 +1,0=" + std::to_string(c.twice)) << c.digit;
        EXPECT_EQ(offsets(g->brick), "(0,0)");
    }
}

TEST(Sumble, UpArrowNeverFailsOnceTheNumberExists) {
    game g(SUMBLE, 3, 4, 1);
    // Column 1 is open from row 0 to row 2, a shaft with a floor. Two steps down leave settled
    // cells to the left, to the right and below.
    kvengine::load_picture(g.get(), "1.1\n1.1\n1.1\n111");
    seed_next_value(10, 4);
    ASSERT_EQ(t_go(g.get()), 0);
    play(g.get(), "DD");  // walled in on every side
    EXPECT_EQ(t_rotate(g.get(), 1), 0);
    EXPECT_EQ(g.picture(), pic("1.1\n1.1\n1@1\n111\n"));
    // The picture shows the falling brick as @ whatever its value, so the new number, 10 - 4, is
    // read from the grid itself.
    EXPECT_EQ(g->grid_map[1][2], 6);
}

// The upright bar needs column 3, rows 0 to 3, and meets the 2 in row 2. The flat bar needs
// columns 2 to 5 of row 0 and meets the 5 at its end. One occupied cell is enough to refuse the
// brick, and the free ones must stay unpainted.
TEST(GameOver, NewBrickOnASettledCellIsNeitherPlacedNorDrawn) {
    struct {
        const char* name;
        std::vector<int> draws;
        const char* grid;
    } cases[] = {
        {"whole brick", {1, 1, 1}, "......\n......\n...2..\n......\n......\n......"},
        {"one cell of it", {2, 3, 4}, ".....5\n......\n......\n......\n......\n......"},
    };
    for (const auto& c : cases) {
        game g(STACKLE, 6, 6, 4);
        script_shapes(c.draws);
        kvengine::load_picture(g.get(), c.grid);
        EXPECT_EQ(t_go(g.get()), -1) << c.name;
        EXPECT_EQ(log_text(), "") << c.name;
        EXPECT_EQ(g.picture(), pic(c.grid)) << c.name;
    }
}

TEST(GameOver, BrickSettlingUnderTheEntryEndsTheGameAtTheNextStep) {
    game g(CRAZLE, 3, 2, 1);
    kvengine::load_picture(g.get(), "...\n.4.");
    seed_next_value(7, 2);
    ASSERT_EQ(t_go(g.get()), 0);
    clear_log();
    // The brick at column 1, row 0 cannot fall onto the 4, so it settles there and the next one
    // finds its entry cell taken. Settling itself paints nothing, hence the empty log; the picture
    // now shows 2 instead of @.
    EXPECT_EQ(t_go(g.get()), -1);
    EXPECT_EQ(log_text(), "");
    EXPECT_EQ(g.picture(), pic(".2.\n.4.\n"));
    EXPECT_EQ(g->score, 0);
}

TEST(Game, BrickSettledInTheTopLeftCellStaysWhenTheNextComesIn) {
    game g(CRAZLE, 3, 3, 1);
    kvengine::load_picture(g.get(), "...\n1..\n2..");
    seed_next_value(7, 5);
    ASSERT_EQ(t_go(g.get()), 0);
    play(g.get(), "L");
    // A single step both settles the brick at (0,0), above the 1, and brings in the next at column
    // 1. If that entry erased the cells last drawn for the old brick, the 5 would vanish.
    EXPECT_EQ(t_go(g.get()), 0);
    EXPECT_EQ(g.picture(), pic("5@.\n1..\n2..\n"));
    EXPECT_EQ(t_move_left(g.get()), -1);
}

TEST(Game, DeleteFreesTheArraysAndKeepsTheResult) {
    STACKLE_T s{};
    {
        kvtest::test_pc machine;
        t_create_game(&s, CRAZLE, 20, 20, 7);
        // Thirty steps are enough for at least one brick to settle: one to create it, at most 19
        // down the 20 rows, and one more to settle. Deletion is thus tried on a game that has
        // moved past its first brick.
        for (int i = 0; i < 30; ++i) ASSERT_EQ(t_go(&s), 0);
        // Set by hand, so that a score kept by deletion can be told from one reset to 0.
        s.score = 12;
        t_delete_game(&s);
        EXPECT_EQ(s.game, CRAZLE);
        EXPECT_EQ(s.grid_size_x, 20);
        EXPECT_EQ(s.grid_size_y, 20);
        EXPECT_EQ(s.brick.shape_size, 7);
        EXPECT_EQ(s.score, 12);
        // Only the arrays go; the plain fields above stay readable for whoever needs the result.
        // The null pointers leave the second deletion nothing to release.
        EXPECT_EQ(s.grid_map, nullptr);
        EXPECT_EQ(s.brick.shape, nullptr);
        EXPECT_EQ(s.brick.current, nullptr);
        t_delete_game(&s);  // harmless

        // The record is reused by the next game.
        t_create_game(&s, SUMBLE, 10, 20, 1);
        // Creation has to clear the 12 left over from the previous game, since deletion keeps it.
        EXPECT_EQ(s.score, 0);
        EXPECT_EQ(s.is_initialized, 0);
        EXPECT_EQ(t_go(&s), 0);
        EXPECT_EQ(s.brick.x, 5);
        t_delete_game(&s);
    }
}

// Brick sizes run from 1 to 9, except in Sumble, which takes just 1; both grid sizes must be
// positive. Each call runs in a child process that is expected to abort, so `s` in this process
// stays untouched. The texts are regular expressions matched against the child's error output.
TEST(GameDeathTest, SizesOutOfRangeAreAssertions) {
    kvtest::test_pc machine;
    STACKLE_T s{};
    EXPECT_DEATH(t_create_game(&s, CRAZLE, 10, 20, 10), "Assertion failed: .*brick_size");
    EXPECT_DEATH(t_create_game(&s, CRAZLE, 10, 20, 0), "Assertion failed: .*brick_size");
    EXPECT_DEATH(t_create_game(&s, SUMBLE, 10, 20, 4), "Assertion failed: .*brick_size == 1");
    EXPECT_DEATH(t_create_game(&s, STACKLE, 0, 20, 4), "Assertion failed: .*x_size");
    EXPECT_DEATH(t_create_game(&s, STACKLE, 10, -1, 4), "Assertion failed: .*y_size");
}

}  // namespace
