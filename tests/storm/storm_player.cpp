// Storm player: the seeded random player, its PC and the invariant checks.
//
// The player acts inside the host's idle, once per tick, after the clock has
// advanced: it reads the screen, checks the invariants of the moment, then
// perhaps presses keys. A key is pressed only when it fits the key queue
// whole (an extended key's two codes together), so the key script of a
// session replayed on kvirbel-sim gives the very same run.
#include "tests/storm/storm_player.h"

#include <malloc.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <set>
#include <string_view>

#include "app/main_tcx.h"
#include "pc/keys.h"
#include "pc/machine.h"
#include "pc/pc.h"
#include "tests/support/planner.h"
#include "tests/support/score_audit.h"

namespace storm {
namespace {

namespace fs = std::filesystem;

constexpr size_t MAX_FAULTS = 20;
constexpr int NAME_FIELD = 10;
constexpr int RECORD = 12;
constexpr int FILE_SIZE = 5 * RECORD;
constexpr int SCREEN_CELLS = pc::SCREEN_W * pc::SCREEN_H;
// The heap may differ this much between two visits of the menu (the
// allocator's own bookkeeping, a window or two of the dialogs).
constexpr long HEAP_SLACK = 16 * 1024;

struct scene_mark {
    scene s;
    const char* text;
};

// Checked in order: a dialog's text before the screen it covers.
constexpr scene_mark marks[] = {
    {scene::goodbye, "Good Bye"},
    {scene::name, "Please enter your name:"},
    {scene::hall, "Hall Of Fame"},
    {scene::quit, "Quit game? (Y/N)"},
    {scene::paused, "Paused"},
    {scene::help, "The target of"},
    {scene::game_over, "GAME OVER"},
    {scene::start, "Press any key to start"},
    {scene::brick_size, "Brick size? (1..9)"},
    {scene::grid, "(S)tandard grid or (D)ouble wide?"},
    {scene::menu, "1) Sumble"},
};

constexpr unsigned char named_scans[] = {
    pc::SCAN_UP,    pc::SCAN_LEFT, pc::SCAN_RIGHT, pc::SCAN_DOWN, pc::SCAN_UP,   pc::SCAN_LEFT,
    pc::SCAN_RIGHT, pc::SCAN_DOWN, pc::SCAN_F1,    0x3C,          0x3D,          0x3E,
    0x3F,           0x40,          0x41,           0x42,          0x43,          pc::SCAN_F10,
    pc::SCAN_F11,   pc::SCAN_F12,  pc::SCAN_HOME,  pc::SCAN_END,  pc::SCAN_PGUP, pc::SCAN_PGDN,
    pc::SCAN_INS,   pc::SCAN_DEL,
};

struct name_check {
    std::string file, name;
    int score = 0;
};

struct key_press {
    int32_t tick;
    unsigned char code;
};

int variant_of_game() {
    if (stackle.game == SUMBLE) return 0;
    if (stackle.game == STACKLE) return 1;
    return 2 + 2 * (stackle.brick.shape_size - 1) + (stackle.grid_size_x == 10 ? 0 : 1);
}

// The variant whose file this is, or -1.
int valid_file_name(const std::string& name) {
    for (int v = 0; v < VARIANTS; ++v)
        if (name == variant_file(v)) return v;
    return -1;
}

// The name of a record: its bytes up to the zero, or empty when the field
// holds no zero.
std::string record_name(const std::string& bytes, int record, bool& terminated) {
    const char* field = bytes.data() + record * RECORD;
    const void* zero = std::memchr(field, 0, NAME_FIELD);
    terminated = zero != nullptr;
    return terminated ? std::string(field, static_cast<const char*>(zero) - field) : "";
}

int record_score(const std::string& bytes, int record) {
    auto lo = static_cast<unsigned char>(bytes[record * RECORD + 10]);
    auto hi = static_cast<unsigned char>(bytes[record * RECORD + 11]);
    return static_cast<int16_t>(lo | hi << 8);
}

std::string read_bytes(const std::string& path) {
    std::string s;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        char buf[128];
        for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) s.append(buf, n);
        std::fclose(f);
    }
    return s;
}

// The fifth score of the variant's table as the game found it: 0 when the
// file is missing.
int fifth_score() {
    std::string bytes = read_bytes(variant_file(variant_of_game()));
    return bytes.size() == FILE_SIZE ? record_score(bytes, 4) : 0;
}

// What the name dialog keeps of typed codes: printable codes up to nine,
// Backspace drops the last, other control codes and extended keys (the
// zero with its scan code) are dropped.
std::string typed_name(const std::vector<unsigned char>& codes) {
    std::string name;
    bool scan = false;
    for (unsigned char c : codes) {
        if (scan || c == 0) {
            scan = !scan && c == 0;
            continue;
        }
        if (c == pc::key::BACKSPACE && !name.empty())
            name.pop_back();
        else if (c > 31 && name.size() < NAME_FIELD - 1)
            name += static_cast<char>(c);
    }
    return name;
}

class player {
public:
    player(const session_options& o, session_report& r);
    ~player();
    void on_idle(int32_t tick);
    void paint_screen();
    void plant_files();
    void after_run();
    void print_context(int status, bool aborted) const;

private:
    // reading the screen and following the program
    void read_screen();
    scene judge() const;
    void enter(scene s);
    void on_menu();
    void finish_game();
    void begin_game();
    // invariants
    void fault(const std::string& kind, const std::string& detail = "");
    void check_idle();
    void check_jobs();
    void check_backgrounds();
    void check_playfield();
    void check_bounds();
    void check_speed();
    void check_score();
    void check_panel();
    void check_files();
    void check_file(const std::string& name);
    void check_name();
    void check_heap();
    // keys
    bool room(int codes) const { return pc::keys_waiting() + codes <= pc::KEY_QUEUE_SIZE; }
    bool allowed(unsigned char c) const;
    void log_code(unsigned char c);
    void press(unsigned char c);
    void press_extended(unsigned char scan);
    void burst();
    void any_key();
    // acting in each scene
    void act();
    void act_menu();
    void act_play();
    void play_brick();
    void act_quit();
    void act_name();
    void type_name();
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
    bool chance(double p) { return std::uniform_real_distribution<double>()(rng_) < p; }

    const session_options& opt_;
    session_report& rep_;
    std::mt19937 rng_;
    FILE* script_ = nullptr;
    int32_t script_tick_ = -1;
    std::array<key_press, 64> last_keys_{};
    size_t keys_pressed_ = 0;

    int32_t tick_ = 0;
    uint64_t generation_ = ~0ull, checked_generation_ = ~0ull;
    std::string text_;
    scene scene_ = scene::other;
    int32_t scene_since_ = 0;
    std::set<std::string> fault_kinds_;
    std::array<pc::cell, SCREEN_CELLS> painted_{};
    JOB_T* ticker_ = nullptr;
    long heap_base_ = -1;

    // the filter of the scene: no q or Q where it would leave the program,
    // no Enter where it would end a name the player is about to type
    bool keep_in_program_ = false, no_enter_ = false;
    bool game_played_ = false, saw_game_over_ = false;
    int game_score_ = 0, game_delay_ = 0;   // the best score and base delay of the game followed
    int fifth_at_start_ = 0;                // the fifth place it has to beat
    bool fifth_known_ = true;               // false for a planted file the program has not written
    int variant_ = 0;                       // the variant of the game followed
    std::array<bool, VARIANTS> written_{};  // variants whose file the program has written
    std::array<std::string, VARIANTS> no_table_;  // a planted file longer than a table, as planted
    bool asked_name_ = false, offered_ = false;
    int offered_score_ = 0;  // the score the hall of fame was offered
    int target_ = 0;         // the variant the player steers to
    bool planner_ = false;   // this game's player plans its moves
    int32_t game_start_ = 0, game_budget_ = 0, last_q_ = -100;
    // following the steps of the game: the brick's row at the last tick, the
    // tick a brick last appeared, the score rule
    int seen_y_ = 1 << 20;
    int32_t appeared_at_ = -1;
    kvtest::score_audit score_audit_;
    std::string
        walls_;  // the playfield's walls and floor row, as the game's first tick showed them
    int last_brick_y_ = 1 << 20;
    bool brick_planned_ = false;
    bool name_typed_ = false;
    name_check pending_;
    bool pending_set_ = false;
};

player::player(const session_options& o, session_report& r)
    : opt_(o), rep_(r), rng_(o.seed * 2654435761u + 17) {
    text_.reserve(SCREEN_CELLS);
    if (!o.key_script.empty()) script_ = std::fopen(o.key_script.c_str(), "w");
    target_ = pick(VARIANTS);
}

player::~player() {
    if (!script_) return;
    std::fputc('\n', script_);
    std::fclose(script_);
}

// ---- reading the screen ----

void player::read_screen() {
    text_.clear();
    for (int y = 1; y < pc::SCREEN_H; ++y)
        for (int x = 1; x <= pc::SCREEN_W; ++x) text_ += static_cast<char>(pc::screen_at(x, y).ch);
}

scene player::judge() const {
    for (const scene_mark& m : marks)
        if (text_.find(m.text) != std::string::npos) return m.s;
    return stackle.grid_map ? scene::play : scene::other;
}

void player::enter(scene s) {
    if (scene_ == scene::quit && s == scene::play) ++rep_.seen.quits_declined;
    scene_ = s;
    scene_since_ = tick_;
    ++rep_.seen.scenes[static_cast<int>(s)];
    if (s == scene::game_over) saw_game_over_ = true;
    if (s == scene::name) name_typed_ = false, asked_name_ = true;
    if ((s == scene::name || s == scene::hall) && !offered_)
        offered_ = true, offered_score_ = stackle.score;
    if (s == scene::start) begin_game();
    if (s == scene::menu) on_menu();
}

// Between two games: the files, the name typed and the heap are checked.
void player::on_menu() {
    finish_game();
    check_files();
    if (rep_.games > 0) check_heap();
}

// Counts the game followed and judges its hall of fame: offered once, a
// name asked exactly when the score beat the fifth place it found.
void player::finish_game() {
    if (!game_played_) return;
    game_played_ = false;
    ++rep_.games;
    ++(saw_game_over_ ? rep_.seen.game_overs : rep_.seen.quits);
    rep_.seen.best_score = std::max(rep_.seen.best_score, game_score_);
    rep_.seen.fastest_games += game_delay_ - game_score_ / 20 <= 3;
    written_[variant_] = (written_[variant_] || offered_) && no_table_[variant_].empty();
    if (!offered_)
        fault("a game ends without the hall of fame");
    else if (fifth_known_ && asked_name_ != (offered_score_ > fifth_at_start_))
        fault(asked_name_ ? "a name is asked for a score that does not beat the fifth place"
                          : "no name is asked for a score that beats the fifth place",
              " (score " + std::to_string(offered_score_) + ", fifth " +
                  std::to_string(fifth_at_start_) + ")");
    check_name();
}

// Every game opens with the start message, which always waits at least one
// tick (it drops the keys typed ahead), so a game begins where it shows.
void player::begin_game() {
    finish_game();
    game_played_ = true;
    saw_game_over_ = asked_name_ = offered_ = false;
    game_score_ = 0;
    game_delay_ = main_tcx::_delay;
    variant_ = variant_of_game();
    fifth_at_start_ = fifth_score();
    fifth_known_ = !opt_.hostile_files || written_[variant_];
    ++rep_.seen.variants[variant_of_game()];
    ++(play_sound ? rep_.seen.sound_on_games : rep_.seen.sound_off_games);
    planner_ = chance(0.65);
    game_start_ = tick_;
    game_budget_ = planner_ ? 1500 + pick(6000) : 400 + pick(3000);
    if (planner_ && chance(0.04)) game_budget_ = 20000 + pick(20000);
    last_brick_y_ = 1 << 20;
    seen_y_ = 1 << 20;
    appeared_at_ = -1;
    score_audit_.restart();
    walls_.clear();
}

// ---- invariants ----

void player::fault(const std::string& kind, const std::string& detail) {
    if (!fault_kinds_.insert(kind).second || rep_.faults.size() >= MAX_FAULTS) return;
    rep_.faults.push_back("seed " + std::to_string(opt_.seed) + ", tick " + std::to_string(tick_) +
                          ", " + scene_name(scene_) + ": " + kind + detail);
}

void player::check_idle() {
    pc::text_info ti;
    pc::gettextinfo(&ti);
    if (ti.cury != pc::SCREEN_H)
        fault("the cursor is not parked on row 25 while the program waits",
              " (" + std::to_string(ti.curx) + "," + std::to_string(ti.cury) + ")");
    check_jobs();
    bool silent_scene = scene_ == scene::paused || scene_ == scene::quit ||
                        scene_ == scene::start || scene_ == scene::game_over ||
                        scene_ == scene::name || scene_ == scene::hall || scene_ == scene::goodbye;
    if (silent_scene && pc::speaker().on) fault("the speaker sounds while no tune plays");
    bool tune_scene = scene_ == scene::menu || scene_ == scene::play;
    if (tune_scene && play_sound == 0 && (j3 || pc::speaker().on))
        fault("a tune plays with the sound switched off");
    if (scene_ == scene::menu &&
        text_.find(play_sound ? "Sound: on " : "Sound: off ") == std::string::npos)
        fault("the menu shows the other sound setting");
}

// The scheduler's queue, walked from the ticker both ways: the ticker,
// j3 and j4, nothing else; an animation exactly while the menu or a game
// screen is up; no tune once a game has ended.
void player::check_jobs() {
    if (!j2) return;
    if (!ticker_) ticker_ = j2;
    if (j2 != ticker_) fault("the ticker job is not the one registered at start");
    int expected = 1 + (j3 != nullptr) + (j4 != nullptr), found = 1;
    bool strangers = false;
    for (JOB_T* j = j2->prev; j && found <= 8; j = j->prev, ++found)
        strangers |= j != j3 && j != j4;
    for (JOB_T* j = j2->next; j && found <= 8; j = j->next, ++found)
        strangers |= j != j3 && j != j4;
    bool animated = scene_ == scene::menu || scene_ == scene::play || scene_ == scene::start;
    bool still = scene_ == scene::brick_size || scene_ == scene::grid ||
                 scene_ == scene::game_over || scene_ == scene::goodbye;
    if ((animated && !j4) || (still && j4))
        fault(animated ? "the screen shown has no animation job"
                       : "an animation job outlives its screen");
    if ((scene_ == scene::game_over || scene_ == scene::goodbye) && j3)
        fault("the tune job outlives its game");
    if (found != expected || strangers)
        fault("the scheduler holds jobs other than the ticker, j3 and j4",
              " (" + std::to_string(found) + " jobs, " + std::to_string(expected) + " expected)");
}

// Everything is drawn on black, and no cell is left holding the character 0.
void player::check_backgrounds() {
    const pc::cell* c = pc::screen_cells();
    for (int i = 0; i < SCREEN_CELLS; ++i) {
        if ((c[i].attr & 0x70) == 0 && c[i].ch != 0) continue;
        fault(c[i].ch ? "a cell is drawn on a background other than black"
                      : "a cell holds the character 0",
              " (" + std::to_string(i % pc::SCREEN_W + 1) + "," +
                  std::to_string(i / pc::SCREEN_W + 1) + ")");
        return;
    }
}

// While a game is shown without a dialog, every grid cell is on the screen
// as the engine holds it: two full blocks in the cell's colour, a white
// digit and a blank, or two blanks.
void player::check_playfield() {
    if (scene_ != scene::play || !stackle.grid_map) return;
    for (int x = 0; x < stackle.grid_size_x; ++x) {
        for (int y = 0; y < stackle.grid_size_y; ++y) {
            int col = stackle.origin_x + 2 * x, row = stackle.origin_y + y;
            pc::cell a = pc::screen_at(col, row), b = pc::screen_at(col + 1, row);
            int v = stackle.grid_map[x][y];
            bool ok;
            if (v == stackle.bk_color)
                ok = a.ch == ' ' && b.ch == ' ';
            else if (stackle.game == SUMBLE)
                ok = a.ch == '0' + v && (a.attr & 0x0F) == 15 && b.ch == ' ';
            else
                ok = a.ch == 219 && b.ch == 219 && (a.attr & 0x0F) == color_vec[v] &&
                     (b.attr & 0x0F) == color_vec[v];
            if (ok) continue;
            fault("the playfield on the screen differs from the grid",
                  " (cell " + std::to_string(x) + "," + std::to_string(y) + " at " +
                      std::to_string(col) + "," + std::to_string(row) + ")");
            return;
        }
    }
}

// The falling brick's cells all lie in the grid and hold its value; on the
// screen, the columns either side of the playfield and the row below it
// keep what the game's first tick of play showed there.
void player::check_bounds() {
    if (!stackle.grid_map || !stackle.is_initialized) return;
    const BRICK_T& b = stackle.brick;
    for (int i = 0; i < b.drawn; ++i) {
        int x = b.current[i].x, y = b.current[i].y;
        if (x < 0 || x >= stackle.grid_size_x || y < 0 || y >= stackle.grid_size_y) {
            fault("a brick cell lies outside the field",
                  " (" + std::to_string(x) + "," + std::to_string(y) + ")");
            return;
        }
        if (stackle.grid_map[x][y] != b.value) fault("a brick cell does not hold its value");
    }
    if (scene_ != scene::play) return;
    std::string walls;
    int left = stackle.origin_x - 1, right = stackle.origin_x + 2 * stackle.grid_size_x;
    for (int row = stackle.origin_y; row <= stackle.origin_y + stackle.grid_size_y; ++row)
        for (int col = left; col <= right; ++col) {
            bool edge =
                col == left || col == right || row == stackle.origin_y + stackle.grid_size_y;
            if (edge && col >= 1 && col <= pc::SCREEN_W && row <= pc::SCREEN_H)
                walls += static_cast<char>(pc::screen_at(col, row).ch);
        }
    if (walls_.empty()) walls_ = walls;
    if (walls != walls_) fault("the game draws outside its field: its walls or floor changed");
}

// The steps of the game come no faster than its step delay, and never less
// than three ticks apart: a brick appears only in a step (its row goes up),
// so two appearances are at least the delay of the score now apart, which
// is never longer than the delay in force.
void player::check_speed() {
    if (!stackle.grid_map || !stackle.is_initialized) return;
    int y = stackle.brick.y;
    if (y < seen_y_) {
        int floor = std::max(3, game_delay_ - stackle.score / 20);
        if (appeared_at_ >= 0 && tick_ - appeared_at_ < floor)
            fault("two steps of the game come closer than its step delay",
                  " (" + std::to_string(tick_ - appeared_at_) + " ticks at score " +
                      std::to_string(stackle.score) + ", at least " + std::to_string(floor) + ")");
        appeared_at_ = tick_;
    }
    seen_y_ = y;
}

void player::check_score() {
    std::string broken = score_audit_.look(stackle);
    if (!broken.empty())
        fault("the score does not follow the rows cleared or the sums made: ", broken);
}

// The status panel of Sumble and Stackle shows the score whenever no
// dialog covers it (Crazle's animation hides it now and then).
void player::check_panel() {
    if (scene_ != scene::play || !stackle.grid_map || stackle.game == CRAZLE) return;
    char want[16];
    std::snprintf(want, sizeof want, "Score: %3d", stackle.score);
    std::string shown;
    for (int x = score_x; x < score_x + static_cast<int>(std::strlen(want)); ++x)
        shown += static_cast<char>(pc::screen_at(x, score_y).ch);
    if (shown != want) fault("the status panel does not show the score", " (" + shown + ")");
}

void player::check_files() {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(".", ec)) {
        std::string name = e.path().filename().string();
        int v = valid_file_name(name);
        if (v < 0)
            fault("a stray file in the hall-of-fame directory: ", name);
        else if (!no_table_[v].empty() && read_bytes(name) != no_table_[v])
            fault("a file longer than a table was changed: ", name);
        else if (!opt_.hostile_files || written_[v])
            check_file(name);
    }
    if (ec) fault("the working directory cannot be listed");
}

// Exactly 60 bytes: five names ended within their field, scores from the
// highest down, none negative (unless planted).
void player::check_file(const std::string& name) {
    std::string bytes = read_bytes(name);
    if (bytes.size() != FILE_SIZE) {
        fault("a hall-of-fame file is not 60 bytes: ", name + " " + std::to_string(bytes.size()));
        return;
    }
    for (int r = 0; r < 5; ++r) {
        bool terminated = false;
        record_name(bytes, r, terminated);
        if (!terminated) fault("a hall-of-fame name has no zero within its field: ", name);
        if (record_score(bytes, r) < 0 && !opt_.hostile_files)
            fault("a hall-of-fame score is negative: ", name);
        if (r > 0 && record_score(bytes, r) > record_score(bytes, r - 1))
            fault("a hall-of-fame file is not sorted by score: ", name);
    }
}

// The name typed for the last game's best score is in its file with that
// score.
void player::check_name() {
    if (!pending_set_) return;
    pending_set_ = false;
    std::string bytes = read_bytes(pending_.file);
    for (int r = 0; r < 5 && bytes.size() == FILE_SIZE; ++r) {
        bool terminated = false;
        if (record_name(bytes, r, terminated) == pending_.name &&
            record_score(bytes, r) == pending_.score)
            return;
    }
    fault("the name typed for a best score is not in the hall of fame: ",
          pending_.file + " score " + std::to_string(pending_.score));
}

void player::check_heap() {
    long used = static_cast<long>(mallinfo2().uordblks);
    if (heap_base_ < 0) heap_base_ = used;
    long growth = used - heap_base_;
    if (growth > rep_.heap_growth) rep_.heap_growth = growth;
    if (growth > HEAP_SLACK)
        fault("the heap grows from game to game", " (" + std::to_string(growth) + " bytes)");
}

// ---- keys ----

bool player::allowed(unsigned char c) const {
    if (keep_in_program_ && (c == 'q' || c == 'Q')) return false;
    return !(no_enter_ && c == pc::key::ENTER);
}

void player::log_code(unsigned char c) {
    last_keys_[keys_pressed_++ % last_keys_.size()] = {tick_, c};
    if (!script_) return;
    if (script_tick_ != tick_) {
        std::fprintf(script_, script_tick_ < 0 ? "%d" : "\n%d", static_cast<int>(tick_));
        script_tick_ = tick_;
    }
    std::fprintf(script_, " #%d", c);
}

void player::press(unsigned char c) {
    if (!room(1) || !allowed(c)) return;
    pc::push_key(c);
    log_code(c);
}

void player::press_extended(unsigned char scan) {
    if (!room(2) || !allowed(scan)) return;
    pc::push_extended_key(scan);
    log_code(0);
    log_code(scan);
}

// One to six keys, now and then a long run that fills the key queue:
// ordinary codes 1 to 255, named extended keys (arrows most of all, F-keys,
// the editing keys) and extended keys with any scan code. The scene's
// filter applies to every code.
void player::burst() {
    for (int n = chance(0.03) ? 20 + pick(60) : 1 + pick(6); n > 0; --n) {
        int r = pick(100);
        if (r < 60)
            press(static_cast<unsigned char>(1 + pick(255)));
        else if (r < 88)
            press_extended(named_scans[pick(sizeof named_scans)]);
        else
            press_extended(static_cast<unsigned char>(pick(256)));
    }
}

// A single key of any kind, for the dialogs that wait for any key.
void player::any_key() {
    if (chance(0.7))
        press(static_cast<unsigned char>(1 + pick(255)));
    else
        press_extended(static_cast<unsigned char>(pick(256)));
}

// ---- acting ----

void player::act() {
    keep_in_program_ = scene_ == scene::menu || scene_ == scene::hall;
    no_enter_ = scene_ == scene::name;
    switch (scene_) {
    case scene::play: act_play(); return;
    case scene::name: act_name(); return;
    default: break;
    }
    bool heading_out = tick_ >= opt_.ticks;
    if (!chance(heading_out ? 0.3 : 0.12)) return;
    if (!heading_out && chance(0.4)) {
        burst();
        return;
    }
    switch (scene_) {
    case scene::menu: act_menu(); break;
    case scene::brick_size:
        press(static_cast<unsigned char>('1' + (target_ >= 2 ? (target_ - 2) / 2 : pick(9))));
        break;
    case scene::grid: press(target_ >= 2 && target_ % 2 ? "dD"[pick(2)] : "sS"[pick(2)]); break;
    case scene::quit: act_quit(); break;
    default: any_key(); break;
    }
}

// Steers to the variant played least so far, switches the sound now and
// then, and leaves the program once the session's time is up.
void player::act_menu() {
    if (tick_ >= opt_.ticks) {
        keep_in_program_ = false;
        press("qQ"[pick(2)]);
        return;
    }
    if (chance(0.15)) {
        press("sS"[pick(2)]);
        return;
    }
    int fewest = 1 << 30;
    for (int v = 0; v < VARIANTS; ++v) fewest = std::min(fewest, rep_.seen.variants[v]);
    do target_ = pick(VARIANTS);
    while (rep_.seen.variants[target_] != fewest);
    press(static_cast<unsigned char>(target_ == 0 ? '1' : target_ == 1 ? '2' : '3'));
}

void player::act_play() {
    if (!stackle.grid_map) return;
    bool over_budget = tick_ >= opt_.ticks || tick_ - game_start_ >= game_budget_;
    if (over_budget) {
        if (tick_ - last_q_ >= 12) press('q'), last_q_ = tick_;
        return;
    }
    if (!planner_) {
        if (chance(0.2)) burst();
        return;
    }
    play_brick();
    if (chance(0.01)) burst();
    if (chance(0.002)) press('p');
    if (chance(0.002)) press('h');
    if (chance(0.001)) press('q');
}

// Types the planned turns, moves and drop once for every new brick.
void player::play_brick() {
    const BRICK_T& b = stackle.brick;
    if (!stackle.is_initialized || b.drawn == 0) return;
    if (b.y < last_brick_y_) brick_planned_ = false;
    last_brick_y_ = b.y;
    if (brick_planned_) return;
    kvtest::plan p = stackle.game == SUMBLE ? kvtest::plan_sumble() : kvtest::plan_block();
    if (!room(2 * (p.turns + std::abs(p.dx) + 1))) return;
    brick_planned_ = true;
    for (int i = 0; i < p.turns; ++i) press_extended(pc::SCAN_UP);
    for (int i = 0; i < std::abs(p.dx); ++i)
        press_extended(p.dx < 0 ? pc::SCAN_LEFT : pc::SCAN_RIGHT);
    press_extended(pc::SCAN_DOWN);
}

void player::act_quit() {
    bool leave = tick_ >= opt_.ticks || tick_ - game_start_ >= game_budget_ || chance(0.35);
    press(leave ? "yY"[pick(2)] : "nN"[pick(2)]);
}

// The name dialog: garbage without Enter until it has surely read every
// earlier key, then one whole name ended by Enter.
void player::act_name() {
    if (name_typed_) return;
    bool settled = tick_ - scene_since_ >= 3 && pc::keys_waiting() == 0;
    if (settled && chance(0.4))
        type_name();
    else if (chance(0.08))
        burst();
}

// Backspaces clear what garbage left; then a name aimed at the length typed
// least so far (10 stands for "longer than nine"), mixed with control codes,
// Backspaces, codes 128 to 255 and extended keys, and Enter.
void player::type_name() {
    int aim = pick(11);
    if (chance(0.7)) {
        for (int l = 0; l <= 10; ++l) {
            int count = l < 10 ? rep_.seen.name_lengths[l] : rep_.seen.long_names;
            int best = aim < 10 ? rep_.seen.name_lengths[aim] : rep_.seen.long_names;
            if (count < best) aim = l;
        }
    }
    int want = aim < 10 ? aim : 10 + pick(5);
    std::vector<unsigned char> codes(NAME_FIELD, pc::key::BACKSPACE);
    for (int accepted = 0; accepted < want && codes.size() < 40;) {
        int r = pick(100);
        if (r < 8)
            codes.push_back(static_cast<unsigned char>(1 + pick(31)));
        else if (r < 12)
            codes.push_back(pc::key::BACKSPACE), accepted -= accepted > 0;
        else if (r < 20) {
            codes.push_back(0), codes.push_back(static_cast<unsigned char>(32 + pick(224)));
            continue;  // an extended key types nothing
        } else
            codes.push_back(static_cast<unsigned char>(r < 45 ? 128 + pick(128) : 32 + pick(95)));
        if (codes.back() > 31) ++accepted;
    }
    for (auto& c : codes)
        if (c == pc::key::ENTER) c = 'x';
    codes.push_back(pc::key::ENTER);
    if (!room(static_cast<int>(codes.size()))) return;
    no_enter_ = false;
    for (unsigned char c : codes) press(c);
    name_typed_ = true;
    std::string name = typed_name(codes);
    ++rep_.seen.name_lengths[name.size()];
    rep_.seen.long_names += want > 9;
    pending_ = {variant_file(variant_of_game()), name, stackle.score};
    pending_set_ =
        no_table_[variant_of_game()].empty();  // no entry goes into a file that is no table
}

// ---- the session ----

void player::on_idle(int32_t tick) {
    tick_ = tick;
    if (pc::screen_generation() != generation_) {
        generation_ = pc::screen_generation();
        read_screen();
        check_backgrounds();
    }
    scene s = judge();
    if (s != scene_) enter(s);
    if (game_played_) game_score_ = std::max<int>(game_score_, stackle.score);
    if (generation_ != checked_generation_) check_playfield(), check_bounds(), check_panel();
    if (game_played_) check_speed(), check_score();
    checked_generation_ = generation_;
    check_idle();
    act();
}

// Fills the screen the program will find at start with a pattern of every
// character and attribute, to be found again at the end.
void player::paint_screen() {
    for (int y = 1; y <= pc::SCREEN_H; ++y) {
        pc::gotoxy(1, y);
        for (int x = 1; x <= pc::SCREEN_W; ++x) {
            pc::textattr(pick(256));
            pc::putch(pick(256));
        }
    }
    std::memcpy(painted_.data(), pc::screen_cells(), sizeof painted_);
}

// A broken file for every variant: any length around 60 bytes, random
// bytes, so names may lack their zero and scores be unsorted or negative.
void player::plant_files() {
    static constexpr int lengths[] = {0, 1, 11, 12, 24, 59, 60, 61, 120};
    for (int v = 0; v < VARIANTS; ++v) {
        std::string bytes(lengths[pick(std::size(lengths))], '\0');
        for (char& c : bytes) c = static_cast<char>(chance(0.2) ? 0 : pick(256));
        if (FILE* f = std::fopen(variant_file(v).c_str(), "wb")) {
            std::fwrite(bytes.data(), 1, bytes.size(), f);
            std::fclose(f);
        }
        if (bytes.size() > FILE_SIZE) no_table_[v] = bytes;
    }
}

void player::after_run() {
    tick_ = -1;
    if (rep_.status != 0) fault("the program ended with status ", std::to_string(rep_.status));
    if (scene_ != scene::goodbye) fault("the program ended without the goodbye screen");
    if (mainw || j2 || j3 || j4) fault("a window or a job outlives the program");
    if (pc::speaker().on) fault("the speaker sounds after the program ended");
    if (std::memcmp(painted_.data(), pc::screen_cells(), sizeof painted_) != 0)
        fault("the screen is not given back as the program found it");
    check_files();
}

void player::print_context(int status, bool aborted) const {
    if (script_) std::fflush(script_);
    std::fprintf(stderr, "storm: seed %u: the program %s with status %d at tick %d in scene %s\n",
                 opt_.seed, aborted ? "failed an assertion" : "exited", status,
                 static_cast<int>(tick_), scene_name(scene_));
    std::fprintf(stderr, "storm: the last keys (tick:code):");
    size_t n = std::min(keys_pressed_, last_keys_.size());
    for (size_t i = keys_pressed_ - n; i < keys_pressed_; ++i) {
        const key_press& k = last_keys_[i % last_keys_.size()];
        std::fprintf(stderr, " %d:%d", static_cast<int>(k.tick), k.code);
    }
    std::fprintf(stderr, "\n");
}

// The PC of a session: one tick per idle, the player after each tick.
class storm_pc final : public pc::host {
public:
    storm_pc(player& p, int32_t limit, long time) : player_(p), limit_(limit), time_(time) {}
    int32_t ticks() override { return tick_; }
    long calendar_time() override { return time_; }
    void idle() override {
        if (++tick_ > limit_) {
            player_.print_context(0, false);
            std::fprintf(stderr, "storm: the program still runs at tick %d: it waits for ever\n",
                         static_cast<int>(tick_));
            std::fflush(stderr);
            std::_Exit(3);
        }
        player_.on_idle(tick_);
    }
    void shutdown(int status, bool aborted) override { player_.print_context(status, aborted); }

private:
    player& player_;
    int32_t limit_;
    int32_t tick_ = 0;
    long time_;
};

}  // namespace

const char* scene_name(scene s) {
    static const char* const names[] = {"play",      "menu",    "brick size",   "grid",   "start",
                                        "game over", "name",    "hall of fame", "paused", "quit",
                                        "help",      "goodbye", "other"};
    int i = static_cast<int>(s);
    return i >= 0 && i < static_cast<int>(scene::count) ? names[i] : "?";
}

std::string variant_file(int variant) {
    if (variant == 0) return "sumble.dat";
    if (variant == 1) return "stackle.dat";
    int size = (variant - 2) / 2 + 1;
    return "crazle" + std::to_string(size) + ((variant - 2) % 2 ? "d" : "s") + ".dat";
}

session_report run_session(const session_options& o) {
    session_report r;
    player p(o, r);
    storm_pc machine(p, o.tick_limit > 0 ? o.tick_limit : o.ticks + 200000, o.seed);
    pc::set_host(&machine);
    pc::reset_machine();
    p.paint_screen();
    if (o.hostile_files) p.plant_files();
    r.status = kvirbel_main();
    r.ticks = machine.ticks();
    p.after_run();
    pc::set_host(nullptr);
    return r;
}

std::string summary(const session_report& r) {
    std::string s = "status " + std::to_string(r.status) + ", " + std::to_string(r.ticks) +
                    " ticks, " + std::to_string(r.games) + " games (" +
                    std::to_string(r.seen.game_overs) + " over, " + std::to_string(r.seen.quits) +
                    " quit, " + std::to_string(r.seen.quits_declined) + " quits declined), sound " +
                    std::to_string(r.seen.sound_on_games) + " on / " +
                    std::to_string(r.seen.sound_off_games) + " off, best score " +
                    std::to_string(r.seen.best_score) + ", " +
                    std::to_string(r.seen.fastest_games) + " games at full speed, heap growth " +
                    std::to_string(r.heap_growth) + " bytes\n  variants:";
    for (int v : r.seen.variants) s += " " + std::to_string(v);
    s += "\n  scenes:";
    for (int i = 0; i < static_cast<int>(scene::count); ++i)
        s += std::string(" ") + scene_name(static_cast<scene>(i)) + "=" +
             std::to_string(r.seen.scenes[i]);
    s += "\n  name lengths:";
    for (int n : r.seen.name_lengths) s += " " + std::to_string(n);
    s += " longer: " + std::to_string(r.seen.long_names) + "\n";
    for (const std::string& f : r.faults) s += "  FAULT " + f + "\n";
    return s;
}

}  // namespace storm
