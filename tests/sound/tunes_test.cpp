// The four tunes: their make-up (entries, lengths, rests, pitches, endings)
// and the length of one pass as played by the real player and scheduler.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/main_tcx.h"
#include "pc/machine.h"
#include "sound/sound_tc.h"
#include "sound/sound_testing.h"
#include "tests/support/test_support.h"
#include "wait/wait_tc.h"

namespace {

// Checks each tune in two ways against its row of expected figures. One test walks the note table
// itself and counts lengths, rests and pitches; the other runs snd_play_sound as a scheduled job
// on a simulated PC and compares note starts and divisors. Both take the tune's extent from
// entries_of. The player's state outlives a case, so the fixture resets it before and after each
// one.
struct tune_spec {
    const char* name;
    const SND_PLAY_NOTE* tune;
    int32_t ms_per_128th;
    // entries includes the closing REPEAT: s2 has 52 notes, 3 rests and the REPEAT, 56 in all.
    size_t entries, notes;
    std::map<SND_DURATION, int> note_lengths;
    std::map<SND_DURATION, int> rest_lengths;
    std::set<SND_NOTE> pitches;
    std::vector<SND_PLAY_NOTE> last;  // the final entries, after the last note
    int last_note_length;             // that note's length; 0: any
    int32_t pass_ticks;
};

// clang-format off
const tune_spec specs[] = {
    {"s2", s2, 17, 56, 52, {{N4, 8}, {N8, 44}}, {{N4, 2}, {N2, 1}},
     {D5, E5, F5, G5, A5}, {{REST, N4}, {REST, N2}, {REPEAT, N2}}, 0, 360},
    {"s4", s4, 17, 102, 92, {{N4, 20}, {N8, 26}, {N16, 40}, {N2, 2}, {N1, 2}, {N64, 2}},
     {{N4, 6}, {N2, 1}, {N16, 2}}, {C4, D4, E4, F4, G4, A4, B4}, {{REPEAT, N32}}, N1, 672},
    {"s5", s5, 17, 142, 133, {{N8, 90}, {N4, 43}}, {{N8, 8}}, {G4, A4, B4, C5, D5, E5, F5},
     {{REST, N8}, {REPEAT, N16}}, 0, 923},
    {"s6", s6, 11, 296, 293, {{N8, 218}, {N4, 55}, {N8DOT, 8}, {N16, 8}, {N2, 4}}, {{N4, 2}},
     {C4, C4S, D4, E4, F4, G4, A4, B4, C5, D5, E5, F5, G5}, {{REST, N4}, {REPEAT, N1}}, 0, 1405},
};
// clang-format on

void PrintTo(const tune_spec& t, std::ostream* os) { *os << t.name; }

// True for entries that sound no tone and so add nothing to the expected divisors.
bool is_control(SND_NOTE n) { return n == REST || n == REPEAT || n == STOP; }

// The tune's entries up to and including its first REPEAT or STOP.
std::vector<SND_PLAY_NOTE> entries_of(const SND_PLAY_NOTE* tune) {
    std::vector<SND_PLAY_NOTE> v;
    for (const SND_PLAY_NOTE* e = tune;; ++e) {
        v.push_back(*e);
        // The push comes first, so the terminator is included and the result is never empty. A
        // tune without a terminator is cut off at 1001 entries.
        if (e->note == REPEAT || e->note == STOP || v.size() > 1000) return v;
    }
}

// Each case starts from the player's state at program start.
class Tunes : public ::testing::TestWithParam<tune_spec> {
protected:
    void SetUp() override { snd_reset_player(); }
    void TearDown() override { snd_reset_player(); }  // the song is the case's own
};

TEST_P(Tunes, MadeOfTheGivenNotesLengthsAndRests) {
    const tune_spec& t = GetParam();
    std::vector<SND_PLAY_NOTE> v = entries_of(t.tune);
    // A wrong size ends the case here, because the checks of the ending index back from v.size();
    // for s2 the last note is entry 56 - 3 - 1 = 52.
    ASSERT_EQ(v.size(), t.entries);
    EXPECT_EQ(v.back().note, REPEAT);
    std::map<SND_DURATION, int> notes, rests;
    std::set<SND_NOTE> pitches;
    for (size_t i = 0; i + 1 < v.size(); ++i) {
        ASSERT_NE(v[i].note, STOP);
        ASSERT_NE(v[i].note, REPEAT);
        if (v[i].note == REST) {
            ++rests[v[i].duration];
        } else {
            ++notes[v[i].duration];
            pitches.insert(v[i].note);
        }
    }
    EXPECT_EQ(notes, t.note_lengths);
    EXPECT_EQ(rests, t.rest_lengths);
    EXPECT_EQ(pitches, t.pitches);
    size_t tail = t.last.size();
    for (size_t i = 0; i < tail; ++i) {
        EXPECT_EQ(v[v.size() - tail + i].note, t.last[i].note) << "final entry " << i;
        EXPECT_EQ(v[v.size() - tail + i].duration, t.last[i].duration) << "final entry " << i;
    }
    const SND_PLAY_NOTE& before = v[v.size() - tail - 1];
    EXPECT_FALSE(is_control(before.note)) << "a note, not a rest, comes before the ending";
    if (t.last_note_length != 0) {
        EXPECT_EQ(before.duration, t.last_note_length);
    }
}

TEST_P(Tunes, OnePassTakesItsTicksAndPlaysTheNotesInOrder) {
    const tune_spec& t = GetParam();
    kvtest::test_pc pc_host;
    std::vector<uint16_t> divisors;  // what each note of the tune loads, in order
    for (const SND_PLAY_NOTE& e : entries_of(t.tune)) {
        if (is_control(e.note)) continue;
        // Playing each note directly yields the divisor that snd_playnote loads for it, to compare
        // with what the job loads later.
        snd_playnote(e.note);
        divisors.push_back(pc::speaker().divisor);
    }
    // The direct notes left the speaker on and filled the log; both are undone so that only the
    // job's notes count as starts.
    snd_speaker(0);
    pc_host.speaker_log.clear();

    SND_SONG song = {t.ms_per_128th, 60, t.tune};
    snd_setsong(&song);
    JOB_T* job = w_register_job(6, 1, snd_play_sound);
    // Long enough for a third pass to begin: for s2 that is tick 6 + 2 * 360 = 726, within the 730
    // waited.
    w_wait(2 * t.pass_ticks + 10);
    w_unregister_job(job);

    std::vector<kvtest::test_pc::speaker_event> starts;  // every note start
    for (const auto& e : pc_host.speaker_log)
        if (e.state.on) starts.push_back(e);
    const size_t n = divisors.size();
    ASSERT_GT(starts.size(), 2 * n) << "the tune played twice and began a third time";
    EXPECT_EQ(starts[0].tick, 6);
    // For s2 the notes take 8 * 9 + 44 * 4 = 248 ticks, the rests 37, the REPEAT 19 and the
    // one-tick silences after 56 entries 56, together 360. In s4 the two N64 notes truncate to 0
    // ticks and wait the job's period of 6 instead.
    EXPECT_EQ(starts[n].tick - starts[0].tick, t.pass_ticks);
    EXPECT_EQ(starts[2 * n].tick - starts[n].tick, t.pass_ticks);
    for (size_t i = 0; i < 2 * n; ++i)
        ASSERT_EQ(starts[i].state.divisor, divisors[i % n]) << "note " << i;
}

INSTANTIATE_TEST_SUITE_P(AllFour, Tunes, ::testing::ValuesIn(specs),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
