// SOUND_TC: the PC speaker, the notes of the twelve-tone scale and the tune
// player job.
//
// The speaker is driven only through the timer's ports (0x43 control, 0x42
// counter 2) and the gate bits 0 and 1 of port 0x61; bits 2 to 7 of 0x61 are
// always written back as they were read. The tune player is a job of the
// scheduler that alternates between starting an entry (pause becomes 1) and
// ending it with the silence between entries (pause becomes 0).
#include "sound/sound_tc.h"

#include <cstdint>

#include "pc/pc.h"
#include "sound/sound_testing.h"

namespace {

using pc::SPEAKER_GATE;
using pc::TIMER_CONTROL;
using pc::TIMER_COUNTER2;
constexpr unsigned char COUNTER2_SQUARE_WAVE = 0xB6;  // counter 2, low then high byte, mode 3
constexpr unsigned char GATE_BITS = 0x03;             // counter-2 gate and speaker data enable
constexpr int NOTE_COUNT = 96;

// Frequencies in whole hertz, indexed by SND_NOTE (C0 to B7).
// clang-format off
const int16_t not_freq[NOTE_COUNT] = {
    16,   17,   18,   19,   21,   22,   23,   24,   26,   27,   29,   31,    // 0
    33,   35,   37,   39,   41,   44,   46,   49,   52,   55,   58,   62,    // 1
    65,   69,   73,   78,   82,   87,   92,   98,   104,  110,  116,  123,   // 2
    131,  139,  147,  155,  165,  175,  185,  196,  208,  220,  233,  247,   // 3
    262,  277,  294,  311,  330,  349,  370,  392,  415,  440,  466,  494,   // 4
    523,  554,  587,  622,  659,  698,  740,  784,  831,  880,  932,  988,   // 5
    1046, 1109, 1175, 1244, 1319, 1397, 1480, 1568, 1661, 1760, 1865, 1975,  // 6
    2093, 2217, 2349, 2489, 2637, 2794, 2960, 3136, 3322, 3520, 3729, 3951,  // 7
};
// clang-format on

// The tune player's state; all zero until the first tune is set.
struct player_state {
    const SND_SONG* song;    // the tune in use, or null
    const SND_PLAY_NOTE* p;  // the next entry to start, or null
    int pause;               // 1 while an entry sounds and its silence is still to come
    int paused;              // 1 between PAUSE and UNPAUSE
};

player_state player = {nullptr, nullptr, 0, 0};

bool is_control(SND_NOTE n) { return n == REST || n == REPEAT || n == STOP; }

// The timer divisor for hertz; a tone below the lowest the timer can make
// (1193180 / 65536, about 18.2 Hz) gets that lowest tone, divisor 0 = 65536.
uint16_t divisor_for(int hertz) {
    int32_t q = static_cast<int32_t>(pc::TIMER_HZ / hertz);
    return q > 0xFFFF ? 0 : static_cast<uint16_t>(q);
}

// Milliseconds to ticks at 18.2 ticks per second, truncated toward zero;
// a negative time gives 0 and a time beyond the 32-bit range the largest count.
int32_t ms_to_ticks(double ms) {
    double t = ms * 18.2 / 1000.0;
    if (!(t > 0.0)) return 0;
    if (t >= 2147483647.0) return INT32_MAX;
    return static_cast<int32_t>(t);
}

// Starts the entry at p; returns the ticks it lasts (0: the job's period),
// or -1 at a STOP entry, after silencing the speaker.
int32_t start_entry() {
    const SND_PLAY_NOTE* e = player.p;
    snd_playnote(e->note);
    if (e->note == STOP) {
        snd_speaker(0);
        return -1;
    }
    player.p = e->note == REPEAT ? player.song->song : e + 1;
    player.pause = 1;
    return ms_to_ticks(static_cast<double>(int64_t{player.song->duration} * e->duration));
}

// One step of the running tune: start the next entry or end the sounding one.
int32_t run_step() {
    if (player.paused) return 0;
    if (player.p == nullptr) player.p = player.song->song;
    if (player.pause == 0) return start_entry();
    snd_playnote(REST);
    player.pause = 0;
    return ms_to_ticks(player.song->rest);
}

}  // namespace

// ---- speaker and notes -------------------------------------------------------

void snd_setfreq(int hertz) {
    PC_ASSERT(hertz > 0);
    uint16_t divisor = divisor_for(hertz);
    pc::outportb(TIMER_CONTROL, COUNTER2_SQUARE_WAVE);
    pc::outportb(TIMER_COUNTER2, static_cast<unsigned char>(divisor & 0xFF));
    pc::outportb(TIMER_COUNTER2, static_cast<unsigned char>(divisor >> 8));
}

void snd_speaker(int on) {
    unsigned char gate = pc::inportb(SPEAKER_GATE);
    gate = on ? (gate | GATE_BITS) : (gate & static_cast<unsigned char>(~GATE_BITS));
    pc::outportb(SPEAKER_GATE, gate);
}

void snd_playnote(SND_NOTE n) {
    if (is_control(n)) {
        snd_speaker(0);
        return;
    }
    PC_ASSERT(n >= 0 && n < NOTE_COUNT);
    snd_setfreq(not_freq[n]);
    snd_speaker(1);
}

// ---- the tune player -----------------------------------------------------------

void snd_reset_player() { player = player_state{nullptr, nullptr, 0, 0}; }

void snd_setsong(SND_SONG* s) {
    PC_ASSERT(s == nullptr || s->song != nullptr);
    player.song = s;
    snd_play_sound(RESET);
}

int32_t snd_play_sound(W_ACTION a) {
    if (player.song == nullptr) return 0;
    switch (a) {
    case RESET: player.p = player.song->song; return 0;
    case PAUSE:
        player.paused = 1;
        snd_speaker(0);
        return 0;
    case UNPAUSE: player.paused = 0; return 0;
    case RUN: return run_step();
    }
    return 0;
}
