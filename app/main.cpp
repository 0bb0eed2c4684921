// MAIN_TCX: program entry and game loop, and the state the screens share.
//
// Start-up order: the main window saves the screen, the generator is seeded
// once, the credits ticker runs as j2 for the whole run. The menu loop plays
// one game per pass; the game loop makes one engine step per pass. Jobs are
// unregistered and the speaker silenced in a fixed order at game end and at
// program end, and the main window gives the screen back.
#include "app/main_tcx.h"

#include "decor/decor.h"
#include "pc/pc.h"

STACKLE_T stackle;
WINDOW_T* mainw;
JOB_T* j2;
JOB_T* j3;
JOB_T* j4;
int16_t play_sound;
int16_t score_x, score_y;
SND_SONG song;
const int color_vec[9] = {9, 10, 11, 12, 13, 14, 15, 0, 1};
T_SCORE score_table[5];
int16_t main_tcx::_delay;

namespace {

constexpr int min_step_delay = 3;

// The step delay for a score: one tick less per full 20 points, never
// below three ticks.
int step_delay(int score) {
    int d = main_tcx::_delay - score / 20;
    return d < min_step_delay ? min_step_delay : d;
}

void unregister(JOB_T*& j) {
    if (!j) return;
    w_unregister_job(j);
    j = nullptr;
}

// The one-tick wait after a poll of the keyboard, the fall step having
// left more polls to go: nothing but polling happens before then, so the
// host may sleep through them. Returns the polls that passed (one, on a host
// that steps tick by tick).
int32_t poll_wait(int32_t left) {
    int32_t before = pc::clock();
    w_wait_polling(1, before + left);
    return pc::clock() - before;
}

// Plays the game created by the menu until a new brick has no room or the
// player quits; returns the last result of player input (-1: quit).
int play_game() {
    int delay = main_tcx::_delay;
    if (play_sound == 1) {
        j3 = w_register_job(6, 1, snd_play_sound);
        w_bind_handle(j3, &j3);
    }
    int input = 0, go = 0;
    do {
        for (int32_t i = 0; i < delay;) {
            input = process_user_input();
            if (input == -1) break;
            i += poll_wait(delay - i);
        }
        go = t_go(&stackle);
        if (update_score(SCORE_REFRESH) == 1) delay = step_delay(stackle.score);
    } while (go != -1 && input != -1);
    return input;
}

void end_game(int input) {
    t_delete_game(&stackle);
    if (j3) {
        unregister(j3);
        snd_speaker(0);
    }
    unregister(j4);
    if (input != -1) {
        tui_message("\n\x01\x0fGAME OVER\n", DIALOG_COLOR, DIALOG_BK_COLOR);
        show_score(stackle.score);
    }
}

void start_message() {
    if (j4) j4->run(PAUSE);
    tui_message("\n\x01\x0f Press any key to start \n", DIALOG_COLOR, DIALOG_BK_COLOR);
    if (j4) j4->run(UNPAUSE);
}

}  // namespace

int kvirbel_main(void) {
    mainw = tui_create_win(1, 1, 80, 25, 7, 0, ' ');
    pc::srand(static_cast<unsigned>(pc::time() % 37));
    j2 = w_register_job(4, -1, draw_floating_text);
    j3 = nullptr;
    j4 = nullptr;
    play_sound = 1;

    while (draw_mainscreen(&stackle) != 0) {
        variant_of(stackle.game).draw_screen();
        start_message();
        end_game(play_game());
    }

    unregister(j3);
    unregister(j4);
    snd_speaker(0);
    draw_goodbye();
    w_unregister_job(j2);
    j2 = nullptr;
    tui_delete_win(mainw);
    mainw = nullptr;
    return 0;
}
