// The VGA cells: each cell's dots are its glyph in its attribute's colours,
// the ninth dot column as the VGA draws it, bytes in RGBA order; and an
// update draws only the cells that changed and says where they are.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "host/vga/canvas.h"
#include "host/vga/font.h"

namespace {

using pc::vga::canvas;
using pc::vga::CANVAS_W;
using pc::vga::CELL_H;
using pc::vga::CELL_W;

// A screen of blanks in light grey on black.
std::vector<pc::cell> blank_screen() {
    return std::vector<pc::cell>(pc::SCREEN_W * pc::SCREEN_H, pc::cell{' ', 7});
}

// The dot (dx, dy) of cell (x, y), 0-based, as 0xRRGGBB; the alpha byte
// must be opaque.
uint32_t dot(const canvas& c, int x, int y, int dx, int dy) {
    const uint8_t* p = c.pixels() + ((y * CELL_H + dy) * CANVAS_W + x * CELL_W + dx) * 4;
    EXPECT_EQ(p[3], 255) << "alpha of cell " << x << "," << y;
    return static_cast<uint32_t>(p[0]) << 16 | p[1] << 8 | p[2];
}

TEST(VgaCells, EachCellIsItsGlyphInItsColoursWithTheNinthDotOfTheVga) {
    auto c = std::make_unique<canvas>();  // a megabyte: off the stack
    std::vector<pc::cell> cells = blank_screen();
    struct row {
        unsigned char ch, attr;
        uint32_t fg, bg;
        bool ninth_repeats;
    };
    const row rows[] = {
        {'A', 0x1E, 0xFFFF55, 0x0000AA, false},   // yellow on blue
        {0xC4, 0x07, 0xAAAAAA, 0x000000, true},   // a line-drawing code joins its neighbour
        {0xDB, 0x4F, 0xFFFFFF, 0xAA0000, true},   // the full block: no gap
        {0xDF, 0x02, 0x00AA00, 0x000000, true},   // the last line-drawing code
        {0xB0, 0x0C, 0xFF5555, 0x000000, false},  // a shade, just before them
        {0xE0, 0x0A, 0x55FF55, 0x000000, false},  // alpha, just after them
        {'x', 0xCE, 0xFFFF55, 0xAA0000, false},   // blink set: drawn steady, red behind
    };
    const int n = static_cast<int>(std::size(rows));
    for (int i = 0; i < n; ++i) cells[i] = pc::cell{rows[i].ch, rows[i].attr};
    c->update(cells.data());
    for (int i = 0; i < n; ++i) {
        const row& r = rows[i];
        for (int dy = 0; dy < CELL_H; ++dy) {
            unsigned bits = pc::vga::vga_font[r.ch][dy];
            for (int dx = 0; dx < 8; ++dx)
                ASSERT_EQ(dot(*c, i, 0, dx, dy), (bits & (0x80u >> dx)) ? r.fg : r.bg)
                    << "code " << int(r.ch) << " dot " << dx << "," << dy;
            uint32_t ninth = r.ninth_repeats && (bits & 1) ? r.fg : r.bg;
            ASSERT_EQ(dot(*c, i, 0, 8, dy), ninth) << "code " << int(r.ch) << " row " << dy;
        }
    }
    EXPECT_EQ(dot(*c, 0, 1, 0, 0), 0x000000u);  // a blank
}

TEST(VgaCells, AnUpdateDrawsOnlyTheChangedCellsAndSaysWhere) {
    auto c = std::make_unique<canvas>();
    std::vector<pc::cell> cells = blank_screen();
    pc::vga::rect first = c->update(cells.data());
    EXPECT_EQ(first.x, 0);
    EXPECT_EQ(first.y, 0);
    EXPECT_EQ(first.w, pc::vga::CANVAS_W);  // the first update draws everything
    EXPECT_EQ(first.h, pc::vga::CANVAS_H);
    EXPECT_EQ(c->update(cells.data()).w, 0);  // nothing changed

    cells[2 * pc::SCREEN_W + 10] = pc::cell{0xDB, 0x0F};  // column 11, row 3
    cells[5 * pc::SCREEN_W + 3] = pc::cell{' ', 0x17};    // only the colour: column 4, row 6
    pc::vga::rect r = c->update(cells.data());
    EXPECT_EQ(r.x, 3 * CELL_W);
    EXPECT_EQ(r.y, 2 * CELL_H);
    EXPECT_EQ(r.w, 8 * CELL_W);
    EXPECT_EQ(r.h, 4 * CELL_H);
    EXPECT_EQ(dot(*c, 10, 2, 4, 8), 0xFFFFFFu);
    EXPECT_EQ(dot(*c, 3, 5, 4, 8), 0x0000AAu);
    EXPECT_EQ(c->update(cells.data()).h, 0);
}

}  // namespace
