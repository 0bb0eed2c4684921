// SHAPE: random shapes grown cell by cell, centring and rotation.
//
// While a shape grows only its first n cells (those already placed) are
// looked at, and cell 0 stays at (0, 0) until the shape is centred.
#include "engine/shape.h"

#include "engine/shape_testing.h"
#include "pc/pc.h"

namespace {

int (*random_source)() = pc::rand;

// The columns spanned by the first n cells; 0 when n is 0.
int get_shape_width(const POSITION_T* shape, int n) {
    if (n == 0) return 0;
    int min_x = 0, max_x = 0;
    for (int i = 0; i < n; ++i) {
        if (shape[i].x < min_x) min_x = shape[i].x;
        if (shape[i].x > max_x) max_x = shape[i].x;
    }
    return max_x - min_x + 1;
}

// The leftmost column of the first n cells, never above 0.
int get_shape_min_x(const POSITION_T* shape, int n) {
    int min_x = 0;
    for (int i = 0; i < n; ++i)
        if (shape[i].x < min_x) min_x = shape[i].x;
    return min_x;
}

// The row below which a new cell in column x goes: the lowest row of column
// x, or one above the lowest row of column x + 1, whichever is lower; -1 when
// neither column has a cell.
int get_shape_max_y(const POSITION_T* shape, int n, int x) {
    int max_y = -1;
    for (int i = 0; i < n; ++i) {
        if (shape[i].x == x && shape[i].y > max_y) max_y = shape[i].y;
        if (shape[i].x == x + 1 && shape[i].y - 1 > max_y) max_y = shape[i].y - 1;
    }
    return max_y;
}

// Moves the mean cell (each coordinate truncated toward zero) to (0, 0) and
// returns the row offset subtracted from every cell.
int centre_shape(POSITION_T* shape, int n) {
    int sum_x = 0, sum_y = 0;
    for (int i = 0; i < n; ++i) {
        sum_x += shape[i].x;
        sum_y += shape[i].y;
    }
    const int cx = sum_x / n, cy = sum_y / n;
    for (int i = 0; i < n; ++i) {
        shape[i].x = static_cast<int16_t>(shape[i].x - cx);
        shape[i].y = static_cast<int16_t>(shape[i].y - cy);
    }
    return cy;
}

}  // namespace

void shape_set_random_source(int (*source)()) { random_source = source ? source : pc::rand; }

int create_new_shape(POSITION_T* shape, int16_t size) {
    shape[0] = POSITION_T{0, 0};
    for (int i = 1; i < size; ++i) {
        const int w = get_shape_width(shape, i);
        const int r = random_source() % (w + 2);
        const int x = get_shape_min_x(shape, i) + r - 1;
        const int y = get_shape_max_y(shape, i, x) + 1;
        shape[i] = POSITION_T{static_cast<int16_t>(x), static_cast<int16_t>(y)};
    }
    return centre_shape(shape, size);
}

void rotate_shape(POSITION_T* shape, int16_t size, int16_t direction) {
    for (int i = 0; i < size; ++i) {
        const int x = shape[i].x, y = shape[i].y;
        shape[i] =
            POSITION_T{static_cast<int16_t>(y * direction), static_cast<int16_t>(-x * direction)};
    }
}
