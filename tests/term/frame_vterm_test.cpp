// The frame planner's bytes read back by a terminal emulator library: the
// cell store changed at random (cells, runs of one look, a ticker's shift
// left) frame after frame, each frame fed into libvterm, whose screen must
// then show what the terminal's look makes of every cell. libvterm is an
// xterm-like terminal that erases in the present background; the types it
// cannot stand for (no bce, 8 colours, line-drawing fallbacks) are read
// back through tmux in term_tmux_test.
#include <gtest/gtest.h>
#include <unistd.h>
#include <vterm.h>

#include <clocale>
#include <functional>
#include <string>

#include "host/term/look.h"
#include "host/term/screen.h"
#include "pc/cp437.h"
#include "pc/machine.h"
#include "pc/pc.h"
#include "tests/support/test_support.h"
#include "tests/term/frame_changes.h"
// Last: curses.h and term.h define macros (getch, lines, ...) that would
// spoil the declarations above.
#include <curses.h>
#include <term.h>

namespace {

constexpr int ROWS = 25, COLS = 80;

// A libvterm terminal of 25 rows of 80 columns reading UTF-8.
class emulator {
public:
    emulator() : vt_(vterm_new(ROWS, COLS)) {
        vterm_set_utf8(vt_, 1);
        screen_ = vterm_obtain_screen(vt_);
        vterm_screen_reset(screen_, 1);
    }
    ~emulator() { vterm_free(vt_); }
    void feed(const std::string& bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }
    VTermScreenCell at(int row, int col) const {
        VTermScreenCell c{};
        vterm_screen_get_cell(screen_, VTermPos{row, col}, &c);
        return c;
    }

private:
    VTerm* vt_;
    VTermScreen* screen_;
};

// A colour as the terminal was told it: its xterm-256 index, or -1 for the
// terminal's default.
int index_of(const VTermColor& c, bool background) {
    if (background ? VTERM_COLOR_IS_DEFAULT_BG(&c) : VTERM_COLOR_IS_DEFAULT_FG(&c)) return -1;
    return VTERM_COLOR_IS_INDEXED(&c) ? c.indexed.idx : -2;
}

bool blank_glyph(char32_t u) { return u == 0 || u == U' ' || u == 0xA0; }

// What differs between the emulated cell and the PC cell as the terminal's
// look draws it in 256 colours with UTF-8 glyphs; "" when nothing does.
std::string difference(const VTermScreenCell& v, pc::cell c) {
    pc::term::cell_style want = pc::term::style_of(c.attr, pc::term::colour_mode::xterm256);
    char32_t glyph = pc::cp437_unicode[c.ch];
    bool blank = blank_glyph(glyph);
    int fg = index_of(v.fg, false), bg = index_of(v.bg, true);
    if (v.attrs.reverse) std::swap(fg, bg);
    int want_fg = want.fg, want_bg = want.bg;
    if (want.reverse) std::swap(want_fg, want_bg);
    std::string d;
    if (blank ? !blank_glyph(v.chars[0]) : v.chars[0] != glyph)
        d += " glyph U+" + std::to_string(v.chars[0]) + " for U+" + std::to_string(glyph);
    if (bg != want_bg) d += " background " + std::to_string(bg) + " for " + std::to_string(want_bg);
    if (!blank && fg != want_fg)
        d += " foreground " + std::to_string(fg) + " for " + std::to_string(want_fg);
    if (!blank && (v.attrs.bold != 0) != want.bold) d += " bold";
    if (!blank && (v.attrs.blink != 0) != want.blink) d += " blink";
    return d;
}

// The first cell where the emulator and the cell store part, or "".
std::string first_difference(const emulator& e) {
    for (int y = 1; y <= ROWS; ++y)
        for (int x = 1; x <= COLS; ++x) {
            std::string d = difference(e.at(y - 1, x - 1), pc::screen_at(x, y));
            if (!d.empty())
                return "at column " + std::to_string(x) + ", row " + std::to_string(y) + ":" + d;
        }
    return "";
}

// Runs frames on xterm-256color with UTF-8 glyphs, change(frame) altering
// the cell store before each; "" when the emulated screen matched the cell
// store after each, else where it first did not. Nothing is checked while
// standard output is captured, since googletest reports there.
std::string run_frames(int frames, const std::function<void(int)>& change) {
    // The glyphs a UTF-8 locale can show (the front-end asks wcwidth).
    if (!std::setlocale(LC_CTYPE, "C.UTF-8")) return "no C.UTF-8 locale";
    // Once per process: each further setupterm would drop the last one.
    static const bool found = [] {
        int err = 0;
        return setupterm("xterm-256color", STDOUT_FILENO, &err) == OK;
    }();
    if (!found) return "no terminfo for xterm-256color";
    emulator vt;
    frames::captured_stdout out;
    if (!pc::term::screen::start(true)) return "the screen does not start";
    if (!pc::term::screen::relayout(ROWS, COLS)) return "80x25 does not fit 80x25";
    for (int frame = 0; frame < frames; ++frame) {
        change(frame);
        pc::term::screen::present();
        vt.feed(out.take());
        std::string d = first_difference(vt);
        if (!d.empty()) return "after frame " + std::to_string(frame) + ", " + d;
    }
    pc::term::screen::leave();
    return "";
}

class FrameVterm : public ::testing::TestWithParam<unsigned> {};

TEST_P(FrameVterm, TheEmulatedScreenShowsTheCellStoreAfterEveryFrame) {
    kvtest::test_pc machine;
    frames::changes random(GetParam());
    EXPECT_EQ(run_frames(300, [&](int) { random.apply(); }), "");
}

INSTANTIATE_TEST_SUITE_P(Seeds, FrameVterm, ::testing::Values(1u, 2u, 3u, 4u));

void put_at(int x, int y, unsigned char ch, unsigned char attr) {
    pc::gotoxy(x, y);
    pc::textattr(attr);
    pc::putch(ch);
}

// Every row a different letter, so that a scroll of the terminal moves
// letters onto rows that do not hold them.
void letter_rows() {
    for (int y = 1; y <= ROWS; ++y)
        for (int x = 1; x <= COLS; ++x) put_at(x, y, static_cast<unsigned char>('A' + y), 7);
}

// The writes at the terminal's last row and right margin, each in a frame
// of its own after a frame of lettered rows and followed by a frame that
// writes elsewhere: the bottom-right cell (where a terminal that wraps at
// once would scroll), the whole last row, the right margin of every row,
// and the bottom-right cell in another look followed by the last row's
// first cell.
TEST(FrameVtermEdges, WritesAtTheLastRowAndRightMarginNeverScroll) {
    const struct {
        const char* name;
        std::function<void()> write;
    } cases[] = {
        {"the bottom-right cell", [] { put_at(COLS, ROWS, '#', 0x1e); }},
        {"the last row",
         [] {
             for (int x = 1; x <= COLS; ++x)
                 put_at(x, ROWS, static_cast<unsigned char>('a' + x % 26), 0x2f);
         }},
        {"the right margin",
         [] {
             for (int y = 1; y <= ROWS; ++y) put_at(COLS, y, '|', 0x4e);
         }},
        {"the bottom-right cell, then the last row's first",
         [] {
             put_at(COLS, ROWS, 219, 0x0c);
             put_at(1, ROWS, 219, 0x0a);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kvtest::test_pc machine;
        EXPECT_EQ(run_frames(3,
                             [&](int frame) {
                                 if (frame == 0) letter_rows();
                                 if (frame == 1) c.write();
                                 if (frame == 2) {
                                     put_at(1, 1, '*', 0x0f);
                                     put_at(40, 12, '*', 0x0f);
                                 }
                             }),
                  "");
    }
}

}  // namespace
