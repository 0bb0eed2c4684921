// Engine test harness: the rendering hooks recorded as a call log, a
// scripted random source for shapes, and grids written as text pictures.
//
// Pictures have one line per row, top row first, one character per cell:
// '.' an empty cell, a digit a cell holding that value, and (when read back)
// '@' a cell of the falling brick as last drawn.
#pragma once

#include <string>
#include <vector>

#include "engine/stackle.h"
#include "tests/support/test_support.h"

namespace kvengine {

// The hook calls since the last clear_log, as text: "-x,y" for
// m_empty_mesh_pixel, "+x,y=v" for m_put_mesh_pixel, "L" for
// m_line_destroyed, separated by blanks. A put that finds the grid cell not
// yet holding its value adds a test failure, and so does an empty report of
// a cell holding a value unless the put of that cell comes next (a redraw).
std::string log_text();
void clear_log();

// Scripted shapes: create_new_shape draws the given numbers in order, then 1
// for ever (which grows a vertical bar). Installed until unscript_shapes.
void script_shapes(const std::vector<int>& draws);
void unscript_shapes();
// Scripted numbers drawn since script_shapes.
int scripted_draws();

// Seeds the PC's generator so that its next number modulo modulus is value.
void seed_next_value(int modulus, int value);

// Fills the grid from a picture of exactly its size ('.' or a digit).
void load_picture(STACKLE_T* s, const std::string& picture);
// The grid as a picture, with the falling brick's drawn cells as '@'.
std::string picture_of(const STACKLE_T* s);
// Removes the indentation and the blank first and last lines of a raw
// string literal picture.
std::string pic(const std::string& raw);

// One game on the test PC, deleted at the end of the scope; the hook log is
// cleared and the shape source restored to the PC's generator.
class game {
public:
    game(GAME_T variant, int columns, int rows, int brick_size);
    ~game();
    STACKLE_T* operator->() { return &s; }
    STACKLE_T* get() { return &s; }
    std::string picture() const { return picture_of(&s); }

    STACKLE_T s{};

private:
    kvtest::test_pc machine_;
};

}  // namespace kvengine
