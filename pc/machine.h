// pc machine side: what a front-end (the terminal, the simulator, a test)
// sees of the PC. The game never includes this header.
//
// A front-end installs a host; the PC layer asks it for the clock, calendar
// time and idling, and tells it about speaker changes, port writes and the
// end of the program. The front-end reads the cell store and feeds keys.
#pragma once

#include <cstdint>

#include "pc/pc.h"

namespace pc {

struct cell {
    unsigned char ch;
    unsigned char attr;
};

// State of the emulated speaker: the tone sounds when both gate bits of port
// 0x61 are set, at TIMER_HZ / divisor Hz (a divisor of 0 counts as 65536).
struct speaker_state {
    uint16_t divisor;
    bool on;
};

class host {
public:
    virtual ~host() = default;
    virtual int32_t ticks() = 0;
    // Lets at least one tick pass: presents the screen and sleeps until the
    // next tick boundary.
    virtual void idle() = 0;
    // Lets at least one tick pass, the caller having nothing to do before
    // tick horizon: a host may sleep until then, but once a key is waiting
    // it returns at the next tick boundary. A host that steps tick by tick
    // needs only idle().
    virtual void idle_until(int32_t horizon) {
        (void)horizon;
        idle();
    }
    virtual long calendar_time() = 0;
    // Called after every write to an I/O port.
    virtual void port_written(int port, unsigned char value) {
        (void)port;
        (void)value;
    }
    // Called when the speaker's audible state changes.
    virtual void speaker_changed(speaker_state s) { (void)s; }
    // Gives the terminal back and silences the speaker; must be safe to call
    // more than once. status is the exit status, aborted true for a failed
    // assertion.
    virtual void shutdown(int status, bool aborted) {
        (void)status;
        (void)aborted;
    }
    // Ends the process after shutdown and the message have been written.
    [[noreturn]] virtual void terminate(int status, bool aborted);
};

// Installs h as the host (nullptr: the built-in quiet host whose clock
// advances one tick per idle). The caller keeps h alive.
void set_host(host* h);

// Restores the power-on state: blank screen in attribute 7, cursor at (1,1),
// empty key queue, generator seeded with 1, ports cleared.
void reset_machine();

// ---- cell store ------------------------------------------------------------

const cell* screen_cells();    // SCREEN_H rows of SCREEN_W cells
cell screen_at(int x, int y);  // 1-based; a blank cell off the screen
// Increases whenever a cell changes; lets a front-end skip unchanged frames.
uint64_t screen_generation();
// SCREEN_H row generations, row 1 first: each the screen generation at the
// latest change of a cell of its row. A front-end that keeps the screen
// generation it last drew needs to look only at the rows whose generation
// is above it; any number of front-ends can do so independently.
const uint64_t* row_generations();

// ---- keyboard queue ----------------------------------------------------------

constexpr int KEY_QUEUE_SIZE = 64;

// A key as a front-end names it (a key script's word, a browser's key
// value): its one-byte code, or the scan code of an extended key.
struct named_key {
    const char* name;
    bool extended;
    unsigned char code;
};

// Queues one code; returns false (and drops it) when the queue is full.
bool push_key(unsigned char code);
// Queues an extended key (0 and its scan code) only if both fit.
bool push_extended_key(unsigned char scan);
void clear_keys();
int keys_waiting();

// ---- speaker ---------------------------------------------------------------

speaker_state speaker();

}  // namespace pc
