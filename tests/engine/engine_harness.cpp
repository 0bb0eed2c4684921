// Engine test harness: see engine_harness.h. Defines the rendering hooks, so
// test programs link the engine without the application.
#include "tests/engine/engine_harness.h"

#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "engine/shape_testing.h"
#include "pc/pc.h"

namespace kvengine {
namespace {

std::string log;
// A cell reported empty while it holds a value: a redraw, whose put must be
// the very next call.
std::string redraw_pending;
std::deque<int> script;
int draws_taken = 0;

void add(const std::string& entry) {
    if (!redraw_pending.empty() && entry.rfind("+" + redraw_pending + "=", 0) != 0)
        ADD_FAILURE() << "empty " << redraw_pending << " while the cell holds a value";
    redraw_pending.clear();
    if (!log.empty()) log += ' ';
    log += entry;
}

int scripted_source() {
    ++draws_taken;
    if (script.empty()) return 1;
    const int r = script.front();
    script.pop_front();
    return r;
}

}  // namespace

std::string log_text() { return log; }
void clear_log() {
    if (!redraw_pending.empty())
        ADD_FAILURE() << "empty " << redraw_pending << " while the cell holds a value";
    redraw_pending.clear();
    log.clear();
}

void script_shapes(const std::vector<int>& draws) {
    script.assign(draws.begin(), draws.end());
    draws_taken = 0;
    shape_set_random_source(scripted_source);
}
void unscript_shapes() {
    script.clear();
    shape_set_random_source(nullptr);
}
int scripted_draws() { return draws_taken; }

// Tries seeds from 1 upward until the first number fits, then seeds again because the trial
// consumed that number. The value must lie in 0 to modulus - 1, or the search finds no seed.
void seed_next_value(int modulus, int value) {
    for (unsigned seed = 1;; ++seed) {
        pc::srand(seed);
        if (pc::rand() % modulus == value) {
            pc::srand(seed);
            return;
        }
    }
}

void load_picture(STACKLE_T* s, const std::string& picture) {
    const std::vector<std::string> rows = kvtest::lines_of(picture);
    // A failed assertion returns from this function only: the caller goes on with a grid that is
    // unfilled or partly filled.
    ASSERT_EQ(static_cast<int>(rows.size()), s->grid_size_y) << picture;
    for (int y = 0; y < s->grid_size_y; ++y) {
        ASSERT_EQ(static_cast<int>(rows[y].size()), s->grid_size_x) << picture;
        for (int x = 0; x < s->grid_size_x; ++x) {
            const char c = rows[y][x];
            ASSERT_TRUE(c == '.' || (c >= '0' && c <= '9')) << picture;
            s->grid_map[x][y] = c == '.' ? s->bk_color : c - '0';
        }
    }
}

std::string picture_of(const STACKLE_T* s) {
    std::string text;
    for (int y = 0; y < s->grid_size_y; ++y) {
        for (int x = 0; x < s->grid_size_x; ++x) {
            bool brick = false;
            // Only the first drawn entries of the brick count, and they win over whatever value
            // the grid holds there.
            for (int i = 0; i < s->brick.drawn; ++i)
                brick = brick || (s->brick.current[i].x == x && s->brick.current[i].y == y);
            const int v = s->grid_map[x][y];
            if (brick)
                text += '@';
            else if (v == s->bk_color)
                text += '.';
            else if (v >= 0 && v <= 9)
                text += static_cast<char>('0' + v);
            else
                text += '?';
        }
        text += '\n';
    }
    return text;
}

std::string pic(const std::string& raw) {
    std::string text;
    for (const std::string& l : kvtest::lines_of(raw)) {
        const size_t start = l.find_first_not_of(' ');
        if (start == std::string::npos) continue;
        text += l.substr(start) + '\n';
    }
    return text;
}

game::game(GAME_T variant, int columns, int rows, int brick_size) {
    clear_log();
    t_create_game(&s, variant, columns, rows, brick_size);
}

game::~game() {
    t_delete_game(&s);
    unscript_shapes();
    clear_log();
}

}  // namespace kvengine

// ---- the rendering hooks, recorded ----------------------------------------------

void m_put_mesh_pixel(STACKLE_T* stackle, int x, int y, int color) {
    if (stackle->grid_map[x][y] != color)
        ADD_FAILURE() << "put " << x << "," << y << "=" << color << " before the grid changed";
    kvengine::add("+" + std::to_string(x) + "," + std::to_string(y) + "=" + std::to_string(color));
}

void m_empty_mesh_pixel(STACKLE_T* stackle, int x, int y) {
    const std::string cell = std::to_string(x) + "," + std::to_string(y);
    // The entry is added before the redraw is marked pending; the other way round, add would take
    // this very "-" entry for the missing put and report a failure.
    kvengine::add("-" + cell);
    if (stackle->grid_map[x][y] != stackle->bk_color) kvengine::redraw_pending = cell;
}

void m_line_destroyed(void) { kvengine::add("L"); }
