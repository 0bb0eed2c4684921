// term screen: presenting the PC's cell store through ncursesw.
//
// The 80x25 screen sits centred on the terminal; at 24 rows only rows 1-24
// are shown. shown[][] holds what the terminal displays for each PC cell;
// a cell is drawn only when the cell store differs from it, and the whole
// frame is skipped when the cell store's generation has not moved.
#include "pc/term/screen.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>

// The PC's headers come before curses.h, whose getch macro would rename
// pc::getch.
#include "pc/cp437.h"
#include "pc/machine.h"
#include "pc/term/look.h"

#include <curses.h>

namespace pc::term::screen {
namespace {

struct screen_state {
    colour_mode mode = colour_mode::mono;
    bool utf8 = false;
    bool fits = false;
    int rows = 0, cols = 0;   // the terminal's size
    int top = 0, left = 0;    // terminal position of PC row 1, column 1
    int visible_rows = 0;     // 25, or 24 on a 24-row terminal
    bool shown_valid = false;
    uint64_t shown_generation = 0;
    cell shown[SCREEN_H][SCREEN_W];
};

screen_state st;

attr_t curses_attrs(const cell_style& s) {
    attr_t a = A_NORMAL;
    if (s.bold) a |= A_BOLD;
    if (s.reverse) a |= A_REVERSE;
    if (s.blink) a |= A_BLINK;
    return a;
}

// Draws one PC cell at terminal row y, column x.
void draw_cell(int y, int x, cell c) {
    cell_style s = style_of(c.attr, st.mode);
    attr_t a = curses_attrs(s);
    short pair = static_cast<short>(pair_of(c.attr, st.mode));
    wchar_t glyph = static_cast<wchar_t>(cp437_unicode[c.ch]);
    if (st.utf8 && wcwidth(glyph) == 1) {
        wchar_t text[2] = {glyph, 0};
        cchar_t cc;
        setcchar(&cc, text, a, pair, nullptr);
        mvwadd_wch(stdscr, y, x, &cc);
        return;
    }
    fallback_glyph f = fallback_of(c.ch);
    chtype ch = static_cast<unsigned char>(f.ascii);
    if (f.reverse_space) {
        ch = ' ';
        a ^= A_REVERSE;
    } else if (f.acs) {
        ch = NCURSES_ACS(f.acs);
    }
    mvwaddch(stdscr, y, x, ch | a | static_cast<chtype>(COLOR_PAIR(pair)));
}

void draw_changed_cells() {
    const cell* cells = screen_cells();
    for (int y = 0; y < st.visible_rows; ++y)
        for (int x = 0; x < SCREEN_W; ++x) {
            cell c = cells[y * SCREEN_W + x];
            cell& old = st.shown[y][x];
            if (st.shown_valid && old.ch == c.ch && old.attr == c.attr) continue;
            draw_cell(st.top + y, st.left + x, c);
            old = c;
        }
    st.shown_valid = true;
}

// Centres the lines of the size notice, each cut to the terminal's width.
void draw_notice() {
    char size[64];
    std::snprintf(size, sizeof size, "this terminal is %dx%d", st.cols, st.rows);
    const char* lines[] = {"Kvirbel needs 80x24", size, "(enlarge it to go on)"};
    int n = st.rows < 3 ? st.rows : 3;
    werase(stdscr);
    wattrset(stdscr, A_NORMAL);
    for (int i = 0; i < n; ++i) {
        int len = static_cast<int>(std::strlen(lines[i]));
        if (len > st.cols) len = st.cols;
        mvwaddnstr(stdscr, (st.rows - n) / 2 + i, (st.cols - len) / 2, lines[i], len);
    }
    wnoutrefresh(stdscr);
    doupdate();
}

bool init_pairs() {
    if (st.mode == colour_mode::mono) return true;
    for (int attr = 0; attr < 128; ++attr) {
        cell_style s = style_of(static_cast<unsigned char>(attr), st.mode);
        if (init_extended_pair(pair_of(static_cast<unsigned char>(attr), st.mode), s.fg, s.bg) == ERR)
            return false;
    }
    return true;
}

}  // namespace

bool start(bool utf8) {
    st.utf8 = utf8;
    if (has_colors() && start_color() == ERR) return false;
    st.mode = choose_colour_mode(has_colors(), COLORS, COLOR_PAIRS);
    if (!init_pairs()) st.mode = colour_mode::mono;
    return true;
}

bool relayout(int rows, int cols) {
    st.rows = rows;
    st.cols = cols;
    st.fits = cols >= SCREEN_W && rows >= SCREEN_H - 1;
    st.visible_rows = rows >= SCREEN_H ? SCREEN_H : SCREEN_H - 1;
    st.top = st.fits ? (rows - st.visible_rows) / 2 : 0;
    st.left = st.fits ? (cols - SCREEN_W) / 2 : 0;
    wclear(stdscr);
    invalidate();
    if (!st.fits) draw_notice();
    return st.fits;
}

void invalidate() { st.shown_valid = false; }

void present() {
    if (!st.fits) return;
    if (st.shown_valid && st.shown_generation == screen_generation()) return;
    st.shown_generation = screen_generation();
    draw_changed_cells();
    wnoutrefresh(stdscr);
    doupdate();
}

}  // namespace pc::term::screen
