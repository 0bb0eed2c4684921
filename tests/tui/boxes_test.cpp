// Boxes of coloured text: measuring, drawing with and without a frame, the
// attribute rules, erasing, and the centred framed box of the dialogs.
#include <gtest/gtest.h>

#include <vector>

#include "tests/support/test_support.h"
#include "tests/tui/tui_screen.h"
#include "tui/tui_tc.h"

namespace {

using kvtest::rect_text;
using tuitest::attr_map;

// The text in a heap block of its exact size, so a read past its zero shows.
std::vector<char> exact(const std::string& s) {
    // The + 1 copies the terminating zero too, so "abc" becomes four bytes and an empty string
    // one.
    return std::vector<char>(s.c_str(), s.c_str() + s.size() + 1);
}

// Erases the box of text at (10, 5) on a patterned screen and returns the
// size of the cleared rectangle, checking that it is one solid rectangle.
std::pair<int, int> measured(const std::string& text, G_BOOL_T add_border) {
    // The pattern holds only the letters a to z, so after the erase a space on the screen can only
    // have come from the call under test.
    tuitest::fill_pattern();
    auto t = exact(text);
    tui_del_box(10, 5, 7, 0, t.data(), add_border);
    // Both start one cell before the corner at (10, 5), so a box that clears nothing measures 0 by
    // 0. The loops then walk along the top row and down the left column.
    int right = 9, bottom = 4;
    while (pc::screen_at(right + 1, 5).ch == ' ' && pc::screen_at(right + 1, 5).attr == 7) ++right;
    while (pc::screen_at(10, bottom + 1).ch == ' ' && pc::screen_at(10, bottom + 1).attr == 7)
        ++bottom;
    // Counting spaces over the whole screen catches holes inside the box and stray cells outside
    // it, which the two edge walks would miss.
    int cleared = 0;
    for (int y = 1; y <= 25; ++y)
        for (int x = 1; x <= 80; ++x) cleared += pc::screen_at(x, y).ch == ' ';
    int w = right - 9, h = bottom - 4;
    EXPECT_EQ(cleared, w * h) << "the cleared cells are not one rectangle";
    return {w, h};
}

TEST(Boxes, MeasuresLinesAndCharactersNotEscapes) {
    kvtest::test_pc tp;
    struct row {
        const char* text;
        int w, h;
    };
    for (row r :
         {row{"\n\x01\x0fPaused\n", 6, 3}, row{"\n\x01\x0fGAME OVER\n", 9, 3},
          row{"\x01\x0c"
              "ab\n\x01\x0e"
              "abcd",
              4, 2},
          row{"a\x01\x0a"
              "b\nc",
              2, 2},                                       // the escape's 10 is no newline
          row{"ab\n\nabc\n", 3, 4}, row{"abc\x01", 3, 1},  // a trailing escape ends the text
          row{"", 0, 1}}) {
        SCOPED_TRACE(testing::PrintToString(std::string(r.text)));
        int w = -1, h = -1;
        auto t = exact(r.text);
        tui_text_size(&w, &h, t.data());
        EXPECT_EQ(std::make_pair(w, h), std::make_pair(r.w, r.h));
        if (r.w > 0) {
            EXPECT_EQ(measured(r.text, FALSE), std::make_pair(r.w, r.h));
        }
        EXPECT_EQ(measured(r.text, TRUE), std::make_pair(r.w + 4, r.h + 2));
    }
    EXPECT_EQ(tuitest::cursor(), std::make_pair(1, 25));
}

TEST(Boxes, PictureCoversItsRectangleAndKeepsEscapesAcrossLines) {
    kvtest::test_pc tp;
    tuitest::fill_pattern();
    tuitest::snapshot before = tuitest::take();
    // The colours run across the lines: "ab" in the box's 7, "c" and "d" in 12, "ef" in 14 and "g"
    // in 10. The final lone escape byte has no attribute after it, so reading on from it would
    // leave the buffer.
    auto pic = exact(
        "ab\x01\x0c"
        "c\nd\n\x01\x0e"
        "ef\x01\x0a"
        "g\x01");
    tui_draw_box(3, 4, 7, 0, pic.data(), FALSE);
    EXPECT_EQ(rect_text(3, 4, 5, 6), "abc\nd  \nefg");
    EXPECT_EQ(attr_map(3, 4, 5, 6),
              "ggr\n"
              "rrr\n"  // padding in the attribute of the last escape, from the line above
              "yyl");
    // Without a frame nothing is drawn after the text, so its last escape stays the current
    // attribute.
    EXPECT_EQ(tuitest::attribute(), 10);
    EXPECT_EQ(tuitest::cursor(), std::make_pair(1, 25));
    EXPECT_TRUE(tuitest::same_outside(before, 3, 4, 5, 6));

    // Erasing takes the size from the same text but not its colours: the whole rectangle goes to
    // the attribute passed in.
    tui_del_box(3, 4, 7, 0, pic.data(), FALSE);
    EXPECT_EQ(rect_text(3, 4, 5, 6), "   \n   \n   ");
    EXPECT_EQ(attr_map(3, 4, 5, 6), "ggg\nggg\nggg");
    EXPECT_TRUE(tuitest::same_outside(before, 3, 4, 5, 6));
}

TEST(Boxes, FrameIsDrawnInTheBoxColoursAndTheTextColourResumesAfterIt) {
    kvtest::test_pc tp;
    // The longest line has 4 characters, so the framed box is 8 by 4 and covers columns 20 to 27
    // and rows 2 to 5.
    tui_draw_box(20, 2, 11, 0,
                 "\x01\x0c"
                 "ab\n\x01\x0e"
                 "abcd",
                 TRUE);
    EXPECT_EQ(rect_text(20, 2, 27, 5),
              "+------+\n"
              "| ab   |\n"
              "| abcd |\n"
              "+------+");
    EXPECT_EQ(attr_map(20, 2, 27, 5),
              "cccccccc\n"
              "ccrrrrcc\n"
              "ccyyyycc\n"
              "cccccccc");
    // The bottom border comes after the text, so the box's 11 is left current and not the 14 of
    // the last escape.
    EXPECT_EQ(tuitest::attribute(), 11);

    tui_draw_box(1, 10, 11, 0, "", TRUE);
    EXPECT_EQ(rect_text(1, 10, 4, 12), "+--+\n|  |\n+--+");
}

// Opens the message dialog, records the screen at its first poll, answers it.
tuitest::snapshot message_screen(const char* text) {
    tuitest::snapshot shown;
    kvtest::test_pc tp;
    tp.on_idle = [&](int32_t t) {
        // The picture is taken before the key is pushed, while the box is still open. The key has
        // to come from inside the wait, because a message ignores keys typed before it opened.
        if (t != 1) return;
        shown = tuitest::take();
        pc::push_key(' ');
    };
    tui_message(text, 11, 0);
    return shown;
}

TEST(Boxes, PauseBoxIsTenByFiveAtColumnThirtyFiveRowTen) {
    auto s = message_screen("\n\x01\x0fPaused\n");
    // The rectangle read is one cell larger than the box on every side, so a frame drawn too wide
    // or too high would show.
    EXPECT_EQ(tuitest::plane_rect(s.chars, 34, 9, 45, 15),
              "            \n"
              " +--------+ \n"
              " |        | \n"
              " | Paused | \n"
              " |        | \n"
              " +--------+ \n"
              "            ");
    // The plane holds raw attribute bytes, so they are turned into letters here, leaving the row
    // separators as they are.
    std::string attrs = tuitest::plane_rect(s.attrs, 35, 10, 44, 14);
    for (char& c : attrs)
        if (c != '\n') c = c == 11 ? 'c' : c == 15 ? 'w' : '?';
    EXPECT_EQ(attrs,
              "cccccccccc\n"
              "cccccccccc\n"
              "ccwwwwwwcc\n"
              "ccwwwwwwcc\n"  // the empty last line pads in white, the escape's colour
              "cccccccccc");
}

TEST(Boxes, CentredBoxesDiscardTheRemainders) {
    struct row {
        const char* text;
        int x, y, w, h;
    };
    // The corner is (80 - w) / 2 and (25 - h) / 2 in whole numbers: a 13 by 5 box lands at 67 / 2
    // = 33 and 20 / 2 = 10, a 4 by 3 box at 38 and 22 / 2 = 11.
    for (row r : {row{"\n\x01\x0fGAME OVER\n", 33, 10, 13, 5}, row{"", 38, 11, 4, 3},
                  row{"\n\x01\x0f Press any key to start \n", 26, 10, 28, 5}}) {
        SCOPED_TRACE(testing::PrintToString(std::string(r.text)));
        auto s = message_screen(r.text);
        std::string top = tuitest::plane_rect(s.chars, r.x - 1, r.y, r.x + r.w, r.y);
        EXPECT_EQ(top, " +" + std::string(r.w - 2, '-') + "+ ");
        std::string bottom =
            tuitest::plane_rect(s.chars, r.x, r.y + r.h - 1, r.x + r.w - 1, r.y + r.h - 1);
        EXPECT_EQ(bottom, "+" + std::string(r.w - 2, '-') + "+");
        // A blank under the bottom left corner shows that the box ends at the expected row.
        EXPECT_EQ(tuitest::plane_rect(s.chars, r.x, r.y + r.h, r.x, r.y + r.h), " ");
    }
}

TEST(Boxes, GameOverBoxText) {
    auto s = message_screen("\n\x01\x0fGAME OVER\n");
    EXPECT_EQ(tuitest::plane_rect(s.chars, 33, 10, 45, 14),
              "+-----------+\n"
              "|           |\n"
              "| GAME OVER |\n"
              "|           |\n"
              "+-----------+");
}

TEST(Boxes, LargestCentredTextsTouchTheTopLeft) {
    std::string tall;
    // With its frame this is 23 rows high, and (25 - 23) / 2 is 1, the first row.
    for (int i = 0; i < 20; ++i) tall += "x\n";  // 21 lines
    // 74 characters make a box 78 wide, and (80 - 78) / 2 is 1, the first column.
    auto wide = message_screen(std::string(74, 'w').c_str());
    // Index 10 * 80 is the start of row 11, where a box of 3 rows begins. The 79 characters take
    // in the blank after the right corner.
    EXPECT_EQ(wide.chars.substr(10 * 80, 79), "+" + std::string(76, '-') + "+ ");
    auto high = message_screen(tall.c_str());
    // The box is 5 wide and starts at column 37, index 36. Its top is in row 1 and its bottom in
    // row 23.
    EXPECT_EQ(high.chars.substr(36, 5), "+---+");
    EXPECT_EQ(high.chars.substr(22 * 80 + 36, 5), "+---+");
}

TEST(BoxesDeath, BrokenCallsAreAssertions) {
    kvtest::test_pc tp;
    const std::string wide(75, 'w');
    std::string tall;
    for (int i = 0; i < 21; ++i) tall += "x\n";  // 22 lines
    auto fail = [](const char* expr) {
        return std::string("Assertion failed: ") + expr + ", file tui_tc.cpp, line [0-9]+";
    };
    EXPECT_EXIT(tui_draw_box(0, 1, 7, 0, "a", FALSE), testing::ExitedWithCode(134), fail("x > 0"));
    EXPECT_EXIT(tui_draw_box(1, 0, 7, 0, "a", FALSE), testing::ExitedWithCode(134), fail("y > 0"));
    EXPECT_EXIT(tui_del_box(1, 1, 7, 0, nullptr, FALSE), testing::ExitedWithCode(134),
                fail("msg != 0"));
    EXPECT_EXIT(tui_message(nullptr, 11, 0), testing::ExitedWithCode(134), fail("msg != 0"));
    int w, h;
    EXPECT_EXIT(tui_text_size(&w, &h, nullptr), testing::ExitedWithCode(134), fail("content != 0"));
    EXPECT_EXIT(tui_message(wide.c_str(), 11, 0), testing::ExitedWithCode(134), fail("i != 0"));
    EXPECT_EXIT(tui_message(tall.c_str(), 11, 0), testing::ExitedWithCode(134), fail("i != 0"));
}

}  // namespace
