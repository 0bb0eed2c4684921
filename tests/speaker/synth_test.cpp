// Speaker synthesiser tests: pitch, note timing, soft edges and block-size
// independence of the square wave, as pure functions of the events.
#include "host/speaker/synth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "tests/speaker/analyse.h"

namespace {

using pc::speaker_state;
using pc::audio::EDGE_SAMPLES;
using pc::audio::event;
using pc::audio::LEVEL;
using pc::audio::SAMPLE_RATE;

// A quarter of LEVEL serves both as the amplitude passed to find_notes and as the limit below
// which a sample counts as quiet in the tone change test.
constexpr int THRESHOLD = LEVEL / 4;

// Renders n samples of the events in blocks of the given size.
std::vector<int16_t> render(const std::vector<event>& events, size_t n, int block = 480) {
    // One synth lives through the whole call, because its phase and edges must carry over from
    // block to block.
    pc::audio::synth syn;
    std::vector<int16_t> out(n);
    size_t used = 0;
    for (size_t i = 0; i < n; i += block) {
        // The last block is cut to what remains: 4000 samples in blocks of 480 give eight full
        // blocks and one of 160.
        int len = static_cast<int>(std::min<size_t>(block, n - i));
        // render returns how many events it took, so the next block is offered only the rest.
        // Event samples count from the start of the stream and are not rebased per block.
        used += syn.render(out.data() + i, len, events.data() + used, events.size() - used);
    }
    return out;
}

event on(int64_t sample, uint16_t divisor) { return event{sample, speaker_state{divisor, true}}; }
// Silence is told by the flag, not by the divisor: divisor 0 with the speaker on is a real tone.
event off(int64_t sample) { return event{sample, speaker_state{0, false}}; }

// Divisor 0 counts as 65536, the lowest pitch, about 18.2 Hz.
double expected_hz(uint16_t divisor) { return 1193180.0 / (divisor == 0 ? 65536 : divisor); }

// Largest magnitude the soft edge allows k samples into a start (smoothstep
// rises at most 1.5 times as fast as its ramp).
double start_bound(int k) { return LEVEL * std::min(1.05, 1.5 * (k + 1) / EDGE_SAMPLES) + 1; }

TEST(SpeakerSynth, LongNotesSoundAtTheTimersPitchAtAModerateLevel) {
    for (uint16_t divisor : {2711, 301, 36156, 4554, 0, 1140, 65535}) {
        SCOPED_TRACE(divisor);
        // The extra second leaves silence after the stop, so the note's end lies inside the
        // buffer.
        auto s = render({on(1000, divisor), off(1000 + 2 * SAMPLE_RATE)}, 3 * SAMPLE_RATE);
        auto notes = kvtest::find_notes(s.data(), s.size(), SAMPLE_RATE, THRESHOLD);
        ASSERT_EQ(notes.size(), 1u);
        EXPECT_NEAR(notes[0].hz, expected_hz(divisor), 0.05);
        auto [lo, hi] = std::minmax_element(s.begin(), s.end());
        EXPECT_GE(*hi, LEVEL * 0.9);
        EXPECT_LE(std::max(-*lo, static_cast<int>(*hi)), LEVEL * 1.1);
    }
}

TEST(SpeakerSynth, NotesStartAndEndAtTheirOwnSamples) {
    // A4 for 4 ticks, a 5 ms rest, C5, then E5 straight after without a gap.
    const int ms = SAMPLE_RATE / 1000;
    // The change at 400 ms has no off before it, so the second and third notes can be told apart
    // by pitch alone.
    std::vector<event> ev{on(10 * ms, 2711), off(230 * ms), on(235 * ms, 2281), on(400 * ms, 1810),
                          off(600 * ms)};
    auto s = render(ev, 700 * ms);
    auto notes = kvtest::find_notes(s.data(), s.size(), SAMPLE_RATE, THRESHOLD);
    ASSERT_EQ(notes.size(), 3u);
    const double starts[] = {0.010, 0.235, 0.400}, ends[] = {0.230, 0.400, 0.600};
    const uint16_t divisors[] = {2711, 2281, 1810};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // The 2 ms tolerance stays below the 5 ms rest.
        EXPECT_NEAR(notes[i].start, starts[i], 0.002);
        EXPECT_NEAR(notes[i].end, ends[i], 0.002);
        EXPECT_NEAR(notes[i].hz, expected_hz(divisors[i]), 0.5);
    }
}

TEST(SpeakerSynth, StartsAndEndsRampWithoutClicks) {
    const int64_t start = 1000;
    for (uint16_t divisor : {36156, 2711, 301}) {
        for (int length : {10, 40, 2400}) {
            SCOPED_TRACE(testing::Message() << "divisor " << divisor << " length " << length);
            auto s = render({on(start, divisor), off(start + length)}, 4000);
            for (int64_t i = 0; i < start; ++i) ASSERT_EQ(s[i], 0);
            for (int k = 0; k < length; ++k) ASSERT_LE(std::abs(s[start + k]), start_bound(k));
            // A short note may stop while still rising. Its fade is then bounded by the level it
            // can have reached, not by the full LEVEL.
            double peak = start_bound(length);
            for (int k = 0; k < EDGE_SAMPLES; ++k) {
                double fade = std::min(
                    peak, LEVEL * std::min(1.05, 1.5 * (EDGE_SAMPLES - k) / EDGE_SAMPLES) + 1);
                ASSERT_LE(std::abs(s[start + length + k]), fade) << "k " << k;
            }
            // Once EDGE_SAMPLES have passed after the stop, the output must be exactly zero, not
            // merely faint.
            for (size_t i = start + length + EDGE_SAMPLES; i < s.size(); ++i) ASSERT_EQ(s[i], 0);
        }
    }
}

TEST(SpeakerSynth, ToneChangesAndStopsWithoutAGapOrAJump) {
    // A pitch change keeps the phase: no step beyond the wave's own edges.
    auto s = render({on(100, 2711), on(5000, 1810), off(9000)}, 10000);
    int steepest = 0;
    // The window straddles the change at 5000; a step there may take at most three quarters of the
    // full swing of 2 * LEVEL.
    for (size_t i = 4990; i < 5010; ++i) steepest = std::max(steepest, std::abs(s[i] - s[i - 1]));
    EXPECT_LE(steepest, 2 * LEVEL * 0.75);
    int quiet = 0;
    // The wave passes through the quiet range at each edge, so up to 249 of the 5000 samples may
    // be quiet; a real gap would add more.
    for (size_t i = 4000; i < 9000; ++i) quiet += std::abs(s[i]) < THRESHOLD;
    EXPECT_LT(quiet, 5000 / 20);
}

TEST(SpeakerSynth, PitchChangesKeepThePhaseWithoutAGap) {
    // Every period across the change lies between the two notes' periods:
    // none is cut short, none is stretched by a gap.
    const double p1 = 2711.0 * SAMPLE_RATE / 1193180, p2 = 1810.0 * SAMPLE_RATE / 1193180;
    // The changes fall at different points of the wave, so a phase reset cannot pass by a lucky
    // position.
    for (int64_t change : {5000, 5030, 5054, 5080}) {
        SCOPED_TRACE(change);
        auto s = render({on(100, 2711), on(change, 1810), off(9000)}, 10000);
        double previous = -1;
        for (size_t i = 4000; i < 6500; ++i) {
            if (!(s[i - 1] < 0 && s[i] >= 0)) continue;
            // Interpolates the rising zero crossing between two samples: -300 followed by 100 puts
            // it 0.75 of a sample after the first. The divisor is positive, since the first is
            // below zero and the second is not.
            double x =
                static_cast<double>(i - 1) + static_cast<double>(-s[i - 1]) / (s[i] - s[i - 1]);
            // The first crossing has no predecessor and only sets the starting point.
            if (previous >= 0) {
                EXPECT_GT(x - previous, p2 - 0.5);
                EXPECT_LT(x - previous, p1 + 0.5);
            }
            previous = x;
        }
    }
}

TEST(SpeakerSynth, InaudiblyHighTonesAreSilent) {
    // Even the largest of these divisors, 50, gives about 23.9 kHz.
    for (uint16_t divisor : {1, 2, 50}) {
        auto s = render({on(0, divisor), off(4800)}, 4800);
        EXPECT_EQ(*std::max_element(s.begin(), s.end()), 0) << divisor;
    }
}

TEST(SpeakerSynth, OutputDoesNotDependOnTheBlockSize) {
    // Stops and starts share samples 3001 and 9000, so their order in the list matters, and the
    // tone set at 3001 lasts one sample.
    std::vector<event> ev{on(7, 2711), off(3001),   on(3001, 301), on(3002, 4554),
                          off(9000),   on(9000, 0), off(20000)};
    auto whole = render(ev, 24000, 24000);
    // Blocks of 1 put every event on a block boundary, while 333 does not divide 24000 and leaves
    // a last block of 24.
    for (int block : {1, 333, 480, 960}) EXPECT_EQ(render(ev, 24000, block), whole) << block;
}

TEST(SpeakerSynth, EventsAlreadyPastApplyAtTheNextSample) {
    pc::audio::synth syn;
    std::vector<int16_t> out(480);
    // Moves the synth on to sample 480, so the event stamped 100 below is already past.
    syn.render(out.data(), 480, nullptr, 0);
    event late[] = {on(100, 2711)};
    EXPECT_EQ(syn.render(out.data(), 480, late, 1), 1u);
    // The reference has the same event stamped 480, the first sample of the second block, so both
    // outputs must match from there.
    auto s = render({on(480, 2711)}, 960);
    EXPECT_TRUE(std::equal(out.begin(), out.end(), s.begin() + 480));
}

}  // namespace
