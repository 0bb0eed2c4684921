// pc simulator: virtual time, scripted keys, printed screens.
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
#include <fstream>
#include <iostream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "pc/cp437.h"
#include "pc/keys.h"
#include "pc/machine.h"

namespace pc::sim {
namespace {

constexpr named_key key_names[] = {
    {"space", false, key::SPACE}, {"enter", false, key::ENTER},    {"esc", false, key::ESC},
    {"tab", false, key::TAB},     {"bksp", false, key::BACKSPACE}, {"up", true, SCAN_UP},
    {"down", true, SCAN_DOWN},    {"left", true, SCAN_LEFT},       {"right", true, SCAN_RIGHT},
    {"home", true, SCAN_HOME},    {"end", true, SCAN_END},         {"pgup", true, SCAN_PGUP},
    {"pgdn", true, SCAN_PGDN},    {"ins", true, SCAN_INS},         {"del", true, SCAN_DEL},
    {"f11", true, SCAN_F11},      {"f12", true, SCAN_F12},
};

constexpr size_t max_line = 4096;  // bytes of one script line, its newline not counted
constexpr size_t max_shown = 40;   // characters of a word quoted in an error

// The word between single quotes, bytes outside printable ASCII (and the
// quote and backslash themselves) written as \xHH, cut to limit characters
// of escaped text and then marked "..." when longer.
std::string quoted(std::string_view w, size_t limit = max_shown) {
    static const char hex[] = "0123456789abcdef";
    std::string s;
    for (unsigned char c : w) {
        std::string one(1, static_cast<char>(c));
        if (c < 0x20 || c > 0x7e || c == '\'' || c == '\\')
            one = std::string("\\x") + hex[c >> 4] + hex[c & 15];
        if (s.size() + one.size() > limit) return "'" + s + "...'";
        s += one;
    }
    return "'" + s + "'";
}

// Reads one line without its newline, never holding more than max_line
// bytes. Returns false at the end of input (or on a read error) with
// nothing read; sets too_long when the line goes on past max_line bytes,
// leaving the rest unread.
bool read_line(std::istream& in, std::string& line, bool& too_long) {
    line.clear();
    too_long = false;
    for (;;) {
        int c = in.get();
        if (c == std::char_traits<char>::eof()) return !line.empty() && !in.bad();
        if (c == '\n') return true;
        if (line.size() == max_line) {
            too_long = true;
            return true;
        }
        line += static_cast<char>(c);
    }
}

// Parses a whole decimal number in [lo, hi].
bool parse_number(std::string_view s, long lo, long hi, long& out) {
    if (s.empty()) return false;
    long v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size() || v < lo || v > hi) return false;
    out = v;
    return true;
}

bool parse_function_key(std::string_view w, std::vector<unsigned char>& codes) {
    long n = 0;
    if (w.size() < 2 || w[0] != 'f' || !parse_number(w.substr(1), 1, 10, n)) return false;
    codes.push_back(0);
    codes.push_back(static_cast<unsigned char>(SCAN_F1 + n - 1));
    return true;
}

std::vector<std::string_view> split_words(std::string_view line) {
    std::vector<std::string_view> words;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
        size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
        if (i > start) words.push_back(line.substr(start, i - start));
    }
    return words;
}

// Parses one script line into ev; returns an empty string or what is wrong.
std::string parse_line(std::string_view line, key_event& ev) {
    auto words = split_words(line);
    long tick = 0;
    if (!parse_number(words[0], 0, INT32_MAX, tick)) return "bad tick " + quoted(words[0]);
    if (words.size() < 2) return "no key after the tick";
    ev.tick = static_cast<int32_t>(tick);
    for (size_t k = 1; k < words.size(); ++k)
        if (!parse_key(words[k], ev.codes)) return "unknown key " + quoted(words[k]);
    return "";
}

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
    "  --help, -h      print this usage and exit\n"
    "  --time T        calendar time in seconds that time() returns (default 0)\n"
    "  --keys FILE     key script ('-' for standard input); default: no keys\n"
    "  --ticks N       stop after N ticks if the program has not ended (default 100000)\n"
    "  --screen-at T   print the screen when the clock reaches tick T (repeatable)\n"
    "  --attrs         print the attribute grid with every screen\n"
    "  --ports         print every I/O port write\n"
    "  --dir DIR       working directory of the run, made when missing (the hall-of-fame\n"
    "                  files go there; default: the current directory)\n";

int bad_usage(const std::string& what) {
    std::cerr << "kvirbel-sim: " << what << "\n" << usage_text;
    return 2;
}

// A script from a file, or from standard input for "-". A path that is a
// directory, cannot be opened or cannot be read is an error.
bool load_script(const std::string& file, options& o, std::string& error) {
    if (file == "-") return parse_key_script(std::cin, o.keys, error);
    struct stat st {};
    std::ifstream in;
    if (stat(file.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        errno = EISDIR;  // ifstream would open it and read nothing
    else
        in.open(file, std::ios::binary);
    if (!in.is_open()) {
        error = quoted(file, SIZE_MAX) + ": " + std::strerror(errno);
        return false;
    }
    if (!parse_key_script(in, o.keys, error)) {
        error = quoted(file, SIZE_MAX) + ": " + error;
        return false;
    }
    return true;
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
            return i + 1 < argc && parse_number(argv[++i], lo, hi, v);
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
        } else if (a == "--keys" || a == "--dir") {
            if (i + 1 >= argc) return a + " needs a value";
            (a == "--keys" ? keys : dir) = argv[++i];
        } else
            return "unknown argument " + quoted(std::string_view(a));
    }
    return "";
}

}  // namespace

bool parse_key(std::string_view w, std::vector<unsigned char>& codes) {
    if (w.size() == 1) {
        char c = w[0];
        if (c <= ' ' || c > '~' || c == '#' || c == ';') return false;
        codes.push_back(static_cast<unsigned char>(c));
        return true;
    }
    if (w[0] == '#') {
        long n = 0;
        if (!parse_number(w.substr(1), 0, 255, n)) return false;
        codes.push_back(static_cast<unsigned char>(n));
        return true;
    }
    for (const auto& k : key_names)
        if (w == k.name) {
            if (k.extended) codes.push_back(0);
            codes.push_back(k.code);
            return true;
        }
    return parse_function_key(w, codes);
}

bool parse_key_script(std::istream& in, std::vector<key_event>& events, std::string& error) {
    std::string line;
    bool too_long = false;
    int number = 1;
    for (; read_line(in, line, too_long); ++number) {
        if (too_long) {
            error = "line " + std::to_string(number) + ": too long";
            return false;
        }
        auto words = split_words(line);
        if (words.empty() || words[0][0] == ';') continue;
        key_event ev{0, {}};
        std::string what = parse_line(line, ev);
        if (!what.empty()) {
            error = "line " + std::to_string(number) + ": " + what;
            return false;
        }
        events.push_back(std::move(ev));
    }
    if (in.bad()) {
        error = "line " + std::to_string(number) + ": cannot be read";
        return false;
    }
    std::stable_sort(events.begin(), events.end(),
                     [](const key_event& a, const key_event& b) { return a.tick < b.tick; });
    return true;
}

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

sim_host::sim_host(options opts, std::ostream& out) : opts_(std::move(opts)), out_(out) {
    std::sort(opts_.screens_at.begin(), opts_.screens_at.end());
}

void sim_host::start() { deliver_keys(); }

void sim_host::deliver_keys() {
    while (next_key_ < opts_.keys.size() && opts_.keys[next_key_].tick <= tick_) {
        for (unsigned char c : opts_.keys[next_key_].codes) push_key(c);
        ++next_key_;
    }
}

void sim_host::print_screen() {
    out_ << "screen tick=" << tick_ << "\n" << screen_text();
    if (opts_.attrs) out_ << "attrs tick=" << tick_ << "\n" << attr_text();
}

void sim_host::idle() {
    ++tick_;
    if (std::binary_search(opts_.screens_at.begin(), opts_.screens_at.end(), tick_)) print_screen();
    deliver_keys();
    if (tick_ >= opts_.max_ticks) {
        out_ << "end stopped tick=" << tick_ << "\n";
        ended_ = true;
        terminate(0, false);
    }
}

void sim_host::port_written(int port, unsigned char value) {
    if (!opts_.ports) return;
    char line[64];
    std::snprintf(line, sizeof line, "port tick=%d 0x%02x 0x%02x\n", static_cast<int>(tick_), port,
                  value);
    out_ << line;
}

void sim_host::shutdown(int status, bool aborted) {
    if (ended_) return;
    ended_ = true;
    if (!aborted) out_ << "end status=" << status << " tick=" << tick_ << "\n";
    out_.flush();
}

void sim_host::terminate(int status, bool aborted) {
    if (aborted) out_ << "end abort tick=" << tick_ << "\n";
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
    if (!keys.empty() && !load_script(keys, o, what)) {
        std::cerr << "kvirbel-sim: " << what << "\n";
        return 2;
    }
    if (int err = enter_dir(dir.empty() ? "." : dir)) {
        std::cerr << "kvirbel-sim: " << quoted(dir, SIZE_MAX) << ": " << std::strerror(err) << "\n";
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
