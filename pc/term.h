// pc terminal front-end: the PC's screen shown in a real terminal, the
// player's keys fed to the keyboard queue, the tick clock on real time.
#pragma once

#include "pc/speaker_sink.h"

namespace pc::term {

// The kvirbel command line: handles --help and --version, refuses other
// arguments and non-terminals, then opens the speaker with open_sink (after
// those checks, so --help never touches the sound card), runs entry in the
// terminal and gives the terminal back on every way out.
// Returns the exit status (never returns once entry has started: the program
// ends through pc::exit).
int run(int argc, char** argv, int (*entry)(), std::unique_ptr<speaker_sink> (*open_sink)());

}  // namespace pc::term
