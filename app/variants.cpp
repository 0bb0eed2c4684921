// MAIN_TCX: the table of game variants, the one place that says how the
// three games differ: menu name and key, brick and grid, speed, help,
// hall-of-fame file, screen, tune and animation. Its order is the menu's.
#include "app/main_tcx.h"
#include "decor/decor.h"
#include "pc/pc.h"

// clang-format off
const VARIANT_T variants[] = {
    {SUMBLE, "Sumble", '1', false, 1, 10, 15, 15, sumble_help, "sumble.dat",
     draw_sumble, 47, 70, 11, gfx_sumble, s4, 17, animate_scr_sumble},
    {STACKLE, "Stackle", '2', false, 4, 10, 10, 10, stackle_help, "stackle.dat",
     draw_stackle, 39, 66, 10, gfx_stackle, s6, 11, animate_scr_stackle},
    {CRAZLE, "Crazle", '3', true, 0, 0, 10, 15, crazle_help, "crazle%d%s.dat",
     draw_crazle, 40, 3, 10, gfx_crazle, s5, 17, animate_scr_crazle},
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
