// pc escape: the one escaper of the messages that show paths and words.
#include "pc/escape.h"

namespace pc {
namespace {

// Appends text escaped to out, the quote too when quote is set, stopping
// before the first byte whose escaped form would take out past limit.
// Returns false when it stopped short.
bool append_escaped(std::string& out, std::string_view text, bool quote, size_t limit) {
    static const char hex[] = "0123456789abcdef";
    for (unsigned char c : text) {
        bool plain = c >= 0x20 && c <= 0x7e && c != '\\' && !(quote && c == '\'');
        size_t width = plain ? 1 : 4;
        if (out.size() + width > limit) return false;
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return true;
}

}  // namespace

std::string escaped(std::string_view text) {
    std::string s;
    append_escaped(s, text, false, SIZE_MAX);
    return s;
}

std::string quoted(std::string_view text, size_t limit) {
    std::string s;
    bool whole = append_escaped(s, text, true, limit);
    return "'" + s + (whole ? "'" : "...'");
}

}  // namespace pc
