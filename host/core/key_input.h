// host core key input: a key as a front-end has decoded it, on its way into
// the PC's key queue, and the names of the function keys.
//
// Invariant of every decoded_key: never a lone 0 (0 only leads an extended
// key) and never more than two codes; count 0 is a key the game does not
// take.
#pragma once

#include <string_view>

#include "pc/keys.h"

namespace pc {

struct decoded_key {
    int count;  // 0, 1, or 2 for an extended key (0, scan code)
    unsigned char codes[2];
};

constexpr decoded_key no_key() { return decoded_key{0, {0, 0}}; }
constexpr decoded_key plain_key(unsigned char code) { return decoded_key{1, {code, 0}}; }
constexpr decoded_key extended_key(unsigned char scan) { return decoded_key{2, {0, scan}}; }

// Queues k, an extended key only if both codes fit; false when it was
// dropped (a full queue) or is no key.
bool push_decoded(decoded_key k);

// The scan code of function key n, F1 to F12; 0 for any other n.
unsigned char function_key_scan(int n);

// The scan code of a function key named by letter and its number 1 to 12
// in one or two digits ("F5", "f12", "F01"); 0 for any other name.
unsigned char function_key_named(std::string_view name, char letter);

}  // namespace pc
