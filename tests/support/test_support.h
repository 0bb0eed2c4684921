// Test support: a scripted PC for in-process tests, the simulator as a
// subprocess, golden files and scratch directories.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "pc/machine.h"

namespace kvtest {

// A PC host for in-process tests: the clock advances one tick per idle,
// ports and speaker changes are recorded, and on_idle runs after each idle.
// With jump set, idle_until moves the clock straight to its horizon, as the
// terminal does when it sleeps, stopping early at the next tick of typed_at
// and at the next tick once a key is waiting; horizons records what was asked.
// Installing it resets the machine; destroying it restores the default host.
class test_pc final : public pc::host {
public:
    test_pc();
    ~test_pc() override;
    int32_t ticks() override { return tick; }
    void idle() override;
    void idle_until(int32_t horizon) override;
    long calendar_time() override { return time_value; }
    void port_written(int port, unsigned char value) override;
    void speaker_changed(pc::speaker_state s) override;

    int32_t tick = 0;
    long time_value = 0;
    int64_t idles = 0;
    bool jump = false;
    std::vector<int32_t> horizons;
    // A test whose program never stops waiting ends here, with a message,
    // instead of hanging.
    int32_t tick_limit = 2'000'000;
    std::function<void(int32_t)> on_idle;
    // Text typed (one code per byte) when the clock reaches a tick, before
    // on_idle runs.
    std::map<int32_t, std::string> typed_at;
    std::vector<std::pair<int, unsigned char>> port_log;
    struct speaker_event {
        int32_t tick;
        pc::speaker_state state;
    };
    std::vector<speaker_event> speaker_log;

private:
    void advance_to(int32_t t);
};

// Types text (one code per byte) into the key queue.
void type(const std::string& text);
// Row y (1-based) of the screen as code page 437 bytes.
std::string row_text(int y);
// The rectangle as text lines joined by '\n' (bytes as they are).
std::string rect_text(int left, int top, int right, int bottom);

struct sim_result {
    int status;       // exit status of kvirbel-sim
    std::string out;  // its standard output
    std::string err;  // its standard error
};
// Runs build/kvirbel-sim with args; keys, if not empty, is the key script.
// dir, if not empty, is the run's working directory (--dir).
sim_result run_sim(const std::vector<std::string>& args, const std::string& keys = "",
                   const std::string& dir = "");

// Compares actual with tests/golden/<name>; with KV_UPDATE_GOLDEN=1 in the
// environment the file is written instead. Fails with a line diff.
void expect_golden(const std::string& name, const std::string& actual);

// Numbers a run pins where no invariant says what they must be (game time,
// games played, a final score): compared with tests/golden/pinned/<name>.txt,
// one "what number" line each, in the order given. With KV_UPDATE_GOLDEN=1
// the file is written instead. A failure names each number that moved, from
// what to what and by how much, and how to re-pin them when the change is
// meant.
void expect_pinned(const std::string& name,
                   const std::vector<std::pair<std::string, int64_t>>& numbers);

// A fresh directory under the system's temporary directory, removed with
// everything in it at the end of the scope.
class scratch_dir {
public:
    scratch_dir();
    ~scratch_dir();
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& bytes);

// The code point at s[i] (UTF-8), moving i past it; a malformed or cut
// sequence gives what its bytes spell and never reads past the end.
char32_t next_utf8(const std::string& s, size_t& i);
std::u32string decode_utf8(const std::string& s);

// The lines of s without their line ends (a last line without one counts).
std::vector<std::string> lines_of(const std::string& s);

}  // namespace kvtest
