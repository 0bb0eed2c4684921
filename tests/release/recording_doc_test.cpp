// Release: the recording shown in the README and the manual page is one
// recording, and the simulator replays it with its check held.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/test_support.h"

namespace {

// The lines between the lines begin and end of text, each without its first
// cut bytes and without the lines that start with skip (if given).
std::string between(const std::string& text, const std::string& begin, const std::string& end,
                    size_t cut, const std::string& skip = "") {
    std::string out;
    bool in = false;
    for (const std::string& line : kvtest::lines_of(text)) {
        if (line == begin)
            in = true;
        else if (line == end)
            in = false;
        else if (in && (skip.empty() || line.rfind(skip, 0) != 0))
            out += (line.size() > cut ? line.substr(cut) : "") + "\n";
    }
    return out;
}

TEST(RecordingExample, IsTheSameInTheReadmeAndTheManualAndReplaysWithItsCheck) {
    std::string readme =
        between(kvtest::read_file(std::string(KV_SOURCE_DIR) + "/README.md"),
                "<!-- recording example -->", "<!-- end of recording example -->", 4);
    std::string manual =
        between(kvtest::read_file(std::string(KV_BINARY_DIR) + "/kvirbel.6"),
                ".\\\" recording example", ".\\\" end of recording example", 0, ".");
    ASSERT_NE(readme, "");
    EXPECT_EQ(manual, readme);
    kvtest::scratch_dir d;
    kvtest::write_file(d.file("example.rec"), readme);
    auto r = kvtest::run_sim({"--replay", d.file("example.rec")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "replay: all 1 checks held\nend status=0 tick=128\n");
    EXPECT_EQ(r.err, "");
}

}  // namespace
