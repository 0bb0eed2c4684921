// The screen animations, driven call by call on the screens they decorate:
// the random choice, each scene's drawings and delays, pausing, and that a
// complete scene leaves the screen as it found it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "decor/decor.h"
#include "pc/machine.h"
#include "pc/pc.h"
#include "tests/support/test_support.h"
#include "tui/tui_tc.h"

// ---- a recording status panel for the Crazle scene ----

namespace {
std::vector<int> score_calls;  // the modes update_score was called with
constexpr int panel_x = 3, panel_y = 10;
}  // namespace

// Shows or hides a panel at the Crazle place, like the real one.
int update_score(int reset) {
    score_calls.push_back(reset);
    if (reset != SCORE_SHOW && reset != SCORE_HIDE) return 0;
    static const char* const shown[] = {"Score:  42", "Pause .. P", "Quit  .. Q", "Help  .. H"};
    static const int rows[] = {0, 2, 3, 4};
    tui_set_attr(0, 15, 0);
    for (int k = 0; k < 4; ++k) {
        pc::gotoxy(panel_x, panel_y + rows[k]);
        pc::cprintf("%s", reset == 2 ? shown[k] : "          ");
    }
    return 0;
}

namespace {

// ---- screens, pictures and seeds ----

using screen = std::vector<pc::cell>;

screen snap() { return screen(pc::screen_cells(), pc::screen_cells() + 80 * 25); }

void restore(const screen& s) {
    std::vector<unsigned char> bytes;
    for (pc::cell c : s) {
        bytes.push_back(c.ch);
        bytes.push_back(c.attr);
    }
    pc::puttext(1, 1, 80, 25, bytes.data());
}

pc::cell at(const screen& s, int x, int y) { return s[(y - 1) * 80 + (x - 1)]; }

struct rect {
    int x, y, w, h;
    bool holds(int cx, int cy) const { return cx >= x && cx < x + w && cy >= y && cy < y + h; }
};

// The rectangle a picture covers when drawn at (x, y).
rect pic_rect(const char* pic, int x, int y) {
    int w = 0, h = 1, line = 0;
    for (const char* p = pic; *p; ++p) {
        if (*p == 1) {
            if (!*++p) break;
        } else if (*p == '\n') {
            ++h;
            line = 0;
        } else if (++line > w) {
            w = line;
        }
    }
    return {x, y, w, h};
}

// Up to five cells of r where the screen differs from want, described.
std::string diff_in(const screen& want, rect r) {
    std::string out;
    int shown = 0;
    for (int y = r.y; y < r.y + r.h; ++y)
        for (int x = r.x; x < r.x + r.w; ++x) {
            pc::cell a = at(want, x, y), b = pc::screen_at(x, y);
            if (a.ch == b.ch && a.attr == b.attr) continue;
            if (shown++ < 5) {
                char buf[96];
                std::snprintf(buf, sizeof buf, " (%d,%d) want %d/%d got %d/%d", x, y, a.ch, a.attr,
                              b.ch, b.attr);
                out += buf;
            }
        }
    return out;
}

const rect whole{1, 1, 80, 25};

// The picture's rectangle at (x, y) shows exactly what drawing it there
// onto a blank screen gives.
void expect_picture(const char* pic, int x, int y, const std::string& where) {
    screen now = snap();
    restore(screen(80 * 25, pc::cell{' ', 7}));
    tui_draw_box(x, y, 7, 0, pic, FALSE);
    screen alone = snap();
    restore(now);
    EXPECT_EQ(diff_in(alone, pic_rect(pic, x, y)), "") << where;
}

// A seed whose first draws of rand() % mod are the given residues (-1:
// any value).
unsigned seed_for(const std::vector<int>& residues, int mod) {
    for (unsigned s = 1;; ++s) {
        pc::srand(s);
        bool ok = true;
        for (int r : residues) ok = (pc::rand() % mod == r || r < 0) && ok;
        if (ok) return s;
    }
}

// The value the generator gives next, without disturbing it for the caller
// that seeded it with s after n draws.
int draw_after(unsigned s, int n) {
    pc::srand(s);
    for (int k = 0; k < n; ++k) pc::rand();
    return pc::rand();
}

void expect_parked(const std::string& where) {
    pc::text_info t{};
    pc::gettextinfo(&t);
    EXPECT_EQ(t.curx, 1) << where;
    EXPECT_EQ(t.cury, 25) << where;
}

void put_cell(int x, int y, char ch, int attr) {
    pc::textattr(attr);
    pc::gotoxy(x, y);
    pc::putch(static_cast<unsigned char>(ch));
}

// ---- the screens as the menu and the game screens compose them ----

void box(const char* pic, int x, int y) { tui_draw_box(x, y, 7, 0, pic, FALSE); }

void line(int x, int y, int n, char ch, int attr) {
    for (int k = 0; k < n; ++k) put_cell(x + k, y, ch, attr);
}

void compose_main() {
    box(gfx_bird_08, 5, 12);
    box(gfx_bird_10, 13, 9);
    box(gfx_bird_11, 57, 9);
    box(gfx_bird_09, 67, 12);
}

void compose_sumble() {
    box(gfx_mush_01, 69, 19);
    box(gfx_witch_01, 6, 8);
    box(gfx_owl_03, 35, 7);
    box(gfx_owl_02, 70, 3);
}

void compose_stackle() {
    line(12, 11, 15, '=', 6);
    box(gfx_bird_08, 4, 9);
    box(gfx_bird_09, 27, 9);
    box(gfx_bird_06, 17, 8);
    line(2, 23, 22, ',', 10);
    box(gfx_rabbit_01, 2, 18);
    box(gfx_rabbit_02, 26, 18);
    box(gfx_rabbit_03, 12, 19);
    box(gfx_rabbit_04, 22, 19);
    box(gfx_bird_03, 62, 1);
    box(gfx_rabbit_05, 62, 18);
}

void compose_crazle() {
    box(gfx_plant_03, 2, 16);
    update_score(SCORE_SHOW);
    score_calls.clear();
}

// ---- the first call of all ----

// The animations' very first call, of any kind, in a fresh copy of this
// program (the death test re-runs it from the start, so no earlier case has
// touched the animations whatever order the cases run in).
void first_calls() {
    kvtest::test_pc machine;
    compose_main();
    const screen before = snap();
    for (JOB_FN fn : {animate_scr_main, animate_scr_sumble, animate_scr_stackle}) {
        EXPECT_EQ(fn(PAUSE), 0);
        EXPECT_EQ(diff_in(before, whole), "");
        EXPECT_EQ(fn(RUN), 18);  // the choice of step 0, not a paused call
    }
    unsigned s = seed_for({0}, 10);
    pc::srand(s);
    EXPECT_EQ(animate_scr_crazle(UNPAUSE), 0);
    EXPECT_EQ(animate_scr_crazle(RUN), 5);
    expect_picture(gfx_bee_02, 25, 10, "first flight step");
}

TEST(AnimationStart, FirstCallOfAnyKindInitialisesWithoutPausing) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            first_calls();
            std::fflush(stdout);
            std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

// ---- pausing, the same for every job ----

struct job_case {
    const char* name;
    JOB_FN fn;
    int32_t idle;  // what PAUSE and UNPAUSE answer
    void (*compose)();
    int first_residue;  // rand() % mod of the first choice: a scene that draws
    int mod;
    int calls;  // RUN calls of the reference run
};

const job_case jobs[] = {
    {"main", animate_scr_main, 18, compose_main, 1, 10, 3},
    {"sumble", animate_scr_sumble, 18, compose_sumble, 0, 20, 8},
    {"stackle", animate_scr_stackle, 18, compose_stackle, 1, 10, 6},
    {"crazle", animate_scr_crazle, 5, compose_crazle, 0, 10, 6},
};

struct run_result {
    std::vector<int32_t> results;
    screen end;
};

// Composes the screen, seeds s, resets the job and makes n RUN calls, with
// pause_at(k) run before the k-th of them.
run_result drive(const job_case& j, unsigned s, int n, const std::function<void(int)>& pause_at) {
    pc::reset_machine();
    j.compose();
    pc::srand(s);
    j.fn(RESET);
    run_result out;
    for (int k = 0; k < n; ++k) {
        pause_at(k);
        out.results.push_back(j.fn(RUN));
    }
    out.end = snap();
    return out;
}

TEST(AnimationPause, PausedRunsDoNothingAndTheSceneGoesOnAfterUnpause) {
    kvtest::test_pc machine;
    for (const job_case& j : jobs) {
        SCOPED_TRACE(j.name);
        unsigned s = seed_for({j.first_residue}, j.mod);
        run_result plain = drive(j, s, j.calls, [](int) {});
        run_result paused = drive(j, s, j.calls, [&](int k) {
            if (k != 2) return;
            screen mid = snap();
            EXPECT_EQ(j.fn(PAUSE), j.idle);
            for (int n = 0; n < 3; ++n) EXPECT_EQ(j.fn(RUN), 0);
            EXPECT_EQ(diff_in(mid, whole), "");
            EXPECT_EQ(j.fn(UNPAUSE), j.idle);
        });
        EXPECT_EQ(paused.results, plain.results);
        EXPECT_EQ(diff_in(plain.end, whole), "");  // the screen the paused run ends with
        // The paused calls drew no random number.
        int next = pc::rand();
        EXPECT_EQ(next, draw_after(s, j.name == std::string("crazle") ? j.calls : 1));
    }
}

TEST(AnimationPause, ResetClearsThePause) {
    kvtest::test_pc machine;
    for (const job_case& j : jobs) {
        SCOPED_TRACE(j.name);
        j.fn(RESET);
        j.fn(PAUSE);
        EXPECT_EQ(j.fn(RESET), 0);
        EXPECT_NE(j.fn(RUN), 0);
    }
}

// ---- main menu ----

// The main job makes a choice on every call of step 0 that waits.
TEST(MainAnimation, WaitsUntilABirdIsChosen) {
    kvtest::test_pc machine;
    compose_main();
    const screen before = snap();
    pc::srand(seed_for({0, 3, 9, 5, 2}, 10));
    animate_scr_main(RESET);
    for (int k = 0; k < 5; ++k) EXPECT_EQ(animate_scr_main(RUN), 18) << "choice " << k;
    EXPECT_EQ(diff_in(before, whole), "");
    EXPECT_EQ(animate_scr_main(RUN), 16);
    EXPECT_EQ(pc::screen_at(64, 11).ch, 'v');
}

TEST(MainAnimation, ABirdClosesItsEyesAndOpensThemAgain) {
    struct blink {
        int r;
        int eye1_x, eye2_x, beak_x;
    };
    for (blink b : {blink{1, 14, 16, 15}, blink{2, 63, 65, 64}}) {
        SCOPED_TRACE(b.r);
        kvtest::test_pc machine;
        compose_main();
        const screen before = snap();
        pc::srand(seed_for({b.r, 0}, 10));
        animate_scr_main(RESET);
        EXPECT_EQ(animate_scr_main(RUN), 18);
        EXPECT_EQ(diff_in(before, whole), "");

        EXPECT_EQ(animate_scr_main(RUN), 16);
        screen closed = before;
        closed[9 * 80 + b.eye1_x - 1] = {'-', 15};
        closed[9 * 80 + b.eye2_x - 1] = {'-', 15};
        closed[10 * 80 + b.beak_x - 1] = {'v', 12};
        EXPECT_EQ(diff_in(closed, whole), "");
        expect_parked("closed");
        pc::text_info t{};
        pc::gettextinfo(&t);
        EXPECT_EQ(t.attribute, 7);

        EXPECT_EQ(animate_scr_main(RUN), 18);
        EXPECT_EQ(diff_in(before, whole), "");  // the picture's own eyes and beak again
        EXPECT_EQ(animate_scr_main(RUN), 18);   // a new choice, r = 0
        EXPECT_EQ(diff_in(before, whole), "");
    }
}

// ---- Sumble ----

// A cell of a picture as line and column from its top-left cell.
struct pic_cell {
    int line, col;
};

// The flames and sparkles of the witch at (6, 8), lowest sparkle first.
const pic_cell flames[] = {{14, 8}, {14, 11}, {15, 9}, {15, 11}, {16, 7}, {16, 8}};
const pic_cell sparkles[] = {{6, 7}, {4, 10}, {2, 4}, {1, 6}};

char mirror(unsigned char c) { return c == '(' ? ')' : c == ')' ? '(' : '?'; }

// Every flame of the witch at (6, 8) is mirrored in light red.
void expect_mirrored_fire(const screen& before) {
    for (pic_cell f : flames) {
        int x = 6 + f.col, y = 8 + f.line;
        EXPECT_EQ(pc::screen_at(x, y).ch, mirror(at(before, x, y).ch)) << x << "," << y;
        EXPECT_EQ(pc::screen_at(x, y).attr, 12) << x << "," << y;
    }
}

struct sumble_scene {
    int r;
    std::vector<int32_t> delays;  // the results of the scene's calls after the choice
    int check_after;              // call (1-based) after which check runs
    std::function<void(const screen&)> check;
};

std::vector<sumble_scene> sumble_scenes() {
    std::vector<int32_t> fire(12, 2);
    fire.insert(fire.end(), {3, 3, 3, 3, 3, 3, 3, 3});
    auto owl_up = [](const screen&) { expect_picture(gfx_owl_04, 35, 7, "wing up"); };
    return {
        {1, {5, 8, 5, 18}, 3, owl_up},
        {2, {5, 18}, 1, owl_up},
        {3,
         {20, 18},
         1,
         [](const screen&) {
             for (int x : {73, 75}) {
                 EXPECT_EQ(pc::screen_at(x, 4).ch, '.');
                 EXPECT_EQ(pc::screen_at(x, 4).attr, 7);
             }
         }},
        {4,
         {10, 18},
         1,
         [](const screen&) {
             EXPECT_EQ(pc::screen_at(26, 13).ch, '-');
             EXPECT_EQ(pc::screen_at(26, 13).attr, 5);
         }},
        {0, fire, 6, expect_mirrored_fire},
        {19, fire, 6, expect_mirrored_fire},
    };
}

TEST(SumbleAnimation, EachSequenceRunsItsStepsAndRestoresThePictures) {
    for (const sumble_scene& sc : sumble_scenes()) {
        SCOPED_TRACE(sc.r);
        kvtest::test_pc machine;
        compose_sumble();
        const screen before = snap();
        pc::srand(seed_for({sc.r}, 20));
        animate_scr_sumble(RESET);
        EXPECT_EQ(animate_scr_sumble(RUN), 18);
        EXPECT_EQ(diff_in(before, whole), "");
        for (size_t k = 0; k < sc.delays.size(); ++k) {
            EXPECT_EQ(animate_scr_sumble(RUN), sc.delays[k]) << "call " << k + 1;
            expect_parked("call " + std::to_string(k + 1));
            if (static_cast<int>(k) + 1 == sc.check_after) sc.check(before);
        }
        EXPECT_EQ(diff_in(before, whole), "");
        EXPECT_EQ(animate_scr_sumble(RUN), 18);  // the next choice
    }
}

TEST(SumbleAnimation, SparklesDimOneAtATimeFromTheLowest) {
    kvtest::test_pc machine;
    compose_sumble();
    const screen before = snap();
    pc::srand(seed_for({7}, 20));
    animate_scr_sumble(RESET);
    for (int k = 0; k < 13; ++k) animate_scr_sumble(RUN);  // the choice and the fire
    for (pic_cell s : sparkles) {
        int x = 6 + s.col, y = 8 + s.line;
        animate_scr_sumble(RUN);
        screen dim = before;
        dim[(y - 1) * 80 + x - 1] = {'.', 15};
        EXPECT_EQ(diff_in(dim, whole), "") << "sparkle " << x << "," << y;
        animate_scr_sumble(RUN);
        EXPECT_EQ(diff_in(before, whole), "") << "sparkle " << x << "," << y;
    }
}

// ---- Stackle ----

struct placed {
    const char* const* pic;
    int x, y;
    const char* eyes;  // what the rabbit behind the wall shows after the step, or null
    int32_t delay;
};

struct stackle_scene {
    int r;
    std::vector<placed> steps;
};

std::vector<stackle_scene> stackle_scenes() {
    return {
        {1,
         {{&gfx_rabbit_031, 13, 19, nullptr, 5},
          {&gfx_rabbit_03, 14, 19, "oo", 16},
          {&gfx_rabbit_04, 14, 19, "oo", 5},
          {&gfx_rabbit_041, 13, 19, "oo", 5},
          {&gfx_rabbit_04, 12, 19, "oo", 5},
          {&gfx_rabbit_03, 12, 19, "..", 18}}},
        {2,
         {{&gfx_rabbit_041, 21, 19, nullptr, 5},
          {&gfx_rabbit_04, 20, 19, "oo", 16},
          {&gfx_rabbit_031, 20, 19, "oo", 5},
          {&gfx_rabbit_03, 21, 19, "oo", 5},
          {&gfx_rabbit_031, 22, 19, "oo", 5},
          {&gfx_rabbit_04, 22, 19, "..", 18}}},
        {3,
         {{&gfx_bird_06, 16, 8, nullptr, 5},
          {&gfx_bird_06, 15, 8, nullptr, 36},
          {&gfx_bird_06, 16, 8, nullptr, 5},
          {&gfx_bird_06, 17, 8, nullptr, 18}}},
        {4,
         {{&gfx_bird_03, 61, 2, nullptr, 9},
          {&gfx_bird_03, 62, 3, nullptr, 9},
          {&gfx_bird_03, 62, 2, nullptr, 9},
          {&gfx_bird_03, 62, 1, nullptr, 18}}},
    };
}

// Cells of the bird's old rectangle outside the new one are blank.
void expect_swoop_leaves_nothing(rect old_r, rect new_r) {
    for (int y = old_r.y; y < old_r.y + old_r.h; ++y)
        for (int x = old_r.x; x < old_r.x + old_r.w; ++x) {
            if (new_r.holds(x, y)) continue;
            EXPECT_EQ(pc::screen_at(x, y).ch, ' ') << x << "," << y;
            EXPECT_EQ(pc::screen_at(x, y).attr, 7) << x << "," << y;
        }
}

// Outside the rectangles the scene swept, the screen is as before.
void expect_untouched_outside(const screen& before, const std::vector<rect>& swept) {
    for (int y = 1; y <= 25; ++y)
        for (int x = 1; x <= 80; ++x) {
            bool in = false;
            for (const rect& r : swept) in = in || r.holds(x, y);
            if (in) continue;
            EXPECT_EQ(diff_in(before, rect{x, y, 1, 1}), "");
        }
}

TEST(StackleAnimation, EachSceneMovesItsPictureAndPutsItBack) {
    const placed start[] = {{&gfx_rabbit_03, 12, 19, nullptr, 0},
                            {&gfx_rabbit_04, 22, 19, nullptr, 0},
                            {&gfx_bird_06, 17, 8, nullptr, 0},
                            {&gfx_bird_03, 62, 1, nullptr, 0}};
    for (const stackle_scene& sc : stackle_scenes()) {
        SCOPED_TRACE(sc.r);
        kvtest::test_pc machine;
        compose_stackle();
        const screen before = snap();
        pc::srand(seed_for({sc.r}, 10));
        animate_scr_stackle(RESET);
        EXPECT_EQ(animate_scr_stackle(RUN), 18);
        rect bird = pic_rect(gfx_bird_03, 62, 1);
        std::vector<rect> swept;
        for (size_t k = 0; k < sc.steps.size(); ++k) {
            const placed& p = sc.steps[k];
            std::string where = "step " + std::to_string(k + 1);
            EXPECT_EQ(animate_scr_stackle(RUN), p.delay) << where;
            expect_picture(*p.pic, p.x, p.y, where);
            expect_parked(where);
            std::string eyes = kvtest::rect_text(67, 20, 68, 20);
            EXPECT_EQ(eyes, p.eyes ? p.eyes : "..") << where;
            swept.push_back(pic_rect(*p.pic, p.x, p.y));
            if (p.pic == &gfx_bird_03) {
                expect_swoop_leaves_nothing(bird, swept.back());
                bird = swept.back();
            }
        }
        // Every moving picture stands in its first frame and place; the
        // columns a rabbit or the walking bird left hold what its frames
        // had there (grass, the branch).
        for (const placed& p : start) expect_picture(*p.pic, p.x, p.y, "after the scene");
        expect_untouched_outside(before, swept);
        EXPECT_EQ(diff_in(before, rect{67, 20, 2, 1}), "") << "the eyes behind the wall";
        EXPECT_EQ(animate_scr_stackle(RUN), 18);
    }
}

TEST(StackleAnimation, WaitsUntilASceneIsChosen) {
    kvtest::test_pc machine;
    compose_stackle();
    const screen before = snap();
    pc::srand(seed_for({0, 5, 9, 3}, 10));
    animate_scr_stackle(RESET);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(animate_scr_stackle(RUN), 18) << "choice " << k;
    EXPECT_EQ(diff_in(before, whole), "");
    EXPECT_EQ(animate_scr_stackle(RUN), 5);
    expect_picture(gfx_bird_06, 16, 8, "branch walk");
}

// ---- Crazle ----

TEST(CrazleAnimation, TheBeeShuttlesBetweenColumnsFifteenAndTwentySix) {
    kvtest::test_pc machine;
    compose_crazle();
    const screen before = snap();
    // A 1 drawn away from column 26 changes nothing; at 26 the draws are not 1.
    std::vector<int> residues(23, -1);
    residues[0] = 0;
    residues[1] = 1;
    residues[22] = 0;
    pc::srand(seed_for(residues, 10));
    EXPECT_EQ(animate_scr_crazle(RESET), 0);
    EXPECT_EQ(diff_in(before, whole), "");
    for (int k = 0; k < 23; ++k) {
        bool left = k <= 10 || k == 22;
        int x = k <= 10 ? 25 - k : k == 22 ? 25 : 5 + k;
        std::string where = "move " + std::to_string(k + 1);
        EXPECT_EQ(animate_scr_crazle(RUN), 5) << where;
        expect_picture(left ? gfx_bee_02 : gfx_bee_01, x, 10, where);
        expect_parked(where);
        rect bee = pic_rect(gfx_bee_02, x, 10);
        for (int cx = 15; cx <= 35; ++cx)
            for (int cy = 10; cy <= 13; ++cy)
                if (!bee.holds(cx, cy)) {
                    EXPECT_EQ(pc::screen_at(cx, cy).ch, ' ') << where;
                }
    }
    EXPECT_TRUE(score_calls.empty());
}

TEST(CrazleAnimation, TheSprayScene) {
    kvtest::test_pc machine;
    compose_crazle();
    const screen before = snap();
    pc::srand(seed_for({1, 0}, 10));
    animate_scr_crazle(RESET);
    EXPECT_EQ(animate_scr_crazle(RUN), 5);  // the choice: nothing drawn
    EXPECT_EQ(diff_in(before, whole), "");
    for (int call = 1; call <= 11; ++call) {
        std::string where = "call " + std::to_string(call);
        EXPECT_EQ(animate_scr_crazle(RUN), 5) << where;
        expect_picture(gfx_bee_04, 26 - call, 8, where);
        expect_parked(where);
        EXPECT_EQ(score_calls, call < 7 ? std::vector<int>{} : std::vector<int>{SCORE_HIDE})
            << where;
        if (call >= 7) expect_picture(gfx_spray_01, 2, 10, where);
    }
    EXPECT_EQ(animate_scr_crazle(RUN), 36);
    expect_picture(gfx_spray_02, 11, 8, "the spray");
    EXPECT_EQ(pc::screen_at(9, 11).ch, '-');
    EXPECT_EQ(pc::screen_at(9, 11).attr, 7);
    EXPECT_EQ(score_calls, std::vector<int>{SCORE_HIDE});

    EXPECT_EQ(animate_scr_crazle(RUN), 5);  // can, cloud and bee vanish
    EXPECT_EQ(score_calls, (std::vector<int>{SCORE_HIDE, SCORE_SHOW}));
    expect_parked("end of the scene");
    // Blanks, the flowers and the panel, as before the scene.
    const rect cloud = pic_rect(gfx_spray_02, 11, 8), can = pic_rect(gfx_spray_01, 2, 10);
    EXPECT_EQ(diff_in(before, cloud), "") << "the cloud's place";
    EXPECT_EQ(diff_in(before, can), "") << "the can's place";
    EXPECT_EQ(diff_in(before, pic_rect(gfx_plant_03, 2, 16)), "") << "the flowers";
    for (int x = 2; x <= 38; ++x)
        for (int y = 8; y <= 13; ++y)
            if (!cloud.holds(x, y) && !can.holds(x, y)) {
                EXPECT_EQ(pc::screen_at(x, y).ch, ' ') << "trail " << x << "," << y;
            }

    EXPECT_EQ(animate_scr_crazle(RUN), 5);  // the small bee sets off again
    expect_picture(gfx_bee_02, 25, 10, "after the scene");
}

}  // namespace
