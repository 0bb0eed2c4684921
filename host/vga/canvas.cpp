// VGA cells: glyphs from the font table drawn into a pixel buffer, cell by
// cell, only where the cell store differs from what was drawn.
#include "host/vga/canvas.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "host/vga/font.h"

namespace pc::vga {

const uint32_t vga_palette[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

namespace {

// 0xRRGGBB as the four bytes R, G, B, 255 in memory (little-endian).
uint32_t rgba(uint32_t rgb) {
    return 0xFF000000u | (rgb & 0xFF) << 16 | (rgb & 0xFF00) | (rgb >> 16 & 0xFF);
}

bool repeats_ninth_dot(unsigned char ch) { return ch >= 0xC0 && ch <= 0xDF; }

}  // namespace

canvas::canvas() {
    std::fill(std::begin(pixels_), std::end(pixels_), rgba(0));
    std::memset(shown_, 0, sizeof shown_);
}

void canvas::draw_cell(int x, int y, cell c) {
    uint32_t fg = rgba(vga_palette[c.attr & 0x0F]);
    uint32_t bg = rgba(vga_palette[(c.attr >> 4) & 0x07]);
    const unsigned char* glyph = vga_font[c.ch];
    bool ninth = repeats_ninth_dot(c.ch);
    uint32_t* row = pixels_ + y * CELL_H * CANVAS_W + x * CELL_W;
    for (int r = 0; r < CELL_H; ++r, row += CANVAS_W) {
        unsigned bits = glyph[r];
        for (int d = 0; d < 8; ++d) row[d] = (bits & (0x80u >> d)) ? fg : bg;
        row[8] = ninth && (bits & 1) ? fg : bg;
    }
}

rect canvas::update(const cell* cells) {
    int x0 = SCREEN_W, y0 = SCREEN_H, x1 = -1, y1 = -1;
    for (int y = 0; y < SCREEN_H; ++y)
        for (int x = 0; x < SCREEN_W; ++x) {
            cell c = cells[y * SCREEN_W + x];
            cell& s = shown_[y * SCREEN_W + x];
            if (drawn_ && s.ch == c.ch && s.attr == c.attr) continue;
            draw_cell(x, y, c);
            s = c;
            x0 = std::min(x0, x);
            x1 = std::max(x1, x);
            y0 = std::min(y0, y);
            y1 = std::max(y1, y);
        }
    drawn_ = true;
    if (x1 < 0) return rect{0, 0, 0, 0};
    return rect{x0 * CELL_W, y0 * CELL_H, (x1 - x0 + 1) * CELL_W, (y1 - y0 + 1) * CELL_H};
}

}  // namespace pc::vga
