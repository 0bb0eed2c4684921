// The terminal front-end's pure tables: key translation, colours and the
// glyphs for terminals without Unicode.
#include <curses.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "pc/term/keymap.h"
#include "pc/term/look.h"

using pc::term::colour_mode;
using pc::term::key_action;
using pc::term::translate_key;

namespace {

std::vector<int> codes_of(bool fkey, uint32_t v) {
    pc::term::key_result r = translate_key(fkey, v);
    if (r.action != key_action::keys) return {};
    return std::vector<int>(r.codes, r.codes + r.count);
}

TEST(KeyTranslation, FunctionKeysBecomeZeroAndTheirScanCode) {
    const std::pair<int, int> cases[] = {
        {KEY_UP, 0x48},     {KEY_LEFT, 0x4B},  {KEY_RIGHT, 0x4D}, {KEY_DOWN, 0x50},
        {KEY_HOME, 0x47},   {KEY_FIND, 0x47},  {KEY_A1, 0x47},    {KEY_END, 0x4F},
        {KEY_SELECT, 0x4F}, {KEY_PPAGE, 0x49}, {KEY_NPAGE, 0x51}, {KEY_IC, 0x52},
        {KEY_DC, 0x53},     {KEY_F(1), 0x3B},  {KEY_F(5), 0x3F},  {KEY_F(10), 0x44},
        {KEY_F(11), 0x85},  {KEY_F(12), 0x86},
    };
    for (auto [key, scan] : cases)
        EXPECT_EQ(codes_of(true, static_cast<uint32_t>(key)), (std::vector<int>{0, scan}))
            << keyname(key);
    EXPECT_EQ(codes_of(true, KEY_BACKSPACE), std::vector<int>{8});
    EXPECT_EQ(codes_of(true, KEY_ENTER), std::vector<int>{13});
    EXPECT_EQ(translate_key(true, KEY_RESIZE).action, key_action::resize);
    for (int unknown : {KEY_F(13), KEY_BTAB, KEY_MOUSE, KEY_B2})
        EXPECT_EQ(translate_key(true, static_cast<uint32_t>(unknown)).action, key_action::none)
            << unknown;
}

TEST(KeyTranslation, CharactersBecomeTheirPcCodes) {
    const std::pair<uint32_t, std::vector<int>> cases[] = {
        {'a', {'a'}}, {'~', {'~'}},  {' ', {' '}},  {13, {13}},    {10, {13}},    {8, {8}},
        {127, {8}},   {9, {9}},      {27, {27}},    {1, {1}},      {17, {17}},    {19, {19}},
        {25, {25}},   {0xE9, {130}}, {0xFC, {129}}, {0xA3, {156}}, {0xC7, {128}}, {0, {}},
        {29, {}},     {31, {}},      {0x20AC, {}},  {0x263A, {}},  {0x4E00, {}},
    };
    for (const auto& [value, want] : cases) EXPECT_EQ(codes_of(false, value), want) << value;
}

TEST(KeyTranslation, InterruptKeysAreActionsNotCodes) {
    EXPECT_EQ(translate_key(false, 3).action, key_action::interrupt);
    EXPECT_EQ(translate_key(false, 28).action, key_action::quit);
    EXPECT_EQ(translate_key(false, 26).action, key_action::suspend);
}

TEST(KeyTranslation, NeverQueuesALoneZero) {
    auto check = [](bool fkey, uint32_t v) {
        pc::term::key_result r = translate_key(fkey, v);
        if (r.action != key_action::keys) return;
        ASSERT_TRUE(r.count == 1 || r.count == 2) << v;
        if (r.count == 1) {
            ASSERT_NE(r.codes[0], 0) << v;
        } else {
            ASSERT_EQ(r.codes[0], 0) << v;
        }
    };
    for (uint32_t v = 0; v < 0x3000; ++v) check(false, v);
    for (uint32_t v = KEY_MIN; v <= KEY_MAX; ++v) check(true, v);
}

TEST(KeyTranslation, ExtraSequencesAreDistinctEscapeSequences) {
    std::set<std::string> seen;
    int count = 0;
    for (const pc::term::extra_key* k = pc::term::extra_keys; k->sequence; ++k, ++count) {
        EXPECT_EQ(k->sequence[0], '\033') << k->sequence + 1;
        EXPECT_TRUE(seen.insert(k->sequence).second) << k->sequence + 1;
        EXPECT_EQ(translate_key(true, static_cast<uint32_t>(k->code)).count, 2) << k->sequence + 1;
    }
    for (const char* both : {"\033[A", "\033OA", "\033[D", "\033OD", "\033[1~", "\033OH"})
        EXPECT_TRUE(seen.count(both)) << both + 1;
}

TEST(Colours, TablesFollowThePcOrder) {
    const int xterm[16] = {16, 19, 34, 37, 124, 127, 130, 248, 240, 63, 83, 87, 203, 207, 227, 231};
    for (int c = 0; c < 16; ++c) EXPECT_EQ(pc::term::xterm256_index[c], xterm[c]) << c;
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
        int limit = mode == colour_mode::ansi8 ? 64 : 128;
        std::set<std::pair<int, int>> colours_of_pair[129];
        for (int attr = 0; attr < 256; ++attr) {
            int p = pc::term::pair_of(static_cast<unsigned char>(attr), mode);
            ASSERT_GE(p, 1);
            ASSERT_LE(p, limit);
            auto s = pc::term::style_of(static_cast<unsigned char>(attr), mode);
            colours_of_pair[p].insert({s.fg, s.bg});
        }
        for (int p = 1; p <= limit; ++p) EXPECT_EQ(colours_of_pair[p].size(), 1u) << "pair " << p;
    }
    EXPECT_EQ(pc::term::pair_of(0x1E, colour_mode::mono), 0);
}

TEST(Colours, ModeChosenFromWhatTheTerminalOffers) {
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
        EXPECT_NE(lines.find(f.acs), std::string::npos) << code;
    }
    const std::pair<int, char> cases[] = {{196, 'q'}, {205, 'q'}, {179, 'x'}, {186, 'x'},
                                          {201, 'l'}, {187, 'k'}, {200, 'm'}, {188, 'j'},
                                          {197, 'n'}, {206, 'n'}};
    for (auto [code, acs] : cases)
        EXPECT_EQ(pc::term::fallback_of(static_cast<unsigned char>(code)).acs, acs) << code;
    EXPECT_TRUE(pc::term::fallback_of(219).reverse_space);
    EXPECT_FALSE(pc::term::fallback_of(178).reverse_space);
    EXPECT_EQ(pc::term::fallback_of(130).ascii, 'e');  // é
    EXPECT_EQ(pc::term::fallback_of(0).ascii, ' ');
}

}  // namespace
