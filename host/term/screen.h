// term screen: the PC's cell store drawn on the terminal.
//
// Private to the terminal front-end. Writes the terminal's own control
// strings (from terminfo) straight to standard output.
// Keeps a copy of what the terminal shows and sends only the cells that
// differ from it, one write per frame. Invariant: between a call of
// invalidate (or relayout) and the next present, the copy is unknown and the
// next present clears the terminal and redraws every visible cell.
#pragma once

namespace pc::term {
struct console_font;
}

namespace pc::term::screen {

// Prepares the glyphs, colours and control strings once the terminal's
// modes are set (term modes): glyphs for a UTF-8 locale or not, and on a
// Linux console (console, else null) the ones its font has. Returns false
// when the terminal cannot address its cursor.
bool start(bool utf8, const console_font* console = nullptr);
// Lays the 80x25 screen out on a terminal of rows x cols. Returns true when
// it fits (at least 80x24); otherwise the size notice is drawn instead.
bool relayout(int rows, int cols);
// Sends the cells changed since the last present (all of them after
// invalidate); nothing at all, not even a system call, when the cell store
// has not changed. Draws nothing while the terminal is too small.
void present();
// Names who decides, when a frame's write fails with err (0 for a write cut
// short), whether the rest of the frame is dropped (true; the next present
// repaints) or written again (false). Without it only a hard error drops.
void set_write_trouble(bool (*decide)(int err));
// Forgets what the terminal shows: the next present repaints everything.
void invalidate();
// Resets the terminal's colours and character set, ready for the terminal
// to be given back (term modes parks the cursor).
void leave();

}  // namespace pc::term::screen
