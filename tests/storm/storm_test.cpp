// Storm test: the whole program under the seeded random player, one session
// of about an hour of game time per seed, ten hours in all (fewer under the
// sanitizers, which run several times slower). Each session must keep every
// invariant the player checks, end with status 0 through the menu, and reach
// every game variant, scene and name length.
#include <gtest/gtest.h>
#include <unistd.h>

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
constexpr uint32_t SEEDS = sanitized ? 3 : 10;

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
    EXPECT_GE(r.ticks, SESSION_TICKS);
    EXPECT_TRUE(r.faults.empty()) << seen;

    for (int v = 0; v < storm::VARIANTS; ++v)
        EXPECT_GT(r.seen.variants[v], 0) << storm::variant_file(v) << " never played\n" << seen;
    for (int s = 0; s < static_cast<int>(storm::scene::other); ++s)
        EXPECT_GT(r.seen.scenes[s], 0)
            << storm::scene_name(static_cast<storm::scene>(s)) << " never shown\n" << seen;
    for (int n = 0; n < 10; ++n) EXPECT_GT(r.seen.name_lengths[n], 0) << "length " << n << "\n" << seen;
    EXPECT_GT(r.seen.long_names, 0) << seen;
    EXPECT_GT(r.seen.sound_on_games, 0) << seen;
    EXPECT_GT(r.seen.sound_off_games, 0) << seen;
    EXPECT_GT(r.seen.game_overs, 0) << seen;
    EXPECT_GT(r.seen.quits, 0) << seen;
    EXPECT_GT(r.seen.quits_declined, 0) << seen;
}

INSTANTIATE_TEST_SUITE_P(Seeds, Storm, ::testing::Range(1u, 1u + SEEDS));

}  // namespace
