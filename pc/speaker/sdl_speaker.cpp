// pc sound card back-end: the only code that includes SDL (and ALSA, to
// silence its error printing). Three threads meet here: the main thread
// queues speaker changes, an opener thread brings the device up once, and
// SDL's audio thread drains the queue into the timeline and the synthesiser.
//
// Invariant: the change queue is bounded and guarded by one mutex held only
// to copy; the timeline, the pending events and the synthesiser belong to
// the audio thread alone. Nothing of SDL or ALSA ever reaches a terminal.
#include "pc/speaker/sdl_speaker.h"

#include <SDL.h>
#include <alsa/asoundlib.h>
#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "pc/speaker/synth.h"
#include "pc/speaker/timeline.h"

namespace pc {

namespace {

using audio::event;
using audio::SAMPLE_RATE;

constexpr int BUFFER_FRAMES = 960;  // 20 ms
constexpr int64_t LATENCY = 2 * BUFFER_FRAMES;
constexpr size_t QUEUE_SIZE = 1024;

struct request {
    bool silence;
    speaker_state state;
    double t;
};

// Everything the three threads share; kept alive by whoever still needs it.
struct card {
    std::mutex lock;  // guards queue, queued, overflow, latest, overflows
    std::array<request, QUEUE_SIZE> queue;
    size_t queued = 0;
    bool overflow = false;
    request latest{};
    long long overflows = 0;
    std::atomic<bool> ready{false};
    std::atomic<long long> resyncs{0};

    // the audio thread's own
    std::array<request, QUEUE_SIZE> taken;
    std::array<event, QUEUE_SIZE> pending;
    size_t npending = 0;
    audio::synth syn;
    audio::timeline tl{SAMPLE_RATE, LATENCY, 2 * BUFFER_FRAMES};

    std::mutex life;  // guards everything below
    std::condition_variable settled_cv;
    bool settled = false;
    bool closing = false;
    SDL_AudioDeviceID dev = 0;
    sound_card_status status;
};

// ---- the audio thread ------------------------------------------------------------

// Moves the queued requests into c.taken; returns their number and whether
// requests were lost to a full queue (then out holds the last of them).
size_t take_requests(card& c, bool& overflowed, request& last) {
    std::lock_guard<std::mutex> g(c.lock);
    size_t n = c.queued;
    std::copy_n(c.queue.begin(), n, c.taken.begin());
    c.queued = 0;
    overflowed = c.overflow;
    last = c.latest;
    c.overflow = false;
    return n;
}

void push_pending(card& c, event e) {
    if (c.npending == c.pending.size()) {
        c.syn.set(c.pending[0].state);
        std::copy(c.pending.begin() + 1, c.pending.end(), c.pending.begin());
        --c.npending;
    }
    c.pending[c.npending++] = e;
}

// Applies one request: silence cuts everything at once, a change waits for
// its sample.
void apply(card& c, const request& r) {
    if (r.silence) {
        c.npending = 0;
        c.tl.reset();
        c.syn.set(speaker_state{0, false});
        return;
    }
    int64_t before = c.tl.resyncs();
    push_pending(c, event{c.tl.place(r.t, c.syn.position()), r.state});
    if (c.tl.resyncs() != before) c.resyncs.fetch_add(1, std::memory_order_relaxed);
}

void fill(void* userdata, Uint8* stream, int len) {
    card& c = *static_cast<card*>(userdata);
    bool overflowed = false;
    request last{};
    size_t n = take_requests(c, overflowed, last);
    for (size_t i = 0; i < n; ++i) apply(c, c.taken[i]);
    if (overflowed) {
        c.tl.reset();
        apply(c, last);
    }
    // SDL's buffers are aligned for any sample type.
    auto* out = reinterpret_cast<int16_t*>(stream);
    int frames = len / static_cast<int>(sizeof(int16_t));
    size_t used = c.syn.render(out, frames, c.pending.data(), c.npending);
    std::copy(c.pending.begin() + used, c.pending.begin() + c.npending, c.pending.begin());
    c.npending -= used;
}

// ---- opening and closing -----------------------------------------------------------

void quiet_log(void*, int, SDL_LogPriority, const char*) {}

void quiet_alsa(const char*, int, const char*, int, const char*, ...) {}

// Signals belong to the main thread; SDL's threads inherit this mask.
void block_signals() {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);
}

// SDL's set-up and tear-down are not thread-safe: one at a time.
std::mutex sdl_lock;

// Shuts SDL's audio down; the last user also frees SDL's hints and log set-up.
void quit_audio() {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
}

// Starts SDL's audio with nothing printed and no signal handlers; returns
// the device and its driver's name (0 on failure, with err set and SDL's
// audio shut down again).
SDL_AudioDeviceID start_audio(card& c, std::string& driver, std::string& err) {
    std::lock_guard<std::mutex> g(sdl_lock);
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, "kvirbel");
    SDL_LogSetOutputFunction(quiet_log, nullptr);
    snd_lib_error_set_handler(quiet_alsa);
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        err = SDL_GetError();
        quit_audio();
        return 0;
    }
    SDL_AudioSpec want{};
    want.freq = SAMPLE_RATE;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = BUFFER_FRAMES;
    want.callback = fill;
    want.userdata = &c;
    SDL_AudioDeviceID dev = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
    if (dev == 0) {
        err = SDL_GetError();
        quit_audio();
        return 0;
    }
    const char* name = SDL_GetCurrentAudioDriver();
    driver = name ? name : "";
    return dev;
}

void stop_audio(SDL_AudioDeviceID dev) {
    std::lock_guard<std::mutex> g(sdl_lock);
    SDL_CloseAudioDevice(dev);
    quit_audio();
}

// The opener thread: brings the device up, then hands it over, or closes it
// again when the sink was destroyed meanwhile.
void open_card(std::shared_ptr<card> c) {
    block_signals();
    auto start = std::chrono::steady_clock::now();
    std::string driver, err;
    SDL_AudioDeviceID dev = start_audio(*c, driver, err);
    std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    std::lock_guard<std::mutex> g(c->life);
    if (c->closing) {
        if (dev != 0) stop_audio(dev);
        return;
    }
    c->dev = dev;
    c->status.playing = dev != 0;
    c->status.driver = driver;
    c->status.error = err;
    c->status.open_ms = took.count();
    c->settled = true;
    if (dev != 0) {
        c->ready.store(true, std::memory_order_release);
        SDL_PauseAudioDevice(dev, 0);
    }
    c->settled_cv.notify_all();
}

// The opener's thread; SDL keeps per-thread storage that only this frees.
void opener(std::shared_ptr<card> c) {
    open_card(std::move(c));
    SDL_TLSCleanup();
}

class sdl_sink final : public speaker_sink {
public:
    sdl_sink() : c_(std::make_shared<card>()) {
        try {
            opener_ = std::thread(opener, c_);
        } catch (const std::system_error& e) {
            std::lock_guard<std::mutex> g(c_->life);
            c_->status.error = std::string("no thread for the sound card: ") + e.what();
            c_->settled = true;
        }
    }
    ~sdl_sink() override;
    void change(speaker_state s, double t) override { push(request{false, s, t}); }
    void silence() override { push(request{true, speaker_state{0, false}, 0.0}); }
    card& shared() { return *c_; }

private:
    void push(const request& r);

    std::shared_ptr<card> c_;
    std::thread opener_;
};

void sdl_sink::push(const request& r) {
    if (!c_->ready.load(std::memory_order_acquire)) return;
    std::lock_guard<std::mutex> g(c_->lock);
    if (c_->queued < c_->queue.size()) {
        c_->queue[c_->queued++] = r;
        return;
    }
    c_->overflow = true;
    c_->latest = r;
    ++c_->overflows;
}

sdl_sink::~sdl_sink() {
    {
        std::lock_guard<std::mutex> g(c_->life);
        c_->closing = true;
        if (!c_->settled && opener_.joinable()) {
            opener_.detach();  // it closes the device itself when done
            return;
        }
    }
    if (opener_.joinable()) opener_.join();
    if (c_->dev != 0) stop_audio(c_->dev);
    c_->dev = 0;
}

}  // namespace

std::unique_ptr<speaker_sink> open_sound_card() { return std::make_unique<sdl_sink>(); }

sound_card_status sound_card_status_of(speaker_sink& sink, int timeout_ms) {
    auto* s = dynamic_cast<sdl_sink*>(&sink);
    if (!s) {
        sound_card_status st;
        st.settled = true;
        st.error = "not a sound card sink";
        return st;
    }
    card& c = s->shared();
    std::unique_lock<std::mutex> g(c.life);
    c.settled_cv.wait_for(g, std::chrono::milliseconds(timeout_ms), [&] { return c.settled; });
    sound_card_status st = c.status;
    st.settled = c.settled;
    st.resyncs = c.resyncs.load(std::memory_order_relaxed);
    g.unlock();
    std::lock_guard<std::mutex> q(c.lock);
    st.overflows = c.overflows;
    return st;
}

}  // namespace pc
