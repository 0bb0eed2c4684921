// term screen: presenting the PC's cell store on the terminal.
//
// The 80x25 screen sits centred on the terminal; at 24 rows only rows 1-24
// are shown. shown[][] holds what the terminal displays for each PC cell,
// and pen and cursor what the terminal's rendition and cursor are; a cell is
// sent only when the cell store differs from shown[][], a whole frame is
// skipped when the cell store's generation has not moved, only the rows it
// stamped since the last frame are compared, and a frame goes out in a
// single write. A row whose changed run moved one cell to the left
// (the credits ticker) is shifted by the terminal itself: delete a character
// at the run's left end, insert one at its right end (unless only blanks
// follow the run up to the terminal's margin), send the new cell.
// All control strings come from terminfo, prepared once at start; the
// cursor's moves are planned by term planner, the glyphs are term glyphs'.
#include "host/term/screen.h"

#include <bit>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <string>
#include <termios.h>
#include <unistd.h>

// The PC's headers come before curses.h, whose getch macro would rename
// pc::getch. Only its terminfo part is used (libtinfo): no curses screen.
#include "host/term/glyphs.h"
#include "host/term/look.h"
#include "host/term/moves.h"
#include "host/term/planner.h"
#include "pc/machine.h"

#include <curses.h>

namespace pc::term::screen {
namespace {

constexpr int unknown = unknown_place;
constexpr int plain = -2;  // the pen's look after a reset: the terminal's defaults
constexpr cell_style plain_style{-1, -1, false, false, false};
constexpr int shift_min_run = 12;  // shorter runs are cheaper to resend

// The terminal's control strings other than the cursor's moves, without
// padding.
struct control_strings {
    const char* csr = nullptr;
    bool bce = false;  // erasing fills with the present background
    std::string clear, sgr0, bold, blink, rev, smacs, rmacs, dch1, ich1;
    std::string fg[16], bg[8];
};

// The rendition the terminal is in: the look (attribute + 256 for a reversed
// glyph) it was last set to, plain after a reset, unknown when it may be
// anything; acs: line drawing on.
struct pen_state {
    int look = unknown;
    bool acs = false;
};

// A frame's changes in row order, each as y * SCREEN_W + x; a shifted row
// has only its new cell, at the run's right end.
struct change_list {
    uint16_t at[SCREEN_H * SCREEN_W];
    int n;
};

// Where the terminal's pen and cursor are.
struct pen_and_cursor {
    pen_state pen;
    int row, col;
};

// Both ways of sending a frame start from the same state, and both leave
// every changed cell shown as the cell store has it: only the pen, the
// cursor and the changed rows of shown[][] need keeping while the second
// is tried, and the first one's bytes. Reused from frame to frame.
struct frame_trial {
    change_list changes;
    pen_and_cursor start;
    cell rows[SCREEN_H][SCREEN_W];  // shown[][] as it was, for rows with a run
    std::string by_rows;            // the bytes of the frame sent by rows
    pen_and_cursor after_rows;
};

// Everything the screen holds, in one place. The terminal's strings, the
// glyphs and the looks are set at start and read only after; the layout
// changes with the terminal's size; shown, pen and cursor follow every byte
// sent; out is the frame being made, written whole by flush.
struct screen_state {
    // ---- the terminal, as start found it
    control_strings caps;
    move_planner moves;
    colour_mode mode = colour_mode::mono;
    glyph glyphs[256] = {};
    cell_style styles[512] = {};  // by look
    // By look: the same number for looks whose blanks show alike (the same
    // background, reversed or not).
    uint16_t grounds[512] = {};
    bool (*write_trouble)(int err) = nullptr;

    // ---- the layout
    bool fits = false;
    int rows = 0, cols = 0;  // the terminal's size
    int top = 0, left = 0;   // terminal position of PC row 1, column 1
    int visible_rows = 0;    // 25, or 24 on a 24-row terminal

    // ---- what the terminal shows
    bool shown_valid = false;
    uint64_t shown_generation = 0;
    pen_state pen;
    int cursor_row = unknown, cursor_col = unknown;
    cell shown[SCREEN_H][SCREEN_W] = {};

    // ---- the frame being made
    std::string out;
    frame_trial trial;
};

screen_state st;

// ---- terminfo strings ---------------------------------------------------------

void put(const std::string& s) { st.out += s; }

// A one-step capability, or its parametrised form with 1.
std::string cap_one(const char* name1, const char* name) {
    std::string s = cap(name1);
    const char* p = raw_cap(name);
    return s.empty() && p != nullptr ? unpadded(tiparm(p, 1)) : s;
}

void load_colours() {
    const char* setaf = raw_cap("setaf");
    const char* setab = raw_cap("setab");
    int colours = tigetnum("colors");
    // Colours are sent directly, never through colour pairs.
    st.mode = choose_colour_mode(setaf && setab, colours, INT_MAX);
    if (st.mode == colour_mode::mono) return;
    for (int c = 0; c < 16; ++c)
        st.caps.fg[c] =
            unpadded(tiparm(setaf, style_of(static_cast<unsigned char>(c), st.mode).fg));
    for (int c = 0; c < 8; ++c)
        st.caps.bg[c] =
            unpadded(tiparm(setab, style_of(static_cast<unsigned char>(c << 4), st.mode).bg));
}

// The cursor moves; a line feed counts as one only while the terminal does
// not turn it into a new line.
void load_moves() {
    move_strings s = terminfo_move_strings();
    struct termios t;
    if (s.cud1 == "\n" && tcgetattr(STDOUT_FILENO, &t) == 0 && (t.c_oflag & OPOST) &&
        (t.c_oflag & ONLCR))
        s.cud1.clear();
    st.moves.load(s);
    st.caps.csr = raw_cap("csr");
}

// True when erasing (a deleted or inserted character's cell) fills with the
// present background: terminfo says so, or the terminal is tmux, which does
// although its terminfo entries leave the flag out.
bool erases_in_background() {
    const char* name = termname();
    return tigetflag("bce") > 0 || (name != nullptr && std::strncmp(name, "tmux", 4) == 0);
}

bool load_caps() {
    load_moves();
    control_strings& caps = st.caps;
    caps.clear = cap("clear");
    caps.sgr0 = cap("sgr0");
    caps.bold = cap("bold");
    caps.blink = cap("blink");
    caps.rev = cap("rev");
    caps.smacs = cap("smacs");
    caps.rmacs = cap("rmacs");
    caps.dch1 = cap_one("dch1", "dch");
    caps.ich1 = cap_one("ich1", "ich");
    caps.bce = erases_in_background();
    load_colours();
    return raw_cap("cup") != nullptr;
}

// ---- looks -----------------------------------------------------------------------

// Numbers the looks' grounds: one number per background and reversal seen.
void number_grounds() {
    int first_of[512];  // the first look of each ground number
    int n = 0;
    for (int look = 0; look < 512; ++look) {
        int g = 0;
        const cell_style& a = st.styles[look];
        while (g < n &&
               (st.styles[first_of[g]].bg != a.bg || st.styles[first_of[g]].reverse != a.reverse))
            ++g;
        if (g == n) first_of[n++] = look;
        st.grounds[look] = static_cast<uint16_t>(g);
    }
}

void load_looks() {
    for (int look = 0; look < 512; ++look) {
        st.styles[look] = style_of(static_cast<unsigned char>(look & 0xFF), st.mode);
        if (look >= 256) st.styles[look].reverse = !st.styles[look].reverse;
    }
    number_grounds();
}

[[gnu::always_inline]] inline int look_of(cell c) {
    return c.attr + (st.glyphs[c.ch].reverse ? 256 : 0);
}

// True when the pen draws cell c as the cell store has it: in c's own look,
// or, for a blank, in any look with the same background, since a blank
// shows neither its foreground nor bold nor blink. Inlined: it is asked of
// every cell a frame sends.
[[gnu::always_inline]] inline bool pen_draws(cell c) {
    int look = look_of(c);
    if (look == st.pen.look) return true;
    if (!st.glyphs[c.ch].blank || st.pen.look < 0) return false;
    return st.grounds[look] == st.grounds[st.pen.look];
}

// ---- the pen and the cursor -----------------------------------------------------

// Ends line drawing and every attribute: the terminal's default rendition.
void reset_pen() {
    if (st.pen.acs) put(st.caps.rmacs);
    put(st.caps.sgr0);
    st.pen = pen_state{plain, false};
}

void set_acs(bool on) {
    if (on == st.pen.acs) return;
    put(on ? st.caps.smacs : st.caps.rmacs);
    st.pen.acs = on;
}

void set_look(int look) {
    if (look == st.pen.look) return;
    const cell_style& want = st.styles[look];
    cell_style had = st.pen.look >= 0 ? st.styles[st.pen.look] : plain_style;
    if (st.pen.look == unknown || (had.bold && !want.bold) || (had.blink && !want.blink) ||
        (had.reverse && !want.reverse)) {
        bool acs = st.pen.acs;
        reset_pen();
        if (acs) set_acs(true);
        had = plain_style;
    }
    if (want.bold && !had.bold) put(st.caps.bold);
    if (want.blink && !had.blink) put(st.caps.blink);
    if (want.reverse && !had.reverse) put(st.caps.rev);
    if (st.mode != colour_mode::mono) {
        if (want.fg != had.fg) put(st.caps.fg[look & 0x0F]);
        if (want.bg != had.bg) put(st.caps.bg[(look >> 4) & 0x07]);
    }
    st.pen.look = look;
}

// Sends move m, planned to take the cursor to terminal row r, column c.
void put_move(const cursor_move& m, int r, int c) {
    st.moves.put(st.out, m, r, c);
    st.cursor_row = r;
    st.cursor_col = c;
}

cursor_move plan_move(int r, int c) { return st.moves.plan(st.cursor_row, st.cursor_col, r, c); }

void move_to(int r, int c) {
    if (r != st.cursor_row || c != st.cursor_col) put_move(plan_move(r, c), r, c);
}

// Sends c at the cursor, which moves one cell right (unknown at the margin).
void send_cell(cell c) {
    const glyph& g = st.glyphs[c.ch];
    set_acs(g.acs);
    if (!pen_draws(c)) set_look(look_of(c));
    st.out.append(g.bytes, g.len);
    if (++st.cursor_col >= st.cols) st.cursor_col = unknown;
}

// ---- frames ---------------------------------------------------------------------------

// A cell's two bytes as one number, for comparing cells at a stroke.
uint16_t bits(cell c) {
    uint16_t v;
    std::memcpy(&v, &c, sizeof v);
    return v;
}

bool same(cell a, cell b) { return bits(a) == bits(b); }

// The four cells from c on as one number.
uint64_t quad(const cell* c) {
    uint64_t v;
    std::memcpy(&v, c, sizeof v);
    return v;
}

// Asks the front-end whether a frame whose write failed (err, 0 for a
// short write) is to be dropped; with no one to ask, only a hard error is.
bool give_up(int err) {
    if (st.write_trouble != nullptr) return st.write_trouble(err);
    return err != 0 && err != EINTR && err != EAGAIN;
}

// Sends the frame in one write; a dropped frame is repainted by the next
// present.
void flush() {
    size_t done = 0;
    while (done < st.out.size()) {
        ssize_t n = write(STDOUT_FILENO, st.out.data() + done, st.out.size() - done);
        if (n > 0) done += static_cast<size_t>(n);
        int err = n < 0 ? errno : 0;
        if (done < st.out.size() && give_up(err)) {
            st.shown_valid = false;
            break;
        }
        if (err == EAGAIN) {
            struct pollfd p {
                STDOUT_FILENO, POLLOUT, 0
            };
            poll(&p, 1, 100);
        }
    }
    st.out.clear();
}

// True when now[a..b-1] is old[a+1..b]: the run moved one cell left.
bool moved_left(const cell* now, const cell* old, int a, int b) {
    int x = a;
    for (; x + 4 <= b; x += 4)
        if (quad(&now[x]) != quad(&old[x + 1])) return false;
    for (; x < b; ++x)
        if (!same(now[x], old[x + 1])) return false;
    return true;
}

// True when a cell the terminal erases shows as a blank in the pen's look
// (not reversed): the terminal erases in its present background (bce), or
// the pen's background is the terminal's default, which a terminal without
// bce erases in (every look of a terminal without colours).
bool erases_as_pen() { return st.caps.bce || st.styles[st.pen.look].bg == plain_style.bg; }

// True when the delete at the left end of row y's run a..b may go without
// the insert at its right end: the row reaches the terminal's right margin,
// where the delete frees a cell that shows as the pen's blank, and every
// cell right of the run is a blank the pen draws, so that moving them one
// column left shows nothing.
bool shift_needs_no_insert(int y, int b) {
    if (st.pen.look < 0 || st.styles[st.pen.look].reverse || !erases_as_pen() ||
        st.left + SCREEN_W != st.cols)
        return false;
    uint16_t ground = st.grounds[st.pen.look];
    for (int x = b + 1; x < SCREEN_W; ++x) {
        cell c = st.shown[y][x];
        if (!st.glyphs[c.ch].blank || st.grounds[look_of(c)] != ground) return false;
    }
    return true;
}

// Lets the terminal shift row y's run a..b left and sends the cell at b.
void shift_left(int y, int a, int b, const cell* now) {
    int r = st.top + y;
    bool insert = !shift_needs_no_insert(y, b);
    move_to(r, st.left + a);
    put(st.caps.dch1);
    move_to(r, st.left + b);
    if (insert) put(st.caps.ich1);
    send_cell(now[b]);
    std::memcpy(&st.shown[y][a], &now[a], sizeof(cell) * static_cast<size_t>(b - a + 1));
}

// True when the unchanged cells from the cursor up to PC column x of row y
// can be resent in the present rendition more cheaply than move, a move
// there.
bool gap_resendable(int y, int x, const cursor_move& move) {
    int from = st.cursor_col - st.left;
    if (st.cursor_row != st.top + y || st.cursor_col == unknown || from < 0 || from >= x)
        return false;
    size_t bytes = 0;
    for (int i = from; i < x; ++i) {
        cell c = st.shown[y][i];
        if (!pen_draws(c) || st.glyphs[c.ch].acs != st.pen.acs) return false;
        bytes += st.glyphs[c.ch].len;
    }
    return bytes < move.size();
}

// Sends the cell at PC column x of row y, resending the unchanged cells
// before it instead of a move where that is cheaper.
void send_change(int y, int x, const cell* now) {
    cell* old = st.shown[y];
    int r = st.top + y, c = st.left + x;
    if (r != st.cursor_row || c != st.cursor_col) {
        cursor_move m = plan_move(r, c);
        if (gap_resendable(y, x, m))
            for (int i = st.cursor_col - st.left; i < x; ++i) send_cell(old[i]);
        else
            put_move(m, r, c);
    }
    send_cell(now[x]);
    old[x] = now[x];
}

// Sends the cells of row y from a to b that differ from what is shown.
void send_changes(int y, int a, int b, const cell* now) {
    for (int x = a; x <= b; ++x)
        if (!same(now[x], st.shown[y][x])) send_change(y, x, now);
}

// The changed run of row y: its first and last changed columns and whether
// the terminal can shift it; a > b when the row has not changed.
struct row_run {
    int a, b;
    bool shift;
};

row_run changed_run(int y, const cell* now) {
    static_assert(SCREEN_W % 4 == 0, "rows are compared four cells at a time");
    const cell* old = st.shown[y];
    int a = 0, b = SCREEN_W - 1;
    while (a < SCREEN_W && quad(&now[a]) == quad(&old[a])) a += 4;
    if (a == SCREEN_W) return row_run{1, 0, false};
    while (same(now[a], old[a])) ++a;
    while (quad(&now[b - 3]) == quad(&old[b - 3])) b -= 4;
    while (same(now[b], old[b])) --b;
    bool can = b - a + 1 >= shift_min_run && !st.caps.dch1.empty() && !st.caps.ich1.empty();
    return row_run{a, b, can && moved_left(now, old, a, b)};
}

// The changed runs of a frame's visible rows; bit y of rows is set for each
// row y whose run has cells (only those rows' runs are valid).
struct frame_runs {
    row_run at[SCREEN_H];
    uint32_t rows;
};
static_assert(SCREEN_H <= 32, "a frame's rows fit one mask");

// Takes the topmost row out of mask rows and returns it.
int take_row(uint32_t& rows) {
    int y = std::countr_zero(rows);
    rows &= rows - 1;
    return y;
}

void send_run(int y, const row_run& run, const cell* now) {
    if (run.shift)
        shift_left(y, run.a, run.b, now);
    else if (run.a <= run.b)
        send_changes(y, run.a, run.b, now);
}

// True when the pen draws the first cell to send of run.
bool starts_in_pen(const row_run& run, const cell* now) {
    return st.pen.look >= 0 && pen_draws(now[run.shift ? run.b : run.a]);
}

// Sends the changed rows top to bottom, except that a row starting in the
// terminal's present rendition goes first, which saves one change of colour.
void send_by_rows(const cell* cells, const frame_runs& runs) {
    int first = unknown;
    for (uint32_t rows = runs.rows; rows != 0 && first == unknown;) {
        int y = take_row(rows);
        if (starts_in_pen(runs.at[y], &cells[y * SCREEN_W])) first = y;
    }
    if (first != unknown) send_run(first, runs.at[first], &cells[first * SCREEN_W]);
    for (uint32_t rows = runs.rows; rows != 0;) {
        int y = take_row(rows);
        if (y != first) send_run(y, runs.at[y], &cells[y * SCREEN_W]);
    }
}

void list_changes(const cell* cells, const frame_runs& runs, change_list& list) {
    list.n = 0;
    for (uint32_t rows = runs.rows; rows != 0;) {
        int y = take_row(rows);
        const row_run& run = runs.at[y];
        const cell* now = &cells[y * SCREEN_W];
        for (int x = run.shift ? run.b : run.a; x <= run.b; ++x)
            if (!same(now[x], st.shown[y][x]))
                list.at[list.n++] = static_cast<uint16_t>(y * SCREEN_W + x);
    }
}

// Sends the changes a pen at a time: every change the pen draws, top to
// bottom, then in the look of the first change left, and so on; a shifted
// row goes when the pen draws its new cell. Empties list.
void send_by_pens(const cell* cells, const frame_runs& runs, change_list& list) {
    while (list.n > 0) {
        int next = unknown;  // the first change the pen cannot draw
        int left = 0;
        for (int k = 0; k < list.n; ++k) {
            int at = list.at[k], y = at / SCREEN_W, x = at % SCREEN_W;
            const cell* now = &cells[y * SCREEN_W];
            if (st.pen.look < 0 || !pen_draws(now[x])) {
                if (next == unknown) next = at;
                list.at[left++] = list.at[k];
            } else if (runs.at[y].shift) {
                shift_left(y, runs.at[y].a, runs.at[y].b, now);
            } else {
                send_change(y, x, now);
            }
        }
        list.n = left;
        if (next != unknown) set_look(look_of(cells[next]));
    }
}

// The changed run of every visible row of cells; only the rows the cell
// store changed after generation since are compared.
void find_runs(const cell* cells, frame_runs& runs, uint64_t since) {
    const uint64_t* stamps = row_generations();
    runs.rows = 0;
    for (int y = 0; y < st.visible_rows; ++y) {
        if (stamps[y] <= since) continue;
        runs.at[y] = changed_run(y, &cells[y * SCREEN_W]);
        if (runs.at[y].a <= runs.at[y].b) runs.rows |= uint32_t{1} << y;
    }
}

pen_and_cursor pen_and_cursor_now() { return pen_and_cursor{st.pen, st.cursor_row, st.cursor_col}; }

void set_pen_and_cursor(const pen_and_cursor& p) {
    st.pen = p.pen;
    st.cursor_row = p.row;
    st.cursor_col = p.col;
}

void keep_changed_rows(uint32_t rows) {
    while (rows != 0) {
        int y = take_row(rows);
        std::memcpy(st.trial.rows[y], st.shown[y], sizeof st.shown[y]);
    }
}

void restore_changed_rows(uint32_t rows) {
    while (rows != 0) {
        int y = take_row(rows);
        std::memcpy(st.shown[y], st.trial.rows[y], sizeof st.shown[y]);
    }
}

// True when the pen draws every change of the frame: then no look changes,
// and rows and pens send the same cells in the same order.
bool pen_draws_all(const cell* cells, const change_list& list) {
    if (st.pen.look < 0) return false;
    for (int k = 0; k < list.n; ++k)
        if (!pen_draws(cells[list.at[k]])) return false;
    return true;
}

// Sends the frame in whichever order comes out shorter, rows or pens; pens
// when both are as long. Rows the cell store left alone after generation
// since are shown as they are.
void send_frame(const cell* cells, uint64_t since) {
    frame_runs runs;
    find_runs(cells, runs, since);
    list_changes(cells, runs, st.trial.changes);
    if (pen_draws_all(cells, st.trial.changes)) {
        send_by_rows(cells, runs);
        return;
    }
    size_t start = st.out.size();
    st.trial.start = pen_and_cursor_now();
    keep_changed_rows(runs.rows);
    send_by_rows(cells, runs);
    st.trial.by_rows.assign(st.out, start, std::string::npos);
    st.trial.after_rows = pen_and_cursor_now();
    st.out.resize(start);
    set_pen_and_cursor(st.trial.start);
    restore_changed_rows(runs.rows);
    send_by_pens(cells, runs, st.trial.changes);
    if (st.out.size() - start <= st.trial.by_rows.size()) return;
    st.out.resize(start);
    st.out += st.trial.by_rows;
    set_pen_and_cursor(st.trial.after_rows);
}

// Clears the terminal in its default colours and homes the cursor; the
// scrolling region is the whole terminal again, so that a line feed or a
// reverse index used as a cursor move never scrolls.
void clear_terminal() {
    reset_pen();
    if (st.caps.csr != nullptr) put(unpadded(tiparm(st.caps.csr, 0, st.rows - 1)));
    put(st.caps.clear);
    st.cursor_row = 0;
    st.cursor_col = 0;
}

void repaint(const cell* cells) {
    clear_terminal();
    for (int y = 0; y < st.visible_rows; ++y) {
        move_to(st.top + y, st.left);
        for (int x = 0; x < SCREEN_W; ++x) send_cell(cells[y * SCREEN_W + x]);
        std::memcpy(st.shown[y], &cells[y * SCREEN_W], sizeof(cell) * SCREEN_W);
    }
    st.shown_valid = true;
}

// Centres the lines of the size notice, each cut to the terminal's width.
void draw_notice() {
    char size[64];
    std::snprintf(size, sizeof size, "this terminal is %dx%d", st.cols, st.rows);
    const char* lines[] = {"Kvirbel needs 80x24", size, "(enlarge it to go on)"};
    int n = st.rows < 3 ? st.rows : 3;
    clear_terminal();
    for (int i = 0; i < n; ++i) {
        int len = static_cast<int>(std::strlen(lines[i]));
        if (len > st.cols) len = st.cols;
        move_to((st.rows - n) / 2 + i, (st.cols - len) / 2);
        st.out.append(lines[i], static_cast<size_t>(len));
        st.cursor_col = unknown;
    }
    flush();
}

}  // namespace

bool start(bool utf8, const console_font* console) {
    st.out.reserve(1 << 16);
    if (!load_caps()) return false;
    load_glyphs(st.glyphs, utf8, !st.caps.smacs.empty(), console);
    load_looks();
    return true;
}

bool relayout(int rows, int cols) {
    st.rows = rows;
    st.cols = cols;
    st.fits = cols >= SCREEN_W && rows >= SCREEN_H - 1;
    st.visible_rows = rows >= SCREEN_H ? SCREEN_H : SCREEN_H - 1;
    st.top = st.fits ? (rows - st.visible_rows) / 2 : 0;
    st.left = st.fits ? (cols - SCREEN_W) / 2 : 0;
    st.moves.relayout(st.top, st.left);
    invalidate();
    if (!st.fits) draw_notice();
    return st.fits;
}

void set_write_trouble(bool (*decide)(int err)) { st.write_trouble = decide; }

void invalidate() {
    st.shown_valid = false;
    st.pen.look = unknown;
    st.cursor_row = unknown;
    st.cursor_col = unknown;
}

void present() {
    if (!st.fits) return;
    uint64_t generation = screen_generation();
    if (st.shown_valid && generation == st.shown_generation) return;
    uint64_t since = st.shown_generation;
    st.shown_generation = generation;
    const cell* cells = screen_cells();
    if (!st.shown_valid)
        repaint(cells);
    else
        send_frame(cells, since);
    if (!st.out.empty()) flush();
}

void leave() {
    reset_pen();
    flush();
    invalidate();
}

}  // namespace pc::term::screen
