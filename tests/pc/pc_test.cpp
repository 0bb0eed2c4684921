// The in-memory PC: console writes, attributes, rectangles, keys, the
// generator and the port model.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <sys/wait.h>

#include "pc/cp437.h"
#include "pc/machine.h"
#include "pc/pc.h"
#include "tests/support/test_support.h"

using kvtest::row_text;

namespace {

// Drives the in-memory PC through its free functions and checks what they leave behind: cells,
// attributes, cursor, row generations, key queue, random sequence, speaker state and port log. The
// calls share one machine state, so a test that depends on it first constructs a kvtest::test_pc
// and then builds on the effects of its own earlier calls. Columns and rows count from 1 in the
// console calls, while the raw cell and generation arrays count from 0. The exit tests run their
// statement in a child process, since it ends the program.
pc::text_info info() {
    pc::text_info t{};
    pc::gettextinfo(&t);
    return t;
}

TEST(Console, NewScreenIsBlankInAttributeSeven) {
    kvtest::test_pc machine;
    for (int y = 1; y <= 25; ++y)
        for (int x = 1; x <= 80; ++x) {
            ASSERT_EQ(pc::screen_at(x, y).ch, ' ');
            ASSERT_EQ(pc::screen_at(x, y).attr, 7);
        }
    EXPECT_EQ(info().curx, 1);
    EXPECT_EQ(info().cury, 1);
}

TEST(Console, GotoxyIgnoresCoordinatesOffTheScreen) {
    kvtest::test_pc machine;
    pc::gotoxy(10, 5);
    // A bad pair is refused whole, not clamped: clamping would turn 81 into column 80 and row 0
    // into row 1, and the cursor would leave 10,5.
    for (auto [x, y] : {std::pair{0, 5}, {81, 5}, {10, 0}, {10, 26}, {-3, -3}}) {
        pc::gotoxy(x, y);
        EXPECT_EQ(info().curx, 10) << x << "," << y;
        EXPECT_EQ(info().cury, 5) << x << "," << y;
    }
    // The far corner is still on the screen, so both limits are inclusive.
    pc::gotoxy(80, 25);
    EXPECT_EQ(info().curx, 80);
    EXPECT_EQ(info().cury, 25);
}

TEST(Console, WritesWrapAtColumnEightyAndNeverScroll) {
    kvtest::test_pc machine;
    pc::textattr(0x1E);
    // From column 79, a and b fill columns 79 and 80 (index 78 onwards in the row's text), c lands
    // in column 1 of row 4, and the cursor ends after it in column 2.
    pc::gotoxy(79, 3);
    pc::cprintf("%s", "abc");
    EXPECT_EQ(row_text(3).substr(78), "ab");
    EXPECT_EQ(row_text(4)[0], 'c');
    EXPECT_EQ(pc::screen_at(1, 4).attr, 0x1E);
    EXPECT_EQ(info().curx, 2);

    // The last cell takes the first character; the rest are dropped, row 1
    // stays as it was (no scroll).
    pc::gotoxy(79, 25);
    pc::cprintf("XYZW");
    EXPECT_EQ(row_text(25).substr(78), "XY");
    // Row 1 would show Z and W if the text wrapped to the top, and row 24 would show XY if the
    // screen had scrolled up a line.
    EXPECT_EQ(row_text(1), std::string(80, ' '));
    EXPECT_EQ(row_text(24), std::string(80, ' '));
    // The cursor is now past the last cell, so a further character must be dropped too instead of
    // replacing the Y.
    pc::putch('Q');
    EXPECT_EQ(row_text(25).substr(78), "XY");
}

TEST(Console, LongFormattedTextIsWrittenWhole) {
    kvtest::test_pc machine;
    // 700 characters are 8 full rows of 80 and 60 more, so row 9 is filled up to column 60 and
    // index 60, its column 61, is still blank.
    std::string text(700, 'k');
    pc::gotoxy(1, 1);
    EXPECT_EQ(pc::cprintf("%s", text.c_str()), 700);
    EXPECT_EQ(row_text(8), std::string(80, 'k'));
    EXPECT_EQ(row_text(9).substr(0, 60), std::string(60, 'k'));
    EXPECT_EQ(row_text(9)[60], ' ');
}

TEST(Console, TextcolorKeepsBackgroundAndSetsBlinkFromBit7) {
    kvtest::test_pc machine;
    struct {
        // The expected value takes bits 4 to 6 from the old attribute, and bits 0 to 3 and bit 7
        // from the colour: 0x47 with 130 gives 0x40 + 0x02 + 0x80 = 0xC2.
        int attr_before, colour, expected;
    } cases[] = {
        {0x47, 14, 0x4E},       // red background kept
        {0x47, 128 + 2, 0xC2},  // blink set
        {0xC7, 3, 0x43},        // blink cleared by a colour below 128
        {0x07, 0x1F, 0x0F},     // only the foreground bits of c are taken
    };
    for (auto& c : cases) {
        pc::textattr(c.attr_before);
        pc::textcolor(c.colour);
        EXPECT_EQ(info().attribute, c.expected) << c.attr_before << " " << c.colour;
    }
}

TEST(Console, PlainWriteKeepsEachCellsAttribute) {
    kvtest::test_pc machine;
    pc::gotoxy(5, 2);
    pc::textattr(0x0C);
    pc::cprintf("ab");
    pc::textattr(0x0A);
    pc::cprintf("cd");
    // A current attribute unlike both colours already on the row shows up at once if the plain
    // write uses it.
    pc::textattr(0x70);
    pc::gotoxy(5, 2);
    pc::write_plain("%s", "    ");
    for (int x = 5; x <= 8; ++x) EXPECT_EQ(pc::screen_at(x, 2).ch, ' ');
    EXPECT_EQ(pc::screen_at(5, 2).attr, 0x0C);
    EXPECT_EQ(pc::screen_at(6, 2).attr, 0x0C);
    EXPECT_EQ(pc::screen_at(7, 2).attr, 0x0A);
    EXPECT_EQ(pc::screen_at(8, 2).attr, 0x0A);
    // A plain write moves the cursor as cprintf does: four blanks from column 5 end at column 9.
    EXPECT_EQ(info().curx, 9);
}

TEST(Console, GettextPuttextRoundTripAndRefusal) {
    kvtest::test_pc machine;
    pc::textattr(0x1F);
    pc::gotoxy(1, 1);
    // Neighbouring cells get different letters, so a rectangle copied one column off would not
    // compare equal.
    for (int i = 0; i < 80 * 25; ++i) pc::putch('a' + i % 26);
    // A saved cell takes two bytes, the character and then its attribute, row after row, so the
    // whole screen needs 4000 bytes.
    unsigned char saved[80 * 25 * 2];
    ASSERT_EQ(pc::gettext(1, 1, 80, 25, saved), 1);
    EXPECT_EQ(saved[0], 'a');
    EXPECT_EQ(saved[1], 0x1F);
    EXPECT_EQ(saved[2], 'b');

    // Three columns by two rows at two bytes a cell make 12 bytes. The second buffer keeps what
    // the marked block is about to cover.
    unsigned char block[3 * 2 * 2], under[3 * 2 * 2];
    ASSERT_EQ(pc::gettext(10, 3, 12, 4, block), 1);
    ASSERT_EQ(pc::gettext(20, 5, 22, 6, under), 1);
    unsigned char marked[sizeof block];
    std::memcpy(marked, block, sizeof block);
    marked[0] = '#';
    marked[1] = 0x4E;
    ASSERT_EQ(pc::puttext(20, 5, 22, 6, marked), 1);
    EXPECT_EQ(pc::screen_at(20, 5).ch, '#');
    EXPECT_EQ(pc::screen_at(20, 5).attr, 0x4E);
    // The block keeps its layout when moved: its second column in its second row came from 11,4
    // and goes to 21,6. Only the first cell was changed.
    EXPECT_EQ(pc::screen_at(21, 6).ch, pc::screen_at(11, 4).ch);

    // Rectangles that do not lie wholly on the screen are refused untouched.
    unsigned char guard[16];
    std::memset(guard, 0xAB, sizeof guard);
    // In turn these pass the left, right, bottom and top edges, then have the right side before
    // the left and the bottom above the top.
    for (auto [l, t, r, b] : {std::array{0, 1, 2, 1},
                              {79, 1, 81, 1},
                              {1, 25, 1, 26},
                              {1, 0, 1, 1},
                              {5, 5, 4, 5},
                              {5, 5, 5, 4}}) {
        EXPECT_EQ(pc::gettext(l, t, r, b, guard), 0);
        EXPECT_EQ(guard[0], 0xAB);
        EXPECT_EQ(pc::puttext(l, t, r, b, guard), 0);
    }
    unsigned char after[80 * 25 * 2];
    // Putting the covered cells back must restore the whole screen. The comparison would also show
    // any cell that a refused puttext had written.
    pc::puttext(20, 5, 22, 6, under);
    pc::gettext(1, 1, 80, 25, after);
    EXPECT_EQ(std::memcmp(saved, after, sizeof saved), 0);
}

// The first n characters of the screen, row after row.
std::string screen_text(int n) {
    std::string s;
    // The cells lie row after row without gaps, so text that wraps reads on unbroken. The limit of
    // 2000 keeps the index on the screen.
    for (int i = 0; i < n && i < 80 * 25; ++i) s += static_cast<char>(pc::screen_cells()[i].ch);
    return s;
}

// cprintf and write_plain return and write exactly what the C library's
// snprintf makes of the same format and arguments.
#define EXPECT_FORMATS_AS_SNPRINTF(...)                                                    \
    do {                                                                                   \
        char want[1200];                                                                   \
        int want_n = std::snprintf(want, sizeof want, __VA_ARGS__);                        \
        for (auto write : {pc::cprintf, pc::write_plain}) {                                \
            pc::reset_machine();                                                           \
            EXPECT_EQ(write(__VA_ARGS__), want_n) << #__VA_ARGS__;                         \
            EXPECT_EQ(screen_text(want_n), std::string(want, static_cast<size_t>(want_n))) \
                << #__VA_ARGS__;                                                           \
        }                                                                                  \
    } while (0)

TEST(Console, FormattedWritesMatchTheCLibrary) {
    // Each use of the macro resets the machine before each of the two writers, so the text starts
    // at the top left corner and nothing from an earlier format can be mistaken for output.
    kvtest::test_pc machine;
    // The game's own formats.
    for (int v : {0, 7, 42, 123, 1234, -5, -123, INT_MIN, INT_MAX})
        EXPECT_FORMATS_AS_SNPRINTF("Score: %3d", v);
    // INT_MIN has no positive counterpart in an int, so digits made by simply negating the value
    // would overflow.
    for (int v : {0, 9, 15, -1, 10, -10, INT_MIN, INT_MAX}) EXPECT_FORMATS_AS_SNPRINTF("%d ", v);
    // Codes above 127 are negative where char is signed; both sides are compared as char, so the
    // bytes still match.
    EXPECT_FORMATS_AS_SNPRINTF("%c%c", 219, 219);
    EXPECT_FORMATS_AS_SNPRINTF("%c ", '|');
    EXPECT_FORMATS_AS_SNPRINTF(" %c", '|');
    EXPECT_FORMATS_AS_SNPRINTF("%s", "");
    EXPECT_FORMATS_AS_SNPRINTF("%s", "Sumble");
    EXPECT_FORMATS_AS_SNPRINTF("%s ", "");
    EXPECT_FORMATS_AS_SNPRINTF("Pause .. P");
    // Edges of what is formatted without the C library.
    EXPECT_FORMATS_AS_SNPRINTF("%c", 0);
    // 300 - 256 = 44, a comma.
    EXPECT_FORMATS_AS_SNPRINTF("%c", 300);  // as unsigned char
    EXPECT_FORMATS_AS_SNPRINTF("%%");
    EXPECT_FORMATS_AS_SNPRINTF("100%% at %d%%", 5);
    // A width pads but never cuts: the result is "   ab|abcdef|  x|-7".
    EXPECT_FORMATS_AS_SNPRINTF("%5s|%2s|%3c|%1d", "ab", "abcdef", 'x', -7);
    // INT_MIN takes 11 characters with its sign, one more than the width, so no padding is added.
    EXPECT_FORMATS_AS_SNPRINTF("%10d", INT_MIN);
    EXPECT_FORMATS_AS_SNPRINTF("%999d", 1);
    // Anything else goes through the C library.
    EXPECT_FORMATS_AS_SNPRINTF("%02x %-4d| %+d %.2s %ld %u", 255, 7, 5, "abc", 5L, 3000000000u);
    // One more than the width of 999 above, so the two cases stand on either side of the limit.
    // The 1000 characters still fit the macro's 1200 byte buffer.
    EXPECT_FORMATS_AS_SNPRINTF("%1000d", 1);
    // The zeros go between the sign and the digits: -0042.
    EXPECT_FORMATS_AS_SNPRINTF("%05d", -42);
}

// Every change of a cell raises the screen generation and stamps its row:
// a front-end that keeps the generation it last drew finds exactly the rows
// changed since by comparing row generations with it.
// A change that writes text at column x, row y in attribute attr (-1: as a
// plain write, keeping the cells' attributes).
std::function<void()> write_at(int x, int y, const char* text, int attr = 7) {
    // The capture copies the pointer, not the characters, so the text must outlive the returned
    // function. String literals do.
    return [=] {
        pc::gotoxy(x, y);
        // The plain write returns before textattr, so the current attribute also stays as the
        // previous change left it.
        if (attr < 0) {
            pc::write_plain("%s", text);
            return;
        }
        pc::textattr(attr);
        pc::cprintf("%s", text);
    };
}

TEST(Console, ChangesStampTheRowsTheyTouch) {
    kvtest::test_pc machine;
    // clang-format off
    struct {
        const char* what;
        // The changes run in table order on one machine, and each counts on what the earlier ones
        // left: the second case changes nothing only because the first already put the x there.
        std::function<void()> change;
        int top, bottom;  // the rows it changes; top > bottom for none
    } cases[] = {
        {"a new character", write_at(10, 5, "x"), 5, 5},
        {"the same character again", write_at(10, 5, "x"), 1, 0},
        {"the same character in a new colour", write_at(10, 5, "x", 0x1E), 5, 5},
        {"a write across a row's end", write_at(79, 3, "abc"), 3, 4},
        {"blanks written plain over blanks", write_at(1, 9, "    ", -1), 1, 0},
        {"a rectangle that changes its middle row", [] {
             unsigned char block[3 * 3 * 2];  // blank but for the x on row 5
             pc::gettext(9, 4, 11, 6, block);
             // Row 5 is the middle of rows 4 to 6, so the x lands at column 21, row 11. The blanks
             // around it fall on equal blanks and must not stamp rows 10 and 12.
             pc::puttext(20, 10, 22, 12, block);
         }, 11, 11},
        {"the whole screen put back as it is", [] {
             static unsigned char screen[80 * 25 * 2];
             pc::gettext(1, 1, 80, 25, screen);
             pc::puttext(1, 1, 80, 25, screen);
         }, 1, 0},
        {"the last cell", write_at(80, 25, "z"), 25, 25},
        {"a write past the last cell", [] { pc::putch('!'); }, 1, 0},
        {"a reset", [] { pc::reset_machine(); }, 1, 25},
    };
    // clang-format on
    for (auto& c : cases) {
        uint64_t before = pc::screen_generation();
        uint64_t rows[26];
        // The pointer gives the live stamps and is read again after the change, so the old values
        // have to be copied first. The copy counts rows from 1, the stamps from 0.
        const uint64_t* stamps = pc::row_generations();
        for (int y = 1; y <= 25; ++y) rows[y] = stamps[y - 1];
        c.change();
        // The screen generation must rise exactly when the case names a row; the pair 1, 0 is the
        // empty range.
        EXPECT_EQ(pc::screen_generation() > before, c.top <= c.bottom) << c.what;
        for (int y = 1; y <= 25; ++y) {
            bool changed = y >= c.top && y <= c.bottom;
            if (changed)
                EXPECT_GT(stamps[y - 1], before) << c.what << ", row " << y;
            else
                EXPECT_EQ(stamps[y - 1], rows[y]) << c.what << ", row " << y;
            // A stamp above the screen generation would make a front-end that has just drawn the
            // row find it changed again.
            EXPECT_LE(stamps[y - 1], pc::screen_generation()) << c.what;
        }
    }
}

TEST(Keyboard, ExtendedKeysAndTheBoundedQueue) {
    kvtest::test_pc machine;
    EXPECT_FALSE(pc::kbhit());
    pc::push_key('a');
    ASSERT_TRUE(pc::push_extended_key(0x4B));
    EXPECT_EQ(pc::getch(), 'a');
    // An extended key is read as two values, a 0 and then its code.
    EXPECT_EQ(pc::getch(), 0);
    EXPECT_EQ(pc::getch(), 0x4B);
    EXPECT_FALSE(pc::kbhit());

    // Far more keys than fit: the queue keeps the oldest and drops the newcomers, so reading
    // starts again at '0' and follows the order of pushing.
    for (int i = 0; i < 1000; ++i) pc::push_key(static_cast<unsigned char>('0' + i % 10));
    EXPECT_EQ(pc::keys_waiting(), pc::KEY_QUEUE_SIZE);
    EXPECT_FALSE(pc::push_extended_key(0x48));
    for (int i = 0; i < pc::KEY_QUEUE_SIZE; ++i) ASSERT_EQ(pc::getch(), '0' + i % 10);
    EXPECT_FALSE(pc::kbhit());

    // An extended key is queued whole or not at all.
    for (int i = 0; i < pc::KEY_QUEUE_SIZE - 1; ++i) pc::push_key('x');
    // One place is free but the key needs two. A lone 0 in the queue would make the reader take
    // the next key for its code.
    EXPECT_FALSE(pc::push_extended_key(0x50));
    EXPECT_EQ(pc::keys_waiting(), pc::KEY_QUEUE_SIZE - 1);
}

TEST(Keyboard, GetchIdlesUntilAKeyArrives) {
    kvtest::test_pc machine;
    // The queue starts empty, so getch has to let ticks pass; the key pushed in tick 7 ends the
    // wait in that same tick, as the clock shows.
    machine.on_idle = [](int32_t tick) {
        if (tick == 7) pc::push_key('z');
    };
    EXPECT_EQ(pc::getch(), 'z');
    EXPECT_EQ(pc::clock(), 7);
}

TEST(Random, TheSampleGeneratorOfTheCStandard) {
    kvtest::test_pc machine;
    pc::srand(1);
    int first[5];
    for (int& v : first) v = pc::rand();
    // From seed 1 the first step is 1103515245 + 12345 = 1103527590, and dividing by 65536 gives
    // 16838.
    EXPECT_EQ(first[0], 16838);
    EXPECT_EQ(first[1], 5758);
    EXPECT_EQ(first[2], 10113);
    EXPECT_EQ(first[3], 17515);
    EXPECT_EQ(first[4], 31051);
    // Seeding again with the same value restarts the sequence from its first number.
    pc::srand(1);
    EXPECT_EQ(pc::rand(), 16838);
    pc::srand(36);
    for (int i = 0; i < 10000; ++i) {
        int v = pc::rand();
        ASSERT_GE(v, 0);
        ASSERT_LE(v, 32767);
    }
}

TEST(Ports, DivisorLoadsLowThenHighAndTheGateKeepsOtherBits) {
    kvtest::test_pc machine;
    pc::outportb(0x61, 0xB0);
    pc::outportb(0x43, 0xB6);
    pc::outportb(0x42, 0x97);
    pc::outportb(0x42, 0x0A);
    // The low byte comes first: 0x0A * 256 + 0x97 = 2560 + 151 = 2711. With the gate closed,
    // loading it makes no speaker log entry.
    EXPECT_EQ(pc::speaker().divisor, 2711);
    EXPECT_FALSE(pc::speaker().on);
    EXPECT_TRUE(machine.speaker_log.empty());

    // Reading the port and adding the two gate bits turns 0xB0 into 0xB3, so the upper bits
    // survive.
    pc::outportb(0x61, pc::inportb(0x61) | 0x03);
    EXPECT_EQ(pc::inportb(0x61), 0xB3);
    ASSERT_EQ(machine.speaker_log.size(), 1u);
    EXPECT_TRUE(machine.speaker_log[0].state.on);
    EXPECT_EQ(machine.speaker_log[0].state.divisor, 2711);

    // One gate bit alone does not sound.
    pc::outportb(0x61, 0xB1);
    EXPECT_FALSE(pc::speaker().on);
    EXPECT_EQ(pc::inportb(0x61), 0xB1);

    // A new divisor while sounding is one change, reported after the high byte.
    pc::outportb(0x61, 0xB3);
    // Taken after the gate is open again, so the entries for closing and reopening it are not
    // counted.
    size_t before = machine.speaker_log.size();
    pc::outportb(0x43, 0xB6);
    pc::outportb(0x42, 0x2D);
    // The low byte alone must not take effect, or the speaker would briefly sound the mixed
    // divisor 0x0A2D, 2605. With the high byte it becomes 0x012D, 301.
    EXPECT_EQ(machine.speaker_log.size(), before);
    pc::outportb(0x42, 0x01);
    ASSERT_EQ(machine.speaker_log.size(), before + 1);
    EXPECT_EQ(machine.speaker_log.back().state.divisor, 301);

    std::vector<std::pair<int, unsigned char>> expected_tail{
        {0x61, 0xB3}, {0x43, 0xB6}, {0x42, 0x2D}, {0x42, 0x01}};
    // The four entries must exist before end() - 4 is formed; ASSERT leaves the test otherwise.
    ASSERT_GE(machine.port_log.size(), 4u);
    EXPECT_EQ(std::vector(machine.port_log.end() - 4, machine.port_log.end()), expected_tail);
}

TEST(CodePage437, EveryCodeIsOnePrintableGlyph) {
    for (int c = 0; c < 256; ++c) {
        char32_t u = pc::cp437_unicode[c];
        // Control characters, 0x7F to 0x9F included, have no glyph, so even code 127 must map
        // elsewhere.
        EXPECT_FALSE(u < 0x20 || (u >= 0x7F && u < 0xA0)) << "code " << c;
    }
    struct {
        int code;
        char32_t glyph;
    } known[] = {{1, U'☺'},   {3, U'♥'},   {13, U'♪'},  {27, U'←'},  {127, U'⌂'},
                 {130, U'é'}, {156, U'£'}, {176, U'░'}, {177, U'▒'}, {178, U'▓'},
                 {196, U'─'}, {201, U'╔'}, {219, U'█'}, {'A', U'A'}};
    for (auto& k : known) EXPECT_EQ(pc::cp437_unicode[k.code], k.glyph) << k.code;
    EXPECT_EQ(pc::cp437_from_unicode(U'é'), 130);
    EXPECT_EQ(pc::cp437_from_unicode(U'ü'), 129);
    EXPECT_EQ(pc::cp437_from_unicode(U'£'), 156);
    EXPECT_EQ(pc::cp437_from_unicode(U'q'), 'q');
    EXPECT_EQ(pc::cp437_from_unicode(U'€'), -1);
    // The reverse lookup is not the full inverse of the table: the heart is code 3 there, yet it
    // gives -1, just like the euro sign, which has no code.
    EXPECT_EQ(pc::cp437_from_unicode(U'♥'), -1);
}

TEST(Exit, AssertionGivesItsMessageOnStandardError) {
    // The pattern is a regular expression, hence the escaped plus sign. The line number is left
    // open so that moving the test does not break it.
    EXPECT_EXIT(
        {
            kvtest::test_pc machine;
            PC_ASSERT(1 + 1 == 3);
        },
        ::testing::ExitedWithCode(134),
        "Assertion failed: 1 \\+ 1 == 3, file pc_test.cpp, line [0-9]+");
}

#ifdef KV_LEAK_CHECK
// Drops the only pointers to a few blocks.
[[gnu::noinline]] void leak_blocks() {
    for (int i = 0; i < 4; ++i) {
        // The volatile pointer keeps the compiler from removing the allocation and the store, and
        // clearing it wipes the copy on the stack, which would otherwise let the leak checker
        // still reach the block.
        char* volatile p = static_cast<char*>(std::malloc(48));
        p[0] = 1;
        p = nullptr;
    }
}
#endif

// The program leaves through _exit; in sanitizer builds the leak check runs
// before it, so a leak turns a clean exit into a failure.
TEST(Exit, ALeakFailsTheExitInSanitizerBuilds) {
#ifdef KV_LEAK_CHECK
    // Any non-zero status is accepted, since the sanitizer's exit code can be configured.
    // WEXITSTATUS has a meaning only once WIFEXITED holds.
    EXPECT_EXIT(
        {
            leak_blocks();
            pc::exit(0);
        },
        [](int status) { return WIFEXITED(status) && WEXITSTATUS(status) != 0; },
        "LeakSanitizer: detected memory leaks");
#else
    // A skip shows in the report that nothing was checked, where an empty test would count as
    // passed.
    GTEST_SKIP() << "no leak checker in this build";
#endif
}

TEST(Exit, ExitWritesItsMessageAfterShutdown) {
    // The status -1 arrives as 255, because a process hands on only the low eight bits.
    EXPECT_EXIT(pc::exit(-1, "No memory space left\n", pc::stream::err),
                ::testing::ExitedWithCode(255), "No memory space left");
}

}  // namespace
