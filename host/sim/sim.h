// sim: the same program on a simulated PC.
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

#include "host/core/key_script.h"
#include "host/core/tick_clock.h"
#include "pc/machine.h"

namespace pc::sim {

struct options {
    long time = 0;
    key_script keys;  // sorted by tick, stable (host/core/key_script.h)
    int32_t max_ticks = 100000;
    std::vector<int32_t> screens_at;  // ticks at which the screen is printed
    bool attrs = false;
    bool ports = false;
    bool help = false;   // print the usage and run nothing
    std::string replay;  // a recording to replay and check (host/sim/replay.h)
};

// 25 lines of 80 characters, code page 437 shown as UTF-8, each ended by
// a newline.
std::string screen_text();
// 25 lines of 160 lowercase hex digits, two per cell.
std::string attr_text();

// The simulated PC as a host; prints its events on out. Its clock moves one
// tick per idle, by the idle rule on a stepped clock.
class sim_host final : public host, private stepped_world {
public:
    sim_host(options opts, std::ostream& out);
    int32_t ticks() override { return tick(); }
    void idle() override { run_idle(*this, tick(), tick() + 1); }
    long calendar_time() override { return opts_.time; }
    void port_written(int port, unsigned char value) override;
    void shutdown(int status, bool aborted) override;
    [[noreturn]] void terminate(int status, bool aborted) override;
    // Queues the keys of tick 0; call once before the program starts.
    void start();

private:
    void on_tick(int32_t t) override;
    void print_screen();

    options opts_;
    std::ostream& out_;
    script_keys keys_;
    bool ended_ = false;
};

// The kvirbel-sim command line: parses the arguments, has enter_dir make
// and enter the run's folder (--dir, "." without it; enter_dir returns 0 or
// the errno), runs entry on the simulated PC and prints what the options ask
// for. Returns the exit status (2 for bad arguments, a bad key script or a
// folder that cannot be entered).
int run(int argc, char** argv, int (*entry)(), int (*enter_dir)(const std::string& dir));

}  // namespace pc::sim
