// VGA font: the 256 glyphs of code page 437 in the VGA's 8x16 text font,
// made at build time from the console fonts by the font step (font_tool).
//
// Invariant: row 0 is the top of a glyph; bit 7 of a row is its leftmost
// dot.
#pragma once

namespace pc::vga {

extern const unsigned char vga_font[256][16];

}  // namespace pc::vga
