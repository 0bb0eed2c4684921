// MAIN_TCX: the table of keys. Its rows name each key once; letters are
// stored in lower case.
#include "app/keys.h"

#include <iterator>

#include "pc/keys.h"

// clang-format off
const KEY_T key_table[] = {
    {"left",      0,                 pc::SCAN_LEFT,  "Move left",        KEY_MOVE_LEFT},
    {"right",     0,                 pc::SCAN_RIGHT, "Move right",       KEY_MOVE_RIGHT},
    {"up",        0,                 pc::SCAN_UP,    "Turn",             KEY_TURN},
    {"down",      0,                 pc::SCAN_DOWN,  "Drop",             KEY_DROP},
    {"h",         'h',               0,              "Help",             KEY_HELP},
    {"p",         'p',               0,              "Pause",            KEY_PAUSE},
    {"q",         'q',               0,              "Quit",             KEY_QUIT},
    {"enter",     pc::key::ENTER,    0,              "Enter",            KEY_NONE},
    {"escape",    pc::key::ESC,      0,              "Escape",           KEY_NONE},
    {"space",     pc::key::SPACE,    0,              "Space",            KEY_NONE},
    {"backspace", pc::key::BACKSPACE, 0,             "Backspace",        KEY_NONE},
    {"y",         'y',               0,              "Yes",              KEY_NONE},
    {"n",         'n',               0,              "No",               KEY_NONE},
    {"s",         's',               0,              "Sound, or standard grid", KEY_NONE},
    {"d",         'd',               0,              "Double-wide grid", KEY_NONE},
    {"1",         '1',               0,              "1",                KEY_NONE},
    {"2",         '2',               0,              "2",                KEY_NONE},
    {"3",         '3',               0,              "3",                KEY_NONE},
    {"4",         '4',               0,              "4",                KEY_NONE},
    {"5",         '5',               0,              "5",                KEY_NONE},
    {"6",         '6',               0,              "6",                KEY_NONE},
    {"7",         '7',               0,              "7",                KEY_NONE},
    {"8",         '8',               0,              "8",                KEY_NONE},
    {"9",         '9',               0,              "9",                KEY_NONE},
};
// clang-format on
const int key_count = static_cast<int>(std::size(key_table));

// Scans key_table from the top and returns a pointer into that static array, so the row stays
// valid for the whole run and is not the caller's to free. The first match wins: a second row for
// the same key would never be reached.
const KEY_T* find_key(int code, int scan) {
    // Rows hold letters in lower case and the comparison below is exact, so a capital has to be
    // folded first: 'Q' is 81, plus 32 gives 113, 'q'. Digits, control codes and the 0 of an
    // extended key pass unchanged.
    if (code >= 'A' && code <= 'Z') code += 'a' - 'A';
    // The arrow rows all have code 0, so only the scan code tells them apart. For a nonzero code
    // scan is ignored, whatever the caller passes.
    for (const KEY_T& k : key_table)
        if (k.code == code && (code != 0 || k.scan == scan)) return &k;
    // A key without a row, such as 'x' or '0', ends here, so the result needs a null check before
    // use.
    return nullptr;
}
