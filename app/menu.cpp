// MAIN_TCX: the main menu and the set-up of the chosen game.
//
// The background is drawn once per call; after a sound toggle only the menu
// is shown again. The animation job is registered anew before every showing
// of the menu and removed as soon as it has its answer. Esc in a Crazle
// question draws the main screen anew and shows the menu again, the menu
// tune playing on. On return no tune and no animation job is registered and
// the speaker is off.
#include <cstring>
#include <string>

#include "app/format.h"
#include "app/main_tcx.h"
#include "decor/decor.h"
#include "pc/keys.h"
#include "pc/pc.h"

namespace {

// The menu in white: a line " K) Name " per game, blank lines between,
// then the sound switch and quit.
std::string menu_text() {
    std::string text = "\x01\x0f\n";
    for (const VARIANT_T& v : variants) text += format_text(" %c) %s \n\n", v.menu_key, v.name);
    return text + format_text(" S) Sound: %s \n\n Q) Quit \n", play_sound == 0 ? "off" : "on");
}

// The keys the menu takes: each game's, then S and Q in either case.
std::string menu_keys() {
    std::string keys;
    for (const VARIANT_T& v : variants) keys += v.menu_key;
    return keys + "SsQq";
}

void draw_branch_line() {
    tui_set_attr(0, 6, 0);
    pc::gotoxy(23, 14);
    for (int i = 0; i < 34; ++i) pc::putch('=');
}

void draw_background() {
    tui_cls_win(mainw, FALSE);
    tui_draw_box(15, 1, 7, 0, gfx_kvirbel, FALSE);
    draw_branch_line();
    tui_draw_box(5, 12, 7, 0, gfx_bird_08, FALSE);
    tui_draw_box(13, 9, 7, 0, gfx_bird_10, FALSE);
    tui_draw_box(57, 9, 7, 0, gfx_bird_11, FALSE);
    tui_draw_box(67, 12, 7, 0, gfx_bird_09, FALSE);
    tui_draw_box(54, 15, 6, 0, sig_birds, FALSE);
    tui_draw_box(17, 22, 10, 0, author_credit, FALSE);
}

void start_menu_tune() {
    song.duration = 17;
    song.rest = TUNE_REST;
    song.song = s2;
    snd_setsong(&song);
    j3 = w_register_job(6, 1, snd_play_sound);
    w_bind_handle(j3, &j3);
}

void stop_tune() {
    w_unregister_job(j3);
    j3 = nullptr;
    snd_speaker(0);
}

// Shows the menu with the animation running and returns the key chosen.
int show_menu() {
    std::string text = menu_text();
    const char* buff = text.c_str();
    PC_ASSERT(strlen(buff) < 512);
    j4 = w_register_job(18, -1, animate_scr_main);
    int key = tui_option(buff, menu_keys().c_str(), DIALOG_COLOR, DIALOG_BK_COLOR);
    w_unregister_job(j4);
    j4 = nullptr;
    return key;
}

struct choice {
    GAME_T game;
    int wide;
    int seg;
};

// The two Crazle questions. Returns false when the player pressed Esc in
// either of them: no game is chosen and the menu comes back.
bool ask_shape(GAME_T game, choice& c) {
    int size = tui_option("\n\x01\x0f Brick size? (1..9) \n", "123456789\x1b", DIALOG_COLOR,
                          DIALOG_BK_COLOR);
    if (size == pc::key::ESC) return false;
    int grid = tui_option("\n\x01\x0f (S)tandard grid or (D)ouble wide? \n", "sSdD\x1b",
                          DIALOG_COLOR, DIALOG_BK_COLOR);
    if (grid == pc::key::ESC) return false;
    c = choice{game, (grid == 's' || grid == 'S') ? 10 : 20, size - '0'};
    return true;
}

// The game a variant sets up, with its base delay in _delay; false when the
// player turned back from the questions.
bool set_up(const VARIANT_T& v, choice& c) {
    if (!v.asks_shape) {
        c = choice{v.game, v.grid_width, v.brick_size};
    } else if (!ask_shape(v.game, c)) {
        return false;
    }
    main_tcx::_delay = c.seg >= BIG_BRICK ? v.delay_big : v.delay;
    return true;
}

}  // namespace

int draw_mainscreen(STACKLE_T* t) {
    int ret = -1;
    bool menu_only = false;
    choice chosen{SUMBLE, 10, 1};
    while (ret == -1) {
        if (!menu_only) {
            draw_background();
            menu_only = true;
        }
        if (play_sound == 1 && !j3) start_menu_tune();
        if (play_sound == 0 && j3) stop_tune();
        int key = show_menu();
        if (const VARIANT_T* v = variant_for_key(key)) {
            if (!set_up(*v, chosen)) {
                menu_only = false;  // the whole main screen again; the tune goes on
                continue;
            }
            ret = 1;
        } else if (key == 'S' || key == 's') {
            play_sound = play_sound == 0 ? 1 : 0;
        } else {
            ret = 0;
        }
    }
    if (j3) stop_tune();
    if (ret == 1) t_create_game(t, chosen.game, chosen.wide, GRID_HEIGHT, chosen.seg);
    return ret;
}
