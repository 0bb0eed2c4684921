// The picture tools: show_pictures prints each cell of a picture in the
// colours the terminal edition gives that cell on a 256-colour terminal, no
// table of its own; docs/make_pictures.sh without Python's imaging library
// says what to install instead of failing inside Python.
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <set>
#include <string>
#include <utility>

#include "decor/decor.h"
#include "host/term/look.h"
#include "pc/machine.h"
#include "tests/support/terminal.h"
#include "tests/support/test_support.h"
#include "tui/tui_tc.h"

namespace {

using colours = std::set<std::pair<int, int>>;

// The foreground and background numbers of every escape that show_pictures
// prints for the picture.
colours printed(const std::string& name) {
    std::string out = kvtest::shell(KV_SHOW_PICTURES " " + name);
    colours seen;
    std::regex sgr("\x1b\\[38;5;([0-9]+);48;5;([0-9]+)m");
    for (std::sregex_iterator i(out.begin(), out.end(), sgr), end; i != end; ++i)
        seen.insert({std::stoi((*i)[1]), std::stoi((*i)[2])});
    return seen;
}

// What the terminal edition sends for the cells the picture covers.
colours game_colours(const char* name) {
    pc::reset_machine();
    tui_draw_box(1, 1, 7, 0, gfx_find(name), FALSE);
    colours seen;
    for (int y = 1; y <= pc::SCREEN_H; ++y)
        for (int x = 1; x <= pc::SCREEN_W; ++x) {
            pc::term::cell_style s =
                pc::term::style_of(pc::screen_at(x, y).attr, pc::term::colour_mode::xterm256);
            seen.insert({s.fg, s.bg});
        }
    return seen;
}

TEST(ShowPictures, UsesTheGamesColours) {
    // Brown, light grey and dark grey are where the terminals' palettes differ.
    for (const char* name : {"gfx_owl_02", "gfx_bird_06", "gfx_bee_04", "gfx_witch_01"})
        EXPECT_EQ(printed(name), game_colours(name)) << name;
}

TEST(MakePictures, WithoutPillowSaysWhatToInstall) {
    kvtest::scratch_dir dir;
    // A PIL that cannot be imported stands in for a machine without it.
    std::string fake = dir.path() + "/PIL";
    ASSERT_EQ(
        std::system(("mkdir " + kvtest::shell_quote(fake) + " && echo 'raise ImportError' > " +
                     kvtest::shell_quote(fake + "/__init__.py"))
                        .c_str()),
        0);
    int status = 0;
    std::string err = kvtest::shell(
        "PYTHONPATH=" + kvtest::shell_quote(dir.path()) + " " +
            kvtest::shell_quote(std::string(KV_SOURCE_DIR) + "/docs/make_pictures.sh") + " " +
            kvtest::shell_quote(dir.path() + "/no-sim") + " 2>&1",
        &status);
    EXPECT_EQ(status, 1);
    EXPECT_NE(err.find("python3-pil"), std::string::npos) << err;
    EXPECT_NE(err.find("apt-get install"), std::string::npos) << err;
    EXPECT_EQ(err.find("Traceback"), std::string::npos) << err;
}

}  // namespace
