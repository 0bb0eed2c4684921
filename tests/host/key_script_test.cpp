// The host core's key rules: the key-script parser as one table of scripts
// and what each gives (its events or the line and fault it names), scripted
// delivery by tick, the function keys' names, and the push of a decoded key
// into the PC's queue, full queue included.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "host/core/key_input.h"
#include "host/core/key_script.h"
#include "pc/keys.h"
#include "pc/machine.h"
#include "pc/pc.h"

namespace {

// Events as "TICK: HH HH; TICK: HH", the codes in hex.
std::string shown(const pc::key_script& events) {
    std::string s;
    for (const auto& ev : events) {
        s += (s.empty() ? "" : "; ") + std::to_string(ev.tick) + ":";
        for (unsigned char c : ev.codes) {
            char hex[4];
            std::snprintf(hex, sizeof hex, " %02x", c);
            s += hex;
        }
    }
    return s;
}

// Parses script, read from a file of its bytes.
bool parse_text(const std::string& script, pc::key_script& events, std::string& error) {
    std::FILE* in = std::tmpfile();
    if (!in) return false;
    bool ok = std::fwrite(script.data(), 1, script.size(), in) == script.size() &&
              std::fseek(in, 0, SEEK_SET) == 0 && pc::parse_key_script(in, events, error);
    std::fclose(in);
    return ok;
}

// What a script gives: its events as shown(), or "error: " and the error.
std::string parsed(const std::string& script) {
    pc::key_script events;
    std::string error;
    if (!parse_text(script, events, error)) return "error: " + error;
    return shown(events);
}

TEST(KeyScript, EachScriptGivesItsEventsOrNamesTheLineAndTheFault) {
    const std::string longest = ";" + std::string(4095, 'x') + "\n";  // 4096 bytes: taken
    struct {
        std::string script;
        std::string gives;
    } cases[] = {
        // One key a line: characters, names, function keys and raw codes.
        {"1 a\n2 Q\n3 ~\n", "1: 61; 2: 51; 3: 7e"},
        {"1 space\n1 enter\n1 esc\n1 tab\n1 bksp\n", "1: 20; 1: 0d; 1: 1b; 1: 09; 1: 08"},
        {"1 up\n1 down\n1 left\n1 right\n", "1: 00 48; 1: 00 50; 1: 00 4b; 1: 00 4d"},
        {"1 home\n1 end\n1 pgup\n1 pgdn\n", "1: 00 47; 1: 00 4f; 1: 00 49; 1: 00 51"},
        {"1 ins\n1 del\n", "1: 00 52; 1: 00 53"},
        {"1 f1\n1 f10\n1 f11\n1 f12\n", "1: 00 3b; 1: 00 44; 1: 00 85; 1: 00 86"},
        {"1 #0\n1 #255\n1 #35\n", "1: 00; 1: ff; 1: 23"},
        // Sorted by tick, the order written kept within a tick; comments,
        // blank lines, tabs and a CR before the newline are no keys.
        {"; a comment\n\n30 a b\n10 up\n30 c\n  \n10 enter\n",
         "10: 00 48; 10: 0d; 30: 61 62; 30: 63"},
        {"5\ta\r\n0 b", "0: 62; 5: 61"},
        {"2147483647 a\n", "2147483647: 61"},
        {"", ""},
        // Bad ticks and lines without keys.
        {"10 a\nx b\n", "error: line 2: bad tick 'x'"},
        {"10\n", "error: line 1: no key after the tick"},
        {"-3 a\n", "error: line 1: bad tick '-3'"},
        {"+3 a\n", "error: line 1: bad tick '+3'"},
        {"2147483648 a\n", "error: line 1: bad tick '2147483648'"},
        // Unknown keys, shown escaped and cut.
        {"\n\n5 a zz\n", "error: line 3: unknown key 'zz'"},
        {"1 #\n", "error: line 1: unknown key '#'"},
        {"1 a ;\n", "error: line 1: unknown key ';'"},
        {"1 #256\n", "error: line 1: unknown key '#256'"},
        {"1 #-1\n", "error: line 1: unknown key '#-1'"},
        {"1 #x\n", "error: line 1: unknown key '#x'"},
        {"1 f0\n", "error: line 1: unknown key 'f0'"},
        {"1 f13\n", "error: line 1: unknown key 'f13'"},
        {"1 F1\n", "error: line 1: unknown key 'F1'"},
        {"1 enterr\n", "error: line 1: unknown key 'enterr'"},
        {"1 ab\n", "error: line 1: unknown key 'ab'"},
        {"5 \x01\x1b[2J\x7f'\\\xff\n",
         "error: line 1: unknown key '\\x01\\x1b[2J\\x7f\\x27\\x5c\\xff'"},
        {"5 " + std::string(50, 'k') + "\n",
         "error: line 1: unknown key 'kkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkk...'"},
        {"5 a " + std::string(38, 'k') + "\x01\n",  // the escape would pass 40: cut before it
         "error: line 1: unknown key 'kkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkk...'"},
        // Line lengths: 4096 bytes are read, one more is refused unread.
        {"1 a\n" + longest + "x\n", "error: line 3: bad tick 'x'"},
        {"1 a\n;" + longest, "error: line 2: too long"},
        {std::string(100000, '7'), "error: line 1: too long"},
    };
    for (const auto& c : cases) EXPECT_EQ(parsed(c.script), c.gives) << c.script.substr(0, 60);
}

TEST(KeyScript, AnUnknownKeyAppendsNothing) {
    for (const char* bad : {"#", ";", "#256", "f13", "enterr", "ab", "\x01"}) {
        std::vector<unsigned char> codes{'z'};
        EXPECT_FALSE(pc::parse_key(bad, codes)) << bad;
        EXPECT_EQ(codes, std::vector<unsigned char>{'z'}) << bad;
    }
}

// Thousands of events over many of the store's blocks, ticks far apart in
// both directions and lines of thousands of keys, come back as a stable
// sort of what was written: the same events as shown() of the reference.
TEST(KeyScript, LongScriptsComeBackSortedAndWhole) {
    std::string script, want;
    struct event {
        long tick;
        std::string codes;
    };
    std::vector<event> ref;
    unsigned seed = 7;
    for (int i = 0; i < 30000; ++i) {
        seed = seed * 1103515245 + 12345;
        long tick = i % 3 == 0 ? (seed >> 8) % 2147483647 : (seed >> 8) % 100;
        int keys = i % 5000 == 17 ? 1360 : 1 + static_cast<int>(seed % 3);
        std::string line = std::to_string(tick), codes;
        for (int k = 0; k < keys; ++k) {
            bool up = (seed >> (k % 16)) & 1;
            line += up ? " up" : " z";
            codes += up ? " 00 48" : " 7a";
        }
        script += line + "\n";
        ref.push_back({tick, codes});
    }
    std::stable_sort(ref.begin(), ref.end(),
                     [](const event& a, const event& b) { return a.tick < b.tick; });
    for (const auto& ev : ref)
        want += (want.empty() ? "" : "; ") + std::to_string(ev.tick) + ":" + ev.codes;
    EXPECT_TRUE(parsed(script) == want) << "the events differ from the stable sort";

    // Already in order: the same events, in the order written.
    std::string sorted_script;
    for (const auto& ev : ref)
        sorted_script += std::to_string(ev.tick) + (ev.codes == " 7a" ? " z\n" : " up\n");
    pc::key_script events;
    std::string error;
    ASSERT_TRUE(parse_text(sorted_script, events, error)) << error;
    EXPECT_TRUE(events.sorted());
    EXPECT_EQ(events.size(), ref.size());
}

// The queue's contents, read out, as hex codes.
std::string drained() {
    std::string s;
    while (pc::kbhit()) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%s%02x", s.empty() ? "" : " ", pc::getch());
        s += hex;
    }
    return s;
}

TEST(KeyScript, DeliveryQueuesEachEventOnceWhenTheClockReachesItsTick) {
    pc::reset_machine();
    pc::key_script events;
    std::string error;
    ASSERT_TRUE(parse_text("3 a\n1 up\n3 b\n7 c\n", events, error)) << error;
    pc::script_keys keys(std::move(events));
    keys.deliver(0);
    EXPECT_EQ(drained(), "");
    keys.deliver(4);  // tick 2 and 3 passed in one step: both delivered
    EXPECT_EQ(drained(), "00 48 61 62");
    keys.deliver(4);
    EXPECT_EQ(drained(), "");
    keys.deliver(100);
    EXPECT_EQ(drained(), "63");
}

TEST(KeyInput, FunctionKeysByNameOneToTwelveOnly) {
    struct {
        const char* name;
        char letter;
        unsigned char scan;
    } cases[] = {
        {"F1", 'F', pc::SCAN_F1},
        {"F5", 'F', 0x3F},
        {"F10", 'F', 0x44},
        {"F11", 'F', pc::SCAN_F11},
        {"f12", 'f', pc::SCAN_F12},
        {"F01", 'F', 0x3B},
        {"F0", 'F', 0},
        {"F13", 'F', 0},
        {"F", 'F', 0},
        {"F100", 'F', 0},
        {"f5", 'F', 0},
        {"G5", 'F', 0},
        {"F1a", 'F', 0},
        {"F-1", 'F', 0},
        {"F+1", 'F', 0},
        {"", 'F', 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pc::function_key_named(c.name, c.letter), c.scan) << c.name << " " << c.letter;
}

TEST(KeyInput, ADecodedKeyIsQueuedWholeOrNotAtAll) {
    pc::reset_machine();
    EXPECT_FALSE(pc::push_decoded(pc::no_key()));
    EXPECT_TRUE(pc::push_decoded(pc::plain_key('a')));
    EXPECT_TRUE(pc::push_decoded(pc::extended_key(pc::SCAN_UP)));
    EXPECT_EQ(drained(), "61 00 48");

    // One slot left: an extended key does not fit and leaves no half behind.
    for (int i = 0; i < pc::KEY_QUEUE_SIZE - 1; ++i) ASSERT_TRUE(pc::push_key('x'));
    EXPECT_FALSE(pc::push_decoded(pc::extended_key(pc::SCAN_UP)));
    EXPECT_EQ(pc::keys_waiting(), pc::KEY_QUEUE_SIZE - 1);
    EXPECT_TRUE(pc::push_decoded(pc::plain_key('b')));
    EXPECT_FALSE(pc::push_decoded(pc::plain_key('c')));
    EXPECT_EQ(pc::keys_waiting(), pc::KEY_QUEUE_SIZE);
    std::string all = drained();
    EXPECT_EQ(all.substr(all.size() - 5), "78 62");  // the last 'x', then 'b'; no 'c'
}

}  // namespace
