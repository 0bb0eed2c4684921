// pc terminal front-end: the PC's screen shown in a real terminal, the
// player's keys fed to the keyboard queue, the tick clock on real time.
// The program's own command line is the program's: the front-end only
// checks the terminal and runs the entry in it.
#pragma once

#include "host/core/speaker_sink.h"

namespace pc::term {

// Refuses a standard input or output that is not a terminal and a TERM that
// terminfo does not know or whose cursor cannot be placed, saying why on
// standard error under the program's name; the terminal is not touched.
// Returns 0 when run may start, else the exit status (1).
int check_terminal(const char* program);

// Keeps what the program says after its end readable in a terminal window
// that closes with it. When standard input is a terminal, the program
// splits: this call returns in a child that goes on as the program, while
// the caller's process copies the child's standard error as it comes and,
// once the child has ended, waits for Enter if the child said anything
// there, failed (any status but 0 and 128 + a signal) or was killed (which
// it names), then ends with the child's status. Returns at once, nothing
// done, without a terminal or when the split cannot be made. Call it before
// anything is written.
void hold_messages(const char* program);

// Takes the terminal (after check_terminal has passed), runs entry in it and
// gives the terminal back on every way out; the speaker is opened with
// open_sink at the first wait, so nothing before it touches the sound card.
// Returns 1 when the terminal cannot be started; once entry has started it
// never returns (the program ends through pc::exit with entry's result).
int run(int (*entry)(), std::unique_ptr<speaker_sink> (*open_sink)());

}  // namespace pc::term
