// Release: the real program played as a person plays it. build/kvirbel runs
// in a private tmux server (80x25, tmux-256color, UTF-8, no sound device) in
// a scratch directory; keys go in with send-keys, the screen comes back with
// capture-pane. Each game is chosen in the menu, played with the arrows
// until it scores, paused, explained, quit with a name entered, and left
// through the menu and the goodbye screen; the shell's screen must come back
// and the hall-of-fame file must hold the name. A Stackle game whose pile
// reaches the top ends the same way.
//
// The players read the playfield from the screen: the pile they expect is
// kept as a model, and a new brick is whatever stands on the screen beside
// it, so no move is ever sent before the screen has shown the last one.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/terminal.h"
#include "tests/support/test_support.h"

namespace {

constexpr int field_top = 3;  // screen row of the playfield's row 0
constexpr int field_rows = 20;
constexpr double patience = 20;  // seconds to wait for anything the game should show

// Waits for ok up to seconds (by default as long as the game may take).
bool eventually(const std::function<bool()>& ok, double seconds = patience) {
    return kvtest::eventually(ok, seconds);
}

// Holds the scratch directory, so that it is made before the terminal that
// starts in it and removed after the terminal has gone.
struct scratch_holder {
    kvtest::scratch_dir dir_;
};

// A terminal of 80x25 with a shell in a scratch directory.
class terminal : private scratch_holder, public kvtest::tmux_terminal {
public:
    terminal() : kvtest::tmux_terminal(80, 25, dir_.path()) {}

    const kvtest::scratch_dir& dir() const { return dir_; }
    bool shows(const std::string& text, double seconds = patience) {
        return kvtest::tmux_terminal::shows(text, seconds);
    }
};

// ---- the playfield as the screen shows it -------------------------------------------

using cell = std::pair<int, int>;  // grid x, grid y
using cells = std::set<cell>;

struct field {
    int origin_x;  // screen column of grid column 0
    int width;     // in cells
};

char32_t cell_char(const std::vector<std::u32string>& rows, const field& f, int x, int y) {
    const std::u32string& r = rows[static_cast<size_t>(field_top - 1 + y)];
    size_t col = static_cast<size_t>(f.origin_x - 1 + 2 * x);
    return col < r.size() ? r[col] : U' ';
}

// The cells of a block game that hold a block.
cells blocks(terminal& t, const field& f) {
    auto rows = t.rows();
    cells out;
    for (int y = 0; y < field_rows; ++y)
        for (int x = 0; x < f.width; ++x)
            if (cell_char(rows, f, x, y) == U'\u2588') out.insert({x, y});
    return out;
}

cells shifted(const cells& c, int dx, int dy) {
    cells out;
    for (auto [x, y] : c) out.insert({x + dx, y + dy});
    return out;
}

// The form of a brick: its cells moved to touch row 0 and column 0.
cells form_of(const cells& c) {
    int mx = 99, my = 99;
    for (auto [x, y] : c) mx = std::min(mx, x), my = std::min(my, y);
    return shifted(c, -mx, -my);
}

cells turned(const cells& form) {
    cells out;
    for (auto [x, y] : form) out.insert({-y, x});
    return form_of(out);
}

int left_of(const cells& c) {
    int mx = 99;
    for (auto [x, y] : c) mx = std::min(mx, x);
    return mx;
}

bool fits(const cells& brick, const cells& pile, const field& f) {
    for (auto [x, y] : brick)
        if (x < 0 || x >= f.width || y >= field_rows || pile.count({x, y})) return false;
    return true;
}

// Where the brick comes to rest when dropped straight down.
cells dropped(cells brick, const cells& pile, const field& f) {
    while (fits(shifted(brick, 0, 1), pile, f)) brick = shifted(brick, 0, 1);
    return brick;
}

// The pile after its full rows are removed and the rows above moved down;
// count receives the number of rows removed.
cells cleared(const cells& pile, const field& f, int& count) {
    cells out;
    count = 0;
    for (int y = field_rows - 1; y >= 0; --y) {
        int n = 0;
        for (int x = 0; x < f.width; ++x) n += static_cast<int>(pile.count({x, y}));
        if (n == f.width) {
            ++count;
            continue;
        }
        for (int x = 0; x < f.width; ++x)
            if (pile.count({x, y})) out.insert({x, y + count});
    }
    return out;
}

// How good a resting place is: a low, even pile with few covered holes and
// as many rows cleared as may be.
int placement_value(const cells& pile, const cells& rest, const field& f) {
    cells all = pile;
    all.insert(rest.begin(), rest.end());
    int rows = 0;
    cells after = cleared(all, f, rows);
    int holes = 0, height = 0, bumps = 0, last = -1;
    for (int x = 0; x < f.width; ++x) {
        int top = field_rows;
        for (int y = 0; y < field_rows; ++y)
            if (after.count({x, y}))
                top = std::min(top, y);
            else if (y > top)
                ++holes;
        height += field_rows - top;
        if (last >= 0) bumps += std::abs(last - (field_rows - top));
        last = field_rows - top;
    }
    return 760 * rows - 510 * height - 360 * holes - 180 * bumps;
}

struct plan {
    cells form;
    int left;
};

plan best_plan(const cells& brick, const cells& pile, const field& f, bool may_turn) {
    plan best{form_of(brick), left_of(brick)};
    int best_value = -1000000;
    cells form = form_of(brick);
    for (int turn = 0; turn < (may_turn ? 4 : 1); ++turn, form = turned(form)) {
        for (int left = 0; left < f.width; ++left) {
            cells start = shifted(form, left, 0);
            if (!fits(start, pile, f)) continue;
            int v = placement_value(pile, dropped(start, pile, f), f);
            if (v > best_value) best_value = v, best = {form, left};
        }
    }
    return best;
}

// A player of the block games that keeps the pile it expects.
class block_player {
public:
    block_player(terminal& t, field f, int brick_size) : t_(t), f_(f), size_(brick_size) {}

    // Waits until the screen shows the expected pile and a new brick beside
    // it, or until stop holds; false on timeout.
    bool next_brick(const std::function<bool()>& stop = [] { return false; }) {
        return eventually([&] {
            if (stop()) return true;
            brick_ = falling();
            return static_cast<int>(brick_.size()) == size_;
        });
    }
    // Turns and moves the brick to the best place, drops it and expects it
    // there; returns the rows this cleared, or -1 when the screen disagreed.
    int place_best() {
        plan p = best_plan(brick_, pile_, f_, size_ > 1);
        if (!turn_to(p.form)) p = best_plan(brick_, pile_, f_, false);
        if (!move_to(p.left)) return -1;
        return drop();
    }
    // Drops the brick where it stands.
    int drop() {
        cells rest = dropped(brick_, pile_, f_);
        t_.keys("Down");
        pile_.insert(rest.begin(), rest.end());
        int rows = 0;
        pile_ = cleared(pile_, f_, rows);
        return rows;
    }
    const cells& pile() const { return pile_; }

private:
    // The cells beside the expected pile, or nothing while the pile differs.
    cells falling() {
        cells seen = blocks(t_, f_);
        if (!std::includes(seen.begin(), seen.end(), pile_.begin(), pile_.end())) return {};
        cells out;
        std::set_difference(seen.begin(), seen.end(), pile_.begin(), pile_.end(),
                            std::inserter(out, out.end()));
        return out;
    }
    bool brick_seen(const std::function<bool(const cells&)>& ok, double seconds) {
        return eventually(
            [&] {
                cells b = falling();
                if (static_cast<int>(b.size()) != size_ || !ok(b)) return false;
                brick_ = b;
                return true;
            },
            seconds);
    }
    // Presses up until the brick shows form; false when a turn is refused.
    bool turn_to(const cells& form) {
        for (int n = 0; n < 4 && form_of(brick_) != form; ++n) {
            cells before = form_of(brick_);
            t_.keys("Up");
            if (!brick_seen([&](const cells& b) { return form_of(b) != before; }, 1.5))
                return false;
        }
        return form_of(brick_) == form;
    }
    bool move_to(int left) {
        int dx = left - left_of(brick_);
        if (dx == 0) return true;
        std::string keys;
        for (int i = 0; i < std::abs(dx); ++i) keys += dx < 0 ? " Left" : " Right";
        t_.keys(keys);
        return brick_seen([&](const cells& b) { return left_of(b) == left; }, 3);
    }

    terminal& t_;
    field f_;
    int size_;
    cells pile_;
    cells brick_;
};

// ---- Sumble: digits on stacks --------------------------------------------------------

int digit_at(const std::vector<std::u32string>& rows, const field& f, int x, int y) {
    char32_t c = cell_char(rows, f, x, y);
    return c >= U'0' && c <= U'9' ? static_cast<int>(c - U'0') : -1;
}

// The digits resting in column x, from the bottom up.
std::vector<int> stack_of(const std::vector<std::u32string>& rows, const field& f, int x) {
    std::vector<int> s;
    for (int y = field_rows - 1; y >= 0 && digit_at(rows, f, x, y) >= 0; --y)
        s.push_back(digit_at(rows, f, x, y));
    return s;
}

struct falling_digit {
    int x = -1, y = -1, value = -1;
};

// The one digit with room beneath it, if exactly one is shown.
falling_digit floating_digit(const std::vector<std::u32string>& rows, const field& f) {
    falling_digit d;
    int found = 0;
    for (int x = 0; x < f.width; ++x)
        for (int y = 0; y + 1 < field_rows; ++y)
            if (digit_at(rows, f, x, y) >= 0 && digit_at(rows, f, x, y + 1) < 0)
                d = {x, y, digit_at(rows, f, x, y)}, ++found;
    return found == 1 ? d : falling_digit{};
}

int complement(int d) { return (10 - d) % 10; }

// The column for digit d and whether to turn it first: onto a pair whose sum
// ends in d or its complement, else onto a lone digit, else the lowest stack.
std::pair<int, bool> sumble_target(const std::vector<std::u32string>& rows, const field& f, int d) {
    int lone = -1, lowest = 0;
    size_t lowest_height = 99;
    for (int x = 0; x < f.width; ++x) {
        auto s = stack_of(rows, f, x);
        if (s.size() >= 2) {
            int sum = (s[s.size() - 1] + s[s.size() - 2]) % 10;
            if (sum == d) return {x, false};
            if (sum == complement(d)) return {x, true};
        }
        if (s.size() == 1 && lone < 0) lone = x;
        if (s.size() < lowest_height) lowest_height = s.size(), lowest = x;
    }
    return {lone >= 0 ? lone : lowest, false};
}

// Plays one Sumble digit to its column; false when the screen disagreed.
bool play_digit(terminal& t, const field& f) {
    falling_digit d;
    if (!eventually([&] { return (d = floating_digit(t.rows(), f)).x >= 0; })) return false;
    auto rows = t.rows();
    auto [target, turn] = sumble_target(rows, f, d.value);
    if (turn && complement(d.value) != d.value) {
        t.keys("Up");
        int want = complement(d.value);
        if (!eventually([&] { return (d = floating_digit(t.rows(), f)).value == want; }, 3))
            return false;
    }
    std::string keys;
    for (int i = 0; i < std::abs(target - d.x); ++i) keys += target < d.x ? " Left" : " Right";
    if (!keys.empty()) {
        t.keys(keys);
        if (!eventually([&] { return (d = floating_digit(t.rows(), f)).x == target; }, 3))
            return false;
    }
    auto before = stack_of(t.rows(), f, target);
    t.keys("Down");
    return eventually([&] { return stack_of(t.rows(), f, target) != before; });
}

// ---- a whole session ------------------------------------------------------------------

const char shell_mark[] = "shell-before-kvirbel";

// An ALSA configuration whose default device is the null one, outside the
// games' directories.
const std::string& null_sound_conf() {
    static kvtest::scratch_dir dir;
    static const std::string conf = dir.file("null-sound.conf");
    if (kvtest::read_file(conf).empty()) kvtest::write_file(conf, "pcm.!default { type null }\n");
    return conf;
}

// The line before the menu that tells the scores of a folder holding
// tables may not be kept, and its last, which waits for Enter.
const char may_not_save[] = "kvirbel: scores may not be saved in ";
const char press_enter[] = "kvirbel: press Enter to play all the same, or Ctrl-C to leave";

// Starts the game from the pane's shell (after the shell command before,
// with args) and waits for the main menu; its sound goes to ALSA's null
// device.
// HOME is the pane's folder, and the tables stay in the pane's folder unless
// args or before name a scores folder. When told is given, the game first
// says it (that the scores cannot be kept, and why) with the terminal not
// yet taken, and Enter goes on.
void start_game(terminal& t, const std::string& before = "", const std::string& args = "",
                const std::string& told = "") {
    bool named = args.find("--scores") != std::string::npos ||
                 before.find("KVIRBEL_SCORES") != std::string::npos;
    t.line(
        before + std::string("echo ") + shell_mark + "; HOME=" + t.dir().path() +
        " XDG_DATA_HOME=; TERM=tmux-256color LC_ALL=C.UTF-8 ALSA_CONFIG_PATH=" + null_sound_conf() +
        " " + KV_GAME + (named ? args : args + " --scores .") + "; echo \"status=$?\"");
    if (!told.empty()) {
        ASSERT_TRUE(t.shows(press_enter)) << t.capture();
        EXPECT_NE(t.capture().find(may_not_save + t.dir().path() + ": " + told), std::string::npos)
            << t.capture();
        EXPECT_EQ(t.format("#{alternate_on}"), "0");
        t.keys("Enter");
    }
    ASSERT_TRUE(t.shows("1) Sumble")) << t.capture();
    EXPECT_EQ(t.format("#{alternate_on}"), "1");
}

// Dismisses "Press any key to start"; pauses and asks for help once the game runs.
void begin_play(terminal& t, const std::string& help_text) {
    ASSERT_TRUE(t.shows("Press any key to start")) << t.capture();
    t.keys("Space");
    ASSERT_TRUE(eventually([&] { return t.capture().find("Press any key") == std::string::npos; }));
    ASSERT_TRUE(t.shows("Score:   0")) << t.capture();
    t.keys("p");
    ASSERT_TRUE(t.shows("| Paused |")) << t.capture();
    t.keys("Space");
    ASSERT_TRUE(eventually([&] { return t.capture().find("Paused") == std::string::npos; }));
    t.keys("h");
    ASSERT_TRUE(t.shows(help_text)) << t.capture();
    t.keys("Space");
    ASSERT_TRUE(eventually([&] { return t.capture().find(help_text) == std::string::npos; }));
}

// Quits the running game with q and y and enters name for the score.
void quit_with_name(terminal& t, const std::string& name) {
    t.keys("q");
    ASSERT_TRUE(t.shows("Quit game? (Y/N)")) << t.capture();
    t.keys("y");
    ASSERT_TRUE(t.shows("Please enter your name:")) << t.capture();
    t.type(name);
    t.keys("Enter");
}

// From the hall of fame showing name with score, back through the menu and
// the goodbye screen to the shell, which must look as it did.
void leave(terminal& t, const std::string& name, int score) {
    char entry[64];
    std::snprintf(entry, sizeof entry, " 1. %-10s . . . . . . . . . %4d ", name.c_str(), score);
    ASSERT_TRUE(t.shows("Hall Of Fame")) << t.capture();
    EXPECT_NE(t.capture().find(entry), std::string::npos) << t.capture();
    t.keys("Space");
    ASSERT_TRUE(t.shows("1) Sumble")) << t.capture();
    t.keys("q");
    ASSERT_TRUE(t.shows("Good Bye")) << t.capture();
    t.keys("Space");
    ASSERT_TRUE(t.shows("status=0")) << t.capture();
    EXPECT_EQ(t.format("#{alternate_on}"), "0");
    EXPECT_EQ(t.format("#{cursor_flag}"), "1");
    EXPECT_NE(t.capture().find(shell_mark), std::string::npos) << t.capture();
}

// The first record of a 60-byte hall-of-fame file holds name and score.
void expect_first_entry(const std::string& path, const std::string& name, int score) {
    std::string bytes = kvtest::read_file(path);
    ASSERT_EQ(bytes.size(), 60u) << path;
    EXPECT_EQ(std::string(bytes.c_str(), std::min<size_t>(bytes.find('\0'), 10)), name);
    EXPECT_EQ(static_cast<unsigned char>(bytes[10]) | static_cast<unsigned char>(bytes[11]) << 8,
              score);
}

// Plays block bricks to their best places until rows are cleared.
int play_until_a_row_clears(block_player& player, int most_bricks) {
    for (int n = 0; n < most_bricks; ++n) {
        if (!player.next_brick()) return -1;
        int rows = player.place_best();
        if (rows != 0) return rows;
    }
    return 0;
}

TEST(PlayedInTmux, SumbleScoresAndIsQuitWithAName) {
    terminal t;
    start_game(t);
    t.keys("1");
    begin_play(t, "The target of Sumble game");
    const field f{47, 10};
    bool scored = false;
    for (int n = 0; n < 80 && !scored; ++n) {
        ASSERT_TRUE(play_digit(t, f)) << "digit " << n << "\n" << t.capture();
        scored = t.capture().find("Score:   0") == std::string::npos;
    }
    ASSERT_TRUE(t.shows("Score:   1")) << t.capture();
    quit_with_name(t, "Sumbler");
    leave(t, "Sumbler", 1);
    expect_first_entry(t.dir().file("sumble.dat"), "Sumbler", 1);
}

// The player looks one brick ahead, and a run of awkward bricks can beat it:
// when the pile reaches the top before a row is cleared, the next game from
// the menu goes on with the same random sequence (three games at most).
// Any other surprise of the player's still fails at once.
TEST(PlayedInTmux, StackleClearsARowAndIsQuitWithAName) {
    terminal t;
    start_game(t);
    int rows = 0;
    for (int game = 0; game < 3 && rows <= 0; ++game) {
        if (game > 0) {
            // The keys the player sent to a brick that had no room may have
            // answered the GAME OVER box already.
            std::string s;
            ASSERT_TRUE(eventually([&] {
                s = t.capture();
                return s.find("GAME OVER") != std::string::npos ||
                       s.find("Hall Of Fame") != std::string::npos;
            })) << "game "
                << game << "\n"
                << s;
            if (s.find("GAME OVER") != std::string::npos) t.keys("Space");
            ASSERT_TRUE(t.shows("Hall Of Fame")) << t.capture();
            t.keys("Space");
            ASSERT_TRUE(t.shows("1) Sumble")) << t.capture();
        }
        t.keys("2");
        begin_play(t, "The target of Stackle game");
        block_player player(t, field{39, 10}, 4);
        rows = play_until_a_row_clears(player, 60);
    }
    ASSERT_GT(rows, 0) << t.capture();
    ASSERT_TRUE(t.shows("Score:   " + std::to_string(rows))) << t.capture();
    quit_with_name(t, "Stacker");
    leave(t, "Stacker", rows);
    expect_first_entry(t.dir().file("stackle.dat"), "Stacker", rows);
}

TEST(PlayedInTmux, CrazleOfSingleCellsClearsARowAndIsQuitWithAName) {
    terminal t;
    start_game(t);
    t.keys("3");
    ASSERT_TRUE(t.shows("Brick size? (1..9)")) << t.capture();
    t.keys("1");
    ASSERT_TRUE(t.shows("(S)tandard grid or (D)ouble wide?")) << t.capture();
    t.keys("s");
    begin_play(t, "The target of Crazle game");
    block_player player(t, field{40, 10}, 1);
    ASSERT_EQ(play_until_a_row_clears(player, 10), 1) << t.capture();
    ASSERT_TRUE(t.shows("Score:   1")) << t.capture();
    quit_with_name(t, "Crazy9char");
    leave(t, "Crazy9cha", 1);
    expect_first_entry(t.dir().file("crazle1s.dat"), "Crazy9cha", 1);
}

// The game turns the keypad's application mode on, so the keypad's 2 comes
// as Esc O r: it chooses Stackle as the 2 above the letters does.
TEST(PlayedInTmux, TheKeypadsDigitChoosesAGame) {
    terminal t;
    start_game(t);
    t.keys("-H 1b 4f 72");
    ASSERT_TRUE(t.shows("Press any key to start")) << t.capture();
    t.keys("Space");
    ASSERT_TRUE(t.shows("Score:   0")) << t.capture();
    t.keys("h");
    EXPECT_TRUE(t.shows("The target of Stackle game")) << t.capture();
}

// Every brick dropped at once where it appears: the pile grows in the middle
// until a new brick has no room.
TEST(PlayedInTmux, StackleEndsWhenThePileReachesTheTop) {
    terminal t;
    start_game(t);
    t.keys("2");
    ASSERT_TRUE(t.shows("Press any key to start")) << t.capture();
    t.keys("Space");
    block_player player(t, field{39, 10}, 4);
    auto over = [&] { return t.capture().find("GAME OVER") != std::string::npos; };
    int rows = 0;
    for (int n = 0; n < 60 && !over(); ++n) {
        ASSERT_TRUE(player.next_brick(over)) << "brick " << n << "\n" << t.capture();
        if (!over()) rows += player.drop();
    }
    ASSERT_TRUE(t.shows("GAME OVER")) << t.capture();
    t.keys("Space");
    std::string name = rows > 0 ? "Topped" : "empty";
    if (rows > 0) {
        ASSERT_TRUE(t.shows("Please enter your name:")) << t.capture();
        t.type(name);
        t.keys("Enter");
    }
    leave(t, name, rows);
    expect_first_entry(t.dir().file("stackle.dat"), name, rows);
}

// ---- one scores folder for several games ----------------------------------------------

// Five entries below zero, so that a game quit at once (score 0) gets in.
std::string low_table() {
    std::string t;
    for (int i = 0; i < 5; ++i) t += std::string("low", 3) + std::string(7, '\0') + "\xff\xff";
    return t;
}

// Starts Stackle and quits it at once: the name dialog is shown.
void quit_at_once(terminal& t) {
    t.keys("2");
    ASSERT_TRUE(t.shows("Press any key to start")) << t.capture();
    t.keys("Space");
    ASSERT_TRUE(t.shows("Score:   0")) << t.capture();
    t.keys("q");
    ASSERT_TRUE(t.shows("Quit game? (Y/N)")) << t.capture();
    t.keys("y");
    ASSERT_TRUE(t.shows("Please enter your name:")) << t.capture();
}

// Two games in two terminals share a scores folder (one names it with
// --scores, which makes it, the other with KVIRBEL_SCORES); the dialogs are
// answered in the order opposite to that in which they opened. Both
// entries stay, and the later report shows the earlier player too.
TEST(PlayedInTmux, TwoGamesIntoOneScoresFolderKeepBothEntries) {
    terminal a, b;
    std::string scores = a.dir().file("shared/kvirbel");
    start_game(a, "", " --scores " + kvtest::shell_quote(scores));
    start_game(b, "export KVIRBEL_SCORES=" + kvtest::shell_quote(scores) + "; ");
    kvtest::write_file(scores + "/stackle.dat", low_table());
    quit_at_once(a);
    quit_at_once(b);
    b.line("Bea");
    ASSERT_TRUE(b.shows("Hall Of Fame")) << b.capture();
    a.line("Abe");
    ASSERT_TRUE(a.shows("Hall Of Fame")) << a.capture();
    EXPECT_NE(a.capture().find("Bea"), std::string::npos) << a.capture();
    for (terminal* t : {&a, &b}) {
        t->keys("Space");
        ASSERT_TRUE(t->shows("1) Sumble")) << t->capture();
        t->keys("q");
        ASSERT_TRUE(t->shows("Good Bye")) << t->capture();
        t->keys("Space");
        ASSERT_TRUE(t->shows("status=0")) << t->capture();
    }
    std::string bytes = kvtest::read_file(scores + "/stackle.dat");
    ASSERT_EQ(bytes.size(), 60u);
    std::string names = bytes.substr(0, 3) + bytes.substr(12, 3) + bytes.substr(24, 3);
    EXPECT_TRUE(names == "BeaAbelow" || names == "AbeBealow") << names;
}

// A new player's first table in the default folder is told once, after the
// game: the next game, whose folder holds it, says nothing of the kind.
TEST(PlayedInTmux, TheFirstTableInTheDefaultFolderIsTold) {
    terminal t;
    const std::string folder = t.dir().file(".local/share/kvirbel");
    const std::string told = "kvirbel: scores are kept in " + folder;
    for (int run = 0; run < 2; ++run) {
        t.line("clear; HOME=" + t.dir().path() +
               " XDG_DATA_HOME= TERM=tmux-256color LC_ALL=C.UTF-8 ALSA_CONFIG_PATH=" +
               null_sound_conf() + " " + KV_GAME + "; echo \"status=$?\"");
        ASSERT_TRUE(t.shows("1) Sumble")) << t.capture();
        t.keys("2");
        ASSERT_TRUE(t.shows("Press any key to start")) << t.capture();
        t.keys("Space");
        ASSERT_TRUE(t.shows("Score:   0")) << t.capture();
        t.keys("q");
        ASSERT_TRUE(t.shows("Quit game? (Y/N)")) << t.capture();
        t.keys("y");
        ASSERT_TRUE(t.shows("Hall Of Fame")) << t.capture();
        t.keys("Space");
        ASSERT_TRUE(t.shows("1) Sumble")) << t.capture();
        t.keys("q");
        ASSERT_TRUE(t.shows("Good Bye")) << t.capture();
        t.keys("Space");
        ASSERT_TRUE(t.shows("status=0")) << t.capture();
        EXPECT_EQ(t.capture().find(told) != std::string::npos, run == 0) << run << t.capture();
        EXPECT_EQ(kvtest::read_file(folder + "/stackle.dat").size(), 60u);
    }
}

// Under a file-size limit of zero the save fails like any other write: the
// terminal comes back, the reason is named, the status is 255 and no
// temporary file stays behind. The limit is told before the game, and
// Enter plays on.
TEST(PlayedInTmux, AFileSizeLimitEndsTheGameThroughTheSaveFailure) {
    terminal t;
    kvtest::write_file(t.dir().file("stackle.dat"), low_table());
    start_game(t, "ulimit -f 0; ", "", "File too large");
    quit_at_once(t);
    t.line("Lim");
    ASSERT_TRUE(t.shows("status=255")) << t.capture();
    EXPECT_NE(t.capture().find("stackle.dat: File too large"), std::string::npos) << t.capture();
    EXPECT_EQ(t.format("#{alternate_on}"), "0");
    EXPECT_EQ(kvtest::read_file(t.dir().file("stackle.dat")), low_table());
    EXPECT_EQ(kvtest::shell("ls -A " + kvtest::shell_quote(t.dir().path())), "stackle.dat\n");
}

// A scores folder that cannot be written (a read-only mount: the tests run
// as root, whom no folder's mode stops) is told before the game takes the
// terminal, in a player's words: where, why, and --scores DIR. The game then
// waits for Enter, and plays on after it; Ctrl-C leaves instead. A folder
// that holds a table is told as one whose scores may not be saved (a table
// there may still be written in place). Nothing is added to the folder.
TEST(PlayedInTmux, AReadOnlyScoresFolderIsToldBeforeTheMenu) {
    if (geteuid() != 0 || kvtest::shell("unshare --mount true 2>&1 && echo yes") != "yes\n")
        GTEST_SKIP() << "needs root and unshare for a read-only mount";
    terminal t;
    const std::string folder = t.dir().file("read-only scores");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    const struct {
        const char* key;
        const char* then;  // what the pane shows after key
        bool with_table;   // the folder holds stackle.dat
        const char* told;
    } answers[] = {
        {"Enter", "1) Sumble", false, "kvirbel: scores cannot be saved in "},
        {"C-c", "left=130", false, "kvirbel: scores cannot be saved in "},
        {"Enter", "1) Sumble", true, "kvirbel: scores may not be saved in "},
    };
    for (const auto& a : answers) {
        if (a.with_table) kvtest::write_file(folder + "/stackle.dat", low_table());
        t.line(
            "clear; unshare --mount --propagation private sh -c "
            "'mount --bind \"$1\" \"$1\" && mount -o remount,bind,ro \"$1\" && shift && "
            "exec \"$@\"' sh " +
            kvtest::shell_quote(folder) + " env HOME=" + t.dir().path() +
            " TERM=tmux-256color LC_ALL=C.UTF-8 ALSA_CONFIG_PATH=" + null_sound_conf() + " " +
            KV_GAME + " --scores " + kvtest::shell_quote(folder) + "; echo \"status=$?\"");
        ASSERT_TRUE(t.shows(press_enter)) << t.capture();
        std::string screen = t.capture();
        std::string unwrapped = screen;  // the long line goes on in the next row
        unwrapped.erase(std::remove(unwrapped.begin(), unwrapped.end(), '\n'), unwrapped.end());
        EXPECT_NE(unwrapped.find(a.told + folder + ": Read-only file system"), std::string::npos)
            << screen;
        EXPECT_NE(screen.find("--scores DIR"), std::string::npos) << screen;
        EXPECT_EQ(t.format("#{alternate_on}"), "0");
        EXPECT_FALSE(t.shows("1) Sumble", 1.5)) << "the game did not wait\n" << t.capture();
        t.keys(a.key);
        // The shell drops the rest of its line after a Ctrl-C; it is asked,
        // once it is back, so that nothing typed reaches the leaving game.
        if (std::string(a.key) == "C-c") {
            ASSERT_TRUE(kvtest::eventually(
                [&] { return t.format("#{pane_current_command}") == "bash"; }, 10))
                << t.capture();
            t.line("echo \"left=$?\"");
        }
        ASSERT_TRUE(t.shows(a.then)) << a.key << "\n" << t.capture();
        if (std::string(a.key) == "Enter") {
            EXPECT_EQ(t.format("#{alternate_on}"), "1");
            t.keys("q");
            ASSERT_TRUE(t.shows("Good Bye")) << t.capture();
            t.keys("Space");
            ASSERT_TRUE(t.shows("status=0")) << t.capture();
        } else {
            EXPECT_EQ(t.format("#{alternate_on}"), "0");
        }
        EXPECT_EQ(kvtest::shell("ls -A " + kvtest::shell_quote(folder)),
                  a.with_table ? "stackle.dat\n" : "");
    }
}

// A scores folder in an unknown user's home is refused with its reason;
// no folder named after the user is made where the game was started.
TEST(PlayedInTmux, AnUnknownUsersHomeIsRefused) {
    terminal t;
    t.line("clear; HOME=" + t.dir().path() + " TERM=tmux-256color LC_ALL=C.UTF-8 " + KV_GAME +
           " --scores '~no-such-user-of-kvirbel/x'; echo \"status=$?\"");
    ASSERT_TRUE(t.shows("status=1")) << t.capture();
    EXPECT_NE(t.capture().find("kvirbel: '~no-such-user-of-kvirbel/x': no such user"),
              std::string::npos)
        << t.capture();
    EXPECT_EQ(kvtest::shell("ls -A " + kvtest::shell_quote(t.dir().path())), "");
}

}  // namespace
