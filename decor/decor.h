// Screen decoration: the picture catalogue, the credits ticker and the four
// screen animations.
//
// Pictures are coloured texts (see tui/tui_tc.h) without leading or
// trailing newline, drawn with base colour 7 on 0 and no border. The jobs
// follow the scheduler's contract (wait/wait_tc.h); each sets its own
// attribute and cursor before drawing and ends with tui_flush.
#pragma once

#include <cstdint>

#include "wait/wait_tc.h"

// ---- the picture catalogue ----
extern const char* const gfx_kvirbel;
extern const char* const gfx_stackle;
extern const char* const gfx_sumble;
extern const char* const gfx_crazle;
extern const char* const gfx_bird_03;
extern const char* const gfx_bird_06;
extern const char* const gfx_bird_08;
extern const char* const gfx_bird_09;
extern const char* const gfx_bird_10;
extern const char* const gfx_bird_11;
extern const char* const gfx_owl_02;
extern const char* const gfx_owl_03;
extern const char* const gfx_owl_04;
extern const char* const gfx_mush_01;
extern const char* const gfx_witch_01;
extern const char* const gfx_rabbit_01;
extern const char* const gfx_rabbit_02;
extern const char* const gfx_rabbit_03;
extern const char* const gfx_rabbit_031;
extern const char* const gfx_rabbit_04;
extern const char* const gfx_rabbit_041;
extern const char* const gfx_rabbit_05;
extern const char* const gfx_plant_03;
extern const char* const gfx_plant_04;
extern const char* const gfx_butter_02;
extern const char* const gfx_butter_03;
extern const char* const gfx_bee_01;
extern const char* const gfx_bee_02;
extern const char* const gfx_bee_04;
extern const char* const gfx_spray_01;
extern const char* const gfx_spray_02;

// The catalogue as one table, in the order above: every picture once, by
// the name the code gives it. The count is the table's length.
typedef struct {
    const char* name;  // "gfx_owl_02"
    const char* text;
} GFX_PICTURE_T;
extern const GFX_PICTURE_T gfx_pictures[];
extern const int GFX_PICTURE_COUNT;
// The picture called name, with or without its "gfx_" prefix, or null.
const char* gfx_find(const char* name);

// ---- the texts around the pictures (single-line, printable, no escapes) ----
extern const char* const sig_birds;      // main menu, beside the branch birds
extern const char* const author_credit;  // main menu, one line
extern const char* const sig_witch;      // Sumble screen
extern const char* const sig_rabbits;    // Stackle screen
// Goodbye gallery, one per picture in gallery order.
extern const char* const sig_bird_06;
extern const char* const sig_owl_03;
extern const char* const sig_owl_02;
extern const char* const sig_bird_03;
extern const char* const sig_butter_02;
extern const char* const sig_butter_03;
extern const char* const sig_rabbit_05;
extern const char* const sig_mush_01;
extern const char* const sig_bee_02;
extern const char* const sig_bee_04;
extern const char* const sig_spray;
// The credits paragraph of the ticker: 890 printable characters, one line.
extern const char* const floating_text;

// ---- supplied by the application ----
// The status panel's modes: REFRESH redraws a changed score and answers 1
// when it changed; RESET shows the panel and answers 1; SHOW shows it, HIDE
// blanks it, both answering 0. Any other value draws nothing and answers 0.
enum SCORE_MODE { SCORE_REFRESH = 0, SCORE_RESET = 1, SCORE_SHOW = 2, SCORE_HIDE = 3 };
// The Crazle animation hides the panel under the spray can and shows it again.
int update_score(int reset);

// ---- jobs ----
// The credits ticker on row 25, columns 5 to 74; always returns 0.
int32_t draw_floating_text(W_ACTION a);
int32_t animate_scr_main(W_ACTION a);
int32_t animate_scr_sumble(W_ACTION a);
int32_t animate_scr_stackle(W_ACTION a);
int32_t animate_scr_crazle(W_ACTION a);
