// MAIN_TCX: the playfield rendering hooks. The only place where the
// playfield's contents reach the screen.
//
// Grid cell (x, y) is two screen columns wide at column
// origin_x + 2 * element_size * x, row origin_y + element_size * y. Every
// hook positions the cursor (and sets its colour) itself and parks the
// cursor at column 1, row 25 afterwards.
#include "app/main_tcx.h"
#include "pc/pc.h"

namespace {

constexpr int full_block = 219;

void goto_cell(const STACKLE_T* s, int x, int y) {
    pc::gotoxy(s->origin_x + 2 * s->element_size * x, s->origin_y + s->element_size * y);
}

}  // namespace

// Draws a block in its colour (block games) or a white digit and a blank
// (Sumble), on the background of the current attribute.
void m_put_mesh_pixel(STACKLE_T* stackle_p, int x, int y, int color) {
    goto_cell(stackle_p, x, y);
    if (stackle_p->game == STACKLE || stackle_p->game == CRAZLE) {
        pc::textcolor(color_vec[color]);
        pc::cprintf("%c%c", full_block, full_block);
    } else {
        pc::textcolor(15);
        pc::cprintf("%d ", color);
    }
    tui_flush();
}

// Writes two blanks that keep the attributes the cells already had.
void m_empty_mesh_pixel(STACKLE_T* stackle_p, int x, int y) {
    goto_cell(stackle_p, x, y);
    pc::write_plain("  ");
    tui_flush();
}

// Keeps the music and the decorations going while rows are removed.
void m_line_destroyed(void) { w_wait(0); }
