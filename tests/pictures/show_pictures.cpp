// show_pictures: draws a picture, or a screen's composition of pictures,
// onto the in-memory PC screen and prints it as UTF-8 with 256-colour
// escapes, so the art can be looked at with cat or in a terminal.
//
// Usage: show_pictures NAME... | menu | stackle | sumble | crazle | goodbye
// | all. Only the rows the drawing touched are printed; the screen starts
// blank in light grey on black, as the game's cleared screen does.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "decor/decor.h"
#include "pc/cp437.h"
#include "pc/machine.h"
#include "pc/pc.h"

namespace {

struct named {
    const char* name;
    const char* const* pic;
};

const named catalogue[] = {
    {"kvirbel", &gfx_kvirbel},     {"stackle", &gfx_stackle},     {"sumble", &gfx_sumble},
    {"crazle", &gfx_crazle},       {"bird_03", &gfx_bird_03},     {"bird_06", &gfx_bird_06},
    {"bird_08", &gfx_bird_08},     {"bird_09", &gfx_bird_09},     {"bird_10", &gfx_bird_10},
    {"bird_11", &gfx_bird_11},     {"owl_02", &gfx_owl_02},       {"owl_03", &gfx_owl_03},
    {"owl_04", &gfx_owl_04},       {"mush_01", &gfx_mush_01},     {"witch_01", &gfx_witch_01},
    {"rabbit_01", &gfx_rabbit_01}, {"rabbit_02", &gfx_rabbit_02}, {"rabbit_03", &gfx_rabbit_03},
    {"rabbit_031", &gfx_rabbit_031}, {"rabbit_04", &gfx_rabbit_04}, {"rabbit_041", &gfx_rabbit_041},
    {"rabbit_05", &gfx_rabbit_05}, {"plant_03", &gfx_plant_03},   {"plant_04", &gfx_plant_04},
    {"butter_02", &gfx_butter_02}, {"butter_03", &gfx_butter_03}, {"bee_01", &gfx_bee_01},
    {"bee_02", &gfx_bee_02},       {"bee_04", &gfx_bee_04},       {"spray_01", &gfx_spray_01},
    {"spray_02", &gfx_spray_02},
};

// The xterm 256-colour index of each PC colour.
const int ansi[16] = {16, 19, 34, 37, 124, 127, 136, 250, 244, 63, 83, 87, 203, 207, 227, 231};

int top_row = 26;
int bottom_row = 0;

// Draws coloured text with its top-left cell at (x, y), each line padded
// with blanks to the text's width, starting in light grey on black.
void draw(int x, int y, const char* t) {
    int width = 0, len = 0;
    for (const char* p = t; *p; ++p) {
        if (*p == 1) {
            if (!*++p) break;
        } else if (*p == '\n') {
            len = 0;
        } else if (++len > width) {
            width = len;
        }
    }
    pc::textattr(7);
    int row = y;
    while (true) {
        pc::gotoxy(x, row);
        int n = 0;
        for (; *t && *t != '\n'; ++t) {
            if (*t == 1) {
                if (!*++t) break;
                pc::textattr(static_cast<unsigned char>(*t));
            } else {
                pc::putch(static_cast<unsigned char>(*t));
                ++n;
            }
        }
        for (; n < width; ++n) pc::putch(' ');
        if (row < top_row) top_row = row;
        if (row > bottom_row) bottom_row = row;
        if (*t != '\n') break;
        ++t;
        ++row;
    }
}

void text(int x, int y, int colour, const char* s) {
    pc::textattr(colour);
    pc::gotoxy(x, y);
    for (; *s; ++s) pc::putch(static_cast<unsigned char>(*s));
    if (y < top_row) top_row = y;
    if (y > bottom_row) bottom_row = y;
}

void repeat(int x, int y, int colour, char c, int n) {
    std::string s(static_cast<size_t>(n), c);
    text(x, y, colour, s.c_str());
}

void menu() {
    draw(15, 1, gfx_kvirbel);
    repeat(23, 14, 6, '=', 34);
    draw(5, 12, gfx_bird_08);
    draw(13, 9, gfx_bird_10);
    draw(57, 9, gfx_bird_11);
    draw(67, 12, gfx_bird_09);
    text(54, 15, 6, sig_birds);
    text(17, 22, 10, author_credit);
}

void frame(int ox, int w) {
    std::string side = "|" + std::string(static_cast<size_t>(w), ' ') + "|";
    for (int r = 0; r < 20; ++r) text(ox - 1, 3 + r, 13, side.c_str());
    std::string bottom = "+" + std::string(static_cast<size_t>(w), '-') + "+";
    text(ox - 1, 23, 13, bottom.c_str());
}

void sumble() {
    draw(1, 1, gfx_sumble);
    frame(47, 20);
    draw(69, 19, gfx_mush_01);
    draw(6, 8, gfx_witch_01);
    text(5, 23, 8, sig_witch);
    draw(35, 7, gfx_owl_03);
    draw(70, 3, gfx_owl_02);
}

void stackle() {
    draw(1, 1, gfx_stackle);
    frame(39, 20);
    repeat(12, 11, 6, '=', 15);
    draw(4, 9, gfx_bird_08);
    draw(27, 9, gfx_bird_09);
    draw(17, 8, gfx_bird_06);
    repeat(2, 23, 10, ',', 22);
    draw(2, 18, gfx_rabbit_01);
    draw(26, 18, gfx_rabbit_02);
    draw(12, 19, gfx_rabbit_03);
    draw(22, 19, gfx_rabbit_04);
    text(2, 24, 6, sig_rabbits);
    draw(62, 1, gfx_bird_03);
    draw(62, 18, gfx_rabbit_05);
}

void crazle() {
    draw(1, 1, gfx_crazle);
    frame(40, 20);
    draw(2, 16, gfx_plant_03);
    draw(63, 3, gfx_butter_02);
    draw(68, 8, gfx_butter_03);
    draw(62, 17, gfx_plant_04);
    draw(16, 10, gfx_bee_02);
}

void goodbye() {
    draw(5, 3, gfx_bird_06);     text(5, 7, 6, sig_bird_06);
    draw(22, 3, gfx_owl_03);     text(20, 7, 6, sig_owl_03);
    draw(37, 3, gfx_owl_02);     text(44, 7, 6, sig_owl_02);
    draw(55, 1, gfx_bird_03);    text(55, 5, 6, sig_bird_03);
    draw(55, 9, gfx_butter_02);  text(63, 13, 15, sig_butter_02);
    draw(68, 12, gfx_butter_03); text(77, 16, 1, sig_butter_03);
    draw(58, 17, gfx_rabbit_05); text(58, 23, 4, sig_rabbit_05);
    draw(42, 18, gfx_mush_01);   text(52, 22, 2, sig_mush_01);
    draw(30, 17, gfx_bee_02);    text(35, 21, 8, sig_bee_02);
    draw(16, 18, gfx_bee_04);    text(28, 23, 8, sig_bee_04);
    draw(4, 11, gfx_spray_01);
    draw(13, 9, gfx_spray_02);
    text(1, 21, 7, sig_spray);
    text(71, 24, 8, "ver 1.0.1");
}

void print_screen() {
    for (int y = top_row; y <= bottom_row; ++y) {
        std::string line;
        int attr = -1;
        for (int x = 1; x <= pc::SCREEN_W; ++x) {
            pc::cell c = pc::screen_at(x, y);
            if (c.attr != attr) {
                attr = c.attr;
                line += "\x1b[38;5;" + std::to_string(ansi[attr & 15]) + ";48;5;" +
                        std::to_string(ansi[(attr >> 4) & 7]) + "m";
            }
            char u[4];
            int n = pc::cp437_to_utf8(c.ch, u);
            line.append(u, static_cast<size_t>(n));
        }
        std::printf("%s\x1b[0m\n", line.c_str());
    }
    top_row = 26;
    bottom_row = 0;
}

bool show_one(const std::string& what) {
    pc::reset_machine();
    if (what == "menu") menu();
    else if (what == "sumble") sumble();
    else if (what == "stackle") stackle();
    else if (what == "crazle") crazle();
    else if (what == "goodbye") goodbye();
    else {
        const named* found = nullptr;
        for (const named& n : catalogue)
            if (what == n.name || what == std::string("gfx_") + n.name) found = &n;
        if (!found) return false;
        draw(1, 1, *found->pic);
    }
    print_screen();
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) {
        std::fprintf(stderr, "usage: show_pictures NAME...|menu|sumble|stackle|crazle|goodbye|all\n");
        return 2;
    }
    if (args.size() == 1 && args[0] == "all") {
        args.clear();
        for (const named& n : catalogue) args.emplace_back(n.name);
    }
    for (const std::string& a : args) {
        if (!show_one(a)) {
            std::fprintf(stderr, "show_pictures: no picture or screen named %s\n", a.c_str());
            return 1;
        }
    }
    return 0;
}
