// Whole games, end to end on the scripted PC: a player program reads the
// screen and the game state at every tick and types keys as a person
// would. Each game starts from the menu, takes moves, scores (rows cleared
// or numbers collapsed), speeds up past 20 points, ends by a brick with no
// room, enters the hall of fame and leaves through the goodbye screen.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "app/main_tcx.h"
#include "pc/keys.h"
#include "tests/support/test_support.h"

namespace {

bool screen_shows(const char* text) {
    for (int y = 1; y <= 25; ++y)
        if (kvtest::row_text(y).find(text) != std::string::npos) return true;
    return false;
}

// The grid without the falling brick, as a column-major copy.
using grid = std::vector<std::vector<int>>;

grid settled_cells() {
    grid g(stackle.grid_size_x, std::vector<int>(stackle.grid_size_y));
    for (int x = 0; x < stackle.grid_size_x; ++x)
        for (int y = 0; y < stackle.grid_size_y; ++y) g[x][y] = stackle.grid_map[x][y];
    for (int i = 0; i < stackle.brick.drawn; ++i)
        g[stackle.brick.current[i].x][stackle.brick.current[i].y] = stackle.bk_color;
    return g;
}

struct placement {
    int turns = 0, dx = 0;
    double value = -1e18;
};

bool fits(const grid& g, const std::vector<POSITION_T>& s, int x, int y) {
    for (auto p : s) {
        int cx = x + p.x, cy = y + p.y;
        if (cx < 0 || cx >= static_cast<int>(g.size()) || cy < 0 || cy >= static_cast<int>(g[0].size()))
            return false;
        if (g[cx][cy] != stackle.bk_color) return false;
    }
    return true;
}

// Height, holes, roughness and full rows of a grid: the usual evaluation of
// a block-game position.
double evaluate(grid g) {
    int w = static_cast<int>(g.size()), h = static_cast<int>(g[0].size()), full = 0;
    for (int y = 0; y < h; ++y) {
        bool row_full = true;
        for (int x = 0; x < w; ++x) row_full &= g[x][y] != stackle.bk_color;
        full += row_full;
    }
    int total_height = 0, holes = 0, rough = 0, prev = -1;
    for (int x = 0; x < w; ++x) {
        int top = h;
        for (int y = 0; y < h; ++y)
            if (g[x][y] != stackle.bk_color) { top = y; break; }
        for (int y = top; y < h; ++y) holes += g[x][y] == stackle.bk_color;
        total_height += h - top;
        if (prev >= 0) rough += std::abs(prev - (h - top));
        prev = h - top;
    }
    return 0.76 * full - 0.51 * total_height - 0.36 * holes - 0.18 * rough;
}

// The best turn count and sideways move for the falling brick.
placement plan_block() {
    grid g = settled_cells();
    std::vector<POSITION_T> s(stackle.brick.shape, stackle.brick.shape + stackle.brick.shape_size);
    placement best;
    for (int turns = 0; turns < 4; ++turns) {
        for (int dx = -10; dx <= 10; ++dx) {
            int x = stackle.brick.x + dx, y = stackle.brick.y;
            if (!fits(g, s, x, y)) continue;
            while (fits(g, s, x, y + 1)) ++y;
            grid after = g;
            for (auto p : s) after[x + p.x][y + p.y] = 0;
            double v = evaluate(after);
            if (v > best.value) best = {turns, dx, v};
        }
        for (auto& p : s) p = POSITION_T{p.y, static_cast<int16_t>(-p.x)};
    }
    return best;
}

// Sumble: a column where the number (or its complement) matches the two
// beneath its landing place, else the lowest column.
placement plan_sumble() {
    grid g = settled_cells();
    int w = stackle.grid_size_x, h = stackle.grid_size_y, v = stackle.brick.value;
    placement best;
    for (int x = 0; x < w; ++x) {
        int y = stackle.brick.y;
        if (g[x][y] != -1) continue;
        while (y + 1 < h && g[x][y + 1] == -1) ++y;
        double value = y;
        int turn = 0;
        if (y + 2 < h) {
            int sum = (g[x][y + 1] + g[x][y + 2]) % 10;
            if (sum == v) value += 100;
            else if (v != 0 && sum == 10 - v) value += 100, turn = 1;
        }
        if (value > best.value) best = {turn, x - stackle.brick.x, value};
    }
    return best;
}

struct player {
    const char* choice = "";  // keys of the menu choice
    int give_up_at = 0;    // from this score on, the bricks are dropped where they fall
    int brick_number = 0;  // bricks seen
    int seen_y = -1, spawn_y = 0;
    int32_t born = 0;      // tick at which the brick appeared
    bool acted = false, fell = false, over = false;
    std::vector<std::pair<int, int>> first_falls;  // (score, ticks to the first fall)
    int menus = 0, game_overs = 0, names = 0, goodbyes = 0;
    int32_t last_dialog_key = -100;

    void type_once(int32_t t, const std::string& keys) {
        if (t - last_dialog_key < 6) return;
        last_dialog_key = t;
        kvtest::type(keys);
    }

    // Plans and types the moves of each new brick once it has fallen two
    // rows, and records how long each brick waited for its first fall.
    void play(int32_t t) {
        if (over || !stackle.is_initialized) return;
        const BRICK_T& b = stackle.brick;
        if (seen_y < 0 || b.y < seen_y) {
            born = t;
            spawn_y = b.y;
            acted = fell = false;
            ++brick_number;
        } else if (!fell && b.y == spawn_y + 1) {
            first_falls.push_back({stackle.score, t - born});
            fell = true;
        }
        seen_y = b.y;
        if (acted || b.y < spawn_y + 2) return;
        acted = true;
        placement p = stackle.score >= give_up_at ? placement{}
                      : stackle.game == SUMBLE   ? plan_sumble()
                                                 : plan_block();
        for (int i = 0; i < p.turns; ++i) pc::push_extended_key(pc::SCAN_UP);
        for (int i = 0; i < std::abs(p.dx); ++i)
            pc::push_extended_key(p.dx < 0 ? pc::SCAN_LEFT : pc::SCAN_RIGHT);
        pc::push_extended_key(pc::SCAN_DOWN);
    }

    void on_tick(int32_t t) {
        if (screen_shows("1) Sumble")) {
            if (menus++ == 0) type_once(t, choice);
            else type_once(t, "q");
        } else if (screen_shows("Press any key to start")) {
            type_once(t, " ");
        } else if (screen_shows("GAME OVER")) {
            ++game_overs;
            over = true;
            type_once(t, " ");
        } else if (screen_shows("Please enter your name")) {
            ++names;
            type_once(t, "Robo\r");
        } else if (screen_shows("Hall Of Fame") || screen_shows("Good Bye")) {
            goodbyes += screen_shows("Good Bye");
            type_once(t, " ");
        } else {
            play(t);
        }
    }
};

struct game_case {
    const char* name;
    const char* choice;
    int base_delay;
    const char* file;
};

class WholeGame : public ::testing::TestWithParam<game_case> {};

TEST_P(WholeGame, PlaysFromTheMenuToTheGoodbyeScreen) {
    const game_case& c = GetParam();
    kvtest::scratch_dir dir;
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    kvtest::test_pc machine;
    machine.time_value = 11;
    player robot;
    robot.choice = c.choice;
    robot.give_up_at = 22;
    machine.tick_limit = 400000;
    machine.on_idle = [&](int32_t t) { robot.on_tick(t); };
    EXPECT_EQ(kvirbel_main(), 0);

    EXPECT_GE(stackle.score, 22) << c.name;
    EXPECT_GT(robot.brick_number, 10);
    EXPECT_GT(robot.game_overs, 0) << "the game ends by a brick with no room";
    EXPECT_GT(robot.names, 0);
    EXPECT_GT(robot.goodbyes, 0);
    // The step delay: the base delay below 20 points, one tick less from 20.
    bool slow = false, fast = false;
    for (auto [score, ticks] : robot.first_falls) {
        if (score < 20) {
            EXPECT_EQ(ticks, c.base_delay) << "score " << score;
            slow = true;
        } else if (score < 40) {
            EXPECT_EQ(ticks, c.base_delay - 1) << "score " << score;
            fast = true;
        }
    }
    EXPECT_TRUE(slow && fast);
    std::string table = kvtest::read_file(dir.file(c.file));
    ASSERT_EQ(table.size(), 60u);
    EXPECT_EQ(table.substr(0, 5), std::string("Robo\0", 5));
    EXPECT_EQ(static_cast<unsigned char>(table[10]) | (static_cast<unsigned char>(table[11]) << 8),
              stackle.score);
    EXPECT_EQ(mainw, nullptr);
    ASSERT_EQ(chdir("/"), 0);
}

INSTANTIATE_TEST_SUITE_P(EachGame, WholeGame,
                         ::testing::Values(game_case{"stackle", "2", 10, "stackle.dat"},
                                           game_case{"sumble", "1", 15, "sumble.dat"},
                                           game_case{"crazle", "35d", 15, "crazle5d.dat"}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
