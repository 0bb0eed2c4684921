// term glyphs: the glyph table, from the locale and the terminal's acsc.
#include "host/term/glyphs.h"

#include <cwchar>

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

}  // namespace

void load_glyphs(glyph (&table)[256], bool utf8, bool line_drawing) {
    for (int c = 0; c < 256; ++c) {
        char32_t u = cp437_unicode[c];
        if (utf8 && u < 0x10000 && wcwidth(static_cast<wchar_t>(u)) == 1) {
            glyph& g = table[c];
            g = glyph{{}, 0, false, false, u == U' ' || u == U'\u00A0'};
            g.len =
                static_cast<unsigned char>(cp437_to_utf8(static_cast<unsigned char>(c), g.bytes));
        } else {
            table[c] = fallback_glyph_of(static_cast<unsigned char>(c), line_drawing);
        }
    }
}

}  // namespace pc::term
