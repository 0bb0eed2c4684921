// host core replay: the recording's reader and the player. The reader knows
// only the format of host/core/record.h and the key words of the key
// scripts (parse_key).
#include "host/core/replay.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "host/core/key_script.h"
#include "host/core/record.h"
#include "pc/escape.h"
#include "pc/machine.h"

namespace pc {
namespace {

player* the_player = nullptr;

using words = std::vector<std::string_view>;

words split(std::string_view line) {
    words w;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
        size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
        if (i > start) w.push_back(line.substr(start, i - start));
    }
    return w;
}

bool tick_of(std::string_view s, int32_t& t) {
    long v = 0;
    if (!parse_decimal(s, 0, INT32_MAX, v)) return false;
    t = static_cast<int32_t>(v);
    return true;
}

// A whole signed decimal number in [lo, hi].
bool signed_of(std::string_view s, long lo, long hi, long& v) {
    bool minus = !s.empty() && s[0] == '-';
    if (!parse_decimal(minus ? s.substr(1) : s, 0, hi > -lo ? hi : -lo, v)) return false;
    if (minus) v = -v;
    return v >= lo && v <= hi;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

bool bytes_of(std::string_view hex, size_t n, std::vector<unsigned char>& out) {
    if (hex.size() != 2 * n) return false;
    out.clear();
    for (size_t i = 0; i < n; ++i) {
        int hi = hex_digit(hex[2 * i]), lo = hex_digit(hex[2 * i + 1]);
        if (hi < 0 || lo < 0) return false;
        out.push_back(static_cast<unsigned char>(hi * 16 + lo));
    }
    return true;
}

// The reader's state: the recording so far and the line being read.
struct reader {
    recording& r;
    std::string error;

    bool fail(const std::string& what) {
        error = what;
        return false;
    }
    bool saw(int32_t t) {
        r.last_tick = std::max(r.last_tick, t);
        return true;
    }
};

// "kvirbel recording N by kvirbel VERSION"
bool first_line(reader& rd, const words& w) {
    long format = 0;
    if (w.size() != 6 || w[0] != "kvirbel" || w[1] != "recording" || w[3] != "by" ||
        w[4] != "kvirbel" || !parse_decimal(w[2], 1, INT32_MAX, format))
        return rd.fail("not a kvirbel recording (its first line names none)");
    if (format > RECORDING_FORMAT)
        return rd.fail("format " + std::string(w[2]) + " is newer than this program reads (" +
                       std::to_string(RECORDING_FORMAT) + ")");
    rd.r.format = static_cast<int>(format);
    rd.r.program = std::string(w[5]);
    return true;
}

bool key_line(reader& rd, const words& w) {
    recording::keys k{0, {}};
    if (!tick_of(w[0], k.tick)) return rd.fail("bad tick " + quoted(w[0], shown_word_limit));
    if (w.size() < 2) return rd.fail("no key after the tick");
    for (size_t i = 1; i < w.size(); ++i)
        if (!parse_key(w[i], k.codes))
            return rd.fail("unknown key " + quoted(w[i], shown_word_limit));
    rd.r.key_lines.push_back(std::move(k));
    return rd.saw(rd.r.key_lines.back().tick);
}

bool check_line(reader& rd, const words& w) {
    recording::check c{0, 0};
    if (w.size() != 4 || !tick_of(w[1], c.tick) || w[2] != "fnv1a64" || w[3].size() != 16)
        return rd.fail("a check is 'check TICK fnv1a64 HASH'");
    std::vector<unsigned char> b;
    if (!bytes_of(w[3], 8, b)) return rd.fail("bad hash " + quoted(w[3], shown_word_limit));
    for (unsigned char x : b) c.hash = c.hash << 8 | x;
    if (c.tick == 0 || c.tick % CHECK_EVERY != 0)
        return rd.fail("a check at tick " + std::string(w[1]) + ", not a multiple of " +
                       std::to_string(CHECK_EVERY));
    if (!rd.r.checks.empty() && c.tick <= rd.r.checks.back().tick)
        return rd.fail("a check at tick " + std::string(w[1]) + " after one at tick " +
                       std::to_string(rd.r.checks.back().tick));
    rd.r.checks.push_back(c);
    return rd.saw(c.tick);
}

// "table TICK NAME none | N [HEX] | error E" and "saved TICK NAME E HEX".
bool table_line(reader& rd, const words& w) {
    recorded_table t{w[0] == "saved", 0, "", 0, -1, {}, {}};
    const char* form = t.saved ? "a save is 'saved TICK NAME ERROR HEX'"
                               : "a table is 'table TICK NAME none|error E|N HEX'";
    if (w.size() < 4 || !tick_of(w[1], t.tick)) return rd.fail(form);
    t.name = std::string(w[2]);
    long v = 0;
    bool ok = false;
    if (t.saved) {
        ok = w.size() == 5 && signed_of(w[3], INT32_MIN, INT32_MAX, v) &&
             bytes_of(w[4], 60, t.bytes);
        t.err = static_cast<int>(v);
        t.n = 60;
    } else if (w[3] == "none") {
        ok = w.size() == 4;
    } else if (w[3] == "error") {
        ok = w.size() == 5 && signed_of(w[4], INT32_MIN, INT32_MAX, v) && v != 0;
        t.err = static_cast<int>(v);
    } else if (parse_decimal(w[3], 0, 4096, v)) {
        t.n = v;
        ok = v == 0 ? w.size() == 4 : w.size() == 5 && bytes_of(w[4], size_t(v), t.bytes);
    }
    if (!ok) return rd.fail(form);
    rd.r.tables.push_back(std::move(t));
    return rd.saw(rd.r.tables.back().tick);
}

// "waiting TICK NAME HEX": an entry of the read just before it.
bool waiting_line(reader& rd, const words& w) {
    int32_t tick = 0;
    std::vector<unsigned char> record;
    if (w.size() != 4 || !tick_of(w[1], tick) || !bytes_of(w[3], 12, record))
        return rd.fail("an entry waiting is 'waiting TICK NAME HEX', 12 bytes");
    recorded_table* t = rd.r.tables.empty() ? nullptr : &rd.r.tables.back();
    if (t == nullptr || t->saved || t->err != 0 || t->n > 60 || t->name != w[2] || t->tick != tick)
        return rd.fail("an entry waiting follows the read of its table");
    t->waiting.push_back(std::move(record));
    return true;
}

// "time T", "clear TICK", "late SEEN TICK", "end TICK status S".
bool plain_line(reader& rd, const words& w) {
    long v = 0;
    int32_t a = 0, b = 0;
    if (w[0] == "time" && w.size() == 2 && signed_of(w[1], LONG_MIN + 1, LONG_MAX, v)) {
        rd.r.times.push_back(v);
        return true;
    }
    if (w[0] == "clear" && w.size() == 2 && tick_of(w[1], a)) {
        rd.r.clears.push_back(a);
        return rd.saw(a);
    }
    if (w[0] == "late" && w.size() == 3 && tick_of(w[1], a) && tick_of(w[2], b) && b > a + 1) {
        rd.r.lates.push_back({a, b});
        return rd.saw(b);
    }
    if (w[0] == "end" && w.size() == 4 && tick_of(w[1], a) && w[2] == "status" &&
        signed_of(w[3], INT32_MIN, INT32_MAX, v)) {
        rd.r.ended = true;
        rd.r.end_tick = a;
        rd.r.end_status = static_cast<int>(v);
        return rd.saw(a);
    }
    return rd.fail("not a line of a recording: " + quoted(w[0], shown_word_limit));
}

bool comment_line(reader& rd, const words& w) {
    if (w.empty()) return rd.fail("an empty comment");
    if (w[0] == "check") return check_line(rd, w);
    if (w[0] == "table" || w[0] == "saved") return table_line(rd, w);
    if (w[0] == "waiting") return waiting_line(rd, w);
    return plain_line(rd, w);
}

bool read_line(reader& rd, std::string_view line, bool first) {
    if (first) {
        if (line.empty() || line[0] != ';') return rd.fail("not a kvirbel recording");
        return first_line(rd, split(line.substr(1)));
    }
    if (rd.r.ended) return rd.fail("a line after the end");
    words w = split(line);
    if (w.empty()) return true;
    if (w[0][0] != ';') return key_line(rd, w);
    return comment_line(rd, split(line.substr(line.find(';') + 1)));
}

// Orders what the player looks up by tick.
void sort_events(recording& r) {
    std::stable_sort(r.key_lines.begin(), r.key_lines.end(),
                     [](const auto& a, const auto& b) { return a.tick < b.tick; });
    std::sort(r.clears.begin(), r.clears.end());
    std::stable_sort(r.lates.begin(), r.lates.end(),
                     [](const auto& a, const auto& b) { return a.seen < b.seen; });
}

}  // namespace

bool parse_recording(std::string_view text, recording& r, std::string& error) {
    r = recording();
    reader rd{r, ""};
    size_t at = 0;
    for (int number = 1; at < text.size(); ++number) {
        size_t end = text.find('\n', at);
        if (end == std::string_view::npos) break;  // cut short: ignored
        if (!read_line(rd, text.substr(at, end - at), number == 1)) {
            error = "line " + std::to_string(number) + ": " + rd.error;
            return false;
        }
        at = end + 1;
    }
    if (r.format == 0) {
        error = "line 1: not a kvirbel recording";
        return false;
    }
    sort_events(r);
    return true;
}

bool read_recording(std::FILE* in, recording& r, std::string& error) {
    std::string text;
    char buf[65536];
    size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, in)) > 0) text.append(buf, n);
    if (std::ferror(in)) {
        error = std::string("cannot be read: ") + std::strerror(errno);
        return false;
    }
    return parse_recording(text, r, error);
}

// ---- the player -----------------------------------------------------------------

player::player(recording r) : r_(std::move(r)) {}

long player::calendar_time() {
    if (r_.times.empty()) return 0;
    long t = r_.times[time_];
    if (time_ + 1 < r_.times.size()) ++time_;
    return t;
}

int32_t player::late_end(int32_t seen) const {
    auto it = std::lower_bound(r_.lates.begin(), r_.lates.end(), seen,
                               [](const recording::late& l, int32_t s) { return l.seen < s; });
    return it != r_.lates.end() && it->seen == seen ? it->tick : -1;
}

int32_t player::next_key_tick(int32_t seen) const {
    int32_t next = -1;
    for (size_t k = key_; k < r_.key_lines.size(); ++k)
        if (r_.key_lines[k].tick > seen) {
            next = r_.key_lines[k].tick;
            break;
        }
    for (size_t c = clear_; c < r_.clears.size(); ++c)
        if (r_.clears[c] > seen) {
            if (next < 0 || r_.clears[c] < next) next = r_.clears[c];
            break;
        }
    return next;
}

void player::fail(int32_t t, const std::string& why) {
    if (failed_at_ >= 0) return;
    failed_at_ = t;
    failure_ = "out of step at tick " + std::to_string(t) + ": " + why;
    if (on_out_of_step) on_out_of_step();
}

void player::reach(int32_t t) {
    tick_ = t;
    if (r_.ended && t > r_.end_tick)
        fail(t, "the program goes on after the recording's end at tick " +
                    std::to_string(r_.end_tick));
    if (check_ < r_.checks.size() && r_.checks[check_].tick == t) {
        if (screen_hash() == r_.checks[check_].hash)
            ++held_;
        else
            fail(t, "the screen differs from the recording's");
        ++check_;
    }
    for (; clear_ < r_.clears.size() && r_.clears[clear_] <= t; ++clear_) clear_keys();
    for (; key_ < r_.key_lines.size() && r_.key_lines[key_].tick <= t; ++key_)
        for (unsigned char c : r_.key_lines[key_].codes) push_key(c);
}

void player::program_ended(int32_t t, int status) {
    if (!r_.ended) return;
    if (t != r_.end_tick || status != r_.end_status)
        fail(t, "the program ends with status " + std::to_string(status) +
                    ", the recording at tick " + std::to_string(r_.end_tick) + " with status " +
                    std::to_string(r_.end_status));
}

const recorded_table* player::next_table(std::string_view name, bool saved) {
    const char* what = saved ? "saves " : "reads ";
    if (table_ >= r_.tables.size()) {
        if (!r_.ended) return nullptr;  // cut short before it
        fail(tick_, "the program " + std::string(what) + std::string(name) +
                        ", the recording no more tables");
        return nullptr;
    }
    const recorded_table& t = r_.tables[table_];
    if (t.saved != saved || t.name != name) {
        fail(tick_, "the program " + std::string(what) + std::string(name) + ", the recording " +
                        (t.saved ? "saves " : "reads ") + t.name);
        return nullptr;
    }
    ++table_;
    return &t;
}

player* active_player() { return the_player; }
void set_active_player(player* p) { the_player = p; }

}  // namespace pc
