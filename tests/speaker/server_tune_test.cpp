// The menu tune through a real sound server on a null sink, started by the
// test in a runtime folder of its own: a PulseAudio, ALSA's default device
// being its pulse plugin, and a PipeWire with WirePlumber, ALSA's default
// being PipeWire's plugin (unpacked from Debian's pipewire-alsa into the
// scratch folder, as the package conflicts with pulseaudio). The sink's
// monitor is recorded at the recorder's default latency while kvirbel plays
// in tmux; each of ten starts must bring the tune's notes whole: onsets
// relative to the first note within 5 ms of the simulator's, pitch within
// 1 %, no note missing or cut.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/speaker/analyse.h"
#include "tests/support/terminal.h"
#include "tests/support/test_support.h"

namespace {

constexpr int RATE = 48000;
constexpr double SECONDS_PER_TICK = 65536.0 / 1193180.0;

void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

struct sim_note {
    double start, end;  // seconds
    double hz;
};

// The tones the simulator's port writes sound: a divisor completed or the
// gate bits changed.
std::vector<sim_note> notes_from_ports(const std::string& log) {
    std::vector<sim_note> notes;
    std::istringstream in(log);
    bool high = false, on = false;
    unsigned divisor = 0, p61 = 0;
    for (std::string line; std::getline(in, line);) {
        int tick = 0;
        unsigned port = 0, value = 0;
        if (std::sscanf(line.c_str(), "port tick=%d 0x%x 0x%x", &tick, &port, &value) != 3)
            continue;
        if (port == 0x43) high = false;
        if (port == 0x42) {
            divisor = high ? (divisor & 0xFF) | (value << 8) : (divisor & 0xFF00) | value;
            high = !high;
        }
        if (port == 0x61) p61 = value;
        bool now_on = (p61 & 3) == 3;
        double t = tick * SECONDS_PER_TICK;
        if (on && (!now_on || (port == 0x42 && !high && notes.back().hz != 1193180.0 / divisor)))
            notes.back().end = t, on = false;
        if (now_on && !on && divisor != 0)
            notes.push_back(sim_note{t, t, 1193180.0 / divisor}), on = true;
    }
    return notes;
}

// A sound server of the test's own on a null sink, gone with the object:
// how to start it, how ALSA reaches it and how its sink is recorded.
class sound_server {
public:
    virtual ~sound_server() { kvtest::shell("kill " + pid_ + " 2>/dev/null; sleep 0.2"); }
    bool up() const { return up_; }
    const std::string& env() const { return env_; }
    const kvtest::scratch_dir& dir() const { return dir_; }
    virtual std::string alsa_conf() const = 0;
    // A shell command that records the sink's monitor to path as raw
    // 48 kHz mono 16-bit samples.
    virtual std::string record(const std::string& path) const = 0;

protected:
    // Starts command in the background with a runtime folder of the test's
    // own, then waits for probe to succeed.
    void start(const std::string& command, const std::string& probe) {
        std::string runtime = dir_.file("run");
        kvtest::shell("mkdir -m 700 " + runtime + " " + dir_.file("home"));
        env_ = "XDG_RUNTIME_DIR=" + runtime + " HOME=" + dir_.file("home") + " ";
        pid_ = kvtest::shell(env_ + command + " >" + dir_.file("server.log") + " 2>&1 & echo $!");
        up_ = kvtest::eventually(
            [&] {
                int st = 0;
                kvtest::shell(env_ + probe + " >/dev/null 2>&1", &st);
                return st == 0;
            },
            10);
    }
    kvtest::scratch_dir dir_;

private:
    std::string env_, pid_;
    bool up_ = false;
};

class pulse_server final : public sound_server {
public:
    pulse_server() {
        start(
            "pulseaudio -n --daemonize=no --exit-idle-time=-1 -L module-null-sink "
            "-L module-native-protocol-unix",
            "pactl info");
    }
    std::string alsa_conf() const override { return "pcm.!default { type pulse }\n"; }
    std::string record(const std::string& path) const override {
        return "parec -d null.monitor --raw --format=s16le --rate=48000 --channels=1 >" + path;
    }
};

// PipeWire and WirePlumber on a session bus of their own (a dbus-daemon
// started here, as dbus-run-session would, so that its pid is known and it
// goes with the rest); the sink is made once WirePlumber is up, and the
// server counts as up once WirePlumber shows it.
class pipewire_server final : public sound_server {
public:
    explicit pipewire_server(const std::string& plugin) : plugin_(plugin) {
        const std::string pids = dir_.file("pids");
        kvtest::write_file(
            dir_.file("start.sh"),
            "dbus-daemon --session --fork --print-address=3 --print-pid=4 3>" + dir_.file("bus") +
                " 4>>" + pids + "\nexport DBUS_SESSION_BUS_ADDRESS=$(cat " + dir_.file("bus") +
                ")\npipewire & echo $! >>" + pids + "; sleep 0.5\nwireplumber & echo $! >>" + pids +
                "; sleep 1.5\n"
                "pw-cli create-node adapter '{ factory.name=support.null-audio-sink "
                "node.name=kvnull media.class=Audio/Sink object.linger=true "
                "audio.position=[MONO] audio.rate=48000 }'\nwait\n");
        start("sh " + dir_.file("start.sh"), "wpctl status | grep -q kvnull");
    }
    ~pipewire_server() override {
        kvtest::shell("kill $(cat " + dir_.file("pids") + ") 2>/dev/null");
    }
    std::string alsa_conf() const override {
        return "pcm_type.pipewire { lib \"" + plugin_ + "\" }\npcm.!default { type pipewire }\n";
    }
    std::string record(const std::string& path) const override {
        return "pw-record --target kvnull -P '{ stream.capture.sink=true }' --rate 48000 "
               "--channels 1 --format s16 - >" +
               path;
    }

private:
    std::string plugin_;
};

// One start: the monitor recorded from before the game starts until well
// after it ends, so that what the recorder holds back is silence.
std::vector<int16_t> record_one_start(const sound_server& server, int n) {
    std::string raw = server.dir().file("start" + std::to_string(n) + ".raw");
    std::string conf = server.dir().file("asound.conf");
    kvtest::write_file(conf, server.alsa_conf());
    std::string rec = kvtest::shell(server.env() + server.record(raw) + " 2>/dev/null & echo $!");
    sleep_ms(500);
    {
        kvtest::tmux_terminal term(80, 25, server.dir().path(),
                                   "env " + server.env() +
                                       "TERM=tmux-256color ALSA_CONFIG_PATH=" + conf + " " +
                                       KV_BINARY_DIR + "/kvirbel --scores " + server.dir().path());
        sleep_ms(5000);
    }
    sleep_ms(3000);
    kvtest::shell("kill " + rec);
    sleep_ms(200);
    return kvtest::read_samples(raw);
}

// Checks the notes heard against the simulator's: the first note heard may
// be cut by the recorder's start, so the comparison starts at the second,
// found in the simulator's list by its pitch and the pitches after it.
void expect_whole(const std::vector<kvtest::heard_note>& heard, const std::vector<sim_note>& sim) {
    ASSERT_GE(heard.size(), 8u) << "the tune did not play";
    size_t j = 0;
    auto same = [](double a, double b) { return std::abs(a - b) < b * 0.01; };
    while (j + 4 < sim.size() &&
           !(same(heard[1].hz, sim[j].hz) && same(heard[2].hz, sim[j + 1].hz) &&
             same(heard[3].hz, sim[j + 2].hz) && same(heard[4].hz, sim[j + 3].hz)))
        ++j;
    ASSERT_LT(j + 4, sim.size()) << "the notes heard are not the tune's";
    for (size_t i = 1; i + 1 < heard.size() && j + i - 1 < sim.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "note " << i << " at " << heard[i].start << " s");
        const sim_note& e = sim[j + i - 1];
        EXPECT_NEAR(heard[i].hz, e.hz, e.hz * 0.01);
        EXPECT_NEAR(heard[i].start - heard[1].start, e.start - sim[j].start, 0.005);
        // Each end may be off by an onset's 5 ms; a hole splits the note or
        // cuts it by far more.
        EXPECT_NEAR(heard[i].end - heard[i].start, e.end - e.start, 0.010) << "a hole or a cut";
    }
}

bool programs_built() {
    return access(KV_BINARY_DIR "/kvirbel", X_OK) == 0 &&
           access(KV_BINARY_DIR "/kvirbel-sim", X_OK) == 0;
}

bool installed(const std::string& commands) {
    int st = 0;
    kvtest::shell("for c in " + commands + "; do command -v $c || exit 1; done", &st);
    return st == 0;
}

// Ten starts through server, each compared with the simulator's notes.
void expect_ten_whole_starts(const sound_server& server) {
    auto sim = notes_from_ports(kvtest::run_sim({"--ports", "--ticks", "400"}).out);
    ASSERT_GE(sim.size(), 20u);
    ASSERT_TRUE(server.up()) << "the private sound server did not start: "
                             << kvtest::read_file(server.dir().file("server.log"));
    for (int n = 0; n < 10; ++n) {
        SCOPED_TRACE(testing::Message() << "start " << n);
        auto s = record_one_start(server, n);
        expect_whole(kvtest::find_notes(s.data(), s.size(), RATE, 1000), sim);
    }
}

TEST(ServerTune, TheMenuTuneArrivesWholeThroughPulseAudio) {
    if (!programs_built()) GTEST_SKIP() << "build/kvirbel and build/kvirbel-sim are not built yet";
    if (!installed("pulseaudio parec pactl tmux"))
        GTEST_SKIP() << "pulseaudio, pulseaudio-utils or tmux is not installed";
    pulse_server server;
    expect_ten_whole_starts(server);
}

// The plugin comes from Debian's package, fetched and unpacked here; the
// test skips itself when the package cannot be fetched.
TEST(ServerTune, TheMenuTuneArrivesWholeThroughPipeWire) {
    if (!programs_built()) GTEST_SKIP() << "build/kvirbel and build/kvirbel-sim are not built yet";
    if (!installed("pipewire wireplumber pw-cli pw-record dbus-daemon tmux"))
        GTEST_SKIP() << "pipewire, pipewire-bin, wireplumber or tmux is not installed";
    kvtest::scratch_dir pkg;
    int st = 0;
    kvtest::shell("cd " + pkg.path() + " && apt-get download -q pipewire-alsa >/dev/null 2>&1 && " +
                      "dpkg-deb -x pipewire-alsa_*.deb root",
                  &st);
    std::string plugin =
        kvtest::shell("find " + pkg.path() + " -name libasound_module_pcm_pipewire.so | head -1");
    if (st != 0 || plugin.empty()) GTEST_SKIP() << "pipewire-alsa could not be fetched";
    plugin.erase(plugin.find_last_not_of('\n') + 1);
    pipewire_server server(plugin);
    expect_ten_whole_starts(server);
}

}  // namespace
