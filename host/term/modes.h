// term modes: what takes the terminal from the shell into the game's
// full-screen mode and back, read from terminfo and set with termios.
//
// Private to the terminal front-end. The strings are the terminal's own
// capabilities without padding, in the order the terminal's curses library
// sends them, so a terminal sees the bytes it has always seen from a
// full-screen program. Needs setupterm to have run; needs no terminal
// itself, so the strings can be checked for any terminal type.
#pragma once

#include <string>
#include <termios.h>

namespace pc::term::modes {

// Reads the strings from the terminfo entry set up last.
void load();

// Entering at the start, on a terminal of rows lines: character sets,
// alternate screen, scrolling region, plain rendition, insert mode off,
// automatic margins, keypad in application mode, cursor hidden.
std::string entering(int rows);
// Coming back from a stop: as entering, without the character sets, and
// the screen cleared. The keypad goes back to application mode, which
// leaving took it out of.
std::string resuming(int rows);
// Giving the terminal back: the cursor shown again on the bottom line, the
// alternate screen left, the keypad in its normal mode. At the end of the
// program a terminal without an alternate screen is cleared instead and
// the cursor left at the top, since the screen as it was cannot be given
// back.
std::string leaving(int rows, bool at_end);
// The same for a fatal signal: async-signal-safe to send as it stands.
std::string leaving_in_haste();

// The shell's modes with the game's: no line editing, echo or signal keys,
// no flow control or CR translation, output without CR insertion, and a
// read returning as soon as one byte is there.
struct termios program_modes(const struct termios& shell);

}  // namespace pc::term::modes
