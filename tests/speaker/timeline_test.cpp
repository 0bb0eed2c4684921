// Speaker timeline tests: changes stamped in tick-clock seconds land at the
// device's samples in order, a fixed latency ahead, and recover after the
// tick clock stood still or the device clock drifted.
#include "pc/speaker/timeline.h"

#include <gtest/gtest.h>

namespace {

constexpr int RATE = 48000;
constexpr int64_t LATENCY = 960, SLACK = 960;

TEST(SpeakerTimeline, KeepsTheSpacingOfChangesALatencyAhead) {
    pc::audio::timeline tl(RATE, LATENCY, SLACK);
    EXPECT_EQ(tl.place(10.0, 4800), 4800 + LATENCY);
    // The device moved on with the tick clock, in whole buffers; the changes
    // keep their own times.
    EXPECT_EQ(tl.place(10.1, 4800 + 4320), 4800 + LATENCY + 4800);
    EXPECT_EQ(tl.place(10.105, 4800 + 4800), 4800 + LATENCY + 5040);
    EXPECT_EQ(tl.resyncs(), 0);
}

TEST(SpeakerTimeline, NeverPlacesBeforeTheDeviceOrBeforeAnEarlierChange) {
    pc::audio::timeline tl(RATE, LATENCY, SLACK);
    int64_t first = tl.place(1.0, 0);
    // Reported late, but within the slack: at the next sample.
    EXPECT_EQ(tl.place(1.0, first + 500), first + 500);
    // Out of order stamps keep the order of arrival.
    int64_t a = tl.place(1.05, first + 500);
    EXPECT_GE(tl.place(1.04, first + 500), a);
}

TEST(SpeakerTimeline, AStillTickClockIsRealignedAfterAReset) {
    pc::audio::timeline tl(RATE, LATENCY, SLACK);
    tl.place(2.0, 0);
    // The tick clock stood still at 2.5 s while the device played 30 s.
    int64_t now = 30 * RATE;
    tl.reset();
    EXPECT_EQ(tl.place(2.5, now), now + LATENCY);
    EXPECT_EQ(tl.place(2.6, now + 4800), now + LATENCY + 4800);
    EXPECT_EQ(tl.resyncs(), 0);
}

// A device opened late is fixed to the present moment: changes from before
// it land at its first samples in order, and the next ones a latency after
// their own times, with no realignment however old the first change was.
TEST(SpeakerTimeline, AnAnchorTakesThePresentMomentNotTheFirstChange) {
    pc::audio::timeline tl(RATE, LATENCY, SLACK);
    tl.anchor(5.0, 0);
    EXPECT_EQ(tl.place(4.99, 0), LATENCY - 480);
    EXPECT_EQ(tl.place(4.995, 0), LATENCY - 240);
    EXPECT_EQ(tl.place(5.1, 4800), LATENCY + 4800);
    EXPECT_EQ(tl.resyncs(), 0);
}

TEST(SpeakerTimeline, DriftingDeviceClocksStayWithinTheWindow) {
    for (double speed : {0.99, 1.01}) {
        SCOPED_TRACE(speed);
        pc::audio::timeline tl(RATE, LATENCY, SLACK);
        int64_t previous = 0;
        for (int i = 0; i < 2000; ++i) {
            double t = i * 0.055;
            int64_t now = static_cast<int64_t>(t * RATE * speed);
            int64_t at = tl.place(t, now);
            ASSERT_GE(at, now);
            ASSERT_LE(at, now + LATENCY + SLACK);
            ASSERT_GE(at, previous);
            previous = at;
        }
        EXPECT_GT(tl.resyncs(), 0);
        EXPECT_LT(tl.resyncs(), 2000 * 0.055 * RATE * 0.01 / SLACK + 2);
    }
}

}  // namespace
