// Sound card tests: the ALSA back-end recorded through ALSA's file plugin in
// a configuration of the test's own, and devices that cannot open, which
// must leave a silent sink and print nothing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "host/speaker/sound_card.h"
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

// A device that plays into the file out.raw of dir, paced by the clock;
// one that cannot take back what it was given, when the samples pass
// through a copy that hands them on at once.
std::string file_device(kvtest::scratch_dir& dir, bool rewinds = true) {
    std::string slave = rewinds ? "{ type null }" : "{ type copy slave.pcm { type null } }";
    return "{ type file slave.pcm " + slave + " file \"" + dir.file("out.raw") + "\" format raw }";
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
        std::string trouble;
        {
            captured_output quiet(dir.file("printed"));
            auto sink = pc::open_sound_card();
            sink->change(pc::speaker_state{2711, true}, 0.0);
            st = pc::sound_card_status_of(*sink, 5000);
            sink->change(pc::speaker_state{2711, false}, 0.1);
            sink->silence();
            trouble = sink->trouble();
        }
        EXPECT_TRUE(st.settled);
        EXPECT_FALSE(st.playing);
        EXPECT_NE(st.error, "");
        EXPECT_EQ(trouble, st.error) << "the reason the host tells the player";
        EXPECT_EQ(kvtest::read_file(dir.file("printed")), "");
    }
}

// The dispositions are compared with those the test program was started
// with: a program started with SIGINT ignored (nohup, a background job of a
// shell without job control) keeps it ignored.
TEST(SoundCard, LeavesTheProgramsSignalsAlone) {
    kvtest::scratch_dir dir;
    alsa_config config(dir, null_device);
    const int sigs[] = {SIGINT, SIGTERM};
    struct sigaction before[2]{};
    for (int i = 0; i < 2; ++i) sigaction(sigs[i], nullptr, &before[i]);
    auto sink = pc::open_sound_card();
    sink->change(pc::speaker_state{2711, true}, 0.0);
    ASSERT_TRUE(pc::sound_card_status_of(*sink, 5000).playing);
    EXPECT_EQ(sink->trouble(), "");
    for (int i = 0; i < 2; ++i) {
        struct sigaction now {};
        sigaction(sigs[i], nullptr, &now);
        EXPECT_EQ(now.sa_handler, before[i].sa_handler) << sigs[i];
        EXPECT_EQ(now.sa_flags & SA_SIGINFO, before[i].sa_flags & SA_SIGINFO) << sigs[i];
    }
}

// The threads of this process.
int threads() {
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/task"))
        n += !e.path().empty();
    return n;
}

TEST(SoundCard, ClosingBeforeTheDeviceIsOpenEndsItsThreadAtOnce) {
    kvtest::scratch_dir dir;
    alsa_config config(dir, null_device);
    const int before = threads();
    {
        captured_output quiet(dir.file("printed"));
        for (int i = 0; i < 3; ++i) {
            auto sink = pc::open_sound_card();
            sink->change(pc::speaker_state{2711, true}, 0.0);
            auto start = std::chrono::steady_clock::now();
            sink.reset();
            EXPECT_LT(seconds_since(start), 1.0) << "closing waited for the device";
            EXPECT_EQ(threads(), before) << "the sound thread outlives its sink";
        }
    }
    EXPECT_EQ(kvtest::read_file(dir.file("printed")), "");
}

// Drives a sink as the terminal host does: changes stamped with the present
// moment, and before every sleep a feed() that promises no change before
// the hold, waking again when the sink asks for it.
struct fake_host {
    explicit fake_host(pc::speaker_sink& s) : sink(s) {}
    double now() const { return seconds_since(start); }
    double change(uint16_t divisor, bool on) {
        double t = now();
        sink.change(pc::speaker_state{divisor, on}, t);
        return t;
    }
    // Sleeps ms, having promised no change for promised_ms (at least ms): a
    // key may end a sleep before its hold.
    void idle(int ms, int promised_ms = 0) {
        double end = now() + ms / 1000.0;
        double hold = now() + std::max(ms, promised_ms) / 1000.0;
        ++idles;
        for (double t = now(); t < end; t = now()) {
            double due = sink.feed(t, hold);
            ++feeds;
            double until = std::min(end, due);
            std::this_thread::sleep_for(std::chrono::duration<double>(std::max(until - t, 1e-3)));
        }
    }

    pc::speaker_sink& sink;
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    int idles = 0;
    int feeds = 0;
};

// A sound card playing into a file device of its own, driven as the host
// drives it; finish() returns the recording. The device is opened first,
// by a tone that ends where it starts, and silenced, so that the tests'
// changes start on a fresh timeline.
class recorded_card {
public:
    explicit recorded_card(bool rewinds = true) : config(dir, file_device(dir, rewinds)) {
        sink = pc::open_sound_card();
        host = std::make_unique<fake_host>(*sink);
        double t = host->now();
        sink->change(pc::speaker_state{2711, true}, t);
        sink->change(pc::speaker_state{2711, false}, t);
        opened = pc::sound_card_status_of(*sink, 5000);
        sink->silence();
    }
    std::vector<int16_t> finish() {
        host->idle(300);
        status = pc::sound_card_status_of(*sink, 0);
        host.reset();
        sink.reset();
        return kvtest::read_samples(dir.file("out.raw"));
    }

    kvtest::scratch_dir dir;
    alsa_config config;
    std::unique_ptr<pc::speaker_sink> sink;
    pc::sound_card_status opened;  // once the first open had settled
    std::unique_ptr<fake_host> host;
    pc::sound_card_status status;  // at the end
};

// The host's own wakes carry the sound: with every hold kept, it is never
// asked to wake for the device, and nothing written is taken back.
TEST(SoundCard, ChangesComeOutAtTheirOwnTimes) {
    recorded_card card;
    ASSERT_TRUE(card.opened.playing) << card.opened.error;
    fake_host* host = card.host.get();
    // A note of 4 ticks, a rest of 1, a note of 2, a rest of 20 ms, a note.
    double t[6];
    t[0] = host->change(2711, true);
    host->idle(220);
    t[1] = host->change(2711, false);
    host->idle(55);
    t[2] = host->change(2281, true);
    host->idle(110);
    t[3] = host->change(2281, false);
    host->idle(20);
    t[4] = host->change(1810, true);
    host->idle(100);
    t[5] = host->change(1810, false);
    int feeds = host->feeds, idles = host->idles;
    auto s = card.finish();
    const pc::sound_card_status& status = card.status;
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
    EXPECT_EQ(status.resyncs, 0);
    EXPECT_EQ(feeds, idles) << "the sink asked for wakes of its own";
    EXPECT_EQ(status.rewinds, 0);
    EXPECT_TRUE(status.rewinding);
}

// A change made before the hold the host promised (a key woke it) finds the
// samples up to the hold written already: they are taken back, and the
// change still sounds at its own time, as if the hold had been kept.
TEST(SoundCard, AnEarlyChangeIsHeardAtItsOwnTime) {
    struct early_case {
        const char* what;
        uint16_t divisor;
        bool on;
        size_t notes;  // heard in all
    };
    const early_case cases[] = {
        {"a tone cut short", 2711, false, 1},
        {"a tone changing pitch", 2281, true, 2},
    };
    for (const early_case& e : cases) {
        SCOPED_TRACE(e.what);
        recorded_card card;
        ASSERT_TRUE(card.opened.playing) << card.opened.error;
        fake_host* host = card.host.get();
        double on = host->change(2711, true);
        host->idle(150, 400);
        double early = host->change(e.divisor, e.on);
        host->idle(120, 120);
        double off = host->change(2711, false);
        auto s = card.finish();
        const pc::sound_card_status& status = card.status;
        auto notes = kvtest::find_notes(s.data(), s.size(), RATE, 1000);
        ASSERT_EQ(notes.size(), e.notes);
        EXPECT_NEAR(notes[0].end - notes[0].start, early - on, 0.003);
        if (e.notes == 2) {
            EXPECT_NEAR(notes[1].start - notes[0].start, early - on, 0.003);
            EXPECT_NEAR(notes[1].end - notes[0].start, off - on, 0.003);
        }
        EXPECT_GE(status.rewinds, 1);
        EXPECT_EQ(status.resyncs, 0);
    }
}

// A device that cannot take samples back is found out at the first early
// change, which comes out late, and is then written only a latency ahead,
// the host being asked to wake for it: later early changes keep their times.
TEST(SoundCard, ADeviceThatCannotTakeBackStaysInTime) {
    recorded_card card(false);
    ASSERT_TRUE(card.opened.playing) << card.opened.error;
    fake_host* host = card.host.get();
    double t0 = host->change(2711, true);
    host->idle(150, 400);
    host->change(2281, true);  // early, on a device that does not know it yet
    host->idle(400);
    int extra = host->feeds - host->idles;  // wakes the sink asked for
    host->idle(150, 400);
    double t2 = host->change(1810, true);  // early again
    host->idle(100);
    double t3 = host->change(1810, false);
    extra = host->feeds - host->idles - extra;
    auto s = card.finish();
    auto notes = kvtest::find_notes(s.data(), s.size(), RATE, 1000);
    ASSERT_EQ(notes.size(), 3u);
    EXPECT_NEAR(notes[2].start - notes[0].start, t2 - t0, 0.003);
    EXPECT_NEAR(notes[2].end - notes[2].start, t3 - t2, 0.003);
    EXPECT_FALSE(card.status.rewinding);
    EXPECT_GE(extra, 2) << "no wakes for a device written a latency ahead";
}

TEST(SoundCard, SilenceCutsATone) {
    recorded_card card;
    ASSERT_TRUE(card.opened.playing) << card.opened.error;
    fake_host* host = card.host.get();
    double on = host->change(2711, true);
    host->idle(300);
    double cut = host->now();
    card.sink->silence();
    host->idle(300);
    host->change(2281, true);  // after a silence the timeline starts anew
    host->idle(100);
    host->change(2281, false);
    auto s = card.finish();
    auto notes = kvtest::find_notes(s.data(), s.size(), RATE, 1000);
    ASSERT_EQ(notes.size(), 2u);
    // The tone started a latency late but stops at once: within the margin
    // kept for what the device may be playing, not a latency after the cut.
    EXPECT_LT(notes[0].end - notes[0].start, cut - on);
    EXPECT_GT(notes[0].end - notes[0].start, cut - on - 0.08);
    EXPECT_NEAR(notes[1].end - notes[1].start, 0.1, 0.01);
}

// True when the sound library is mapped into this process, waiting up to
// ms for it to be so (or not, when want is false).
bool alsa_mapped(bool want, int ms) {
    for (int waited = 0;; waited += 10) {
        bool mapped = kvtest::read_file("/proc/self/maps").find("libasound") != std::string::npos;
        if (mapped == want || waited >= ms) return mapped;
        sleep_ms(10);
    }
}

// A quiet card closes its device, so that nothing more is written, and lets
// the sound library go; the next tone loads it and opens a new device,
// which plays whole: quiet after a last change that the host goes on
// feeding, or after a silence that nothing feeds (the clock stood still).
// The file device starts its file anew with each open: the recording holds
// the second only.
TEST(SoundCard, ClosesWhenQuietAndReopensForTheNextTone) {
    for (bool fed : {true, false}) {
        SCOPED_TRACE(fed ? "quiet and fed" : "silenced, not fed");
        kvtest::scratch_dir dir;
        alsa_config config(dir, file_device(dir));
        auto sink = pc::open_sound_card(0.5);
        fake_host host(*sink);
        EXPECT_FALSE(alsa_mapped(false, 0)) << "loaded before a tone needed it";
        host.change(2711, true);
        ASSERT_TRUE(pc::sound_card_status_of(*sink, 5000).playing);
        EXPECT_TRUE(alsa_mapped(true, 0));
        host.idle(100);
        if (fed) {
            host.change(2711, false);
            host.idle(150);
        } else {
            sink->silence();
            sleep_ms(150);
        }
        pc::sound_card_status st = pc::sound_card_status_of(*sink, 0);
        EXPECT_TRUE(st.open) << "closed before the quiet spell ended";
        if (fed)
            host.idle(700);
        else
            sleep_ms(700);
        st = pc::sound_card_status_of(*sink, 0);
        EXPECT_FALSE(st.open);
        EXPECT_EQ(st.opens, 1);
        EXPECT_FALSE(alsa_mapped(false, 1000)) << "the sound library outlived its device";
        host.idle(50);  // fed with nothing to do: the next tone must still be taken up

        host.change(2281, true);
        host.idle(150);
        host.change(2281, false);
        host.idle(100);
        st = pc::sound_card_status_of(*sink, 0);
        EXPECT_TRUE(st.open);
        EXPECT_EQ(st.opens, 2);
        host.idle(200);
        sink.reset();
        auto s = kvtest::read_samples(dir.file("out.raw"));
        auto notes = kvtest::find_notes(s.data(), s.size(), RATE, 1000);
        ASSERT_EQ(notes.size(), 1u);
        EXPECT_NEAR(notes[0].hz, 1193180.0 / 2281, 0.5);
        EXPECT_NEAR(notes[0].end - notes[0].start, 0.15, 0.01);
    }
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
