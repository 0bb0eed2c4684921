// Storm test: the whole program under the seeded random player, one session
// of about an hour of game time per seed, ten hours in all (fewer under the
// sanitizers, which run several times slower). Each session must keep every
// invariant the player checks, end with status 0 through the menu, and reach
// every game variant, scene and name length.
#include <gtest/gtest.h>
#include <unistd.h>

#include <initializer_list>
#include <iterator>
#include <ostream>
#include <string>

#include "tests/storm/storm_player.h"
#include "tests/support/test_support.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif
#else
constexpr bool sanitized = false;
#endif

// An hour of game time: 18.2 ticks per second.
constexpr int32_t SESSION_TICKS = 66000;

// The seeds. A seed's session is the same every run: the game time it takes
// (the player heads for the exit at SESSION_TICKS and leaves through the
// menu) and the games it plays are pinned in tests/golden/pinned/.
constexpr uint32_t SEED_RUNS[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
constexpr size_t SEEDS = sanitized ? 5 : std::size(SEED_RUNS);

storm::session_report run_in_scratch(uint32_t seed) {
    kvtest::scratch_dir dir;
    EXPECT_EQ(chdir(dir.path().c_str()), 0);
    storm::session_options o;
    o.seed = seed;
    o.ticks = SESSION_TICKS;
    storm::session_report r = storm::run_session(o);
    EXPECT_EQ(chdir("/"), 0);
    return r;
}

class Storm : public ::testing::TestWithParam<uint32_t> {};

TEST_P(Storm, AnHourOfRandomKeysKeepsEveryInvariant) {
    storm::session_report r = run_in_scratch(GetParam());
    std::string seen = storm::summary(r);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.faults.empty()) << seen;
    kvtest::expect_pinned("storm_seed" + std::to_string(GetParam()),
                          {{"ticks", r.ticks}, {"games", r.games}});

    for (int v = 0; v < storm::VARIANTS; ++v)
        EXPECT_GT(r.seen.variants[v], 0) << storm::variant_file(v) << " never played\n" << seen;
    for (int s = 0; s < static_cast<int>(storm::scene::other); ++s)
        EXPECT_GT(r.seen.scenes[s], 0)
            << storm::scene_name(static_cast<storm::scene>(s)) << " never shown\n"
            << seen;
    // The player aims each name at the length entered least so far, so a
    // length goes missing only when names are too few or come out of the
    // input other than the player counts them.
    const std::string too_few_names =
        " in this session: the name dialog came " +
        std::to_string(r.seen.scenes[static_cast<int>(storm::scene::name)]) +
        " times, and each of the 11 lengths needs one. Too few games reach the hall of fame, "
        "the player no longer knows a screen on its way (the marks player::judge reads), or "
        "the name input keeps other characters than typed_name expects (both in "
        "storm_player.cpp): mend the player, keep this check\n";
    for (int n = 0; n < 10; ++n)
        EXPECT_GT(r.seen.name_lengths[n], 0) << "no name of length " << n << too_few_names << seen;
    EXPECT_GT(r.seen.long_names, 0) << "no name longer than nine" << too_few_names << seen;
    EXPECT_GT(r.seen.sound_on_games, 0) << seen;
    EXPECT_GT(r.seen.sound_off_games, 0) << seen;
    EXPECT_GT(r.seen.game_overs, 0) << seen;
    EXPECT_GT(r.seen.quits, 0) << seen;
    EXPECT_GT(r.seen.quits_declined, 0) << seen;
}

INSTANTIATE_TEST_SUITE_P(Seeds, Storm, ::testing::ValuesIn(SEED_RUNS, SEED_RUNS + SEEDS),
                         [](const auto& param_info) {
                             return "seed" + std::to_string(param_info.param);
                         });

// Broken hall-of-fame files of every variant at start: the program reads
// them without harm and writes each back whole and sorted.
class StormHostile : public ::testing::TestWithParam<uint32_t> {};

TEST_P(StormHostile, BrokenScoreFilesAreReadSafelyAndWrittenBackWhole) {
    kvtest::scratch_dir dir;
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    storm::session_options o;
    o.seed = GetParam();
    o.ticks = SESSION_TICKS;
    o.hostile_files = true;
    storm::session_report r = storm::run_session(o);
    ASSERT_EQ(chdir("/"), 0);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.faults.empty()) << storm::summary(r);
    kvtest::expect_pinned("storm_hostile" + std::to_string(GetParam()),
                          {{"ticks", r.ticks}, {"games", r.games}});
    for (int v = 0; v < storm::VARIANTS; ++v)
        EXPECT_GT(r.seen.variants[v], 0) << storm::variant_file(v) << " never played";
}

INSTANTIATE_TEST_SUITE_P(Seeds, StormHostile, ::testing::Values(101u, 102u),
                         [](const auto& param_info) { return std::to_string(param_info.param); });

// The key script of a session replays the very same run on kvirbel-sim, so
// a seed that breaks an invariant can be looked at screen by screen.
TEST(StormReplay, TheKeyScriptGivesTheSameRunOnTheSimulator) {
    kvtest::scratch_dir here, there;
    ASSERT_EQ(chdir(here.path().c_str()), 0);
    storm::session_options o;
    o.seed = 11;
    o.ticks = 8000;
    o.key_script = here.file("keys.txt");
    storm::session_report r = storm::run_session(o);
    ASSERT_EQ(chdir("/"), 0);
    ASSERT_EQ(r.status, 0);
    kvtest::expect_pinned("storm_replay", {{"games", r.games}});
    std::string keys = kvtest::read_file(o.key_script);
    kvtest::sim_result sim =
        kvtest::run_sim({"--time", "11", "--ticks", "400000"}, keys, there.path());
    EXPECT_EQ(sim.status, 0) << sim.err;
    EXPECT_NE(sim.out.find("end status=0 tick=" + std::to_string(r.ticks) + "\n"),
              std::string::npos)
        << sim.out.substr(sim.out.size() > 300 ? sim.out.size() - 300 : 0);
    for (int v = 0; v < storm::VARIANTS; ++v) {
        std::string name = storm::variant_file(v);
        EXPECT_EQ(kvtest::read_file(there.file(name)), kvtest::read_file(here.file(name))) << name;
    }
}

// The checks themselves: a broken file planted before the program starts
// is reported at the first visit of the menu.
std::string record(const std::string& name, int score) {
    std::string r = name.substr(0, 10);
    r.resize(10, '\0');
    r += static_cast<char>(score & 0xFF);
    r += static_cast<char>((score >> 8) & 0xFF);
    return r;
}

std::string table(std::initializer_list<int> scores) {
    std::string t;
    for (int s : scores) t += record("ann", s);
    return t;
}

struct planted {
    const char* what;
    const char* file;
    std::string bytes;
    const char* fault;
};

void PrintTo(const planted& p, std::ostream* os) { *os << p.what << " " << p.file; }

class StormChecks : public ::testing::TestWithParam<planted> {};

TEST_P(StormChecks, ReportAPlantedFault) {
    const planted& p = GetParam();
    kvtest::scratch_dir dir;
    kvtest::write_file(dir.file(p.file), p.bytes);
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    storm::session_options o;
    o.seed = 7;
    o.ticks = 500;
    storm::session_report r = storm::run_session(o);
    ASSERT_EQ(chdir("/"), 0);
    std::string faults;
    for (const std::string& f : r.faults) faults += f + "\n";
    EXPECT_NE(faults.find(p.fault), std::string::npos) << p.what << ":\n" << faults;
}

INSTANTIATE_TEST_SUITE_P(
    Files, StormChecks,
    ::testing::Values(planted{"short", "stackle.dat", table({9, 8, 7, 6, 5}).substr(0, 59),
                              "not 60 bytes"},
                      planted{"long", "sumble.dat", table({9, 8, 7, 6, 5}) + "x", "not 60 bytes"},
                      planted{"unsorted", "crazle3s.dat", table({9, 8, 9, 6, 5}), "not sorted"},
                      planted{"negative", "crazle9d.dat", table({9, 8, 7, 6, -1}), "negative"},
                      planted{"unterminated", "crazle1s.dat",
                              std::string(10, 'A') + table({9, 8, 7, 6, 5}).substr(10), "no zero"},
                      planted{"stray", "stackle.tmp", table({9, 8, 7, 6, 5}), "stray file"}),
    [](const auto& param_info) { return std::string(param_info.param.what); });

}  // namespace
