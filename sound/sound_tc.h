// SOUND_TC: the PC speaker, notes of the twelve-tone scale, and the tune
// player job.
//
// The speaker is driven only through the PC's I/O ports: the timer's control
// port 0x43, counter 2's data port 0x42 and the speaker gate in port 0x61.
// The player is a job of the scheduler; it keeps a pointer to the caller's
// SND_SONG, which must stay alive while the job is registered.
#pragma once

#include <cstdint>

#include "wait/wait_tc.h"

// Notes C0..B7 (12 x octave + semitone, C first), then the control members.
// clang-format off
enum SND_NOTE : int16_t {
    C0 = 0, C0S = 1, D0 = 2, D0S = 3, E0 = 4, F0 = 5, F0S = 6, G0 = 7, G0S = 8, A0 = 9, A0S = 10, B0 = 11,
    C1 = 12, C1S = 13, D1 = 14, D1S = 15, E1 = 16, F1 = 17, F1S = 18, G1 = 19, G1S = 20, A1 = 21, A1S = 22, B1 = 23,
    C2 = 24, C2S = 25, D2 = 26, D2S = 27, E2 = 28, F2 = 29, F2S = 30, G2 = 31, G2S = 32, A2 = 33, A2S = 34, B2 = 35,
    C3 = 36, C3S = 37, D3 = 38, D3S = 39, E3 = 40, F3 = 41, F3S = 42, G3 = 43, G3S = 44, A3 = 45, A3S = 46, B3 = 47,
    C4 = 48, C4S = 49, D4 = 50, D4S = 51, E4 = 52, F4 = 53, F4S = 54, G4 = 55, G4S = 56, A4 = 57, A4S = 58, B4 = 59,
    C5 = 60, C5S = 61, D5 = 62, D5S = 63, E5 = 64, F5 = 65, F5S = 66, G5 = 67, G5S = 68, A5 = 69, A5S = 70, B5 = 71,
    C6 = 72, C6S = 73, D6 = 74, D6S = 75, E6 = 76, F6 = 77, F6S = 78, G6 = 79, G6S = 80, A6 = 81, A6S = 82, B6 = 83,
    C7 = 84, C7S = 85, D7 = 86, D7S = 87, E7 = 88, F7 = 89, F7S = 90, G7 = 91, G7S = 92, A7 = 93, A7S = 94, B7 = 95,
    REST = 98,
    REPEAT = 99,
    STOP = 100,
};

// Lengths in 128ths of a whole note.
enum SND_DURATION : int16_t {
    N1DOT = 192, N1 = 128, N2DOT = 96, N2 = 64, N4DOT = 48, N4 = 32, N8DOT = 24, N8 = 16,
    N16DOT = 12, N16 = 8, N32DOT = 6, N32 = 4, N64DOT = 3, N64 = 2, N128 = 1,
};
// clang-format on

// One entry of a tune; a tune ends with a REPEAT or STOP entry.
typedef struct {
    SND_NOTE note;
    SND_DURATION duration;
} SND_PLAY_NOTE;

// A tune with its tempo.
typedef struct {
    int32_t duration;           // milliseconds per 128th of a whole note
    int32_t rest;               // milliseconds of silence after every entry
    const SND_PLAY_NOTE* song;  // the first entry
} SND_SONG;

// ---- speaker and notes ----
void snd_setfreq(int hertz);
void snd_speaker(int on);
void snd_playnote(SND_NOTE n);

// ---- the tune player ----
// Makes s the tune in use and rewinds the player (sends it RESET).
void snd_setsong(SND_SONG* s);
// The job function: starts the next entry or ends it with the silence
// between entries; returns the ticks until it wants to run again.
int32_t snd_play_sound(W_ACTION a);
