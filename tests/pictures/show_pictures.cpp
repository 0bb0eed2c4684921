// show_pictures: draws pictures of the catalogue with the game's own box
// drawer onto the in-memory PC screen and prints them as UTF-8 with
// 256-colour escapes in the colours the game gives them on such a terminal,
// so the art can be looked at with cat or in a terminal.
// Whole screens are the program's to show: kvirbel-sim --screen-at T
// --attrs prints them as the game draws them.
//
// Usage: show_pictures NAME... | all. A name may omit its "gfx_" prefix.
#include <cstdio>
#include <string>
#include <vector>

#include "decor/decor.h"
#include "host/term/look.h"
#include "pc/cp437.h"
#include "pc/machine.h"
#include "pc/pc.h"
#include "tui/tui_tc.h"

namespace {

// Prints rows 1 to rows of the screen, each cell in its colours.
void print_rows(int rows) {
    for (int y = 1; y <= rows; ++y) {
        std::string line;
        int attr = -1;
        for (int x = 1; x <= pc::SCREEN_W; ++x) {
            pc::cell c = pc::screen_at(x, y);
            if (c.attr != attr) {
                attr = c.attr;
                pc::term::cell_style s =
                    pc::term::style_of(c.attr, pc::term::colour_mode::xterm256);
                line += "\x1b[38;5;" + std::to_string(s.fg) + ";48;5;" + std::to_string(s.bg) + "m";
            }
            char u[4];
            int n = pc::cp437_to_utf8(c.ch, u);
            line.append(u, static_cast<size_t>(n));
        }
        std::printf("%s\x1b[0m\n", line.c_str());
    }
}

// Draws the picture on a blank light grey screen, as the game draws it.
bool show_one(const std::string& name) {
    const char* pic = gfx_find(name.c_str());
    if (!pic) return false;
    pc::reset_machine();
    tui_draw_box(1, 1, 7, 0, pic, FALSE);
    int width, lines;
    tui_text_size(&width, &lines, pic);
    print_rows(lines);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) {
        std::fprintf(stderr,
                     "usage: show_pictures NAME...|all\n"
                     "(whole screens: kvirbel-sim --screen-at TICK --attrs)\n");
        return 2;
    }
    if (args.size() == 1 && args[0] == "all") {
        args.clear();
        for (int i = 0; i < GFX_PICTURE_COUNT; ++i) args.emplace_back(gfx_pictures[i].name);
    }
    for (const std::string& a : args) {
        if (!show_one(a)) {
            std::fprintf(stderr, "show_pictures: no picture named %s\n", a.c_str());
            return 1;
        }
    }
    return 0;
}
