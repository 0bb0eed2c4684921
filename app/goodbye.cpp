// MAIN_TCX: the goodbye screen: a gallery of the program's pictures with
// their artists' signatures, the version and a farewell message. Row 25
// keeps the credits ticker.
#include "app/main_tcx.h"
#include "decor/decor.h"
#include "version.h"

namespace {

struct gallery_item {
    int x, y, color;
    const char* const* text;
};

// In drawing order; a later item overwrites an earlier one where they meet.
const gallery_item gallery[] = {
    {5, 3, 7, &gfx_bird_06},      {5, 7, 6, &sig_bird_06},     {22, 3, 7, &gfx_owl_03},
    {20, 7, 6, &sig_owl_03},      {37, 3, 7, &gfx_owl_02},     {44, 7, 6, &sig_owl_02},
    {55, 1, 7, &gfx_bird_03},     {55, 5, 6, &sig_bird_03},    {55, 9, 7, &gfx_butter_02},
    {63, 13, 15, &sig_butter_02}, {68, 12, 7, &gfx_butter_03}, {77, 16, 1, &sig_butter_03},
    {58, 17, 7, &gfx_rabbit_05},  {58, 23, 4, &sig_rabbit_05}, {42, 18, 7, &gfx_mush_01},
    {52, 22, 2, &sig_mush_01},    {30, 17, 7, &gfx_bee_02},    {35, 21, 8, &sig_bee_02},
    {16, 18, 7, &gfx_bee_04},     {28, 23, 8, &sig_bee_04},    {4, 11, 7, &gfx_spray_01},
    {13, 9, 7, &gfx_spray_02},    {1, 21, 7, &sig_spray},
};

const char* const version_text = "ver " KV_VERSION;

}  // namespace

void draw_goodbye(void) {
    tui_cls_win(mainw, FALSE);
    for (const gallery_item& item : gallery)
        tui_draw_box(item.x, item.y, item.color, 0, *item.text, FALSE);
    tui_draw_box(71, 24, 8, 0, version_text, FALSE);
    tui_message("\n\x01\x0fGood Bye\n", DIALOG_COLOR, DIALOG_BK_COLOR);
}
