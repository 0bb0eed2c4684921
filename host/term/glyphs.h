// term glyphs: the bytes that draw each code page 437 code on the terminal.
//
// Private to the terminal front-end. A code goes out as its Unicode glyph
// in UTF-8 where the locale is UTF-8 and the glyph is one cell wide;
// otherwise as its look-alike (term look): a line-drawing character of the
// terminal's alternate character set where it has one, the full block as a
// reverse space, or an ASCII character. Invariant: every code has bytes
// that take exactly one cell, none of them a control character.
#pragma once

namespace pc::term {

// How a code page 437 code is sent: its bytes, in the line-drawing set or
// not, whether it is drawn reversed (the full block as a reverse space), and
// whether it shows nothing but its background (a space).
struct glyph {
    char bytes[4];
    unsigned char len;
    bool acs;
    bool reverse;
    bool blank;
};

// Fills table with the glyph of every code, for a UTF-8 locale (utf8) or
// not, on the terminfo entry set up last; line_drawing says whether the
// terminal can switch to its alternate character set.
void load_glyphs(glyph (&table)[256], bool utf8, bool line_drawing);

}  // namespace pc::term
