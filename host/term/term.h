// pc terminal front-end: the PC's screen shown in a real terminal, the
// player's keys fed to the keyboard queue, the tick clock on real time.
// The program's own command line is the program's: the front-end only
// checks the terminal and runs the entry in it.
#pragma once

#include <cstdint>
#include <string>

#include "host/core/key_input.h"
#include "host/core/speaker_sink.h"

namespace pc::term {

// What follows a run in the terminal beside the game: a recording written
// as it goes, or a replay that gives the game its inputs. The terminal calls
// it on its own thread, inside its idles and at the end.
class run_observer {
public:
    virtual ~run_observer() = default;
    // The machine is ready and the game about to start.
    virtual void started() {}
    // The calendar second the game is given, real the one the system gives.
    virtual long calendar_time(long real) = 0;
    // A key the player typed: true when the observer takes it, and it never
    // reaches the game.
    virtual bool take_key(const decoded_key& k) = 0;
    // A key the game's queue took; the keys waiting were dropped.
    virtual void key_queued(const decoded_key& k) = 0;
    virtual void keys_cleared() = 0;
    // True when the game's keys come from the observer alone: the terminal
    // then never drops them.
    virtual bool gives_keys() const { return false; }
    // The span an idle begun at seen, whose caller allows horizon, may end
    // in: at tick least at the soonest (even with a key waiting) and tick
    // most at the latest, however late the terminal wakes.
    virtual void idle_span(int32_t seen, int32_t horizon, int32_t& least, int32_t& most) {
        least = seen + 1;
        most = INT32_MAX;
        (void)horizon;
    }
    // The idle begun at seen with horizon ended at tick, which the game now sees.
    virtual void idle_ended(int32_t seen, int32_t horizon, int32_t tick) = 0;
    // Whether the clock is held (a paused replay), and how many times as
    // fast as real time it runs; the tones sound only at 1.
    virtual bool holds_clock() const { return false; }
    virtual int speed() const { return 1; }
    // The terminal's title while the game runs, where it has one; empty for
    // none.
    virtual std::string title() const { return ""; }
    // The program ends with status: the last of what is kept is written.
    virtual void ended(int status) = 0;
    // What the player is told once the terminal is given back (empty: nothing).
    virtual std::string after_game() = 0;
    // The exit status the program ends with, given the game's.
    virtual int exit_status(int status) { return status; }
};

// Installs o (before run) for the whole run; o stays the caller's.
void observe(run_observer* o);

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
