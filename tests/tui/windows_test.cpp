// Windows: what they save, fill and put back, and the attribute and cursor
// operations every drawing step uses.
#include <gtest/gtest.h>

#include "tests/support/test_support.h"
#include "tests/tui/tui_screen.h"
#include "tui/tui_tc.h"

namespace {

using tuitest::snapshot;

// The window covers the whole screen, so a cell missing from what it saves or restores makes the
// final comparison fail.
TEST(Windows, FullScreenWindowPutsBackEveryCell) {
    kvtest::test_pc tp;
    tuitest::fill_pattern();
    snapshot before = tuitest::take();
    WINDOW_T* w = tui_create_win(1, 1, 80, 25, 7, 0, ' ');
    snapshot opened = tuitest::take();
    EXPECT_EQ(opened.chars, std::string(80 * 25, ' '));
    EXPECT_EQ(opened.attrs, std::string(80 * 25, '\x07'));
    EXPECT_EQ(tuitest::cursor(), std::make_pair(1, 25));
    // Changing the colours and writing text while the window is open makes sure that closing
    // restores the saved cells whatever was drawn since.
    tui_set_attr(0, 14, 1);
    pc::gotoxy(10, 10);
    pc::cprintf("drawn while open");
    tui_delete_win(w);
    EXPECT_EQ(tuitest::take(), before);
}

TEST(Windows, WindowFillsOnlyItsRectangleAndNestedOnesUnwind) {
    kvtest::test_pc tp;
    tuitest::fill_pattern();
    snapshot before = tuitest::take();
    WINDOW_T* outer = tui_create_win(5, 3, 10, 4, 14, 1, '#');
    // The window covers columns 5 to 14 and rows 3 to 6. The text read back has one more cell on
    // each side, where the pattern must survive.
    EXPECT_EQ(kvtest::rect_text(4, 2, 15, 7),
              "ghijklmnopqr\n"
              "h##########s\n"
              "i##########t\n"
              "j##########u\n"
              "k##########v\n"
              "lmnopqrstuvw");
    // Colour 14 on background 1 is 1 * 16 + 14 = 30, or 0x1E. The two cells checked are opposite
    // corners of the window.
    EXPECT_EQ(pc::screen_at(5, 3).attr, 0x1E);
    EXPECT_EQ(pc::screen_at(14, 6).attr, 0x1E);
    EXPECT_EQ(tuitest::attribute(), 0x1E);
    snapshot with_outer = tuitest::take();
    // The inner window overlaps the outer one in columns 10 to 14 and rows 5 and 6, so it saves
    // some of the outer's cells. Windows therefore have to be closed innermost first.
    WINDOW_T* inner = tui_create_win(10, 5, 20, 3, 7, 0, '.');
    tui_delete_win(inner);
    EXPECT_EQ(tuitest::take(), with_outer);
    tui_delete_win(outer);
    EXPECT_EQ(tuitest::take(), before);
    // Deleting a null window is allowed and does nothing.
    tui_delete_win(nullptr);
}

TEST(Windows, ClearingWithoutTheStatusLineKeepsTheBottomRow) {
    kvtest::test_pc tp;
    WINDOW_T* w = tui_create_win(1, 1, 80, 25, 7, 0, ' ');
    // The pattern is drawn after the window opens, so the clearing has something to wipe in every
    // row and something to spare in row 25.
    tuitest::fill_pattern();
    snapshot before = tuitest::take();
    tui_cls_win(w, FALSE);
    snapshot after = tuitest::take();
    EXPECT_EQ(after.chars.substr(0, 80 * 24), std::string(80 * 24, ' '));
    EXPECT_EQ(after.attrs.substr(0, 80 * 24), std::string(80 * 24, '\x07'));
    EXPECT_EQ(after.chars.substr(80 * 24), before.chars.substr(80 * 24));
    EXPECT_EQ(after.attrs.substr(80 * 24), before.attrs.substr(80 * 24));
    tui_cls_win(w, TRUE);
    EXPECT_EQ(kvtest::row_text(25), std::string(80, ' '));
    tui_delete_win(w);
}

// The only row of such a window counts as its bottom row, so no row is left to clear.
TEST(Windows, ClearingAOneRowWindowWithoutStatusLineOnlySetsAttributeAndCursor) {
    kvtest::test_pc tp;
    WINDOW_T* w = tui_create_win(5, 3, 10, 1, 14, 1, '#');
    pc::textattr(7);
    pc::gotoxy(5, 3);
    pc::cprintf("kept");
    // Attribute 0 and a cursor in mid-screen differ from the values expected below, so those can
    // only come from the clearing call.
    pc::textattr(0);
    pc::gotoxy(40, 12);
    tui_cls_win(w, FALSE);
    EXPECT_EQ(kvtest::rect_text(5, 3, 14, 3), "kept######");
    EXPECT_EQ(tuitest::attribute(), 0x1E);
    EXPECT_EQ(tuitest::cursor(), std::make_pair(1, 25));
    tui_delete_win(w);
}

TEST(Windows, AttributeIsBackgroundTimesSixteenPlusColourPlusBlink) {
    kvtest::test_pc tp;
    struct row {
        int blink, color, bkcolor, attr;
    };
    // Blink is passed as 128 and simply added: 128 + 1 * 16 + 7 = 151. Background 7 with colour 0
    // gives 112.
    for (row r : {row{0, 15, 0, 15}, row{0, 11, 0, 11}, row{128, 7, 1, 151}, row{0, 0, 7, 112}}) {
        tui_set_attr(r.blink, r.color, r.bkcolor);
        EXPECT_EQ(tuitest::attribute(), r.attr) << r.blink << "," << r.color << "," << r.bkcolor;
    }
    pc::gotoxy(33, 7);
    tui_flush();
    EXPECT_EQ(tuitest::cursor(), std::make_pair(1, 25));
}

TEST(WindowsDeath, RectangleOffTheScreenCannotBeOpened) {
    kvtest::test_pc tp;
    struct row {
        int x, y, size_x, size_y;
    };
    // The right edge is x + size_x - 1, so 76 with a width of 6 ends at column 81, one too far;
    // row 25 with a height of 2 ends at 26. The last size has an area beyond 32 bits and must
    // still be refused.
    for (row r : {row{0, 1, 5, 5}, row{1, 0, 5, 5}, row{76, 1, 6, 1}, row{1, 25, 1, 2},
                  row{1, 1, 0, 3}, row{70000, 1, 2, 2}, row{1, 1, 100000, 100000}}) {
        // Each call runs in a child process, so the exit it causes does not stop the loop.
        EXPECT_EXIT(tui_create_win(r.x, r.y, r.size_x, r.size_y, 7, 0, ' '),
                    testing::ExitedWithCode(134),
                    "Assertion failed: i != 0, file tui_tc.cpp, line [0-9]+")
            << r.x << "," << r.y << " " << r.size_x << "x" << r.size_y;
    }
}

}  // namespace
