// Storm player: a seeded random player that runs the whole program on a PC of
// its own and checks the program's invariants at every tick.
//
// Mostly random keys in bursts (any of the 256 codes, extended keys with any
// scan code), with enough purpose to reach every game, Crazle variant,
// dialog and name length: the player reads the screen to know which scene is
// shown and with some probability types what moves it on. One session is one
// run of kvirbel_main in the current directory, from the first menu to the
// goodbye screen. The same seed always gives the same run.
//
// Invariant: the player never changes the program's state except by keys
// (and the calendar time the program reads at start).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace storm {

// What the screen shows, judged from its text.
enum class scene : int {
    play,
    menu,
    brick_size,
    grid,
    start,
    game_over,
    name,
    hall,
    paused,
    quit,
    help,
    goodbye,
    other,
    count
};
const char* scene_name(scene s);

// Game variants: 0 Sumble, 1 Stackle, 2 + 2 * (size - 1) + (double wide) Crazle.
constexpr int VARIANTS = 20;
// "sumble.dat", "stackle.dat" or "crazle<size><s|d>.dat".
std::string variant_file(int variant);

// What a session reached, counted as it happened.
struct coverage {
    int variants[VARIANTS] = {};                      // games started per variant
    int scenes[static_cast<int>(scene::count)] = {};  // times each scene was entered
    int name_lengths[10] = {};                        // names stored, by length
    int long_names = 0;                               // names typed longer than nine characters
    int sound_on_games = 0, sound_off_games = 0;
    int game_overs = 0, quits = 0;  // how games ended
    int quits_declined = 0;         // "Quit game?" answered no
    int best_score = 0;             // the highest score of a game
    int fastest_games = 0;          // games that reached the shortest step delay
};

struct session_options {
    uint32_t seed = 1;
    int32_t ticks = 60000;   // game time before the player heads for the exit
    int32_t tick_limit = 0;  // a run still going here waits for ever; 0: ticks + 200000
    std::string key_script;  // if set: every key pressed, written as a kvirbel-sim key script
    // Start with a broken hall-of-fame file for every variant (short, long,
    // names without a zero, unsorted, negative scores); each file is checked
    // once the program has written it.
    bool hostile_files = false;
};

struct session_report {
    int status = -1;    // what kvirbel_main returned
    int32_t ticks = 0;  // game time the run took
    int games = 0;
    coverage seen;
    long heap_growth = 0;             // largest rise of the heap in use between games, in bytes
    std::vector<std::string> faults;  // broken invariants, each with its tick
};

// Runs the program once, from a fresh PC, in the current directory.
// A failed assertion or an exit of the program prints the seed, the tick
// and the last keys pressed to the standard error stream before the process
// ends; a run that outlasts tick_limit ends the process with status 3.
session_report run_session(const session_options& o);

// Coverage and faults on a few lines, for messages and the soak's output.
std::string summary(const session_report& r);

}  // namespace storm
