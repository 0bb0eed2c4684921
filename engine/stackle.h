// STACKLE: the game engine. The playfield grid and the falling brick of all
// three games, one step of play per t_go, and the player's moves.
//
// The engine never draws: after changing a grid cell it reports the change to
// the rendering hooks that the application supplies. Grid coordinates: (0, 0)
// is the top-left cell, x to the right, y downward; grid_map[x][y]. The
// falling brick's cells are in the grid too, holding its value.
// Results: 0 done, -1 refused (nothing changed) or no room for a new brick.
// Every move and turn is refused until the first t_go has created a brick.
// Errors: sizes out of range are assertions; exhausted memory in
// t_create_game prints "No memory space left" and ends the program with
// status -1.
#pragma once

#include <cstdint>

enum GAME_T : int16_t { STACKLE = 0, CRAZLE = 1, SUMBLE = 2 };

// The empty cell of the block games: a colour index that the rendering hooks
// are never asked to paint. Sumble's empty cell is -1.
constexpr int MESH_BK_COLOR = 7;

typedef struct {
    int16_t x;  // column, grows to the right
    int16_t y;  // row, grows downward
} POSITION_T;

typedef struct {
    int16_t x, y;         // grid cell of the reference point
    int16_t value;        // colour index 0-6 (block games) or digit 0-9 (Sumble)
    POSITION_T* shape;    // shape_size offsets from the reference point
    POSITION_T* current;  // the grid cells occupied when last drawn
    int16_t shape_size;   // cells of every brick of the game, 1-9
    int16_t drawn;        // how many entries of current are valid (0: not drawn)
} BRICK_T;

typedef struct {
    GAME_T game;
    int16_t grid_size_x, grid_size_y;  // columns, rows
    int16_t origin_x, origin_y;        // screen position of the playfield (hooks only)
    int** grid_map;                    // grid_size_x columns of grid_size_y cells
    int16_t bk_color;                  // empty cell: MESH_BK_COLOR in the block games, -1 in Sumble
    int16_t element_size;              // scale on screen, always 1
    BRICK_T brick;
    int16_t score;
    int16_t is_initialized;  // 0 until the first brick exists
    int16_t is_paused;       // not used by the engine
} STACKLE_T;

// An empty grid of x_size columns by y_size rows (1..32767 each) and no brick
// yet; brick_size is 1..9 (1 in Sumble).
void t_create_game(STACKLE_T* stackle, GAME_T game, int x_size, int y_size, int brick_size);
// Frees the grid and the brick arrays and sets their pointers to null; game,
// the sizes, brick.shape_size and score stay readable. Safe to call twice.
void t_delete_game(STACKLE_T* stackle);
// One step: the first call only creates the first brick; later calls let it
// fall one row, or settle it, add the game's rule to score and bring the next
// brick. -1 when the new brick has no room (game over; it is not drawn).
int t_go(STACKLE_T* stackle);
int t_move_down(STACKLE_T* stackle);
int t_move_left(STACKLE_T* stackle);
int t_move_right(STACKLE_T* stackle);
// Block games: a quarter turn about the reference point (+1 counter-clockwise
// on screen, -1 clockwise), with no wall kick. Sumble: the digit becomes its
// complement to ten (0 and 5 stay) and direction is not used.
int t_rotate(STACKLE_T* stackle, int direction);

// ---- rendering hooks, supplied by the application ----
void m_put_mesh_pixel(STACKLE_T* stackle, int x, int y, int color);
void m_empty_mesh_pixel(STACKLE_T* stackle, int x, int y);
void m_line_destroyed(void);
