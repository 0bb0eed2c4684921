// SOUND_TC test seam: the tune player back to its state at program start.
//
// The player keeps its tune, position and pause flags for the whole run, as
// the program needs; a test program that runs many cases in one process
// starts each from this state instead. The game itself never calls this.
#pragma once

// No tune set, no position, neither pausing nor paused; the speaker is left
// alone.
void snd_reset_player();
