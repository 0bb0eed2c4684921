// host core key scripts: the parser and the delivery of scripted keys.
#include "host/core/key_script.h"

#include <algorithm>
#include <charconv>

#include "host/core/key_input.h"
#include "pc/escape.h"
#include "pc/keys.h"
#include "pc/machine.h"

namespace pc {
namespace {

constexpr named_key key_names[] = {
    {"space", false, key::SPACE}, {"enter", false, key::ENTER},    {"esc", false, key::ESC},
    {"tab", false, key::TAB},     {"bksp", false, key::BACKSPACE}, {"up", true, SCAN_UP},
    {"down", true, SCAN_DOWN},    {"left", true, SCAN_LEFT},       {"right", true, SCAN_RIGHT},
    {"home", true, SCAN_HOME},    {"end", true, SCAN_END},         {"pgup", true, SCAN_PGUP},
    {"pgdn", true, SCAN_PGDN},    {"ins", true, SCAN_INS},         {"del", true, SCAN_DEL},
};

constexpr size_t max_line = 4096;  // bytes of one script line, its newline not counted

// Reads one line without its newline, never holding more than max_line
// bytes. Returns false at the end of input (or on a read error) with
// nothing read; sets too_long when the line goes on past max_line bytes,
// leaving the rest unread.
bool read_line(std::FILE* in, std::string& line, bool& too_long) {
    line.clear();
    too_long = false;
    for (;;) {
        int c = std::getc(in);
        if (c == EOF) return !line.empty() && !std::ferror(in);
        if (c == '\n') return true;
        if (line.size() == max_line) {
            too_long = true;
            return true;
        }
        line += static_cast<char>(c);
    }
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
    if (!parse_decimal(words[0], 0, INT32_MAX, tick))
        return "bad tick " + quoted(words[0], shown_word_limit);
    if (words.size() < 2) return "no key after the tick";
    ev.tick = static_cast<int32_t>(tick);
    for (size_t k = 1; k < words.size(); ++k)
        if (!parse_key(words[k], ev.codes))
            return "unknown key " + quoted(words[k], shown_word_limit);
    return "";
}

}  // namespace

bool parse_decimal(std::string_view s, long lo, long hi, long& out) {
    if (s.empty()) return false;
    long v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size() || v < lo || v > hi) return false;
    out = v;
    return true;
}

bool parse_key(std::string_view w, std::vector<unsigned char>& codes) {
    if (w.size() == 1) {
        char c = w[0];
        if (c <= ' ' || c > '~' || c == '#' || c == ';') return false;
        codes.push_back(static_cast<unsigned char>(c));
        return true;
    }
    if (w[0] == '#') {
        long n = 0;
        if (!parse_decimal(w.substr(1), 0, 255, n)) return false;
        codes.push_back(static_cast<unsigned char>(n));
        return true;
    }
    for (const auto& k : key_names)
        if (w == k.name) {
            if (k.extended) codes.push_back(0);
            codes.push_back(k.code);
            return true;
        }
    unsigned char scan = function_key_named(w, 'f');
    if (scan == 0) return false;
    codes.push_back(0);
    codes.push_back(scan);
    return true;
}

bool parse_key_script(std::FILE* in, std::vector<key_event>& events, std::string& error) {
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
    if (std::ferror(in)) {
        error = "line " + std::to_string(number) + ": cannot be read";
        return false;
    }
    std::stable_sort(events.begin(), events.end(),
                     [](const key_event& a, const key_event& b) { return a.tick < b.tick; });
    return true;
}

void script_keys::deliver(int32_t tick) {
    while (next_ < events_.size() && events_[next_].tick <= tick) {
        for (unsigned char c : events_[next_].codes) push_key(c);
        ++next_;
    }
}

}  // namespace pc
