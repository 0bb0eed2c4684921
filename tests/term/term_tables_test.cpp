// The terminal front-end's pure tables: key translation, colours and the
// glyphs for terminals without Unicode.
#include <gtest/gtest.h>

#include <clocale>
#include <set>
#include <string>
#include <vector>

#include "host/term/keymap.h"
#include "host/term/look.h"
#include "tests/support/terminal.h"
#include "tests/support/test_support.h"

using pc::term::character_key;
using pc::term::colour_mode;
using pc::term::key_action;
using pc::term::key_decoder;
using pc::term::key_result;

namespace {

// An action other than keys gives an empty list, just as a character with nothing to queue does,
// so a test that must tell the two apart looks at the action itself.
std::vector<int> codes_of(const key_result& r) {
    if (r.action != key_action::keys) return {};
    return std::vector<int>(r.key.codes, r.key.codes + r.key.count);
}

// A decoder that knows the built-in sequences and, as a terminfo entry
// would give it, the linux console's F1.
key_decoder built_in_decoder() {
    key_decoder d;
    d.learn("\033[[A", pc::extended_key(0x3B));
    // The table ends at an entry whose name is null. The name here is the byte sequence itself,
    // Esc included, so it goes to learn() as it stands.
    for (const pc::term::known_key* k = pc::term::extra_keys; k->name; ++k)
        d.learn(k->name, k->key);
    return d;
}

// Feeds each piece in turn, taking the keys complete after each; gives up
// waiting at the end. Returns every code queued, and -1 for each action.
std::vector<int> decode(const std::vector<std::string>& pieces) {
    key_decoder d = built_in_decoder();
    std::vector<int> got;
    // Empties the decoder after each read. A result that is not keys adds a -1, so the cases with
    // a dropped character also show that next() passes over it in silence.
    auto take = [&] {
        key_result k;
        while (d.next(k)) {
            std::vector<int> codes = codes_of(k);
            if (k.action != key_action::keys) codes = {-1};
            got.insert(got.end(), codes.begin(), codes.end());
        }
    };
    for (const std::string& p : pieces) {
        d.feed(p.data(), p.size());
        take();
    }
    // Asked after the last piece's take() and before giving up, so -2 stands ahead of whatever the
    // held bytes turn into: a lone Esc gives -2, 27. A wait between two pieces leaves no mark.
    if (d.waiting()) got.push_back(-2);  // -2: it waited for more
    d.give_up_waiting();
    take();
    EXPECT_FALSE(d.waiting());
    return got;
}

TEST(KeyDecoding, TerminalBytesBecomePcCodesHoweverTheReadsSplitThem) {
    setlocale(LC_CTYPE, "C.UTF-8");
    const std::string params(37, '1');  // with Esc, '[' and '~': 40 bytes
    const std::string long_seq = "\033[" + params + "~";
    const std::pair<std::vector<std::string>, std::vector<int>> cases[] = {
        {{"\033[A\033OD\033[1~\033[24~"}, {0, 0x48, 0, 0x4B, 0, 0x47, 0, 0x86}},
        {{"\033[", "B", "\033", "O", "C"}, {0, 0x50, 0, 0x4D}},  // split anywhere
        {{"\033[[A"}, {0, 0x3B}},                                // longest sequence wins
        {{"\033[2", "1~"}, {0, 0x44}},
        {{"a\033[1;5Db"}, {'a', 'b'}},     // an unknown control sequence is dropped whole
        {{"\033[200~x\033[201~"}, {'x'}},  // so is a paste bracket
        {{"\033OXq"}, {'q'}},              // and an unknown keypad key
        // the keypad in application mode: digits and signs, split anywhere
        {{"\033Op\033Oq\033Or\033Os\033Ot\033Ou\033Ov\033Ow\033Ox\033Oy"},
         {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'}},
        {{"\033O", "r", "\033", "Oy"}, {'2', '9'}},
        {{"\033Oj\033Ok\033Ol\033Om\033On\033Oo\033OM"}, {'*', '+', ',', '-', '.', '/', 13}},
        {{"\033"}, {-2, 27}},        // Esc alone: waits, then is Esc
        {{"\033["}, {-2, 27, '['}},  // a sequence cut short is typed as it came
        {{"\033[1"}, {-2, 27, '[', '1'}},
        {{"\033x"}, {27, 'x'}},  // Alt+x
        {{"\033\033[A"}, {27, 0, 0x48}},
        {{"\xc3", "\xa9\xc2\xa3"}, {130, 156}},  // UTF-8 split between reads
        {{"\xc3"}, {-2}},                        // a character cut short is dropped
        {{"\xff"
          "a\xe2\x82\xac"},
         {'a'}},  // invalid bytes and the euro sign: nothing
        {{std::string("x\0y", 3)}, {'x', 'y'}},
        {{"\r\n\x7f\x08\t\x01"}, {13, 13, 8, 8, 9, 1}},
        {{"\x03"}, {-1}},
        // an unknown sequence longer than the decoder keeps: dropped whole
        // wherever the reads split it
        {{long_seq + "z"}, {'z'}},
        {{long_seq.substr(0, 31), long_seq.substr(31) + "z"}, {'z'}},
        {{long_seq.substr(0, 32), long_seq.substr(32), "z"}, {'z'}},
        {{long_seq.substr(0, 33), long_seq.substr(33, 6), "~z"}, {'z'}},
        {{"a" + long_seq.substr(0, 36), long_seq.substr(36) + "\033[B"}, {'a', 0, 0x50}},
        // one that never ends: the next key's escape ends it and is read
        {{"\033[" + params + "\033[B"}, {0, 0x50}},
        {{"\033[" + params, "\033[B"}, {0, 0x50}},
    };
    for (const auto& [pieces, want] : cases) {
        std::string shown;
        for (const std::string& p : pieces) shown += "[" + p.substr(p[0] == '\033' ? 1 : 0) + "]";
        EXPECT_EQ(decode(pieces), want) << shown;
    }
}

TEST(KeyDecoding, CharactersBecomeTheirPcCodes) {
    // Carriage return and line feed both become 13, and 127 becomes 8. U+263A queues nothing
    // although the PC draws it for code 1, which is the code Ctrl+A gives.
    const std::pair<char32_t, std::vector<int>> cases[] = {
        {'a', {'a'}}, {'~', {'~'}},  {' ', {' '}},  {13, {13}},    {10, {13}},    {8, {8}},
        {127, {8}},   {9, {9}},      {27, {27}},    {1, {1}},      {17, {17}},    {19, {19}},
        {25, {25}},   {0xE9, {130}}, {0xFC, {129}}, {0xA3, {156}}, {0xC7, {128}}, {0, {}},
        {29, {}},     {31, {}},      {0x20AC, {}},  {0x263A, {}},  {0x4E00, {}},
    };
    for (const auto& [value, want] : cases)
        EXPECT_EQ(codes_of(character_key(value)), want) << static_cast<uint32_t>(value);
    EXPECT_EQ(character_key(3).action, key_action::interrupt);
    EXPECT_EQ(character_key(28).action, key_action::quit);
    EXPECT_EQ(character_key(26).action, key_action::suspend);
}

// A 0 announces an extended key, so a reader given a lone 0 would take the next key's code for its
// second half.
TEST(KeyDecoding, NeverQueuesALoneZero) {
    // A failed ASSERT leaves just this lambda, and the loops below go on to the next value.
    auto check = [](const key_result& r, uint32_t v) {
        if (r.action != key_action::keys) return;
        ASSERT_TRUE(r.key.count == 1 || r.key.count == 2) << v;
        if (r.key.count == 1) {
            ASSERT_NE(r.key.codes[0], 0) << v;
        } else {
            ASSERT_EQ(r.key.codes[0], 0) << v;
        }
    };
    for (uint32_t v = 0; v < 0x3000; ++v) check(character_key(v), v);
    // The count runs on through both tables, so a number past the end of terminfo_keys means an
    // entry of extra_keys.
    uint32_t i = 0;
    for (const pc::term::known_key* k = pc::term::terminfo_keys; k->name; ++k)
        check(key_result{key_action::keys, k->key}, ++i);
    for (const pc::term::known_key* k = pc::term::extra_keys; k->name; ++k)
        check(key_result{key_action::keys, k->key}, ++i);
}

// terminfo's five keypad keys are the digits at their places, whatever the
// terminal sends for them; Home, End and the page keys keep their own names.
TEST(KeyDecoding, TerminfoKeypadKeysAreItsDigits) {
    const std::pair<std::string, std::vector<int>> cases[] = {
        {"ka1", {'7'}},     {"ka3", {'9'}},       {"kb2", {'5'}},      {"kc1", {'1'}},
        {"kc3", {'3'}},     {"khome", {0, 0x47}}, {"kend", {0, 0x4F}}, {"kpp", {0, 0x49}},
        {"knp", {0, 0x51}}, {"kent", {13}},
    };
    for (const auto& [name, want] : cases) {
        const pc::term::known_key* k = pc::term::terminfo_keys;
        while (k->name && name != k->name) ++k;
        ASSERT_NE(k->name, nullptr) << name;
        EXPECT_EQ(codes_of(key_result{key_action::keys, k->key}), want) << name;
    }
}

TEST(KeyDecoding, ExtraSequencesAreDistinctEscapeSequences) {
    std::set<std::string> seen;
    for (const pc::term::known_key* k = pc::term::extra_keys; k->name; ++k) {
        EXPECT_EQ(k->name[0], '\033') << k->name + 1;
        EXPECT_TRUE(seen.insert(k->name).second) << k->name + 1;
        EXPECT_GT(k->key.count, 0) << k->name + 1;
    }
    // Cursor keys send the '[' form in normal mode and the 'O' form in application mode, so both
    // must be known.
    for (const char* both : {"\033[A", "\033OA", "\033[D", "\033OD", "\033[1~", "\033OH"})
        EXPECT_TRUE(seen.count(both)) << both + 1;
}

TEST(Colours, TablesFollowThePcOrder) {
    // From 16 on, an index is 16 + 36r + 6g + b with levels 0 to 5: brown is 16 + 36*3 + 6*1 =
    // 130. The greys 248 and 240 come from the ramp that starts at 232.
    const int xterm[16] = {16, 19, 34, 37, 124, 127, 130, 248, 240, 63, 83, 87, 203, 207, 227, 231};
    for (int c = 0; c < 16; ++c) EXPECT_EQ(pc::term::xterm256_index[c], xterm[c]) << c;
    // The PC has blue in bit 0 and red in bit 2, ANSI the reverse, so cyan 3 (011) becomes 6
    // (110).
    const int ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};  // blue 4, red 1, brown is yellow 3
    for (int c = 0; c < 8; ++c) EXPECT_EQ(pc::term::ansi_of_pc[c], ansi[c]) << c;
    EXPECT_EQ(pc::term::vga_rgb[6], 0xAA5500u);  // brown, not dark yellow
    EXPECT_EQ(pc::term::vga_rgb[9], 0x5555FFu);
}

struct style_case {
    unsigned char attr;
    colour_mode mode;
    pc::term::cell_style want;
};

TEST(Colours, AttributeBecomesColoursAndAttributesPerMode) {
    // The low four bits are the foreground, the next three the background, the top one blink: 0x1E
    // is colour 14 on colour 1, hence 227 on 19. With 8 colours a bright foreground becomes its
    // dark one in bold, so 0x4C is red on red told apart by bold alone.
    const style_case cases[] = {
        {0x1E, colour_mode::xterm256, {227, 19, false, false, false}},
        {0x06, colour_mode::xterm256, {130, 16, false, false, false}},
        {0x8C, colour_mode::xterm256, {203, 16, false, false, true}},
        {0x1E, colour_mode::direct, {0xFFFF55, 0x0000AA, false, false, false}},
        {0x70, colour_mode::direct, {1, 0xAAAAAA, false, false, false}},  // black never ANSI 0
        {0x4C, colour_mode::ansi16, {9, 1, false, false, false}},
        {0x19, colour_mode::ansi16, {12, 4, false, false, false}},
        {0x4C, colour_mode::ansi8, {1, 1, true, false, false}},
        {0x03, colour_mode::ansi8, {6, 0, false, false, false}},
        // Dark grey: never bold black, unseen wherever bold does not brighten.
        {0x08, colour_mode::ansi8, {7, 0, false, false, false}},
        {0x08, colour_mode::ansi16, {8, 0, false, false, false}},
        {0x0F, colour_mode::mono, {-1, -1, true, false, false}},
        {0x17, colour_mode::mono, {-1, -1, false, true, false}},
        {0x87, colour_mode::mono, {-1, -1, false, false, true}},
    };
    for (const style_case& c : cases) {
        pc::term::cell_style s = pc::term::style_of(c.attr, c.mode);
        SCOPED_TRACE(testing::Message() << "attr " << int(c.attr) << " mode " << int(c.mode));
        EXPECT_EQ(s.fg, c.want.fg);
        EXPECT_EQ(s.bg, c.want.bg);
        EXPECT_EQ(s.bold, c.want.bold);
        EXPECT_EQ(s.reverse, c.want.reverse);
        EXPECT_EQ(s.blink, c.want.blink);
    }
}

TEST(Colours, EachColourCombinationHasItsOwnPair) {
    for (colour_mode mode :
         {colour_mode::direct, colour_mode::xterm256, colour_mode::ansi16, colour_mode::ansi8}) {
        // 16 foregrounds on 8 backgrounds need 128 pairs, and blinking shares them; with 8
        // colours, 8 times 8 is 64.
        int limit = mode == colour_mode::ansi8 ? 64 : 128;
        std::set<std::pair<int, int>> colours_of_pair[129];
        for (int attr = 0; attr < 256; ++attr) {
            int p = pc::term::pair_of(static_cast<unsigned char>(attr), mode);
            // This stops the test before p is used as an index into the 129 sets.
            ASSERT_GE(p, 1);
            ASSERT_LE(p, limit);
            auto s = pc::term::style_of(static_cast<unsigned char>(attr), mode);
            colours_of_pair[p].insert({s.fg, s.bg});
        }
        // A size of 1 says both that the pair is used and that no second combination shares it.
        for (int p = 1; p <= limit; ++p) EXPECT_EQ(colours_of_pair[p].size(), 1u) << "pair " << p;
    }
    EXPECT_EQ(pc::term::pair_of(0x1E, colour_mode::mono), 0);
}

TEST(Colours, ModeChosenFromWhatTheTerminalOffers) {
    // Pairs are numbered from 1, so 64 of them need a terminal offering 65. With 256 colours but
    // 128 pairs the highest number is 127, one short, and the choice falls to ansi8.
    struct {
        bool has;
        int colours, pairs;
        colour_mode want;
    } cases[] = {
        {true, 0x1000000, 0x10000, colour_mode::direct},
        {true, 256, 0x10000, colour_mode::xterm256},
        {true, 256, 64, colour_mode::mono},
        {true, 16, 256, colour_mode::ansi16},
        {true, 8, 64, colour_mode::mono},
        {true, 8, 65, colour_mode::ansi8},
        {false, 256, 256, colour_mode::mono},
        {true, 256, 128, colour_mode::ansi8},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pc::term::choose_colour_mode(c.has, c.colours, c.pairs), c.want)
            << c.colours << "/" << c.pairs;
}

TEST(Fallback, EveryCodeHasAPrintableLookAlike) {
    for (int code = 0; code < 256; ++code) {
        auto f = pc::term::fallback_of(static_cast<unsigned char>(code));
        EXPECT_GE(f.ascii, 32) << code;
        EXPECT_LE(f.ascii, 126) << code;
        // Code 127 is outside this range: it is not printable in ASCII, so it needs a look-alike.
        if (code >= 32 && code < 127) {
            EXPECT_EQ(f.ascii, code);
            EXPECT_EQ(f.acs, 0) << code;
        }
    }
}

TEST(Fallback, BoxDrawingUsesTheLineSetAndTheBlockIsReversed) {
    const std::string lines = "qxlkmjtuvwn";
    for (int code = 179; code <= 218; ++code) {
        auto f = pc::term::fallback_of(static_cast<unsigned char>(code));
        // A code without a line-set letter has acs 0, which is not in the string, so it fails
        // here. Double lines share the single ones' letters, as 205 and 196 share 'q'.
        EXPECT_NE(lines.find(f.acs), std::string::npos) << code;
    }
    const std::pair<int, char> cases[] = {{196, 'q'}, {205, 'q'}, {179, 'x'}, {186, 'x'},
                                          {201, 'l'}, {187, 'k'}, {200, 'm'}, {188, 'j'},
                                          {197, 'n'}, {206, 'n'}};
    for (auto [code, acs] : cases)
        EXPECT_EQ(pc::term::fallback_of(static_cast<unsigned char>(code)).acs, acs) << code;
    EXPECT_TRUE(pc::term::fallback_of(219).reverse_space);
    // 178 is the densest shade, which keeps a character of its own.
    EXPECT_FALSE(pc::term::fallback_of(178).reverse_space);
    EXPECT_EQ(pc::term::fallback_of(130).ascii, 'e');  // é
    EXPECT_EQ(pc::term::fallback_of(0).ascii, ' ');
}

// An 8-bit locale's own characters stand in where it has the glyph: the
// letters of the names (Latin-1's é and ß, KOI8-R's none of them), the
// signs, KOI8-R's double lines; never ASCII, the no-break space, or a byte
// of the C1 range (KOI8-R's single lines, blocks and shades, 0x80-0x9f),
// which keep their look-alikes. The locales are made for the test.
TEST(Fallback, AnEightBitLocaleShowsItsOwnCharacters) {
    kvtest::scratch_dir dir;
    int status = 0;
    kvtest::shell("localedef -i en_US -f ISO-8859-1 " + dir.file("latin1") +
                      " 2>/dev/null && localedef -i ru_RU -f KOI8-R " + dir.file("koi8r") +
                      " 2>/dev/null",
                  &status);
    if (status != 0) GTEST_SKIP() << "localedef cannot make the locales (Debian's locales)";
    setenv("LOCPATH", dir.path().c_str(), 1);
    struct expected {
        int code;
        int byte;  // the locale's, or 0 for the look-alike
    };
    const std::pair<const char*, std::vector<expected>> cases[] = {
        {"latin1",
         {{130, 0xE9},
          {225, 0xDF},
          {154, 0xDC},
          {248, 0xB0},
          {241, 0xB1},
          {21, 0xA7},
          {'a', 0},
          {255, 0},
          {196, 0},
          {205, 0},
          {219, 0},
          {178, 0},
          {227, 0}}},
        {"koi8r",
         {{205, 0xA0},
          {186, 0xA1},
          {201, 0xA5},
          {248, 0},
          {130, 0},
          {196, 0},
          {179, 0},
          {219, 0},
          {223, 0},
          {176, 0},
          {245, 0},
          {'a', 0}}},
    };
    for (const auto& [name, want] : cases) {
        ASSERT_NE(setlocale(LC_CTYPE, name), nullptr) << name;
        pc::term::use_locale_glyphs(pc::term::glyphs_of_locale());
        for (const expected& e : want) {
            auto f = pc::term::fallback_of(static_cast<unsigned char>(e.code));
            auto plain = static_cast<unsigned char>(f.ascii);
            if (e.byte != 0) {
                EXPECT_EQ(plain, e.byte) << name << " " << e.code;
                EXPECT_EQ(f.acs, 0) << name << " " << e.code;
            } else {
                EXPECT_TRUE(plain >= 32 && plain <= 126) << name << " " << e.code;
            }
        }
        for (int code = 0; code < 256; ++code) {
            auto plain = static_cast<unsigned char>(pc::term::fallback_of(code).ascii);
            EXPECT_TRUE((plain >= 32 && plain <= 126) || plain >= 0xA0) << name << " " << code;
        }
    }
    setlocale(LC_CTYPE, "C.UTF-8");
    pc::term::use_locale_glyphs(pc::term::glyphs_of_locale());
    EXPECT_EQ(pc::term::fallback_of(130).ascii, 'e') << "a UTF-8 locale gives none";
    unsetenv("LOCPATH");
}

}  // namespace
