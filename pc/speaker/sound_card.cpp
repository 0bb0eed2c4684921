// pc sound card back-end: the only code that includes ALSA. Two threads
// meet here: the main thread queues speaker changes, and the sound thread
// loads ALSA, opens the default playback device at once, feeds it, closes
// it after a quiet spell and opens it again for the next tone. While a
// device is open the sound thread wakes every 68 ms, takes the changes
// queued meanwhile, and writes samples up to a lead of 78 ms (the latency)
// ahead of what the device has played, so that a wake may come 10 ms late;
// a closed device costs nothing. ALSA is loaded at run time, so the program starts without
// it; its header gives only types and constants.
//
// Where a change lands: at the sample the device was playing when the
// change was made, plus the latency, which equals the lead. The device's
// own count of what it has played (written minus its delay) is its clock,
// followed gradually by the timeline; a device that keeps no count (ALSA's
// null and file plugins) is paced by the monotonic clock at the nominal rate.
//
// Invariant: everything the main thread touches is guarded by one mutex,
// held only to copy; changes made while no device is open wait in the held
// list and are played by the next device. The synthesiser, the timeline
// and the pending events belong to the sound thread. The loaded library
// stays loaded for the life of the process. Nothing of ALSA ever reaches a
// terminal.
#include "pc/speaker/sound_card.h"

#include <alsa/asoundlib.h>
#include <dlfcn.h>
#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>

#include "pc/speaker/synth.h"
#include "pc/speaker/timeline.h"

namespace pc {

namespace {

using audio::event;
using audio::SAMPLE_RATE;
using clock_type = std::chrono::steady_clock;

// The latency from a change to its sample, 78 ms (under the 80 ms a change
// may take to be heard), is also the lead written ahead of the device after
// a wake; the sound thread wakes a margin before the device reaches the end
// of what it was given: every 68 ms, 14.7 times a second.
constexpr int64_t LATENCY = SAMPLE_RATE * 78 / 1000;
constexpr int64_t MARGIN = SAMPLE_RATE / 100;  // 10 ms for a wake that comes late
constexpr int64_t LEAD = LATENCY;              // written ahead of the device after a wake
constexpr int64_t WAKE_FRAMES = LEAD - MARGIN;
constexpr int64_t SLACK = SAMPLE_RATE / 5;  // a change further off realigns at once
constexpr unsigned BUFFER_US = 150000;      // the device's buffer: more than the lead
constexpr int64_t MAX_WRITE = 2 * LEAD;     // frames rendered in one go, at most
constexpr size_t QUEUE_SIZE = 1024;
constexpr double QUIET_CLOSE_SECONDS = 3.0;  // silence after which the device closes

struct request {
    bool silence;
    speaker_state state;
    double t;                     // on the tick clock's timeline
    clock_type::time_point made;  // on the monotonic clock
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
    void clear() {
        count = 0;
        overflow = false;
    }
};

// An open device and the sound thread's view of it.
struct device {
    snd_pcm_t* pcm = nullptr;
    int64_t written = 0;           // frames handed to the device
    clock_type::time_point start;  // when it opened
    bool timed = false;            // it reports a delay: its count is its clock
};

// Everything the two threads share; kept alive by whoever still needs it.
struct card {
    std::mutex life;  // guards everything up to the sound thread's own
    std::condition_variable settled_cv;
    std::condition_variable wake;  // the sound thread's
    request_list queue;            // changes for the open device
    request_list held;             // changes made while no device is open
    double quiet_close = QUIET_CLOSE_SECONDS;
    bool settled = false;   // the first open has finished
    bool closing = false;   // the sink is gone
    bool wanted = true;     // a device should be opened
    bool failed = false;    // a device could not be opened or broke: silent for good
    bool busy = false;      // the sound thread is opening or closing a device
    bool sounding = false;  // the speaker's last state was a tone
    clock_type::time_point quiet_since = clock_type::now();
    bool open = false;  // dev below is open
    long long overflows = 0;
    sound_card_status status;

    // the sound thread's own
    device dev;
    std::array<request, QUEUE_SIZE> taken;
    std::array<event, QUEUE_SIZE> pending;
    size_t npending = 0;
    audio::synth syn;
    audio::timeline tl{SAMPLE_RATE, LATENCY, SLACK};
    std::array<int16_t, MAX_WRITE> samples;
    long long resyncs = 0;  // over all devices, copied to status under life
    long long underruns = 0;
};

// ---- loading ALSA --------------------------------------------------------------

// The ALSA functions this back-end calls, filled once by load_api.
struct alsa_api {
    decltype(&snd_lib_error_set_handler) set_error_handler = nullptr;
    decltype(&snd_pcm_open) open = nullptr;
    decltype(&snd_pcm_set_params) set_params = nullptr;
    decltype(&snd_pcm_writei) writei = nullptr;
    decltype(&snd_pcm_delay) delay = nullptr;
    decltype(&snd_pcm_avail_update) avail_update = nullptr;
    decltype(&snd_pcm_recover) recover = nullptr;
    decltype(&snd_pcm_state) state = nullptr;
    decltype(&snd_pcm_start) start = nullptr;
    decltype(&snd_pcm_close) close = nullptr;
    decltype(&snd_strerror) strerror = nullptr;
    decltype(&snd_config_update_free_global) free_global_config = nullptr;
};

// ALSA's configuration is global: one open or close at a time. Also guards
// loading: api and api_loaded are written only under it, and never again
// once api_loaded is true.
std::mutex alsa_lock;
alsa_api api;
bool api_loaded = false;

// Points slot at the function name in lib; false (err set) when it is missing.
template <class F>
bool resolve(void* lib, const char* name, F& slot, std::string& err) {
    void* p = dlsym(lib, name);
    if (!p) {
        err = std::string("no ") + name + " in the sound library";
        return false;
    }
    slot = reinterpret_cast<F>(p);
    return true;
}

// Fills t from ALSA; false (err set) at the first function missing.
bool resolve_alsa(void* lib, alsa_api& t, std::string& err) {
    return resolve(lib, "snd_lib_error_set_handler", t.set_error_handler, err) &&
           resolve(lib, "snd_pcm_open", t.open, err) &&
           resolve(lib, "snd_pcm_set_params", t.set_params, err) &&
           resolve(lib, "snd_pcm_writei", t.writei, err) &&
           resolve(lib, "snd_pcm_delay", t.delay, err) &&
           resolve(lib, "snd_pcm_avail_update", t.avail_update, err) &&
           resolve(lib, "snd_pcm_recover", t.recover, err) &&
           resolve(lib, "snd_pcm_state", t.state, err) &&
           resolve(lib, "snd_pcm_start", t.start, err) &&
           resolve(lib, "snd_pcm_close", t.close, err) &&
           resolve(lib, "snd_strerror", t.strerror, err) &&
           resolve(lib, "snd_config_update_free_global", t.free_global_config, err);
}

void quiet_alsa(const char*, int, const char*, int, const char*, ...) {}

// Loads ALSA into api, once, and silences its error printing; caller holds
// alsa_lock. False (err set) when the library or a function is missing;
// then nothing stays loaded and the next call tries again.
bool load_api(std::string& err) {
    if (api_loaded) return true;
    void* lib = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        const char* why = dlerror();
        err = std::string("cannot load libasound.so.2: ") + (why ? why : "unknown error");
        return false;
    }
    alsa_api t;
    if (!resolve_alsa(lib, t, err)) {
        dlclose(lib);
        return false;
    }
    t.set_error_handler(quiet_alsa);
    api = t;
    api_loaded = true;
    return true;
}

// ---- opening and closing -----------------------------------------------------------

// Signals belong to the main thread.
void block_signals() {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);
}

// Opens ALSA's default playback device for 48 kHz mono 16-bit samples,
// never blocking; nullptr (err set) when it cannot. The parsed
// configuration is let go once the device is open.
snd_pcm_t* open_pcm(std::string& err) {
    std::lock_guard<std::mutex> g(alsa_lock);
    if (!load_api(err)) return nullptr;
    snd_pcm_t* pcm = nullptr;
    int e = api.open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
    if (e == 0) {
        e = api.set_params(pcm, SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED, 1, SAMPLE_RATE,
                           1, BUFFER_US);
        if (e != 0) api.close(pcm);
    }
    if (e != 0) {
        err = std::string("ALSA default device: ") + api.strerror(e);
        pcm = nullptr;
    }
    api.free_global_config();
    return pcm;
}

void close_pcm(snd_pcm_t* pcm) {
    std::lock_guard<std::mutex> g(alsa_lock);
    api.close(pcm);
}

// Starts the sound thread's fresh synthesiser and timeline for a device
// that has just opened and hands it the changes held meanwhile: each lands
// a latency after the device's sample at its own time, so that a tone that
// reopened the card plays whole when the card opened within the latency,
// and older ones only leave the speaker as they set it. Caller holds
// c.life; nothing plays yet.
void start_device(card& c, snd_pcm_t* pcm) {
    c.dev = device{pcm, 0, clock_type::now(), false};
    c.npending = 0;
    c.syn = audio::synth{};
    c.tl = audio::timeline{SAMPLE_RATE, LATENCY, SLACK};
    c.queue = c.held;
    c.held.clear();
    c.open = true;
}

// Records the first open's outcome for sound_card_status_of; caller holds
// c.life.
void settle(card& c, bool playing, const std::string& err, double took_ms) {
    if (c.settled) return;
    c.status.playing = playing;
    c.status.driver = playing ? "ALSA default" : "";
    c.status.error = err;
    c.status.open_ms = took_ms;
    c.settled = true;
    c.settled_cv.notify_all();
}

// Opens a device for c, with the lock g released meanwhile. A failed open
// silences the card for good.
void open_device(card& c, std::unique_lock<std::mutex>& g) {
    c.wanted = false;
    c.busy = true;
    g.unlock();
    auto start = clock_type::now();
    std::string err;
    snd_pcm_t* pcm = open_pcm(err);
    std::chrono::duration<double, std::milli> took = clock_type::now() - start;
    g.lock();
    c.busy = false;
    settle(c, pcm != nullptr, err, took.count());
    if (pcm == nullptr) {
        c.failed = true;
        c.held.clear();
        if (c.status.error.empty()) c.status.error = err;
        return;
    }
    if (c.closing) return close_pcm(pcm);  // the sink is gone: nothing will play
    ++c.status.opens;
    start_device(c, pcm);
}

// Closes c's device, with the lock g released meanwhile; changes made from
// now on are held for the next device.
void close_device(card& c, std::unique_lock<std::mutex>& g) {
    snd_pcm_t* pcm = c.dev.pcm;
    c.dev.pcm = nullptr;
    c.open = false;
    c.queue.clear();
    c.busy = true;
    g.unlock();
    close_pcm(pcm);
    g.lock();
    c.busy = false;
}

// ---- playing ---------------------------------------------------------------------

int64_t frames_in(clock_type::duration d) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(d).count() * SAMPLE_RATE /
           1000000000;
}

// The sample the device is playing at now: its own count when it keeps
// one, otherwise the monotonic clock's at the nominal rate.
int64_t device_position(card& c, clock_type::time_point now) {
    snd_pcm_sframes_t delay = 0;
    if (api.delay(c.dev.pcm, &delay) == 0 && delay > 0) c.dev.timed = true;
    if (c.dev.timed) return c.dev.written - std::max<snd_pcm_sframes_t>(delay, 0);
    return frames_in(now - c.dev.start);
}

void push_pending(card& c, event e) {
    if (c.npending == c.pending.size()) {
        c.syn.set(c.pending[0].state);
        std::copy(c.pending.begin() + 1, c.pending.end(), c.pending.begin());
        --c.npending;
    }
    c.pending[c.npending++] = e;
}

// Applies one request made while the device played sample at: silence cuts
// everything at once, a change waits for its sample.
void apply(card& c, const request& r, int64_t at) {
    if (r.silence) {
        c.npending = 0;
        c.tl.reset();
        c.syn.set(speaker_state{0, false});
        return;
    }
    int64_t sample = std::max(c.tl.place(r.t, at), c.syn.position());
    push_pending(c, event{sample, r.state});
}

// Moves the queued requests into c.taken; returns their number, and the
// last of them in last when some were lost to a full queue.
size_t take_requests(card& c, bool& overflowed, request& last) {
    std::lock_guard<std::mutex> g(c.life);
    size_t n = c.queue.count;
    std::copy_n(c.queue.items.begin(), n, c.taken.begin());
    overflowed = c.queue.overflow;
    last = c.queue.latest;
    c.queue.clear();
    return n;
}

// Hands n rendered frames to the device; a device that ran dry is
// restarted. False when the device broke.
bool write_frames(card& c, int64_t n) {
    snd_pcm_sframes_t w =
        api.writei(c.dev.pcm, c.samples.data(), static_cast<snd_pcm_uframes_t>(n));
    if (w == -EPIPE || w == -ESTRPIPE) {
        ++c.underruns;
        if (api.recover(c.dev.pcm, static_cast<int>(w), 1) != 0) return false;
        w = api.writei(c.dev.pcm, c.samples.data(), static_cast<snd_pcm_uframes_t>(n));
    }
    if (w < 0 && w != -EAGAIN) return false;
    if (w > 0) c.dev.written += w;
    if (api.state(c.dev.pcm) == SND_PCM_STATE_PREPARED) api.start(c.dev.pcm);
    return true;
}

// One wake of the sound thread: places the changes queued since the last,
// then renders and writes up to the lead ahead of the device. False when
// the device broke.
bool play_tick(card& c) {
    auto now = clock_type::now();
    int64_t played = device_position(c, now);
    bool overflowed = false;
    request last{};
    size_t n = take_requests(c, overflowed, last);
    int64_t before = c.tl.resyncs();
    for (size_t i = 0; i < n; ++i) apply(c, c.taken[i], played - frames_in(now - c.taken[i].made));
    if (overflowed) {
        c.tl.reset();
        apply(c, last, played - frames_in(now - last.made));
    }
    c.resyncs += c.tl.resyncs() - before;
    int64_t want = std::min(played + LEAD - c.syn.position(), MAX_WRITE);
    snd_pcm_sframes_t room = api.avail_update(c.dev.pcm);
    if (c.dev.timed && room >= 0) want = std::min<int64_t>(want, room);
    if (want <= 0) return true;
    size_t used =
        c.syn.render(c.samples.data(), static_cast<int>(want), c.pending.data(), c.npending);
    std::copy(c.pending.begin() + used, c.pending.begin() + c.npending, c.pending.begin());
    c.npending -= used;
    return write_frames(c, want);
}

// Plays on the open device until it is time to close it: wakes every WAKE_FRAMES,
// or at once when the sink goes. Caller holds g; released meanwhile.
void play(card& c, std::unique_lock<std::mutex>& g) {
    auto next = clock_type::now();
    auto tick = std::chrono::nanoseconds(1000000000LL * WAKE_FRAMES / SAMPLE_RATE);
    while (!c.closing) {
        auto now = clock_type::now();
        if (!c.sounding && now - c.quiet_since >= std::chrono::duration<double>(c.quiet_close))
            return;
        if (now < next) {
            c.wake.wait_until(g, next);
            continue;
        }
        g.unlock();
        bool ok = play_tick(c);
        g.lock();
        c.status.resyncs = c.resyncs;
        c.status.underruns = c.underruns;
        c.status.timed = c.dev.timed;
        if (!ok) {
            c.failed = true;
            c.status.error = "the sound device stopped working";
            return;
        }
        next = std::max(next + tick, now);
    }
}

// The sound thread: opens a device when one is wanted, plays on it, closes
// it once the speaker has been quiet for quiet_close seconds, and for good
// when the sink is gone or the device broke. Sleeps on its condition while
// no device is open.
void run_card(std::shared_ptr<card> c) {
    block_signals();
    std::unique_lock<std::mutex> g(c->life);
    while (!c->closing) {
        if (!c->open && c->wanted && !c->failed) {
            open_device(*c, g);
            continue;
        }
        if (!c->open) {
            c->wake.wait(g);
            continue;
        }
        play(*c, g);
        close_device(*c, g);
    }
    if (c->open) close_device(*c, g);
}

class alsa_sink final : public speaker_sink {
public:
    explicit alsa_sink(double quiet_close) : c_(std::make_shared<card>()) {
        c_->quiet_close = quiet_close;
        try {
            thread_ = std::thread(run_card, c_);
        } catch (const std::system_error& e) {
            std::lock_guard<std::mutex> g(c_->life);
            c_->status.error = std::string("no thread for the sound card: ") + e.what();
            c_->settled = true;
            c_->failed = true;
        }
    }
    ~alsa_sink() override;
    void change(speaker_state s, double t) override { push(request{false, s, t, made_at(t)}); }
    double feed(double now, double hold) override;
    void silence() override {
        push(request{true, speaker_state{0, false}, 0.0, clock_type::now()});
    }
    card& shared() { return *c_; }

private:
    void push(const request& r);
    clock_type::time_point made_at(double t) const;

    std::shared_ptr<card> c_;
    std::thread thread_;
    bool timed_ = false;                         // a feed() has tied the timelines
    clock_type::duration tick_timeline_zero_{};  // the monotonic clock at tick time 0
};

// Ties the tick clock's timeline to the monotonic clock; the sound thread
// feeds the device on its own.
double alsa_sink::feed(double now, double) {
    tick_timeline_zero_ =
        clock_type::now().time_since_epoch() -
        std::chrono::duration_cast<clock_type::duration>(std::chrono::duration<double>(now));
    timed_ = true;
    return std::numeric_limits<double>::infinity();
}

// The monotonic moment of tick time t: a change stamped ahead of the
// present (a tick handled early) is made when the device reaches it; never
// before the present, never more than a tick after it.
clock_type::time_point alsa_sink::made_at(double t) const {
    auto now = clock_type::now();
    if (!timed_) return now;
    auto at = clock_type::time_point(
        tick_timeline_zero_ +
        std::chrono::duration_cast<clock_type::duration>(std::chrono::duration<double>(t)));
    return std::clamp(at, now, now + std::chrono::milliseconds(55));
}

// Queues r for the device that plays, or holds it for the next one; a tone
// while no device is open asks the sound thread for one. The playing sound
// thread is not woken: it takes the queue at its next tick.
void alsa_sink::push(const request& r) {
    card& c = *c_;
    bool tone = !r.silence && r.state.on;
    std::lock_guard<std::mutex> g(c.life);
    if (c.failed) return;
    if (c.sounding && !tone) c.quiet_since = clock_type::now();
    c.sounding = tone;
    bool added = true;
    if (c.open) {
        added = c.queue.add(r);
    } else if (tone || c.held.count > 0 || c.wanted || c.busy) {
        added = c.held.add(r);
        if (!c.wanted && !c.busy) c.wake.notify_one();
        c.wanted = true;
    }
    if (!added) ++c.overflows;
}

alsa_sink::~alsa_sink() {
    {
        std::lock_guard<std::mutex> g(c_->life);
        c_->closing = true;
        c_->wake.notify_one();
        if (c_->busy && thread_.joinable()) {
            thread_.detach();  // an open may hang: the thread closes the device itself when done
            return;
        }
    }
    if (thread_.joinable()) thread_.join();
}

}  // namespace

std::unique_ptr<speaker_sink> open_sound_card() { return open_sound_card(QUIET_CLOSE_SECONDS); }

std::unique_ptr<speaker_sink> open_sound_card(double quiet_close_seconds) {
    return std::make_unique<alsa_sink>(quiet_close_seconds);
}

sound_card_status sound_card_status_of(speaker_sink& sink, int timeout_ms) {
    auto* s = dynamic_cast<alsa_sink*>(&sink);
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
    st.open = c.open;
    st.overflows = c.overflows;
    return st;
}

}  // namespace pc
