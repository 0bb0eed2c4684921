// term screen: the PC's cell store drawn on the curses screen.
//
// Private to the terminal front-end. Keeps a copy of what the terminal
// shows and sends only the cells that differ from it. Invariant: between
// a call of invalidate (or relayout) and the next present, the copy is
// unknown and the next present redraws every visible cell.
#pragma once

namespace pc::term::screen {

// Chooses the colour mode and glyph set once ncurses has started (colour
// pairs are set up here). Returns false when the colour set-up fails.
bool start(bool utf8);
// Lays the 80x25 screen out on a terminal of rows x cols. Returns true when
// it fits (at least 80x24); otherwise the size notice is drawn instead.
bool relayout(int rows, int cols);
// Draws the cells changed since the last present (all of them after
// invalidate) and updates the terminal; nothing is sent when nothing
// changed. Draws nothing while the terminal is too small.
void present();
// Forgets what the terminal shows: the next present repaints everything.
void invalidate();

}  // namespace pc::term::screen
