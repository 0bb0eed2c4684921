// pc decimal: an int's digits as printf's %d writes them, without the C
// library's formatter (the frame path and the console's plain formats use
// it on every wake). Private to the PC layer and its front-ends.
#pragma once

#include <cstddef>

namespace pc {

// The most bytes put_decimal writes: a sign and ten digits.
constexpr int DECIMAL_MAX = 11;

// Writes v in decimal at p; returns the end.
inline char* put_decimal(char* p, int v) {
    unsigned u = v < 0 ? 0u - static_cast<unsigned>(v) : static_cast<unsigned>(v);
    if (v < 0) *p++ = '-';
    char digits[10];
    int n = 0;
    do digits[n++] = static_cast<char>('0' + u % 10);
    while ((u /= 10) != 0);
    while (n > 0) *p++ = digits[--n];
    return p;
}

// The number of bytes put_decimal writes for v.
constexpr size_t decimal_length(int v) {
    size_t n = v < 0 ? 2 : 1;
    for (unsigned u = v < 0 ? 0u - static_cast<unsigned>(v) : static_cast<unsigned>(v); u >= 10;
         u /= 10)
        ++n;
    return n;
}

}  // namespace pc
