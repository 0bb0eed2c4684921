// host core recording: the lines of a recording and the screen's hash.
#include "host/core/record.h"

#include <cstdio>

#include "pc/keys.h"
#include "pc/machine.h"

namespace pc {
namespace {

struct key_name {
    const char* word;
    bool extended;
    unsigned char code;
};

// The names a key script reads, for the codes that have one.
constexpr key_name names[] = {
    {"space", false, key::SPACE}, {"enter", false, key::ENTER},    {"esc", false, key::ESC},
    {"tab", false, key::TAB},     {"bksp", false, key::BACKSPACE}, {"up", true, SCAN_UP},
    {"down", true, SCAN_DOWN},    {"left", true, SCAN_LEFT},       {"right", true, SCAN_RIGHT},
    {"home", true, SCAN_HOME},    {"end", true, SCAN_END},         {"pgup", true, SCAN_PGUP},
    {"pgdn", true, SCAN_PGDN},    {"ins", true, SCAN_INS},         {"del", true, SCAN_DEL},
};

std::string number_word(unsigned char c) { return "#" + std::to_string(c); }

std::string plain_word(unsigned char c) {
    for (const auto& n : names)
        if (!n.extended && n.code == c) return n.word;
    if (c > ' ' && c <= '~' && c != '#' && c != ';') return std::string(1, static_cast<char>(c));
    return number_word(c);
}

std::string scan_word(unsigned char scan) {
    for (const auto& n : names)
        if (n.extended && n.code == scan) return n.word;
    for (int f = 1; f <= 12; ++f)
        if (function_key_scan(f) == scan) return "f" + std::to_string(f);
    return "#0 " + number_word(scan);
}

std::string hex_of(const unsigned char* bytes, size_t n) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += digits[bytes[i] >> 4];
        s += digits[bytes[i] & 15];
    }
    return s;
}

std::string check_line(int32_t t) {
    char hash[17];
    std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(screen_hash()));
    return "; check " + std::to_string(t) + " fnv1a64 " + hash;
}

}  // namespace

uint64_t screen_hash() {
    uint64_t h = 0xcbf29ce484222325ull;
    const cell* c = screen_cells();
    for (int i = 0; i < SCREEN_W * SCREEN_H; ++i) {
        h = (h ^ c[i].ch) * 0x100000001b3ull;
        h = (h ^ c[i].attr) * 0x100000001b3ull;
    }
    return h;
}

std::string key_words(const decoded_key& k) {
    if (k.count == 2) return scan_word(k.codes[1]);
    return k.count == 1 ? plain_word(k.codes[0]) : "";
}

recorder::recorder(std::string_view program_version) {
    line("; kvirbel recording " + std::to_string(RECORDING_FORMAT) + " by kvirbel " +
         std::string(program_version));
}

void recorder::line(const std::string& s) {
    text_ += s;
    text_ += '\n';
}

void recorder::calendar_time(long t) { line("; time " + std::to_string(t)); }

void recorder::key_queued(const decoded_key& k) {
    if (k.count > 0) pending_.push_back(k);
}

void recorder::keys_cleared() {
    pending_.clear();
    cleared_ = true;
}

void recorder::idle_ended(int32_t seen, int32_t horizon, int32_t tick) {
    for (int32_t t = (seen / CHECK_EVERY + 1) * CHECK_EVERY; t <= tick; t += CHECK_EVERY)
        line(check_line(t));
    if (tick > seen + 1 && tick > horizon)
        line("; late " + std::to_string(seen) + " " + std::to_string(tick));
    if (cleared_) line("; clear " + std::to_string(tick));
    cleared_ = false;
    tick_ = tick;
    if (pending_.empty()) return;
    std::string keys = std::to_string(tick);
    for (const auto& k : pending_) keys += " " + key_words(k);
    pending_.clear();
    line(keys);
}

void recorder::table_read(std::string_view name, int err, const unsigned char* bytes, long n) {
    std::string head = "; table " + std::to_string(tick_) + " " + std::string(name) + " ";
    if (err != 0)
        line(head + "error " + std::to_string(err));
    else if (n < 0)
        line(head + "none");
    else
        line(head + std::to_string(n) + (n > 0 ? " " : "") + hex_of(bytes, static_cast<size_t>(n)));
}

void recorder::table_waiting(std::string_view name, const unsigned char* record, size_t n) {
    line("; waiting " + std::to_string(tick_) + " " + std::string(name) + " " + hex_of(record, n));
}

void recorder::table_saved(std::string_view name, int err, const unsigned char* bytes, size_t n) {
    line("; saved " + std::to_string(tick_) + " " + std::string(name) + " " + std::to_string(err) +
         " " + hex_of(bytes, n));
}

void recorder::ended(int status) {
    line("; end " + std::to_string(tick_) + " status " + std::to_string(status));
}

std::string recorder::take() {
    std::string s;
    s.swap(text_);
    return s;
}

}  // namespace pc
