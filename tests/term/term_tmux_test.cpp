// The terminal front-end as a person meets it: term_probe runs in a private
// tmux server, keys go in with send-keys, the screen comes back with
// capture-pane, and every way out must leave the shell's screen and cursor.
// Terminals that hang up or stop reading are bare pseudo-terminals driven
// from here.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "host/term/look.h"
#include "pc/cp437.h"
#include "tests/support/terminal.h"
#include "tests/support/test_support.h"
#include "tests/term/probe_pattern.h"

namespace {

const int xterm[16] = {16, 19, 34, 37, 124, 127, 130, 248, 240, 63, 83, 87, 203, 207, 227, 231};

using kvtest::lines_of;
using kvtest::next_utf8;
using kvtest::shell;
using kvtest::shell_quote;
using kvtest::tmux_terminal;

// Waits for ok up to seconds (by default as long as the probe may take).
bool eventually(const std::function<bool()>& ok, double seconds = 5) {
    return kvtest::eventually(ok, seconds);
}

// A probe started in the pane's shell; its exit status goes to a file.
class probe_run {
public:
    explicit probe_run(tmux_terminal& pane,
                       const std::string& env = "TERM=tmux-256color LC_ALL=C.UTF-8")
        : pane_(pane) {
        // One job of the shell: a stop suspends the probe and its waiting sh.
        pane.line("cd " + dir_.path() + " && sh -c " +
                  shell_quote(env +
                              " KV_PROBE_KEYLOG=keys KV_PROBE_PIDFILE=pid KV_PROBE_SCREEN=screen " +
                              KV_TERM_PROBE + "; echo \"status=$?\" > status"));
    }
    bool started() {
        return eventually([&] { return pane_.format("#{alternate_on}") == "1" && tick() >= 1; });
    }
    int pid() { return std::atoi(kvtest::read_file(dir_.file("pid")).c_str()); }
    std::string file(const std::string& name) const { return dir_.file(name); }
    // Stops every change on the probe's screen; returns its cell store, one
    // string of hex "CCAA" cells per row, once the probe has written it.
    std::vector<std::string> hold_still() {
        std::remove(file("screen").c_str());
        pane_.keys("-l '~p'");
        std::vector<std::string> rows;
        eventually(
            [&] { return (rows = lines_of(kvtest::read_file(file("screen")))).size() == 25; });
        std::this_thread::sleep_for(std::chrono::milliseconds(150));  // its last frame goes out
        return rows;
    }
    // The exit status the shell saw, or -1 when the probe has not ended.
    int status() {
        std::string s;
        eventually([&] { return !(s = kvtest::read_file(dir_.file("status"))).empty(); });
        return s.rfind("status=", 0) == 0 ? std::atoi(s.c_str() + 7) : -1;
    }
    std::vector<int> keys() {
        std::vector<int> codes;
        std::istringstream in(kvtest::read_file(dir_.file("keys")));
        for (int c; in >> c;) codes.push_back(c);
        return codes;
    }
    // The tick shown on the probe's tick row, or -1 when it is not visible.
    int tick() {
        std::string screen = pane_.capture();
        size_t at = screen.find("tick ");
        return at == std::string::npos ? -1 : std::atoi(screen.c_str() + at + 5);
    }

private:
    tmux_terminal& pane_;
    kvtest::scratch_dir dir_;
};

struct seen_cell {
    char32_t glyph;
    int fg, bg;  // xterm-256 indices, -1 for the default colour
    bool blink;
};

// Applies one SGR parameter list to the running colour state.
void apply_sgr(const std::string& params, seen_cell& st) {
    std::vector<int> p;
    std::istringstream in(params);
    for (std::string n; std::getline(in, n, ';');)
        p.push_back(n.empty() ? 0 : std::atoi(n.c_str()));
    if (p.empty()) p.push_back(0);
    for (size_t i = 0; i < p.size(); ++i) {
        int v = p[i];
        if (v == 0)
            st = seen_cell{0, -1, -1, false};
        else if (v == 5)
            st.blink = true;
        else if (v == 25)
            st.blink = false;
        else if (v == 39)
            st.fg = -1;
        else if (v == 49)
            st.bg = -1;
        else if ((v == 38 || v == 48) && i + 2 < p.size() && p[i + 1] == 5) {
            (v == 38 ? st.fg : st.bg) = p[i + 2];
            i += 2;
        }
    }
}

// The cells of one captured line with escapes.
std::vector<seen_cell> parse_line(const std::string& line, seen_cell& st) {
    std::vector<seen_cell> cells;
    for (size_t i = 0; i < line.size();) {
        if (line[i] == '\033' && i + 1 < line.size() && line[i + 1] == '[') {
            size_t end = line.find_first_of("ABCDEFGHJKSTfmhl", i + 2);
            if (end == std::string::npos) break;
            if (line[end] == 'm') apply_sgr(line.substr(i + 2, end - i - 2), st);
            i = end + 1;
            continue;
        }
        seen_cell c = st;
        c.glyph = next_utf8(line, i);
        cells.push_back(c);
    }
    return cells;
}

// Compares PC rows first..last of the cells given by want (the probe's rows
// 18-21 only when with_probe_rows) with the terminal rows from top.
void expect_cells(const std::string& captured, int first, int last, int top,
                  const std::function<pc::cell(int, int)>& want_at, bool with_probe_rows) {
    std::vector<std::string> rows = lines_of(captured);
    seen_cell st{0, -1, -1, false};
    ASSERT_GE(rows.size(), static_cast<size_t>(top + last - first + 1));
    for (int r = 0; r < top; ++r) parse_line(rows[r], st);
    for (int y = first; y <= last; ++y) {
        std::vector<seen_cell> got = parse_line(rows[top + y - first], st);
        if (!with_probe_rows && y >= probe::KEYS_ROW && y <= probe::TICK_ROW + 1) continue;
        ASSERT_GE(got.size(), 80u) << "row " << y;
        for (int x = 1; x <= 80; ++x) {
            pc::cell want = want_at(x, y);
            const seen_cell& g = got[x - 1];
            ASSERT_EQ(g.glyph, pc::cp437_unicode[want.ch]) << "row " << y << " col " << x;
            ASSERT_EQ(g.bg, xterm[(want.attr >> 4) & 7]) << "row " << y << " col " << x;
            // A blank shows only its background: the screen may draw it in
            // whatever foreground and blink the terminal's pen has.
            if (g.glyph == U' ' || g.glyph == U'\u00A0') continue;
            ASSERT_EQ(g.fg, xterm[want.attr & 15]) << "row " << y << " col " << x;
            ASSERT_EQ(g.blink, (want.attr & 0x80) != 0) << "row " << y << " col " << x;
        }
    }
}

void expect_pattern(const std::string& captured, int first, int last, int top) {
    expect_cells(captured, first, last, top, probe::pattern_cell, false);
}

// The cell at column x, row y of a probe's screen dump.
pc::cell dumped_cell(const std::vector<std::string>& rows, int x, int y) {
    unsigned v = static_cast<unsigned>(std::stoul(rows[y - 1].substr(4 * (x - 1), 4), nullptr, 16));
    return pc::cell{static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v & 0xFF)};
}

void expect_terminal_given_back(tmux_terminal& pane) {
    EXPECT_TRUE(eventually([&] { return pane.format("#{alternate_on}") == "0"; }));
    EXPECT_EQ(pane.format("#{cursor_flag}"), "1");
}

// The shell's next prompt stands on the row right after its last line (the
// command, or what the program said on leaving): no row of the pane above it
// is blank, so nothing moved the cursor after the terminal was given back.
void expect_prompt_right_below(tmux_terminal& pane) {
    std::vector<std::string> rows;
    int y = -1;
    bool prompt = eventually([&] {
        rows = lines_of(pane.capture());
        y = std::atoi(pane.format("#{cursor_y}").c_str());
        return y < static_cast<int>(rows.size()) && rows[y].rfind("bash-", 0) == 0;
    });
    ASSERT_TRUE(prompt) << "no prompt at the cursor (row " << y << ")\n" << pane.capture();
    auto blank = std::find_if(rows.begin(), rows.begin() + y,
                              [](const std::string& r) { return r.empty(); });
    EXPECT_EQ(blank, rows.begin() + y)
        << "blank row " << blank - rows.begin() << " above the prompt on row " << y;
}

TEST(TermScreen, FirstScreenShowsEveryCodeAndColourCentred) {
    tmux_terminal pane(84, 27);
    probe_run probe(pane);
    ASSERT_TRUE(probe.started());
    std::string screen = pane.capture(true);
    // 84x27: two columns and one row of margin before the 80x25 screen.
    std::vector<std::string> rows = lines_of(screen);
    ASSERT_GE(rows.size(), 27u);
    std::string cropped;
    for (int r = 1; r <= 25; ++r) cropped += rows[r] + "\n";
    // The centred screen starts at column 3: drop the two margin cells,
    // keeping the renditions set among them.
    std::string shifted;
    for (const std::string& r : lines_of(cropped)) {
        size_t i = 0, skipped = 0;
        while (skipped < 2 && i < r.size()) {
            if (r[i] == '\033') {
                size_t end = r.find('m', i) + 1;
                shifted += r.substr(i, end - i);
                i = end;
                continue;
            }
            next_utf8(r, i);
            ++skipped;
        }
        shifted += r.substr(i) + "\n";
    }
    expect_pattern(shifted, 1, 25, 0);
}

// Output as the terminal receives it: nothing for a screen that does not
// change; a ticker step (a run moving one cell left) as a delete and an
// insert plus one cell, after which the terminal still equals the cell store.
TEST(TermScreen, StillScreenSendsNothingAndTickerStepsShiftInPlace) {
    tmux_terminal pane(80, 25);
    probe_run probe(pane);
    ASSERT_TRUE(probe.started());
    probe.hold_still();
    std::string still_log = probe.file("still.out"), ticker_log = probe.file("ticker.out");
    pane.tmux("pipe-pane -t t " + shell_quote("cat > " + still_log));
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    pane.tmux("pipe-pane -t t");
    pane.keys("-l '~t'");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    pane.tmux("pipe-pane -t t " + shell_quote("cat > " + ticker_log));
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    std::vector<std::string> cells = probe.hold_still();
    pane.tmux("pipe-pane -t t");
    EXPECT_EQ(kvtest::read_file(still_log), "") << "a still screen sent bytes";
    std::string sent;
    eventually([&] { return !(sent = kvtest::read_file(ticker_log)).empty(); });
    size_t steps = 0;
    for (size_t at = 0; (at = sent.find("\033[P", at)) != std::string::npos; ++at) ++steps;
    EXPECT_GE(steps, 6u) << "ticker steps were not sent as a character delete";
    EXPECT_LE(sent.size(), 40 * steps) << "bytes for " << steps << " ticker steps";
    ASSERT_EQ(cells.size(), 25u);
    expect_cells(
        pane.capture(true), 1, 25, 0, [&](int x, int y) { return dumped_cell(cells, x, y); }, true);
}

// In a locale that is not UTF-8 every code comes out as its line-drawing
// letter (tmux shows the letter of a line-drawing cell) or its ASCII
// look-alike, the full block as a reverse space: never blank, never a
// control character that would shift the rest of the row.
TEST(TermScreen, WithoutUtf8EveryCodeHasItsLookAlike) {
    tmux_terminal pane(80, 25);
    probe_run probe(pane, "TERM=tmux-256color LC_ALL=C");
    ASSERT_TRUE(probe.started());
    std::vector<std::string> rows = lines_of(pane.capture());
    ASSERT_GE(rows.size(), 4u);
    for (int code = 0; code < 256; ++code) {
        const std::string& row = rows[code / 80];
        size_t col = static_cast<size_t>(code % 80);
        auto f = pc::term::fallback_of(static_cast<unsigned char>(code));
        char want = f.reverse_space ? ' ' : f.acs ? f.acs : f.ascii;
        EXPECT_EQ(col < row.size() ? row[col] : ' ', want) << "code " << code;
    }
    pane.keys("-l '~q'");
    EXPECT_EQ(probe.status(), 0);
}

TEST(TermScreen, TwentyFourRowsShowRowsOneToTwentyFour) {
    tmux_terminal pane(80, 24);
    probe_run probe(pane);
    ASSERT_TRUE(probe.started());
    expect_pattern(pane.capture(true), 1, 24, 0);
    EXPECT_EQ(pane.capture().find("ROW 25"), std::string::npos);
}

TEST(TermScreen, TooSmallShowsTheNoticeAndFreezesUntilLargeEnough) {
    tmux_terminal pane(80, 25);
    probe_run probe(pane);
    ASSERT_TRUE(probe.started());
    ASSERT_TRUE(eventually([&] { return probe.tick() >= 5; }));
    int before = probe.tick();
    pane.resize(79, 24);
    ASSERT_TRUE(eventually([&] {
        std::string s = pane.capture();
        return s.find("needs 80x24") != std::string::npos && s.find("79x24") != std::string::npos;
    }));
    pane.keys("z");
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    for (auto [w, h] : {std::pair{1, 1}, {20, 3}, {80, 23}}) {
        pane.resize(w, h);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    pane.resize(80, 25);
    ASSERT_TRUE(eventually([&] { return probe.tick() >= 0; }));
    int after = probe.tick();
    EXPECT_LT(after - before, 12) << "the clock ran while the terminal was too small";
    EXPECT_TRUE(probe.keys().empty()) << "a key typed while frozen arrived";
    expect_pattern(pane.capture(true), 1, 25, 0);
    EXPECT_TRUE(eventually([&] { return probe.tick() > after + 9; })) << "the clock did not resume";
    pane.keys("C-c");
    EXPECT_EQ(probe.status(), 130);
}

TEST(TermKeys, KeysArriveAsPcCodesInBothCursorModes) {
    tmux_terminal pane(80, 25);
    probe_run probe(pane);
    ASSERT_TRUE(probe.started());
    pane.keys("Up Down Left Right Home End PPage NPage IC DC F1 F5 F10 F11 F12");
    pane.keys("Enter Tab BSpace C-a C-s C-q");
    pane.keys("-l 'aZé£€'");
    pane.keys("Escape");
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    // Normal cursor mode, CSI home, DEL, LF and BS, as other terminals send them.
    pane.keys("-H 1b 5b 41 1b 4f 44 1b 5b 31 7e 7f 0a 08");
    const std::vector<int> want = {0,  0x48, 0,    0x50, 0,    0x4B, 0,    0x4D, 0,   0x47,
                                   0,  0x4F, 0,    0x49, 0,    0x51, 0,    0x52, 0,   0x53,
                                   0,  0x3B, 0,    0x3F, 0,    0x44, 0,    0x85, 0,   0x86,
                                   13, 9,    8,    1,    19,   17,   'a',  'Z',  130, 156,
                                   27, 0,    0x48, 0,    0x4B, 0,    0x47, 8,    13,  8};
    EXPECT_TRUE(eventually([&] { return probe.keys().size() >= want.size(); }));
    EXPECT_EQ(probe.keys(), want);
    pane.keys("-l '~q'");
    EXPECT_EQ(probe.status(), 0);
}

TEST(TermKeys, AFloodOfPastedCharactersLeavesTheProgramRunning) {
    tmux_terminal pane(80, 25);
    probe_run probe(pane);
    ASSERT_TRUE(probe.started());
    pane.keys("-l " + std::string(10000, 'k'));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    pane.keys("-l 'Y'");
    ASSERT_TRUE(eventually([&] {
        auto k = probe.keys();
        return !k.empty() && k.back() == 'Y';
    }));
    EXPECT_EQ(kill(probe.pid(), 0), 0);
    EXPECT_GE(probe.keys().size(), 64u);
    pane.keys("-l '~q'");
    EXPECT_EQ(probe.status(), 0);
}

struct exit_case {
    const char* name;
    const char* keys;  // send-keys arguments, or null to send signal
    int signal;
    int status;
    const char* message;  // to be read on the normal screen afterwards, or null
};

void PrintTo(const exit_case& c, std::ostream* os) { *os << c.name; }

class TermExit : public testing::TestWithParam<exit_case> {};

TEST_P(TermExit, GivesTheTerminalBack) {
    const exit_case& c = GetParam();
    tmux_terminal pane(80, 25);
    probe_run probe(pane);
    ASSERT_TRUE(probe.started());
    if (c.keys)
        pane.keys(c.keys);
    else
        kill(probe.pid(), c.signal);
    EXPECT_EQ(probe.status(), c.status);
    expect_terminal_given_back(pane);
    expect_prompt_right_below(pane);
    if (c.message) {
        EXPECT_NE(pane.capture().find(c.message), std::string::npos) << pane.capture();
    }
}

INSTANTIATE_TEST_SUITE_P(
    EveryWayOut, TermExit,
    testing::Values(exit_case{"normal", "-l '~q'", 0, 0, "probe: bye"},
                    exit_case{"status_minus_one", "-l '~x'", 0, 255,
                              "probe: leaving with status -1"},
                    exit_case{"assertion", "-l '~a'", 0, 134,
                              "Assertion failed: code == 'b', file term_probe.cpp"},
                    exit_case{"ctrl_c", "C-c", 0, 130, nullptr},
                    exit_case{"sigint", nullptr, SIGINT, 130, nullptr},
                    exit_case{"sigterm", nullptr, SIGTERM, 143, nullptr},
                    exit_case{"sighup", nullptr, SIGHUP, 129, nullptr},
                    exit_case{"sigquit", nullptr, SIGQUIT, 131, nullptr},
                    exit_case{"sigusr1", nullptr, SIGUSR1, 128 + SIGUSR1, nullptr},
                    exit_case{"sigpipe", nullptr, SIGPIPE, 128 + SIGPIPE, nullptr},
                    exit_case{"sigalrm", nullptr, SIGALRM, 128 + SIGALRM, nullptr},
                    exit_case{"sigrtmin", nullptr, SIGRTMIN, 128 + SIGRTMIN, nullptr},
                    exit_case{"sigsegv", "-l '~s'", 0, 128 + SIGSEGV, nullptr},
                    exit_case{"sigsegv_signal", nullptr, SIGSEGV, 128 + SIGSEGV, nullptr},
                    exit_case{"sigabrt", "-l '~b'", 0, 128 + SIGABRT, nullptr}),
    [](const testing::TestParamInfo<exit_case>& i) { return std::string(i.param.name); });

// A terminal without an alternate screen cannot have the shell's screen put
// back: leaving clears it, and the prompt comes at the top, below what the
// program said.
TEST(TermExitWithoutAlternateScreen, LeavesACleanScreenWithThePromptAtTheTop) {
    for (const char* term : {"linux", "vt220"}) {
        SCOPED_TRACE(term);
        tmux_terminal pane(80, 25);
        probe_run probe(pane, std::string("TERM=") + term + " LC_ALL=C.UTF-8");
        ASSERT_TRUE(eventually([&] { return probe.tick() >= 1; })) << pane.capture();
        pane.keys("-l '~q'");
        EXPECT_EQ(probe.status(), 0);
        std::vector<std::string> rows;
        ASSERT_TRUE(eventually([&] {
            rows = lines_of(pane.capture());
            return rows.size() >= 2 && rows[1].rfind("bash-", 0) == 0;
        })) << pane.capture();
        EXPECT_EQ(rows[0], "probe: bye");
        EXPECT_EQ(pane.format("#{cursor_y}"), "1");
        EXPECT_EQ(pane.capture().find("tick "), std::string::npos) << "the picture stayed";
    }
}

// A tone that finds no sound device: the screen says nothing of it, and one
// line on standard error names the reason once the terminal is given back.
TEST(TermSound, AMissingDeviceIsNamedAfterTheTerminalIsGivenBack) {
    kvtest::scratch_dir dir;
    kvtest::write_file(dir.file("asound.conf"), "pcm.!default { type hw card 97 }\n");
    tmux_terminal pane(80, 25);
    probe_run probe(pane, "TERM=tmux-256color LC_ALL=C.UTF-8 KV_PROBE_SOUND=1 ALSA_CONFIG_PATH=" +
                              dir.file("asound.conf"));
    ASSERT_TRUE(probe.started());
    pane.keys("-l '~n'");
    probe.hold_still();
    std::string before = pane.capture(true);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the open fails meanwhile
    EXPECT_EQ(pane.capture(true), before) << "the screen changed";
    pane.keys("-l '~q'");
    EXPECT_EQ(probe.status(), 0);
    expect_terminal_given_back(pane);
    std::string shown = pane.capture();
    size_t at = shown.find("term_probe: no sound: ALSA default device: ");
    EXPECT_NE(at, std::string::npos) << shown;
    EXPECT_EQ(shown.find("no sound", at + 1), shown.find("no sound", at)) << "said twice";
}

TEST(TermSuspend, CtrlZGivesTheTerminalBackAndFgRepaintsWithoutLostTicks) {
    tmux_terminal pane(80, 25);
    probe_run probe(pane);
    ASSERT_TRUE(probe.started());
    ASSERT_TRUE(eventually([&] { return probe.tick() >= 3; }));
    int before = probe.tick();
    pane.keys("C-z");
    expect_terminal_given_back(pane);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    pane.line("fg");
    ASSERT_TRUE(
        eventually([&] { return pane.format("#{alternate_on}") == "1" && probe.tick() >= 0; }));
    EXPECT_LT(probe.tick() - before, 12) << "the stopped time counted on the tick clock";
    expect_pattern(pane.capture(true), 1, 25, 0);
    pane.keys("-l '~q'");
    EXPECT_EQ(probe.status(), 0);
    expect_terminal_given_back(pane);
}

// The program's own arguments are tested on kvirbel itself (tests/release);
// the front-end refuses what is not a terminal under the program's name.
TEST(TermRefusals, MissingTerminalIsNamedUnderTheProgramsName) {
    int st = 0;
    std::string probe = KV_TERM_PROBE;
    std::string no_tty = shell(probe + " </dev/null 2>&1", &st);
    EXPECT_EQ(st, 1);
    EXPECT_EQ(no_tty, "term_probe: needs a terminal (standard input and output)\n");
    std::string out_file = shell(probe + " 2>&1 >/dev/null", &st);
    EXPECT_EQ(st, 1);
    EXPECT_EQ(out_file, "term_probe: needs a terminal (standard input and output)\n");
}

TEST(TermRefusals, UnknownOrMissingTermIsNamedAndTheTerminalUntouched) {
    tmux_terminal pane(80, 25);
    for (auto [env, text] : {std::pair{"TERM=no-such-terminal", "'no-such-terminal' is unknown"},
                             {"env -u TERM", "TERM is not set"},
                             {"TERM=dumb", "terminal 'dumb' cannot place the cursor"}}) {
        probe_run probe(pane, env);
        EXPECT_EQ(probe.status(), 1) << env;
        EXPECT_NE(pane.capture().find(text), std::string::npos) << pane.capture();
        EXPECT_EQ(pane.format("#{alternate_on}"), "0");
    }
}

// A TERM that terminfo does not know gets a way forward on a line of its
// own; one that holds control bytes, or is long, comes out escaped and cut,
// so nothing of it reaches the terminal and its line stays short.
TEST(TermRefusals, UnknownTermIsShownEscapedAndCutWithAWayForward) {
    tmux_terminal pane(80, 25);
    kvtest::scratch_dir dir;
    const std::pair<std::string, std::string> cases[] = {
        {"xterm-kitty", "term_probe: terminal type 'xterm-kitty' is unknown to terminfo"},
        {"\x1b]0;PWN\x07\x1b[2J\x9b"
         "31m" +
             std::string(10000, 'k'),
         "term_probe: terminal type '\\x1b]0;PWN\\x07\\x1b[2J\\x9b31m" + std::string(12, 'k') +
             "...' is unknown to terminfo"},
    };
    for (const auto& [term, first] : cases) {
        kvtest::write_file(dir.file("term"), term);
        std::remove(dir.file("status").c_str());
        pane.line("cd " + dir.path() + " && TERM=\"$(cat term)\" " + KV_TERM_PROBE +
                  " 2>err; echo \"status=$?\" > status");
        ASSERT_TRUE(eventually([&] { return !kvtest::read_file(dir.file("status")).empty(); }));
        EXPECT_EQ(kvtest::read_file(dir.file("status")), "status=1\n");
        std::string err = kvtest::read_file(dir.file("err"));
        std::vector<std::string> lines = lines_of(err);
        ASSERT_EQ(lines.size(), 2u) << err;
        EXPECT_EQ(lines[0], first);
        EXPECT_LT(lines[0].size(), 120u);
        EXPECT_NE(lines[1].find("TERM=xterm-256color"), std::string::npos) << lines[1];
        for (const char* part : {"ncurses-term", "kitty-terminfo", "foot-terminfo"})
            EXPECT_NE(lines[1].find(part), std::string::npos) << part;
        for (char c : {'\x1b', '\x07', '\x9b'}) EXPECT_EQ(err.find(c), std::string::npos);
        EXPECT_EQ(pane.format("#{alternate_on}"), "0");
    }
}

// A probe on a bare pseudo-terminal of 80x25 whose other end is this test:
// it may be the probe's controlling terminal or not, may start with SIGHUP
// blocked, and can be closed or left unread.
class pty_probe {
public:
    pty_probe(bool controlling, bool hup_blocked) {
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
        fcntl(master_, F_SETFD, FD_CLOEXEC);  // the probe must not hold its own terminal open
        resize(80);
        std::string slave = ptsname(master_);
        char term[] = "TERM=xterm-256color", lang[] = "LC_ALL=C.UTF-8";
        char* env[] = {term, lang, nullptr};
        pid_ = fork();
        if (pid_ != 0) return;
        setsid();
        int fd = open(slave.c_str(), O_RDWR | (controlling ? 0 : O_NOCTTY));
        sigset_t set;
        sigemptyset(&set);
        if (hup_blocked) sigaddset(&set, SIGHUP);
        sigprocmask(SIG_SETMASK, &set, nullptr);
        for (int to = 0; to < 3; ++to) dup2(fd, to);
        if (fd > 2) close(fd);
        execle(KV_TERM_PROBE, KV_TERM_PROBE, static_cast<char*>(nullptr), env);
        _exit(127);
    }
    ~pty_probe() {
        if (pid_ > 0 && status_ < 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        hang_up();
    }
    pid_t pid() const { return pid_; }
    void resize(int cols) {
        struct winsize ws {
            25, static_cast<unsigned short>(cols), 0, 0
        };
        ioctl(master_, TIOCSWINSZ, &ws);
    }
    // Reads what the probe wrote until text appears (true) or seconds pass.
    bool read_until(const std::string& text, double seconds = 5) {
        return eventually([&] { return read_some(20), seen_.find(text) != std::string::npos; },
                          seconds);
    }
    const std::string& seen() const { return seen_; }
    void forget_seen() { seen_.clear(); }
    void hang_up() {
        if (master_ >= 0) close(master_);
        master_ = -1;
    }
    // The probe's exit status (128 + signal when a signal killed it), or -1
    // when it is still running after seconds.
    int exit_status(double seconds) {
        int st = 0;
        if (eventually([&] { return waitpid(pid_, &st, WNOHANG) == pid_; }, seconds))
            status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
        return status_;
    }
    // True while the probe sleeps in a write to its terminal.
    bool blocked_in_write() const {
        std::string sc = kvtest::read_file("/proc/" + std::to_string(pid_) + "/syscall");
        return sc.rfind(std::to_string(SYS_write) + " 0x1 ", 0) == 0;
    }

private:
    void read_some(int ms) {
        struct pollfd p {
            master_, POLLIN, 0
        };
        char buf[4096];
        while (master_ >= 0 && poll(&p, 1, ms) == 1 && (p.revents & POLLIN)) {
            ssize_t n = read(master_, buf, sizeof buf);
            if (n <= 0) break;
            seen_.append(buf, static_cast<size_t>(n));
            ms = 0;
        }
    }
    int master_ = -1;
    pid_t pid_ = -1;
    int status_ = -1;
    std::string seen_;
};

// Closing the terminal ends the program within a second with 129, whether
// the hang-up comes as SIGHUP (left blocked by the parent) or only as the
// terminal's end of input.
TEST(TermHangUp, AClosedTerminalEndsTheProgramWithinASecond) {
    for (bool controlling : {true, false}) {
        SCOPED_TRACE(controlling ? "controlling terminal" : "no controlling terminal");
        pty_probe probe(controlling, true);
        ASSERT_TRUE(probe.read_until("tick ")) << probe.seen();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        probe.hang_up();
        EXPECT_EQ(probe.exit_status(1.0), 128 + SIGHUP);
    }
}

// A terminal that stopped reading blocks the probe in write; a quit signal
// still ends it within a second, its unsent output dropped and the restore
// strings sent in its place.
TEST(TermHangUp, QuitSignalsEndTheProgramWhileItsOutputIsBlocked) {
    for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(sig);
        pty_probe probe(true, false);
        ASSERT_TRUE(probe.read_until("tick ")) << probe.seen();
        // Each resize repaints the whole screen into the unread terminal.
        for (int i = 0; i < 300 && !probe.blocked_in_write(); ++i) {
            probe.resize(80 + i % 2);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_TRUE(probe.blocked_in_write());
        kill(probe.pid(), sig);
        EXPECT_EQ(probe.exit_status(1.0), 128 + sig);
        probe.forget_seen();
        EXPECT_TRUE(probe.read_until("\033[?1049l", 1)) << "the alternate screen was not left";
    }
}

}  // namespace
