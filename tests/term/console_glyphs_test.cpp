// The glyphs drawn on a Linux virtual console, chosen from its font's
// Unicode map: a font without the half blocks (Debian's Lat15-Fixed16 and
// its kin lack nine of the game's glyphs) gets look-alikes it has and never
// a glyph it lacks, nor the line-drawing set, which a console reading UTF-8
// does not switch to; a console that does not read UTF-8 is sent no UTF-8;
// a descriptor that is no console has no font.
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "host/term/glyphs.h"
#include "host/term/look.h"
#include "host/term/screen.h"
#include "pc/cp437.h"
#include "pc/pc.h"
#include "tests/support/test_support.h"
#include "tests/term/frame_changes.h"
// Last: curses.h and term.h define macros that would spoil the above.
#include <curses.h>
#include <term.h>

using pc::term::console_font;
using pc::term::glyph;

namespace {

// The nine glyphs of the game that Lat15-Fixed16 has not: the four half
// blocks, the dark shade, the black rectangle, the two pointers and the
// inverse bullet.
const std::vector<char32_t> lat15_lacks = {0x2580, 0x2584, 0x258C, 0x2590, 0x2593,
                                           0x25AC, 0x25BA, 0x25C4, 0x25D8};
const std::vector<char32_t> half_blocks = {0x2580, 0x2584, 0x258C, 0x2590};

// A console reading UTF-8 whose font has printable ASCII, every glyph of
// code page 437 and the look-alikes (the triangles, the heavy line), but
// none of lacks.
console_font font_without(const std::vector<char32_t>& lacks) {
    console_font f{{}, true};
    for (char32_t u = 0x20; u < 0x7F; ++u) f.chars.push_back(u);
    for (char32_t u : pc::cp437_unicode) f.chars.push_back(u);
    for (char32_t u : {0x2501, 0x25B6, 0x25C0}) f.chars.push_back(u);
    std::sort(f.chars.begin(), f.chars.end());
    f.chars.erase(std::unique(f.chars.begin(), f.chars.end()), f.chars.end());
    for (char32_t u : lacks)
        f.chars.erase(std::remove(f.chars.begin(), f.chars.end(), u), f.chars.end());
    return f;
}

// A font of printable ASCII alone.
console_font ascii_font() {
    console_font f{{}, true};
    for (char32_t u = 0x20; u < 0x7F; ++u) f.chars.push_back(u);
    return f;
}

// The one character g sends in UTF-8 (as a number, which googletest
// prints); 0 when its bytes are not one.
uint32_t character_of(const glyph& g) {
    auto b = [&](int i) { return static_cast<unsigned char>(g.bytes[i]); };
    if (g.len == 1 && b(0) < 0x80) return b(0);
    if (g.len == 2 && (b(0) & 0xE0) == 0xC0) return (b(0) & 0x1Fu) << 6 | (b(1) & 0x3Fu);
    if (g.len == 3 && (b(0) & 0xF0) == 0xE0)
        return (b(0) & 0x0Fu) << 12 | (b(1) & 0x3Fu) << 6 | (b(2) & 0x3Fu);
    return 0;
}

std::string utf8_of(char32_t u) {
    int code = pc::cp437_from_unicode(u);
    char bytes[4] = {};
    if (code >= 0)
        return std::string(bytes, pc::cp437_to_utf8(static_cast<unsigned char>(code), bytes));
    return "";
}

TEST(ConsoleGlyphs, AGlyphTheFontLacksIsDrawnWithALookAlikeItHas) {
    const console_font lat15 = font_without(lat15_lacks);
    std::vector<char32_t> no_doubles = lat15_lacks;
    for (char32_t u = 0x2550; u <= 0x256C; ++u) no_doubles.push_back(u);
    const console_font singles = font_without(no_doubles);
    const struct {
        const console_font* font;
        unsigned char code;
        uint32_t drawn;
        const char* why;
    } cases[] = {
        {&lat15, 223, 0x2588, "upper half block: the full block"},
        {&lat15, 220, 0x2588, "lower half block: the full block"},
        {&lat15, 221, 0x2588, "left half block: the full block"},
        {&lat15, 222, 0x2588, "right half block: the full block"},
        {&lat15, 178, 0x2592, "dark shade: the medium shade"},
        {&lat15, 22, 0x2501, "black rectangle: the heavy line"},
        {&lat15, 16, 0x25B6, "right pointer: the right triangle"},
        {&lat15, 17, 0x25C0, "left pointer: the left triangle"},
        {&lat15, 8, 0x2588, "inverse bullet: the full block"},
        {&lat15, 219, 0x2588, "the full block, which the font has"},
        {&lat15, 201, 0x2554, "a double corner the font has"},
        {&lat15, 'A', U'A', "a letter"},
        {&singles, 201, 0x250C, "double corner: the single one"},
        {&singles, 205, 0x2500, "double horizontal: the single one"},
        {&singles, 186, 0x2502, "double vertical: the single one"},
        {&singles, 206, 0x253C, "double cross: the single one"},
        {&singles, 213, 0x250C, "mixed corner: the single one"},
        {&singles, 223, 0x2588, "the half block still the full block"},
    };
    for (const auto& c : cases) {
        glyph table[256];
        pc::term::load_glyphs(table, true, true, c.font);
        const glyph& g = table[c.code];
        EXPECT_EQ(character_of(g), c.drawn) << c.why;
        EXPECT_FALSE(g.acs) << c.why;
        EXPECT_FALSE(g.reverse) << c.why;
    }
}

// A font with neither blocks nor lines: each code is its ASCII look-alike,
// the full block a reverse space, as on a terminal without line drawing.
TEST(ConsoleGlyphs, AFontWithoutLookAlikesGetsASCII) {
    const console_font ascii = ascii_font();
    glyph table[256];
    pc::term::load_glyphs(table, true, true, &ascii);
    for (int c = 0; c < 256; ++c) {
        const glyph& g = table[c];
        pc::term::fallback_glyph f = pc::term::fallback_of(static_cast<unsigned char>(c));
        uint32_t own = pc::cp437_unicode[c];
        if (own >= 0x20 && own < 0x7F) {
            EXPECT_EQ(character_of(g), own) << "code " << c;
            continue;
        }
        EXPECT_EQ(g.len, 1) << "code " << c;
        EXPECT_EQ(g.bytes[0], f.reverse_space ? ' ' : f.ascii) << "code " << c;
        EXPECT_EQ(g.reverse, f.reverse_space) << "code " << c;
        EXPECT_FALSE(g.acs) << "code " << c;
    }
}

// Every code, on the fonts above: what is drawn is in the font, or ASCII,
// never a half block where the font has none, never the line-drawing set.
TEST(ConsoleGlyphs, NothingIsDrawnThatTheFontLacks) {
    // A locale whose wcwidth would let every glyph through.
    ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
    for (const console_font& font : {font_without(lat15_lacks), ascii_font()}) {
        glyph table[256];
        pc::term::load_glyphs(table, true, true, &font);
        for (int c = 0; c < 256; ++c) {
            uint32_t u = character_of(table[c]);
            EXPECT_NE(u, 0u) << "code " << c << " is not one UTF-8 character";
            EXPECT_TRUE(u < 0x80 || std::binary_search(font.chars.begin(), font.chars.end(), u))
                << "code " << c << " draws U+" << std::hex << u << ", which the font lacks";
            EXPECT_FALSE(table[c].acs) << "code " << c;
        }
    }
}

// The screen started on the linux entry with a font without the half
// blocks: a frame of every code sends none of them and no switch to the
// line-drawing set, and the full block stands in. Nothing is checked while
// standard output is captured, since googletest reports there.
TEST(ConsoleGlyphs, TheScreenDrawsNoHalfBlockTheFontLacks) {
    ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
    int err = 0;
    if (cur_term != nullptr) del_curterm(cur_term);
    ASSERT_EQ(setupterm("linux", STDOUT_FILENO, &err), OK);
    const char* smacs = tigetstr("smacs");
    ASSERT_TRUE(smacs != nullptr && smacs != reinterpret_cast<char*>(-1));
    kvtest::test_pc machine;
    for (int c = 0; c < 256; ++c) {
        pc::gotoxy(1 + c % 64, 2 + c / 64);
        pc::textattr(7);
        pc::putch(static_cast<unsigned char>(c));
    }
    const console_font lat15 = font_without(lat15_lacks);
    std::string sent;
    bool started = false, fits = false;
    {
        frames::captured_stdout out;
        started = pc::term::screen::start(true, &lat15);
        fits = started && pc::term::screen::relayout(25, 80);
        if (fits) pc::term::screen::present();
        sent = out.take();
        pc::term::screen::leave();
    }
    ASSERT_TRUE(started && fits);
    for (char32_t u : half_blocks)
        EXPECT_EQ(sent.find(utf8_of(u)), std::string::npos)
            << "U+" << std::hex << static_cast<uint32_t>(u) << " was sent";
    EXPECT_EQ(sent.find(smacs), std::string::npos) << "the line-drawing set was switched to";
    EXPECT_NE(sent.find(utf8_of(0x2588)), std::string::npos) << "no full block was sent";
}

// UTF-8 goes out as the locale says on a terminal, as the console reads on
// a console.
TEST(ConsoleGlyphs, TheConsolesOwnModeDecidesUTF8) {
    console_font reads_utf8{{0x41}, true}, reads_bytes{{0x41}, false};
    const struct {
        bool locale_utf8;
        const console_font* console;
        bool sends;
    } cases[] = {
        {true, nullptr, true},      {false, nullptr, false},     {true, &reads_utf8, true},
        {false, &reads_utf8, true}, {true, &reads_bytes, false}, {false, &reads_bytes, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pc::term::sends_utf8(c.locale_utf8, c.console), c.sends)
            << "locale UTF-8 " << c.locale_utf8 << ", console "
            << (c.console ? (c.console->utf8 ? "reading UTF-8" : "reading bytes") : "none");
}

// A pipe and /dev/null are no console; /dev/tty1, where the machine has a
// virtual console, has a font of sorted characters, ASCII among them.
TEST(ConsoleGlyphs, OnlyAVirtualConsoleHasAFont) {
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    EXPECT_FALSE(pc::term::read_console_font(p[1]).has_value());
    close(p[0]);
    close(p[1]);
    int null = open("/dev/null", O_WRONLY);
    ASSERT_GE(null, 0);
    EXPECT_FALSE(pc::term::read_console_font(null).has_value());
    close(null);
    int tty = open("/dev/tty1", O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (tty < 0) GTEST_SKIP() << "no /dev/tty1 here: " << std::strerror(errno);
    auto font = pc::term::read_console_font(tty);
    close(tty);
    if (!font) GTEST_SKIP() << "/dev/tty1 is no virtual console, or its map cannot be read";
    EXPECT_TRUE(std::is_sorted(font->chars.begin(), font->chars.end()));
    EXPECT_TRUE(std::adjacent_find(font->chars.begin(), font->chars.end()) == font->chars.end());
    EXPECT_TRUE(std::binary_search(font->chars.begin(), font->chars.end(), U'A'));
}

}  // namespace
