// Dialogs and their key waits, driven by key scripts on the scripted clock
// (one tick per idle): which codes answer, which are dropped, which are left
// for the next reader, and what the text input keeps and echoes.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "pc/keys.h"
#include "tests/support/test_support.h"
#include "tests/tui/tui_screen.h"
#include "tui/tui_tc.h"
#include "wait/wait_tc.h"

namespace {

using codes = std::vector<unsigned char>;

const char* const QUIT = "\n\x01\x0fQuit game? (Y/N)\n";
const char* const NAME = "\x01\x0fPlease enter your name:";

std::string left_in_queue() {
    std::string s;
    while (pc::kbhit()) s += static_cast<char>(pc::getch());
    return s;
}

// A scripted PC: codes typed before the dialog opens, and codes typed at
// given ticks.
class Dialogs : public ::testing::Test {
protected:
    void SetUp() override {
        tp.on_idle = [this](int32_t t) {
            auto it = later.find(t);
            if (it != later.end())
                for (unsigned char c : it->second) pc::push_key(c);
            if (t == capture_tick) shown = tuitest::take();
        };
        tuitest::fill_pattern();
        before = tuitest::take();
    }
    void type_ahead(const codes& c) {
        for (unsigned char k : c) pc::push_key(k);
    }
    kvtest::test_pc tp;
    std::map<int32_t, codes> later;
    int32_t capture_tick = -1;
    tuitest::snapshot before, shown;
};

TEST_F(Dialogs, KeyWaitsAnswerWithTheFirstListedCode) {
    struct row {
        codes ahead;  // waiting when the dialog opens
        codes at_tick_3;
        const char* options;  // nullptr: tui_confirm
        int answer;
        int32_t ends_at;
        std::string left;  // still waiting afterwards
    };
    const std::vector<row> rows = {
        {{'x', 'y', 'n'}, {}, nullptr, TRUE, 0, "n"},  // a waiting match answers at once
        {{'a', 'N'}, {}, nullptr, FALSE, 0, ""},
        {{}, {'q', 'Y'}, nullptr, TRUE, 4, ""},    // polled every 2 ticks
        {{0, pc::SCAN_UP}, {}, "Hh", 'H', 0, ""},  // the scan code is judged alone
        {{0, pc::SCAN_LEFT}, {'2'}, "123SsQq", '2', 4, ""},
        {{'s'}, {}, "123SsQq", 's', 0, ""},
        {{}, {'S', '1'}, "123SsQq", 'S', 4, "1"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message()
                     << (r.options ? r.options : "confirm") << " answer " << r.answer);
        tp.tick = 0;
        pc::clear_keys();
        later = {{3, r.at_tick_3}};
        type_ahead(r.ahead);
        int got =
            r.options ? tui_option("\n\x01\x0fPick\n", r.options, 11, 0) : tui_confirm(QUIT, 11, 0);
        EXPECT_EQ(got, r.answer);
        EXPECT_EQ(tp.tick, r.ends_at);
        EXPECT_EQ(left_in_queue(), r.left);
        EXPECT_EQ(tuitest::take(), before);
    }
}

// The arrow that closes a message is taken whole: its scan code left behind
// would reach the game as a letter (the up arrow as H, the help key).
TEST_F(Dialogs, MessageIgnoresTypedAheadKeysAndTakesTheClosingExtendedKeyWhole) {
    type_ahead({'a', 0, pc::SCAN_DOWN});
    later = {{5, {0, pc::SCAN_UP, 'p'}}};
    capture_tick = 1;
    tui_message("\n\x01\x0fPaused\n", 11, 0);
    EXPECT_EQ(tp.tick, 6);
    EXPECT_EQ(left_in_queue(), "p");
    EXPECT_EQ(tuitest::plane_rect(shown.chars, 35, 12, 44, 12), "| Paused |");
    EXPECT_EQ(tuitest::take(), before);
}

int32_t job_runs = 0;
int32_t count_runs(W_ACTION a) {
    if (a == RUN) ++job_runs;
    return 0;
}

TEST_F(Dialogs, JobsKeepRunningWhileADialogWaits) {
    job_runs = 0;
    JOB_T* j = w_register_job(4, -1, count_runs);
    later = {{21, {'y'}}};
    EXPECT_EQ(tui_confirm(QUIT, 11, 0), TRUE);
    EXPECT_EQ(tp.tick, 22);
    EXPECT_EQ(job_runs, 5);  // at ticks 4, 8, 12, 16 and 20
    w_unregister_job(j);
}

struct input_case {
    const char* what;
    codes ahead;      // typed before the dialog opens
    codes at_tick_4;  // typed later
    unsigned int len;
    std::string name;
};

void PrintTo(const input_case& c, std::ostream* os) { *os << c.what; }

class NameInput : public Dialogs, public ::testing::WithParamInterface<input_case> {};

TEST_P(NameInput, KeepsTheTypedName) {
    const input_case& c = GetParam();
    type_ahead(c.ahead);
    later = {{4, c.at_tick_4}};
    std::vector<char> buff(c.len, '#');  // exactly len bytes, filled with junk
    tui_input(NAME, buff.data(), c.len, 11, 0);
    EXPECT_EQ(std::string(buff.data()), c.name);
    EXPECT_TRUE(pc::keys_waiting() == 0);
    EXPECT_EQ(tuitest::take(), before);
}

const codes ENTER = {13};

INSTANTIATE_TEST_SUITE_P(
    Keys, NameInput,
    ::testing::Values(
        input_case{"plain", {'B', 'o', 'b', 13}, {}, 10, "Bob"},
        input_case{"enter on empty", {13}, {}, 10, ""},
        input_case{"backspace on empty", {8, 8, 'a', 'b', 8, 13}, {}, 10, "a"},
        input_case{"tenth character dropped",
                   {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 8, 'z', 13},
                   {},
                   10,
                   "abcdefghz"},
        input_case{"keys after enter in one pass", {'a', 'b', 13, 'c', 'd'}, ENTER, 10, "abcd"},
        input_case{"extended keys type nothing",
                   {'A',
                    0,
                    pc::SCAN_LEFT,
                    'n',
                    0,
                    pc::SCAN_UP,
                    0,
                    pc::SCAN_RIGHT,
                    0,
                    pc::SCAN_DOWN,
                    0,
                    pc::SCAN_HOME,
                    0,
                    pc::SCAN_F1,
                    0,
                    pc::SCAN_DEL,
                    8,
                    'n',
                    'a',
                    13},
                   {},
                   10,
                   "Ana"},
        input_case{"extended enter scan code does not end", {'a', 0, 13}, {'b', 13}, 10, "ab"},
        input_case{"control codes dropped",
                   {27, 9, 1, 'a', 10, 0x7f, 130, 255, 13},
                   {},
                   10,
                   "a\x7f\x82\xff"},
        input_case{"typed later", {'a'}, {'b', 13}, 10, "ab"},
        input_case{"length one takes nothing", {'a', 'b', 13}, {}, 1, ""}),
    [](const testing::TestParamInfo<input_case>& i) {
        std::string n;
        for (const char* p = i.param.what; *p; ++p) n += std::isalnum(*p) ? *p : '_';
        return n;
    });

TEST_F(Dialogs, NameBoxAndEcho) {
    type_ahead({'A', 'n', 'n', 'a', 8});
    later = {{3, ENTER}};
    capture_tick = 1;
    char buff[10];
    tui_input(NAME, buff, sizeof buff, 11, 0);
    EXPECT_EQ(tuitest::plane_rect(shown.chars, 26, 9, 52, 14),
              "+-------------------------+\n"
              "|                         |\n"
              "| Please enter your name: |\n"
              "| Ann                     |\n"  // the dropped 'a' wiped by a space
              "|                         |\n"
              "+-------------------------+");
    EXPECT_EQ(shown.attrs[(12 - 1) * 80 + 28 - 1], 15);  // the echo, white on black
    EXPECT_EQ(shown.attrs[(12 - 1) * 80 + 31 - 1], 15);  // the wiping space
    EXPECT_EQ(shown.attrs[(12 - 1) * 80 + 32 - 1], 15);  // padding, in the text's white
    EXPECT_EQ(shown.attrs[(12 - 1) * 80 + 52 - 1], 11);  // the frame
    EXPECT_EQ(shown.attrs[(11 - 1) * 80 + 28 - 1], 15);  // the message
    // Passes end at ticks 2 and 4; Enter, typed at 3, is read in the third,
    // which still ends with its wait.
    EXPECT_EQ(tp.tick, 6);
    EXPECT_STREQ(buff, "Ann");
}

// The front-ends learn from the machine when typed text is read: in every
// wait of the name input, and in no other dialog's or after it.
TEST_F(Dialogs, OnlyTheNameInputReadsText) {
    std::vector<bool> reading;
    tp.on_idle = [&](int32_t t) {
        reading.push_back(pc::reading_text());
        if (t == 2) pc::push_key(13);
        if (t == 5) pc::push_key('y');
    };
    char buff[10];
    tui_input(NAME, buff, sizeof buff, 11, 0);
    size_t in_input = reading.size();
    EXPECT_FALSE(pc::reading_text());
    tui_confirm("\n\x01\x0fQuit game? (Y/N)\n", 11, 0);
    ASSERT_GT(in_input, 0u);
    ASSERT_GT(reading.size(), in_input);
    EXPECT_EQ(std::vector<bool>(reading.begin(), reading.begin() + in_input),
              std::vector<bool>(in_input, true));
    EXPECT_EQ(std::vector<bool>(reading.begin() + in_input, reading.end()),
              std::vector<bool>(reading.size() - in_input, false));
}

TEST(DialogsDeath, InputTextLimits) {
    kvtest::test_pc tp;
    char buff[10];
    const std::string longest(252, 'm'), too_long(253, 'm');
    auto fail = [](const char* expr) {
        return std::string("Assertion failed: ") + expr + ", file tui_tc.cpp, line [0-9]+";
    };
    EXPECT_EXIT(tui_input(nullptr, buff, 10, 11, 0), testing::ExitedWithCode(134),
                fail("msg != 0"));
    EXPECT_EXIT(tui_input(too_long.c_str(), buff, 10, 11, 0), testing::ExitedWithCode(134),
                fail("strlen\\(s\\) < 256"));
    // 252 characters pass the length check, but such a box is too wide.
    EXPECT_EXIT(tui_input(longest.c_str(), buff, 10, 11, 0), testing::ExitedWithCode(134),
                fail("i != 0"));
}

}  // namespace
