// term glyphs: the glyph table, from the locale and the terminal's acsc,
// or from a Linux console's font.
#include "host/term/glyphs.h"

#include <algorithm>
#include <cerrno>
#include <cwchar>
#include <linux/kd.h>
#include <sys/ioctl.h>

#include "host/term/look.h"
#include "host/term/moves.h"
#include "pc/cp437.h"

namespace pc::term {
namespace {

// The character that draws the line-drawing set's letter (vt100 naming) in
// the terminal's alternate character set, by its acsc pairs; 0 when it has
// none.
char acs_char(char letter) {
    const char* pairs = raw_cap("acsc");
    for (size_t i = 0; pairs && pairs[i] && pairs[i + 1]; i += 2)
        if (pairs[i] == letter) return pairs[i + 1];
    return 0;
}

// The look-alike of code for a terminal that cannot show its Unicode glyph.
glyph fallback_glyph_of(unsigned char code, bool line_drawing) {
    fallback_glyph f = fallback_of(code);
    glyph g{{f.ascii}, 1, false, false, f.ascii == ' '};
    char acs = f.acs && line_drawing ? acs_char(f.acs) : 0;
    if (f.reverse_space) {
        g.bytes[0] = ' ';
        g.reverse = true;
    } else if (acs) {
        g.bytes[0] = acs;
        g.acs = true;
    }
    return g;
}

// The glyph that sends u (below U+10000) in UTF-8.
glyph utf8_glyph(char32_t u) {
    glyph g{{}, 0, false, false, u == U' ' || u == U'\u00A0'};
    if (u < 0x80) {
        g.bytes[g.len++] = static_cast<char>(u);
    } else if (u < 0x800) {
        g.bytes[g.len++] = static_cast<char>(0xC0 | (u >> 6));
        g.bytes[g.len++] = static_cast<char>(0x80 | (u & 0x3F));
    } else {
        g.bytes[g.len++] = static_cast<char>(0xE0 | (u >> 12));
        g.bytes[g.len++] = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        g.bytes[g.len++] = static_cast<char>(0x80 | (u & 0x3F));
    }
    return g;
}

bool font_has(const console_font& font, char32_t u) {
    return std::binary_search(font.chars.begin(), font.chars.end(), u);
}

// The single box line drawn like the double or mixed one u (U+2550 to
// U+256C); 0 for any other character.
char32_t single_line_of(char32_t u) {
    // The corners, tees and cross, three forms each, from U+2552 on.
    static constexpr char32_t singles[] = {0x250C, 0x2510, 0x2514, 0x2518, 0x251C,
                                           0x2524, 0x252C, 0x2534, 0x253C};
    if (u == 0x2550) return 0x2500;
    if (u == 0x2551) return 0x2502;
    if (u >= 0x2552 && u <= 0x256C) return singles[(u - 0x2552) / 3];
    return 0;
}

// The characters that stand in for u, nearest first (0 ends the list).
struct look_alike {
    char32_t of;
    char32_t like[3];
};

// clang-format off
constexpr look_alike look_alikes[] = {
    {0x2580, {0x2588}},          // upper half block: full block
    {0x2584, {0x2588}},          // lower half block
    {0x258C, {0x2588}},          // left half block
    {0x2590, {0x2588}},          // right half block
    {0x2593, {0x2592, 0x2588}},  // dark shade: medium shade, full block
    {0x2592, {0x2591, 0x2593}},  // medium shade: light or dark shade
    {0x2591, {0x2592}},          // light shade: medium shade
    {0x25AC, {0x2501, 0x2500}},  // black rectangle: heavy, then light line
    {0x25BA, {0x25B6}},          // black right-pointing pointer: triangle
    {0x25C4, {0x25C0}},          // black left-pointing pointer: triangle
    {0x25D8, {0x2588}},          // inverse bullet: full block
    {0x25D9, {0x2588}},          // inverse white circle: full block
};
// clang-format on

// The nearest look-alike of u that font has; 0 when it has none.
char32_t look_alike_in(const console_font& font, char32_t u) {
    char32_t line = single_line_of(u);
    if (line) return font_has(font, line) ? line : 0;
    for (const look_alike& l : look_alikes)
        if (l.of == u)
            for (char32_t like : l.like)
                if (like && font_has(font, like)) return like;
    return 0;
}

// The glyph of code on a console reading UTF-8 with font: its own
// character, a look-alike, or the ASCII look-alike (the full block as a
// reverse space), never the line-drawing set.
glyph console_glyph_of(unsigned char code, const console_font& font) {
    char32_t u = cp437_unicode[code];
    if (!font_has(font, u)) u = look_alike_in(font, u);
    return u ? utf8_glyph(u) : fallback_glyph_of(code, false);
}

// The glyph of code where the locale decides: its own character in UTF-8
// when the locale shows it in one cell, else its look-alike.
glyph locale_glyph_of(unsigned char code, bool utf8, bool line_drawing) {
    char32_t u = cp437_unicode[code];
    if (utf8 && u < 0x10000 && wcwidth(static_cast<wchar_t>(u)) == 1) {
        glyph g{{}, 0, false, false, u == U' ' || u == U'\u00A0'};
        g.len = static_cast<unsigned char>(cp437_to_utf8(code, g.bytes));
        return g;
    }
    return fallback_glyph_of(code, line_drawing);
}

// The console's Unicode map: asks for none first, which fails with ENOMEM
// and gives the count; asks again if the font changed in between.
bool read_unimap(int fd, std::vector<unipair>& pairs) {
    unimapdesc desc{0, nullptr};
    for (int tries = 0; tries < 3; ++tries) {
        pairs.resize(desc.entry_ct);
        desc.entries = pairs.data();
        if (ioctl(fd, GIO_UNIMAP, &desc) == 0) {
            pairs.resize(desc.entry_ct);
            return !pairs.empty();
        }
        if (errno != ENOMEM) return false;
    }
    return false;
}

}  // namespace

std::optional<console_font> read_console_font(int fd) {
    char type = 0;
    if (ioctl(fd, KDGKBTYPE, &type) != 0) return std::nullopt;
    std::vector<unipair> pairs;
    if (!read_unimap(fd, pairs)) return std::nullopt;
    int mode = 0;
    console_font font{{}, ioctl(fd, KDGKBMODE, &mode) == 0 && mode == K_UNICODE};
    for (const unipair& p : pairs) font.chars.push_back(p.unicode);
    std::sort(font.chars.begin(), font.chars.end());
    font.chars.erase(std::unique(font.chars.begin(), font.chars.end()), font.chars.end());
    return font;
}

bool sends_utf8(bool locale_utf8, const console_font* console) {
    return console ? console->utf8 : locale_utf8;
}

void load_glyphs(glyph (&table)[256], bool utf8, bool line_drawing, const console_font* console) {
    for (int c = 0; c < 256; ++c) {
        auto code = static_cast<unsigned char>(c);
        table[c] = utf8 && console ? console_glyph_of(code, *console)
                                   : locale_glyph_of(code, utf8, line_drawing);
    }
}

}  // namespace pc::term
