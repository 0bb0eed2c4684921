// Speaker timeline tests: changes stamped in tick-clock seconds land at the
// device's samples in order, a fixed latency ahead, follow a device clock
// of its own rate without cutting notes short, and realign after the tick
// clock stood still.
#include "host/speaker/timeline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace {

constexpr int RATE = 48000;
constexpr int64_t LATENCY = 960, SLACK = 4800;

TEST(SpeakerTimeline, KeepsTheSpacingOfChangesALatencyAhead) {
    pc::audio::timeline tl(RATE, LATENCY, SLACK);
    EXPECT_EQ(tl.place(10.0, 4800), 4800 + LATENCY);
    EXPECT_EQ(tl.place(10.1, 4800 + 4800), 4800 + LATENCY + 4800);
    EXPECT_EQ(tl.place(10.105, 4800 + 5040), 4800 + LATENCY + 5040);
    EXPECT_EQ(tl.resyncs(), 0);
}

TEST(SpeakerTimeline, NeverPlacesBeforeTheDeviceOrBeforeAnEarlierChange) {
    pc::audio::timeline tl(RATE, LATENCY, SLACK);
    int64_t first = tl.place(1.0, 0);
    // The device is already past where the change belongs: at its sample.
    EXPECT_EQ(tl.place(1.0, first + 500), first + 500);
    // Out of order stamps keep the order of arrival.
    int64_t a = tl.place(1.05, first + 500);
    EXPECT_GE(tl.place(1.04, first + 500), a);
}

TEST(SpeakerTimeline, AStillTickClockIsRealigned) {
    // The tick clock stood still at 2.5 s while the device played 30 s:
    // after a reset, and without one (the change lands too far off).
    for (bool reset : {true, false}) {
        SCOPED_TRACE(reset);
        pc::audio::timeline tl(RATE, LATENCY, SLACK);
        tl.place(2.0, 0);
        int64_t now = 30 * RATE;
        if (reset) tl.reset();
        EXPECT_EQ(tl.place(2.5, now), now + LATENCY);
        EXPECT_EQ(tl.place(2.6, now + 4800), now + LATENCY + 4800);
        EXPECT_EQ(tl.resyncs(), reset ? 0 : 1);
    }
}

// A device opened late is fixed to the present moment: changes made before
// it started (at negative samples of it) land at its first samples in
// order, and the next ones a latency after their own times, with no
// realignment however old the first change was.
TEST(SpeakerTimeline, AnAnchorTakesThePresentMomentNotTheFirstChange) {
    pc::audio::timeline tl(RATE, LATENCY, SLACK);
    tl.anchor(5.0, 0);
    EXPECT_EQ(tl.place(4.99, -480), LATENCY - 480);
    EXPECT_EQ(tl.place(4.995, -240), LATENCY - 240);
    EXPECT_EQ(tl.place(5.1, 4800), LATENCY + 4800);
    EXPECT_EQ(tl.resyncs(), 0);
}

// A tune's rhythm in ticks: notes and the one-tick silences after them, a
// long note, a long rest.
const int rhythm[] = {4, 1, 4, 1, 9, 1, 2, 1, 39, 1, 4, 1, 19, 1, 50, 1, 6, 1, 3, 1};

// A device whose clock runs at speed times the nominal rate, reporting its
// position to within a sample or two: the mapping follows it without ever
// realigning at once, and every note and gap keeps its length on the
// device's clock to within 2 ms.
TEST(SpeakerTimeline, FollowsADriftingDeviceClockWithoutCuttingNotes) {
    for (double speed : {0.988, 1.0, 1.012}) {
        SCOPED_TRACE(speed);
        pc::audio::timeline tl(RATE, LATENCY, SLACK);
        std::srand(7);
        double t = 3.0;
        int64_t previous = -1;
        int previous_ticks = 0;
        double worst = 0.0;
        for (int pass = 0; pass < 40; ++pass)
            for (int ticks : rhythm) {
                int64_t now = static_cast<int64_t>(t * RATE * speed) + std::rand() % 3;
                int64_t at = tl.place(t, now);
                ASSERT_GE(at, now);
                if (previous >= 0) {
                    double want = previous_ticks * 0.0549254 * RATE * speed;
                    worst = std::max(worst, std::fabs(static_cast<double>(at - previous) - want));
                }
                previous = at;
                previous_ticks = ticks;
                t += ticks * 0.0549254;
            }
        EXPECT_LE(worst, 0.002 * RATE) << "samples";
        EXPECT_EQ(tl.resyncs(), 0);
        EXPECT_NEAR(tl.rate(), RATE * speed, RATE * 0.0005);
    }
}

}  // namespace
