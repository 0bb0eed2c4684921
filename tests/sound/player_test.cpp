// The tune player run by the real scheduler: what the speaker does, tick by
// tick, while w_wait serves the job with its period of 6 ticks and priority 1.
#include <gtest/gtest.h>

#include <vector>

#include "pc/machine.h"
#include "sound/sound_tc.h"
#include "sound/sound_testing.h"
#include "tests/support/test_support.h"
#include "wait/wait_tc.h"

namespace {

// One change of the speaker: at tick, on with the divisor of hz, or off.
struct change {
    int32_t tick;
    int hz;  // 0: off
    bool operator==(const change&) const = default;
};

std::ostream& operator<<(std::ostream& os, const change& c) {
    return os << "{" << c.tick << ", " << c.hz << "}";
}

// Each case starts from the player's state at program start and with no job
// registered.
class ScheduledPlayer : public ::testing::Test {
protected:
    void SetUp() override { snd_reset_player(); }
    // The job and the song die with the fixture: neither may outlive it.
    void TearDown() override {
        if (job) w_unregister_job(job);
        snd_reset_player();
    }
    // Sets tune at the given tempo and registers the player at tick 0.
    void start(const SND_PLAY_NOTE* tune, int32_t ms_per_128th) {
        song = {ms_per_128th, 60, tune};
        snd_setsong(&song);
        job = w_register_job(6, 1, snd_play_sound);
        w_bind_handle(job, &job);
    }
    // The speaker's changes so far, pitches given back as the hertz that
    // produce the divisor.
    std::vector<change> changes() const {
        std::vector<change> out;
        for (const auto& e : pc_host.speaker_log)
            out.push_back({e.tick, e.state.on ? int(1193180 / e.state.divisor) : 0});
        return out;
    }

    kvtest::test_pc pc_host;
    SND_SONG song{};
    JOB_T* job = nullptr;
};

TEST_F(ScheduledPlayer, NotesSoundForTheirTicksEachFollowedByOneTickOfSilence) {
    // A4 440 Hz, C5 523 Hz, E5 659 Hz: 1193180 / divisor gives 440, 523, 659 back.
    const SND_PLAY_NOTE tune[] = {{A4, N8},   {C5, N64}, {E5, N16},
                                  {REST, N4}, {A4, N4},  {REPEAT, N2}};
    start(tune, 17);
    w_wait(62);
    const std::vector<change> expected = {
        {6, 440},  {10, 0},  // N8: 4 ticks, the first one a period after registration
        {11, 523}, {17, 0},  // N64: shorter than a tick, so the job's period
        {18, 659}, {20, 0},  // N16: 2 ticks
        {31, 440}, {40, 0},  // REST N4: 9 + 1 silent ticks before; N4: 9 ticks
        {61, 440},           // REPEAT N2: 19 + 1 silent ticks, then the first entry
    };
    EXPECT_EQ(changes(), expected);
}

TEST_F(ScheduledPlayer, FasterTempo) {
    const SND_PLAY_NOTE tune[] = {{A4, N8}, {C5, N1}, {REPEAT, N4}};
    start(tune, 11);
    w_wait(40);
    const std::vector<change> expected = {{6, 440}, {9, 0}, {10, 523}, {35, 0}};
    EXPECT_EQ(changes(), expected);
}

TEST_F(ScheduledPlayer, PauseBetweenWaitsSilencesAndResumesWithTheNextEntry) {
    const SND_PLAY_NOTE tune[] = {{A4, N4}, {C5, N4}, {REPEAT, N4}};
    start(tune, 17);
    w_wait(8);
    ASSERT_TRUE(pc::speaker().on);
    job->run(PAUSE);
    EXPECT_FALSE(pc::speaker().on);
    w_wait(40);
    EXPECT_EQ(changes(), (std::vector<change>{{6, 440}, {8, 0}})) << "nothing sounds while paused";
    job->run(UNPAUSE);
    w_wait(20);
    // The interrupted A4 is not resumed: C5 follows the pause.
    EXPECT_EQ(changes(), (std::vector<change>{{6, 440}, {8, 0}, {52, 523}, {61, 0}}));
}

TEST_F(ScheduledPlayer, StopEndsTheJobSilently) {
    const SND_PLAY_NOTE tune[] = {{A4, N8}, {STOP, N1}};
    start(tune, 17);
    w_wait(20);
    EXPECT_EQ(job, nullptr) << "the scheduler removed the job";
    EXPECT_EQ(changes(), (std::vector<change>{{6, 440}, {10, 0}}));
    EXPECT_FALSE(pc::speaker().on);
}

}  // namespace
