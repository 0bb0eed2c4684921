// Whole games, end to end on the scripted PC: a player program reads the
// screen and the game state at every tick and types keys as a person
// would. Each game starts from the menu, takes moves, scores (rows cleared
// or numbers collapsed), speeds up past 20 points, ends by a brick with no
// room, enters the hall of fame and leaves through the goodbye screen.
#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "app/main_tcx.h"
#include "pc/keys.h"
#include "tests/support/planner.h"
#include "tests/support/score_audit.h"
#include "tests/support/test_support.h"

namespace {

bool screen_shows(const char* text) {
    for (int y = 1; y <= 25; ++y)
        if (kvtest::row_text(y).find(text) != std::string::npos) return true;
    return false;
}

struct player {
    const char* choice = "";  // keys of the menu choice
    int give_up_at = 0;       // from this score on, the bricks are dropped where they fall
    int brick_number = 0;     // bricks seen
    int seen_y = -1, spawn_y = 0;
    int32_t born = 0;  // tick at which the brick appeared
    bool acted = false, fell = false, over = false;
    std::vector<std::pair<int, int>> first_falls;  // (score, ticks to the first fall)
    // Times each screen was entered (shown after another one).
    int menus = 0, starts = 0, game_overs = 0, names = 0, halls = 0, goodbyes = 0;
    std::string showing;  // the screen of the last tick, by its text
    int32_t last_dialog_key = -100;

    std::map<int32_t, std::string> typed;  // what was typed at each tick
    kvtest::score_audit audit;
    std::vector<std::string> score_faults;  // where the score broke its rule

    void press(int32_t t, const std::string& codes) {
        kvtest::type(codes);
        typed[t] += codes;
    }
    void type_once(int32_t t, const std::string& keys) {
        if (t - last_dialog_key < 6) return;
        last_dialog_key = t;
        press(t, keys);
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
        kvtest::plan p = stackle.score >= give_up_at ? kvtest::plan{}
                         : stackle.game == SUMBLE    ? kvtest::plan_sumble()
                                                     : kvtest::plan_block();
        auto extended = [&](unsigned char scan) {
            press(t, std::string(1, '\0') + static_cast<char>(scan));
        };
        for (int i = 0; i < p.turns; ++i) extended(pc::SCAN_UP);
        for (int i = 0; i < std::abs(p.dx); ++i)
            extended(p.dx < 0 ? pc::SCAN_LEFT : pc::SCAN_RIGHT);
        extended(pc::SCAN_DOWN);
    }

    // True when the screen shows text, counting in count each time it
    // comes after a tick that showed something else.
    bool entered(const char* text, int& count) {
        if (!screen_shows(text)) return false;
        if (showing != text) ++count;
        showing = text;
        return true;
    }

    // Acts on tick t; what it typed there goes into typed.
    void on_tick(int32_t t) {
        if (entered("1) Sumble", menus)) {
            type_once(t, menus == 1 ? choice : "q");
        } else if (entered("Press any key to start", starts)) {
            type_once(t, " ");
        } else if (entered("GAME OVER", game_overs)) {
            over = true;
            type_once(t, " ");
        } else if (entered("Please enter your name", names)) {
            type_once(t, "Robo\r");
        } else if (entered("Hall Of Fame", halls) || entered("Good Bye", goodbyes)) {
            type_once(t, " ");
        } else {
            showing.clear();
            play(t);
        }
        std::string broken = audit.look(stackle);
        if (!broken.empty()) score_faults.push_back("tick " + std::to_string(t) + ": " + broken);
    }
};

// The games are the same every run (the calendar time seeds the bricks), so
// each ends with the same score after the same number of bricks, and on a
// host that sleeps through polls in the same number of idles: those are
// pinned in tests/golden/pinned/.
struct game_case {
    const char* name;
    const char* choice;
    int base_delay;
    const char* file;
};

void PrintTo(const game_case& c, std::ostream* os) { *os << c.name; }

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

    // Past the give-up score, one point per row cleared or sum made.
    EXPECT_GT(stackle.score, robot.give_up_at - 1);
    EXPECT_EQ(robot.score_faults, std::vector<std::string>{});
    kvtest::expect_pinned(std::string("whole_game_") + c.name,
                          {{"score", stackle.score}, {"bricks", robot.brick_number}});
    // One pass through each screen, the game ended by a brick with no room.
    EXPECT_EQ(robot.menus, 2);
    EXPECT_EQ(robot.starts, 1);
    EXPECT_EQ(robot.game_overs, 1);
    EXPECT_EQ(robot.names, 1);
    EXPECT_EQ(robot.halls, 1);
    EXPECT_EQ(robot.goodbyes, 1);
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

// Every cell with its attribute.
std::string screen_cells() {
    std::string s;
    for (int y = 1; y <= pc::SCREEN_H; ++y)
        for (int x = 1; x <= pc::SCREEN_W; ++x) {
            pc::cell c = pc::screen_at(x, y);
            s += static_cast<char>(c.ch);
            s += static_cast<char>(c.attr);
        }
    return s;
}

// The terminal sleeps through the ticks in which the program only polls the
// keyboard. The same game, typed at the same ticks on a host that sleeps as
// long as it is let, shows the same screens when keys are typed, sounds the
// same, and ends with the same score and hall of fame.
TEST_P(WholeGame, IsTheSameGameOnAHostThatSleepsThroughPolls) {
    const game_case& c = GetParam();
    struct run {
        int status = -1;
        std::map<int32_t, std::string> screens;  // at the ticks keys are typed
        std::vector<kvtest::test_pc::speaker_event> sound;
        std::string table;
        int score = 0;
        int32_t end = 0;
        int64_t idles = 0;
    };
    player robot;
    robot.choice = c.choice;
    robot.give_up_at = 22;
    auto play = [&](bool jump) {
        run out;
        kvtest::scratch_dir dir;
        EXPECT_EQ(chdir(dir.path().c_str()), 0);
        kvtest::test_pc machine;
        machine.time_value = 11;
        machine.tick_limit = 400000;
        machine.jump = jump;
        if (jump) machine.typed_at = robot.typed;
        machine.on_idle = [&](int32_t t) {
            if (jump ? machine.typed_at.count(t) > 0 : true) out.screens[t] = screen_cells();
            if (!jump) robot.on_tick(t);
        };
        out.status = kvirbel_main();
        if (!jump)
            std::erase_if(out.screens,
                          [&](const auto& e) { return robot.typed.count(e.first) == 0; });
        out.sound = machine.speaker_log;
        out.table = kvtest::read_file(dir.file(c.file));
        out.score = stackle.score;
        out.end = machine.tick;
        out.idles = machine.idles;
        EXPECT_EQ(chdir("/"), 0);
        return out;
    };
    run step = play(false), slept = play(true);
    EXPECT_EQ(step.status, 0);
    EXPECT_EQ(slept.status, 0);
    ASSERT_EQ(slept.screens.size(), step.screens.size());
    for (const auto& [t, cells] : step.screens)
        EXPECT_TRUE(slept.screens[t] == cells) << "screens differ at tick " << t;
    ASSERT_EQ(slept.sound.size(), step.sound.size());
    for (size_t i = 0; i < step.sound.size(); ++i) {
        EXPECT_EQ(slept.sound[i].tick, step.sound[i].tick) << "speaker change " << i;
        EXPECT_EQ(slept.sound[i].state.on, step.sound[i].state.on) << "speaker change " << i;
        EXPECT_EQ(slept.sound[i].state.divisor, step.sound[i].state.divisor)
            << "speaker change " << i;
    }
    EXPECT_EQ(slept.score, step.score);
    EXPECT_EQ(slept.table, step.table);
    EXPECT_EQ(step.table.size(), 60u);
    // The same game time, slept through in fewer idles than its ticks.
    EXPECT_EQ(slept.end, step.end);
    EXPECT_EQ(step.idles, step.end);
    EXPECT_LT(slept.idles, slept.end);
    kvtest::expect_pinned(std::string("sleeping_idles_") + c.name, {{"idles", slept.idles}});
}

INSTANTIATE_TEST_SUITE_P(EachGame, WholeGame,
                         ::testing::Values(game_case{"stackle", "2", 10, "stackle.dat"},
                                           game_case{"sumble", "1", 15, "sumble.dat"},
                                           game_case{"crazle", "35d", 15, "crazle5d.dat"}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
