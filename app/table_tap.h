// MAIN_TCX: the tables as a game's end reads and saves them, seen or decided
// by something beside the store: a recording keeps what the store gave and
// what a save gave, a replay gives the recorded ones back.
//
// Without a tap the game's end reads with read_score_store and saves with
// store_score_in over the installed store; a tap replaces both calls, and
// may make them itself.
#pragma once

#include <cstddef>
#include <vector>

#include "app/main_tcx.h"
#include "app/score_table.h"

struct table_tap {
    // The read of a game's end: 0 with table filled, or the error.
    int (*read)(const char* name, T_SCORE table[5]);
    // The save of a game's end, as store_score_in with cmp_score.
    int (*save)(const char* name, const T_SCORE* entry, T_SCORE table[5], score_save* info);
};

// Installs tap for the rest of the run (null: none).
void use_table_tap(const table_tap* tap);

// The read and the save of a game's end, through the tap when there is one.
int read_game_table(const char* name, T_SCORE table[5]);
int save_game_table(const char* name, const T_SCORE* entry, T_SCORE table[5], score_save* info);

// What a read of a table was given by its store.
struct table_seen {
    int err = 0;                                    // the read's error, or 0
    unsigned char bytes[SCORE_FILE_SIZE + 1] = {};  // the record's first bytes
    long n = -1;  // bytes held, at most 61 (a longer record reads as 61 bytes); -1: none
    std::vector<score_pending> waiting;  // the entries waiting the read put in, oldest first
};

// read_score_store over store, with what the store gave kept in seen.
int read_table_seen(const score_store& store, const char* name, T_SCORE table[5], table_seen& seen);

// What a recorded read holds, as seen: err, or n bytes (-1: none) and the
// entries waiting, each a 12-byte record, oldest first.
table_seen seen_of(int err, long n, const unsigned char* bytes,
                   const std::vector<std::vector<unsigned char>>& waiting);

// read_score_store over a store that holds what seen holds, and only that:
// the read a replay makes from memory. Returns seen.err when it is set.
int read_table_given(const char* name, const table_seen& seen, T_SCORE table[5]);
