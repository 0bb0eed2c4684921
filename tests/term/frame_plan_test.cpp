// The frame planner's memory of the moves it planned: after the terminal's
// size changes, frames send byte for byte what a screen started at the new
// size sends for the same cells. On vt52 terminfo formats the cursor
// address, so the addresses are kept by cell, and a move remembered from the
// old layout would send another cell's address.
#include <gtest/gtest.h>

#include <string>

#include "host/term/screen.h"
#include "tests/support/test_support.h"
#include "tests/term/frame_changes.h"
// Last: curses.h and term.h define macros that would spoil the above.
#include <curses.h>
#include <term.h>

namespace {

constexpr int FRAMES = 150;

// The bytes of FRAMES random frames (seed) at 80x25, after FRAMES others
// that were presented on a 30x100 terminal first when resized is true, and
// only made in the cell store when it is false.
std::string frames_at_80x25(unsigned seed, bool resized) {
    kvtest::test_pc machine;
    frames::changes random(seed);
    frames::captured_stdout out;
    if (!pc::term::screen::start(false)) return "the screen does not start";
    if (resized && !pc::term::screen::relayout(30, 100)) return "100x30 does not fit";
    for (int frame = 0; frame < FRAMES; ++frame) {
        random.apply();
        if (resized) pc::term::screen::present();
    }
    if (!pc::term::screen::relayout(25, 80)) return "80x25 does not fit";
    out.take();
    for (int frame = 0; frame < FRAMES; ++frame) {
        random.apply();
        pc::term::screen::present();
    }
    pc::term::screen::leave();
    return out.take();
}

TEST(FramePlan, FramesAfterAResizeSendWhatAScreenStartedAtThatSizeSends) {
    static const bool found = [] {
        int err = 0;
        return setupterm("vt52", STDOUT_FILENO, &err) == OK;
    }();
    if (!found) GTEST_SKIP() << "no terminfo for vt52";
    for (unsigned seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        std::string fresh = frames_at_80x25(seed, false);
        std::string resized = frames_at_80x25(seed, true);
        EXPECT_GT(fresh.size(), 1000u);
        EXPECT_TRUE(resized == fresh) << "the bytes part at " << [&] {
            size_t i = 0;
            while (i < fresh.size() && i < resized.size() && fresh[i] == resized[i]) ++i;
            return i;
        }() << " of " << fresh.size();
    }
}

}  // namespace
