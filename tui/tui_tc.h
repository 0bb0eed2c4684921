// TUI_TC: the text UI. Windows that save and restore what they cover, boxes
// of coloured text, and the message, confirm, option and input dialogs.
//
// Coordinates are 1-based and absolute (columns 1..80, rows 1..25); nothing
// is clipped. A text attribute is foreground + 16 x background (+128 blink).
// Coloured text: lines separated by byte 10; byte 1 followed by an attribute
// byte switches the colour (that byte never ends a line, even when it is 10).
// Every operation that writes characters ends with tui_flush, which parks the
// cursor at column 1, row 25. Broken caller contracts are assertions.
#pragma once

#include <cstdint>

enum G_BOOL_T { FALSE = 0, TRUE = 1 };

// The two control bytes of coloured text.
constexpr char TUI_ESCAPE = 1;    // followed by the attribute byte to switch to
constexpr char TUI_NEWLINE = 10;  // ends a line

typedef struct {
    int16_t x, y;                // column and row of the top-left cell
    int16_t size_x, size_y;      // width and height
    int16_t color, bkcolor;      // colours of the fill
    char bkchar;                 // fill character
    unsigned char* old_content;  // saved cells (gettext layout), null once put back
} WINDOW_T;

// ---- windows and attributes ----
// Saves the rectangle's cells, fills it with bkchar in color on bkcolor and
// returns the window; a rectangle not wholly on the screen is an assertion.
WINDOW_T* tui_create_win(int x, int y, int size_x, int size_y, int color, int bkcolor, char bkchar);
// Puts the saved cells back and frees the window; null is ignored.
void tui_delete_win(WINDOW_T* w);
// Fills the window again; with FALSE its bottom row (the status line) is kept.
void tui_cls_win(WINDOW_T* w, G_BOOL_T incl_status_line);
// Parks the cursor at column 1, row 25.
void tui_flush(void);
// Sets the attribute bkcolor * 16 + color + blink (blink 0 or 128), unchecked.
void tui_set_attr(int blink, int color, int bkcolor);

// ---- boxes ----
// Measures a coloured text: *size_x is its longest line in characters
// (escapes and their attribute bytes not counted), *size_y its lines. A null
// text is an assertion.
void tui_text_size(int* size_x, int* size_y, const char* content);
// Draws msg with its top-left cell at (x, y), starting in color on bkcolor;
// every cell of the box is written, lines padded with spaces in the attribute
// in force at their end. A frame adds 4 columns and 2 rows in the box colours.
void tui_draw_box(int x, int y, int color, int bkcolor, const char* msg, G_BOOL_T add_border);
// Writes a space in color on bkcolor into every cell that box would cover.
void tui_del_box(int x, int y, int color, int bkcolor, const char* msg, G_BOOL_T add_border);

// ---- dialogs (jobs keep running while they wait) ----
// Each shows msg framed and centred in a window, waits, closes the window.
// Waits for a new key and takes it, an extended key whole; keys typed
// before it opened are dropped.
void tui_message(const char* msg, int color, int bkcolor);
// Waits for y, Y (TRUE) or n, N (FALSE), typed-ahead keys included.
G_BOOL_T tui_confirm(const char* msg, int color, int bkcolor);
// Waits for a code listed in options and returns it.
int tui_option(const char* msg, const char* options, int color, int bkcolor);
// Reads a line of codes 32..255 into buff (len bytes, len > 0, at most
// len - 1 characters, always zero-terminated) until Enter; extended keys
// type nothing.
void tui_input(const char* msg, char* buff, unsigned int len, int color, int bkcolor);
