// MAIN_TCX: formatting of the texts the screens show.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <string>

// printf-style formatting into a string of whatever length the result has,
// so that a fixed-size check can be made on the result before it is used.
inline std::string format_text(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

inline std::string format_text(const char* fmt, ...) {
    va_list ap, copy;
    va_start(ap, fmt);
    va_copy(copy, ap);
    int n = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    std::string s(n > 0 ? static_cast<size_t>(n) : 0, '\0');
    if (n > 0) std::vsnprintf(s.data(), s.size() + 1, fmt, ap);
    va_end(ap);
    return s;
}
