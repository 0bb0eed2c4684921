// pc: the PC character set (code page 437) as Unicode.
#pragma once

namespace pc {

// The glyph of every code 0..255; none is a control character.
extern const char32_t cp437_unicode[256];

// The code whose glyph is u among the printable ASCII characters and the
// codes 128..255, or -1 when code page 437 has no such character. The glyphs
// of the control codes 0..31 and 127 are not typed characters and are not
// mapped back.
int cp437_from_unicode(char32_t u);

// Writes the UTF-8 form of code's glyph to out (room for 3 bytes) and
// returns its length.
int cp437_to_utf8(unsigned char code, char* out);

}  // namespace pc
