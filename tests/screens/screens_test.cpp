// Golden screens: the whole program runs on the simulated PC with a short key
// script, and the screen it shows at one tick (text and attributes) is
// compared with a committed file in tests/golden/. Each case also states
// why its screen is right: where the boxes stand, which columns hold the
// frame, which colours the texts have, and that the status line outside
// the ticker field stays untouched.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/test_support.h"
#include "version.h"

namespace {

constexpr int dialog_attr = 11;  // light cyan on black
constexpr int text_attr = 15;    // white on black
constexpr int plain_attr = 7;    // light grey on black, the cleared screen
constexpr int frame_attr = 13;   // the playfield frame, light magenta

// The first screen printed by kvirbel-sim --attrs, cell by cell.
struct screen {
    std::vector<std::u32string> rows;     // 25 rows of 80 glyphs
    std::vector<std::vector<int>> attrs;  // 25 rows of 80 attributes

    char32_t at(int x, int y) const { return rows.at(y - 1).at(x - 1); }
    int attr(int x, int y) const { return attrs.at(y - 1).at(x - 1); }
    std::u32string text(int x, int y, size_t n) const { return rows.at(y - 1).substr(x - 1, n); }
};

std::vector<int> decode_attrs(const std::string& hex) {
    std::vector<int> out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

using kvtest::decode_utf8;
using kvtest::lines_of;

// Parses the screen printed after the line "screen tick=<tick>".
screen parse_screen(const std::string& out, int tick) {
    auto lines = lines_of(out);
    screen s;
    for (size_t i = 0; i + 51 < lines.size(); ++i) {
        if (lines[i] != "screen tick=" + std::to_string(tick)) continue;
        for (size_t r = 0; r < 25; ++r) {
            s.rows.push_back(decode_utf8(lines[i + 1 + r]));
            s.attrs.push_back(decode_attrs(lines[i + 27 + r]));
        }
        break;
    }
    return s;
}

std::u32string wide(const std::string& ascii) { return std::u32string(ascii.begin(), ascii.end()); }

// Text at (x, y), every character in attribute a.
void expect_text(const screen& s, int x, int y, const std::string& text, int a) {
    EXPECT_EQ(s.text(x, y, text.size()), wide(text)) << "text at " << x << "," << y;
    for (size_t i = 0; i < text.size(); ++i)
        EXPECT_EQ(s.attr(x + static_cast<int>(i), y), a) << "attribute at " << x + i << "," << y;
}

// A dialog box w x h with its top-left corner at (x, y): "+-...-+" above and
// below, "|" on both sides, the frame and its inner margin light cyan.
void expect_box(const screen& s, int x, int y, int w, int h) {
    std::string edge = "+" + std::string(static_cast<size_t>(w - 2), '-') + "+";
    expect_text(s, x, y, edge, dialog_attr);
    expect_text(s, x, y + h - 1, edge, dialog_attr);
    for (int r = y + 1; r < y + h - 1; ++r) {
        expect_text(s, x, r, "| ", dialog_attr);
        expect_text(s, x + w - 2, r, " |", dialog_attr);
    }
}

// The playfield frame: sides in columns left and right on rows 3 to 22,
// the bottom edge "+---+" on row 23, all light magenta.
void expect_playfield_frame(const screen& s, int left, int right) {
    for (int y = 3; y <= 22; ++y) {
        EXPECT_EQ(s.at(left, y), U'|') << "row " << y;
        EXPECT_EQ(s.at(right, y), U'|') << "row " << y;
        EXPECT_EQ(s.attr(left, y), frame_attr);
        EXPECT_EQ(s.attr(right, y), frame_attr);
    }
    expect_text(s, left, 23, "+" + std::string(static_cast<size_t>(right - left - 1), '-') + "+",
                frame_attr);
    EXPECT_NE(s.at(left, 2), U'+') << "the playfield has no top edge";
}

// The status panel at (x, y): the score and the three key hints in white.
void expect_panel(const screen& s, int x, int y, const std::string& score) {
    expect_text(s, x, y, "Score: " + score, text_attr);
    expect_text(s, x, y + 2, "Pause .. P", text_attr);
    expect_text(s, x, y + 3, "Quit  .. Q", text_attr);
    expect_text(s, x, y + 4, "Help  .. H", text_attr);
}

// Row 25 belongs to the ticker: outside its field (columns 5 to 74) no
// screen ever writes a thing.
void expect_status_line_untouched(const screen& s) {
    for (int x : {1, 2, 3, 4, 75, 76, 77, 78, 79, 80}) {
        EXPECT_EQ(s.at(x, 25), U' ') << "column " << x;
        EXPECT_EQ(s.attr(x, 25), plain_attr) << "column " << x;
    }
}

// ---- the cases -----------------------------------------------------------------

void check_menu_sound_on(const screen& s) {
    expect_box(s, 31, 6, 18, 13);
    expect_text(s, 34, 8, "1) Sumble", text_attr);
    expect_text(s, 34, 14, "S) Sound: on ", text_attr);
    expect_text(s, 34, 16, "Q) Quit", text_attr);
    expect_text(s, 23, 14, "========", 6);  // the branch on both sides of the box
    expect_text(s, 49, 14, "========", 6);
}

void check_menu_sound_off(const screen& s) {
    expect_box(s, 30, 6, 19, 13);
    expect_text(s, 33, 8, "1) Sumble", text_attr);
    expect_text(s, 33, 14, "S) Sound: off ", text_attr);
    expect_text(s, 49, 14, "========", 6);
}

void check_brick_size(const screen& s) {
    expect_box(s, 28, 10, 24, 5);
    expect_text(s, 30, 12, " Brick size? (1..9) ", text_attr);
}

void check_grid_question(const screen& s) {
    expect_box(s, 20, 10, 39, 5);
    expect_text(s, 22, 12, " (S)tandard grid or (D)ouble wide? ", text_attr);
}

void check_start_message(const screen& s) {
    expect_box(s, 26, 10, 28, 5);
    expect_text(s, 28, 12, " Press any key to start ", text_attr);
    // the box covers the left side of the playfield frame on rows 10 to 14
    for (int y : {3, 9, 15, 22}) EXPECT_EQ(s.at(38, y), U'|') << "row " << y;
    for (int y = 3; y <= 22; ++y) EXPECT_EQ(s.at(59, y), U'|') << "row " << y;
}

void check_pause(const screen& s) {
    expect_box(s, 35, 10, 10, 5);
    expect_text(s, 35, 11, "|        |", dialog_attr);
    expect_text(s, 37, 12, "Paused", text_attr);
    expect_text(s, 43, 12, " |", dialog_attr);
}

void check_game_over(const screen& s) {
    expect_box(s, 33, 10, 13, 5);
    expect_text(s, 35, 12, "GAME OVER", text_attr);
}

void check_quit_confirm(const screen& s) {
    expect_box(s, 30, 10, 20, 5);
    expect_text(s, 32, 12, "Quit game? (Y/N)", text_attr);
}

void check_help_sumble(const screen& s) {
    expect_box(s, 16, 6, 48, 13);
    expect_text(s, 18, 8, "The target of Sumble game is to put number", text_attr);
    expect_text(s, 18, 15, "change value of falling number as to be", text_attr);
}

void check_help_stackle(const screen& s) {
    expect_box(s, 12, 7, 56, 10);
    expect_text(s, 14, 9, "The target of Stackle game is to fill and clear", text_attr);
    expect_text(s, 14, 14, "For control of falling objects use arrows.", text_attr);
}

void check_help_crazle(const screen& s) {
    expect_box(s, 12, 7, 56, 10);
    expect_text(s, 14, 9, "The target of Crazle game is to fill and clear", text_attr);
}

void check_name_input(const screen& s) {
    expect_box(s, 26, 9, 27, 6);
    expect_text(s, 28, 11, "Please enter your name:", text_attr);
    expect_text(s, 28, 12, "Ada", text_attr);
    expect_text(s, 31, 12, std::string(20, ' '), text_attr);  // the white of the message goes on
    expect_text(s, 51, 12, " |", dialog_attr);
}

void check_hall_of_fame(const screen& s) {
    expect_box(s, 19, 6, 42, 13);
    expect_text(s, 21, 8, " - - - = = = Hall Of Fame = = = - - - ", text_attr);
    expect_text(s, 21, 10, " 1.", text_attr);
    expect_text(s, 24, 10, " Ada        . . . . . . . . .    1 ", 14);
    const int place_attrs[] = {13, 12, 11, 10};
    for (int i = 0; i < 4; ++i) {
        expect_text(s, 22, 11 + i, std::to_string(i + 2) + ".", text_attr);
        expect_text(s, 24, 11 + i, " empty      . . . . . . . . .    0 ", place_attrs[i]);
    }
    expect_text(s, 21, 16, " - - - = = = Best Of Best = = = - - - ", text_attr);
}

void check_goodbye(const screen& s) {
    expect_box(s, 34, 10, 12, 5);
    expect_text(s, 36, 12, "Good Bye", text_attr);
    expect_text(s, 71, 24, "ver " KV_VERSION, 8);
    EXPECT_NE(s.text(5, 25, 70), std::u32string(70, U' ')) << "the ticker keeps scrolling";
}

void check_sumble(const screen& s) {
    expect_playfield_frame(s, 46, 67);
    expect_panel(s, 70, 11, "  0");
    // the flames under the cauldron as drawn, light red
    const struct {
        int x, y;
        char32_t ch;
    } flames[] = {{14, 22, U'('}, {17, 22, U')'}, {15, 23, U')'},
                  {17, 23, U'('}, {14, 24, U')'}, {13, 24, U'('}};
    for (auto f : flames) {
        EXPECT_EQ(s.at(f.x, f.y), f.ch) << f.x << "," << f.y;
        EXPECT_EQ(s.attr(f.x, f.y), 12) << f.x << "," << f.y;
    }
}

void check_stackle(const screen& s) {
    expect_playfield_frame(s, 38, 59);
    expect_panel(s, 66, 10, "  0");
    expect_text(s, 67, 20, "..", plain_attr);  // the eyes behind the wall
}

void check_crazle(const screen& s) {
    expect_playfield_frame(s, 39, 60);
    expect_panel(s, 3, 10, "  0");
    EXPECT_NE(s.text(63, 3, 9), std::u32string(9, U' ')) << "the butterfly at column 63, row 3";
    EXPECT_NE(s.text(68, 8, 9), std::u32string(9, U' ')) << "the butterfly at column 68, row 8";
    EXPECT_NE(s.text(62, 22, 17), std::u32string(17, U' ')) << "the plant at column 62";
}

void check_crazle_wide(const screen& s) {
    expect_playfield_frame(s, 39, 80);
    expect_panel(s, 3, 10, "  0");
    // right of column 60 the playfield holds only blanks and bricks: no
    // butterfly and no plant were drawn there
    for (int y = 3; y <= 22; ++y)
        for (int x = 61; x <= 79; ++x)
            EXPECT_TRUE(s.at(x, y) == U' ' || s.at(x, y) == U'█') << x << "," << y;
}

void check_rabbit_hop(const screen& s) {
    // the left rabbit in its hop frame one column right of its place: the
    // tail up, the ears at columns 18 and 19
    EXPECT_EQ(s.text(18, 19, 2), U"▐▌");
    EXPECT_EQ(s.at(13, 22), U' ');
    EXPECT_EQ(s.at(14, 22), U'▀');
    EXPECT_EQ(s.at(14, 23), U'▀');
    expect_text(s, 67, 20, "..", plain_attr);  // the eyes open wide only on landing
    expect_playfield_frame(s, 38, 59);
}

void check_mirrored_fire(const screen& s) {
    const struct {
        int x, y;
        char32_t ch;
    } flames[] = {{14, 22, U')'}, {17, 22, U'('}, {15, 23, U'('},
                  {17, 23, U')'}, {14, 24, U'('}, {13, 24, U')'}};
    for (auto f : flames) {
        EXPECT_EQ(s.at(f.x, f.y), f.ch) << f.x << "," << f.y;
        EXPECT_EQ(s.attr(f.x, f.y), 12) << f.x << "," << f.y;
    }
    expect_playfield_frame(s, 46, 67);
}

void check_spray(const screen& s) {
    for (int y : {10, 12, 13, 14})
        EXPECT_EQ(s.text(3, y, 10).find(U"Score"), std::u32string::npos) << "panel row " << y;
    EXPECT_EQ(s.text(4, 10, 4), U"▄██▄") << "the top of the can drawn at column 2, row 10";
    EXPECT_EQ(s.at(9, 11), U'-') << "the jet between nozzle and cloud";
    EXPECT_EQ(s.attr(9, 11), plain_attr);
    EXPECT_NE(s.text(11, 8, 18), std::u32string(18, U' ')) << "the cloud at column 11, row 8";
    expect_playfield_frame(s, 39, 60);
}

struct screen_case {
    const char* name;  // golden file tests/golden/<name>.txt
    long time;         // the calendar time; the seed is time % 37
    std::string keys;  // key script
    int tick;          // the tick of the screen
    void (*check)(const screen&);
};

// A Crazle game with bricks of one cell: ten of them dropped side by side
// fill the bottom row, which scores one point; then q and y quit the game
// and the hall of fame asks for a name.
const std::string one_point_crazle =
    "3 3 1 s\n6 space\n"
    "20 left left left left left left left left left down\n"
    "50 left left left left left left left left left right down\n"
    "80 left left left left left left left left left right right down\n"
    "110 left left left left left left left left left right right right down\n"
    "140 left left left left left left left left left right right right right down\n"
    "170 left left left left left left left left left right right right right right down\n"
    "200 left left left left left left left left left right right right right right right down\n"
    "230 left left left left left left left left left right right right right right right right "
    "down\n"
    "260 left left left left left left left left left right right right right right right right "
    "right down\n"
    "290 right right right right right right right right right down\n"
    "330 q\n335 y\n340 A d a\n";

const std::vector<screen_case> cases = {
    {"menu_sound_on", 0, "", 5, check_menu_sound_on},
    {"menu_sound_off", 0, "3 S\n", 8, check_menu_sound_off},
    {"crazle_brick_size", 0, "3 3\n", 6, check_brick_size},
    {"crazle_grid", 0, "3 3 5\n", 6, check_grid_question},
    {"start_message", 0, "3 2\n", 6, check_start_message},
    {"pause", 0, "3 2\n6 space\n20 p\n", 24, check_pause},
    {"quit_confirm", 0, "3 2\n6 space\n20 q\n", 24, check_quit_confirm},
    {"help_sumble", 0, "3 1\n6 space\n20 h\n", 24, check_help_sumble},
    {"help_stackle", 0, "3 2\n6 space\n20 h\n", 24, check_help_stackle},
    {"help_crazle", 0, "3 3 4 s\n6 space\n20 h\n", 24, check_help_crazle},
    {"game_over", 0,
     "3 2\n6 space\n20 down\n45 down\n70 down\n95 down\n120 down\n145 down\n170 down\n", 190,
     check_game_over},
    {"name_input", 0, one_point_crazle, 345, check_name_input},
    {"hall_of_fame", 0, one_point_crazle + "350 enter\n", 356, check_hall_of_fame},
    {"goodbye", 0, "3 Q\n", 6, check_goodbye},
    {"sumble", 0, "3 1\n6 space\n", 12, check_sumble},
    {"stackle", 0, "3 2\n6 space\n", 12, check_stackle},
    {"crazle", 0, "3 3 4 s\n6 space\n", 12, check_crazle},
    {"crazle_wide", 0, "3 3 4 d\n6 space\n", 12, check_crazle_wide},
    {"stackle_rabbit_hop", 1, "3 2\n6 space\n", 43, check_rabbit_hop},
    {"sumble_mirrored_fire", 0, "3 1\n6 space\n", 52, check_mirrored_fire},
    {"crazle_spray", 1, "3 3 4 s\n6 space\n", 100, check_spray},
};

void PrintTo(const screen_case& c, std::ostream* os) { *os << c.name; }

class GoldenScreen : public testing::TestWithParam<screen_case> {};

TEST_P(GoldenScreen, MatchesItsGoldenFileAndItsLayout) {
    const screen_case& c = GetParam();
    kvtest::scratch_dir dir;  // the hall-of-fame files of the run go here
    std::string tick = std::to_string(c.tick);
    auto r = kvtest::run_sim(
        {"--time", std::to_string(c.time), "--ticks", tick, "--screen-at", tick, "--attrs"}, c.keys,
        dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_NE(r.out.find("end stopped tick=" + tick), std::string::npos)
        << "the program ended before tick " << tick << ":\n"
        << r.out.substr(r.out.rfind("end"));
    screen s = parse_screen(r.out, c.tick);
    ASSERT_EQ(s.rows.size(), 25u);
    c.check(s);
    expect_status_line_untouched(s);
    kvtest::expect_golden(std::string(c.name) + ".txt", r.out);
}

INSTANTIATE_TEST_SUITE_P(Screens, GoldenScreen, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<screen_case>& i) {
                             return std::string(i.param.name);
                         });

// A dialog opened on a game screen puts back every cell it covered: with
// the animation paused and the game loop waiting, rows 1 to 24 after the
// dialog equal those before it.
TEST(GameScreenDialogs, LeaveNoTrace) {
    const struct {
        const char* what;
        const char* keys;  // the dialog opens at tick 20 and closes at 30
        int box_x, box_y;  // its top-left corner while open
    } dialogs[] = {
        {"pause", "3 2\n6 space\n20 p\n30 space\n", 35, 10},
        {"Sumble help", "3 1\n6 space\n20 h\n30 space\n", 16, 6},
        {"Crazle help", "3 3 4 s\n6 space\n20 h\n30 space\n", 12, 7},
        {"quit answered no", "3 2\n6 space\n20 q\n30 n\n", 30, 10},
    };
    for (const auto& d : dialogs) {
        kvtest::scratch_dir dir;
        auto r = kvtest::run_sim({"--ticks", "31", "--screen-at", "20", "--screen-at", "25",
                                  "--screen-at", "31", "--attrs"},
                                 d.keys, dir.path());
        ASSERT_EQ(r.status, 0) << d.what << ": " << r.err;
        screen before = parse_screen(r.out, 20), open = parse_screen(r.out, 25),
               after = parse_screen(r.out, 31);
        ASSERT_EQ(after.rows.size(), 25u) << d.what;
        EXPECT_EQ(open.at(d.box_x, d.box_y), U'+') << d.what << " is shown";
        EXPECT_EQ(open.attr(d.box_x, d.box_y), dialog_attr) << d.what;
        for (int y = 1; y <= 24; ++y) {
            EXPECT_EQ(after.rows[y - 1], before.rows[y - 1]) << d.what << ", row " << y;
            EXPECT_EQ(after.attrs[y - 1], before.attrs[y - 1]) << d.what << ", row " << y;
        }
    }
}

}  // namespace

// Esc in a Crazle question goes back to the menu: the main screen is drawn
// anew (the owl that blinked at tick 286 has its eyes open again) and its
// animation starts over, so rows 1 to 24 five ticks after the Esc are those
// five ticks after the start; the menu tune plays on as if nothing had been
// pressed; and the menu then starts a game as usual.
TEST(CrazleQuestions, EscGoesBackToTheMenu) {
    kvtest::scratch_dir plain_dir;
    auto plain = kvtest::run_sim({"--ticks", "330", "--screen-at", "5", "--ports", "--attrs"}, "",
                                 plain_dir.path());
    screen start = parse_screen(plain.out, 5);
    ASSERT_EQ(start.rows.size(), 25u);
    auto ports = [](const std::string& out, int until) {
        std::string p;
        for (const std::string& l : lines_of(out))
            if (l.starts_with("port tick=") && std::stoi(l.substr(10)) <= until) p += l + "\n";
        return p;
    };
    for (const char* keys : {"290 3\n292 esc\n", "288 3\n290 7\n292 esc\n"}) {
        SCOPED_TRACE(keys);
        kvtest::scratch_dir dir;
        auto r = kvtest::run_sim({"--ticks", "330", "--screen-at", "288", "--screen-at", "297",
                                  "--screen-at", "325", "--ports", "--attrs"},
                                 std::string(keys) + "300 2\n306 space\n", dir.path());
        ASSERT_EQ(r.status, 0) << r.err;
        screen blinked = parse_screen(r.out, 288), back = parse_screen(r.out, 297);
        ASSERT_EQ(back.rows.size(), 25u);
        EXPECT_NE(blinked.rows[9], start.rows[9]) << "the animation changed the screen before";
        for (int y = 1; y <= 24; ++y) {
            EXPECT_EQ(back.rows[y - 1], start.rows[y - 1]) << "row " << y;
            EXPECT_EQ(back.attrs[y - 1], start.attrs[y - 1]) << "row " << y;
        }
        EXPECT_EQ(ports(r.out, 299), ports(plain.out, 299)) << "the menu tune went on unchanged";
        screen game = parse_screen(r.out, 325);
        ASSERT_EQ(game.rows.size(), 25u);
        EXPECT_EQ(game.text(66, 10, 10), U"Score:   0") << "the Stackle game chosen after it";
    }
}
