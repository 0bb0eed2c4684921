// Test support: a placement planner for the falling brick, used by the
// programs that play whole games (it reads the global game state).
#pragma once

namespace kvtest {

// The best quarter-turn count and sideways move found for the falling brick.
struct plan {
    int turns = 0, dx = 0;
    double value = -1e18;
};

// Block games: the turns and sideways move that leave the best pile after a
// drop (full rows, column heights, holes and roughness).
plan plan_block();
// Sumble: a column whose two top numbers sum to the falling one (or to its
// complement, turns 1), else the deepest.
plan plan_sumble();

}  // namespace kvtest
