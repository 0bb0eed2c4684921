// The goodbye screen: the Good Bye box covers only blank cells of the
// gallery, so no picture, signature or the version lies hidden under it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/main_tcx.h"
#include "pc/machine.h"
#include "pc/pc.h"
#include "tests/support/test_support.h"

namespace {

std::vector<pc::cell> cells() {
    const pc::cell* c = pc::screen_cells();
    return {c, c + pc::SCREEN_W * pc::SCREEN_H};
}

TEST(Goodbye, TheGoodByeBoxCoversNoPartOfTheGallery) {
    kvtest::test_pc machine;
    mainw = tui_create_win(1, 1, 80, 25, 7, 0, ' ');
    std::vector<pc::cell> with_box;
    machine.on_idle = [&](int32_t t) {
        if (t == 3) with_box = cells();
        if (t == 5) kvtest::type(" ");
    };
    draw_goodbye();
    std::vector<pc::cell> gallery = cells();  // the box gave back what it covered
    ASSERT_FALSE(with_box.empty());
    int covered = 0;
    std::string hidden;
    for (size_t i = 0; i < gallery.size(); ++i) {
        if (i / pc::SCREEN_W == pc::SCREEN_H - 1) continue;  // the ticker's row
        bool boxed = with_box[i].ch != gallery[i].ch || with_box[i].attr != gallery[i].attr;
        if (!boxed) continue;
        ++covered;
        if (gallery[i].ch != ' ' && gallery[i].ch != 0 && hidden.empty())
            hidden = "column " + std::to_string(i % pc::SCREEN_W + 1) + ", row " +
                     std::to_string(i / pc::SCREEN_W + 1);
    }
    EXPECT_GT(covered, 3 * 10);  // the box was there
    EXPECT_EQ(hidden, "") << "the Good Bye box hides a drawn cell of the gallery";
    tui_delete_win(mainw);
    mainw = nullptr;
}

}  // namespace
