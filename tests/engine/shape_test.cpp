// Shapes: the growth rule driven draw by draw, the exact frequencies of the
// seven four-cell forms over the whole tree of draws, the bounds of every
// shape of 1 to 9 cells, and rotation.
#include "engine/shape.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <numeric>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/engine/engine_harness.h"

namespace {

using cells = std::vector<std::pair<int, int>>;  // (x, y) offsets

std::string text(const cells& c) {
    std::string t;
    for (auto [x, y] : c) t += "(" + std::to_string(x) + "," + std::to_string(y) + ")";
    return t;
}

// An exact fraction in lowest terms.
struct fraction {
    int64_t num = 0, den = 1;
    static fraction of(int64_t n, int64_t d) {
        const int64_t g = std::gcd(n, d);
        return {n / g, d / g};
    }
    fraction operator+(fraction o) const { return of(num * o.den + o.num * den, den * o.den); }
    fraction operator/(int64_t d) const { return of(num, den * d); }
    bool operator==(const fraction& o) const { return num == o.num && den == o.den; }
};

std::string text(fraction f) { return std::to_string(f.num) + "/" + std::to_string(f.den); }

// create_new_shape of size cells fed with exactly these draws (it must take
// them all and no more).
cells grow(const std::vector<int>& draws, int size, int* result = nullptr) {
    std::vector<POSITION_T> shape(size);
    kvengine::script_shapes(draws);
    const int r = create_new_shape(shape.data(), static_cast<int16_t>(size));
    EXPECT_EQ(kvengine::scripted_draws(), static_cast<int>(draws.size())) << size << " cells";
    kvengine::unscript_shapes();
    if (result) *result = r;
    cells c;
    for (POSITION_T p : shape) c.emplace_back(p.x, p.y);
    return c;
}

int width(const cells& c) {
    auto [lo, hi] = std::minmax_element(c.begin(), c.end());
    return hi->first - lo->first + 1;
}

// Walks the whole tree of draws for shapes of up to size cells. Every node is
// visited with its shape (1 to size cells), the row offset returned and its
// probability under a uniform generator: the draw for the next cell has
// width + 2 equally likely remainders.
using visitor = std::function<void(const cells&, int result, fraction weight)>;
void enumerate(int size, std::vector<int>& draws, fraction weight, const visitor& visit) {
    const int placed = static_cast<int>(draws.size()) + 1;
    int result = 0;
    const cells shape = grow(draws, placed, &result);
    visit(shape, result, weight);
    if (placed == size) return;
    const int choices = width(shape) + 2;
    for (int r = 0; r < choices; ++r) {
        draws.push_back(r);
        enumerate(size, draws, weight / choices, visit);
        draws.pop_back();
    }
}

void enumerate(int size, const visitor& visit) {
    std::vector<int> draws;
    enumerate(size, draws, fraction{1, 1}, visit);
}

// The cells up to translation and rotation (not reflection).
cells canonical(cells c) {
    cells best;
    for (int turn = 0; turn < 4; ++turn) {
        for (auto& [x, y] : c) std::tie(x, y) = std::pair{y, -x};
        int min_x = c[0].first, min_y = c[0].second;
        for (auto [x, y] : c) min_x = std::min(min_x, x), min_y = std::min(min_y, y);
        cells moved;
        for (auto [x, y] : c) moved.emplace_back(x - min_x, y - min_y);
        std::sort(moved.begin(), moved.end());
        if (best.empty() || moved < best) best = moved;
    }
    return best;
}

// '#' cells of a picture, top row first, x to the right, y downward.
cells drawn(const std::string& picture) {
    cells c;
    int x = 0, y = 0;
    for (char ch : picture) {
        if (ch == '\n') {
            ++y;
            x = 0;
            continue;
        }
        if (ch == '#') c.emplace_back(x, y);
        ++x;
    }
    return c;
}

bool connected(const cells& c) {
    std::set<std::pair<int, int>> left(c.begin() + 1, c.end()), reached{c[0]};
    std::vector<std::pair<int, int>> todo{c[0]};
    while (!todo.empty()) {
        auto [x, y] = todo.back();
        todo.pop_back();
        for (auto n : {std::pair{x + 1, y}, {x - 1, y}, {x, y + 1}, {x, y - 1}})
            if (left.erase(n)) todo.push_back(n);
    }
    return left.empty();
}

TEST(Shape, GrowsAsTheDrawsSay) {
    struct {
        std::vector<int> draws;
        cells expected;
        int result;
    } cases[] = {
        // one cell: no draw
        {{}, {{0, 0}}, 0},
        // below, below, then a new left column hangs beside the bottom
        {{1, 1, 0}, {{0, -1}, {0, 0}, {0, 1}, {-1, 1}}, 1},
        // below, below, then a new right column starts in row 0
        {{1, 1, 2}, {{0, 0}, {0, 1}, {0, 2}, {1, 0}}, 0},
        // vertical bar: row centre 6 / 4 = 1
        {{1, 1, 1}, {{0, -1}, {0, 0}, {0, 1}, {0, 2}}, 1},
        // growing leftwards: column centre -6 / 4 truncates to -1
        {{0, 0, 0}, {{1, 0}, {0, 0}, {-1, 0}, {-2, 0}}, 0},
        // the right neighbour reaches two rows lower: beside it, not below
        {{0, 2, 2, 1}, {{0, -1}, {-1, -1}, {0, 0}, {0, 1}, {-1, 1}}, 1},
        // new left columns hang beside the bottom; -3 / 4 truncates to 0
        {{1, 0, 0}, {{0, 0}, {0, 1}, {-1, 1}, {-2, 1}}, 0},
        // horizontal line of nine, centred on its middle cell
        {{2, 3, 4, 5, 6, 7, 8, 9},
         {{-4, 0}, {-3, 0}, {-2, 0}, {-1, 0}, {0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}},
         0},
    };
    for (const auto& c : cases) {
        int result = -99;
        const cells got = grow(c.draws, static_cast<int>(c.expected.size()), &result);
        EXPECT_EQ(text(got), text(c.expected)) << "draws " << ::testing::PrintToString(c.draws);
        EXPECT_EQ(result, c.result) << "draws " << ::testing::PrintToString(c.draws);
    }
}

TEST(Shape, DrawsAreTakenModuloWidthPlusTwo) {
    // Width 1 both times: 4 % 3 == 1 and 5 % 3 == 2.
    EXPECT_EQ(text(grow({4, 5}, 3)), text(grow({1, 2}, 3)));
    EXPECT_NE(text(grow({4, 5}, 3)), text(grow({1, 1}, 3)));
}

TEST(Shape, SevenFourCellFormsComeWithTheirExactFrequencies) {
    const std::vector<std::pair<std::string, cells>> forms = {
        {"J", drawn("#..\n###")}, {"L", drawn("..#\n###")},    {"straight", drawn("####")},
        {"T", drawn(".#.\n###")}, {"square", drawn("##\n##")}, {"S", drawn(".##\n##.")},
        {"Z", drawn("##.\n.##")},
    };
    std::map<cells, std::string> name_of;
    for (const auto& [name, c] : forms) name_of[canonical(c)] = name;
    ASSERT_EQ(name_of.size(), 7u);

    std::map<std::string, fraction> found;
    fraction total;
    enumerate(4, [&](const cells& shape, int, fraction weight) {
        if (shape.size() != 4) return;
        total = total + weight;
        const auto it = name_of.find(canonical(shape));
        ASSERT_NE(it, name_of.end()) << "not a four-cell form: " << text(shape);
        found[it->second] = found[it->second] + weight;
    });
    EXPECT_EQ(text(total), "1/1");
    const std::map<std::string, fraction> expected = {
        {"J", {34, 135}},   {"L", {37, 180}}, {"straight", {23, 135}}, {"T", {49, 360}},
        {"square", {1, 9}}, {"S", {7, 72}},   {"Z", {1, 36}},
    };
    for (const auto& [name, p] : expected) EXPECT_EQ(text(found[name]), text(p)) << name;
}

TEST(Shape, EveryShapeOfOneToNineCellsIsConnectedAndWithinFourOfTheCentre) {
    std::vector<fraction> total(10);
    std::vector<int64_t> count(10);
    int extent = 0;
    enumerate(9, [&](const cells& shape, int result, fraction weight) {
        const size_t n = shape.size();
        total[n] = total[n] + weight;
        ++count[n];
        int min_y = shape[0].second;
        for (auto [x, y] : shape) {
            extent = std::max({extent, std::abs(x), std::abs(y)});
            min_y = std::min(min_y, y);
            if (std::abs(x) > 4 || std::abs(y) > 4)
                ADD_FAILURE() << "out of -4..4: " << text(shape);
        }
        if (min_y != -result) ADD_FAILURE() << "top row not at -" << result << ": " << text(shape);
        if (std::set(shape.begin(), shape.end()).size() != n)
            ADD_FAILURE() << "a cell twice: " << text(shape);
        if (!connected(shape)) ADD_FAILURE() << "not connected: " << text(shape);
    });
    // Every size is reached with total probability 1: the walk missed no branch.
    for (int n = 1; n <= 9; ++n) EXPECT_EQ(text(total[n]), "1/1") << n << " cells";
    EXPECT_EQ(extent, 4);
    // The paths through the draws that end at each size: a change in how
    // many remainders a draw has, or when a shape stops growing, moves them.
    EXPECT_EQ(count, (std::vector<int64_t>{0, 1, 3, 11, 47, 227, 1215, 7107, 44959, 305091}));
}

TEST(Shape, RotationTurnsAboutTheReferencePointAndUndoesExactly) {
    const std::vector<POSITION_T> start = {{0, -1}, {0, 0}, {0, 1}, {-1, 1}};
    auto turned = [&](std::vector<int16_t> directions) {
        std::vector<POSITION_T> s = start;
        for (int16_t d : directions) rotate_shape(s.data(), 4, d);
        cells c;
        for (POSITION_T p : s) c.emplace_back(p.x, p.y);
        return text(c);
    };
    EXPECT_EQ(turned({1}), "(-1,0)(0,0)(1,0)(1,1)");      // (x, y) -> (y, -x)
    EXPECT_EQ(turned({-1}), "(1,0)(0,0)(-1,0)(-1,-1)");   // (x, y) -> (-y, x)
    EXPECT_EQ(turned({1, 1}), "(0,1)(0,0)(0,-1)(1,-1)");  // (-x, -y)
    EXPECT_EQ(turned({1, -1}), turned({}));
    EXPECT_EQ(turned({-1, 1}), turned({}));
    EXPECT_EQ(turned({1, 1, 1, 1}), turned({}));
}

TEST(Shape, EveryFourCellShapeComesBackAfterATurnAndItsUndo) {
    enumerate(4, [&](const cells& shape, int, fraction) {
        std::vector<POSITION_T> s;
        for (auto [x, y] : shape) s.push_back({static_cast<int16_t>(x), static_cast<int16_t>(y)});
        const std::vector<POSITION_T> before = s;
        rotate_shape(s.data(), static_cast<int16_t>(s.size()), 1);
        rotate_shape(s.data(), static_cast<int16_t>(s.size()), -1);
        for (size_t i = 0; i < s.size(); ++i)
            ASSERT_TRUE(s[i].x == before[i].x && s[i].y == before[i].y) << text(shape);
    });
}

}  // namespace
