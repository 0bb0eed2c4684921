// pc browser front-end: the PC's screen on a canvas, the player's keys from
// the page, the tick clock on the page's real time (or on the simulator's
// rules in the page's test mode) and the speaker in Web Audio. The page
// (index.html with page.js) provides the JavaScript side this calls.
#pragma once

namespace pc {
class recorder;
}

namespace pc::web {

// Runs entry on the browser host and ends the program through pc::exit;
// the page then shows the last screen and offers to play again. version
// is the program's, as a recording names it.
int run(int (*entry)(), const char* version);

// The run's recording when the page asked for one (its record option,
// real time only), else null. What the program writes in it beyond the
// host's own lines (its tables) reaches the page at the next idle.
recorder* recording();

// Offers the page one of the program's keys for its on-screen keys and the
// gamepad: the PC key's short name ("left", "q", "7"), what it does as a
// button says it, and the codes getch gives for it (code, then scan after a
// 0). The page sends those very codes when the button is pressed. Call
// before run, once per key.
void offer_key(const char* name, const char* label, int code, int scan);

}  // namespace pc::web
