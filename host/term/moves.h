// term moves: the terminal's parametrised cursor moves, formatted cheaply.
//
// Private to the terminal front-end. A move string in the plain ANSI form
// (CSI, the first argument in decimal, plus one with %i, optionally ';' and
// the second, one final byte; terminfo padding aside) is formatted here
// directly; any other form is formatted by terminfo once per argument and
// kept. Invariant: either way a move's bytes are exactly those of terminfo's
// own formatting with the padding left out.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "pc/decimal.h"

namespace pc::term {

// ---- terminfo's strings, as every part of this front-end reads them ----

// s without terminfo padding ("$<5>"); empty for null.
std::string unpadded(const char* s);
// The loaded entry's string capability name, or null when the terminal
// lacks it (terminfo's absent and cancelled alike).
const char* raw_cap(const char* name);
// The capability without padding; empty when absent.
std::string cap(const char* name);

// ---- the moves ---------------------------------------------------------------

class move_table {
public:
    // Takes terminfo string cap (null when the terminal lacks it); a form
    // other than ANSI keeps the moves of indexes 0..size-1 once made.
    void reset(const char* cap, size_t size);
    // Drops the moves kept (the terminal's size changed).
    void forget();
    bool present() const { return cap_ != nullptr; }
    // True when the moves are formatted here, without terminfo.
    bool direct() const { return final_ != 0; }

    // The length of the move with arguments a and b, kept at index i.
    size_t size(size_t i, int a, int b = 0) {
        if (!direct()) return kept(i, a, b).size();
        return 3 + decimal_length(a + plus_) + (pair_ ? 1 + decimal_length(b + plus_) : 0);
    }
    // Appends the move with arguments a and b, kept at index i, to out.
    void append(std::string& out, size_t i, int a, int b = 0);

private:
    static constexpr unsigned char unmade = 0xFF;
    struct slot {
        unsigned char len = unmade;
        char bytes[15];
    };

    char* format_direct(char* p, int a, int b) const;
    std::string_view kept(size_t i, int a, int b);
    std::string_view format(int a, int b);

    const char* cap_ = nullptr;
    char final_ = 0;  // the ANSI form's final byte; 0 for another form
    bool pair_ = false;
    int plus_ = 0;
    std::vector<slot> made_;
    std::string spare_;
};

}  // namespace pc::term
