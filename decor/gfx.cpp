// decor/gfx: the picture catalogue and the texts around the pictures.
//
// Every picture is a coloured text of code page 437 characters: lines end
// with a newline (none before the first line, none after the last), and an
// escape byte 1 followed by a foreground colour on black switches colour.
// Every picture but the spray cloud opens with an escape; lines are padded
// with blanks to the picture's width, so a picture hides what it covers.
// Animated cells (eyes, beaks, flames, sparkles) and the blank edges of the
// moving frames are load-bearing: the animations rewrite and slide them.
#include <cstring>
#include <iterator>

#include "decor/decor.h"
#include "version.h"

// clang-format off
// Colour escapes: the escape byte and a foreground on black.
#define BLU "\x01\x01"
// Each colour macro is a string literal of its own, and the compiler reads hex escapes before it
// joins neighbouring literals, so the text that follows cannot lengthen the colour code: GRN ",v"
// is exactly the bytes 01 02 2C 76. Black has no macro and could not have one, because a zero
// colour byte would end the string.
#define GRN "\x01\x02"
#define RED "\x01\x04"
#define MAG "\x01\x05"
#define BRN "\x01\x06"
// Light grey is colour 7, the same as the base colour the pictures are drawn with, so text after
// LGR looks like text before the first escape.
#define LGR "\x01\x07"
// From here on the colour byte has bit 3 set, which gives the bright form of the colour eight
// below it: dark grey is 0 + 8, light green 2 + 8, yellow 6 + 8. The byte 08 also occurs in
// pictures as a drawn character; it is a colour only directly after the escape byte.
#define DGR "\x01\x08"
// This colour byte is 10, the same value as the newline. Code that walks a picture must therefore
// take the escape byte and its colour as a pair before it looks for line ends, as measure in
// desktop/icon.cpp does. Counting newline bytes alone would find five lines in gfx_bird_08, which
// has four.
#define LGN "\x01\x0A"
#define LCY "\x01\x0B"
#define LRD "\x01\x0C"
#define LMG "\x01\x0D"
#define YEL "\x01\x0E"
// White is 15, the highest foreground. A larger value would reach into the upper four bits of the
// attribute, which hold the background, and these escapes have to stay on black.
#define WHT "\x01\x0F"

// title logos: three lines yellow over four light red
const char* const gfx_kvirbel =
    YEL "\xDB\xDB   \xDB\xDB \xDB\xDB   \xDB\xDB \xDB\xDB\xDB\xDB\xDB \xDB\xDB\xDB\xDB\xDB\xDB\xDC \xDB\xDB\xDB\xDB\xDB\xDB\xDC \xDB\xDB\xDB\xDB\xDB\xDB\xDB \xDB\xDB     " "\n"
    "\xDB\xDB  \xDB\xDB\xDF \xDB\xDB   \xDB\xDB  \xDE\xDB\xDD  \xDB\xDB   \xDB\xDB \xDB\xDB   \xDB\xDB \xDB\xDB      \xDB\xDB     " "\n"
    "\xDB\xDB\xDC\xDB\xDB\xDF  \xDB\xDB   \xDB\xDB  \xDE\xDB\xDD  \xDB\xDB   \xDB\xDB \xDB\xDB  \xDC\xDB\xDF \xDB\xDB      \xDB\xDB     " "\n"
    LRD "\xDB\xDB\xDB\xDB    \xDE\xDB\xDD \xDE\xDB\xDD  \xDE\xDB\xDD  \xDB\xDB\xDB\xDB\xDB\xDB\xDF \xDB\xDB\xDB\xDB\xDB\xDB\xDC \xDB\xDB\xDB\xDB\xDB\xDB  \xDB\xDB     " "\n"
    "\xDB\xDB\xDF\xDB\xDB\xDC   \xDB\xDB \xDB\xDB   \xDE\xDB\xDD  \xDB\xDB  \xDF\xDB\xDC \xDB\xDB   \xDB\xDB \xDB\xDB      \xDB\xDB     " "\n"
    "\xDB\xDB  \xDF\xDB\xDB  \xDE\xDB\xDB\xDB\xDD   \xDE\xDB\xDD  \xDB\xDB   \xDB\xDB \xDB\xDB   \xDB\xDB \xDB\xDB      \xDB\xDB     " "\n"
    "\xDB\xDB   \xDB\xDB   \xDF\xDB\xDF   \xDB\xDB\xDB\xDB\xDB \xDB\xDB   \xDB\xDB \xDB\xDB\xDB\xDB\xDB\xDB\xDF \xDB\xDB\xDB\xDB\xDB\xDB\xDB \xDB\xDB\xDB\xDB\xDB\xDB\xDB";

// Seven lines of 34 columns: seven letters of four cells with one blank column between them. The
// half blocks DD (left) and DE (right) make strokes one and a half cells wide, so the A, DB DD DE
// DB, keeps a gap of one cell in its middle. A colour holds across newlines until the next escape,
// which is why only the first and fourth lines carry one.
const char* const gfx_stackle =
    YEL "\xDC\xDB\xDB\xDC \xDB\xDB\xDB\xDB \xDC\xDB\xDB\xDC \xDC\xDB\xDB\xDC \xDB\xDD\xDE\xDB \xDB\xDD   \xDB\xDB\xDB\xDB" "\n"
    "\xDB\xDD \xDF  \xDB\xDB  \xDB\xDD\xDE\xDB \xDB\xDD \xDF \xDB\xDD\xDB\xDD \xDB\xDD   \xDB\xDD  " "\n"
    "\xDB\xDD    \xDB\xDB  \xDB\xDD\xDE\xDB \xDB\xDD   \xDB\xDB\xDD  \xDB\xDD   \xDB\xDD  " "\n"
    LRD "\xDF\xDB\xDB\xDC  \xDB\xDB  \xDB\xDB\xDB\xDB \xDB\xDD   \xDB\xDB   \xDB\xDD   \xDB\xDB\xDB " "\n"
    "  \xDE\xDB  \xDB\xDB  \xDB\xDD\xDE\xDB \xDB\xDD   \xDB\xDB\xDD  \xDB\xDD   \xDB\xDD  " "\n"
    "\xDC \xDE\xDB  \xDB\xDB  \xDB\xDD\xDE\xDB \xDB\xDD \xDC \xDB\xDD\xDB\xDD \xDB\xDD   \xDB\xDD  " "\n"
    "\xDF\xDB\xDB\xDF  \xDB\xDB  \xDB\xDD\xDE\xDB \xDF\xDB\xDB\xDF \xDB\xDD\xDE\xDB \xDB\xDB\xDB\xDB \xDB\xDB\xDB\xDB";

// Seven lines of 43 columns. The letters are six cells wide except the M, which takes eight, and
// one blank column parts them: 5 * 6 + 8 + 5 = 43. The blanks that end the shorter strokes of the
// last letter belong to the picture, since every line has to fill the full width to cover what
// lies under it.
const char* const gfx_sumble =
    YEL "\xDC\xDB\xDB\xDB\xDB\xDC \xDB\xDB  \xDB\xDB \xDB\xDB\xDC  \xDC\xDB\xDB \xDB\xDB\xDB\xDB\xDB\xDC \xDB\xDB     \xDB\xDB\xDB\xDB\xDB\xDB" "\n"
    "\xDB\xDB   \xDF \xDB\xDB  \xDB\xDB \xDB\xDB\xDB\xDC\xDC\xDB\xDB\xDB \xDB\xDB  \xDB\xDB \xDB\xDB     \xDB\xDB    " "\n"
    "\xDB\xDB     \xDB\xDB  \xDB\xDB \xDB\xDB \xDF\xDF \xDB\xDB \xDB\xDB  \xDB\xDB \xDB\xDB     \xDB\xDB    " "\n"
    LRD "\xDF\xDB\xDB\xDB\xDB\xDC \xDB\xDB  \xDB\xDB \xDB\xDB    \xDB\xDB \xDB\xDB\xDB\xDB\xDB  \xDB\xDB     \xDB\xDB\xDB\xDB\xDB " "\n"
    "    \xDB\xDB \xDB\xDB  \xDB\xDB \xDB\xDB    \xDB\xDB \xDB\xDB  \xDB\xDB \xDB\xDB     \xDB\xDB    " "\n"
    "\xDC   \xDB\xDB \xDB\xDB  \xDB\xDB \xDB\xDB    \xDB\xDB \xDB\xDB  \xDB\xDB \xDB\xDB     \xDB\xDB    " "\n"
    "\xDF\xDB\xDB\xDB\xDB\xDF \xDF\xDB\xDB\xDB\xDB\xDF \xDB\xDB    \xDB\xDB \xDB\xDB\xDB\xDB\xDB\xDF \xDB\xDB\xDB\xDB\xDB\xDB \xDB\xDB\xDB\xDB\xDB\xDB";

// Seven lines of 36 columns: the A is six cells wide, the other five letters five, with five blank
// columns between them. The slanted stroke of the Z moves half a cell per line by alternating the
// lower half, full and upper half blocks (DC DB DF) with two full blocks (DB DB). Shifting one of
// these lines by a column breaks the slope.
const char* const gfx_crazle =
    YEL "\xDC\xDB\xDB\xDB\xDB \xDB\xDB\xDB\xDB\xDC \xDC\xDB\xDB\xDB\xDB\xDC \xDB\xDB\xDB\xDB\xDB \xDB\xDB    \xDB\xDB\xDB\xDB\xDB" "\n"
    "\xDB\xDB    \xDB\xDB \xDB\xDB \xDB\xDB  \xDB\xDB   \xDC\xDB\xDF \xDB\xDB    \xDB\xDB   " "\n"
    "\xDB\xDB    \xDB\xDB \xDB\xDB \xDB\xDB  \xDB\xDB   \xDB\xDB  \xDB\xDB    \xDB\xDB   " "\n"
    LRD "\xDB\xDB    \xDB\xDB\xDB\xDB\xDF \xDB\xDB\xDB\xDB\xDB\xDB  \xDC\xDB\xDF  \xDB\xDB    \xDB\xDB\xDB\xDB " "\n"
    "\xDB\xDB    \xDB\xDB\xDF\xDB\xDC \xDB\xDB  \xDB\xDB  \xDB\xDB   \xDB\xDB    \xDB\xDB   " "\n"
    "\xDB\xDB    \xDB\xDB \xDB\xDB \xDB\xDB  \xDB\xDB \xDC\xDB\xDF   \xDB\xDB    \xDB\xDB   " "\n"
    "\xDF\xDB\xDB\xDB\xDB \xDB\xDB \xDB\xDB \xDB\xDB  \xDB\xDB \xDB\xDB\xDB\xDB\xDB \xDB\xDB\xDB\xDB\xDB \xDB\xDB\xDB\xDB\xDB";

// a brown bird in flight
const char* const gfx_bird_03 =
    BRN "\xDF\xDB\xDC         \xDC\xDB\xDF   " "\n"
    " \xDF\xDB\xDB\xDC\xDC   \xDC\xDC\xDB\xDB\xDB\xDF   " "\n"
    "   \xDF\xDF\xDB\xDB\xDB\xDC\xDB\xDB\xDB\xDF\xDF\xDC\xDC  " "\n"
    "\x11\xDC\xDC\xDC\xDC\xDC\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB" LCY "o" LRD "\x10 " "\n"
    "        " BRN "\xDF\xDF\xDF\xDF\xDF\xDF\xDF   ";

// a round grey bird on the branch of its fourth line; first and last
// columns hold only branch
const char* const gfx_bird_06 =
    DGR "  \xDC\xDB\xDB\xDB\xDC  " "\n"
    " \xDB\xDB" YEL "\x07\x1F\x07" DGR "\xDB\xDB " "\n"
    " \xDE\xDB\xDB\xDB\xDB\xDB\xDD " "\n"
    BRN "===" DGR "\xDF" BRN "=" DGR "\xDF" BRN "===" "\n"
    "    " DGR "\x1F    ";

// small birds on a twig whose end meets the main branch
const char* const gfx_bird_08 =
    LGN " \xDC\xDB  \xDC\xDB " "\n"
    "\xDF\xDB\xDB\x10\xDF\xDB\xDB\x10" "\n"
    BRN "\xC4\xC1\xC4\xC1\xC4\xC4==" "\n"
    "        ";

// The exact mirror of gfx_bird_08, also eight columns by four lines: the half blocks change
// places, the beaks are 11 (pointing left) instead of 10 (pointing right), and the == that meets
// the main branch is at the left end. A change to one of the two has to be mirrored in the other.
// The last line is all blanks, so drawing the picture also clears the row under the twig.
const char* const gfx_bird_09 =
    LGN " \xDB\xDC  \xDB\xDC " "\n"
    "\x11\xDB\xDB\xDF\x11\xDB\xDB\xDF" "\n"
    BRN "==\xC4\xC4\xC1\xC4\xC1\xC4" "\n"
    "        ";

// sitting birds; eyes and beak blink, the last line is the branch
const char* const gfx_bird_10 =
    WHT " \xDC\xDB\xDB\xDB\xDC    " "\n"
    "\xDB.\xDB.\xDB\xDD    " "\n"
    "\xDF\xDB" LRD "V" WHT "\xDB\xDF\xDB\xDC   " "\n"
    " \xDE\xDB\xDB\xB1\xB1\xDB\xDB\xDC " "\n"
    "  \xDF\xDB\xDB\xB1\xB1\xDF\xDB\xDC" "\n"
    BRN "===" RED "\xD0" BRN "=" RED "\xD0" BRN "====";

// The exact mirror of gfx_bird_10, ten columns by six lines, with DE in place of DD because the
// half block must face the other way. Column c there is column 11 - c here: the eyes in the second
// line move from columns 2 and 4 to 9 and 7, and the beak in the third line from column 3 to 8.
// Escapes take no column, so these positions count drawn characters only.
const char* const gfx_bird_11 =
    WHT "    \xDC\xDB\xDB\xDB\xDC " "\n"
    "    \xDE\xDB.\xDB.\xDB" "\n"
    "   \xDC\xDB\xDF\xDB" LRD "V" WHT "\xDB\xDF" "\n"
    " \xDC\xDB\xDB\xB1\xB1\xDB\xDB\xDD " "\n"
    "\xDC\xDB\xDF\xB1\xB1\xDB\xDB\xDF  " "\n"
    BRN "====" RED "\xD0" BRN "=" RED "\xD0" BRN "===";

// a brown owl on a branch; its eyes blink
const char* const gfx_owl_02 =
    BRN " \xDC\xDF\xDC\xDC\xDC\xDF\xDC " "\n"
    " \xDB(" LGR "*" BRN "\x1F" LGR "*" BRN ")\xDB " "\n"
    " \xDE\xDB\xB2\xB2\xB2\xDB\xDD " "\n"
    "\xCD\xCD\xCD\xD0\xCD\xD0\xCD\xCD\xCD" "\n"
    "   \xDF \xDF   ";

// the owl in profile, wing folded (tenth column blank) and raised
const char* const gfx_owl_03 =
    LGR "  \xDC\xDB\xDB\xDC" BRN "\xDC   " "\n"
    " " LGR "\x11O\xDB\xDB" BRN "\xB2\xB2\xB2\xDC " "\n"
    "  " LGR "\xDF\xDB" BRN "\xB2\xB2\xB2\xB2\xDD " "\n"
    "\xCD\xCD\xCD\xCF\xCD\xCF\xCD\xCD\xCD ";

// Nine columns wide, one fewer than gfx_owl_03. Drawn at the same place, it leaves the tenth
// column alone, and that column is blank in gfx_owl_03, so nothing of the folded wing stays
// behind. The last line needs its own BRN because the line above ends in light grey; in gfx_owl_03
// brown is still in force there.
const char* const gfx_owl_04 =
    LGR "  \xDC\xDB\xDB\xDC" BRN "\xDC\xDC\xDF" "\n"
    " " LGR "\x11O\xDB\xDB" BRN "\xDC\xDB\xDF " "\n"
    "  " LGR "\xDF\xDB\xDB\xDB\xDB\xDD " "\n"
    BRN "\xCD\xCD\xCD\xCF\xCD\xCF\xCD\xCD\xCD";

// a toadstool in the grass
const char* const gfx_mush_01 =
    RED "  \xDC\xDC\xDB\xDB\xDB\xDC\xDC  " "\n"
    " \xDB\xDB" LGR "\xDC" RED "\xDB\xDB\xDB" LGR "\xDC" RED "\xDC\xDB " "\n"
    "\xDF\xDF" LGR "\xDB" RED "\xDB\xDF\xDF\xDF\xDB" LGR "\xDF" RED "\xDF\xDF" "\n"
    "    " LGR "\xDE\xDB\xDD    " "\n"
    " " GRN ",v" LGR "\xDC\xDB\xDB\xDB\xDC" GRN "v, ";

// the witch stirring her cauldron over the fire; flames, sparkles and
// her right eye flicker
const char* const gfx_witch_01 =
    YEL "  .-.    _  (                   " "\n"
    " (   )" WHT "* " YEL "( )  )           " BLU "\xDC\xDC\xDB\xDF   " "\n"
    "   " YEL "'" WHT "*" YEL "(   )  (          " BLU "\xDC\xDB\xDB\xDB     " "\n"
    "    " YEL ")   (    )       " BLU "\xDC\xDB\xDB\xDB\xDB\xDB     " "\n"
    "   " YEL "(    ) " WHT "* " YEL "(" BLU "\xDC\xDC\xDC\xDC\xDC\xDC\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDC\xDC\xDC\xDC " "\n"
    "    " YEL ")  (   )     " MAG "\xDC\xDB" LCY "oo" MAG "\xDB" DGR "\xB2\xB2\xB1       " "\n"
    "   " YEL "(   " WHT "*" YEL ")  (  " MAG "\xDC\xDF\xDF" RED "\xDC" MAG "\xDB\xDB\xDB\xDD" DGR "\xB2\xB2\xB1\xB0      " "\n"
    "    " YEL ")  (    )  " BRN "/" MAG "\xDC\xDB\xDB\xDF\xDF" BLU "\xDB" DGR "\xB2\xB1\xB1\xB0      " "\n"
    "  " YEL "\xF8  (  ) o(  " BRN "/" MAG "\xDC" BLU "\xDC\xDC\xDC\xDB\xDB\xDB\xDB" DGR "\xB1 \xB0      " "\n"
    "\xDC\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB" BRN "/" DGR "\xDB\xDC   " BLU "\xDB\xDB\xDB\xB2\xDB\xDB\xDB" DGR "\xB0     " "\n"
    "\xDC\xDC\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xB2\xB2\xB1\xDC\xDC  " BLU "\xDE\xDB\xDB\xDB\xB2\xDB\xDB\xDD      " "\n"
    DGR "\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xB2\xB2\xB2\xB1\xB1  " BLU "\xDB\xDB\xDB\xDB\xB2\xDB\xDB\xDB\xDB     " "\n"
    DGR "\xDF\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xB2\xB2\xB1\xB1\xDF " BLU "\xDE\xDB\xDB\xDB\xDB\xB2\xDB\xDB\xDB\xDD     " "\n"
    "  " DGR "\xDF\xDB\xDF\xDF\xDF\xDF\xDF\xDF\xDF\xDF\xDB\xDF   " BLU "\xDB\xDB\xDB\xDB\xDB\xB2\xDB\xDB\xDB\xDB\xDB    " "\n"
    "      " LRD "\x1E" YEL "\x1E" LRD "(" YEL "\x1E" LRD "\x1E)" RED "\x1E   " BLU "\xDE\xDB\xDB\xDB\xDB\xDB\xB2\xDB\xDB\xDB\xDB\xDB\xDD   " "\n"
    "      " LRD "\xDC" YEL "\xDB\xDB" LRD ")" YEL "\xDB" LRD "(\xDC   " BLU "\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xB2\xDB\xDB\xDB\xDB\xDB\xDB  " "\n"
    "  " BRN "\xDF\xDF\xDC\xDC" RED "\xDF" LRD "()" RED "\xDF" BRN "\xDC\xDC\xDF " DGR "\xDC\xDC" BLU "\xDF\xDF\xDF\xDC\xDF\xDF\xDF\xDC\xDF\xDF\xDF\xDC\xDF\xDF\xDF ";

// two small trees
const char* const gfx_rabbit_01 =
    BRN " \\" LGN "\xDC\xB2\xDB\xDB\xB2\xB2\xDC" BRN "/  " "\n"
    " " LGN "\xDC\xDB\xDB\xB2\xDB\xDB\xB2\xB2\xDC  " "\n"
    "\xDE\xDB\xDB\xB2\xDB\xDB\xB2\xB2\xB2\xB2\xDD " "\n"
    " \xDF\xB2\xB2" BRN "\\\xDB/" LGN "\xB2\xB2\xDF  " "\n"
    "    " BRN "\xDE\xDB\xDD     " "\n"
    LGN ",,,," BRN "\xDC\xDB\xDC" LGN ",,,,,";

// Eleven columns by six lines, one column narrower than gfx_rabbit_01, which ends in an extra
// blank or grass column. The trunk is a right half, a full and a left half block in columns 5 to
// 7, two cells wide in effect and centred on column 6. In the source a double backslash is a
// single drawn character, which matters when counting columns.
const char* const gfx_rabbit_02 =
    BRN " \\" LGN "\xDC\xB2\xB2\xDB\xDB\xB2\xDC" BRN "/ " "\n"
    " " LGN "\xDC\xB2\xB2\xDB\xDB\xB2\xDB\xDB\xDC " "\n"
    "\xDE\xB2\xB2\xB2\xB2\xDB\xDB\xB2\xDB\xDB\xDD" "\n"
    " \xDF\xB2\xB2" BRN "\\\xDB/" LGN "\xB2\xB2\xDF " "\n"
    "    " BRN "\xDE\xDB\xDD    " "\n"
    LGN ",,,," BRN "\xDC\xDB\xDC" LGN ",,,,";

// hopping rabbits: each frame is blank on the side it moves away from
const char* const gfx_rabbit_03 =
    WHT "   \xDE\xDD\xDE\xDD " "\n"
    "   \xDC\xDB\xDB\x07\xDC" "\n"
    "  \xDC\xDB\xDB\xDB\xDB\xDF" "\n"
    " o\xDB\xDB\xDB\xDB\xDB " "\n"
    LGN ",,," WHT "\xDF\xDF\xDF" LGN ",,";

// The second frame of the rabbit facing right. It differs from gfx_rabbit_03 in two cells, both in
// column 2: the tail o becomes an upper half block, and the grass below it becomes a white foot.
// Both frames are eight columns by five lines. Column 1 holds four blanks and a grass comma, so a
// frame moved one column to the right leaves background behind and no part of the rabbit.
const char* const gfx_rabbit_031 =
    WHT "   \xDE\xDD\xDE\xDD " "\n"
    "   \xDC\xDB\xDB\x07\xDC" "\n"
    "  \xDC\xDB\xDB\xDB\xDB\xDF" "\n"
    " \xDF\xDB\xDB\xDB\xDB\xDB " "\n"
    LGN "," WHT "\xDF" LGN "," WHT "\xDF\xDF\xDF" LGN ",,";

// The mirror of gfx_rabbit_03, facing left with its eye in column 2. The blank column is now the
// eighth, with grass in the last line, because that is the column left behind when the frame moves
// one to the left.
const char* const gfx_rabbit_04 =
    WHT " \xDE\xDD\xDE\xDD   " "\n"
    "\xDC\x07\xDB\xDB\xDC   " "\n"
    "\xDF\xDB\xDB\xDB\xDB\xDC  " "\n"
    " \xDB\xDB\xDB\xDB\xDBo " "\n"
    LGN ",," WHT "\xDF\xDF\xDF" LGN ",,,";

// The second frame of the rabbit facing left and the mirror of gfx_rabbit_031. Against
// gfx_rabbit_04 only column 7 changes, in the last two lines. The other cells must stay the same
// in both frames, or the body would jitter as they alternate.
const char* const gfx_rabbit_041 =
    WHT " \xDE\xDD\xDE\xDD   " "\n"
    "\xDC\x07\xDB\xDB\xDC   " "\n"
    "\xDF\xDB\xDB\xDB\xDB\xDC  " "\n"
    " \xDB\xDB\xDB\xDB\xDB\xDF " "\n"
    LGN ",," WHT "\xDF\xDF\xDF" LGN "," WHT "\xDF" LGN ",";

// a rabbit peeping over a brick wall
const char* const gfx_rabbit_05 =
    LGR "    \xDB  \xDB         " "\n"
    "   \xDE\xDB\xDB\xDB\xDB\xDD        " "\n"
    " \xDC\xDC\xDE\xDB..\xDB\xDD\xDC\xDB\xDB\xDB\xDC\xDC  " "\n"
    RED "\xDF\xDF\xDF \xDF\xDF\xDF \xDF\xDF\xDF \xDF\xDF\xDF \xDF" "\n"
    " \xDF\xDF\xDF \xDF\xDF\xDF \xDF\xDF\xDF \xDF\xDF\xDF " "\n"
    "\xDF\xDF\xDF \xDF\xDF\xDF \xDF\xDF\xDF \xDF\xDF\xDF \xDF";

// flower beds; the strip carries its artist's initials
const char* const gfx_plant_03 =
    YEL " \xDC\xDB\xDC " LRD "\xDB\xDC\xDB                     " BLU "\xDC\xDF\xDC    " "\n"
    " " YEL "\xDF\xDB\xDF " LRD "\xDF\xDB\xDF " BLU "\xDC\xDF\xDC " LMG "\xDC\xDB\xDC     " LRD "\xDB\xDC\xDB     " BLU "\xDF\xDC\xDF " YEL "\xDC\xDB\xDC" "\n"
    "  " LGN "\xB3   \xB3  " BLU "\xDF\xDC\xDF " LMG "\xDB\xDF\xDB " YEL "\xDC\xDB\xDC " LRD "\xDF\xDB\xDF " LMG "\xDC\xDB\xDC  " LGN "\xB3  " YEL "\xDF\xDB\xDF" "\n"
    "  " LGN "\xB3   \xB3   \xB3   \xB3  " YEL "\xDF\xDB\xDF  " LGN "\xB3  " LMG "\xDB\xDF\xDB  " LGN "\xB3   \xB3 " "\n"
    " \xDC\xB3   \xB3   \xB3   \xB3\xDC  \xB3   \xB3  \xDC\xB3   \xB3   \xB3 " "\n"
    "  \xB3   \xB3\xDC  \xB3   \xB3  \xDC\xB3   \xB3   \xB3   \xB3\xDC  \xB3 " "\n"
    "  \xB3   \xB3  \xDC\xB3   \xB3   \xB3   \xB3\xDC  \xB3   \xB3  \xDC\xB3 " "\n"
    GRN "KVT   " LGN "\xB3   \xB3   \xB3   \xB3   \xB3   \xB3   \xB3   \xB3 " "\n"
    GRN ",,;,,,;,,,,;,,,;,,,,;,,,,;,,,,;,,,, ";

// Eight lines of 19 columns with stems in columns 4, 10 and 16, each under the middle of a flower
// three cells wide; the third flower sits one line lower. The grass has no escape of its own and
// stays in the light green of the stems, unlike gfx_plant_03, which switches to GRN for it.
const char* const gfx_plant_04 =
    LMG "  \xDC\xDB\xDC   " LRD "\xDB\xDC\xDB        " "\n"
    "  " LMG "\xDB\xDF\xDB   " LRD "\xDF\xDB\xDF   " YEL "\xDC\xDB\xDC  " "\n"
    "   " LGN "\xB3     \xB3    " YEL "\xDF\xDB\xDF  " "\n"
    "   " LGN "\xB3     \xB3     \xB3   " "\n"
    "  \xDC\xB3     \xB3\xDC    \xB3   " "\n"
    "   \xB3     \xB3    \xDC\xB3   " "\n"
    "   \xB3     \xB3     \xB3   " "\n"
    ",,;,,,,;,,,,;,,,,; ";

// butterflies
const char* const gfx_butter_02 =
    WHT "\xDC\xDB\xDB\xDC" LGN "Y" WHT "\xDC\xDB\xDB\xDC" "\n"
    "\xDB\xDB\xDB\xDB" LGN "\xDB" WHT "\xDB\xDB\xDB\xDB" "\n"
    " \xDC\xDB\xDB" LGN "\xDB" WHT "\xDB\xDB\xDC " "\n"
    " \xDF\xDF " LGN "\xDF " WHT "\xDF\xDF ";

// Eleven columns by four lines, symmetric about the body in column 6, so a change to one wing
// needs its mirror in the other. The bytes 07 and 08 in the wings are drawn as dots of code page
// 437, not acted on as bell and backspace.
const char* const gfx_butter_03 =
    BLU "\xDC\xDC\xDC\xDC\\ /\xDC\xDC\xDC\xDC" "\n"
    "\xDB" LRD "\x07" YEL "\x08" BLU "\xDB\xDB" LGR "\xDC" BLU "\xDB\xDB" YEL "\x08" LRD "\x07" BLU "\xDB" "\n"
    " \xDF\xDF\xDB\xDF" LGR "\xDB" BLU "\xDF\xDB\xDF\xDF " "\n"
    "   \xDF\xDF" LGR "\xDF" BLU "\xDF\xDF   ";

// bees, blank in their first and last columns
const char* const gfx_bee_01 =
    LGR "  \xDC\xDC \xDC\xDC   " "\n"
    "  \xDF\xDB\xDC\xDB\xDF" DGR "\xDC  " "\n"
    " \x11" YEL "\xDB" DGR "\xDB" YEL "\xDB" DGR "\xDB" YEL "\xDB" DGR "\xDE\xDD " "\n"
    "  " YEL "\xDF" DGR "\xDF" YEL "\xDF" DGR "\xDF" YEL "\xDF" DGR "\xDF  ";

// The mirror of gfx_bee_01, ten columns by four lines, with the stripes of the last line in
// reverse order as well. The blank outer columns mean that a frame drawn one column to either side
// covers the old one apart from a blank column, so no trail is left.
const char* const gfx_bee_02 =
    LGR "   \xDC\xDC \xDC\xDC  " "\n"
    "  " DGR "\xDC" LGR "\xDF\xDB\xDC\xDB\xDF  " "\n"
    " " DGR "\xDE\xDD" YEL "\xDB" DGR "\xDB" YEL "\xDB" DGR "\xDB" YEL "\xDB" DGR "\x10 " "\n"
    "  \xDF" YEL "\xDF" DGR "\xDF" YEL "\xDF" DGR "\xDF" YEL "\xDF  ";

// Fourteen columns by six lines, larger than the other two bees, so it cannot stand in for either
// of them as a frame. Its first and last columns are blank too. The yellow dashes at the right are
// part of the picture and move with it.
const char* const gfx_bee_04 =
    LGR "    \xDC\xDB\xDB\xDB \xDC\xDB\xDB\xDB " "\n"
    "    \xDF\xDB\xDB\xDB\xDC\xDB\xDB\xDB\xDF " "\n"
    " " DGR "\xDC\xDB" YEL "\xDC" DGR "\xDC" YEL "\xDC" DGR "\xDC" YEL "\xDC" DGR "\xDC " YEL "\xC4\xCD\xCD " "\n"
    " " DGR "\xDF\xDB" YEL "\xDB" DGR "\xDB" YEL "\xDB" DGR "\xDB" YEL "\xDB" DGR "\xDB\x10" YEL "\xCD\xCD\xCD " "\n"
    "  " DGR "\xDF" YEL "\xDF" DGR "\xDF" YEL "\xDF" DGR "\xDF" YEL "\xDF" DGR "\xDF " YEL "\xC4\xCD\xCD " "\n"
    "    " DGR "\xD9 \xD9  " YEL "\xC4\xC4\xC4  ";

// the spray can and its cloud (the cloud has no colour of its own)
const char* const gfx_spray_01 =
    WHT "  \xDC\xDB\xDB\xDC   " "\n"
    "  \xDB\xDB\xDB\xDB\x16  " "\n"
    " " LGR "\xDC\xDC\xDC\xDC\xDC\xDC\xDC " "\n"
    " " RED "\xDB\xDB\xDB\xDB\xDB\xDB\xDB " "\n"
    " \xDB" LGR "\xDF\x08\xDB\x08\xDF" RED "\xDB " "\n"
    " \xDB" LGR "\xDC\xDF\xDB\xDF\xDC" RED "\xDB " "\n"
    " \xDB\xDB\xDB\xDB\xDB\xDB\xDB " "\n"
    " \xDB" YEL "\xDC\xDC\xDC\xDC\xDC" RED "\xDB " "\n"
    " \xDB" YEL "\xDF\xDF\xDF\xDF\xDF" RED "\xDB " "\n"
    " \xDB\xDB\xDB\xDB\xDB\xDB\xDB " "\n"
    " \xDB\xDB\xDB\xDB\xDB\xDB\xDB " "\n"
    " " LGR "\xDF\xDF\xDF\xDF\xDF\xDF\xDF ";

// Eight lines of 18 columns. Without an escape, every cell takes the base colour passed to the
// drawing call, so the caller can tint the whole cloud through that argument; an escape added here
// would override it from that cell on. The shades thicken from B0 through B1 to B2 around two
// cores.
const char* const gfx_spray_02 =
    "   .  \xFA  \xF8  .  \xFA  " "\n"
    " \xF8  \xFA \xB0 \xFA \xB0 \xFA  .  " "\n"
    "  \xFA \xB0\xB1\xB0\xFA\xB0\xB1\xB0\xFA \xF8  \xFA " "\n"
    "\xFA  \xB0\xB1\xB2\xB1\xB0\xB1\xB2\xB1\xB0  \xFA   " "\n"
    " \xFA \xB0\xB1\xB2\xB2\xB1\xB2\xB2\xB1\xB0 \xFA .  " "\n"
    "  \xFA \xB0\xB1\xB1\xB0\xB1\xB1\xB0\xFA  \xF8   " "\n"
    " .  \xFA \xB0 \xFA \xB0  \xFA  . " "\n"
    "   \xF8  \xFA  .  \xFA \xF8   ";

// clang-format on

// ---- the table ----
const GFX_PICTURE_T gfx_pictures[] = {
    {"gfx_kvirbel", gfx_kvirbel},       {"gfx_stackle", gfx_stackle},
    {"gfx_sumble", gfx_sumble},         {"gfx_crazle", gfx_crazle},
    {"gfx_bird_03", gfx_bird_03},       {"gfx_bird_06", gfx_bird_06},
    {"gfx_bird_08", gfx_bird_08},       {"gfx_bird_09", gfx_bird_09},
    {"gfx_bird_10", gfx_bird_10},       {"gfx_bird_11", gfx_bird_11},
    {"gfx_owl_02", gfx_owl_02},         {"gfx_owl_03", gfx_owl_03},
    {"gfx_owl_04", gfx_owl_04},         {"gfx_mush_01", gfx_mush_01},
    {"gfx_witch_01", gfx_witch_01},     {"gfx_rabbit_01", gfx_rabbit_01},
    {"gfx_rabbit_02", gfx_rabbit_02},   {"gfx_rabbit_03", gfx_rabbit_03},
    {"gfx_rabbit_031", gfx_rabbit_031}, {"gfx_rabbit_04", gfx_rabbit_04},
    {"gfx_rabbit_041", gfx_rabbit_041}, {"gfx_rabbit_05", gfx_rabbit_05},
    {"gfx_plant_03", gfx_plant_03},     {"gfx_plant_04", gfx_plant_04},
    {"gfx_butter_02", gfx_butter_02},   {"gfx_butter_03", gfx_butter_03},
    {"gfx_bee_01", gfx_bee_01},         {"gfx_bee_02", gfx_bee_02},
    {"gfx_bee_04", gfx_bee_04},         {"gfx_spray_01", gfx_spray_01},
    {"gfx_spray_02", gfx_spray_02},
};

// The length can only be taken here, where the initialiser fixes it: decor.h declares the table
// without a bound, so other sources cannot apply std::size to it and need this constant. It is 31
// now and follows the table when a row is added.
const int GFX_PICTURE_COUNT = static_cast<int>(std::size(gfx_pictures));

// Compares names without their prefix on both sides, so "owl_02" and "gfx_owl_02" find the same
// picture. The match is exact and case-sensitive. The name must not be null; an empty one, or
// "gfx_" alone, matches no entry and gives null. The text returned is a string literal, so the
// caller must not free or change it.
const char* gfx_find(const char* name) {
    // Only one prefix is removed: "gfx_gfx_owl_02" becomes "gfx_owl_02", which no longer equals
    // the bare "owl_02" of the table.
    const char* bare = std::strncmp(name, "gfx_", 4) == 0 ? name + 4 : name;
    // The + 4 below skips the prefix unchecked, so each name in the table has to begin with
    // "gfx_".
    for (const GFX_PICTURE_T& p : gfx_pictures)
        if (std::strcmp(p.name + 4, bare) == 0) return p.text;
    // Callers have to test for null before drawing, as draw_native does.
    return nullptr;
}

// ---- texts ----
const char* const sig_birds = "art: Kv team";
// KV_VERSION has to be a macro for a string literal, because the line is put together by joining
// adjacent literals at compile time. A longer version text makes the credit longer.
const char* const author_credit = "Kvirbel " KV_VERSION " - written and drawn by the Kvirbel team";
// Each place has its own constant even where the wording is the same, so one signature can change
// without touching the others.
const char* const sig_witch = "Kv team";
const char* const sig_rabbits = "Kvirbel team";
// The gallery signatures differ in length, 3, 7 or 12 characters, so code that aligns one with its
// picture cannot assume a fixed width.
const char* const sig_bird_06 = "Kv team";
const char* const sig_owl_03 = "Kvirbel team";
const char* const sig_owl_02 = "Kv team";
const char* const sig_bird_03 = "Kv team";
const char* const sig_butter_02 = "KvT";
const char* const sig_butter_03 = "KvT";
const char* const sig_rabbit_05 = "Kv team";
const char* const sig_mush_01 = "KvT";
const char* const sig_bee_02 = "Kv team";
const char* const sig_bee_04 = "Kv team";
const char* const sig_spray = "KvT";

// The credits paragraph: one line of printable characters.
const char* const floating_text =
    "Kvirbel was made by the Kvirbel team at one old PC, for fun and to keep "
    "the art of the text screen alive: its three falling-block games in "
    "eighty columns and twenty-five rows, with tunes from the PC speaker. "
    "Many thanks to the makers of the pictures on these screens, the birds, "
    "owls, rabbits, bees, butterflies, flowers, the toadstool and the witch "
    "at her cauldron, all drawn by the Kvirbel team by hand. In Sumble a "
    "falling digit settles on two numbers and wins a point when the last "
    "digit of their sum equals it. In Stackle bricks of four cells, each "
    "grown at random, fall into the well, and every full row you make is "
    "cleared for a point. In Crazle you choose bricks of one to nine cells "
    "and a grid of standard or double width, and the Stackle rules get "
    "crazier with every size. Thank you for playing, may your rows always "
    "clear and your sums always add up. Good bye, and see you again!";
