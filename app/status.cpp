// MAIN_TCX: the status panel beside the playfield and the player's keys.
//
// The panel is five rows of ten columns at (score_x, score_y); its second
// row is never written. update_score records the score it saw in every
// mode. process_user_input drains the keyboard; pausing a job is done by
// calling its function directly, and a handle that is null is skipped.
#include <initializer_list>

#include "app/keys.h"
#include "app/main_tcx.h"
#include "pc/pc.h"

namespace {

int hidden = 0;      // 1 while the panel is blanked out
int last_score = 0;  // stackle.score at the previous call

constexpr const char* blank_line = "          ";

void draw_panel() {
    tui_set_attr(0, 15, 0);
    pc::gotoxy(score_x, score_y);
    pc::cprintf("Score: %3d", stackle.score);
    pc::gotoxy(score_x, score_y + 2);
    pc::cprintf("Pause .. P");
    pc::gotoxy(score_x, score_y + 3);
    pc::cprintf("Quit  .. Q");
    pc::gotoxy(score_x, score_y + 4);
    pc::cprintf("Help  .. H");
    tui_flush();
}

void blank_panel() {
    tui_set_attr(0, 15, 0);
    for (int row : {0, 2, 3, 4}) {
        pc::gotoxy(score_x, score_y + row);
        pc::cprintf("%s", blank_line);
    }
    tui_flush();
}

void notify(JOB_T* j, W_ACTION a) {
    if (j) j->run(a);
}

void pause_jobs() {
    notify(j3, PAUSE);
    notify(j4, PAUSE);
}

void unpause_jobs() {
    notify(j3, UNPAUSE);
    notify(j4, UNPAUSE);
}

// The hard drop: down row by row, letting due jobs run between rows.
void drop_brick() {
    while (t_move_down(&stackle) == 0) w_wait(0);
}

void show_help() {
    notify(j4, PAUSE);
    tui_message(variant_of(stackle.game).help, DIALOG_COLOR, DIALOG_BK_COLOR);
    notify(j4, UNPAUSE);
}

void pause_game() {
    pause_jobs();
    tui_message("\n\x01\x0fPaused\n", DIALOG_COLOR, DIALOG_BK_COLOR);
    unpause_jobs();
}

// -1 when the player confirmed quitting (the hall of fame has then been
// shown), else 0.
int offer_quit() {
    pause_jobs();
    int result = 0;
    if (tui_confirm("\n\x01\x0fQuit game? (Y/N)\n", DIALOG_COLOR, DIALOG_BK_COLOR) == TRUE) {
        show_score(stackle.score);
        result = -1;
    }
    unpause_jobs();
    return result;
}

// Acts on a key of the game; -1 when the player confirmed quitting, else 0.
int act(KEY_ACTION action) {
    switch (action) {
    case KEY_MOVE_LEFT: t_move_left(&stackle); break;
    case KEY_MOVE_RIGHT: t_move_right(&stackle); break;
    case KEY_TURN: t_rotate(&stackle, 1); break;
    case KEY_DROP: drop_brick(); break;
    case KEY_HELP: show_help(); break;
    case KEY_PAUSE: pause_game(); break;
    case KEY_QUIT: return offer_quit();
    case KEY_NONE: break;
    }
    return 0;
}

}  // namespace

int update_score(int reset) {
    int result = 0;
    bool draw = false, blank = false;
    switch (reset) {
    case SCORE_REFRESH:
        if (stackle.score != last_score) {
            result = 1;
            draw = hidden == 0;
        }
        break;
    case SCORE_RESET:
        hidden = 0;
        draw = true;
        result = 1;
        break;
    case SCORE_SHOW:
        hidden = 0;
        draw = true;
        break;
    case SCORE_HIDE:
        hidden = 1;
        blank = true;
        break;
    default: break;
    }
    last_score = stackle.score;
    if (draw) draw_panel();
    if (blank) blank_panel();
    return result;
}

// Keys typed ahead are handled in one call, in the order typed. Once the
// player has confirmed quitting, the keys still waiting are left for the
// next reader: the finished game takes no more moves, and its score is
// never offered to the hall of fame twice.
int process_user_input(void) {
    while (pc::kbhit()) {
        int c = pc::getch();
        int scan = c == 0 ? pc::getch() : 0;
        const KEY_T* k = find_key(c, scan);
        if (k && act(k->game) == -1) return -1;
    }
    return 0;
}
