// SHAPE: random shapes for new bricks, grown cell by cell, and rotation.
// Offsets are from the brick's reference point: x to the right, y downward.
#pragma once

#include <cstdint>

#include "engine/stackle.h"

// Fills size offsets with a new random shape, centred on its mean cell, and
// returns the row offset that puts its top row at the reference row. Draws
// one random number per cell after the first.
int create_new_shape(POSITION_T* shape, int16_t size);
// Every (x, y) becomes (y * direction, -x * direction); -1 undoes +1 exactly.
void rotate_shape(POSITION_T* shape, int16_t size, int16_t direction);
