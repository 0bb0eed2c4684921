// The engine's cost per t_go and per move, in the games the menu offers. The
// rendering hooks only count their calls, so the figures are the engine's
// own work: the grid, the brick, the settling rules and the random shapes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "engine/stackle.h"
#include "pc/pc.h"

namespace {

int64_t hook_calls = 0;

struct variant {
    GAME_T game;
    int columns, brick_size;
};

// Stackle, Sumble, Crazle with 1 and with 9 cells on the double-wide grid.
constexpr variant variants[] = {
    {STACKLE, 10, 4}, {SUMBLE, 10, 1}, {CRAZLE, 20, 9}, {CRAZLE, 10, 1}};

void label(benchmark::State& state, const variant& v, const char* what) {
    static const char* names[] = {"stackle", "crazle", "sumble"};
    state.SetLabel(std::string(what) + ", " + names[v.game] + " " + std::to_string(v.columns) +
                   "x20, " + std::to_string(v.brick_size) +
                   (v.brick_size > 1 ? " cells" : " cell"));
}

// Whole games of t_go alone: falls, settling, clearing and new bricks, with
// a new game whenever one ends (its creation is not timed).
void BM_go(benchmark::State& state) {
    const variant& v = variants[state.range(0)];
    pc::srand(7);
    STACKLE_T s{};
    t_create_game(&s, v.game, v.columns, 20, v.brick_size);
    int64_t steps = 0, games = 0;
    for (auto _ : state) {
        if (t_go(&s) != 0) {
            state.PauseTiming();
            t_delete_game(&s);
            t_create_game(&s, v.game, v.columns, 20, v.brick_size);
            ++games;
            state.ResumeTiming();
        }
        ++steps;
    }
    t_delete_game(&s);
    state.counters["hooks/step"] = benchmark::Counter(static_cast<double>(hook_calls) / steps);
    state.counters["steps/game"] =
        benchmark::Counter(games ? static_cast<double>(steps) / games : 0);
    hook_calls = 0;
    label(state, v, "t_go");
}
BENCHMARK(BM_go)->DenseRange(0, 3);

// One player move at a time on a brick in the open, eight rows down:
// sideways, back and forth between the walls (one refused move at each wall
// in about five, ten or twenty), or a turn (+1) in the middle, which always
// fits; in Sumble the turn is the complement to ten.
void BM_move(benchmark::State& state) {
    const variant& v = variants[state.range(0)];
    const int kind = static_cast<int>(state.range(1));  // 0 sideways, 1 turn
    pc::srand(7);
    STACKLE_T s{};
    t_create_game(&s, v.game, v.columns, 20, v.brick_size);
    t_go(&s);
    for (int i = 0; i < 8; ++i) t_move_down(&s);
    int direction = 1;
    for (auto _ : state) {
        if (kind == 1) {
            benchmark::DoNotOptimize(t_rotate(&s, 1));
        } else if ((direction > 0 ? t_move_right(&s) : t_move_left(&s)) != 0) {
            direction = -direction;
        }
    }
    t_delete_game(&s);
    state.counters["hooks/move"] =
        benchmark::Counter(static_cast<double>(hook_calls) / state.iterations());
    hook_calls = 0;
    label(state, v, kind ? "turn" : "sideways");
}
BENCHMARK(BM_move)->ArgsProduct({{0, 1, 2}, {0, 1}});

}  // namespace

void m_put_mesh_pixel(STACKLE_T*, int, int, int) { ++hook_calls; }
void m_empty_mesh_pixel(STACKLE_T*, int, int) { ++hook_calls; }
void m_line_destroyed(void) { ++hook_calls; }

BENCHMARK_MAIN();
