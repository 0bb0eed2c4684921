// The simulator: key scripts, the command line, the output format and
// determinism.
#include <gtest/gtest.h>

#include <sstream>

#include "host/sim/sim.h"
#include "tests/support/test_support.h"

namespace {

std::vector<unsigned char> codes_of(const std::string& word) {
    std::vector<unsigned char> codes;
    EXPECT_TRUE(pc::parse_key(word, codes)) << word;
    return codes;
}

TEST(SimKeys, NamesCharactersAndRawCodes) {
    using v = std::vector<unsigned char>;
    struct {
        const char* word;
        v codes;
    } cases[] = {
        {"a", {'a'}},        {"Q", {'Q'}},        {"~", {'~'}},        {"space", {32}},
        {"enter", {13}},     {"esc", {27}},       {"tab", {9}},        {"bksp", {8}},
        {"up", {0, 0x48}},   {"down", {0, 0x50}}, {"left", {0, 0x4B}}, {"right", {0, 0x4D}},
        {"home", {0, 0x47}}, {"end", {0, 0x4F}},  {"pgup", {0, 0x49}}, {"pgdn", {0, 0x51}},
        {"ins", {0, 0x52}},  {"del", {0, 0x53}},  {"f1", {0, 0x3B}},   {"f10", {0, 0x44}},
        {"f11", {0, 0x85}},  {"f12", {0, 0x86}},  {"#0", {0}},         {"#255", {255}},
        {"#35", {'#'}},
    };
    for (auto& c : cases) EXPECT_EQ(codes_of(c.word), c.codes) << c.word;

    for (const char* bad : {"#", ";", "#256", "#-1", "#x", "f0", "f13", "enterr", "ab", "\x01"}) {
        std::vector<unsigned char> codes;
        EXPECT_FALSE(pc::parse_key(bad, codes)) << bad;
        EXPECT_TRUE(codes.empty()) << bad;
    }
}

TEST(SimKeys, ScriptsAreSortedByTickKeepingTheOrderGiven) {
    std::istringstream in("; a comment\n\n30 a b\n10 up\n30 c\n  \n10 enter\n");
    std::vector<pc::key_event> events;
    std::string error;
    ASSERT_TRUE(pc::parse_key_script(in, events, error)) << error;
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0].tick, 10);
    EXPECT_EQ(events[0].codes, (std::vector<unsigned char>{0, 0x48}));
    EXPECT_EQ(events[1].codes, (std::vector<unsigned char>{13}));
    EXPECT_EQ(events[2].codes, (std::vector<unsigned char>{'a', 'b'}));
    EXPECT_EQ(events[3].codes, (std::vector<unsigned char>{'c'}));
}

TEST(SimKeys, BadLinesNameTheLineAndTheFault) {
    const std::string longest = ";" + std::string(4095, 'x') + "\n";  // 4096 bytes: taken
    struct {
        std::string script;
        const char* error;
    } cases[] = {
        {"10 a\nx b\n", "line 2: bad tick 'x'"},
        {"10\n", "line 1: no key after the tick"},
        {"\n\n5 a zz\n", "line 3: unknown key 'zz'"},
        {"-3 a\n", "line 1: bad tick '-3'"},
        {"1 a\n" + longest + "x\n", "line 3: bad tick 'x'"},
        {"1 a\n;" + longest, "line 2: too long"},
        {std::string(100000, '7'), "line 1: too long"},
        {"5 \x01\x1b[2J\x7f'\\\xff\n", "line 1: unknown key '\\x01\\x1b[2J\\x7f\\x27\\x5c\\xff'"},
        {"5 " + std::string(50, 'k') + "\n",
         "line 1: unknown key 'kkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkk...'"},
        {"5 a " + std::string(38, 'k') + "\x01\n",  // the escape would pass 40: cut before it
         "line 1: unknown key 'kkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkk...'"},
    };
    for (auto& c : cases) {
        std::istringstream in(c.script);
        std::vector<pc::key_event> events;
        std::string error;
        EXPECT_FALSE(pc::parse_key_script(in, events, error)) << c.script.substr(0, 60);
        EXPECT_EQ(error, c.error);
    }
}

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
    for (int i = 0; i < 25; ++i) std::getline(out, line);
    std::getline(out, line);
    EXPECT_EQ(line, "attrs tick=20");
    std::getline(out, line);
    EXPECT_EQ(line.size(), 160u);
    EXPECT_EQ(line.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_TRUE(r.out.ends_with("\nend stopped tick=40\n")) << r.out.substr(r.out.size() - 40);
}

TEST(SimCommandLine, SameInputsGiveIdenticalOutput) {
    const std::string keys = "30 enter\n60 2\n90 space\n100 left left up\n120 down\n";
    std::vector<std::string> args{"--time", "1234",        "--ticks", "600",     "--screen-at",
                                  "150",    "--screen-at", "500",     "--attrs", "--ports"};
    kvtest::scratch_dir a, b;
    auto first = kvtest::run_sim(args, keys, a.path());
    auto second = kvtest::run_sim(args, keys, b.path());
    EXPECT_EQ(first.status, 0);
    EXPECT_EQ(first.out, second.out);
    EXPECT_NE(first.out.find("screen tick=500"), std::string::npos);
}

}  // namespace
