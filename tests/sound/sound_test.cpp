// Tests of SOUND_TC driven directly: the port writes of the speaker and the
// notes, and the tune player's state machine with its tick delays.
//
// Every case runs on a fresh kvtest::test_pc, whose port log and emulated
// speaker show what the module did to the hardware, and the player cases
// start from the player's state at program start, so the cases pass in one
// process and in any order.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "pc/machine.h"
#include "sound/sound_tc.h"
#include "sound/sound_testing.h"
#include "tests/support/test_support.h"

namespace {

using port_write = std::pair<int, unsigned char>;
using port_writes = std::vector<port_write>;

// The writes that load divisor d into counter 2 and gate the speaker on
// from a port 0x61 that reads 0.
port_writes note_writes(uint16_t d) {
    return {{0x43, 0xB6}, {0x42, d & 0xFF}, {0x42, d >> 8}, {0x61, 0x03}};
}

// ---- speaker and notes ----

TEST(SpeakerAndNotes, NoteLoadsItsDivisorThenOpensTheGate) {
    struct note_case {
        SND_NOTE note;
        uint16_t divisor;
    };
    const note_case cases[] = {
        {A4, 2711},
        {B7, 301},
        {C1, 36156},
        {C4, 4554},
        {D0S, 62798},
        // below the timer's lowest tone: the lowest tone, divisor 0 = 65536
        {C0, 0},
        {C0S, 0},
        {D0, 0},
    };
    for (const note_case& c : cases) {
        kvtest::test_pc pc_host;
        snd_playnote(c.note);
        EXPECT_EQ(pc_host.port_log, note_writes(c.divisor)) << "note " << c.note;
        EXPECT_EQ(pc::speaker().divisor, c.divisor) << "note " << c.note;
        EXPECT_TRUE(pc::speaker().on) << "note " << c.note;
    }
}

TEST(SpeakerAndNotes, ControlNotesOnlyCloseTheGate) {
    for (SND_NOTE n : {REST, REPEAT, STOP}) {
        kvtest::test_pc pc_host;
        pc::outportb(0x61, 0xA4);
        snd_playnote(A4);
        pc_host.port_log.clear();
        snd_playnote(n);
        EXPECT_EQ(pc_host.port_log, (port_writes{{0x61, 0xA4}})) << "note " << n;
        EXPECT_FALSE(pc::speaker().on);
        EXPECT_EQ(pc::speaker().divisor, 2711) << "the divisor stays as it was";
    }
}

TEST(SpeakerAndNotes, GateKeepsBitsTwoToSevenAndIsIdempotent) {
    struct gate_case {
        unsigned char before;
        int on;
        unsigned char after;
    };
    const gate_case cases[] = {
        {0x00, 1, 0x03}, {0x00, -1, 0x03}, {0x00, 2, 0x03}, {0xFC, 1, 0xFF},
        {0x5A, 1, 0x5B}, {0xFF, 0, 0xFC},  {0xA5, 0, 0xA4}, {0x03, 0, 0x00},
    };
    for (const gate_case& c : cases) {
        kvtest::test_pc pc_host;
        pc::outportb(0x61, c.before);
        snd_speaker(c.on);
        snd_speaker(c.on);
        EXPECT_EQ(pc_host.port_log,
                  (port_writes{{0x61, c.before}, {0x61, c.after}, {0x61, c.after}}))
            << "before " << int(c.before) << " on " << c.on;
    }
}

// ---- the tune player, called directly ----

class Player : public ::testing::Test {
protected:
    void SetUp() override { snd_reset_player(); }
    void TearDown() override { snd_reset_player(); }  // song dies with the fixture
    // Hands tune to the player at the given tempo (rest 60 ms).
    void set(const SND_PLAY_NOTE* tune, int32_t ms_per_128th) {
        song = {ms_per_128th, 60, tune};
        snd_setsong(&song);
    }
    bool sounding() const { return pc::speaker().on; }
    uint16_t divisor() const { return pc::speaker().divisor; }
    // The timer divisor of a tone of hz hertz.
    static uint16_t divisor_of(int hz) { return static_cast<uint16_t>(1193180 / hz); }

    kvtest::test_pc pc_host;
    SND_SONG song{};
};

TEST_F(Player, DoesNothingBeforeATuneIsSet) {
    for (W_ACTION a : {RUN, PAUSE, UNPAUSE, RESET, RUN}) EXPECT_EQ(snd_play_sound(a), 0);
    EXPECT_TRUE(pc_host.port_log.empty());
}

TEST_F(Player, EntryTimeIsTheTempoTimesItsLengthInTruncatedTicks) {
    struct timing_case {
        int32_t ms;
        SND_DURATION length;
        int32_t ticks;  // 0: the job's period
    };
    const timing_case cases[] = {
        {17, N1DOT, 59}, {17, N1, 39}, {17, N2, 19},  {17, N4, 9},  {17, N8, 4},  {17, N16, 2},
        {17, N32, 1},    {17, N64, 0}, {17, N128, 0}, {11, N1, 25}, {11, N2, 12}, {11, N4, 6},
        {11, N8DOT, 4},  {11, N8, 3},  {11, N16, 1},  {11, N32, 0},
    };
    for (const timing_case& c : cases) {
        const SND_PLAY_NOTE tune[] = {{A4, c.length}, {REPEAT, N1}};
        set(tune, c.ms);
        EXPECT_EQ(snd_play_sound(RUN), c.ticks) << c.ms << " ms, length " << c.length;
        EXPECT_TRUE(sounding());
        EXPECT_EQ(snd_play_sound(RUN), 1) << "60 ms of silence after every entry";
        EXPECT_FALSE(sounding());
    }
}

TEST_F(Player, RestIsSilentAndRepeatRewindsAfterItsSilence) {
    const SND_PLAY_NOTE tune[] = {{C4, N8}, {REST, N4}, {E4, N8}, {REPEAT, N2}};
    set(tune, 17);
    const int32_t expected[] = {4, 1, 9, 1, 4, 1, 19, 1, 4};
    const bool sounds[] = {true, false, false, false, true, false, false, false, true};
    for (size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(snd_play_sound(RUN), expected[i]) << "call " << i;
        EXPECT_EQ(sounding(), sounds[i]) << "call " << i;
    }
    EXPECT_EQ(divisor(), divisor_of(262)) << "the tune starts again at its first entry";
}

TEST_F(Player, PauseSilencesAtOnceAndTheInterruptedNoteIsNotResumed) {
    const SND_PLAY_NOTE tune[] = {{C4, N4}, {D4, N4}, {REPEAT, N4}};
    set(tune, 17);
    ASSERT_EQ(snd_play_sound(RUN), 9);
    snd_play_sound(PAUSE);
    EXPECT_FALSE(sounding());
    size_t writes = pc_host.port_log.size();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(snd_play_sound(RUN), 0);
    EXPECT_EQ(pc_host.port_log.size(), writes) << "a paused player leaves the speaker alone";
    snd_play_sound(UNPAUSE);
    EXPECT_EQ(snd_play_sound(RUN), 1) << "first the silence after the interrupted note";
    EXPECT_FALSE(sounding());
    EXPECT_EQ(snd_play_sound(RUN), 9);
    EXPECT_TRUE(sounding());
    EXPECT_EQ(divisor(), divisor_of(294));
}

TEST_F(Player, ResetWhileSoundingRewindsAfterTheSilence) {
    const SND_PLAY_NOTE tune[] = {{C4, N8}, {D4, N8}, {REPEAT, N4}};
    set(tune, 17);
    snd_play_sound(RUN);
    snd_play_sound(RUN);
    ASSERT_EQ(snd_play_sound(RUN), 4);
    ASSERT_EQ(divisor(), divisor_of(294));
    EXPECT_EQ(snd_play_sound(RESET), 0);
    EXPECT_EQ(snd_play_sound(RUN), 1);
    EXPECT_FALSE(sounding());
    EXPECT_EQ(snd_play_sound(RUN), 4);
    EXPECT_EQ(divisor(), divisor_of(262));
}

TEST_F(Player, StopSilencesAndEndsTheJob) {
    const SND_PLAY_NOTE tune[] = {{C4, N8}, {STOP, N64}};
    set(tune, 17);
    snd_play_sound(RUN);
    snd_play_sound(RUN);
    pc::outportb(0x61, 0x03);  // the speaker left on by someone else
    EXPECT_EQ(snd_play_sound(RUN), -1);
    EXPECT_FALSE(sounding());
    EXPECT_EQ(snd_play_sound(RUN), -1) << "the player stays on the STOP entry";
}

TEST_F(Player, SetsongRewindsToTheNewTune) {
    const SND_PLAY_NOTE first[] = {{C4, N8}, {D4, N8}, {REPEAT, N4}};
    const SND_PLAY_NOTE second[] = {{G4, N4}, {REPEAT, N4}};
    set(first, 17);
    snd_play_sound(RUN);
    snd_play_sound(RUN);
    set(second, 11);
    EXPECT_EQ(snd_play_sound(RUN), 6);
    EXPECT_EQ(divisor(), divisor_of(392));
}

TEST_F(Player, NegativeTempoGivesThePeriodNeverAnEnd) {
    const SND_PLAY_NOTE tune[] = {{C4, N8}, {REPEAT, N4}};
    song = {-17, -60, tune};
    snd_setsong(&song);
    EXPECT_EQ(snd_play_sound(RUN), 0);
    EXPECT_EQ(snd_play_sound(RUN), 0);
}

}  // namespace
