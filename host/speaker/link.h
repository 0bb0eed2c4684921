// pc speaker link: the messages between the game and its sound helper, a
// program of its own (kvirbel-speaker) that holds the sound card. They
// travel over a local packet socket, one message a packet, so a packet is
// read whole or not at all.
//
// Invariant: the game never waits on the socket; the helper never writes
// anything but a trouble message, and only just before it exits.
#pragma once

#include <cstdint>

namespace pc::link {

enum kind : uint8_t {
    CHANGE = 1,   // the speaker takes state (divisor, on) at t
    FEED = 2,     // the game sleeps now and changes nothing before hold
    SILENCE = 3,  // silence at once: the clock stands still
};

// Game to helper. Times t, now and hold are on the tick clock's timeline
// in seconds; sent_ns is the game's monotonic clock when it was sent.
struct message {
    uint8_t kind;
    uint8_t on;
    uint16_t divisor;
    uint32_t pad;
    double t;
    double hold;
    int64_t sent_ns;
};

// Helper to game: why there is no sound, in the player's words, at most
// TROUBLE_SIZE bytes without a terminating zero.
constexpr int TROUBLE_SIZE = 240;

// The socket the helper finds its link on.
constexpr int HELPER_FD = 3;

// Seconds of silence after which the game lets its helper go, and after
// which a helper that was not let go leaves by itself.
constexpr double QUIET_SECONDS = 3.0;
constexpr double HELPER_QUIET_SECONDS = 3.5;

}  // namespace pc::link
