// render_tune: plays one of the four tunes through the real player and
// scheduler on a quiet PC and writes one pass as a mono 16-bit WAV file of
// plain square waves, so that a tune can be listened to or analysed.
//
// Usage: render_tune s2|s4|s5|s6 OUT.wav [passes]
// Time is the PC's tick clock: one tick is 65536 / pc::TIMER_HZ seconds.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "app/main_tcx.h"
#include "pc/machine.h"
#include "sound/sound_tc.h"
#include "wait/wait_tc.h"

namespace {

constexpr int RATE = 22050;
constexpr double TICK_SECONDS = 65536.0 / pc::TIMER_HZ;

// A PC whose clock advances one tick per idle and which keeps the speaker's changes.
class recording_pc final : public pc::host {
public:
    int32_t ticks() override { return tick; }
    void idle() override { ++tick; }
    long calendar_time() override { return 0; }
    void speaker_changed(pc::speaker_state s) override { log.push_back({tick, s}); }

    struct event {
        int32_t tick;
        pc::speaker_state state;
    };
    int32_t tick = 0;
    std::vector<event> log;
};

struct tune_choice {
    const char* name;
    const SND_PLAY_NOTE* tune;
    int32_t ms;
};

const tune_choice tunes[] = {{"s2", s2, 17}, {"s4", s4, 17}, {"s5", s5, 17}, {"s6", s6, 11}};

// The square wave of the recorded changes from tick `from` to tick `to`.
std::vector<int16_t> render(const std::vector<recording_pc::event>& log, int32_t from, int32_t to) {
    std::vector<int16_t> pcm(static_cast<size_t>((to - from) * TICK_SECONDS * RATE));
    size_t next = 0;
    pc::speaker_state now{0, false};
    double phase = 0;
    for (size_t i = 0; i < pcm.size(); ++i) {
        double tick = from + i / (TICK_SECONDS * RATE);
        while (next < log.size() && log[next].tick <= tick) now = log[next++].state;
        if (!now.on) continue;
        double hz = static_cast<double>(pc::TIMER_HZ) / (now.divisor ? now.divisor : 65536);
        phase = std::fmod(phase + hz / RATE, 1.0);
        pcm[i] = phase < 0.5 ? 6000 : -6000;
    }
    return pcm;
}

void put32(std::ofstream& f, uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); }
void put16(std::ofstream& f, uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); }

// Writes pcm as a mono 16-bit WAV file; false when the file cannot be written.
bool write_wav(const std::string& path, const std::vector<int16_t>& pcm) {
    std::ofstream f(path, std::ios::binary);
    uint32_t bytes = static_cast<uint32_t>(pcm.size() * 2);
    f.write("RIFF", 4), put32(f, 36 + bytes), f.write("WAVEfmt ", 8);
    put32(f, 16), put16(f, 1), put16(f, 1), put32(f, RATE), put32(f, RATE * 2);
    put16(f, 2), put16(f, 16), f.write("data", 4), put32(f, bytes);
    f.write(reinterpret_cast<const char*>(pcm.data()), bytes);
    return static_cast<bool>(f);
}

}  // namespace

int main(int argc, char** argv) {
    const tune_choice* choice = nullptr;
    for (const tune_choice& t : tunes)
        if (argc >= 3 && std::strcmp(argv[1], t.name) == 0) choice = &t;
    if (choice == nullptr) {
        std::fprintf(stderr, "usage: render_tune s2|s4|s5|s6 OUT.wav [passes]\n");
        return 2;
    }
    int passes = argc > 3 ? std::atoi(argv[3]) : 1;
    recording_pc host;
    pc::set_host(&host);
    pc::reset_machine();
    SND_SONG tune_song = {choice->ms, 60, choice->tune};
    snd_setsong(&tune_song);
    JOB_T* job = w_register_job(6, 1, snd_play_sound);
    w_wait(1500 * passes + 100);
    w_unregister_job(job);
    pc::set_host(nullptr);

    std::vector<int32_t> starts;
    for (const auto& e : host.log)
        if (e.state.on) starts.push_back(e.tick);
    size_t notes = 0;
    for (const SND_PLAY_NOTE* e = choice->tune; e->note != REPEAT; ++e) notes += e->note != REST;
    if (starts.size() <= notes * passes) return 1;
    int32_t from = starts[0], to = starts[notes * passes];
    std::printf("%s: %zu notes, one pass %d ticks (%.2f s)\n", choice->name, notes,
                (to - from) / passes, (to - from) / passes * TICK_SECONDS);
    return write_wav(argv[2], render(host.log, from, to)) ? 0 : 1;
}
