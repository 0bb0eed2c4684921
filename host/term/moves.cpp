// term moves: formatting the cursor moves, directly or through terminfo.
#include "host/term/moves.h"

#include <algorithm>
#include <cstring>

#include <curses.h>
#include <term.h>

#include "pc/decimal.h"

namespace pc::term {
namespace {

// Removes prefix from the front of v; false (v unchanged) if it is not there.
bool eat(std::string_view& v, std::string_view prefix) {
    if (v.substr(0, prefix.size()) != prefix) return false;
    v.remove_prefix(prefix.size());
    return true;
}

}  // namespace

std::string unpadded(const char* s) {
    std::string u;
    for (; s != nullptr && *s; ++s) {
        if (s[0] == '$' && s[1] == '<') {
            const char* end = std::strchr(s, '>');
            // A "$<" with no '>' after it stays as text; otherwise the loop's own step moves past
            // the '>', so "ab$<5>c" gives "abc".
            if (end != nullptr) {
                s = end;
                continue;
            }
        }
        u += *s;
    }
    return u;
}

const char* raw_cap(const char* name) {
    char* s = tigetstr(name);
    // tigetstr returns (char*)-1 for a name that is no string capability; callers then have only
    // null to test.
    return s == nullptr || s == reinterpret_cast<char*>(-1) ? nullptr : s;
}

std::string cap(const char* name) { return unpadded(raw_cap(name)); }

// Keeps the pointer, not a copy, so the string must outlive the table's use of it.
// "\033[%i%p1%d;%p2%dH" gives final_ 'H', plus_ 1 and pair_ true.
void move_table::reset(const char* cap, size_t size) {
    cap_ = cap;
    std::string s = unpadded(cap);
    std::string_view v = s;
    final_ = 0;
    plus_ = 0;
    pair_ = false;
    if (eat(v, "\033[")) {
        int plus = eat(v, "%i") ? 1 : 0;
        bool ok = eat(v, "%p1%d");
        bool pair = ok && eat(v, ";%p2%d");
        // The fields are set only once the whole string has matched, so a partial match leaves
        // final_ 0 and terminfo does the formatting.
        if (ok && v.size() == 1 && v[0] >= '@' && v[0] <= '~') {
            final_ = v[0];
            plus_ = plus;
            pair_ = pair;
        }
    }
    made_.assign(direct() ? 0 : size, slot{});
}

void move_table::forget() { std::fill(made_.begin(), made_.end(), slot{}); }

void move_table::append(std::string& out, size_t i, int a, int b) {
    if (!direct()) {
        std::string_view m = kept(i, a, b);
        out.append(m.data(), m.size());
        return;
    }
    // Two ten-digit numbers and the four fixed bytes take 24.
    char buf[32];
    out.append(buf, static_cast<size_t>(format_direct(buf, a, b) - buf));
}

char* move_table::format_direct(char* p, int a, int b) const {
    *p++ = '\033';
    *p++ = '[';
    // With plus_ 1 and a pair, arguments 4 and 9 come out as "5;10".
    p = put_decimal(p, a + plus_);
    if (pair_) {
        *p++ = ';';
        p = put_decimal(p, b + plus_);
    }
    *p++ = final_;
    return p;
}

// The terminfo move kept at index i (past the table: formatted each time);
// valid until the next call.
std::string_view move_table::kept(size_t i, int a, int b) {
    if (i >= made_.size()) return format(a, b);
    slot& k = made_[i];
    if (k.len == unmade) {
        std::string_view m = format(a, b);
        // A move over 15 bytes leaves its slot unmade and is formatted again at each call; lengths
        // kept thus never equal unmade.
        if (m.size() > sizeof k.bytes) return m;
        std::memcpy(k.bytes, m.data(), m.size());
        k.len = static_cast<unsigned char>(m.size());
    }
    return std::string_view(k.bytes, k.len);
}

std::string_view move_table::format(int a, int b) {
    // The returned view points into spare_, so the next format overwrites it.
    spare_ = unpadded(tiparm(cap_, a, b));
    return spare_;
}

}  // namespace pc::term
