// MAIN_TCX: the application shell. Program entry and game loop, the
// playfield rendering hooks, the status panel and player input, the main
// menu, the game screens, the hall of fame and the goodbye screen, with the
// state that these screens share.
//
// One thread: every background activity (ticker, tune, animation) runs as a
// job inside the scheduler's waits. Screens clear rows 1 to 24 through
// mainw; row 25 belongs to the credits ticker.
#pragma once

#include <cstdint>

#include "decor/decor.h"
#include "engine/stackle.h"
#include "sound/sound_tc.h"
#include "tui/tui_tc.h"
#include "wait/wait_tc.h"

// ---- shared state ----
extern STACKLE_T stackle;         // the game being played
extern WINDOW_T* mainw;           // the full-screen main window
extern JOB_T* j2;                 // the credits ticker, for the whole run
extern JOB_T* j3;                 // the tune player, or null
extern JOB_T* j4;                 // the animation of the screen shown, or null
extern int16_t play_sound;        // 1 sound on, 0 off
extern int16_t score_x, score_y;  // top-left cell of the status panel
extern SND_SONG song;             // the tune handed to the player
extern const int color_vec[9];    // block colour index -> console colour
// The base delay: ticks per fall step at score 0, set by the menu for the
// game it creates. In a namespace, as a name that starts with an underscore
// is reserved at global scope.
namespace main_tcx {
extern int16_t _delay;
}
// Every dialog of the application: a light cyan frame on black.
constexpr int DIALOG_COLOR = 11;
constexpr int DIALOG_BK_COLOR = 0;

// A hall-of-fame entry: a name of at most 9 characters ended by a zero byte
// within the field, and a score.
typedef struct {
    char name[10];
    int16_t score;
} T_SCORE;
extern T_SCORE score_table[5];

// The help texts of the h key.
extern const char* const sumble_help;
extern const char* const stackle_help;
extern const char* const crazle_help;

// The tunes: main menu, Sumble, Crazle, Stackle.
extern const SND_PLAY_NOTE s2[];
extern const SND_PLAY_NOTE s4[];
extern const SND_PLAY_NOTE s5[];
extern const SND_PLAY_NOTE s6[];

// ---- game variants ----
// One row per game of the main menu, holding everything that differs
// between them. Crazle asks its brick size and grid width (asks_shape);
// the others have theirs fixed here. Every grid is GRID_HEIGHT rows high and
// every playfield starts on row PLAYFIELD_ROW.
constexpr int GRID_HEIGHT = 20;
constexpr int PLAYFIELD_ROW = 3;
constexpr int BIG_BRICK = 5;       // bricks of this size or more get delay_big
constexpr int16_t TUNE_REST = 60;  // song.rest of every tune
typedef struct {
    GAME_T game;
    const char* name;                // as the main menu lists it
    char menu_key;                   // the main menu's choice
    bool asks_shape;                 // brick size and grid width are asked
    int16_t brick_size, grid_width;  // when not asked
    int16_t delay, delay_big;        // base ticks per fall step; delay_big for big bricks
    const char* help;                // the text of the h key
    // The hall-of-fame file; when the shape is asked, a format of the brick
    // size (%d) and "s" or "d" for the standard or double-wide grid (%s).
    const char* table_file;
    void (*draw_screen)(void);  // the game's screen, below
    int16_t origin_x;           // playfield column
    int16_t score_x, score_y;   // the status panel
    const char* logo;           // the title at (1, 1)
    const SND_PLAY_NOTE* tune;  // the game's tune
    int16_t tempo;              // its song.duration: milliseconds per 128th
    JOB_FN animation;           // the screen's animation job
} VARIANT_T;

// The games in the order of the main menu.
constexpr int VARIANT_COUNT = 3;
extern const VARIANT_T variants[VARIANT_COUNT];
// The row of a game; every GAME_T has one.
const VARIANT_T& variant_of(GAME_T game);
// The row chosen by a main-menu key, or null.
const VARIANT_T* variant_for_key(int key);

// ---- the program ----
// The program's entry: menu loop and game loop; returns 0 when the player
// leaves through the menu.
int kvirbel_main(void);

// ---- status panel and player input ----
// update_score(SCORE_MODE) and its four modes are declared in decor/decor.h,
// whose animations call it.
// Handles every waiting key; -1 when the player confirmed quitting (the hall
// of fame has then been shown), else 0.
int process_user_input(void);

// ---- screens ----
// 1: a game was created in *t and _delay set; 0: quit. j3 and j4 are null on return.
int draw_mainscreen(STACKLE_T* t);
void draw_sumble(void);
void draw_stackle(void);
void draw_crazle(void);
void draw_goodbye(void);

// ---- hall of fame ----
void show_score(int my_score);
int cmp_score(const void* a, const void* b);
