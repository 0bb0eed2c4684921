// host core key input: the one push of a decoded key and the function keys'
// names, shared by every front-end.
#include "host/core/key_input.h"

#include "pc/machine.h"

namespace pc {

bool push_decoded(decoded_key k) {
    if (k.count == 2) return push_extended_key(k.codes[1]);
    return k.count == 1 && push_key(k.codes[0]);
}

unsigned char function_key_scan(int n) {
    if (n >= 1 && n <= 10) return static_cast<unsigned char>(SCAN_F1 + n - 1);
    if (n == 11) return SCAN_F11;
    if (n == 12) return SCAN_F12;
    return 0;
}

unsigned char function_key_named(std::string_view name, char letter) {
    if (name.size() < 2 || name.size() > 3 || name[0] != letter) return 0;
    int n = 0;
    for (char c : name.substr(1)) {
        if (c < '0' || c > '9') return 0;
        n = n * 10 + (c - '0');
    }
    return function_key_scan(n);
}

}  // namespace pc
