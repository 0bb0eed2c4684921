// The credits ticker: what it writes on row 25, how the field moves, and
// the length of a pass.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>

#include "decor/decor.h"
#include "pc/machine.h"
#include "pc/pc.h"
#include "tests/support/test_support.h"

namespace {

constexpr int first_col = 5;
constexpr int last_col = 74;
constexpr int field_w = 70;

pc::text_info info() {
    pc::text_info t{};
    pc::gettextinfo(&t);
    return t;
}

// Fills the whole of row 25 with c in attr.
void fill_row25(char c, int attr) {
    pc::textattr(attr);
    pc::gotoxy(1, 25);
    for (int x = 1; x <= 80; ++x) pc::putch(c);
}

// The characters of the field, columns 5 to 74.
std::string field_text() { return kvtest::row_text(25).substr(first_col - 1, field_w); }

// Columns 1-4 and 75-80 of row 25 still hold c in attr.
void expect_margins_hold(char c, int attr) {
    for (int x : {1, 2, 3, 4, 75, 76, 77, 78, 79, 80}) {
        EXPECT_EQ(pc::screen_at(x, 25).ch, c) << "column " << x;
        EXPECT_EQ(pc::screen_at(x, 25).attr, attr) << "column " << x;
    }
}

TEST(Ticker, ResetBlanksTheFieldAndNothingElse) {
    kvtest::test_pc machine;
    fill_row25('x', 0x1C);
    EXPECT_EQ(draw_floating_text(RESET), 0);
    for (int x = first_col; x <= last_col; ++x) {
        ASSERT_EQ(pc::screen_at(x, 25).ch, ' ') << "column " << x;
        ASSERT_EQ(pc::screen_at(x, 25).attr, 7) << "column " << x;
    }
    expect_margins_hold('x', 0x1C);
    EXPECT_EQ(info().attribute, 7);
    EXPECT_EQ(info().curx, 75);
    EXPECT_EQ(info().cury, 25);
}

TEST(Ticker, FirstCharacterReachesColumnFiveAfterSeventySteps) {
    kvtest::test_pc machine;
    const std::string text = floating_text;
    ASSERT_GE(text.size(), 71u);
    draw_floating_text(RESET);

    EXPECT_EQ(draw_floating_text(RUN), 0);
    EXPECT_EQ(field_text(), std::string(69, ' ') + text[0]);
    EXPECT_EQ(pc::screen_at(last_col, 25).attr, 8);
    EXPECT_EQ(info().attribute, 8);
    EXPECT_EQ(info().curx, 1);
    EXPECT_EQ(info().cury, 25);

    for (int k = 2; k <= 70; ++k) draw_floating_text(RUN);
    EXPECT_EQ(field_text(), text.substr(0, 70));
    draw_floating_text(RUN);
    EXPECT_EQ(field_text(), text.substr(1, 70));
}

// The field as the ticker should leave it: a queue of cells, a new one
// entering at the right on each step.
struct field_model {
    std::deque<pc::cell> cells;
    void blank(unsigned char attr) { cells.assign(field_w, pc::cell{' ', attr}); }
    void step(unsigned char ch) {
        cells.pop_front();
        cells.push_back(pc::cell{ch, 8});
    }
    void expect_on_screen(int call) const {
        for (int k = 0; k < field_w; ++k) {
            pc::cell got = pc::screen_at(first_col + k, 25);
            ASSERT_EQ(got.ch, cells[k].ch) << "call " << call << ", column " << first_col + k;
            ASSERT_EQ(got.attr, cells[k].attr) << "call " << call << ", column " << first_col + k;
        }
    }
};

TEST(Ticker, APassIsTheTextSeventyBlanksAndOneClearingCall) {
    kvtest::test_pc machine;
    const std::string text = floating_text;
    const int pass = static_cast<int>(text.size()) + field_w + 1;
    EXPECT_EQ(pass, 961);
    fill_row25('#', 0x2F);
    field_model model;

    ASSERT_EQ(draw_floating_text(RESET), 0);
    model.blank(7);
    // A foreign cell inside the field travels with the text and keeps its colour.
    pc::textattr(0x1E);
    pc::gotoxy(40, 25);
    pc::putch('Z');
    model.cells[40 - first_col] = pc::cell{'Z', 0x1E};

    for (int call = 2; call <= pass + 3; ++call) {
        ASSERT_EQ(draw_floating_text(RUN), 0);
        int n = (call - 2) % pass;  // steps taken in this pass
        if (n == pass - 1) {
            model.blank(7);
        } else {
            size_t k = static_cast<size_t>(n);
            model.step(k < text.size() ? static_cast<unsigned char>(text[k]) : ' ');
        }
        model.expect_on_screen(call);
        if (HasFatalFailure()) return;
    }
    expect_margins_hold('#', 0x2F);
}

TEST(Ticker, PauseAndUnpauseStartAPassOnlyWhenNoneRuns) {
    kvtest::test_pc machine;
    const std::string text = floating_text;
    draw_floating_text(RESET);
    for (int k = 0; k < 5; ++k) draw_floating_text(RUN);
    const std::string mid = kvtest::row_text(25);
    EXPECT_EQ(draw_floating_text(PAUSE), 0);
    EXPECT_EQ(draw_floating_text(UNPAUSE), 0);
    EXPECT_EQ(kvtest::row_text(25), mid);

    for (size_t k = 5; k < text.size() + field_w; ++k) draw_floating_text(RUN);
    EXPECT_EQ(field_text(), std::string(field_w, ' '));
    EXPECT_EQ(pc::screen_at(first_col, 25).attr, 8);  // the blanks came in with the text
    EXPECT_EQ(draw_floating_text(UNPAUSE), 0);
    EXPECT_EQ(pc::screen_at(first_col, 25).attr, 7);  // a new pass: cleared in light grey
    draw_floating_text(RUN);
    EXPECT_EQ(pc::screen_at(last_col, 25).ch, static_cast<unsigned char>(text[0]));
}

}  // namespace
