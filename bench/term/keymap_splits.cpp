// keymap splits: a seeded random search for inputs that the key decoder
// reads differently depending on how the reads split them.
//
// Each input is a mix of learned key sequences, unknown control sequences
// of 2 to 64 bytes (some malformed), lone escapes, UTF-8 and plain bytes.
// It is decoded once in one read and once cut at random places; the codes
// must be the same. The give-up on an incomplete sequence happens only at
// the end of the input, so only the read boundaries vary.
//
//   term_keymap_splits [inputs] [seed]
//
// Prints the number of inputs tried; on a difference, prints the input and
// both results and exits with status 1.
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "host/term/keymap.h"

namespace {

using pc::term::key_action;
using pc::term::key_decoder;
using pc::term::key_result;

key_decoder make_decoder() {
    key_decoder d;
    d.learn("\033[[A", pc::extended_key(0x3B));
    for (const pc::term::known_key* k = pc::term::extra_keys; k->name; ++k)
        d.learn(k->name, k->key);
    return d;
}

// Every code, and -1 for each action, fed in the given pieces.
std::vector<int> decode(const std::string& in, const std::vector<size_t>& cuts) {
    key_decoder d = make_decoder();
    std::vector<int> got;
    auto take = [&] {
        key_result k;
        while (d.next(k)) {
            if (k.action != key_action::keys) got.push_back(-1);
            for (int i = 0; k.action == key_action::keys && i < k.key.count; ++i)
                got.push_back(k.key.codes[i]);
        }
    };
    size_t from = 0;
    for (size_t cut : cuts) {
        d.feed(in.data() + from, cut - from);
        take();
        from = cut;
    }
    d.feed(in.data() + from, in.size() - from);
    take();
    d.give_up_waiting();
    take();
    return got;
}

// An unknown control sequence of 2 to 64 bytes; one in eight has a stray
// byte among its parameters.
std::string control_sequence(std::mt19937& rng) {
    size_t len = 2 + rng() % 63;
    std::string s = "\033[";
    while (s.size() + 1 < len) s += static_cast<char>(0x20 + rng() % 0x20);
    if (rng() % 8 == 0 && s.size() > 2)
        s[2 + rng() % (s.size() - 2)] = static_cast<char>(rng() % 0x20);
    if (s.size() < len) s += static_cast<char>(0x40 + rng() % 0x3F);
    return s;
}

std::string token(std::mt19937& rng) {
    static const char* const fixed[] = {"\033[A", "\033OB", "\033[24~", "\033[[A",
                                        "\033",   "\033O",  "\xc3\xa9", "\xe2\x94\x80",
                                        "a",      "~",      "\r"};
    switch (rng() % 4) {
    case 0: return control_sequence(rng);
    case 1: return std::string(1, static_cast<char>(rng() % 256));
    default: return fixed[rng() % (sizeof fixed / sizeof *fixed)];
    }
}

std::string shown(const std::string& s) {
    std::string out;
    char hex[8];
    for (unsigned char c : s) {
        std::snprintf(hex, sizeof hex, c >= 32 && c < 127 ? "%c" : "\\x%02x", c);
        out += hex;
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    std::setlocale(LC_CTYPE, "C.UTF-8");
    long inputs = argc > 1 ? std::atol(argv[1]) : 1000000;
    unsigned seed = argc > 2 ? static_cast<unsigned>(std::atol(argv[2])) : 1;
    std::mt19937 rng(seed);
    for (long n = 0; n < inputs; ++n) {
        std::string in;
        for (int t = 1 + rng() % 6; t > 0; --t) in += token(rng);
        std::vector<size_t> cuts;
        for (size_t i = 1; i < in.size(); ++i)
            if (rng() % 4 == 0) cuts.push_back(i);
        std::vector<int> whole = decode(in, {}), split = decode(in, cuts);
        if (whole != split) {
            std::printf("input %ld differs: %s\n  one read:", n, shown(in).c_str());
            for (int c : whole) std::printf(" %d", c);
            std::printf("\n  split:   ");
            for (int c : split) std::printf(" %d", c);
            std::printf("\n");
            return 1;
        }
    }
    std::printf("%ld inputs, seed %u: every split read the same\n", inputs, seed);
    return 0;
}
