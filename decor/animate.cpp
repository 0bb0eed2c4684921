// The screen animations: the blinking birds of the main menu, the witch's
// fire and the owls of Sumble, the rabbits and birds of Stackle, and the
// bee and the spray scene of Crazle. Each is a scheduler job with a step
// table.
//
// Invariants: a job draws only on RUN while not paused; the first call of
// any kind (and every RESET) puts it at step 0 without drawing; every
// complete scene leaves its pictures in their first frames and places and
// every rewritten cell holding the picture's own character and colour.
#include <cstddef>
#include <cstdint>

#include "decor/decor.h"
#include "pc/pc.h"
#include "tui/tui_tc.h"

namespace {

// ---- shared by the four jobs ----

struct anim_state {
    int step = -1;   // -1 until the first call, then the job's step
    int paused = 0;  // 1 between PAUSE and UNPAUSE
};

// Answers every call that is not a step to take: the first call and RESET
// restart the job (0), PAUSE and UNPAUSE answer idle, a RUN while paused 0.
// Returns true when the call is answered, with the answer in *out.
bool answered(anim_state& s, W_ACTION a, int32_t idle, int32_t* out) {
    if (a == RESET || s.step == -1) {
        s.step = 0;
        s.paused = 0;
        *out = 0;
        return true;
    }
    if (a == PAUSE) s.paused = 1;
    if (a == UNPAUSE) s.paused = 0;
    if (a != RUN) {
        *out = idle;
        return true;
    }
    if (s.paused == 1) {
        *out = 0;
        return true;
    }
    return false;
}

void put_char(int x, int y, char ch, int color) {
    tui_set_attr(0, color, 0);
    pc::gotoxy(x, y);
    pc::putch(static_cast<unsigned char>(ch));
}

void draw_pic(const char* pic, int x, int y) {
    PC_ASSERT(pic != 0);
    tui_draw_box(x, y, 7, 0, pic, FALSE);
}

void erase_pic(const char* pic, int x, int y) {
    PC_ASSERT(pic != 0);
    tui_del_box(x, y, 7, 0, pic, FALSE);
}

void end_step() {
    tui_set_attr(0, 7, 0);
    tui_flush();
}

// The driver of a job whose steps are a table of rows with a next step and
// a delay: step 0 draws nothing and picks the next step by choose(r) with
// r = rand() % choices; any other step in the table is drawn by draw, the
// attribute is set back to light grey and flushed, and the job goes to the
// row's next step after the row's delay. A step outside the table draws
// nothing and answers 18.
template <typename Step, size_t N>
int32_t run_steps(anim_state& s, W_ACTION a, const Step (&steps)[N], int choices,
                  int (*choose)(int), void (*draw)(const Step&)) {
    int32_t out;
    if (answered(s, a, 18, &out)) return out;
    if (s.step == 0) {
        s.step = choose(pc::rand() % choices);
        return 18;
    }
    if (s.step < 0 || s.step >= static_cast<int>(N)) return 18;
    const Step& row = steps[s.step];
    draw(row);
    end_step();
    s.step = row.next;
    return row.delay;
}

// One character written by a step.
struct char_write {
    int x, y;
    char ch;
    int color;
};

// ---- main menu: the two birds blink ----

struct blink_step {
    char_write w[3];
    int next;
    int32_t delay;
};

constexpr blink_step blink_steps[] = {
    {},
    {{{14, 10, '-', 15}, {16, 10, '-', 15}, {15, 11, 'v', 12}}, 2, 16},
    {{{14, 10, '.', 15}, {16, 10, '.', 15}, {15, 11, 'V', 12}}, 0, 18},
    {{{63, 10, '-', 15}, {65, 10, '-', 15}, {64, 11, 'v', 12}}, 4, 16},
    {{{63, 10, '.', 15}, {65, 10, '.', 15}, {64, 11, 'V', 12}}, 0, 18},
};

anim_state main_anim;

// r 1 picks the left bird, 2 the right one; anything else waits.
int main_choice(int r) { return r == 1 ? 1 : r == 2 ? 3 : 0; }

void main_draw(const blink_step& s) {
    for (const char_write& w : s.w) put_char(w.x, w.y, w.ch, w.color);
}

}  // namespace

int32_t animate_scr_main(W_ACTION a) {
    return run_steps(main_anim, a, blink_steps, 10, main_choice, main_draw);
}

namespace {

// ---- Sumble: owls, fire, sparkles and the witch's wink ----

// Draws either a picture (pic set, at the place of w[0]) or the characters
// of w whose ch is not 0.
struct sumble_step {
    const char* const* pic;
    char_write w[2];
    int next;
    int32_t delay;
};

constexpr sumble_step sumble_steps[] = {
    {},
    {&gfx_owl_04, {{35, 7, 0, 0}}, 2, 5},
    {&gfx_owl_03, {{35, 7, 0, 0}}, 3, 8},
    {&gfx_owl_04, {{35, 7, 0, 0}}, 4, 5},
    {&gfx_owl_03, {{35, 7, 0, 0}}, 0, 18},
    {nullptr, {{73, 4, '.', 7}, {75, 4, '.', 7}}, 6, 20},
    {nullptr, {{73, 4, '*', 7}, {75, 4, '*', 7}}, 0, 18},
    {nullptr, {{14, 22, ')', 12}}, 8, 2},
    {nullptr, {{17, 22, '(', 12}}, 9, 2},
    {nullptr, {{15, 23, '(', 12}}, 10, 2},
    {nullptr, {{17, 23, ')', 12}}, 11, 2},
    {nullptr, {{14, 24, '(', 12}}, 12, 2},
    {nullptr, {{13, 24, ')', 12}}, 13, 2},
    {nullptr, {{14, 22, '(', 12}}, 14, 2},
    {nullptr, {{17, 22, ')', 12}}, 15, 2},
    {nullptr, {{15, 23, ')', 12}}, 16, 2},
    {nullptr, {{17, 23, '(', 12}}, 17, 2},
    {nullptr, {{14, 24, ')', 12}}, 18, 2},
    {nullptr, {{13, 24, '(', 12}}, 19, 2},
    {nullptr, {{13, 14, '.', 15}}, 20, 3},
    {nullptr, {{13, 14, '*', 15}}, 21, 3},
    {nullptr, {{16, 12, '.', 15}}, 22, 3},
    {nullptr, {{16, 12, '*', 15}}, 23, 3},
    {nullptr, {{10, 10, '.', 15}}, 24, 3},
    {nullptr, {{10, 10, '*', 15}}, 25, 3},
    {nullptr, {{12, 9, '.', 15}}, 26, 3},
    {nullptr, {{12, 9, '*', 15}}, 0, 3},
    {nullptr, {{26, 13, '-', 5}}, 28, 10},
    {nullptr, {{26, 13, 'o', 11}}, 0, 18},
};

anim_state sumble_anim;

// r 1: double flap, 2: single flap, 3: front owl blinks, 4: wink; any other
// r: fire and sparkles.
int sumble_choice(int r) {
    switch (r) {
    case 1: return 1;
    case 2: return 3;
    case 3: return 5;
    case 4: return 27;
    default: return 7;
    }
}

void sumble_draw(const sumble_step& s) {
    if (s.pic) {
        draw_pic(*s.pic, s.w[0].x, s.w[0].y);
        return;
    }
    for (const char_write& w : s.w)
        if (w.ch != 0) put_char(w.x, w.y, w.ch, w.color);
}

}  // namespace

int32_t animate_scr_sumble(W_ACTION a) {
    return run_steps(sumble_anim, a, sumble_steps, 20, sumble_choice, sumble_draw);
}

namespace {

// ---- Stackle: the rabbits hop, the birds walk and swoop ----

// Erases a picture (if erase is set), draws one, and writes the eyes behind
// the wall (if eyes is set).
struct stackle_step {
    const char* const* erase;
    int ex, ey;
    const char* const* draw;
    int dx, dy;
    const char* eyes;
    int next;
    int32_t delay;
};

constexpr stackle_step stackle_steps[] = {
    {},
    {nullptr, 0, 0, &gfx_rabbit_031, 13, 19, nullptr, 2, 5},
    {nullptr, 0, 0, &gfx_rabbit_03, 14, 19, "oo", 3, 16},
    {nullptr, 0, 0, &gfx_rabbit_04, 14, 19, nullptr, 4, 5},
    {nullptr, 0, 0, &gfx_rabbit_041, 13, 19, nullptr, 5, 5},
    {nullptr, 0, 0, &gfx_rabbit_04, 12, 19, nullptr, 6, 5},
    {nullptr, 0, 0, &gfx_rabbit_03, 12, 19, "..", 0, 18},
    {nullptr, 0, 0, &gfx_rabbit_041, 21, 19, nullptr, 8, 5},
    {nullptr, 0, 0, &gfx_rabbit_04, 20, 19, "oo", 9, 16},
    {nullptr, 0, 0, &gfx_rabbit_031, 20, 19, nullptr, 10, 5},
    {nullptr, 0, 0, &gfx_rabbit_03, 21, 19, nullptr, 11, 5},
    {nullptr, 0, 0, &gfx_rabbit_031, 22, 19, nullptr, 12, 5},
    {nullptr, 0, 0, &gfx_rabbit_04, 22, 19, "..", 0, 18},
    {nullptr, 0, 0, &gfx_bird_06, 16, 8, nullptr, 14, 5},
    {nullptr, 0, 0, &gfx_bird_06, 15, 8, nullptr, 15, 36},
    {nullptr, 0, 0, &gfx_bird_06, 16, 8, nullptr, 16, 5},
    {nullptr, 0, 0, &gfx_bird_06, 17, 8, nullptr, 0, 18},
    {&gfx_bird_03, 62, 1, &gfx_bird_03, 61, 2, nullptr, 18, 9},
    {&gfx_bird_03, 61, 2, &gfx_bird_03, 62, 3, nullptr, 19, 9},
    {&gfx_bird_03, 62, 3, &gfx_bird_03, 62, 2, nullptr, 20, 9},
    {&gfx_bird_03, 62, 2, &gfx_bird_03, 62, 1, nullptr, 0, 18},
};

anim_state stackle_anim;

// r 1: left rabbit, 2: right rabbit, 3: bird on the branch, 4: bird in the
// sky; any other r waits.
int stackle_choice(int r) {
    switch (r) {
    case 1: return 1;
    case 2: return 7;
    case 3: return 13;
    case 4: return 17;
    default: return 0;
    }
}

void stackle_draw(const stackle_step& s) {
    if (s.erase) erase_pic(*s.erase, s.ex, s.ey);
    draw_pic(*s.draw, s.dx, s.dy);
    if (s.eyes) {
        tui_set_attr(0, 7, 0);
        pc::gotoxy(67, 20);
        pc::cprintf("%s", s.eyes);
    }
}

}  // namespace

int32_t animate_scr_stackle(W_ACTION a) {
    return run_steps(stackle_anim, a, stackle_steps, 10, stackle_choice, stackle_draw);
}

namespace {

// ---- Crazle: the shuttling bee and the spray scene ----

constexpr int bee_right_end = 26;  // the small bee turns here, and the scene may start
constexpr int bee_left_end = 15;
constexpr int scene_can_at = 20;  // big bee column at which the can appears
constexpr int scene_spray_at = 15;
constexpr int scene_end_at = 14;

struct crazle_state {
    anim_state anim;            // step 0: the small bee flies; 1: the spray scene
    int x2 = 0, y2 = 0;         // where the bee was last drawn (or moves from)
    int d2 = 0;                 // -1 left, +1 right, 0 not yet moving
    const char* ps2 = nullptr;  // the bee picture in use
};

crazle_state crazle;

void bee_moves() {
    crazle.x2 += crazle.d2;
    draw_pic(crazle.ps2, crazle.x2, crazle.y2);
    tui_flush();
}

void bee_heads(int y, int d, const char* pic) {
    crazle.y2 = y;
    crazle.d2 = d;
    crazle.ps2 = pic;
}

// The small bee's flight; one call in ten at the right end starts the scene.
int32_t small_bee() {
    int r = pc::rand() % 10;
    if (r == 1 && crazle.x2 == bee_right_end) {
        crazle.anim.step = 1;
        crazle.x2 = bee_right_end;
        bee_heads(8, -1, gfx_bee_04);
        return 5;
    }
    if (crazle.x2 == bee_left_end) bee_heads(10, +1, gfx_bee_01);
    if (crazle.x2 == bee_right_end) bee_heads(10, -1, gfx_bee_02);
    bee_moves();
    return 5;
}

// Can, cloud and big bee vanish, the flowers they covered come back and so
// does the status panel; the small bee waits at the right end.
void end_scene() {
    crazle.anim.step = 0;
    erase_pic(gfx_bee_04, crazle.x2, crazle.y2);
    erase_pic(gfx_spray_01, 2, 10);
    erase_pic(gfx_spray_02, 11, 8);
    draw_pic(gfx_plant_03, 2, 16);
    update_score(SCORE_SHOW);
    crazle.x2 = bee_right_end;
    bee_heads(10, -1, gfx_bee_02);
    tui_flush();
}

// The cloud swallows the big bee, with the jet from the can's nozzle.
void spray() {
    draw_pic(gfx_spray_02, 11, 8);
    put_char(9, 11, '-', 7);
    crazle.x2 += crazle.d2;
    tui_flush();
}

// The big bee darts in; the can shows up over the status panel, hiding it.
int32_t spray_scene() {
    if (crazle.x2 == scene_end_at) {
        end_scene();
        return 5;
    }
    if (crazle.x2 == scene_spray_at) {
        spray();
        return 36;
    }
    if (crazle.x2 == scene_can_at) {
        update_score(SCORE_HIDE);
        draw_pic(gfx_spray_01, 2, 10);
    }
    bee_moves();
    return 5;
}

}  // namespace

int32_t animate_scr_crazle(W_ACTION a) {
    if (a == RESET || crazle.anim.step == -1) {
        crazle.x2 = bee_right_end;
        crazle.y2 = 10;
        crazle.d2 = 0;
    }
    int32_t out;
    if (answered(crazle.anim, a, 5, &out)) return out;
    if (crazle.anim.step == 0) return small_bee();
    if (crazle.anim.step == 1) return spray_scene();
    return 5;
}
