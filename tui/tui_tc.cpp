// TUI_TC: the text UI. Windows that save the cells they cover and put them
// back, the text attribute and the parked cursor, boxes of coloured text, and
// the modal dialogs with their key waits.
//
// Invariants: coordinates are 1-based and absolute, nothing is clipped; every
// operation that writes characters ends with the cursor parked at column 1,
// row 25; a window owns its saved cells until it is closed, exactly once.
// Dialogs wait only through w_wait, so jobs carry on behind them.
#include "tui/tui_tc.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "pc/keys.h"
#include "pc/pc.h"
#include "wait/wait_tc.h"

namespace {

constexpr int DIALOG_TEXT = 15;  // white: the typed name

// ---- attributes --------------------------------------------------------------

// The current text attribute, 0..255.
int get_attribute() {
    pc::text_info info{};
    pc::gettextinfo(&info);
    return info.attribute;
}

// ---- coloured text -------------------------------------------------------------

// The size of a box's text, without its frame.
void calc_box_size(int* size_x, int* size_y, const char* content) {
    tui_text_size(size_x, size_y, content);
}

// Writes one line of text from *p up to a newline or the end, switching the
// attribute at escapes, then pads it with spaces to width cells; leaves *p on
// the byte that ended the line.
void draw_text_line(const unsigned char** p, int width) {
    const unsigned char* s = *p;
    int n = 0;
    while (*s && *s != TUI_NEWLINE) {
        if (*s == TUI_ESCAPE) {
            if (s[1] == 0) {
                ++s;  // a trailing escape ends the text
                break;
            }
            pc::textattr(s[1]);
            s += 2;
        } else {
            pc::putch(*s++);
            ++n;
        }
    }
    for (; n < width; ++n) pc::putch(' ');
    *p = s;
}

// Writes one frame piece (format "%c " or " %c") in the box attribute and
// resumes the text's attribute after it.
void draw_frame_piece(const char* fmt, int box_attr) {
    int text_attr = get_attribute();
    pc::textattr(box_attr);
    pc::cprintf(fmt, '|');
    pc::textattr(text_attr);
}

// The top or bottom row of a frame size_x wide: "+", "-"..., "+".
void draw_frame_row(int x, int y, int size_x) {
    pc::gotoxy(x, y);
    pc::putch('+');
    for (int i = 0; i < size_x - 2; ++i) pc::putch('-');
    pc::putch('+');
}

// Draws content into the box of size_x x size_y at (x, y), frame included;
// the frame is drawn in the attribute current on entry.
void draw_box(int x, int y, int size_x, int size_y, const char* content, G_BOOL_T add_border) {
    int box_attr = get_attribute();
    int inset = add_border ? 1 : 0;
    int width = add_border ? size_x - 4 : size_x;
    int rows = add_border ? size_y - 2 : size_y;
    if (add_border) draw_frame_row(x, y, size_x);
    const unsigned char* p = reinterpret_cast<const unsigned char*>(content);
    for (int row = 0; row < rows; ++row) {
        pc::gotoxy(x, y + inset + row);
        if (add_border) draw_frame_piece("%c ", box_attr);
        draw_text_line(&p, width);
        if (add_border) draw_frame_piece(" %c", box_attr);
        if (*p == TUI_NEWLINE) ++p;
    }
    if (add_border) {
        pc::textattr(box_attr);
        draw_frame_row(x, y + size_y - 1, size_x);
    }
    tui_flush();
}

// Writes a space in the current attribute into every cell of the rectangle.
void del_box(int x, int y, int size_x, int size_y) {
    for (int row = 0; row < size_y; ++row)
        for (int col = 0; col < size_x; ++col) {
            pc::gotoxy(x + col, y + row);
            pc::putch(' ');
        }
}

// Size of the box of msg, frame included when add_border.
void box_size(int* size_x, int* size_y, const char* msg, G_BOOL_T add_border) {
    calc_box_size(size_x, size_y, msg);
    if (add_border) {
        *size_x += 4;
        *size_y += 2;
    }
}

// The start of drawing and erasing a box: the caller's text and place are
// checked, the attribute is set to the box's colours, and the box's size
// (frame included) is measured.
void begin_box(int x, int y, int color, int bkcolor, const char* msg, G_BOOL_T add_border,
               int* size_x, int* size_y) {
    PC_ASSERT(msg != 0);
    PC_ASSERT(x > 0);
    PC_ASSERT(y > 0);
    tui_set_attr(0, color, bkcolor);
    box_size(size_x, size_y, msg, add_border);
}

// Opens a window for the framed box of text s centred on the screen (the
// remainders of the halving discarded) and draws s in it; *x, *y receive the
// box's top-left cell.
WINDOW_T* open_centred_box(const char* s, int color, int bkcolor, int* x, int* y) {
    int size_x, size_y;
    box_size(&size_x, &size_y, s, TRUE);
    *x = (pc::SCREEN_W - size_x) / 2;
    *y = (pc::SCREEN_H - size_y) / 2;
    WINDOW_T* w = tui_create_win(*x, *y, size_x, size_y, color, bkcolor, ' ');
    draw_box(*x, *y, size_x, size_y, s, TRUE);
    return w;
}

// The framed box of msg, centred, in a window the caller closes.
WINDOW_T* tui_draw_message(const char* msg, int color, int bkcolor) {
    PC_ASSERT(msg != 0);
    int x, y;
    return open_centred_box(msg, color, bkcolor, &x, &y);
}

// ---- key waits ---------------------------------------------------------------

// True when code c is one of the characters of s (its zero is no member).
bool in_key_set(int c, const char* s) {
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(s); *p; ++p)
        if (*p == c) return true;
    return false;
}

// Returns the first key code listed in s, examining waiting keys first and
// dropping every other code; polls every 2 ticks.
int tui_wait_for_key(const char* s) {
    for (;;) {
        while (pc::kbhit()) {
            int c = pc::getch();
            if (in_key_set(c, s)) return c;
        }
        w_wait_polling(2, W_NO_LIMIT);
    }
}

// Drops the keys already waiting, then waits for one new key and drops it,
// an extended key whole (its 0 and its scan code): a scan code left behind
// would reach the next reader as a letter (the down arrow as P).
void tui_wait_for_any_key() {
    while (pc::kbhit()) pc::getch();
    while (!pc::kbhit()) w_wait_polling(2, W_NO_LIMIT);
    if (pc::getch() == 0 && pc::kbhit()) pc::getch();
}

// ---- text input --------------------------------------------------------------

struct input_line {
    char* buff;
    size_t limit;  // characters accepted at most
    int x, y;      // where the text is echoed
    int bkcolor;
};

// Echoes the text in white, with a trailing space that wipes a dropped one.
void echo(const input_line& in, bool wipe) {
    tui_set_attr(0, DIALOG_TEXT, in.bkcolor);
    pc::gotoxy(in.x, in.y);
    pc::cprintf(wipe ? "%s " : "%s", in.buff);
    tui_flush();
}

// Acts on one key code: Backspace drops the last character, codes 32..255
// are appended while there is room, everything else is dropped. The caller
// has already taken extended keys out.
void input_key(input_line& in, int c) {
    size_t n = std::strlen(in.buff);
    if (c == pc::key::BACKSPACE) {
        if (n == 0) return;
        in.buff[n - 1] = 0;
        echo(in, true);
    } else if (c > 31 && c < 256 && n < in.limit) {
        in.buff[n] = static_cast<char>(c);
        in.buff[n + 1] = 0;
        echo(in, false);
    }
}

// Reads passes of waiting keys, a two-tick wait after each, until a pass
// whose last code was Enter. Until then a wait is followed by nothing but
// another pass, so the host may sleep until a key comes; the wait after
// Enter is a plain one. An extended key (0 and its scan code) is dropped
// whole, so arrows and function keys type nothing.
void read_input(input_line& in) {
    int last = -1;
    for (;;) {
        while (pc::kbhit()) {
            last = pc::getch();
            if (last == 0) {
                if (pc::kbhit()) pc::getch();
                continue;
            }
            input_key(in, last);
        }
        if (last == pc::key::ENTER) break;
        w_wait_polling(2, W_NO_LIMIT);
    }
    w_wait(2);
}

// Bytes for the saved cells of a size_x x size_y window. A rectangle larger
// than the screen, empty or negative is refused by gettext, so the count is
// bounded by the screen and never zero.
size_t saved_bytes(int size_x, int size_y) {
    if (size_x < 1 || size_y < 1) return 2;
    size_t w = size_x < pc::SCREEN_W ? size_t(size_x) : size_t(pc::SCREEN_W);
    size_t h = size_y < pc::SCREEN_H ? size_t(size_y) : size_t(pc::SCREEN_H);
    return w * h * 2;
}

}  // namespace

// ---- windows and attributes ----------------------------------------------------

void tui_set_attr(int blink, int color, int bkcolor) { pc::textattr(bkcolor * 16 + color + blink); }

void tui_flush(void) { pc::gotoxy(1, pc::SCREEN_H); }

void tui_cls_win(WINDOW_T* w, G_BOOL_T incl_status_line) {
    PC_ASSERT(w != 0);
    int rows = incl_status_line ? w->size_y : w->size_y - 1;
    tui_set_attr(0, w->color, w->bkcolor);
    for (int row = 0; row < rows; ++row) {
        pc::gotoxy(w->x, w->y + row);
        for (int col = 0; col < w->size_x; ++col) pc::putch(static_cast<unsigned char>(w->bkchar));
    }
    tui_flush();
}

WINDOW_T* tui_create_win(int x, int y, int size_x, int size_y, int color, int bkcolor,
                         char bkchar) {
    WINDOW_T* w = static_cast<WINDOW_T*>(std::malloc(sizeof(WINDOW_T)));
    PC_ASSERT(w != 0);
    *w = WINDOW_T{static_cast<int16_t>(x),
                  static_cast<int16_t>(y),
                  static_cast<int16_t>(size_x),
                  static_cast<int16_t>(size_y),
                  static_cast<int16_t>(color),
                  static_cast<int16_t>(bkcolor),
                  bkchar,
                  nullptr};
    w->old_content = static_cast<unsigned char*>(std::malloc(saved_bytes(size_x, size_y)));
    PC_ASSERT(w->old_content != 0);
    // The arguments, not the 16-bit fields: a rectangle they cannot hold is
    // off the screen and refused here.
    int i = pc::gettext(x, y, x + size_x - 1, y + size_y - 1, w->old_content);
    PC_ASSERT(i != 0);
    tui_cls_win(w, TRUE);
    return w;
}

void tui_delete_win(WINDOW_T* w) {
    if (!w) return;
    if (w->old_content) {
        int i = pc::puttext(w->x, w->y, w->x + w->size_x - 1, w->y + w->size_y - 1, w->old_content);
        PC_ASSERT(i != 0);
        std::free(w->old_content);
        w->old_content = nullptr;
    }
    std::free(w);
}

// ---- boxes ---------------------------------------------------------------------

void tui_text_size(int* size_x, int* size_y, const char* content) {
    PC_ASSERT(content != 0);
    int width = 0, height = 1, line = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(content); *p; ++p) {
        if (*p == TUI_ESCAPE) {
            if (p[1] == 0) break;  // a trailing escape ends the text
            ++p;
        } else if (*p == TUI_NEWLINE) {
            ++height;
            line = 0;
        } else if (++line > width) {
            width = line;
        }
    }
    *size_x = width;
    *size_y = height;
}

void tui_draw_box(int x, int y, int color, int bkcolor, const char* msg, G_BOOL_T add_border) {
    int size_x, size_y;
    begin_box(x, y, color, bkcolor, msg, add_border, &size_x, &size_y);
    draw_box(x, y, size_x, size_y, msg, add_border);
}

void tui_del_box(int x, int y, int color, int bkcolor, const char* msg, G_BOOL_T add_border) {
    int size_x, size_y;
    begin_box(x, y, color, bkcolor, msg, add_border, &size_x, &size_y);
    del_box(x, y, size_x, size_y);
    tui_flush();
}

// ---- dialogs -------------------------------------------------------------------

void tui_message(const char* msg, int color, int bkcolor) {
    WINDOW_T* w = tui_draw_message(msg, color, bkcolor);
    tui_wait_for_any_key();
    tui_delete_win(w);
}

G_BOOL_T tui_confirm(const char* msg, int color, int bkcolor) {
    WINDOW_T* w = tui_draw_message(msg, color, bkcolor);
    int c = tui_wait_for_key("yYnN");
    tui_delete_win(w);
    return c == 'y' || c == 'Y' ? TRUE : FALSE;
}

int tui_option(const char* msg, const char* options, int color, int bkcolor) {
    WINDOW_T* w = tui_draw_message(msg, color, bkcolor);
    int c = tui_wait_for_key(options);
    tui_delete_win(w);
    return c;
}

void tui_input(const char* msg, char* buff, unsigned int len, int color, int bkcolor) {
    PC_ASSERT(msg != 0);
    PC_ASSERT(buff != 0);
    PC_ASSERT(len > 0);
    // Formatted in a buffer of its exact size, so an overlong message is
    // caught by the length check rather than written past a fixed array.
    std::vector<char> text(std::strlen(msg) + 4);
    std::snprintf(text.data(), text.size(), "\n%s\n\n", msg);
    const char* s = text.data();
    PC_ASSERT(strlen(s) < 256);
    int x, y;
    WINDOW_T* w = open_centred_box(s, color, bkcolor, &x, &y);
    buff[0] = 0;
    input_line in{buff, len - 1, x + 2, y + 3, bkcolor};
    pc::set_reading_text(true);
    read_input(in);
    pc::set_reading_text(false);
    tui_delete_win(w);
}
