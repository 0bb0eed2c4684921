// term glyphs: the bytes that draw each code page 437 code on the terminal.
//
// Private to the terminal front-end. A code goes out as its Unicode glyph
// in UTF-8 where the locale is UTF-8 and the glyph is one cell wide;
// otherwise as its look-alike (term look): a line-drawing character of the
// terminal's alternate character set where it has one, the full block as a
// reverse space, or an ASCII character. On a Linux virtual console the
// font decides instead of the locale: a glyph its font lacks is drawn with a
// look-alike it has, else in ASCII, and the line-drawing set is used only
// where the console does not read UTF-8. Invariant: every code has bytes
// that take exactly one cell, none of them a control character.
#pragma once

#include <optional>
#include <vector>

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

// What a Linux virtual console can draw: the characters of its font's
// Unicode map (sorted, each once), and whether it reads UTF-8 (its keyboard
// in Unicode mode, as the console tools set both together).
struct console_font {
    std::vector<char32_t> chars;
    bool utf8;
};

// The font of the virtual console on fd, read with GIO_UNIMAP; nothing when
// fd is no virtual console or its map cannot be read (then the locale
// decides, as on any terminal).
std::optional<console_font> read_console_font(int fd);

// Whether the glyphs go out in UTF-8: as the locale says (locale_utf8), but
// on a Linux console (console, else null) as the console reads.
bool sends_utf8(bool locale_utf8, const console_font* console);

// Fills table with the glyph of every code, for a UTF-8 locale (utf8) or
// not, on the terminfo entry set up last; line_drawing says whether the
// terminal can switch to its alternate character set. With console, and
// utf8, each glyph is one the console's font has: the code's own, else a
// look-alike (a block, a shade, a box line), else ASCII; never the
// line-drawing set.
void load_glyphs(glyph (&table)[256], bool utf8, bool line_drawing,
                 const console_font* console = nullptr);

}  // namespace pc::term
