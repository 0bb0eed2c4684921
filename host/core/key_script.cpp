// host core key scripts: the parser, the packed store of a script's events
// and the delivery of scripted keys.
#include "host/core/key_script.h"

#include <algorithm>
#include <charconv>
#include <utility>

#include "host/core/key_input.h"
#include "pc/escape.h"
#include "pc/keys.h"
#include "pc/machine.h"

namespace pc {
namespace {

// Turns a text script of ticks and key names into key events in tick order, then feeds them to the
// PC's key queue as time passes. parse_key_script takes the input line by line, skips blank lines
// and those starting with a semicolon, and stops at the first bad line with a message giving its
// number. In other lines the first word is the tick and each later word adds its codes to the same
// event. deliver then walks the sorted events with next_, which only moves forward, so no event is
// sent twice.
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
        // A last line without a newline still counts as a line; the next call then returns false.
        // After a read error the partial line is dropped, and parse_key_script asks ferror to tell
        // the two endings apart.
        if (c == EOF) return !line.empty() && !std::ferror(in);
        if (c == '\n') return true;
        // Tested after the newline, so a line of exactly 4096 bytes passes and the 4097th byte
        // makes it too long.
        if (line.size() == max_line) {
            too_long = true;
            return true;
        }
        line += static_cast<char>(c);
    }
}

// The words are views into line and die when its text changes. A carriage return separates words
// like a blank, so CRLF scripts parse the same.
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

// Parses the words of one script line into its tick and codes (codes
// cleared first); returns an empty string or what is wrong.
std::string parse_line(const std::vector<std::string_view>& words, int32_t& tick,
                       std::vector<unsigned char>& codes) {
    long t = 0;
    if (!parse_decimal(words[0], 0, INT32_MAX, t))
        return "bad tick " + quoted(words[0], shown_word_limit);
    if (words.size() < 2) return "no key after the tick";
    tick = static_cast<int32_t>(t);
    codes.clear();
    for (size_t k = 1; k < words.size(); ++k)
        if (!parse_key(words[k], codes)) return "unknown key " + quoted(words[k], shown_word_limit);
    return "";
}

// ---- the packed events -----------------------------------------------------------

constexpr size_t block_bytes = 16384;  // a block's size, unless one event needs more

// Appends v as a base-128 number, low bits first, 7 bits a byte.
void put_varint(std::vector<unsigned char>& out, uint64_t v) {
    while (v >= 0x80) {
        out.push_back(static_cast<unsigned char>(v | 0x80));
        v >>= 7;
    }
    out.push_back(static_cast<unsigned char>(v));
}

// Reads a number put_varint wrote at b[pos], moving pos past it.
uint64_t get_varint(const std::vector<unsigned char>& b, size_t& pos) {
    uint64_t v = 0;
    for (int shift = 0;; shift += 7) {
        unsigned char c = b[pos++];
        v |= static_cast<uint64_t>(c & 0x7f) << shift;
        if (c < 0x80) return v;
    }
}

// A tick difference as an unsigned number, small either side of zero.
uint64_t zigzag(int64_t d) {
    return d < 0 ? (static_cast<uint64_t>(-(d + 1)) << 1) | 1 : static_cast<uint64_t>(d) << 1;
}

int64_t unzigzag(uint64_t v) {
    return v & 1 ? -static_cast<int64_t>(v >> 1) - 1 : static_cast<int64_t>(v >> 1);
}

}  // namespace

bool parse_decimal(std::string_view s, long lo, long hi, long& out) {
    if (s.empty()) return false;
    long v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // The end test refuses trailing text such as "12x"; out keeps its old value on failure.
    if (ec != std::errc() || end != s.data() + s.size() || v < lo || v > hi) return false;
    out = v;
    return true;
}

// Appends to codes, leaving them untouched on failure; w must not be empty.
bool parse_key(std::string_view w, std::vector<unsigned char>& codes) {
    if (w.size() == 1) {
        char c = w[0];
        // A lone # or ; is refused here, but can be given by number as #35 or #59.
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
    // "f5" ends as two codes, 0 and SCAN_F1 + 4.
    unsigned char scan = function_key_named(w, 'f');
    if (scan == 0) return false;
    codes.push_back(0);
    codes.push_back(scan);
    return true;
}

// ---- the packed store ---------------------------------------------------------------

void key_script::add(int32_t tick, const unsigned char* codes, size_t n) {
    size_t need = 10 + 10 + n;  // the largest varints, then the codes
    if (blocks_.empty() || blocks_.back().capacity() - blocks_.back().size() < need) {
        blocks_.emplace_back();
        blocks_.back().reserve(std::max(block_bytes, need));
    }
    std::vector<unsigned char>& b = blocks_.back();
    put_varint(b, zigzag(static_cast<int64_t>(tick) - last_tick_));
    put_varint(b, n);
    b.insert(b.end(), codes, codes + n);
    sorted_ = sorted_ && tick >= last_tick_;
    last_tick_ = tick;
    ++count_;
}

// Sorts by (tick, place in the script): the same order as a stable sort by
// tick, in place, then packs the events anew in that order.
void key_script::sort_by_tick() {
    if (sorted_) return;
    struct place {
        int32_t tick;
        uint32_t block, pos;
    };
    std::vector<place> order;
    order.reserve(count_);
    for (auto it = begin(); it != end(); ++it)
        order.push_back(
            {it->tick, static_cast<uint32_t>(it.block_), static_cast<uint32_t>(it.pos_)});
    std::sort(order.begin(), order.end(), [](const place& a, const place& b) {
        return a.tick != b.tick     ? a.tick < b.tick
               : a.block != b.block ? a.block < b.block
                                    : a.pos < b.pos;
    });
    key_script packed;
    for (const place& p : order) {
        size_t pos = p.pos;
        get_varint(blocks_[p.block], pos);
        size_t n = get_varint(blocks_[p.block], pos);
        packed.add(p.tick, blocks_[p.block].data() + pos, n);
    }
    *this = std::move(packed);
}

key_script::const_iterator key_script::begin() const {
    return const_iterator(blocks_.data(), blocks_.size(), 0);
}

key_script::const_iterator key_script::end() const {
    return const_iterator(blocks_.data(), blocks_.size(), blocks_.size());
}

key_script::const_iterator::const_iterator(const std::vector<unsigned char>* blocks, size_t count,
                                           size_t block)
    : blocks_(blocks), count_(count), block_(block) {
    decode();
}

// Reads the event at (block_, pos_) into ev_, its tick counted from the
// tick ev_ holds; past a block's last event, the next block's first.
void key_script::const_iterator::decode() {
    while (block_ < count_ && pos_ == blocks_[block_].size()) {
        ++block_;
        pos_ = 0;
    }
    if (block_ == count_) return;
    const std::vector<unsigned char>& b = blocks_[block_];
    next_ = pos_;
    ev_.tick = static_cast<int32_t>(ev_.tick + unzigzag(get_varint(b, next_)));
    ev_.codes.size = get_varint(b, next_);
    ev_.codes.data = b.data() + next_;
    next_ += ev_.codes.size;
}

key_script::const_iterator& key_script::const_iterator::operator++() {
    pos_ = next_;
    decode();
    return *this;
}

// ---- reading and delivering ------------------------------------------------------

bool parse_key_script(std::FILE* in, key_script& events, std::string& error) {
    std::string line;
    std::vector<unsigned char> codes;
    bool too_long = false;
    int number = 1;
    for (; read_line(in, line, too_long); ++number) {
        if (too_long) {
            error = "line " + std::to_string(number) + ": too long";
            return false;
        }
        auto words = split_words(line);
        if (words.empty() || words[0][0] == ';') continue;
        int32_t tick = 0;
        std::string what = parse_line(words, tick, codes);
        if (!what.empty()) {
            error = "line " + std::to_string(number) + ": " + what;
            return false;
        }
        events.add(tick, codes.data(), codes.size());
    }
    if (std::ferror(in)) {
        error = "line " + std::to_string(number) + ": cannot be read";
        return false;
    }
    events.sort_by_tick();
    return true;
}

void script_keys::deliver(int32_t tick) {
    for (; next_ != events_.end() && next_->tick <= tick; ++next_)
        for (unsigned char c : next_->codes) push_key(c);
}

}  // namespace pc
