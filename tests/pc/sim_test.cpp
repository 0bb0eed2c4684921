// The simulator: the command line, the output format and determinism (the
// key-script parser's own cases are in tests/host/key_script_test.cpp).
#include <gtest/gtest.h>

#include <sstream>

#include "host/sim/sim.h"
#include "tests/support/test_support.h"

namespace {

// Runs the simulator through kvtest::run_sim with arguments, a key script and a working directory,
// then checks its exit status, output and errors. Bad arguments and scripts must give status 2,
// while help and finished runs give 0. The later tests read the output as text: screen and
// attribute dumps at the ticks asked for, then a closing line.
TEST(SimCommandLine, BadArgumentsAndScriptsExitWithTwo) {
    struct {
        std::vector<std::string> args;
        const char* error;
    } cases[] = {
        {{"--bogus"}, "unknown argument '--bogus'"},
        {{"--ticks", "0"}, "--ticks needs a positive number"},
        {{"--time"}, "--time needs a number of seconds"},
        {{"--screen-at", "x"}, "--screen-at needs a tick of 1 or more"},
        {{"--keys", "/nonexistent"}, "'/nonexistent': No such file or directory"},
        {{"--keys", "/"}, "'/': Is a directory"},
        {{"--keys", "/dev/zero"}, "'/dev/zero': line 1: too long"},  // never read whole
        {{"--keys", "/proc/self/mem"}, "'/proc/self/mem': line 1: cannot be read"},
        {{"--dir", "/proc/nonexistent/dir"}, "'/proc/nonexistent/dir': No such file or directory"},
        {{"-x\x1b]0;owned\x07"}, "unknown argument '-x\\x1b]0;owned\\x07'"},
    };
    for (auto& c : cases) {
        auto r = kvtest::run_sim(c.args);
        EXPECT_EQ(r.status, 2) << c.args[0];
        EXPECT_TRUE(r.out.empty()) << c.args[0];
        // The newline ends the expected message, so the first line must match whole; more lines
        // may follow.
        EXPECT_TRUE(r.err.starts_with(std::string("kvirbel-sim: ") + c.error + "\n")) << r.err;
    }
    auto r = kvtest::run_sim({}, "1 a\n2 nokey\n");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("line 2: unknown key 'nokey'"), std::string::npos) << r.err;
}

TEST(SimCommandLine, HelpPrintsTheUsageAndRunsNothing) {
    for (const char* flag : {"--help", "-h"}) {
        auto r = kvtest::run_sim({"--ticks", "5", flag});
        EXPECT_EQ(r.status, 0) << flag;
        EXPECT_TRUE(r.out.starts_with("usage: kvirbel-sim ")) << r.out;
        // A run closes its output with a line starting "end ", so its absence shows that --ticks 5
        // started nothing.
        EXPECT_EQ(r.out.find("end "), std::string::npos) << r.out;
        EXPECT_TRUE(r.err.empty()) << r.err;
    }
}

TEST(SimCommandLine, StopsAtTheTickLimitWithTheScreensAskedFor) {
    kvtest::scratch_dir dir;
    auto r = kvtest::run_sim({"--ticks", "40", "--screen-at", "20", "--attrs"}, "", dir.path());
    EXPECT_EQ(r.status, 0);
    std::istringstream out(r.out);
    std::string line;
    std::getline(out, line);
    EXPECT_EQ(line, "screen tick=20");
    // Skips the 25 screen rows between the two headings.
    for (int i = 0; i < 25; ++i) std::getline(out, line);
    std::getline(out, line);
    EXPECT_EQ(line, "attrs tick=20");
    std::getline(out, line);
    // Two hex digits for each of the 80 cells in a row.
    EXPECT_EQ(line.size(), 160u);
    EXPECT_EQ(line.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_TRUE(r.out.ends_with("\nend stopped tick=40\n")) << r.out.substr(r.out.size() - 40);
}

TEST(SimCommandLine, SameInputsGiveIdenticalOutput) {
    const std::string keys = "30 enter\n60 2\n90 space\n100 left left up\n120 down\n";
    std::vector<std::string> args{"--time", "1234",        "--ticks", "600",     "--screen-at",
                                  "150",    "--screen-at", "500",     "--attrs", "--ports"};
    // Separate directories keep files left by the first run from reaching the second.
    kvtest::scratch_dir a, b;
    auto first = kvtest::run_sim(args, keys, a.path());
    auto second = kvtest::run_sim(args, keys, b.path());
    EXPECT_EQ(first.status, 0);
    EXPECT_EQ(first.out, second.out);
    // Two equally cut-off outputs would also compare equal, so the later screen must really be
    // there.
    EXPECT_NE(first.out.find("screen tick=500"), std::string::npos);
}

}  // namespace
