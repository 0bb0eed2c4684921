// pc simulator: the same program on a simulated PC.
//
// The tick clock advances by exactly one tick each time the program idles,
// keys come from a script, time() returns a given value, and the screen and
// the port writes are printed. Same inputs, byte-identical output.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "pc/machine.h"

namespace pc::sim {

// Keys that become waiting, in order, when the clock reaches tick.
struct key_event {
    int32_t tick;
    std::vector<unsigned char> codes;
};

struct options {
    long time = 0;
    std::vector<key_event> keys;  // sorted by tick, stable
    int32_t max_ticks = 100000;
    std::vector<int32_t> screens_at;  // ticks at which the screen is printed
    bool attrs = false;
    bool ports = false;
    bool help = false;  // print the usage and run nothing
};

// One key of a script: a printable ASCII character other than space, '#'
// and ';', a key name ("enter", "left", "f1", ...) or "#N" for the raw code
// N. Appends its codes and returns true, or returns false for an unknown key.
bool parse_key(std::string_view word, std::vector<unsigned char>& codes);

// Parses a whole key script ("TICK KEY [KEY...]" per line; empty lines and
// lines starting with ';' ignored). On error returns false and sets error to
// "line N: what is wrong"; a line longer than 4096 bytes is "too long" and
// is never read into memory whole.
bool parse_key_script(std::istream& in, std::vector<key_event>& events, std::string& error);

// 25 lines of 80 characters, code page 437 shown as UTF-8, each ended by
// a newline.
std::string screen_text();
// 25 lines of 160 lowercase hex digits, two per cell.
std::string attr_text();

// The simulated PC as a host; prints its events on out.
class sim_host final : public host {
public:
    sim_host(options opts, std::ostream& out);
    int32_t ticks() override { return tick_; }
    void idle() override;
    long calendar_time() override { return opts_.time; }
    void port_written(int port, unsigned char value) override;
    void shutdown(int status, bool aborted) override;
    [[noreturn]] void terminate(int status, bool aborted) override;
    // Queues the keys of tick 0; call once before the program starts.
    void start();

private:
    void deliver_keys();
    void print_screen();

    options opts_;
    std::ostream& out_;
    int32_t tick_ = 0;
    size_t next_key_ = 0;
    bool ended_ = false;
};

// The kvirbel-sim command line: parses the arguments, has enter_dir make
// and enter the run's folder (--dir, "." without it; enter_dir returns 0 or
// the errno), runs entry on the simulated PC and prints what the options ask
// for. Returns the exit status (2 for bad arguments, a bad key script or a
// folder that cannot be entered).
int run(int argc, char** argv, int (*entry)(), int (*enter_dir)(const std::string& dir));

}  // namespace pc::sim
