// MAIN_TCX tunes: the four tunes of the tune player, one for the main menu
// and one for each game screen.
//
// Each tune is a fixed sequence of entries that ends with REPEAT, so it loops
// for ever; none goes below C4 or above A5. The menu tune is played at 17 ms
// per 128th, the Sumble and Crazle tunes too, the Stackle tune at 11 ms.
// The two N64 notes of the Sumble tune are shorter than a tick, so they
// sound for the player's whole period; with the sixteenth after each they
// make a dotted figure one beat long.
#include "app/main_tcx.h"

// clang-format off
// The main menu.
const SND_PLAY_NOTE s2[] = {
    // D minor, four bars asking: up through the fifth and down, a breath on A
    {D5, N8}, {E5, N8}, {F5, N8}, {A5, N8}, {G5, N4}, {F5, N8}, {E5, N8},
    {F5, N8}, {G5, N8}, {A5, N8}, {G5, N8}, {F5, N8}, {E5, N8}, {D5, N4},
    {D5, N8}, {E5, N8}, {F5, N8}, {A5, N8}, {G5, N4}, {A5, N8}, {G5, N8},
    {F5, N8}, {E5, N8}, {F5, N8}, {G5, N8}, {A5, N4}, {REST, N4},
    // the answer from the top down to D
    {A5, N8}, {G5, N8}, {F5, N8}, {G5, N8}, {A5, N4}, {F5, N8}, {D5, N8},
    {E5, N8}, {F5, N8}, {G5, N8}, {F5, N8}, {E5, N4}, {D5, N8}, {E5, N8},
    {G5, N8}, {A5, N8}, {G5, N8}, {F5, N8}, {E5, N8}, {F5, N8}, {G5, N8}, {A5, N8},
    {G5, N8}, {F5, N8}, {E5, N4}, {D5, N4}, {REST, N4},
    // a long silence before the tune comes round again
    {REST, N2}, {REPEAT, N2},
};

// The Sumble screen.
const SND_PLAY_NOTE s4[] = {
    // C major in 4/4 with a pickup; the bouncy opening, resting on D
    {G4, N4},
    {C4, N8}, {E4, N8}, {G4, N8}, {E4, N8}, {F4, N4}, {D4, N4},
    {E4, N16}, {F4, N16}, {G4, N16}, {A4, N16}, {G4, N8}, {F4, N8}, {E4, N4}, {REST, N4},
    {D4, N4}, {A4, N8}, {F4, N8}, {G4, N4}, {E4, N4},
    {F4, N8}, {E4, N16}, {D4, N16}, {D4, N2}, {REST, N4},
    // the opening again, climbing to a long G
    {C4, N4}, {E4, N8}, {G4, N8}, {A4, N4}, {G4, N4},
    {REST, N16}, {A4, N16}, {B4, N16}, {A4, N16}, {G4, N64}, {A4, N16}, {B4, N4}, {REST, N4},
    {A4, N16}, {G4, N16}, {F4, N16}, {E4, N16}, {F4, N16}, {E4, N16},
    {D4, N16}, {C4, N16}, {D4, N8}, {E4, N8}, {F4, N8}, {A4, N8},
    {G4, N1},
    // a middle phrase around A that settles on G
    {A4, N4}, {B4, N8}, {A4, N8}, {G4, N4}, {F4, N4},
    {G4, N8}, {A4, N16}, {G4, N16}, {F4, N16}, {G4, N16}, {E4, N8}, {D4, N4}, {REST, N4},
    {F4, N8}, {G4, N8}, {A4, N8}, {B4, N8}, {A4, N16}, {G4, N16}, {F4, N16}, {E4, N16}, {D4, N4},
    {G4, N2}, {REST, N2},
    // the opening returns and closes on a long C; the pickup G leads back in
    {C4, N4}, {E4, N8}, {G4, N8}, {F4, N4}, {REST, N4},
    {REST, N16}, {E4, N16}, {F4, N16}, {G4, N16}, {A4, N64}, {G4, N16}, {F4, N4}, {REST, N4},
    {E4, N16}, {F4, N16}, {G4, N16}, {A4, N16}, {G4, N16}, {F4, N16},
    {E4, N16}, {D4, N16}, {E4, N8}, {D4, N16}, {C4, N16}, {D4, N4},
    {C4, N1}, {REPEAT, N32},
};

// The Crazle screen.
const SND_PLAY_NOTE s5[] = {
    // C major in 4/4; the theme, ending open on D
    {C5, N4}, {E5, N8}, {D5, N8}, {C5, N4}, {G4, N4},
    {A4, N8}, {B4, N8}, {C5, N8}, {D5, N8}, {E5, N4}, {C5, N4},
    {F5, N8}, {E5, N8}, {D5, N8}, {C5, N8}, {B4, N4}, {A4, N4},
    {G4, N8}, {A4, N8}, {B4, N8}, {G4, N8}, {D5, N4}, {REST, N8}, {G4, N8},
    // the theme again, closing on C
    {C5, N4}, {E5, N8}, {D5, N8}, {C5, N4}, {G4, N4},
    {A4, N8}, {B4, N8}, {C5, N8}, {D5, N8}, {E5, N4}, {F5, N4},
    {E5, N8}, {D5, N8}, {C5, N8}, {B4, N8}, {A4, N4}, {D5, N4},
    {B4, N8}, {A4, N8}, {B4, N8}, {D5, N8}, {C5, N4}, {REST, N8}, {E5, N8},
    // the middle, in longer notes high up
    {F5, N4}, {E5, N4}, {D5, N4}, {E5, N8}, {F5, N8},
    {E5, N4}, {D5, N8}, {C5, N8}, {D5, N4}, {REST, N8}, {C5, N8},
    {E5, N4}, {D5, N4}, {C5, N4}, {D5, N8}, {E5, N8},
    {D5, N4}, {C5, N8}, {B4, N8}, {G4, N4}, {REST, N8}, {G4, N8},
    // a rising sequence back to C
    {A4, N8}, {B4, N8}, {C5, N8}, {D5, N8}, {F5, N4}, {E5, N4},
    {D5, N8}, {E5, N8}, {F5, N8}, {D5, N8}, {E5, N4}, {C5, N4},
    {D5, N8}, {C5, N8}, {B4, N8}, {A4, N8}, {B4, N8}, {C5, N8}, {D5, N8}, {B4, N8},
    {C5, N4}, {G4, N4}, {C5, N4}, {REST, N8}, {G4, N8},
    // the theme once more
    {C5, N4}, {E5, N8}, {D5, N8}, {C5, N4}, {G4, N4},
    {A4, N8}, {B4, N8}, {C5, N8}, {D5, N8}, {E5, N4}, {C5, N4},
    {F5, N8}, {E5, N8}, {D5, N8}, {C5, N8}, {D5, N8}, {E5, N8}, {F5, N8}, {D5, N8},
    {E5, N4}, {D5, N8}, {B4, N8}, {C5, N4}, {REST, N8}, {E5, N8},
    // a short tag that stops on G, which leads back into the theme
    {D5, N8}, {C5, N8}, {B4, N8}, {A4, N8}, {G4, N4}, {A4, N8}, {B4, N8},
    {C5, N8}, {D5, N8}, {E5, N8}, {C5, N8}, {D5, N4}, {REST, N8}, {B4, N8},
    {C5, N8}, {B4, N8}, {A4, N8}, {B4, N8}, {D5, N8}, {G4, N4}, {REST, N8}, {REPEAT, N16},
};

// The Stackle screen.
const SND_PLAY_NOTE s6[] = {
    // D minor in 3/4, a fast waltz; first part, two eight-bar phrases with a pickup
    {A4, N4},
    {D5, N8}, {E5, N8}, {F5, N4}, {E5, N8}, {D5, N8},
    {C5, N8}, {D5, N8}, {E5, N4}, {D5, N4},
    {F5, N8}, {E5, N8}, {D5, N8}, {C5, N8}, {B4, N8}, {A4, N8},
    {G4, N8DOT}, {A4, N16}, {B4, N4}, {A4, N4},
    {D5, N8}, {E5, N8}, {F5, N4}, {E5, N8}, {D5, N8},
    {C5, N8}, {D5, N8}, {E5, N4}, {G5, N4},
    {F5, N8}, {E5, N8}, {D5, N8}, {C5, N8}, {B4, N8}, {C5, N8},
    {D5, N2}, {A4, N4},
    {F4, N8}, {G4, N8}, {A4, N8}, {B4, N8}, {C5, N8}, {A4, N8},
    {B4, N8}, {A4, N8}, {G4, N8}, {F4, N8}, {E4, N4},
    {D4, N8}, {E4, N8}, {F4, N8}, {G4, N8}, {A4, N8}, {F4, N8},
    {E4, N8DOT}, {F4, N16}, {E4, N4}, {A4, N4},
    {F4, N8}, {G4, N8}, {A4, N8}, {B4, N8}, {C5, N8}, {D5, N8},
    {E5, N8}, {D5, N8}, {C5, N8}, {B4, N8}, {A4, N4},
    {G4, N8}, {F4, N8}, {E4, N8}, {D4, N8}, {E4, N8}, {C4S, N8},
    {D4, N2}, {REST, N4},
    // second part, towards C major and A minor, ending on A
    {A4, N8}, {B4, N8}, {C5, N8}, {D5, N8}, {E5, N4},
    {F5, N8}, {G5, N8}, {F5, N8}, {E5, N8}, {C5, N4},
    {F5, N8}, {E5, N8}, {D5, N4}, {F5, N8}, {D5, N8},
    {E5, N4}, {C5, N4}, {A4, N4},
    {B4, N8}, {C5, N8}, {D5, N8}, {E5, N8}, {F5, N4},
    {D5, N8}, {E5, N8}, {F5, N8}, {D5, N8}, {B4, N4},
    {C5, N4}, {A4, N8}, {B4, N8}, {C5, N8}, {A4, N8},
    {B4, N8DOT}, {C5, N16}, {D5, N4}, {B4, N4},
    {C5, N8}, {D5, N8}, {E5, N8}, {F5, N8}, {G5, N4},
    {G5, N8}, {F5, N8}, {E5, N8}, {D5, N8}, {C5, N4},
    {F5, N4}, {D5, N8}, {C5, N8}, {B4, N8}, {A4, N8},
    {G4, N8DOT}, {A4, N16}, {B4, N4}, {G4, N4},
    {A4, N8}, {B4, N8}, {C5, N8}, {D5, N8}, {E5, N4},
    {D5, N8}, {C5, N8}, {B4, N8}, {A4, N8}, {G4, N4},
    {F4, N8}, {E4, N8}, {D4, N4}, {F4, N8}, {G4, N8},
    {A4, N2}, {A4, N4},
    // the first part varied, closing low with the C sharp leading to D
    {D5, N8}, {E5, N8}, {F5, N4}, {E5, N8}, {D5, N8},
    {C5, N8}, {D5, N8}, {E5, N4}, {D5, N4},
    {F5, N8}, {E5, N8}, {D5, N8}, {C5, N8}, {B4, N8}, {A4, N8},
    {G4, N8DOT}, {A4, N16}, {B4, N4}, {A4, N4},
    {D5, N8}, {E5, N8}, {F5, N8}, {G5, N8}, {F5, N8}, {E5, N8},
    {D5, N8}, {C5, N8}, {B4, N8}, {C5, N8}, {D5, N8}, {E5, N8},
    {F5, N8}, {E5, N8}, {D5, N8}, {C5, N8}, {B4, N8}, {C5, N8},
    {D5, N4}, {A4, N4}, {D4, N4},
    {F4, N8}, {E4, N8}, {D4, N8}, {E4, N8}, {F4, N8}, {G4, N8},
    {A4, N8}, {G4, N8}, {F4, N8}, {G4, N8}, {A4, N8}, {B4, N8},
    {C5, N8}, {B4, N8}, {A4, N8}, {B4, N8}, {C5, N8}, {D5, N8},
    {E5, N8DOT}, {D5, N16}, {C5, N4}, {A4, N4},
    {B4, N8}, {C5, N8}, {D5, N4}, {B4, N8}, {A4, N8},
    {G4, N8}, {A4, N8}, {B4, N8}, {A4, N8}, {G4, N8}, {F4, N8},
    {E4, N8}, {F4, N8}, {G4, N8}, {F4, N8}, {E4, N8}, {C4S, N8},
    {D4, N4}, {F4, N4}, {A4, N4},
    // the coda: falling runs down to C and C sharp, the last D, then a pause
    {D5, N4}, {B4, N8}, {A4, N8}, {G4, N8}, {F4, N8},
    {E4, N8}, {F4, N8}, {G4, N8}, {A4, N8}, {B4, N8}, {C5, N8},
    {D5, N8}, {E5, N8}, {F5, N8}, {E5, N8}, {D5, N8}, {C5, N8},
    {B4, N8DOT}, {A4, N16}, {G4, N4}, {E4, N4},
    {F4, N8}, {G4, N8}, {A4, N4}, {G4, N8}, {F4, N8},
    {D4, N8}, {E4, N8}, {F4, N8}, {E4, N8}, {D4, N8}, {C4, N8},
    {D4, N8}, {E4, N8}, {F4, N8}, {G4, N8}, {A4, N8}, {B4, N8},
    {C5, N8DOT}, {B4, N16}, {A4, N4}, {F4, N4},
    {E4, N8}, {F4, N8}, {G4, N8}, {F4, N8}, {E4, N8}, {D4, N8},
    {C4S, N8}, {D4, N8}, {E4, N8}, {F4, N8}, {G4, N8}, {A4, N8},
    {F4, N8}, {E4, N8}, {D4, N8}, {C4, N8}, {E4, N8}, {C4S, N8},
    {D4, N2}, {D4, N4},
    {REST, N4}, {REPEAT, N1},
};
// clang-format on
