// STACKLE: game state, the falling brick, moves and turns, and the settling
// rules (full-row clearing in the block games, the sum rule in Sumble).
//
// Invariant: every cell change is made in grid_map first and then reported
// to a rendering hook; the falling brick's drawn cells (current[0..drawn))
// hold its value in the grid, so settling changes no cell.
#include "engine/stackle.h"

#include <cstdint>
#include <cstdlib>

#include "engine/shape.h"
#include "pc/pc.h"

namespace {

// Memory for the game, or the end of the program.
void* allocate(size_t bytes) {
    void* p = std::malloc(bytes);
    if (!p) pc::out_of_memory();
    return p;
}

bool is_block_game(GAME_T game) { return game == STACKLE || game == CRAZLE; }

// ---- the falling brick -------------------------------------------------------

bool is_current(const BRICK_T* brick, int x, int y) {
    for (int i = 0; i < brick->drawn; ++i)
        if (brick->current[i].x == x && brick->current[i].y == y) return true;
    return false;
}

// Forgets the drawn cells: the next draw_brick erases nothing.
void clear_current(BRICK_T* brick) { brick->drawn = 0; }

// True when every cell of the shape at the reference point lies in the grid
// on an empty cell or on one of the brick's own drawn cells.
bool is_free_space_for_brick(const STACKLE_T* s) {
    const BRICK_T* b = &s->brick;
    for (int i = 0; i < b->shape_size; ++i) {
        const int x = b->x + b->shape[i].x, y = b->y + b->shape[i].y;
        if (x < 0 || x >= s->grid_size_x) return false;
        if (y < 0 || y >= s->grid_size_y) return false;
        if (s->grid_map[x][y] != s->bk_color && !is_current(b, x, y)) return false;
    }
    return true;
}

// Erases the drawn cells, paints the shape at the reference point, then
// remembers the painted cells; a kept cell is erased and painted again.
void draw_brick(STACKLE_T* s) {
    BRICK_T* b = &s->brick;
    for (int i = 0; i < b->drawn; ++i) {
        const int x = b->current[i].x, y = b->current[i].y;
        s->grid_map[x][y] = s->bk_color;
        m_empty_mesh_pixel(s, x, y);
    }
    for (int i = 0; i < b->shape_size; ++i) {
        const int x = b->x + b->shape[i].x, y = b->y + b->shape[i].y;
        s->grid_map[x][y] = b->value;
        m_put_mesh_pixel(s, x, y, b->value);
    }
    for (int i = 0; i < b->shape_size; ++i) {
        b->current[i].x = static_cast<int16_t>(b->x + b->shape[i].x);
        b->current[i].y = static_cast<int16_t>(b->y + b->shape[i].y);
    }
    b->drawn = b->shape_size;
}

// The next brick, its value drawn before its shape, with its top row at row 0
// and its reference point at the middle column. -1, drawing nothing, when it
// has no room.
int create_new_brick(STACKLE_T* s) {
    BRICK_T* b = &s->brick;
    b->value = static_cast<int16_t>(pc::rand() % (is_block_game(s->game) ? 7 : 10));
    b->y = static_cast<int16_t>(create_new_shape(b->shape, b->shape_size));
    b->x = static_cast<int16_t>(s->grid_size_x / 2);
    clear_current(b);
    if (!is_free_space_for_brick(s)) return -1;
    draw_brick(s);
    return 0;
}

// Moves the reference point by (dx, dy) and redraws; 0, or -1 with nothing
// changed when the cells are not free or no brick exists yet.
int shift_brick(STACKLE_T* s, int dx, int dy) {
    if (!s->is_initialized) return -1;
    BRICK_T* b = &s->brick;
    b->x = static_cast<int16_t>(b->x + dx);
    b->y = static_cast<int16_t>(b->y + dy);
    if (is_free_space_for_brick(s)) {
        draw_brick(s);
        return 0;
    }
    b->x = static_cast<int16_t>(b->x - dx);
    b->y = static_cast<int16_t>(b->y - dy);
    return -1;
}

// ---- settling: full rows -------------------------------------------------------

int is_line_full(const STACKLE_T* s, int y) {
    for (int x = 0; x < s->grid_size_x; ++x)
        if (s->grid_map[x][y] == s->bk_color) return 0;
    return 1;
}

// Copies row y - 1 (empty cells for row 0) into row y, redrawing every cell
// left to right; 1 when the copied row was entirely empty.
int copy_upper_line(STACKLE_T* s, int y) {
    int all_empty = 1;
    for (int x = 0; x < s->grid_size_x; ++x) {
        const int value = y > 0 ? s->grid_map[x][y - 1] : s->bk_color;
        s->grid_map[x][y] = value;
        if (value != s->bk_color) {
            m_empty_mesh_pixel(s, x, y);
            m_put_mesh_pixel(s, x, y, value);
            all_empty = 0;
        } else {
            m_empty_mesh_pixel(s, x, y);
        }
    }
    return all_empty;
}

// Shifts the rows from y upward down by one, bottom first, stopping right
// after an empty row has been copied or row 0 has been filled.
void destroy_line(STACKLE_T* s, int y) {
    for (; y >= 0; --y)
        if (copy_upper_line(s, y)) return;
}

// Removes every full row, testing the same row again after each removal;
// returns the number of rows removed.
int check_lines(STACKLE_T* s) {
    int count = 0;
    for (int y = s->grid_size_y - 1; y >= 0; --y) {
        while (is_line_full(s, y)) {
            destroy_line(s, y);
            m_line_destroyed();
            ++count;
        }
    }
    return count;
}

// ---- settling: the sum rule ------------------------------------------------------

// When the last digit of the sum of the two numbers beneath the settled
// number equals it, the three collapse into the lowest cell, holding the
// settled number; 1 then, else 0 with nothing changed. Applied once.
int check_lines_sumble(STACKLE_T* s) {
    const int x = s->brick.x, y = s->brick.y, v = s->brick.value;
    if (y + 2 > s->grid_size_y - 1) return 0;
    const int a = s->grid_map[x][y + 1], b = s->grid_map[x][y + 2];
    const int sum = (a + b) % 10;
    if (sum == s->bk_color || b == s->bk_color || v != sum) return 0;
    s->grid_map[x][y] = s->bk_color;
    s->grid_map[x][y + 1] = s->bk_color;
    s->grid_map[x][y + 2] = v;
    m_empty_mesh_pixel(s, x, y);
    m_empty_mesh_pixel(s, x, y + 1);
    m_put_mesh_pixel(s, x, y + 2, v);
    return 1;
}

}  // namespace

// ---- public operations ------------------------------------------------------------

void t_create_game(STACKLE_T* stackle, GAME_T game, int x_size, int y_size, int brick_size) {
    PC_ASSERT(x_size >= 1 && x_size <= INT16_MAX);
    PC_ASSERT(y_size >= 1 && y_size <= INT16_MAX);
    PC_ASSERT(brick_size >= 1 && brick_size <= 9);
    PC_ASSERT(is_block_game(game) || brick_size == 1);
    stackle->game = game;
    stackle->bk_color = is_block_game(game) ? MESH_BK_COLOR : -1;
    stackle->grid_size_x = static_cast<int16_t>(x_size);
    stackle->grid_size_y = static_cast<int16_t>(y_size);
    stackle->origin_x = 0;
    stackle->origin_y = 0;
    stackle->grid_map = static_cast<int**>(allocate(sizeof(int*) * x_size));
    for (int x = 0; x < x_size; ++x) {
        stackle->grid_map[x] = static_cast<int*>(allocate(sizeof(int) * y_size));
        for (int y = 0; y < y_size; ++y) stackle->grid_map[x][y] = stackle->bk_color;
    }
    stackle->element_size = 1;
    stackle->score = 0;
    BRICK_T* b = &stackle->brick;
    b->shape_size = static_cast<int16_t>(brick_size);
    b->shape = static_cast<POSITION_T*>(allocate(sizeof(POSITION_T) * brick_size));
    b->current = static_cast<POSITION_T*>(allocate(sizeof(POSITION_T) * brick_size));
    clear_current(b);
    stackle->is_initialized = 0;
}

void t_delete_game(STACKLE_T* stackle) {
    if (stackle->grid_map) {
        for (int x = 0; x < stackle->grid_size_x; ++x) std::free(stackle->grid_map[x]);
        std::free(stackle->grid_map);
    }
    std::free(stackle->brick.shape);
    std::free(stackle->brick.current);
    stackle->grid_map = nullptr;
    stackle->brick.shape = nullptr;
    stackle->brick.current = nullptr;
    clear_current(&stackle->brick);
}

int t_go(STACKLE_T* stackle) {
    if (!stackle->is_initialized) {
        const int result = create_new_brick(stackle);
        stackle->is_initialized = 1;
        return result;
    }
    if (t_move_down(stackle) == 0) return 0;
    const int points =
        is_block_game(stackle->game) ? check_lines(stackle) : check_lines_sumble(stackle);
    stackle->score = static_cast<int16_t>(stackle->score + points);
    return create_new_brick(stackle);
}

int t_move_down(STACKLE_T* stackle) { return shift_brick(stackle, 0, 1); }
int t_move_left(STACKLE_T* stackle) { return shift_brick(stackle, -1, 0); }
int t_move_right(STACKLE_T* stackle) { return shift_brick(stackle, 1, 0); }

int t_rotate(STACKLE_T* stackle, int direction) {
    if (!stackle->is_initialized) return -1;
    BRICK_T* b = &stackle->brick;
    if (!is_block_game(stackle->game)) {
        if (b->value != 0) b->value = static_cast<int16_t>(10 - b->value);
        draw_brick(stackle);
        return 0;
    }
    PC_ASSERT(direction == 1 || direction == -1);
    rotate_shape(b->shape, b->shape_size, static_cast<int16_t>(direction));
    if (!is_free_space_for_brick(stackle)) {
        rotate_shape(b->shape, b->shape_size, static_cast<int16_t>(-direction));
        return -1;
    }
    draw_brick(stackle);
    return 0;
}
