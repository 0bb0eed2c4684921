// The frame planner's bytes read back by a terminal emulator library: the
// cell store changed at random (cells, runs of one look, a ticker's shift
// left) frame after frame, each frame fed into libvterm, whose screen must
// then show what the terminal's look makes of every cell. libvterm's own
// screen is an xterm-like terminal that erases in the present background;
// a screen kept here over libvterm's parser stands for a terminal without
// bce, which erases in its default colours. Line-drawing fallbacks are
// read back through tmux in term_tmux_test.
#include <gtest/gtest.h>
#include <unistd.h>
#include <vterm.h>

#include <climits>
#include <clocale>
#include <functional>
#include <memory>
#include <string>
#include <vector>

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

// A terminal of 25 rows of 80 columns reading UTF-8, as the test sees it.
class terminal {
public:
    virtual ~terminal() = default;
    virtual void feed(const std::string& bytes) = 0;
    virtual VTermScreenCell at(int row, int col) const = 0;
};

// libvterm's own screen: erasing fills with the present colours.
class emulator final : public terminal {
public:
    emulator() : vt_(vterm_new(ROWS, COLS)) {
        vterm_set_utf8(vt_, 1);
        screen_ = vterm_obtain_screen(vt_);
        vterm_screen_reset(screen_, 1);
    }
    ~emulator() override { vterm_free(vt_); }
    void feed(const std::string& bytes) override {
        vterm_input_write(vt_, bytes.data(), bytes.size());
    }
    VTermScreenCell at(int row, int col) const override {
        VTermScreenCell c{};
        vterm_screen_get_cell(screen_, VTermPos{row, col}, &c);
        return c;
    }

private:
    VTerm* vt_;
    VTermScreen* screen_;
};

// A terminal without bce: libvterm's parser and cursor, and cells kept
// here, where erasing (a deleted or inserted character, a clear) fills
// with the default colours whatever the pen.
class default_eraser final : public terminal {
public:
    default_eraser() : vt_(vterm_new(ROWS, COLS)), cells_(ROWS * COLS) {
        vterm_set_utf8(vt_, 1);
        state_ = vterm_obtain_state(vt_);
        callbacks_.putglyph = put_glyph;
        callbacks_.moverect = move_rect;
        callbacks_.erase = erase;
        vterm_state_set_callbacks(state_, &callbacks_, this);
        vterm_state_reset(state_, 1);
        erase(VTermRect{0, ROWS, 0, COLS}, 0, this);
    }
    ~default_eraser() override { vterm_free(vt_); }
    void feed(const std::string& bytes) override {
        vterm_input_write(vt_, bytes.data(), bytes.size());
    }
    VTermScreenCell at(int row, int col) const override { return cells_[row * COLS + col]; }

private:
    static int put_glyph(VTermGlyphInfo* info, VTermPos pos, void* user) {
        auto* t = static_cast<default_eraser*>(user);
        VTermScreenCell c{};
        c.chars[0] = info->chars[0];
        c.width = 1;
        VTermValue v;
        vterm_state_get_penattr(t->state_, VTERM_ATTR_BOLD, &v);
        c.attrs.bold = v.boolean;
        vterm_state_get_penattr(t->state_, VTERM_ATTR_BLINK, &v);
        c.attrs.blink = v.boolean;
        vterm_state_get_penattr(t->state_, VTERM_ATTR_REVERSE, &v);
        c.attrs.reverse = v.boolean;
        vterm_state_get_penattr(t->state_, VTERM_ATTR_FOREGROUND, &v);
        c.fg = v.color;
        vterm_state_get_penattr(t->state_, VTERM_ATTR_BACKGROUND, &v);
        c.bg = v.color;
        t->cells_[pos.row * COLS + pos.col] = c;
        return 1;
    }
    static int move_rect(VTermRect dest, VTermRect src, void* user) {
        auto* t = static_cast<default_eraser*>(user);
        std::vector<VTermScreenCell> was = t->cells_;
        for (int r = 0; r < dest.end_row - dest.start_row; ++r)
            for (int c = 0; c < dest.end_col - dest.start_col; ++c)
                t->cells_[(dest.start_row + r) * COLS + dest.start_col + c] =
                    was[(src.start_row + r) * COLS + src.start_col + c];
        return 1;
    }
    static int erase(VTermRect rect, int, void* user) {
        auto* t = static_cast<default_eraser*>(user);
        VTermScreenCell blank{};
        vterm_state_get_default_colors(t->state_, &blank.fg, &blank.bg);
        for (int r = rect.start_row; r < rect.end_row; ++r)
            for (int c = rect.start_col; c < rect.end_col; ++c) t->cells_[r * COLS + c] = blank;
        return 1;
    }
    VTerm* vt_;
    VTermState* state_;
    VTermStateCallbacks callbacks_{};  // libvterm keeps a pointer to them
    std::vector<VTermScreenCell> cells_;
};

// A colour as the terminal was told it: its xterm-256 index, or -1 for the
// terminal's default.
int index_of(const VTermColor& c, bool background) {
    if (background ? VTERM_COLOR_IS_DEFAULT_BG(&c) : VTERM_COLOR_IS_DEFAULT_FG(&c)) return -1;
    return VTERM_COLOR_IS_INDEXED(&c) ? c.indexed.idx : -2;
}

bool blank_glyph(char32_t u) { return u == 0 || u == U' ' || u == 0xA0; }

// What differs between the emulated cell and the PC cell as the terminal's
// look draws it in colour mode with UTF-8 glyphs; "" when nothing does.
// Without colours the reversal is what shows a background.
std::string difference(const VTermScreenCell& v, pc::cell c, pc::term::colour_mode mode) {
    pc::term::cell_style want = pc::term::style_of(c.attr, mode);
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
    if (mode == pc::term::colour_mode::mono && (v.attrs.reverse != 0) != want.reverse)
        d += " reverse";
    return d;
}

// The first cell where the terminal and the cell store part, or "".
std::string first_difference(const terminal& t, pc::term::colour_mode mode) {
    for (int y = 1; y <= ROWS; ++y)
        for (int x = 1; x <= COLS; ++x) {
            std::string d = difference(t.at(y - 1, x - 1), pc::screen_at(x, y), mode);
            if (!d.empty())
                return "at column " + std::to_string(x) + ", row " + std::to_string(y) + ":" + d;
        }
    return "";
}

// A terminal type and the terminal that reads its bytes.
struct rig {
    const char* term;
    bool erases_in_default_colours;  // a terminal without bce, else libvterm's screen
};

// Sets up terminfo for term, unless it is the type set up last (the
// entry it replaces is freed: the screen reads its strings anew at start);
// its colour mode as the screen chooses it.
bool set_up(const char* term, pc::term::colour_mode& mode) {
    static std::string loaded;
    if (loaded != term) {
        if (cur_term != nullptr) del_curterm(cur_term);
        int err = 0;
        loaded = setupterm(term, STDOUT_FILENO, &err) == OK ? term : "";
        if (loaded.empty()) return false;
    }
    mode = pc::term::choose_colour_mode(
        tigetstr("setaf") != nullptr && tigetstr("setab") != nullptr, tigetnum("colors"), INT_MAX);
    return true;
}

// Runs frames on r's terminal type with UTF-8 glyphs, change(frame)
// altering the cell store before each; "" when r's terminal matched the
// cell store after each, else where it first did not. Nothing is checked
// while standard output is captured, since googletest reports there.
std::string run_frames(const rig& r, int frames, const std::function<void(int)>& change) {
    // The glyphs a UTF-8 locale can show (the front-end asks wcwidth).
    if (!std::setlocale(LC_CTYPE, "C.UTF-8")) return "no C.UTF-8 locale";
    pc::term::colour_mode mode;
    if (!set_up(r.term, mode)) return std::string("no terminfo for ") + r.term;
    std::unique_ptr<terminal> vt;
    if (r.erases_in_default_colours)
        vt = std::make_unique<default_eraser>();
    else
        vt = std::make_unique<emulator>();
    frames::captured_stdout out;
    if (!pc::term::screen::start(true)) return "the screen does not start";
    if (!pc::term::screen::relayout(ROWS, COLS)) return "80x25 does not fit 80x25";
    for (int frame = 0; frame < frames; ++frame) {
        change(frame);
        pc::term::screen::present();
        vt->feed(out.take());
        std::string d = first_difference(*vt, mode);
        if (!d.empty()) return "after frame " + std::to_string(frame) + ", " + d;
    }
    pc::term::screen::leave();
    return "";
}

// The same on xterm-256color read by libvterm's screen.
std::string run_frames(int frames, const std::function<void(int)>& change) {
    return run_frames(rig{"xterm-256color", false}, frames, change);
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

// Terminal types without bce, read by a terminal that erases in its
// default colours: 8 colours (ansi), 256 (screen-256color) and none (vt220,
// whose blanks show the default background anyway).
class FrameWithoutBce : public ::testing::TestWithParam<const char*> {};

TEST_P(FrameWithoutBce, TheTerminalShowsTheCellStoreAfterEveryFrame) {
    for (unsigned seed : {1u, 2u}) {
        SCOPED_TRACE(seed);
        kvtest::test_pc machine;
        frames::changes random(seed);
        EXPECT_EQ(run_frames(rig{GetParam(), true}, 300, [&](int) { random.apply(); }), "");
    }
}

// A ticker's step on a row whose blanks reach the terminal's right margin,
// in the pen's look: the character deleted at the run's left end frees the
// margin's cell, which the terminal erases in its default colours, so it
// shows the blanks' background only where that is the default one.
TEST_P(FrameWithoutBce, ATickerStepBeforeBlanksToTheMarginKeepsTheirBackground) {
    kvtest::test_pc machine;
    auto letter = [](int x) { return static_cast<unsigned char>('a' + x % 26); };
    EXPECT_EQ(run_frames(rig{GetParam(), true}, 2,
                         [&](int frame) {
                             for (int x = 1; x <= 70; ++x) put_at(x, 12, letter(x + frame), 0x07);
                             for (int x = 71; x <= COLS; ++x) put_at(x, 12, ' ', 0x07);
                         }),
              "");
}

INSTANTIATE_TEST_SUITE_P(Types, FrameWithoutBce,
                         ::testing::Values("ansi", "screen-256color", "vt220"),
                         [](const ::testing::TestParamInfo<const char*>& i) {
                             std::string name = i.param;
                             for (char& c : name)
                                 if (c == '-') c = '_';
                             return name;
                         });

}  // namespace
