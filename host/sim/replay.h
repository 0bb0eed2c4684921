// sim replay: a recording (host/core/record.h) run on the simulated PC with
// its keys, its calendar time, its late idles and its tables, every check
// compared as its tick is reached. The tables go to a scratch folder: the
// one --dir names (made when missing), or a new one that is removed at the
// end; the program's own part that reads tables puts each recorded table in
// it before the game reads it (host/core/replay.h's active_player()).
//
// What it prints: the screens asked for, then "replay: all N checks held"
// and the end line ("end status=S tick=T", or "end cut tick=T" for a
// recording cut short, played to its last tick); at the first difference,
// "out of step at tick T: ..." with the screen there, and status 3.
#pragma once

#include <string>

#include "host/sim/sim.h"

namespace pc::sim {

// Runs o.replay as run() describes; 2 for a recording that cannot be read
// or a folder that cannot be entered.
int run_replay(options o, const std::string& dir, int (*entry)(),
               int (*enter_dir)(const std::string& dir));

}  // namespace pc::sim
