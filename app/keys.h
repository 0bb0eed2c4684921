// MAIN_TCX: the keys the game reads, in one table.
//
// Every key that a screen or a dialog accepts has one row: how getch
// delivers it, the PC key's short name, what it does for a button's label,
// and what it does in a game in progress. The status panel acts on a key by
// its row; the README, the usage text and the manual list the game's keys in
// the table's order, and the browser's on-screen keys come from it.
#pragma once

// What a key does while a game is in progress.
enum KEY_ACTION {
    KEY_NONE = 0,  // nothing in a game (a menu, a dialog or the name input reads it)
    KEY_MOVE_LEFT,
    KEY_MOVE_RIGHT,
    KEY_TURN,  // Sumble: the digit's complement to ten
    KEY_DROP,
    KEY_HELP,
    KEY_PAUSE,
    KEY_QUIT,
};

typedef struct {
    const char* name;   // the PC key: "left", "enter", "space", "h", "7"
    int code;           // getch's byte; 0 for an extended key
    int scan;           // for an extended key, the scan code after the 0; else 0
    const char* label;  // what it does, as a button says it: "Move left"
    KEY_ACTION game;    // what it does in a game; letters act in either case
} KEY_T;

// The keys, the game's first in the order the documentation lists them,
// then the keys only menus and dialogs read.
extern const KEY_T key_table[];
extern const int key_count;

// The row of the key getch gave as code (and scan after a 0), or null. A
// letter finds its row in either case.
const KEY_T* find_key(int code, int scan);
