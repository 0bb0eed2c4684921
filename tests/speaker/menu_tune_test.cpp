// Menu tune end to end: the real kvirbel in tmux, its speaker recorded by
// ALSA's file plugin in a configuration of the test's own, compared note by note with the port
// writes that the simulator shows for the same start; then S switches the sound off.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <thread>

#include "tests/speaker/analyse.h"
#include "tests/support/terminal.h"
#include "tests/support/test_support.h"

namespace {

constexpr int RATE = 48000;
constexpr double TICKS_PER_SECOND = 1193180.0 / 65536.0;

struct port_note {
    int start, end;  // ticks
    uint16_t divisor;
};

// Replays the port writes of the simulator's --ports output through the
// timer and the speaker gate; returns the notes that sound.
std::vector<port_note> notes_from_ports(const std::string& log) {
    std::vector<port_note> notes;
    std::istringstream in(log);
    bool high = false, on = false;
    uint16_t divisor = 0;
    unsigned char p61 = 0;
    for (std::string line; std::getline(in, line);) {
        int tick = 0;
        unsigned port = 0, value = 0;
        if (std::sscanf(line.c_str(), "port tick=%d 0x%x 0x%x", &tick, &port, &value) != 3)
            continue;
        bool loaded = false;  // the high byte completed a divisor
        if (port == 0x43) high = false;
        if (port == 0x42) {
            divisor = high ? static_cast<uint16_t>((divisor & 0xFF) | (value << 8))
                           : static_cast<uint16_t>((divisor & 0xFF00) | value);
            high = !high;
            loaded = !high;
        }
        if (port == 0x61) p61 = static_cast<unsigned char>(value);
        if (!loaded && port != 0x61) continue;
        bool now_on = (p61 & 3) == 3;
        if (now_on == on && (!on || notes.back().divisor == divisor)) continue;
        if (on) notes.back().end = tick;
        if (now_on) notes.push_back(port_note{tick, tick, divisor});
        on = now_on;
    }
    return notes;
}

long file_size(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : 0;
}

void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Runs kvirbel in a terminal of its own with ALSA's default device writing
// into rec (the game paces a device that keeps no count by the clock);
// returns the sample the device was given last once S has reached the
// terminal (send-keys has returned), and leaves the recording in rec. The
// file plugin writes a sample out only once its buffer (0.5 s) has followed
// it, so that is the file's length then plus the buffer: at or after the
// sample playing.
long play_menu_then_press_s(const kvtest::scratch_dir& dir, const std::string& rec) {
    std::string conf = dir.file("asound.conf");
    kvtest::write_file(conf, "pcm.!default { type file slave.pcm { type null } file \"" + rec +
                                 "\" format raw }\n");
    long pressed = 0;
    {
        kvtest::tmux_terminal term(
            80, 25, dir.path(),
            "env TERM=tmux-256color ALSA_CONFIG_PATH=" + conf + " " + KV_BINARY_DIR + "/kvirbel");
        sleep_ms(4500);
        term.keys("S");
        pressed = file_size(rec) / 2 + RATE / 2;
        sleep_ms(2500);
    }
    sleep_ms(200);
    return pressed;
}

TEST(MenuTune, FirstNotesSoundAtTheirPitchesAndTicksAndSStopsThem) {
    if (access(KV_BINARY_DIR "/kvirbel", X_OK) != 0 ||
        access(KV_BINARY_DIR "/kvirbel-sim", X_OK) != 0)
        GTEST_SKIP() << "build/kvirbel and build/kvirbel-sim are not built yet";
    int st = 0;
    kvtest::shell("command -v tmux >/dev/null", &st);
    if (st != 0) GTEST_SKIP() << "tmux is not installed";
    auto sim = kvtest::run_sim({"--ports", "--ticks", "400"});
    auto expected = notes_from_ports(sim.out);
    ASSERT_GE(expected.size(), 4u) << "the menu tune plays no notes on the simulator";

    kvtest::scratch_dir dir;
    std::string rec = dir.file("speaker.raw");
    long pressed = play_menu_then_press_s(dir, rec);
    auto s = kvtest::read_samples(rec);
    ASSERT_GT(pressed, RATE);
    auto heard = kvtest::find_notes(s.data(), std::min<size_t>(s.size(), pressed), RATE, 1000);
    ASSERT_GE(heard.size(), 4u);

    const size_t n = std::min<size_t>(6, heard.size() - 1);
    for (size_t i = 0; i < n; ++i) {
        SCOPED_TRACE(testing::Message() << "note " << i);
        const port_note& e = expected[i];
        EXPECT_NEAR(heard[i].hz, 1193180.0 / (e.divisor ? e.divisor : 65536),
                    1193180.0 / e.divisor * 0.005);
        double len = (heard[i].end - heard[i].start) * TICKS_PER_SECOND;
        EXPECT_NEAR(len, e.end - e.start, 0.25);
        double onset = (heard[i].start - heard[0].start) * TICKS_PER_SECOND;
        EXPECT_NEAR(onset, e.start - expected[0].start, 0.25);
    }

    // After S: silent once the press has gone through a tick and the
    // device's latency (78 ms), with a tenth of a second to spare for a
    // loaded machine.
    size_t quiet_from = pressed + RATE / 18 + RATE * 78 / 1000 + RATE / 10;
    ASSERT_GT(s.size(), quiet_from + RATE);
    int loudest = 0;
    for (size_t i = quiet_from; i < s.size(); ++i) loudest = std::max(loudest, std::abs(s[i]));
    EXPECT_LT(loudest, 100);
    // ... where the tune would still have been sounding.
    double press_tick =
        expected[0].start + (pressed / double(RATE) - heard[0].start) * TICKS_PER_SECOND;
    double sounding = 0;
    for (const port_note& e : expected)
        sounding += std::max(0.0, std::min<double>(e.end, press_tick + 36) -
                                      std::max<double>(e.start, press_tick + 6));
    EXPECT_GT(sounding, 4) << "the tune is silent after the press anyway: the check proves nothing";
}

}  // namespace
