// MAIN_TCX: the table of game variants, the one place that says how the
// three games differ: menu name and key, brick and grid, speed, help,
// hall-of-fame file, screen, tune and animation. Its order is the menu's.
#include "app/main_tcx.h"
#include "decor/decor.h"
#include "pc/pc.h"

// clang-format off
const VARIANT_T variants[] = {
    {.game = SUMBLE, .name = "Sumble", .menu_key = '1', .asks_shape = false,
     .brick_size = 1, .grid_width = 10, .delay = 15, .delay_big = 15,
     .help = sumble_help, .table_file = "sumble.dat", .draw_screen = draw_sumble,
     .origin_x = 47, .score_x = 70, .score_y = 11, .logo = gfx_sumble,
     .tune = s4, .tempo = 17, .animation = animate_scr_sumble},
    {.game = STACKLE, .name = "Stackle", .menu_key = '2', .asks_shape = false,
     .brick_size = 4, .grid_width = 10, .delay = 10, .delay_big = 10,
     .help = stackle_help, .table_file = "stackle.dat", .draw_screen = draw_stackle,
     .origin_x = 39, .score_x = 66, .score_y = 10, .logo = gfx_stackle,
     .tune = s6, .tempo = 11, .animation = animate_scr_stackle},
    {.game = CRAZLE, .name = "Crazle", .menu_key = '3', .asks_shape = true,
     .brick_size = 0, .grid_width = 0, .delay = 10, .delay_big = 15,
     .help = crazle_help, .table_file = "crazle%d%s.dat", .draw_screen = draw_crazle,
     .origin_x = 40, .score_x = 3, .score_y = 10, .logo = gfx_crazle,
     .tune = s5, .tempo = 17, .animation = animate_scr_crazle},
};
// clang-format on

const VARIANT_T& variant_of(GAME_T game) {
    for (const VARIANT_T& v : variants)
        if (v.game == game) return v;
    PC_ASSERT(!"every game has a variant");
    return variants[0];
}

const VARIANT_T* variant_for_key(int key) {
    for (const VARIANT_T& v : variants)
        if (v.menu_key == key) return &v;
    return nullptr;
}
