// term look: colour tables and the non-Unicode fallback glyphs.
//
// The PC's colour order (blue = 1, red = 4) differs from ANSI's (red = 1,
// blue = 4); every table here is indexed by the PC's order.
#include "host/term/look.h"

#include <climits>
#include <cstdlib>
#include <cwchar>

#include "pc/cp437.h"

namespace pc::term {
namespace {

locale_glyphs in_use{};  // the locale's characters fallback_of gives

// ASCII look-alikes of the codes 0-31, of 128-255, and of 127.
constexpr char low_ascii[] = " oo****.#o#mfdd*><|!PS_|^v><L-^v";
constexpr char high_ascii[] =
    "CueaaaaceeeiiiAAEaAooouuyOUcLYPfaiounNao?--%%!<>"  // 128-175
    "::#|++++++|+++++++++-++++++++=+++++++++++++#####"  // 176-223
    "aBGpSsutFOOd8fen=+><()/~o..vn2# ";                 // 224-255
static_assert(sizeof low_ascii == 33 && sizeof high_ascii == 129);

struct acs_entry {
    unsigned char code;
    char acs;
};

// VT100 line-drawing letters: q horizontal, x vertical, l k m j corners,
// t u v w n tees and cross, a h shades, 0 block, ` diamond, ~ bullet,
// f degree, g plus-minus, y z less/greater-equal, { pi, + , - . arrows.
constexpr acs_entry acs_table[] = {
    {4, '`'},   {7, '~'},   {16, '+'},  {17, ','},  {24, '-'},  {25, '.'},  {26, '+'},  {27, ','},
    {28, 'm'},  {30, '-'},  {31, '.'},  {176, 'h'}, {177, 'a'}, {178, 'a'}, {179, 'x'}, {180, 'u'},
    {181, 'u'}, {182, 'u'}, {183, 'k'}, {184, 'k'}, {185, 'u'}, {186, 'x'}, {187, 'k'}, {188, 'j'},
    {189, 'j'}, {190, 'j'}, {191, 'k'}, {192, 'm'}, {193, 'v'}, {194, 'w'}, {195, 't'}, {196, 'q'},
    {197, 'n'}, {198, 't'}, {199, 't'}, {200, 'm'}, {201, 'l'}, {202, 'v'}, {203, 'w'}, {204, 't'},
    {205, 'q'}, {206, 'n'}, {207, 'v'}, {208, 'v'}, {209, 'w'}, {210, 'w'}, {211, 'm'}, {212, 'm'},
    {213, 'l'}, {214, 'l'}, {215, 'n'}, {216, 'n'}, {217, 'j'}, {218, 'l'}, {227, '{'}, {241, 'g'},
    {242, 'z'}, {243, 'y'}, {248, 'f'}, {249, '~'}, {254, '0'},
};

char ascii_of(unsigned char code) {
    if (code < 32) return low_ascii[code];
    if (code == 127) return '^';
    if (code < 127) return static_cast<char>(code);
    return high_ascii[code - 128];
}

char acs_of(unsigned char code) {
    for (const acs_entry& e : acs_table)
        if (e.code == code) return e.acs;
    return 0;
}

}  // namespace

const uint32_t vga_rgb[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

const int xterm256_index[16] = {16,  19, 34, 37, 124, 127, 130, 248,
                                240, 63, 83, 87, 203, 207, 227, 231};

const int ansi_of_pc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

colour_mode choose_colour_mode(bool has_colours, int colours, int pairs) {
    if (!has_colours) return colour_mode::mono;
    if (colours >= 0x1000000 && pairs > 128) return colour_mode::direct;
    if (colours >= 256 && pairs > 128) return colour_mode::xterm256;
    if (colours >= 16 && pairs > 128) return colour_mode::ansi16;
    if (colours >= 8 && pairs > 64) return colour_mode::ansi8;
    return colour_mode::mono;
}

// Direct-colour terminfo entries read the numbers 0-7 as the (re-themable)
// ANSI colours, so black is sent as the indistinguishable 0x000001.
static int direct_colour(int pc_colour) {
    uint32_t rgb = vga_rgb[pc_colour];
    return static_cast<int>(rgb < 8 ? 1 : rgb);
}

// The PC colour that stands in for fg on an 8-colour terminal, drawn bold
// when fg is a light colour. Dark grey would be bold black, unseen on black
// wherever bold does not brighten, so it becomes light grey without bold.
static int ansi8_colour(int fg) { return fg == 8 ? 7 : fg & 7; }
static bool ansi8_bold(int fg) { return fg > 8; }

cell_style style_of(unsigned char attr, colour_mode mode) {
    int fg = attr & 0x0F, bg = (attr >> 4) & 0x07;
    cell_style s{-1, -1, false, false, (attr & 0x80) != 0};
    switch (mode) {
    case colour_mode::direct:
        s.fg = direct_colour(fg);
        s.bg = direct_colour(bg);
        break;
    case colour_mode::xterm256:
        s.fg = xterm256_index[fg];
        s.bg = xterm256_index[bg];
        break;
    case colour_mode::ansi16:
        s.fg = ansi_of_pc[fg & 7] + (fg & 8);
        s.bg = ansi_of_pc[bg];
        break;
    case colour_mode::ansi8:
        s.fg = ansi_of_pc[ansi8_colour(fg)];
        s.bg = ansi_of_pc[bg];
        s.bold = ansi8_bold(fg);
        break;
    case colour_mode::mono:
        s.bold = fg >= 8;
        s.reverse = bg != 0;
        break;
    }
    return s;
}

int pair_of(unsigned char attr, colour_mode mode) {
    int fg = attr & 0x0F, bg = (attr >> 4) & 0x07;
    switch (mode) {
    case colour_mode::mono: return 0;
    case colour_mode::ansi8: return 1 + ansi8_colour(fg) + 8 * bg;
    default: return 1 + fg + 16 * bg;
    }
}

fallback_glyph fallback_of(unsigned char code) {
    if (unsigned char own = in_use.byte[code])
        return fallback_glyph{0, static_cast<char>(own), false};
    return fallback_glyph{acs_of(code), ascii_of(code), code == 219};
}

locale_glyphs glyphs_of_locale() {
    locale_glyphs g{};
    if (MB_CUR_MAX != 1) return g;
    for (int code = 0; code < 256; ++code) {
        char32_t u = cp437_unicode[code];
        if (u <= 0xA0) continue;
        char bytes[MB_LEN_MAX];
        std::mbstate_t state{};
        size_t n = std::wcrtomb(bytes, static_cast<wchar_t>(u), &state);
        unsigned char b = static_cast<unsigned char>(bytes[0]);
        if (n == 1 && b >= 0xA0) g.byte[code] = b;
    }
    return g;
}

void use_locale_glyphs(const locale_glyphs& g) { in_use = g; }

}  // namespace pc::term
