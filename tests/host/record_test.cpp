// The host core's recording and replay: the key words a recording writes
// read back as the same codes, the screen's hash pinned (every build must
// give it), the recorder's lines for one small run, the reader's table of
// recordings it takes and refuses, and the player giving a program its
// keys, drops, late idles and tables while it checks the screens.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/core/key_input.h"
#include "host/core/key_script.h"
#include "host/core/record.h"
#include "host/core/replay.h"
#include "pc/keys.h"
#include "pc/machine.h"
#include "pc/pc.h"

namespace {

// The codes the script words give, or {999} when a word is refused.
std::vector<int> codes_of(const std::string& words) {
    std::vector<unsigned char> codes;
    size_t at = 0;
    while (at < words.size()) {
        size_t end = words.find(' ', at);
        if (end == std::string::npos) end = words.size();
        if (!pc::parse_key(std::string_view(words).substr(at, end - at), codes)) return {999};
        at = end + 1;
    }
    return std::vector<int>(codes.begin(), codes.end());
}

TEST(KeyWords, NameEachKeyAsTheScriptReadsIt) {
    struct {
        pc::decoded_key key;
        const char* words;
    } cases[] = {
        {pc::plain_key('a'), "a"},
        {pc::plain_key(' '), "space"},
        {pc::plain_key('#'), "#35"},
        {pc::plain_key(';'), "#59"},
        {pc::plain_key(13), "enter"},
        {pc::plain_key(27), "esc"},
        {pc::plain_key(8), "bksp"},
        {pc::plain_key(200), "#200"},
        {pc::extended_key(pc::SCAN_LEFT), "left"},
        {pc::extended_key(pc::SCAN_F11), "f11"},
        {pc::extended_key(0x99), "#0 #153"},
    };
    for (const auto& c : cases) EXPECT_EQ(pc::key_words(c.key), c.words);
}

TEST(KeyWords, EveryCodeReadsBackTheSame) {
    for (int c = 1; c < 256; ++c) {
        auto k = pc::plain_key(static_cast<unsigned char>(c));
        EXPECT_EQ(codes_of(pc::key_words(k)), std::vector<int>{c}) << pc::key_words(k);
        auto e = pc::extended_key(static_cast<unsigned char>(c));
        EXPECT_EQ(codes_of(pc::key_words(e)), (std::vector<int>{0, c})) << pc::key_words(e);
    }
}

// The value is the format's: a recording made by any build checks in any
// other, so it may never move.
TEST(ScreenHash, IsFnv1a64OfTheCellsAndMovesWithAnAttribute) {
    pc::reset_machine();
    EXPECT_EQ(pc::screen_hash(), 0x4915b93824ccc865ull);  // 2000 blanks in attribute 7
    uint64_t blank = pc::screen_hash();
    pc::gotoxy(80, 25);
    pc::textattr(0x17);
    pc::putch(' ');
    EXPECT_NE(pc::screen_hash(), blank);
}

TEST(Recorder, WritesARunLineByLine) {
    pc::reset_machine();
    pc::recorder r("9.8.7");
    r.calendar_time(1234);
    r.idle_ended(0, 1, 1);
    r.key_queued(pc::plain_key('1'));
    r.key_queued(pc::extended_key(pc::SCAN_DOWN));
    r.idle_ended(1, 2, 2);
    r.key_queued(pc::plain_key('x'));
    r.keys_cleared();  // the terminal too small: 'x' never reached the game
    r.key_queued(pc::plain_key('y'));
    r.idle_ended(2, 4, 4);      // its horizon: not late
    r.idle_ended(97, 98, 203);  // late, past two checks
    const unsigned char bytes[3] = {0x00, 0xab, 0xff};
    r.table_read("sumble.dat", 0, nullptr, -1);
    r.table_read("stackle.dat", 0, bytes, 3);
    r.table_read("crazle4d.dat", 0, bytes, 0);
    r.table_read("crazle5s.dat", -2, nullptr, -1);
    const unsigned char entry[12] = {'A', 'n', 'n', 0, 0, 0, 0, 0, 0, 0, 0x07, 0x01};
    r.table_waiting("crazle5s.dat", entry, sizeof entry);
    unsigned char table[60] = {};
    table[59] = 0x80;
    r.table_saved("sumble.dat", -4, table, sizeof table);
    r.ended(255);
    std::string hash = "fnv1a64 " + [] {
        char h[17];
        std::snprintf(h, sizeof h, "%016llx", static_cast<unsigned long long>(pc::screen_hash()));
        return std::string(h);
    }();
    EXPECT_EQ(r.take(),
              "; kvirbel recording 1 by kvirbel 9.8.7\n"
              "; time 1234\n"
              "2 1 down\n"
              "; clear 4\n"
              "4 y\n"
              "; check 100 " +
                  hash +
                  "\n"
                  "; check 200 " +
                  hash +
                  "\n"
                  "; late 97 203\n"
                  "; table 203 sumble.dat none\n"
                  "; table 203 stackle.dat 3 00abff\n"
                  "; table 203 crazle4d.dat 0\n"
                  "; table 203 crazle5s.dat error -2\n"
                  "; waiting 203 crazle5s.dat 416e6e00000000000000"
                  "0701\n"
                  "; saved 203 sumble.dat -4 " +
                  std::string(118, '0') +
                  "80\n"
                  "; end 203 status 255\n");
    EXPECT_EQ(r.take(), "");
}

const std::string head = "; kvirbel recording 1 by kvirbel 1.0\n";

// What a recording reads as: "error: ..." or a summary of what it holds.
std::string read_as(const std::string& text) {
    pc::recording r;
    std::string error;
    if (!pc::parse_recording(text, r, error)) return "error: " + error;
    std::string s = "format " + std::to_string(r.format) + " by " + r.program;
    for (long t : r.times) s += "; time " + std::to_string(t);
    for (const auto& k : r.key_lines)
        s += "; keys " + std::to_string(k.tick) + "x" + std::to_string(k.codes.size());
    for (const auto& c : r.checks) s += "; check " + std::to_string(c.tick);
    for (const auto& l : r.lates)
        s += "; late " + std::to_string(l.seen) + "-" + std::to_string(l.tick);
    for (int32_t c : r.clears) s += "; clear " + std::to_string(c);
    for (const auto& t : r.tables)
        s += std::string(t.saved ? "; saved " : "; table ") + t.name + " " + std::to_string(t.err) +
             " " + std::to_string(t.n) +
             (t.waiting.empty() ? "" : " waiting " + std::to_string(t.waiting.size()));
    if (r.ended) s += "; end " + std::to_string(r.end_tick) + " " + std::to_string(r.end_status);
    return s + "; last " + std::to_string(r.last_tick);
}

TEST(RecordingReader, TakesTheFormatAndRefusesWithTheLineAndReason) {
    const std::string h100 = "; check 100 fnv1a64 0123456789abcdef\n";
    const std::string entry =
        "416e6e00000000000000"
        "0701";
    const std::string waiting_form =
        "error: line 3: an entry waiting follows the read of its table";
    struct {
        std::string text, read;
    } cases[] = {
        {head, "format 1 by 1.0; last 0"},
        {head + "; time 77\n\n30 left\n10 a b\n; late 5 9\n; clear 12\n" + h100 +
             "; table 101 sumble.dat none\n; table 101 stackle.dat 1 41\n"
             "; table 102 x.dat error 13\n; saved 103 sumble.dat 0 " +
             std::string(120, 'f') + "\n; end 150 status 0\n",
         "format 1 by 1.0; time 77; keys 10x2; keys 30x2; check 100; late 5-9; clear 12; "
         "table sumble.dat 0 -1; table stackle.dat 0 1; table x.dat 13 -1; "
         "saved sumble.dat 0 60; end 150 0; last 150"},
        // a last line cut short is ignored, even a broken one
        {head + "40 q\n; check 200 fnv1a", "format 1 by 1.0; keys 40x1; last 40"},
        {"", "error: line 1: not a kvirbel recording"},
        {"5 left\n", "error: line 1: not a kvirbel recording"},
        {"; kvirbel recording 2 by kvirbel 3.0\n",
         "error: line 1: format 2 is newer than this program reads (1)"},
        {"; kvirbel recording one by kvirbel 3.0\n",
         "error: line 1: not a kvirbel recording (its first line names none)"},
        {head + "; check 150 fnv1a64 0123456789abcdef\n",
         "error: line 2: a check at tick 150, not a multiple of 100"},
        {head + h100 + h100, "error: line 3: a check at tick 100 after one at tick 100"},
        {head + "; check 100 fnv1a64 0123456789abcdeg\n",
         "error: line 2: bad hash '0123456789abcdeg'"},
        {head + "; check 100 crc32 01234567\n",
         "error: line 2: a check is 'check TICK fnv1a64 HASH'"},
        {head + "; table 5 a.dat 2 41\n",
         "error: line 2: a table is 'table TICK NAME none|error E|N HEX'"},
        {head + "; table 5 a.dat error 0\n",
         "error: line 2: a table is 'table TICK NAME none|error E|N HEX'"},
        {head + "; saved 5 a.dat 0 41\n", "error: line 2: a save is 'saved TICK NAME ERROR HEX'"},
        {head + "; late 5 6\n", "error: line 2: not a line of a recording: 'late'"},
        {head + "; pending 5\n", "error: line 2: not a line of a recording: 'pending'"},
        // the entries waiting beside a table follow its read
        {head + "; table 7 a.dat 0\n; waiting 7 a.dat " + entry + "\n; waiting 7 a.dat " + entry +
             "\n",
         "format 1 by 1.0; table a.dat 0 0 waiting 2; last 7"},
        {head + "; waiting 7 a.dat " + entry + "\n",
         "error: line 2: an entry waiting follows the read of its table"},
        {head + "; table 7 a.dat none\n; waiting 7 b.dat " + entry + "\n", waiting_form},
        {head + "; table 7 a.dat none\n; waiting 8 a.dat " + entry + "\n", waiting_form},
        {head + "; table 7 a.dat error 5\n; waiting 7 a.dat " + entry + "\n", waiting_form},
        {head + "; table 7 a.dat 70 " + std::string(140, '0') + "\n; waiting 7 a.dat " + entry +
             "\n",
         waiting_form},
        {head + "; saved 7 a.dat 0 " + std::string(120, '0') + "\n; waiting 7 a.dat " + entry +
             "\n",
         waiting_form},
        {head + "; table 7 a.dat none\n; waiting 7 a.dat 00\n",
         "error: line 3: an entry waiting is 'waiting TICK NAME HEX', 12 bytes"},
        {head + "12 lefty\n", "error: line 2: unknown key 'lefty'"},
        {head + "-1 a\n", "error: line 2: bad tick '-1'"},
        {head + "; end 10 status 0\n11 a\n", "error: line 3: a line after the end"},
    };
    for (const auto& c : cases) EXPECT_EQ(read_as(c.text), c.read) << c.text;
}

// A player over the recording text, with the machine fresh.
struct played {
    pc::recording r;
    explicit played(const std::string& text) {
        std::string error;
        EXPECT_TRUE(pc::parse_recording(text, r, error)) << error;
        pc::reset_machine();
    }
};

std::string hash_now() {
    char h[17];
    std::snprintf(h, sizeof h, "%016llx", static_cast<unsigned long long>(pc::screen_hash()));
    return h;
}

TEST(Player, QueuesKeysDropsThemAndFollowsLateIdles) {
    played x(head + "; time 5\n; time 6\n3 a\n3 left\n5 b\n; clear 7\n7 c\n; late 8 20\n");
    pc::player p(std::move(x.r));
    EXPECT_EQ(p.calendar_time(), 5);
    EXPECT_EQ(p.calendar_time(), 6);
    EXPECT_EQ(p.calendar_time(), 6);
    EXPECT_EQ(p.next_key_tick(0), 3);
    EXPECT_EQ(p.late_end(8), 20);
    EXPECT_EQ(p.late_end(9), -1);
    for (int32_t t = 0; t <= 3; ++t) p.reach(t);
    EXPECT_EQ(pc::keys_waiting(), 3);  // a, then 0 and the left arrow
    EXPECT_EQ(p.next_key_tick(3), 5);
    for (int32_t t = 4; t <= 6; ++t) p.reach(t);
    EXPECT_EQ(pc::keys_waiting(), 4);
    EXPECT_EQ(p.next_key_tick(6), 7);
    p.reach(7);  // the drop comes before the keys of its tick
    ASSERT_EQ(pc::keys_waiting(), 1);
    EXPECT_EQ(pc::getch(), 'c');
    EXPECT_EQ(p.next_key_tick(7), -1);
    EXPECT_FALSE(p.past_end(20));
    EXPECT_TRUE(p.past_end(21));  // cut short: it holds the run to tick 20
    EXPECT_EQ(p.out_of_step_at(), -1);
}

TEST(Player, ChecksTheScreenAndSaysWhereItWentOutOfStep) {
    pc::reset_machine();
    std::string blank = hash_now();
    played x(head + "; check 100 fnv1a64 " + blank + "\n; check 200 fnv1a64 " + blank +
             "\n; check 300 fnv1a64 " + blank + "\n; end 300 status 0\n");
    pc::player p(std::move(x.r));
    int told = 0;
    p.on_out_of_step = [&] { ++told; };
    for (int32_t t = 1; t <= 150; ++t) p.reach(t);
    EXPECT_EQ(p.checks_held(), 1);
    pc::putch('x');
    for (int32_t t = 151; t <= 300; ++t) p.reach(t);
    EXPECT_EQ(p.checks_held(), 1);
    EXPECT_EQ(p.out_of_step_at(), 200);
    EXPECT_EQ(p.out_of_step(), "out of step at tick 200: the screen differs from the recording's");
    EXPECT_EQ(told, 1);  // once, at the first
}

TEST(Player, HoldsTheProgramToTheRecordedEndAndTables) {
    const std::string bytes = "; saved 4 a.dat 0 " + std::string(120, '0') + "\n";
    struct {
        std::string tail;
        std::vector<std::pair<std::string, bool>> asked;  // name, saved
        int32_t end_tick;
        int end_status;
        std::string failure;
    } cases[] = {
        {"; table 2 a.dat none\n" + bytes + "; end 9 status 0\n",
         {{"a.dat", false}, {"a.dat", true}},
         9,
         0,
         ""},
        {"; table 2 a.dat none\n; end 9 status 0\n",
         {{"b.dat", false}},
         9,
         0,
         "out of step at tick 0: the program reads b.dat, the recording reads a.dat"},
        {"; table 2 a.dat none\n; end 9 status 0\n",
         {{"a.dat", true}},
         9,
         0,
         "out of step at tick 0: the program saves a.dat, the recording reads a.dat"},
        {"; end 9 status 0\n",
         {{"a.dat", false}},
         9,
         0,
         "out of step at tick 0: the program reads a.dat, the recording no more tables"},
        {"; table 2 a.dat none\n", {{"a.dat", false}, {"a.dat", true}}, 9, 0, ""},  // cut short
        {"; end 9 status 0\n",
         {},
         8,
         0,
         "out of step at tick 8: the program ends with status 0, the recording at tick 9 with "
         "status 0"},
        {"; end 9 status 0\n",
         {},
         9,
         1,
         "out of step at tick 9: the program ends with status 1, the recording at tick 9 with "
         "status 0"},
    };
    for (const auto& c : cases) {
        played x(head + c.tail);
        pc::player p(std::move(x.r));
        for (const auto& [name, saved] : c.asked) p.next_table(name, saved);
        p.program_ended(c.end_tick, c.end_status);
        EXPECT_EQ(p.out_of_step(), c.failure) << c.tail;
    }
}

TEST(Player, GoingOnPastTheRecordedEndIsOutOfStep) {
    played x(head + "; end 9 status 0\n");
    pc::player p(std::move(x.r));
    for (int32_t t = 0; t <= 10; ++t) p.reach(t);
    EXPECT_EQ(p.out_of_step(),
              "out of step at tick 10: the program goes on after the recording's end at tick 9");
}

}  // namespace
