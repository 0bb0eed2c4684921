// Sound card tests: the ALSA back-end recorded through ALSA's file plugin in
// a configuration of the test's own, and devices that cannot open, which
// must leave a silent sink and print nothing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>

#include "pc/speaker/sound_card.h"
#include "tests/speaker/analyse.h"
#include "tests/support/test_support.h"

namespace {

constexpr int RATE = 48000;

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Sends fd 1 and 2 to a file for the life of the object.
class captured_output {
public:
    explicit captured_output(const std::string& path) {
        fflush(nullptr);
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        saved_out_ = dup(1);
        saved_err_ = dup(2);
        dup2(fd, 1);
        dup2(fd, 2);
        close(fd);
    }
    ~captured_output() {
        fflush(nullptr);
        dup2(saved_out_, 1);
        dup2(saved_err_, 2);
        close(saved_out_);
        close(saved_err_);
    }

private:
    int saved_out_, saved_err_;
};

// Points ALSA at a configuration of the test's own, whose default device
// is the given definition, for the life of the object.
class alsa_config {
public:
    alsa_config(kvtest::scratch_dir& dir, const std::string& default_pcm) {
        std::string path = dir.file("asound.conf");
        kvtest::write_file(path, "pcm.!default " + default_pcm + "\n");
        setenv("ALSA_CONFIG_PATH", path.c_str(), 1);
    }
    ~alsa_config() { unsetenv("ALSA_CONFIG_PATH"); }
};

// A device that plays into the file out.raw of dir, paced by the clock.
std::string file_device(kvtest::scratch_dir& dir) {
    return "{ type file slave.pcm { type null } file \"" + dir.file("out.raw") + "\" format raw }";
}

const char null_device[] = "{ type null }";

TEST(SoundCard, UnusableDevicesGiveASilentSinkAndPrintNothing) {
    const char* devices[] = {"{ type hw card 97 }", "{ type no_such_plugin }", "{ type file }",
                             "{ type plug slave.pcm \"no_such_device\" }", "nonsense {"};
    for (const char* device : devices) {
        SCOPED_TRACE(device);
        kvtest::scratch_dir dir;
        alsa_config config(dir, device);
        pc::sound_card_status st;
        {
            captured_output quiet(dir.file("printed"));
            auto sink = pc::open_sound_card();
            sink->change(pc::speaker_state{2711, true}, 0.0);
            st = pc::sound_card_status_of(*sink, 5000);
            sink->change(pc::speaker_state{2711, false}, 0.1);
            sink->silence();
        }
        EXPECT_TRUE(st.settled);
        EXPECT_FALSE(st.playing);
        EXPECT_NE(st.error, "");
        EXPECT_EQ(kvtest::read_file(dir.file("printed")), "");
    }
}

TEST(SoundCard, LeavesTheProgramsSignalsAlone) {
    kvtest::scratch_dir dir;
    alsa_config config(dir, null_device);
    auto sink = pc::open_sound_card();
    ASSERT_TRUE(pc::sound_card_status_of(*sink, 5000).playing);
    for (int sig : {SIGINT, SIGTERM}) {
        struct sigaction now {};
        sigaction(sig, nullptr, &now);
        EXPECT_EQ(now.sa_handler, SIG_DFL) << sig;
    }
}

TEST(SoundCard, ClosingBeforeTheDeviceIsOpenIsSafe) {
    kvtest::scratch_dir dir;
    alsa_config config(dir, null_device);
    for (int i = 0; i < 3; ++i) {
        auto sink = pc::open_sound_card();
        sink->change(pc::speaker_state{2711, true}, 0.0);
    }
    sleep_ms(200);
}

// Plays a script on a file device in real time; returns the recording.
class file_card : public testing::Test {
protected:
    void SetUp() override {
        sink = pc::open_sound_card();
        pc::sound_card_status st = pc::sound_card_status_of(*sink, 5000);
        ASSERT_TRUE(st.playing) << st.error;
        start = std::chrono::steady_clock::now();
    }
    double change(uint16_t divisor, bool on) {
        double t = seconds_since(start);
        sink->change(pc::speaker_state{divisor, on}, t);
        return t;
    }
    std::vector<int16_t> finish() {
        sleep_ms(300);
        resyncs = pc::sound_card_status_of(*sink, 0).resyncs;
        sink.reset();
        return kvtest::read_samples(dir.file("out.raw"));
    }

    kvtest::scratch_dir dir;
    alsa_config config{dir, file_device(dir)};
    std::unique_ptr<pc::speaker_sink> sink;
    std::chrono::steady_clock::time_point start;
    long long resyncs = 0;
};

TEST_F(file_card, ChangesComeOutAtTheirOwnTimes) {
    // A note of 4 ticks, a rest of 1, a note of 2, a rest of 20 ms, a note.
    double t[6];
    t[0] = change(2711, true);
    sleep_ms(220);
    t[1] = change(2711, false);
    sleep_ms(55);
    t[2] = change(2281, true);
    sleep_ms(110);
    t[3] = change(2281, false);
    sleep_ms(20);
    t[4] = change(1810, true);
    sleep_ms(100);
    t[5] = change(1810, false);
    auto s = finish();
    auto notes = kvtest::find_notes(s.data(), s.size(), RATE, 1000);
    ASSERT_EQ(notes.size(), 3u);
    const double hz[] = {1193180.0 / 2711, 1193180.0 / 2281, 1193180.0 / 1810};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(notes[i].hz, hz[i], 0.5);
        EXPECT_NEAR(notes[i].end - notes[i].start, t[2 * i + 1] - t[2 * i], 0.003);
        if (i > 0) {
            EXPECT_NEAR(notes[i].start - notes[0].start, t[2 * i] - t[0], 0.003);
        }
    }
    EXPECT_EQ(resyncs, 0);
}

TEST_F(file_card, SilenceCutsATone) {
    double on = change(2711, true);
    sleep_ms(300);
    double cut = seconds_since(start);
    sink->silence();
    sleep_ms(300);
    change(2281, true);  // after a silence the timeline starts anew
    sleep_ms(100);
    change(2281, false);
    auto s = finish();
    auto notes = kvtest::find_notes(s.data(), s.size(), RATE, 1000);
    ASSERT_EQ(notes.size(), 2u);
    // The tone started a latency late but stops at once: within a tick and
    // the margin of the cut, not a latency after it.
    EXPECT_LT(notes[0].end - notes[0].start, cut - on);
    EXPECT_GT(notes[0].end - notes[0].start, cut - on - 0.08);
    EXPECT_NEAR(notes[1].end - notes[1].start, 0.1, 0.01);
}

// A quiet card closes its device, so that the sound thread stops waking,
// and the next tone opens a new one and plays whole. The file device starts
// its file anew with each open: the recording holds the second only.
TEST(SoundCard, ClosesWhenQuietAndReopensForTheNextTone) {
    kvtest::scratch_dir dir;
    alsa_config config(dir, file_device(dir));
    auto sink = pc::open_sound_card(0.5);
    ASSERT_TRUE(pc::sound_card_status_of(*sink, 5000).playing);
    auto start = std::chrono::steady_clock::now();
    sink->change(pc::speaker_state{2711, true}, seconds_since(start));
    sleep_ms(100);
    sink->change(pc::speaker_state{2711, false}, seconds_since(start));
    sleep_ms(150);
    pc::sound_card_status st = pc::sound_card_status_of(*sink, 0);
    EXPECT_TRUE(st.open) << "closed before the quiet spell ended";
    sleep_ms(700);
    st = pc::sound_card_status_of(*sink, 0);
    EXPECT_FALSE(st.open);
    EXPECT_EQ(st.opens, 1);

    sink->change(pc::speaker_state{2281, true}, seconds_since(start));
    sleep_ms(150);
    sink->change(pc::speaker_state{2281, false}, seconds_since(start));
    sleep_ms(100);
    st = pc::sound_card_status_of(*sink, 0);
    EXPECT_TRUE(st.open);
    EXPECT_EQ(st.opens, 2);
    sleep_ms(200);
    sink.reset();
    auto s = kvtest::read_samples(dir.file("out.raw"));
    auto notes = kvtest::find_notes(s.data(), s.size(), RATE, 1000);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_NEAR(notes[0].hz, 1193180.0 / 2281, 0.5);
    EXPECT_NEAR(notes[0].end - notes[0].start, 0.15, 0.01);
}

}  // namespace

namespace {

// Run in a process of its own by the test below, with the loader's search
// path leading to a broken stand-in of the sound library: the sink must be
// silent, say why, and print nothing. What it found goes to the report file.
class BrokenLibrariesChild : public testing::Test {
public:
    explicit BrokenLibrariesChild(std::string report) : report_(std::move(report)) {}
    void TestBody() override {
        pc::sound_card_status st;
        {
            captured_output quiet(report_ + ".printed");
            auto sink = pc::open_sound_card();
            sink->change(pc::speaker_state{2711, true}, 0.0);
            st = pc::sound_card_status_of(*sink, 5000);
            sink->silence();
        }
        kvtest::write_file(report_, std::string(st.settled ? "settled" : "unsettled") +
                                        (st.playing ? " playing " : " silent ") + st.error);
    }

private:
    std::string report_;
};

// The child exists only in the process started with a report file to write,
// so the test list holds no case that is of use there alone.
[[maybe_unused]] const bool child_registered = [] {
    const char* report = std::getenv("KV_SPEAKER_CHILD_REPORT");
    if (!report) return false;
    std::string path = report;
    testing::RegisterTest("SoundCardChild", "OpensWithBrokenLibraries", nullptr, nullptr, __FILE__,
                          __LINE__,
                          [path]() -> testing::Test* { return new BrokenLibrariesChild(path); });
    return true;
}();

}  // namespace

TEST(SoundCard, MissingSoundLibrariesGiveASilentSink) {
    kvtest::scratch_dir dir;
    // A file too short to be a library, found first by the loader.
    kvtest::write_file(dir.file("libasound.so.2"), "not a library");
    std::string report = dir.file("report");
    std::string command = "LD_LIBRARY_PATH=" + dir.path() + " KV_SPEAKER_CHILD_REPORT=" + report +
                          " /proc/" + std::to_string(getpid()) +
                          "/exe --gtest_filter=SoundCardChild.OpensWithBrokenLibraries > " +
                          dir.file("child") + " 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << kvtest::read_file(dir.file("child"));
    std::string result = kvtest::read_file(report);
    EXPECT_EQ(result.rfind("settled silent ", 0), 0u) << result;
    EXPECT_NE(result.find("cannot load"), std::string::npos) << result;
    EXPECT_EQ(kvtest::read_file(report + ".printed"), "");
}
