// Tests of the picture catalogue: what every picture must be to be drawn
// (its text, its colours, the rectangle it covers), the game screens'
// pictures clear of the playfield and the panel, the logos' colours, the
// cells the animations rewrite, the frame pairs and their blank edges, the
// compositions of the main menu and the Stackle screen, and the texts
// around the pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "app/main_tcx.h"
#include "decor/decor.h"
#include "pc/machine.h"
#include "pc/pc.h"
#include "tests/support/test_support.h"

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

// The table holds every picture once, each found by its name with or
// without "gfx_", and nothing else.
TEST(Catalogue, TheTableHoldsEveryPictureOnceByName) {
    std::set<const char*> texts;
    std::set<std::string> names;
    for (int i = 0; i < GFX_PICTURE_COUNT; ++i) {
        const GFX_PICTURE_T& t = gfx_pictures[i];
        ASSERT_NE(t.text, nullptr) << t.name;
        EXPECT_EQ(std::string(t.name).rfind("gfx_", 0), 0u) << t.name;
        texts.insert(t.text);
        names.insert(t.name);
        EXPECT_EQ(gfx_find(t.name), t.text);
        EXPECT_EQ(gfx_find(t.name + 4), t.text);
    }
    EXPECT_EQ(texts.size(), static_cast<size_t>(GFX_PICTURE_COUNT)) << "a picture listed twice";
    EXPECT_EQ(names.size(), static_cast<size_t>(GFX_PICTURE_COUNT)) << "a name listed twice";
    EXPECT_EQ(gfx_find("gfx_owl_05"), nullptr);
    EXPECT_EQ(gfx_find(""), nullptr);
}

// What every picture must be for the boxes that draw it: lines without a
// leading or trailing newline (every other byte is a code page 437 glyph),
// escapes to a foreground colour on black (never black itself, never a
// background or blink), opened by an escape when it has any, and small
// enough for rows 1 to 24 of the screen.
TEST(Catalogue, EveryPictureIsAColouredTextTheScreensCanDraw) {
    for (int i = 0; i < GFX_PICTURE_COUNT; ++i) {
        const GFX_PICTURE_T& t = gfx_pictures[i];
        SCOPED_TRACE(t.name);
        const size_t n = std::strlen(t.text);
        ASSERT_GT(n, 0u);
        EXPECT_NE(t.text[0], '\n') << "a leading newline";
        EXPECT_NE(t.text[n - 1], '\n') << "a trailing newline";
        EXPECT_FALSE(t.text[n - 1] == 1 && (n < 2 || t.text[n - 2] != 1)) << "a dangling escape";
        picture p = decode(t.text);
        for (int a : p.escapes) EXPECT_TRUE(a >= 1 && a <= 15) << "escape to attribute " << a;
        if (!p.escapes.empty()) {
            EXPECT_EQ(t.text[0], 1) << "the colour does not open the picture";
        }
        EXPECT_LE(p.width, 80);
        EXPECT_LE(p.height(), 24);
    }
}

// A picture drawn as the screens draw it covers exactly its lines by its
// longest line, shorter lines filled with blanks, and erasing it clears
// exactly that rectangle: the sizes the compositions and animations count
// on are the pictures' own.
TEST(Catalogue, DrawingAndErasingCoverExactlyThePicturesRectangle) {
    for (int i = 0; i < GFX_PICTURE_COUNT; ++i) {
        const GFX_PICTURE_T& t = gfx_pictures[i];
        SCOPED_TRACE(t.name);
        kvtest::test_pc machine;
        const picture p = decode(t.text);
        pc::textattr(0x5d);
        for (int y = 1; y <= 25; ++y)
            for (int x = 1; x <= 80; ++x) {
                pc::gotoxy(x, y);
                pc::putch('%');
            }
        tui_draw_box(1, 1, 7, 0, t.text, FALSE);
        auto inside = [&](int x, int y) { return x <= p.width && y <= p.height(); };
        for (int y = 1; y <= 25; ++y)
            for (int x = 1; x <= 80; ++x) {
                const pc::cell c = pc::screen_at(x, y);
                if (!inside(x, y)) {
                    ASSERT_EQ(c.ch, '%') << "drawn outside at column " << x << ", row " << y;
                    continue;
                }
                const cell want = p.at(y - 1, x - 1);
                ASSERT_EQ(c.ch, want.ch) << "column " << x << ", row " << y;
                if (want.ch != ' ') {
                    ASSERT_EQ(c.attr, want.colour) << "column " << x << ", row " << y;
                }
                ASSERT_EQ(c.attr >> 4, 0) << "not on black at column " << x << ", row " << y;
            }
        tui_del_box(1, 1, 7, 0, t.text, FALSE);
        for (int y = 1; y <= 25; ++y)
            for (int x = 1; x <= 80; ++x)
                ASSERT_EQ(pc::screen_at(x, y).ch, inside(x, y) ? ' ' : '%')
                    << "after erasing, column " << x << ", row " << y;
    }
}

// Each game screen, drawn by the game's own code at each grid width: the
// pictures it places leave the playfield's frame and the status panel whole
// (a picture drawn over either would break them).
TEST(Catalogue, TheGameScreensPicturesLeaveThePlayfieldAndThePanelWhole) {
    const struct {
        GAME_T game;
        int wide, size;
    } screens[] = {{SUMBLE, 10, 1}, {STACKLE, 10, 4}, {CRAZLE, 10, 5}, {CRAZLE, 20, 5}};
    for (const auto& s : screens) {
        SCOPED_TRACE("game " + std::to_string(s.game) + ", " + std::to_string(s.wide) + " columns");
        kvtest::test_pc machine;
        mainw = tui_create_win(1, 1, 80, 25, 7, 0, ' ');
        t_create_game(&stackle, s.game, s.wide, GRID_HEIGHT, s.size);
        variant_of(s.game).draw_screen();
        const int left = stackle.origin_x - 1, right = stackle.origin_x + 2 * stackle.grid_size_x;
        const int bottom = stackle.origin_y + stackle.grid_size_y;
        for (int y = stackle.origin_y; y < bottom; ++y) {
            EXPECT_EQ(kvtest::rect_text(left, y, left, y), "|") << "row " << y;
            EXPECT_EQ(kvtest::rect_text(right, y, right, y), "|") << "row " << y;
            EXPECT_EQ(kvtest::rect_text(left + 1, y, right - 1, y),
                      std::string(static_cast<size_t>(right - left - 1), ' '))
                << "row " << y;
        }
        EXPECT_EQ(kvtest::rect_text(left, bottom, right, bottom),
                  "+" + std::string(static_cast<size_t>(right - left - 1), '-') + "+");
        EXPECT_EQ(kvtest::rect_text(score_x, score_y, score_x + 9, score_y + 4),
                  "Score:   0\n          \nPause .. P\nQuit  .. Q\nHelp  .. H");
        w_unregister_job(j4);
        j4 = nullptr;
        t_delete_game(&stackle);
        tui_delete_win(mainw);
        mainw = nullptr;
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
