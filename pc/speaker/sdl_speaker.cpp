// pc sound card back-end: the only code that includes SDL (and ALSA, to
// silence its error printing). Three threads meet here: the main thread
// queues speaker changes, a manager thread loads SDL, brings the device up
// at once, closes it after a quiet spell and opens it again for the next
// tone, and SDL's audio thread drains the queue into the timeline and the
// synthesiser. A closed device costs nothing: SDL's audio thread, which
// wakes for every buffer even in silence, is gone. SDL and ALSA are loaded
// at run time, so the program starts without them; their headers give only
// types and constants.
//
// Invariant: the change queue is bounded and guarded by one mutex held only
// to copy; changes made while no device is open wait in the held list, and
// the next device starts from them at the present moment. The timeline, the
// pending events and the synthesiser belong to the audio thread while a
// device plays, and to the manager between devices. The loaded libraries
// stay loaded for the life of the process. Nothing of SDL or ALSA ever
// reaches a terminal.
#include "pc/speaker/sdl_speaker.h"

#include <SDL.h>
#include <alsa/asoundlib.h>
#include <dlfcn.h>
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
constexpr double QUIET_CLOSE_SECONDS = 3.0;  // silence after which the device closes

using clock_type = std::chrono::steady_clock;

struct request {
    bool silence;
    speaker_state state;
    double t;
};

// A bounded list of requests that keeps the last one when full.
struct request_list {
    std::array<request, QUEUE_SIZE> items;
    size_t count = 0;
    bool overflow = false;
    request latest{};

    // Adds r; false when it was lost to a full list.
    bool add(const request& r) {
        if (count < items.size()) {
            items[count++] = r;
            return true;
        }
        overflow = true;
        latest = r;
        return false;
    }
};

// Everything the three threads share; kept alive by whoever still needs it.
struct card {
    std::mutex lock;  // guards queue
    request_list queue;
    std::atomic<long long> resyncs{0};

    // the audio thread's own while a device plays
    std::array<request, QUEUE_SIZE> taken;
    std::array<event, QUEUE_SIZE> pending;
    size_t npending = 0;
    audio::synth syn;
    audio::timeline tl{SAMPLE_RATE, LATENCY, 2 * BUFFER_FRAMES};

    std::mutex life;  // guards everything below
    std::condition_variable settled_cv;
    std::condition_variable wake;  // the manager's
    double quiet_close = QUIET_CLOSE_SECONDS;
    bool settled = false;       // the first open has finished
    bool closing = false;       // the sink is gone
    bool wanted = true;         // a device should be opened
    bool failed = false;        // a device could not be opened: silent for good
    bool busy = false;          // the manager is opening or closing a device
    bool sounding = false;      // the speaker's last state was a tone
    clock_type::time_point quiet_since = clock_type::now();
    double stamp = 0.0;         // the time of the last change, as the caller gave it
    clock_type::time_point stamped_at = clock_type::now();  // ... and when it came
    request_list held;          // changes made while no device is open
    long long overflows = 0;    // changes lost to a full queue or held list
    SDL_AudioDeviceID dev = 0;
    sound_card_status status;
};

// ---- the audio thread ------------------------------------------------------------

// Moves the queued requests into c.taken; returns their number and whether
// requests were lost to a full queue (then out holds the last of them).
size_t take_requests(card& c, bool& overflowed, request& last) {
    std::lock_guard<std::mutex> g(c.lock);
    size_t n = c.queue.count;
    std::copy_n(c.queue.items.begin(), n, c.taken.begin());
    overflowed = c.queue.overflow;
    last = c.queue.latest;
    c.queue.count = 0;
    c.queue.overflow = false;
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

// ---- loading SDL and ALSA ----------------------------------------------------------

// The SDL and ALSA functions this back-end calls, filled once by load_api.
struct sdl_api {
    decltype(&SDL_SetHint) set_hint = nullptr;
    decltype(&SDL_LogSetOutputFunction) log_set_output_function = nullptr;
    decltype(&SDL_InitSubSystem) init_sub_system = nullptr;
    decltype(&SDL_QuitSubSystem) quit_sub_system = nullptr;
    decltype(&SDL_WasInit) was_init = nullptr;
    decltype(&SDL_Quit) quit = nullptr;
    decltype(&SDL_GetError) get_error = nullptr;
    decltype(&SDL_OpenAudioDevice) open_audio_device = nullptr;
    decltype(&SDL_GetCurrentAudioDriver) get_current_audio_driver = nullptr;
    decltype(&SDL_PauseAudioDevice) pause_audio_device = nullptr;
    decltype(&SDL_CloseAudioDevice) close_audio_device = nullptr;
    decltype(&SDL_TLSCleanup) tls_cleanup = nullptr;
    decltype(&snd_lib_error_set_handler) alsa_set_error_handler = nullptr;
};

// SDL's set-up and tear-down are not thread-safe: one at a time. Also
// guards loading: api and api_loaded are written only under it, and never
// again once api_loaded is true.
std::mutex sdl_lock;
sdl_api api;
bool api_loaded = false;

// Points slot at the function name in lib; false (err set) when it is missing.
template <class F>
bool resolve(void* lib, const char* name, F& slot, std::string& err) {
    void* p = dlsym(lib, name);
    if (!p) {
        err = std::string("no ") + name + " in the sound libraries";
        return false;
    }
    slot = reinterpret_cast<F>(p);
    return true;
}

// Fills t from SDL; false (err set) at the first function missing.
bool resolve_sdl(void* lib, sdl_api& t, std::string& err) {
    return resolve(lib, "SDL_SetHint", t.set_hint, err) &&
           resolve(lib, "SDL_LogSetOutputFunction", t.log_set_output_function, err) &&
           resolve(lib, "SDL_InitSubSystem", t.init_sub_system, err) &&
           resolve(lib, "SDL_QuitSubSystem", t.quit_sub_system, err) &&
           resolve(lib, "SDL_WasInit", t.was_init, err) && resolve(lib, "SDL_Quit", t.quit, err) &&
           resolve(lib, "SDL_GetError", t.get_error, err) &&
           resolve(lib, "SDL_OpenAudioDevice", t.open_audio_device, err) &&
           resolve(lib, "SDL_GetCurrentAudioDriver", t.get_current_audio_driver, err) &&
           resolve(lib, "SDL_PauseAudioDevice", t.pause_audio_device, err) &&
           resolve(lib, "SDL_CloseAudioDevice", t.close_audio_device, err) &&
           resolve(lib, "SDL_TLSCleanup", t.tls_cleanup, err);
}

// Opens the shared library soname; nullptr (err set) when it cannot.
void* open_library(const char* soname, std::string& err) {
    void* lib = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        const char* why = dlerror();
        err = std::string("cannot load ") + soname + ": " + (why ? why : "unknown error");
    }
    return lib;
}

// Loads SDL and ALSA into api, once; caller holds sdl_lock. False (err set)
// when a library or a function is missing; then nothing stays loaded and
// the next call tries again. Nothing of either library runs here.
bool load_api(std::string& err) {
    if (api_loaded) return true;
    void* asound = open_library("libasound.so.2", err);
    if (!asound) return false;
    void* sdl = open_library("libSDL2-2.0.so.0", err);
    if (!sdl) {
        dlclose(asound);
        return false;
    }
    sdl_api t;
    if (!resolve(asound, "snd_lib_error_set_handler", t.alsa_set_error_handler, err) ||
        !resolve_sdl(sdl, t, err)) {
        dlclose(sdl);
        dlclose(asound);
        return false;
    }
    api = t;
    api_loaded = true;
    return true;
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

// Shuts SDL's audio down; the last user also frees SDL's hints and log
// set-up. Caller holds sdl_lock, with SDL loaded.
void quit_audio() {
    api.quit_sub_system(SDL_INIT_AUDIO);
    if (api.was_init(SDL_INIT_EVERYTHING) == 0) api.quit();
}

// Loads SDL and starts its audio with nothing printed and no signal
// handlers; returns the device and its driver's name (0 on failure, with
// err set and SDL's audio shut down again, or never started).
SDL_AudioDeviceID start_audio(card& c, std::string& driver, std::string& err) {
    std::lock_guard<std::mutex> g(sdl_lock);
    if (!load_api(err)) return 0;
    api.set_hint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    api.set_hint(SDL_HINT_AUDIO_DEVICE_APP_NAME, "kvirbel");
    api.log_set_output_function(quiet_log, nullptr);
    api.alsa_set_error_handler(quiet_alsa);
    if (api.init_sub_system(SDL_INIT_AUDIO) != 0) {
        err = api.get_error();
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
    SDL_AudioDeviceID dev = api.open_audio_device(nullptr, 0, &want, nullptr, 0);
    if (dev == 0) {
        err = api.get_error();
        quit_audio();
        return 0;
    }
    const char* name = api.get_current_audio_driver();
    driver = name ? name : "";
    return dev;
}

// Closes dev, which start_audio opened, and shuts SDL's audio down.
void stop_audio(SDL_AudioDeviceID dev) {
    std::lock_guard<std::mutex> g(sdl_lock);
    api.close_audio_device(dev);
    quit_audio();
}

// Frees SDL's per-thread storage of the calling thread, if SDL is loaded.
void free_thread_storage() {
    std::lock_guard<std::mutex> g(sdl_lock);
    if (api_loaded) api.tls_cleanup();
}

// Starts c's fresh synthesiser and timeline from the changes held while no
// device was open. The timeline is fixed to the present moment, so that the
// device plays a latency behind the tick clock however long the open took;
// held changes more than a latency old are over and only leave the speaker
// as they set it, the newer ones keep their times: a tone that reopened the
// card plays whole when the card opened within the latency. Caller holds
// c.life; nothing plays yet.
void start_from_held(card& c) {
    c.npending = 0;
    c.syn = audio::synth{};
    c.tl = audio::timeline{SAMPLE_RATE, LATENCY, 2 * BUFFER_FRAMES};  // the new device counts from 0
    double now = c.stamp + std::chrono::duration<double>(clock_type::now() - c.stamped_at).count();
    double over = now - static_cast<double>(LATENCY) / SAMPLE_RATE;
    c.tl.anchor(now, 0);
    request_list recent;
    auto take = [&](const request& r) {
        if (r.silence) {
            c.syn.set(speaker_state{0, false});
            recent.count = 0;
        } else if (r.t <= over) {
            c.syn.set(r.state);
        } else {
            recent.add(r);
        }
    };
    for (size_t i = 0; i < c.held.count; ++i) take(c.held.items[i]);
    if (c.held.overflow) take(c.held.latest);
    {
        std::lock_guard<std::mutex> q(c.lock);
        c.queue = recent;
    }
    c.held.count = 0;
    c.held.overflow = false;
}

// Opens a device for c, with the manager's lock g released meanwhile, and
// starts it from the changes held meanwhile. A failed open silences the card
// for good.
void open_device(card& c, std::unique_lock<std::mutex>& g) {
    c.wanted = false;
    c.busy = true;
    g.unlock();
    auto start = clock_type::now();
    std::string driver, err;
    SDL_AudioDeviceID dev = start_audio(c, driver, err);
    std::chrono::duration<double, std::milli> took = clock_type::now() - start;
    g.lock();
    c.busy = false;
    if (!c.settled) {
        c.status.playing = dev != 0;
        c.status.driver = driver;
        c.status.error = err;
        c.status.open_ms = took.count();
        c.settled = true;
        c.settled_cv.notify_all();
    }
    c.status.open = dev != 0;
    if (dev == 0) {
        c.failed = true;
        c.held.count = 0;
        if (c.status.error.empty()) c.status.error = err;
        return;
    }
    if (c.closing) return stop_audio(dev);  // the sink is gone: nothing will play
    ++c.status.opens;
    start_from_held(c);
    c.dev = dev;
    api.pause_audio_device(dev, 0);  // loaded: start_audio opened dev
}

// Closes c's device, with the manager's lock g released meanwhile; changes
// made from now on are held for the next device.
void close_device(card& c, std::unique_lock<std::mutex>& g) {
    SDL_AudioDeviceID dev = c.dev;
    c.dev = 0;
    c.status.open = false;
    c.busy = true;
    g.unlock();
    stop_audio(dev);
    g.lock();
    c.busy = false;
}

// The manager thread: opens a device when one is wanted, closes it once the
// speaker has been quiet for quiet_close seconds, and closes it for good
// when the sink is gone. Sleeps on its condition in between.
void manage(std::shared_ptr<card> c) {
    block_signals();
    std::unique_lock<std::mutex> g(c->life);
    while (!c->closing) {
        if (c->dev == 0 && c->wanted && !c->failed) {
            open_device(*c, g);
            continue;
        }
        if (c->dev == 0 || c->sounding) {
            c->wake.wait(g);
            continue;
        }
        auto due = c->quiet_since + std::chrono::duration_cast<clock_type::duration>(
                                        std::chrono::duration<double>(c->quiet_close));
        if (clock_type::now() >= due)
            close_device(*c, g);
        else
            c->wake.wait_until(g, due);
    }
    if (c->dev != 0) close_device(*c, g);
    g.unlock();
    free_thread_storage();  // SDL keeps per-thread storage that only this thread frees
}

class sdl_sink final : public speaker_sink {
public:
    explicit sdl_sink(double quiet_close) : c_(std::make_shared<card>()) {
        c_->quiet_close = quiet_close;
        try {
            manager_ = std::thread(manage, c_);
        } catch (const std::system_error& e) {
            std::lock_guard<std::mutex> g(c_->life);
            c_->status.error = std::string("no thread for the sound card: ") + e.what();
            c_->settled = true;
            c_->failed = true;
        }
    }
    ~sdl_sink() override;
    void change(speaker_state s, double t) override { push(request{false, s, t}); }
    void silence() override { push(request{true, speaker_state{0, false}, 0.0}); }
    card& shared() { return *c_; }

private:
    void push(const request& r);

    std::shared_ptr<card> c_;
    std::thread manager_;
};

// Queues r for the device that plays, or holds it for the next one; a tone
// while no device is open asks the manager for one.
void sdl_sink::push(const request& r) {
    card& c = *c_;
    bool tone = !r.silence && r.state.on;
    std::lock_guard<std::mutex> g(c.life);
    if (c.failed) return;
    if (c.sounding && !tone) c.quiet_since = clock_type::now();
    c.sounding = tone;
    if (!r.silence) c.stamp = r.t, c.stamped_at = clock_type::now();
    bool added = true;
    if (c.dev != 0) {
        std::lock_guard<std::mutex> q(c.lock);
        added = c.queue.add(r);
    } else if (tone || c.held.count > 0 || c.wanted || c.busy) {
        added = c.held.add(r);
        c.wanted = true;
    }
    if (!added) ++c.overflows;
    c.wake.notify_one();
}

sdl_sink::~sdl_sink() {
    {
        std::lock_guard<std::mutex> g(c_->life);
        c_->closing = true;
        c_->wake.notify_one();
        if (c_->busy && manager_.joinable()) {
            manager_.detach();  // an open may hang: the manager closes the device itself when done
            return;
        }
    }
    if (manager_.joinable()) manager_.join();
}

}  // namespace

std::unique_ptr<speaker_sink> open_sound_card() { return open_sound_card(QUIET_CLOSE_SECONDS); }

std::unique_ptr<speaker_sink> open_sound_card(double quiet_close_seconds) {
    return std::make_unique<sdl_sink>(quiet_close_seconds);
}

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
    st.overflows = c.overflows;
    return st;
}

}  // namespace pc
