// Tests of the picture catalogue: sizes, colours and their order, the
// escape at the start, the cells the animations rewrite, the frame pairs
// and their blank edges, the compositions of the main menu and the Stackle
// screen, and the texts around the pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "decor/decor.h"

namespace {

struct cell {
    unsigned char ch = ' ';
    int colour = 7;
};

// A coloured text decoded into its rectangle of cells, lines padded with
// blanks to the widest, each cell with the colour in force where it stands.
struct picture {
    std::vector<std::vector<cell>> rows;
    std::vector<int> escapes;  // every attribute byte, in text order
    int width = 0;
    int height() const { return static_cast<int>(rows.size()); }
    cell at(int line, int col) const { return rows.at(line).at(col); }
};

picture decode(const char* text) {
    picture p;
    p.rows.emplace_back();
    int colour = 7;
    for (const char* t = text; *t; ++t) {
        if (*t == 1) {
            if (!t[1]) break;
            colour = static_cast<unsigned char>(*++t);
            p.escapes.push_back(colour);
        } else if (*t == '\n') {
            p.rows.emplace_back();
        } else {
            p.rows.back().push_back({static_cast<unsigned char>(*t), colour});
        }
    }
    for (auto& r : p.rows) p.width = std::max(p.width, static_cast<int>(r.size()));
    for (auto& r : p.rows)
        r.resize(static_cast<size_t>(p.width), cell{' ', r.empty() ? colour : r.back().colour});
    return p;
}

std::vector<int> first_use(const std::vector<int>& escapes) {
    std::vector<int> order;
    for (int c : escapes)
        if (std::find(order.begin(), order.end(), c) == order.end()) order.push_back(c);
    return order;
}

struct entry {
    const char* name;
    int lines, cols;
    std::vector<int> colours;  // empty: no escape at all
};

const std::vector<entry>& catalogue() {
    static const std::vector<entry> table = {
        {"gfx_kvirbel", 7, 53, {14, 12}},
        {"gfx_stackle", 7, 34, {14, 12}},
        {"gfx_sumble", 7, 43, {14, 12}},
        {"gfx_crazle", 7, 36, {14, 12}},
        {"gfx_bird_03", 5, 18, {6, 11, 12}},
        {"gfx_bird_06", 5, 9, {8, 14, 6}},
        {"gfx_bird_08", 4, 8, {10, 6}},
        {"gfx_bird_09", 4, 8, {10, 6}},
        {"gfx_bird_10", 6, 10, {15, 12, 6, 4}},
        {"gfx_bird_11", 6, 10, {15, 12, 6, 4}},
        {"gfx_owl_02", 5, 9, {6, 7}},
        {"gfx_owl_03", 4, 10, {7, 6}},
        {"gfx_owl_04", 4, 9, {7, 6}},
        {"gfx_mush_01", 5, 11, {4, 7, 2}},
        {"gfx_witch_01", 17, 32, {14, 15, 1, 5, 11, 8, 4, 6, 12}},
        {"gfx_rabbit_01", 6, 12, {6, 10}},
        {"gfx_rabbit_02", 6, 11, {6, 10}},
        {"gfx_rabbit_03", 5, 8, {15, 10}},
        {"gfx_rabbit_031", 5, 8, {15, 10}},
        {"gfx_rabbit_04", 5, 8, {15, 10}},
        {"gfx_rabbit_041", 5, 8, {15, 10}},
        {"gfx_rabbit_05", 6, 17, {7, 4}},
        {"gfx_plant_03", 9, 36, {14, 12, 1, 13, 10, 2}},
        {"gfx_plant_04", 8, 19, {13, 12, 14, 10}},
        {"gfx_butter_02", 4, 9, {15, 10}},
        {"gfx_butter_03", 4, 11, {1, 12, 14, 7}},
        {"gfx_bee_01", 4, 10, {7, 8, 14}},
        {"gfx_bee_02", 4, 10, {7, 8, 14}},
        {"gfx_bee_04", 6, 14, {7, 8, 14}},
        {"gfx_spray_01", 12, 9, {15, 7, 4, 14}},
        {"gfx_spray_02", 8, 18, {}},
    };
    return table;
}

// The program's table holds exactly the pictures above, each once and in
// the same order, and finds each by its name with or without "gfx_".
TEST(Catalogue, TheTableHoldsEveryPictureOnceByName) {
    ASSERT_EQ(catalogue().size(), static_cast<size_t>(GFX_PICTURE_COUNT));
    std::set<const char*> distinct;
    for (int i = 0; i < GFX_PICTURE_COUNT; ++i) {
        const GFX_PICTURE_T& t = gfx_pictures[i];
        EXPECT_STREQ(t.name, catalogue()[static_cast<size_t>(i)].name);
        ASSERT_NE(t.text, nullptr) << t.name;
        distinct.insert(t.text);
        EXPECT_EQ(gfx_find(t.name), t.text);
        EXPECT_EQ(gfx_find(t.name + 4), t.text);
    }
    EXPECT_EQ(distinct.size(), catalogue().size());
    EXPECT_EQ(gfx_find("gfx_owl_05"), nullptr);
    EXPECT_EQ(gfx_find(""), nullptr);
}

TEST(Catalogue, EveryPictureHasItsSizeColoursAndShape) {
    for (const entry& e : catalogue()) {
        SCOPED_TRACE(e.name);
        const char* text = gfx_find(e.name);
        ASSERT_NE(text, nullptr);
        const size_t n = std::strlen(text);
        ASSERT_GT(n, 0u);
        EXPECT_NE(text[0], '\n');
        EXPECT_NE(text[n - 1], '\n');
        EXPECT_NE(text[n - 1], 1) << "a dangling escape";
        picture p = decode(text);
        EXPECT_EQ(p.height(), e.lines);
        EXPECT_EQ(p.width, e.cols);
        EXPECT_EQ(first_use(p.escapes), e.colours);
        if (!e.colours.empty()) {
            EXPECT_EQ(text[0], 1) << "the first escape opens the picture";
        }
        for (int a : p.escapes) EXPECT_TRUE(a >= 1 && a <= 15) << "escape to " << a;
        for (const auto& row : p.rows)
            for (const cell& c : row) EXPECT_NE(c.ch, 0);
    }
}

TEST(Catalogue, LogosAreYellowOverLightRed) {
    for (const char* logo : {gfx_kvirbel, gfx_stackle, gfx_sumble, gfx_crazle}) {
        picture p = decode(logo);
        for (int l = 0; l < p.height(); ++l)
            for (const cell& c : p.rows[static_cast<size_t>(l)])
                if (c.ch != ' ') {
                    EXPECT_EQ(c.colour, l < 3 ? 14 : 12) << "line " << l;
                }
    }
}

struct rewritten {
    const char* name;
    const char* text;
    int line, col;
    char ch;
    int colour;
};

TEST(Catalogue, AnimatedCellsHoldWhatTheAnimationsWriteBack) {
    const rewritten cells[] = {
        {"bird_10 eye", gfx_bird_10, 1, 1, '.', 15},
        {"bird_10 eye", gfx_bird_10, 1, 3, '.', 15},
        {"bird_10 beak", gfx_bird_10, 2, 2, 'V', 12},
        {"bird_11 eye", gfx_bird_11, 1, 6, '.', 15},
        {"bird_11 eye", gfx_bird_11, 1, 8, '.', 15},
        {"bird_11 beak", gfx_bird_11, 2, 7, 'V', 12},
        {"owl_02 eye", gfx_owl_02, 1, 3, '*', 7},
        {"owl_02 eye", gfx_owl_02, 1, 5, '*', 7},
        {"flame", gfx_witch_01, 14, 8, '(', 12},
        {"flame", gfx_witch_01, 14, 11, ')', 12},
        {"flame", gfx_witch_01, 15, 9, ')', 12},
        {"flame", gfx_witch_01, 15, 11, '(', 12},
        {"flame", gfx_witch_01, 16, 7, '(', 12},
        {"flame", gfx_witch_01, 16, 8, ')', 12},
        {"sparkle", gfx_witch_01, 1, 6, '*', 15},
        {"sparkle", gfx_witch_01, 2, 4, '*', 15},
        {"sparkle", gfx_witch_01, 4, 10, '*', 15},
        {"sparkle", gfx_witch_01, 6, 7, '*', 15},
        {"witch eye", gfx_witch_01, 5, 20, 'o', 11},
        {"other eye", gfx_witch_01, 5, 19, 'o', 11},
        {"rabbit_05 eye", gfx_rabbit_05, 2, 5, '.', 7},
        {"rabbit_05 eye", gfx_rabbit_05, 2, 6, '.', 7},
    };
    for (const rewritten& r : cells) {
        SCOPED_TRACE(std::string(r.name) + " at line " + std::to_string(r.line) + ", column " +
                     std::to_string(r.col));
        cell c = decode(r.text).at(r.line, r.col);
        EXPECT_EQ(c.ch, static_cast<unsigned char>(r.ch));
        EXPECT_EQ(c.colour, r.colour);
    }
}

std::set<std::pair<int, int>> differences(const picture& a, const picture& b) {
    std::set<std::pair<int, int>> d;
    for (int l = 0; l < a.height(); ++l)
        for (int c = 0; c < a.width; ++c) {
            cell x = a.at(l, c), y = b.at(l, c);
            if (x.ch != y.ch || (x.ch != ' ' && x.colour != y.colour)) d.insert({l, c});
        }
    return d;
}

// Column col is blank on every line, except line keep (when >= 0), which
// must hold a character of the given colour there.
void expect_blank_column(const char* name, const char* text, int col, int keep, int colour) {
    SCOPED_TRACE(std::string(name) + " column " + std::to_string(col));
    picture p = decode(text);
    for (int l = 0; l < p.height(); ++l) {
        cell c = p.at(l, col);
        if (l == keep) {
            EXPECT_NE(c.ch, ' ') << "line " << l;
            EXPECT_EQ(c.colour, colour) << "line " << l;
        } else {
            EXPECT_EQ(c.ch, ' ') << "line " << l;
        }
    }
}

TEST(Catalogue, FramePairsDifferOnlyWhereTheyMoveAndLeaveNothingBehind) {
    using cells = std::set<std::pair<int, int>>;
    EXPECT_EQ(differences(decode(gfx_rabbit_03), decode(gfx_rabbit_031)), (cells{{3, 1}, {4, 1}}));
    EXPECT_EQ(differences(decode(gfx_rabbit_04), decode(gfx_rabbit_041)), (cells{{3, 6}, {4, 6}}));
    for (auto [name, text] :
         {std::pair{"rabbit_03", gfx_rabbit_03}, {"rabbit_031", gfx_rabbit_031}})
        expect_blank_column(name, text, 0, 4, 10);
    for (auto [name, text] :
         {std::pair{"rabbit_04", gfx_rabbit_04}, {"rabbit_041", gfx_rabbit_041}})
        expect_blank_column(name, text, 7, 4, 10);
    for (auto [name, text, last] : {std::tuple{"bee_01", gfx_bee_01, 9},
                                    {"bee_02", gfx_bee_02, 9},
                                    {"bee_04", gfx_bee_04, 13}}) {
        expect_blank_column(name, text, 0, -1, 0);
        expect_blank_column(name, text, last, -1, 0);
    }
    expect_blank_column("owl_03", gfx_owl_03, 9, -1, 0);
    expect_blank_column("bird_06", gfx_bird_06, 0, 3, 6);
    expect_blank_column("bird_06", gfx_bird_06, 8, 3, 6);
}

// An 80 x 25 screen onto which pictures are drawn as the screens draw them.
struct screen {
    cell c[26][81];
    void draw(int x, int y, const char* text) {
        picture p = decode(text);
        for (int l = 0; l < p.height(); ++l)
            for (int k = 0; k < p.width; ++k) c[y + l][x + k] = p.at(l, k);
    }
    void line(int x, int y, char ch, int n, int colour) {
        for (int k = 0; k < n; ++k) c[y][x + k] = {static_cast<unsigned char>(ch), colour};
    }
    // Every cell of row y from column x0 to x1 holds a character, in one of
    // the colours allowed.
    void expect_solid(int y, int x0, int x1, std::set<int> colours) const {
        for (int x = x0; x <= x1; ++x) {
            EXPECT_NE(c[y][x].ch, ' ') << "gap at column " << x << ", row " << y;
            EXPECT_TRUE(colours.count(c[y][x].colour))
                << "colour " << c[y][x].colour << " at column " << x;
        }
    }
};

TEST(Composition, MainMenuBirdsSitOnOneBranch) {
    screen s;
    s.draw(15, 1, gfx_kvirbel);
    s.line(23, 14, '=', 34, 6);
    s.draw(5, 12, gfx_bird_08);
    s.draw(13, 9, gfx_bird_10);
    s.draw(57, 9, gfx_bird_11);
    s.draw(67, 12, gfx_bird_09);
    s.expect_solid(14, 11, 12, {6});
    s.expect_solid(14, 13, 66, {6, 4});  // the big birds' red feet grip the branch
    s.expect_solid(14, 67, 68, {6});
}

TEST(Composition, StackleBranchStaysWholeWhileTheBirdWalks) {
    screen s;
    s.line(12, 11, '=', 15, 6);
    s.draw(4, 9, gfx_bird_08);
    s.draw(27, 9, gfx_bird_09);
    s.draw(17, 8, gfx_bird_06);
    s.expect_solid(11, 10, 28, {6, 8});
    for (int x : {16, 15, 16, 17}) {
        SCOPED_TRACE("bird at column " + std::to_string(x));
        s.draw(x, 8, gfx_bird_06);
        s.expect_solid(11, 10, 28, {6, 8});
    }
}

TEST(Composition, StackleTreesAndRabbitsStandOnTheGrass) {
    screen s;
    s.line(2, 23, ',', 22, 10);
    s.draw(2, 18, gfx_rabbit_01);
    s.draw(26, 18, gfx_rabbit_02);
    s.draw(12, 19, gfx_rabbit_03);
    s.draw(22, 19, gfx_rabbit_04);
    for (int x = 2; x <= 36; ++x) EXPECT_NE(s.c[23][x].ch, ' ') << "no grass at column " << x;
    for (const char* t : {gfx_rabbit_01, gfx_rabbit_02, gfx_rabbit_03, gfx_rabbit_04}) {
        picture p = decode(t);
        int grass = 0;
        for (const cell& c : p.rows.back()) grass += c.colour == 10 && c.ch != ' ';
        EXPECT_GE(grass, 2);
    }
}

bool printable(const char* s) {
    for (; *s; ++s)
        if (*s < 32 || *s > 126) return false;
    return true;
}

TEST(Texts, CreditsParagraphIsOneLineOf890PrintableCharacters) {
    EXPECT_EQ(std::strlen(floating_text), 890u);
    EXPECT_TRUE(printable(floating_text));
}

struct placed_text {
    const char* name;
    const char* text;
    int x;
    int last_col;  // the last column free before the edge or the next picture
};

TEST(Texts, SignaturesArePrintableAndFitWhereTheyAreDrawn) {
    const placed_text sigs[] = {
        {"sig_birds", sig_birds, 54, 66},  // before the right-hand twig birds
        {"sig_witch", sig_witch, 5, 14},   // before the flames
        {"sig_rabbits", sig_rabbits, 2, 80},
        {"sig_bird_06", sig_bird_06, 5, 19},  // before the next signature
        {"sig_owl_03", sig_owl_03, 20, 36},   // before the front owl
        {"sig_owl_02", sig_owl_02, 44, 80},
        {"sig_bird_03", sig_bird_03, 55, 62},      // left of the bird's tail
        {"sig_butter_02", sig_butter_02, 63, 67},  // before the second butterfly
        {"sig_butter_03", sig_butter_03, 77, 80},
        {"sig_rabbit_05", sig_rabbit_05, 58, 80},
        {"sig_mush_01", sig_mush_01, 52, 57},  // before the wall
        {"sig_bee_02", sig_bee_02, 35, 41},    // before the toadstool
        {"sig_bee_04", sig_bee_04, 28, 57},
        {"sig_spray", sig_spray, 1, 3},  // before the can
    };
    for (const placed_text& t : sigs) {
        SCOPED_TRACE(t.name);
        const int n = static_cast<int>(std::strlen(t.text));
        EXPECT_TRUE(printable(t.text));
        EXPECT_GE(n, 3);
        EXPECT_LE(n, 12);
        EXPECT_LE(t.x + n - 1, t.last_col);
    }
    EXPECT_TRUE(printable(author_credit));
    EXPECT_LE(17 + static_cast<int>(std::strlen(author_credit)) - 1, 80);
}

}  // namespace
