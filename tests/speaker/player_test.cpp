// Sound card player tests on a fake device, without ALSA: the samples it is
// given land where a frame counter says, taken back on a rewind, so the
// notes' times, a take-back and a device that breaks are seen exactly.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "host/speaker/sound_card.h"
#include "tests/speaker/analyse.h"

namespace {

constexpr int RATE = 48000;

// What the fake devices of a test write into, and how they behave.
struct fake_log {
    std::vector<int16_t> frames;  // the stream as it stands after rewinds
    bool rewinds = true;          // takes samples back
    bool breaks = false;          // every write fails
    bool opens = true;
    long long taken_back = 0;
};
fake_log* log_now = nullptr;

// A device paced by the clock (it keeps no count), as ALSA's null and file
// plugins are, with a buffer larger than anything the card writes ahead.
class fake_device final : public pc::audio::pcm_device {
public:
    bool server() override { return false; }
    bool buffer(int64_t& frames, int64_t& period) override {
        frames = RATE / 2;
        period = RATE / 20;
        return true;
    }
    state_kind state() override { return RUNNING; }
    bool recover(int) override { return true; }
    bool delay(int64_t&) override { return false; }
    int64_t avail() override { return -1; }
    int64_t rewind(int64_t frames) override {
        if (!log_now->rewinds) return 0;
        log_now->frames.resize(log_now->frames.size() - static_cast<size_t>(frames));
        log_now->taken_back += frames;
        return frames;
    }
    int64_t write(const int16_t* samples, int n) override {
        if (log_now->breaks) return -EIO;
        log_now->frames.insert(log_now->frames.end(), samples, samples + n);
        return n;
    }
    void start() override {}
};

std::unique_ptr<pc::audio::pcm_device> open_fake(int rate, std::string& err) {
    EXPECT_EQ(rate, RATE);
    if (!log_now->opens) {
        err = "no fake device";
        return nullptr;
    }
    return std::make_unique<fake_device>();
}

double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Drives the sink as the sound helper does: each change at the present
// moment, then feeds with no change promised for longer than the buffer.
struct driver {
    explicit driver(pc::speaker_sink& s) : sink(s) {}
    double change(uint16_t divisor, bool on) {
        double t = seconds_since(t0);
        sink.change(pc::speaker_state{divisor, on}, t);
        return t;
    }
    void play_for(double seconds) {
        double end = seconds_since(t0) + seconds;
        for (double t = seconds_since(t0); t < end; t = seconds_since(t0)) {
            double due = sink.feed(t, t + 10.0);
            double until = std::min(end, due);
            std::this_thread::sleep_for(std::chrono::duration<double>(std::max(until - t, 1e-3)));
        }
    }
    pc::speaker_sink& sink;
    std::chrono::steady_clock::time_point t0 = std::chrono::steady_clock::now();
};

// A card on a fake device, opened by a tone that ends where it starts and
// silenced, so that the tests' changes start on a fresh timeline.
struct fake_card {
    explicit fake_card(bool rewinds = true) {
        log.rewinds = rewinds;
        log_now = &log;
        sink = pc::open_sound_card_on(open_fake, 3.0);
        d = std::make_unique<driver>(*sink);
        d->change(2711, true);
        d->change(2711, false);
        status = pc::sound_card_status_of(*sink, 5000);
        sink->silence();
    }
    ~fake_card() {
        d.reset();
        sink.reset();
        log_now = nullptr;
    }
    fake_log log;
    std::unique_ptr<pc::speaker_sink> sink;
    std::unique_ptr<driver> d;
    pc::sound_card_status status;
};

// Played on by the card itself between changes, every change written far
// ahead is taken back to, and the notes keep their times and pitches.
TEST(SoundCardPlayer, NotesPlayedOnBetweenChangesKeepTheirTimes) {
    fake_card card;
    ASSERT_TRUE(card.status.playing) << card.status.error;
    driver& d = *card.d;
    double t[4];
    t[0] = d.change(2711, true);
    d.play_for(0.22);
    t[1] = d.change(2711, false);
    d.play_for(0.055);
    t[2] = d.change(1810, true);
    d.play_for(0.5);
    t[3] = d.change(1810, false);
    d.play_for(0.3);
    auto notes = kvtest::find_notes(card.log.frames.data(), card.log.frames.size(), RATE, 1000);
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_NEAR(notes[0].hz, 1193180.0 / 2711, 0.5);
    EXPECT_NEAR(notes[1].hz, 1193180.0 / 1810, 0.5);
    EXPECT_NEAR(notes[0].end - notes[0].start, t[1] - t[0], 0.003);
    EXPECT_NEAR(notes[1].start - notes[0].start, t[2] - t[0], 0.003);
    EXPECT_NEAR(notes[1].end - notes[1].start, t[3] - t[2], 0.003);
    EXPECT_GT(card.log.taken_back, 0) << "nothing was written ahead of a change";
}

// A device that cannot take back is found out at the first change, which
// lands where the writing ended; from then on it is written only a latency
// ahead, and the notes keep their times there too.
TEST(SoundCardPlayer, ADeviceThatTakesNothingBackKeepsTheNotesInTime) {
    fake_card card(false);
    ASSERT_TRUE(card.status.playing) << card.status.error;
    driver& d = *card.d;
    d.play_for(0.1);
    d.change(2281, true);  // finds the device out, late
    d.play_for(0.6);
    double off = d.change(2281, false);
    d.play_for(0.1);
    double on = d.change(1810, true);
    d.play_for(0.2);
    double end = d.change(1810, false);
    d.play_for(0.3);
    auto notes = kvtest::find_notes(card.log.frames.data(), card.log.frames.size(), RATE, 1000);
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_NEAR(notes[1].start - notes[0].end, on - off, 0.003);
    EXPECT_NEAR(notes[1].end - notes[1].start, end - on, 0.003);
    EXPECT_EQ(card.log.taken_back, 0);
}

TEST(SoundCardPlayer, ADeviceThatBreaksOrDoesNotOpenLeavesASilentSinkThatSaysWhy) {
    for (bool opens : {true, false}) {
        SCOPED_TRACE(opens ? "breaks" : "does not open");
        fake_log log;
        log.opens = opens;
        log.breaks = true;
        log_now = &log;
        auto sink = pc::open_sound_card_on(open_fake, 3.0);
        driver d(*sink);
        d.change(2711, true);
        pc::sound_card_status_of(*sink, 5000);
        d.play_for(0.1);
        EXPECT_EQ(sink->trouble(), opens ? "the sound device stopped working" : "no fake device");
        EXPECT_TRUE(log.frames.empty());
        sink.reset();
        log_now = nullptr;
    }
}

}  // namespace
