// sim: virtual time, scripted keys, printed screens.
//
// Output order follows the order of events: a screen is printed when the
// clock moves on to the tick asked for, before that tick's keys are queued;
// port writes are printed as they happen; the "end" line comes last.
#include "host/sim/sim.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "host/core/key_script.h"
#include "host/sim/replay.h"
#include "pc/cp437.h"
#include "pc/escape.h"
#include "pc/keys.h"
#include "pc/machine.h"

namespace pc::sim {
namespace {

void append_rows(std::string& out, bool attrs) {
    static const char hex[] = "0123456789abcdef";
    const cell* c = screen_cells();
    for (int y = 0; y < SCREEN_H; ++y) {
        for (int x = 0; x < SCREEN_W; ++x) {
            const cell& k = c[y * SCREEN_W + x];
            if (attrs) {
                out += hex[k.attr >> 4];
                out += hex[k.attr & 15];
            } else {
                char buf[4];
                out.append(buf, static_cast<size_t>(cp437_to_utf8(k.ch, buf)));
            }
        }
        out += '\n';
    }
}

const char usage_text[] =
    "usage: kvirbel-sim [--help] [--time T] [--keys FILE] [--ticks N]\n"
    "                   [--screen-at TICK]... [--attrs] [--ports] [--dir DIR]\n"
    "       kvirbel-sim --replay FILE [--ticks N] [--screen-at TICK]... [--attrs] [--dir DIR]\n"
    "  --help, -h      print this usage and exit\n"
    "  --time T        calendar time in seconds that time() returns (default 0)\n"
    "  --keys FILE     key script ('-' for standard input); default: no keys\n"
    "  --ticks N       stop after N ticks if the program has not ended (default 100000)\n"
    "  --screen-at T   print the screen when the clock reaches tick T (repeatable)\n"
    "  --attrs         print the attribute grid with every screen\n"
    "  --ports         print every I/O port write\n"
    "  --dir DIR       working directory of the run, made when missing (the hall-of-fame\n"
    "                  files go there; default: the current directory, or for --replay a\n"
    "                  scratch folder removed at the end)\n"
    "  --replay FILE   run a recording (kvirbel --record) with its keys, time and tables,\n"
    "                  and compare its every check; status 3 when one differs\n";

int bad_usage(const std::string& what) {
    std::cerr << "kvirbel-sim: " << what << "\n" << usage_text;
    return 2;
}

// A script from a file, or from standard input for "-". A path that is a
// directory, cannot be opened or cannot be read is an error.
bool load_script(const std::string& file, options& o, std::string& error) {
    if (file == "-") return parse_key_script(stdin, o.keys, error);
    struct stat st {};
    std::FILE* in = nullptr;
    if (stat(file.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        errno = EISDIR;  // fopen would open it and fail only at the first read
    else
        in = std::fopen(file.c_str(), "rb");
    if (!in) {
        error = quoted(file) + ": " + std::strerror(errno);
        return false;
    }
    bool ok = parse_key_script(in, o.keys, error);
    std::fclose(in);
    if (!ok) error = quoted(file) + ": " + error;
    return ok;
}

// The usage on standard output: 0, or 1 with a message when it could not
// be written.
int print_usage() {
    std::cout << usage_text << std::flush;
    if (std::cout) return 0;
    std::cerr << "kvirbel-sim: cannot write the usage: " << std::strerror(errno) << "\n";
    return 1;
}

// Parses the command line into o; returns an empty string or what is wrong.
std::string parse_args(int argc, char** argv, options& o, std::string& keys, std::string& dir) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&](long lo, long hi, long& v) {
            return i + 1 < argc && parse_decimal(argv[++i], lo, hi, v);
        };
        long v = 0;
        if (a == "--help" || a == "-h")
            o.help = true;
        else if (a == "--attrs")
            o.attrs = true;
        else if (a == "--ports")
            o.ports = true;
        else if (a == "--time") {
            if (!value(0, INT32_MAX, v)) return "--time needs a number of seconds";
            o.time = v;
        } else if (a == "--ticks") {
            if (!value(1, INT32_MAX, v)) return "--ticks needs a positive number";
            o.max_ticks = static_cast<int32_t>(v);
        } else if (a == "--screen-at") {
            if (!value(1, INT32_MAX, v)) return "--screen-at needs a tick of 1 or more";
            o.screens_at.push_back(static_cast<int32_t>(v));
        } else if (a == "--keys" || a == "--dir" || a == "--replay") {
            if (i + 1 >= argc) return a + " needs a value";
            (a == "--keys" ? keys : a == "--dir" ? dir : o.replay) = argv[++i];
        } else
            return "unknown argument " + quoted(std::string_view(a), shown_word_limit);
    }
    return "";
}

}  // namespace

std::string screen_text() {
    std::string s;
    append_rows(s, false);
    return s;
}

std::string attr_text() {
    std::string s;
    append_rows(s, true);
    return s;
}

// ---- the simulated host ------------------------------------------------------

sim_host::sim_host(options opts, std::ostream& out)
    : opts_(std::move(opts)), out_(out), keys_(std::move(opts_.keys)) {
    std::sort(opts_.screens_at.begin(), opts_.screens_at.end());
}

void sim_host::start() { keys_.deliver(0); }

void sim_host::print_screen() {
    out_ << "screen tick=" << tick() << "\n" << screen_text();
    if (opts_.attrs) out_ << "attrs tick=" << tick() << "\n" << attr_text();
}

// A screen asked for at tick t is printed before the keys of t are queued.
void sim_host::on_tick(int32_t t) {
    if (std::binary_search(opts_.screens_at.begin(), opts_.screens_at.end(), t)) print_screen();
    keys_.deliver(t);
    if (t >= opts_.max_ticks) {
        out_ << "end stopped tick=" << t << "\n";
        ended_ = true;
        terminate(0, false);
    }
}

void sim_host::port_written(int port, unsigned char value) {
    if (!opts_.ports) return;
    char line[64];
    std::snprintf(line, sizeof line, "port tick=%d 0x%02x 0x%02x\n", static_cast<int>(tick()), port,
                  value);
    out_ << line;
}

void sim_host::shutdown(int status, bool aborted) {
    if (ended_) return;
    ended_ = true;
    if (!aborted) out_ << "end status=" << status << " tick=" << tick() << "\n";
    out_.flush();
}

void sim_host::terminate(int status, bool aborted) {
    if (aborted) out_ << "end abort tick=" << tick() << "\n";
    out_.flush();
    host::terminate(status, aborted);
}

// ---- the command line --------------------------------------------------------------

int run(int argc, char** argv, int (*entry)(), int (*enter_dir)(const std::string& dir)) {
    options o;
    std::string keys, dir;
    std::string what = parse_args(argc, argv, o, keys, dir);
    if (!what.empty()) return bad_usage(what);
    if (o.help) return print_usage();
    if (!o.replay.empty()) {
        if (!keys.empty() || o.time != 0 || o.ports)
            return bad_usage(
                "--replay takes its keys and time from the recording, without --ports");
        return run_replay(std::move(o), dir, entry, enter_dir);
    }
    if (!keys.empty() && !load_script(keys, o, what)) {
        std::cerr << "kvirbel-sim: " << what << "\n";
        return 2;
    }
    if (int err = enter_dir(dir.empty() ? "." : dir)) {
        std::cerr << "kvirbel-sim: " << quoted(dir) << ": " << std::strerror(err) << "\n";
        return 2;
    }
    signal(SIGXFSZ, SIG_IGN);  // an over-limit write fails with EFBIG instead
    std::ios::sync_with_stdio(true);
    static sim_host* h = new sim_host(std::move(o), std::cout);
    set_host(h);
    reset_machine();
    h->start();
    pc::exit(entry());
}

}  // namespace pc::sim
