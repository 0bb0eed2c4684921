// term look: how a PC cell looks on a given terminal, without the terminal.
//
// Pure tables: the colour mode chosen from what the terminal offers, the
// colours and attributes a PC attribute byte becomes in that mode, and the
// line-drawing or ASCII look-alike of each code page 437 code for terminals
// that cannot show its Unicode glyph. Invariant: every code has a fallback
// that is a printable ASCII character (32..126), or, once an 8-bit locale's
// characters are in use, that locale's own character for the glyph (never
// a control, of either range), so nothing comes out blank or as a control
// character.
#pragma once

#include <cstdint>

namespace pc::term {

// From richest to poorest; chosen once at start.
enum class colour_mode { direct, xterm256, ansi16, ansi8, mono };

// The colours and attributes of one PC attribute byte (foreground bits 0-3,
// background bits 4-6, blink bit 7). fg and bg are the terminal's colour
// numbers (RGB values in direct mode, -1 in mono mode).
struct cell_style {
    int fg;
    int bg;
    bool bold;
    bool reverse;
    bool blink;
};

// VGA RGB values (0xRRGGBB) of the 16 PC colours.
extern const uint32_t vga_rgb[16];
// xterm-256 indices of the 16 PC colours (never 0-15, which users re-theme).
extern const int xterm256_index[16];
// ANSI colour number (0 black, 1 red, 2 green, 3 yellow, 4 blue, ...) of the
// PC colours 0-7 (0 black, 1 blue, 2 green, 3 cyan, 4 red, ...).
extern const int ansi_of_pc[8];

// The richest mode the terminal can show with a colour pair per PC
// attribute (128 pairs, 64 in 8-colour mode).
colour_mode choose_colour_mode(bool has_colours, int colours, int pairs);
cell_style style_of(unsigned char attr, colour_mode mode);
// The colour pair (1..128) that draws attr in mode; 0 in mono mode.
int pair_of(unsigned char attr, colour_mode mode);

// The look-alike of a code page 437 code: the VT100 line-drawing letter
// (ncurses' ACS letter, 0 for none), an ASCII character for terminals
// without line drawing, and whether it is drawn as a reverse space instead
// (the full block).
struct fallback_glyph {
    char acs;
    char ascii;
    bool reverse_space;
};
// The fallback: the locale's own character where use_locale_glyphs gave
// one (ascii then holds that byte, acs is 0), else the look-alikes above.
fallback_glyph fallback_of(unsigned char code);

// The one-byte characters of an 8-bit locale (Latin-1, KOI8-R, ...) for
// the code page 437 codes: byte[code] is the locale's own character for the
// code's glyph, 0 where it has none. Glyphs of ASCII, the no-break space,
// and bytes of the C1 control range (0x80-0x9f, which terminals may take
// for the start of a sequence) are never given.
struct locale_glyphs {
    unsigned char byte[256];
};
// The current LC_CTYPE's characters; none in a multibyte locale (UTF-8).
locale_glyphs glyphs_of_locale();
// Makes fallback_of give g's characters where it has them (all 0: none).
void use_locale_glyphs(const locale_glyphs& g);

}  // namespace pc::term
