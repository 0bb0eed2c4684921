// pc browser front-end: the PC's screen on a canvas, the player's keys from
// the page, the tick clock on the page's real time (or on the simulator's
// rules in the page's test mode) and the speaker in Web Audio. The page
// (index.html with page.js) provides the JavaScript side this calls.
#pragma once

namespace pc::web {

// Runs entry on the browser host and ends the program through pc::exit;
// the page then shows the last screen and offers to play again.
int run(int (*entry)());

}  // namespace pc::web
