// MAIN_TCX: the tables as a game's end reads and saves them, seen or decided
// by something beside the store: a recording keeps what was read and what
// a save gave, a replay gives the recorded ones back.
//
// Without a tap the game's end reads with read_score_file and saves with
// store_score over the system's calls; a tap replaces both calls, and may
// make them itself.
#pragma once

#include <cstddef>

#include "app/main_tcx.h"
#include "app/score_file.h"

struct table_tap {
    // The read of a game's end: 0 with table filled, or the error.
    int (*read)(const char* name, T_SCORE table[5]);
    // The save of a game's end, as store_score with cmp_score.
    int (*save)(const char* name, const T_SCORE* entry, T_SCORE table[5], score_save* info);
};

// Installs tap for the rest of the run (null: none).
void use_table_tap(const table_tap* tap);

// The read and the save of a game's end, through the tap when there is one.
int read_game_table(const char* name, T_SCORE table[5]);
int save_game_table(const char* name, const T_SCORE* entry, T_SCORE table[5], score_save* info);

// read_score_file over the system's calls, the bytes it read kept: up to
// cap of them in bytes and their count in *n (-1 when there was no file).
int read_score_bytes(const char* name, T_SCORE table[5], unsigned char* bytes, size_t cap, long* n);
