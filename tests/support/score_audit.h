// The score rule checked from outside the engine, on any game in progress:
// one point per row cleared (a row of grid_size_x cells gone) or per sum
// made (two cells gone), and none otherwise.
#pragma once

#include <string>

#include "engine/stackle.h"

namespace kvtest {

// Follows one game at least once per step. Between two looks the cells
// that stay (all but the falling brick's) change by one brick's cells or
// none, less those the points took away; the score never falls.
class score_audit {
public:
    // Forgets the game followed: the next look starts a new one.
    void restart() { settled_ = -1; }
    // Looks at the game; "" when it keeps the rule, else what broke.
    std::string look(const STACKLE_T& g) {
        if (!g.grid_map || !g.is_initialized) return "";
        int occupied = 0;
        for (int x = 0; x < g.grid_size_x; ++x)
            for (int y = 0; y < g.grid_size_y; ++y) occupied += g.grid_map[x][y] != g.bk_color;
        int settled = occupied - g.brick.drawn, points = g.score - score_;
        int rest = settled - settled_ + (g.game == SUMBLE ? 2 : g.grid_size_x) * points;
        bool kept = settled_ < 0 || (points >= 0 && (rest == 0 || rest == g.brick.shape_size));
        std::string fault = kept
                                ? ""
                                : std::to_string(points) + " points while the settled cells went " +
                                      std::to_string(settled_) + " -> " + std::to_string(settled);
        settled_ = settled;
        score_ = g.score;
        return fault;
    }

private:
    int settled_ = -1, score_ = 0;
};

}  // namespace kvtest
