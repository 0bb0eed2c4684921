// Test support: the placement planner; see planner.h.
#include "tests/support/planner.h"

#include <array>
#include <cstdlib>
#include <vector>

#include "app/main_tcx.h"

namespace kvtest {
namespace {

// The playfield without the falling brick; the largest grid is 20 x 20.
struct board {
    int w = 0, h = 0, empty = 0;
    std::array<int, 20 * 20> cell{};
    // Columns lie one after another with stride h, so w and h must be set first; with h = 20, cell
    // (2, 3) is index 43.
    int& at(int x, int y) { return cell[x * h + y]; }
    // Outside the grid counts as not free, so walls block a brick and the drop loops end at the
    // floor without a bounds test.
    bool free(int x, int y) const {
        return x >= 0 && x < w && y >= 0 && y < h && cell[x * h + y] == empty;
    }
};

board settled_board() {
    board b;
    b.w = stackle.grid_size_x;
    b.h = stackle.grid_size_y;
    b.empty = stackle.bk_color;
    for (int x = 0; x < b.w; ++x)
        for (int y = 0; y < b.h; ++y) b.at(x, y) = stackle.grid_map[x][y];
    // The grid also holds the falling brick's drawn cells; left in, they would block its own drop
    // and count as pile.
    for (int i = 0; i < stackle.brick.drawn; ++i)
        b.at(stackle.brick.current[i].x, stackle.brick.current[i].y) = b.empty;
    return b;
}

// Full rows, column heights, holes and roughness: higher is a better pile.
double judge_pile(const board& b) {
    int full = 0, height = 0, holes = 0, rough = 0, prev = -1;
    for (int y = 0; y < b.h; ++y) {
        bool row = true;
        for (int x = 0; x < b.w && row; ++x) row = !b.free(x, y);
        full += row;
    }
    for (int x = 0; x < b.w; ++x) {
        // An empty column runs top down to h, which gives height 0 and no holes.
        int top = 0;
        while (top < b.h && b.free(x, top)) ++top;
        for (int y = top; y < b.h; ++y) holes += b.free(x, y);
        height += b.h - top;
        if (prev >= 0) rough += std::abs(prev - (b.h - top));
        prev = b.h - top;
    }
    // Full rows are judged in place, not removed: a lone full bottom row 10 wide scores 0.8 - 0.5
    // * 10 = -4.2.
    return 0.8 * full - 0.5 * height - 0.35 * holes - 0.2 * rough;
}

bool fits(const board& b, const std::vector<POSITION_T>& s, int x, int y) {
    for (auto p : s)
        if (!b.free(x + p.x, y + p.y)) return false;
    return true;
}

}  // namespace

plan plan_block() {
    board b = settled_board();
    const BRICK_T& br = stackle.brick;
    std::vector<POSITION_T> s(br.shape, br.shape + br.shape_size);
    plan best;
    for (int turns = 0; turns < 4; ++turns) {
        for (int dx = -b.w; dx <= b.w; ++dx) {
            int x = br.x + dx, y = br.y;
            if (!fits(b, s, x, y)) continue;
            while (fits(b, s, x, y + 1)) ++y;
            board after = b;
            for (auto p : s) after.at(x + p.x, y + p.y) = 0;
            double v = judge_pile(after);
            // Strictly greater, so a tie keeps the earlier find: fewer turns first, then the
            // smaller dx.
            if (v > best.value) best = {turns, dx, v};
        }
        // A quarter turn about the brick's origin: (1, 0) becomes (0, -1), then (-1, 0). Negation
        // widens to int, hence the cast.
        for (auto& p : s) p = POSITION_T{p.y, static_cast<int16_t>(-p.x)};
    }
    return best;
}

plan plan_sumble() {
    board b = settled_board();
    const BRICK_T& br = stackle.brick;
    plan best;
    for (int x = 0; x < b.w; ++x) {
        int y = br.y;
        if (!b.free(x, y)) continue;
        while (b.free(x, y + 1)) ++y;
        // The row reached is at most 19, so the 100 added for a sum outranks any depth.
        plan p{0, x - br.x, static_cast<double>(y)};
        if (y + 2 < b.h) {
            int sum = (b.at(x, y + 1) + b.at(x, y + 2)) % 10;
            if (sum == br.value)
                p.value += 100;
            else if (sum == (10 - br.value) % 10)
                p.value += 100, p.turns = 1;
        }
        if (p.value > best.value) best = p;
    }
    return best;
}

}  // namespace kvtest
