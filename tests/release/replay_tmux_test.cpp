// Release: a run recorded by the real program in tmux (80x25,
// tmux-256color, UTF-8, no sound device), replayed on the simulator and in
// the terminal. One session is recorded once for the cases that read it:
// three games (a name entered into a table whose fifth place a score of 0
// beats), the sound switched off and on, a pause, and the terminal made too
// small and big again. The recording must replay with every check equal,
// leave the tables the run wrote, run as a plain key script, go out of step
// where it was edited, and play in the terminal with nothing of the scores
// touched. Beside it: a run killed mid-game keeps all but its last second,
// a file that cannot be written is told once after the game, and the file
// is refused where it exists or lies in the scores folder.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/terminal.h"
#include "tests/support/test_support.h"
#include "version.h"

namespace {

constexpr double patience = 20;
const std::string sim = std::string(KV_BINARY_DIR) + "/kvirbel-sim";

struct scratch_holder {
    kvtest::scratch_dir dir_;
};

// A terminal of 80x25 with a shell in a scratch directory.
class terminal : private scratch_holder, public kvtest::tmux_terminal {
public:
    terminal() : kvtest::tmux_terminal(80, 25, dir_.path()) {}
    // A terminal whose pane runs the script go.sh of its folder, once
    // written, with no shell of its own: nothing takes the terminal back
    // when the game stops.
    struct scripted {};
    explicit terminal(scripted)
        : kvtest::tmux_terminal(80, 25, dir_.path(),
                                "sh -c 'while [ ! -f go.sh ]; do sleep 0.05; done; . ./go.sh'") {}
    const kvtest::scratch_dir& dir() const { return dir_; }
    std::string file(const std::string& name) const { return dir_.file(name); }
    bool shows(const std::string& text, double seconds = patience) {
        return kvtest::tmux_terminal::shows(text, seconds);
    }
    bool gone(const std::string& text) {
        return kvtest::eventually([&] { return capture().find(text) == std::string::npos; },
                                  patience);
    }
    // The command that runs the game with args (HOME the scratch folder, its
    // errors in the file err), writing its pid to the file pid; "status=N"
    // shows its end.
    std::string game(const std::string& args, const std::string& before = "") const {
        return before + "HOME=" + dir().path() +
               " XDG_DATA_HOME= TERM=tmux-256color LC_ALL=C.UTF-8 ALSA_CONFIG_PATH=" +
               file("null.conf") + " sh -c 'echo $$ > pid; exec \"$0\" \"$@\"' " + KV_GAME + " " +
               args + " 2>err; echo \"status=$?\"";
    }
    void start(const std::string& args, const std::string& before = "") {
        line(game(args, before));
    }
};

std::string sh(const std::string& cmd, int* status = nullptr) { return kvtest::shell(cmd, status); }
std::string q(const std::string& s) { return kvtest::shell_quote(s); }

// A table whose fifth place holds -1: any finished game enters it.
std::string beatable_table() {
    std::string t;
    const char* names[] = {"Ann", "Bob", "Cid", "Dan", "Eve"};
    const int scores[] = {5, 4, 3, 2, -1};
    for (int i = 0; i < 5; ++i) {
        std::string rec(names[i]);
        rec.resize(10, '\0');
        rec += static_cast<char>(scores[i] & 0xFF);
        rec += static_cast<char>((scores[i] >> 8) & 0xFF);
        t += rec;
    }
    return t;
}

// From a game running at "Score:   0", quit it with q and y.
void quit_game(terminal& t) {
    t.keys("q");
    ASSERT_TRUE(t.shows("Quit game? (Y/N)")) << t.capture();
    t.keys("y");
}

void start_play(terminal& t) {
    ASSERT_TRUE(t.shows("Press any key to start")) << t.capture();
    t.keys("Space");
    ASSERT_TRUE(t.gone("Press any key")) << t.capture();
    ASSERT_TRUE(t.shows("Score:   0")) << t.capture();
}

void back_to_menu(terminal& t) {
    ASSERT_TRUE(t.shows("Hall Of Fame")) << t.capture();
    t.keys("Space");
    ASSERT_TRUE(t.shows("1) Sumble")) << t.capture();
}

// The session every case below reads, recorded once.
struct session {
    terminal t;
    std::string recording;
    std::string scores;  // the scores folder
    int status = -1;
};

void record_session(session& s) {
    terminal& t = s.t;
    kvtest::write_file(t.file("null.conf"), "pcm.!default { type null }\n");
    s.scores = t.file("scores");
    sh("mkdir " + q(s.scores));
    kvtest::write_file(s.scores + "/sumble.dat", beatable_table());
    t.start("--scores scores --record run.rec");
    ASSERT_TRUE(t.shows("1) Sumble")) << t.capture();
    t.keys("s");
    ASSERT_TRUE(t.shows("Sound: off")) << t.capture();
    t.keys("s");
    ASSERT_TRUE(t.shows("Sound: on")) << t.capture();
    // Sumble: a pause, the terminal too small for a moment, a name.
    t.keys("1");
    start_play(t);
    std::this_thread::sleep_for(std::chrono::milliseconds(3000));
    t.keys("p");
    ASSERT_TRUE(t.shows("| Paused |")) << t.capture();
    t.keys("Space");
    ASSERT_TRUE(t.gone("Paused")) << t.capture();
    t.resize(60, 20);
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    t.resize(80, 25);
    ASSERT_TRUE(t.shows("Score:   0")) << t.capture();
    quit_game(t);
    ASSERT_TRUE(t.shows("Please enter your name:")) << t.capture();
    t.type("Rec");
    t.keys("Enter");
    back_to_menu(t);
    // Stackle: a brick moved and dropped, then left in view past a check.
    t.keys("2");
    start_play(t);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // the first brick comes
    t.keys("Left Left Down");
    std::this_thread::sleep_for(std::chrono::milliseconds(6500));
    quit_game(t);
    back_to_menu(t);
    // Crazle of five cells on the double grid.
    t.keys("3");
    ASSERT_TRUE(t.shows("Brick size? (1..9)")) << t.capture();
    t.keys("5");
    ASSERT_TRUE(t.shows("(S)tandard grid or (D)ouble wide?")) << t.capture();
    t.keys("d");
    start_play(t);
    std::this_thread::sleep_for(std::chrono::milliseconds(2000));
    t.keys("Right Down");
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    quit_game(t);
    back_to_menu(t);
    t.keys("q");
    ASSERT_TRUE(t.shows("Good Bye")) << t.capture();
    t.keys("Space");
    ASSERT_TRUE(t.shows("status=0")) << t.capture();
    s.recording = kvtest::read_file(t.file("run.rec"));
}

class Recorded : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_ = new session;
        record_session(*s_);
    }
    static void TearDownTestSuite() {
        delete s_;
        s_ = nullptr;
    }
    void SetUp() override {
        if (s_->recording.empty()) GTEST_SKIP() << "the session was not recorded";
    }
    static session* s_;
};
session* Recorded::s_ = nullptr;

// The number right after the first word in text, or -1 without one.
long number_after(const std::string& text, const std::string& word) {
    size_t at = text.find(word);
    if (at == std::string::npos) return -1;
    at += word.size();
    size_t end = text.find_first_not_of("-0123456789", at);
    std::string digits = text.substr(at, end == std::string::npos ? end : end - at);
    return digits.empty() || digits == "-" ? -1 : std::stol(digits);
}

TEST_F(Recorded, ReplaysOnTheSimulatorWithEveryCheckAndTheRunsTables) {
    const std::string& rec = s_->recording;
    EXPECT_EQ(rec.rfind("; kvirbel recording 1 by kvirbel " KV_VERSION "\n", 0), 0u) << rec;
    EXPECT_NE(rec.find("; clear "), std::string::npos) << "the freeze drops the keys waiting";
    EXPECT_NE(rec.find(" R e c enter\n"), std::string::npos) << rec;
    EXPECT_NE(rec.find("; table "), std::string::npos);
    long end_tick = number_after(rec, "; end ");
    long checks = end_tick / 100;
    ASSERT_GE(checks, 2) << rec;  // the session sleeps about 15 s in all
    kvtest::scratch_dir d;
    auto r = kvtest::run_sim({"--replay", s_->t.file("run.rec")}, "", d.path());
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("replay: all " + std::to_string(checks) + " checks held\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("end status=0 tick=" + std::to_string(end_tick) + "\n"), std::string::npos)
        << r.out;
    for (const char* table : {"sumble.dat", "stackle.dat", "crazle5d.dat"})
        EXPECT_EQ(kvtest::read_file(d.file(table)), kvtest::read_file(s_->scores + "/" + table))
            << table;
    EXPECT_EQ(kvtest::read_file(d.file("sumble.dat")).substr(48, 4), std::string("Rec\0", 4));
}

// Without its tables and idles the recording is still a key script the
// simulator plays to the program's end; with no late idle it ends where
// the run did.
TEST_F(Recorded, RunsAsAPlainKeyScript) {
    kvtest::scratch_dir d;
    kvtest::write_file(d.file("sumble.dat"), beatable_table());
    std::string time = std::to_string(number_after(s_->recording, "; time "));
    auto r = kvtest::run_sim({"--time", time, "--keys", s_->t.file("run.rec")}, "", d.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("end status=0 tick="), std::string::npos) << r.out;
    if (s_->recording.find("; late ") == std::string::npos) {
        std::string end = "tick=" + std::to_string(number_after(s_->recording, "; end "));
        EXPECT_NE(r.out.find(end), std::string::npos) << r.out;
    }
}

// The Stackle brick's first left arrow turned into a right one: the first
// check after it differs, and the screen there is printed.
TEST_F(Recorded, AnEditedKeyGoesOutOfStepAtTheNextCheck) {
    std::string rec = s_->recording;
    size_t keys = rec.find(" left left down\n");
    ASSERT_NE(keys, std::string::npos) << rec;
    size_t line = rec.rfind('\n', keys) + 1;
    long tick = std::stol(rec.substr(line, keys - line));
    rec.replace(keys, 5, " right");
    kvtest::scratch_dir d;
    kvtest::write_file(d.file("edited.rec"), rec);
    auto r = kvtest::run_sim({"--replay", d.file("edited.rec")});
    long at = (tick / 100 + 1) * 100;
    EXPECT_EQ(r.status, 3) << r.out;
    EXPECT_EQ(r.out.rfind("out of step at tick " + std::to_string(at) +
                              ": the screen differs from the recording's\nscreen tick=" +
                              std::to_string(at) + "\n",
                          0),
              0u)
        << r.out;
}

// The sim's screen when the clock reaches tick t of the recording.
std::string sim_screen(const std::string& rec, long t) {
    auto r = kvtest::run_sim({"--replay", rec, "--screen-at", std::to_string(t)});
    std::string mark = "screen tick=" + std::to_string(t) + "\n";
    size_t at = r.out.find(mark);
    return at == std::string::npos ? r.out : r.out.substr(at + mark.size(), 25 * 81 * 3);
}

// Pauses the replay, and compares the terminal with the simulator at the
// tick the title names (the screen after that tick's work).
void expect_paused_screen_as_simulated(terminal& t, const std::string& rec) {
    t.keys("Space");
    std::string title;
    ASSERT_TRUE(kvtest::eventually(
        [&] {
            return (title = t.format("#{pane_title}")).find("paused at tick ") != std::string::npos;
        },
        patience))
        << title;
    long tick = number_after(title, "paused at tick ");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::vector<std::string> want = kvtest::lines_of(sim_screen(rec, tick + 1));
    std::vector<std::string> got = kvtest::lines_of(t.capture());
    want.resize(25);
    got.resize(25);
    for (size_t row = 0; row < 25; ++row)
        EXPECT_EQ(got[row], want[row]) << "row " << row + 1 << " paused at tick " << tick;
    t.keys("Space");
    ASSERT_TRUE(kvtest::eventually([&] { return t.format("#{pane_title}") == "kvirbel replay"; },
                                   patience));
}

TEST_F(Recorded, PlaysInTheTerminalWithEveryCheckAndNoScoresFolder) {
    terminal t;
    kvtest::write_file(t.file("null.conf"), "pcm.!default { type null }\n");
    kvtest::write_file(t.file("run.rec"), s_->recording);
    t.start("--replay run.rec", "KVIRBEL_SCORES=" + t.file("named") + " ");
    ASSERT_TRUE(t.shows("1) Sumble")) << t.capture();
    EXPECT_EQ(t.format("#{pane_title}"), "kvirbel replay");
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    expect_paused_screen_as_simulated(t, t.file("run.rec"));
    ASSERT_TRUE(t.shows("Score:   0", 60)) << t.capture();
    expect_paused_screen_as_simulated(t, t.file("run.rec"));
    t.keys("+");
    ASSERT_TRUE(kvtest::eventually([&] { return t.format("#{pane_title}") == "kvirbel replay 2x"; },
                                   patience));
    t.keys("+ +");  // 4x at most
    ASSERT_TRUE(t.shows("status=0", 120)) << t.capture();
    long checks = number_after(s_->recording, "; end ") / 100;
    EXPECT_EQ(kvtest::read_file(t.file("err")),
              "kvirbel: replay: all " + std::to_string(checks) + " checks held\n");
    for (const char* folder : {".local", "named", "kvirbel"})
        EXPECT_NE(access(t.file(folder).c_str(), F_OK), 0) << folder << ": no scores folder";
    EXPECT_EQ(sh("cd " + q(t.dir().path()) + " && ls *.dat 2>/dev/null"), "");
}

TEST_F(Recorded, EscEndsAReplayEarlyAndSaysWhatHeld) {
    terminal t;
    kvtest::write_file(t.file("null.conf"), "pcm.!default { type null }\n");
    kvtest::write_file(t.file("run.rec"), s_->recording);
    t.start("--replay run.rec");
    ASSERT_TRUE(t.shows("1) Sumble")) << t.capture();
    t.keys("Escape");
    ASSERT_TRUE(t.shows("status=0")) << t.capture();
    EXPECT_EQ(kvtest::read_file(t.file("err")).rfind("kvirbel: replay: stopped at tick ", 0), 0u)
        << kvtest::read_file(t.file("err"));
}

// The number of key words after the tick on the recording's key lines.
int keys_in(const std::string& rec) {
    int n = 0;
    for (const std::string& l : kvtest::lines_of(rec)) {
        if (l.empty() || l[0] == ';') continue;
        for (char c : l) n += c == ' ';
    }
    return n;
}

TEST(RecordingKilled, KeepsAllButItsLastSecondAndReplaysToThere) {
    terminal t;
    kvtest::write_file(t.file("null.conf"), "pcm.!default { type null }\n");
    t.start("--scores s --record run.rec");
    ASSERT_TRUE(t.shows("1) Sumble")) << t.capture();
    auto begin = std::chrono::steady_clock::now();
    std::vector<double> sent;  // seconds after begin
    for (int i = 0; i < 40; ++i) {
        t.keys("x");
        sent.push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count());
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    double killed = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    sh("kill -KILL $(cat " + q(t.file("pid")) + ")");
    std::string rec = kvtest::read_file(t.file("run.rec"));
    int older = 0;
    for (double at : sent) older += at < killed - 1.0;
    EXPECT_GE(keys_in(rec), older) << rec;
    EXPECT_EQ(rec.find("; end "), std::string::npos);
    auto r = kvtest::run_sim({"--replay", t.file("run.rec")});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_GE(number_after(r.out, "\nend cut tick="), 0) << r.out;
}

// A game stopped by SIGSTOP for a second wakes with its clock gone on: the
// idle returns late, and both replays jump where it did.
TEST(RecordingStalled, ALateIdleReplaysWhereItEnded) {
    terminal t{terminal::scripted{}};
    kvtest::write_file(t.file("null.conf"), "pcm.!default { type null }\n");
    kvtest::write_file(t.file("go.sh"), t.game("--scores s --record run.rec") + "; sleep 600\n");
    ASSERT_TRUE(t.shows("1) Sumble")) << t.capture();
    t.keys("2");
    start_play(t);
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    sh("kill -STOP $(cat " + q(t.file("pid")) + "); sleep 1; kill -CONT $(cat " + q(t.file("pid")) +
       ")");
    std::this_thread::sleep_for(std::chrono::milliseconds(6000));
    quit_game(t);
    back_to_menu(t);
    t.keys("q");
    ASSERT_TRUE(t.shows("Good Bye")) << t.capture();
    t.keys("Space");
    ASSERT_TRUE(t.shows("status=0")) << t.capture();
    std::string rec = kvtest::read_file(t.file("run.rec"));
    ASSERT_NE(rec.find("; late "), std::string::npos) << rec;
    long checks = number_after(rec, "; end ") / 100;
    auto r = kvtest::run_sim({"--replay", t.file("run.rec")});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out.rfind("replay: all " + std::to_string(checks) + " checks held\n", 0), 0u)
        << r.out;
    terminal v;
    kvtest::write_file(v.file("null.conf"), "pcm.!default { type null }\n");
    kvtest::write_file(v.file("run.rec"), rec);
    v.start("--replay run.rec");
    ASSERT_TRUE(v.shows("1) Sumble")) << v.capture();
    v.keys("+ +");
    ASSERT_TRUE(v.shows("status=0", 60)) << v.capture();
    EXPECT_EQ(kvtest::read_file(v.file("err")),
              "kvirbel: replay: all " + std::to_string(checks) + " checks held\n");
}

TEST(RecordingFails, IsToldOnceAfterTheGameAndTheGameGoesOn) {
    terminal t;
    kvtest::write_file(t.file("null.conf"), "pcm.!default { type null }\n");
    t.start("--scores s --record run.rec", "ulimit -f 1; ");
    ASSERT_TRUE(t.shows("1) Sumble")) << t.capture();
    for (int i = 0; i < 30; ++i) {
        t.type(std::string(50, 'x'));
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
    }
    t.keys("q");
    ASSERT_TRUE(t.shows("Good Bye")) << t.capture();
    t.keys("Space");
    ASSERT_TRUE(t.shows("status=0")) << t.capture();
    std::string err = kvtest::read_file(t.file("err"));
    const std::string told =
        "kvirbel: 'run.rec': the recording could not be written (File too large): it holds the "
        "run up to tick ";
    EXPECT_EQ(err.substr(0, told.size()), told);
    long tick = number_after(err, told);
    EXPECT_GT(tick, 0);
    EXPECT_EQ(err, told + std::to_string(tick) + "\n") << "one line, once";
    EXPECT_LE(kvtest::read_file(t.file("run.rec")).size(), 1024u);
    // The write cut its last line short: the replay leaves it and plays to there.
    auto r = kvtest::run_sim({"--replay", t.file("run.rec")});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_GE(number_after(r.out, "\nend cut tick="), tick) << r.out;
}

TEST(RecordingRefused, WhereAFileIsOrInTheScoresFolder) {
    terminal t;
    kvtest::write_file(t.file("null.conf"), "pcm.!default { type null }\n");
    kvtest::write_file(t.file("old.rec"), "mine");
    sh("mkdir " + q(t.file("s")) + " " + q(t.file("s/deep")));
    struct {
        std::string args, err;
        int status;
    } cases[] = {
        {"--scores s --record old.rec",
         "kvirbel: 'old.rec': exists; a recording never replaces a file: name a new one\n", 1},
        {"--scores s --record s/deep/run.rec",
         "kvirbel: 's/deep/run.rec': lies in the scores folder " + t.file("s") +
             "; record outside it\n",
         1},
        {"--scores . --record run.rec --replay old.rec",
         "kvirbel: --replay takes neither --scores nor --record\n", 2},
        {"--replay old.rec", "kvirbel: 'old.rec': line 1: not a kvirbel recording\n", 2},
    };
    for (const auto& c : cases) {
        sh("rm -f " + q(t.file("err")));
        t.line("clear");
        ASSERT_TRUE(t.gone("status=")) << t.capture();
        t.start(c.args);
        ASSERT_TRUE(t.shows("status=" + std::to_string(c.status))) << t.capture();
        std::string err = kvtest::read_file(t.file("err"));
        EXPECT_EQ(err.substr(0, err.find('\n') + 1), c.err) << c.args;
    }
    EXPECT_EQ(kvtest::read_file(t.file("old.rec")), "mine");
    EXPECT_EQ(sh("ls -A " + q(t.file("s/deep"))), "");
}

}  // namespace
