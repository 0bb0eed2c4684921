// SHAPE: random shapes for new bricks, grown cell by cell, and rotation.
//
// A shape is an array of POSITION_T offsets from the brick's reference point,
// owned by the brick: x grows to the right, y downward. The module only
// computes offsets and knows nothing of the grid. Every shape is connected
// through shared edges, has no cell twice, and after centring every offset of
// a shape of 1 to 9 cells lies within -4..4 in both directions.
#pragma once

#include <cstdint>

#include "engine/stackle.h"

// Fills size offsets (size >= 1) with a new random shape, centred on its mean
// cell (truncated toward zero), and returns the row offset that puts its top
// row at the reference row. Draws one random number per cell after the
// first, in cell order; a one-cell shape draws none.
int create_new_shape(POSITION_T* shape, int16_t size);
// Every (x, y) becomes (y * direction, -x * direction): +1 is a quarter turn
// counter-clockwise on screen, -1 undoes it exactly.
void rotate_shape(POSITION_T* shape, int16_t size, int16_t direction);
