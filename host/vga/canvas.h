// VGA cells: the PC's 80x25 text screen as the VGA draws it, in 720x400
// RGBA pixels (cells of 9x16 dots), for any front-end that shows pixels (the
// browser's canvas) and for the icon drawing.
//
// Invariants: a cell's ninth dot column repeats its eighth for the
// line-drawing codes 0xC0-0xDF and is background for every other code; the
// foreground is attribute bits 0-3, the background bits 4-6, in the 16 VGA
// colours; the blink bit is drawn steady. Pure code: no window system, no
// browser.
#pragma once

#include <cstdint>

#include "pc/machine.h"

namespace pc::vga {

constexpr int CELL_W = 9;
constexpr int CELL_H = 16;
constexpr int CANVAS_W = SCREEN_W * CELL_W;  // 720
constexpr int CANVAS_H = SCREEN_H * CELL_H;  // 400

// The 16 VGA text colours as 0xRRGGBB.
extern const uint32_t vga_palette[16];

// A pixel rectangle; empty when w == 0.
struct rect {
    int x, y, w, h;
};

class canvas {
public:
    canvas();
    // Draws every cell of cells (SCREEN_H rows of SCREEN_W) that differs
    // from what the pixels show and returns the rectangle holding them all,
    // empty when no cell differs. The first call draws every cell.
    rect update(const cell* cells);
    // RGBA bytes, row by row from the top, CANVAS_W * CANVAS_H pixels.
    const uint8_t* pixels() const { return reinterpret_cast<const uint8_t*>(pixels_); }

private:
    void draw_cell(int x, int y, cell c);

    uint32_t pixels_[CANVAS_W * CANVAS_H];
    cell shown_[SCREEN_W * SCREEN_H];
    bool drawn_ = false;
};

}  // namespace pc::vga
