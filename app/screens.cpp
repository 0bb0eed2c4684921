// MAIN_TCX: the three game screens and their help texts.
//
// A screen clears rows 1 to 24, places the playfield (origin, element size
// 1), draws the frame (no top edge), the title logo and the decorations in
// their order, puts the status panel in place, prepares the game's tune
// without registering it, and registers the screen's animation as j4.
#include "app/main_tcx.h"
#include "decor/decor.h"
#include "pc/pc.h"

// The help texts, one string piece per line of the box.
// clang-format off
const char* const sumble_help =
    "\x01\x0f\n"
    "The target of Sumble game is to put number\n"
    "above two others so that value of number at\n"
    "the top is sum of two underlying. If the sum\n"
    "of two lower is for ex. 14 you should put 4\n"
    "above them.\n"
    "\n"
    "For controls use arrows. By arrow up you can\n"
    "change value of falling number as to be\n"
    "completion to 10.\n";
const char* const stackle_help =
    "\x01\x0f\n"
    "The target of Stackle game is to fill and clear\n"
    "horizontal lines by manipulating of falling objects.\n"
    "Line is cleared at the moment when every square\n"
    "of the row is filled.\n"
    "\n"
    "For control of falling objects use arrows.\n";
const char* const crazle_help =
    "\x01\x0f\n"
    "The target of Crazle game is to fill and clear\n"
    "horizontal lines by manipulating of falling objects.\n"
    "Line is cleared at the moment when every square\n"
    "of the row is filled.\n"
    "\n"
    "For control of falling objects use arrows.\n";
// clang-format on

namespace {

void put_repeated(int c, int n) {
    for (int i = 0; i < n; ++i) pc::putch(c);
}

// The frame in light magenta: sides left and right of the playfield, a
// bottom edge, no top edge; the interior is blanked.
void draw_frame() {
    int w = 2 * stackle.element_size * stackle.grid_size_x;
    int h = stackle.element_size * stackle.grid_size_y;
    tui_set_attr(0, 13, 0);
    for (int r = 0; r < h; ++r) {
        pc::gotoxy(stackle.origin_x - 1, stackle.origin_y + r);
        pc::putch('|');
        put_repeated(' ', w);
        pc::putch('|');
    }
    pc::gotoxy(stackle.origin_x - 1, stackle.origin_y + h);
    pc::putch('+');
    put_repeated('-', w);
    pc::putch('+');
}

// Steps 1 to 4 common to the screens.
void begin_screen(const VARIANT_T& s) {
    tui_cls_win(mainw, FALSE);
    stackle.element_size = 1;
    stackle.origin_y = PLAYFIELD_ROW;
    stackle.origin_x = s.origin_x;
    tui_draw_box(1, 1, 7, 0, s.logo, FALSE);
    draw_frame();
}

void place_status_panel(const VARIANT_T& s) {
    score_x = s.score_x;
    score_y = s.score_y;
    update_score(SCORE_RESET);
}

// The tune is prepared only; the game loop registers the player.
void finish_screen(const VARIANT_T& s) {
    if (play_sound == 1 && !j3) {
        song.duration = s.tempo;
        song.rest = TUNE_REST;
        song.song = s.tune;
        snd_setsong(&song);
    }
    j4 = w_register_job(18, -1, s.animation);
}

void draw_line(int x, int y, int color, int c, int n) {
    tui_set_attr(0, color, 0);
    pc::gotoxy(x, y);
    put_repeated(c, n);
}

void picture(int x, int y, const char* gfx) { tui_draw_box(x, y, 7, 0, gfx, FALSE); }

}  // namespace

void draw_sumble(void) {
    const VARIANT_T& s = variant_of(SUMBLE);
    begin_screen(s);
    tui_set_attr(0, 7, 0);
    picture(69, 19, gfx_mush_01);
    picture(6, 8, gfx_witch_01);
    tui_draw_box(5, 23, 8, 0, sig_witch, FALSE);
    picture(35, 7, gfx_owl_03);
    picture(70, 3, gfx_owl_02);
    place_status_panel(s);
    finish_screen(s);
}

void draw_stackle(void) {
    const VARIANT_T& s = variant_of(STACKLE);
    begin_screen(s);
    draw_line(12, 11, 6, '=', 15);
    picture(4, 9, gfx_bird_08);
    picture(27, 9, gfx_bird_09);
    picture(17, 8, gfx_bird_06);
    draw_line(2, 23, 10, ',', 22);
    picture(2, 18, gfx_rabbit_01);
    picture(26, 18, gfx_rabbit_02);
    picture(12, 19, gfx_rabbit_03);
    picture(22, 19, gfx_rabbit_04);
    tui_draw_box(2, 24, 6, 0, sig_rabbits, FALSE);
    picture(62, 1, gfx_bird_03);
    place_status_panel(s);
    picture(62, 18, gfx_rabbit_05);
    finish_screen(s);
}

void draw_crazle(void) {
    const VARIANT_T& s = variant_of(CRAZLE);
    begin_screen(s);
    tui_set_attr(0, 7, 0);
    picture(2, 16, gfx_plant_03);
    if (stackle.grid_size_x == 10) {
        picture(63, 3, gfx_butter_02);
        picture(68, 8, gfx_butter_03);
        picture(62, 17, gfx_plant_04);
    }
    place_status_panel(s);
    finish_screen(s);
}
