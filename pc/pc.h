// pc: the machine the game believes it runs on.
//
// An 80x25 colour text console held in memory, a bounded keyboard queue, the
// BIOS tick clock, calendar time, one random generator for the whole program
// and the I/O ports of the PC speaker. Game modules use nothing else of the
// platform but the disk the hall-of-fame tables are kept on, the store of
// pc/score_store.h that each program installs. Which real machine sits
// underneath (a terminal, the headless simulator, a test) is decided by the
// host installed with pc::set_host.
//
// Invariants:
//  - screen coordinates are 1-based: columns 1..80, rows 1..25;
//  - a cell is a code page 437 character byte and an attribute byte
//    (foreground bits 0-3, background bits 4-6, blink bit 7);
//  - nothing is ever written outside the 80x25 cells and the screen never
//    scrolls;
//  - the tick clock only changes inside pc::idle and pc::idle_until (on
//    every host), so every decision of the game depends on tick values alone.
#pragma once

#include <cstdint>

namespace pc {

constexpr int SCREEN_W = 80;
constexpr int SCREEN_H = 25;

// PC timer rate: 1193180 / 65536 ticks per second (about 18.2065).
constexpr long TIMER_HZ = 1193180;

// ---- text console ------------------------------------------------------

struct text_info {
    int attribute;  // current text attribute, 0..255
    int curx;       // cursor column, 1..80
    int cury;       // cursor row, 1..25
};

// Moves the cursor; coordinates off the screen are ignored.
void gotoxy(int x, int y);
// Writes c in the current attribute at the cursor and advances it; after
// column 80 the cursor goes to column 1 of the next row; past the last cell
// writes are dropped. Returns c.
int putch(int c);
// Formats like printf and writes the result as putch does. Returns the
// number of characters formatted.
int cprintf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// The plain standard-output write: characters at the cursor as putch, but
// every cell keeps the attribute it had.
int write_plain(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void textattr(int attr);
// Sets the foreground (bits 0-3) and the blink bit (c >= 128); keeps the
// background.
void textcolor(int c);
void gettextinfo(text_info* info);
// Copy a rectangle row by row, two bytes per cell (character, attribute).
// Return 1, or 0 and change nothing when the rectangle does not lie wholly
// on the screen.
int gettext(int left, int top, int right, int bottom, void* buf);
int puttext(int left, int top, int right, int bottom, const void* buf);

// ---- keyboard ------------------------------------------------------------

// True when a key code is waiting; never waits.
int kbhit();
// One key code 0..255; an extended key arrives as 0, then its scan code.
// Waits (idling) when no key is waiting.
int getch();
// Set while the program reads a line of typed text (the name input), so a
// front-end can take what a key types as text rather than as the key it
// stands for. Cleared when the machine is reset.
void set_reading_text(bool on);
bool reading_text();

// ---- time and random numbers ---------------------------------------------

// Ticks since program start, monotonic; never waits.
int32_t clock();
// Lets the host present the screen and sleep until the next tick boundary.
// With idle_until, the only place where time passes.
void idle();
// Like idle, for a caller with nothing to do before tick horizon: the host
// may sleep until then, returning at the next tick boundary once a key is
// waiting. The clock advances at least one tick, on some hosts exactly one.
void idle_until(int32_t horizon);
// Calendar time in seconds.
long time();
// The sample generator of the C standard: the same sequence on every system.
void srand(unsigned seed);
int rand();  // 0..32767

// ---- I/O ports -----------------------------------------------------------

// The ports of the speaker: the timer's control port, counter 2's data port
// and the speaker gate (its bits 0 and 1).
constexpr int TIMER_CONTROL = 0x43;
constexpr int TIMER_COUNTER2 = 0x42;
constexpr int SPEAKER_GATE = 0x61;

// Models TIMER_CONTROL, TIMER_COUNTER2 and SPEAKER_GATE. Other ports are
// accepted and read back as 0xFF.
void outportb(int port, unsigned char value);
unsigned char inportb(int port);

// ---- leaving the program ---------------------------------------------------

enum class stream { out, err };

// Gives the terminal back (full-screen mode left, cursor shown, speaker
// silent), then writes message (if any) followed by nothing else to the
// chosen stream, then ends the program with status.
[[noreturn]] void exit(int status, const char* message = nullptr, stream where = stream::out);
// Exhausted memory: exit(-1) with "No memory space left" and a newline on
// standard output, the program's one wording of it.
[[noreturn]] void out_of_memory();
// The abort of a failed assertion:
// "Assertion failed: %s, file %s, line %d\n" on standard error, after the
// terminal has been given back.
[[noreturn]] void assert_fail(const char* expr, const char* file, int line);

}  // namespace pc

// The program's assertion: on failure the terminal is given back first and
// the message names the expression, the source file and the line.
#define PC_ASSERT(e) ((e) ? (void)0 : ::pc::assert_fail(#e, ::pc::base_name(__FILE__), __LINE__))

namespace pc {
constexpr const char* base_name(const char* path) {
    const char* b = path;
    for (const char* p = path; *p; ++p)
        if (*p == '/') b = p + 1;
    return b;
}
}  // namespace pc
