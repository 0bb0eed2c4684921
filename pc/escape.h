// pc escape: text made safe to show in a message on a terminal. No byte of
// the result is a control, a byte above 0x7e or a backslash left bare, so a
// path or a word typed by anyone reaches the terminal as plain characters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace pc {

// text with every byte outside printable ASCII, and the backslash, as \xHH.
std::string escaped(std::string_view text);

// escaped(text) between single quotes, the quote itself as \x27. When the
// escaped text would pass limit characters it is cut before the first
// escape that does not fit whole and marked "..." inside the quotes.
std::string quoted(std::string_view text, size_t limit = SIZE_MAX);

}  // namespace pc
