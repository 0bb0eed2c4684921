// What the terminal screen sends for 300 s of an untouched game
// (term_frame_bytes), per terminal type the tests use: pinned, so that a
// change of the frame planner that sends more, or less, is seen and named
// with the terminal type it moved and by how much.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/terminal.h"
#include "tests/support/test_support.h"

namespace {

// The bytes in term_frame_bytes's window for terminal type term, or -1 with
// a failure when it did not report them.
int64_t window_bytes(const std::string& term) {
    kvtest::scratch_dir dir;
    int status = 0;
    std::string report = kvtest::shell(std::string(KV_FRAME_BYTES) + " --seconds 300 --term " +
                                           term + " --out " + dir.file("out") + " 2>&1",
                                       &status);
    size_t at = report.find(" bytes in the window");
    size_t line = report.rfind('\n', at);
    if (status != 0 || at == std::string::npos) {
        ADD_FAILURE() << term << ": term_frame_bytes said\n" << report;
        return -1;
    }
    return std::atoll(report.c_str() + (line == std::string::npos ? 0 : line + 1));
}

TEST(FrameBytes, AnUntouchedGameSendsThePinnedBytesOnEachTerminalType) {
    std::vector<std::pair<std::string, int64_t>> bytes;
    for (const char* term : {"tmux-256color", "xterm-256color", "screen-256color", "xterm", "linux",
                             "vt100", "vt220", "vt52", "ansi"})
        bytes.emplace_back(term, window_bytes(term));
    kvtest::expect_pinned("term_frame_bytes_300s", bytes);
}

}  // namespace
