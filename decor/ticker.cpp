// The credits ticker: a job that creeps floating_text from right to left
// along the field of row 25, columns 5 to 74, one column per call.
//
// Invariant: only the 70 cells of the field are ever written; every cell
// already there moves left with its own character and attribute and falls
// off at column 5. A pass is the text followed by 70 blanks, then one call
// that clears the field and starts over.
#include <cstdint>

#include "decor/decor.h"
#include "pc/pc.h"
#include "tui/tui_tc.h"

namespace {

constexpr int row = 25;
constexpr int first_col = 5;
constexpr int last_col = 74;
constexpr int field_w = last_col - first_col + 1;

// The ticker's own state, kept between calls.
struct ticker_state {
    const char* p = nullptr;         // next character to bring in; null: no pass running
    int i = 0;                       // blanks brought in since the text ran out
    char b[(field_w - 1) * 2] = {};  // the cells that move at each step
};

ticker_state ticker;

// Blanks the field in light grey and points at the start of the text.
void start_pass() {
    tui_set_attr(0, 7, 0);
    pc::gotoxy(first_col, row);
    for (int k = 0; k < field_w; ++k) pc::putch(' ');
    ticker.p = floating_text;
    ticker.i = 0;
}

// Moves the field one column left, keeping each cell's attribute.
void shift_field() {
    int got = pc::gettext(first_col + 1, row, last_col, row, ticker.b);
    PC_ASSERT(got != 0);
    int put = pc::puttext(first_col, row, last_col - 1, row, ticker.b);
    PC_ASSERT(put != 0);
}

// Writes the next character (or, once the text is out, a blank) at column
// 74; after the 70th blank the pass is over.
void bring_in() {
    pc::gotoxy(last_col, row);
    if (*ticker.p == '\0') {
        pc::putch(' ');
        if (++ticker.i == field_w) {
            ticker.p = nullptr;
            ticker.i = 0;
        }
    } else {
        pc::putch(static_cast<unsigned char>(*ticker.p++));
    }
}

void step() {
    pc::gotoxy(first_col, row);
    tui_set_attr(0, 8, 0);
    shift_field();
    bring_in();
    tui_flush();
}

}  // namespace

int32_t draw_floating_text(W_ACTION a) {
    if (a == RESET || ticker.p == nullptr) {
        start_pass();
        return 0;
    }
    if (a == RUN) step();
    return 0;
}
