// pc sound card back-end: the only code that includes ALSA. Two threads
// meet here. The sound thread loads ALSA, opens the default playback device,
// closes it after a quiet spell or when it broke, and opens it again for the
// next tone; opening can take long, so it never happens on the main thread,
// and otherwise the sound thread sleeps. The main thread plays: the host
// calls feed() before every sleep, knowing that the game changes nothing
// before the sleep's end (the hold), and feed() renders and writes the
// samples up to the hold's sample, where the next change lands. So an open
// device costs no wakes of its own while the game wakes anyway.
//
// Where a change lands: at the sample the device was playing when the
// change was made, plus the latency (78 ms), followed gradually by the
// timeline when the device's clock runs at its own rate. A device that keeps
// a count of what it has played (written minus its delay) is its own clock;
// one that keeps none (ALSA's null and file plugins) is paced by the
// monotonic clock at the nominal rate.
//
// A change that lands before what was already written (a key woke the game
// before the hold) takes the samples after it back from the device and
// renders them again from a snapshot of the synthesiser, so that everything
// before it comes out as it was. A device that cannot take samples back
// (a plugin that hands them on as they are written, or a rewind refused) is
// written only a latency ahead, the host then calling every 68 ms; a change
// that finds more written lands where the writing ended.
//
// Invariant: the flags, the request lists and the status are guarded by one
// mutex, held only to copy. While `open` is set the device and everything in
// `device` belong to the main thread; the sound thread touches a device only
// before handing it over (`ready`) or after it was handed back (`to_close`),
// or after a silence that no feed() followed for the quiet spell. ALSA is
// loaded when a tone first needs a device, and let go with the last device
// closed. Nothing of ALSA ever reaches a terminal.
#include "host/speaker/sound_card.h"

#include <alsa/asoundlib.h>
#include <dlfcn.h>
#include <malloc.h>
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
#include <utility>

#include "host/speaker/synth.h"
#include "host/speaker/timeline.h"

namespace pc {

namespace {

using audio::event;
using audio::SAMPLE_RATE;
using clock_type = std::chrono::steady_clock;

// The latency from a change to its sample, under the 80 ms a change may
// take to be heard. It also covers a wake of the host that comes late.
constexpr int64_t LATENCY = SAMPLE_RATE * 78 / 1000;
constexpr int64_t MARGIN = SAMPLE_RATE / 100;      // never taken back: the device may be playing it
constexpr int64_t TOLERANCE = SAMPLE_RATE / 1000;  // a change this close before the end lands at it
constexpr int64_t SLACK = SAMPLE_RATE / 5;         // a change further off realigns at once
constexpr unsigned BUFFER_US = 500000;             // the device's buffer
constexpr unsigned IOPLUG_BUFFER_US = 250000;      // a sound server's stream buffer
// How far a sound server's stream may run below its lead before the host
// is asked to wake for it.
constexpr int64_t SERVER_MARGIN = SAMPLE_RATE * 50 / 1000;
constexpr int64_t AHEAD = SAMPLE_RATE * 45 / 100;   // written ahead of the device, at most
constexpr int64_t REFILL = SAMPLE_RATE * 15 / 100;  // left when a far hold has it topped up
constexpr int CHUNK = 4800;                         // frames rendered and written in one go
constexpr size_t QUEUE_SIZE = 1024;
constexpr size_t LOG_SIZE = 1024;
constexpr size_t SNAPSHOTS = 16;
constexpr double QUIET_CLOSE_SECONDS = 3.0;  // silence after which the device closes
constexpr double OPEN_POLL_SECONDS = 0.01;   // how often feed() looks for a device being opened
constexpr double NEVER = std::numeric_limits<double>::infinity();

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

// The synthesiser as it stood at sample pos, with the events of the log
// before index applied applied.
struct snapshot {
    int64_t pos;
    audio::synth syn;
    size_t applied;
};

// An open device and what the main thread keeps of it. The log holds every
// event from the oldest snapshot's on, in order of sample; the synthesiser
// has applied those before index applied and stands at the end of what the
// device was given.
struct device {
    snd_pcm_t* pcm = nullptr;
    clock_type::time_point start;  // the monotonic moment of its sample 0, when not timed
    bool timed = false;            // it reports a delay: its count is its clock
    bool rewinds = true;           // it takes back what it was given
    bool server = false;           // a sound server's stream (an ALSA I/O plugin)
    int64_t latency = LATENCY;     // from the sample playing to where a change lands
    audio::synth syn;
    audio::timeline tl{SAMPLE_RATE, LATENCY, SLACK};
    std::array<event, LOG_SIZE> log;
    size_t nlog = 0;
    size_t applied = 0;
    std::array<snapshot, SNAPSHOTS> snaps;
    size_t nsnap = 0;
};

// Everything the two threads share; kept alive by whoever still needs it.
struct card {
    std::mutex life;  // guards everything up to dev
    std::condition_variable settled_cv;
    std::condition_variable wake;  // the sound thread's
    request_list queue;            // changes for the device, taken by feed()
    request_list held;             // changes made while no device is open
    double quiet_close = QUIET_CLOSE_SECONDS;
    bool settled = false;   // the first open has finished
    bool closing = false;   // the sink is gone
    bool wanted = false;    // a device should be opened: a tone came
    bool failed = false;    // a device could not be opened or broke: silent for good
    bool busy = false;      // the sound thread is opening or closing a device
    bool sounding = false;  // the speaker's last state was a tone
    clock_type::time_point quiet_since = clock_type::now();
    snd_pcm_t* ready = nullptr;     // opened, not yet taken by the main thread
    bool open = false;              // dev is open and the main thread's
    snd_pcm_t* to_close = nullptr;  // handed back for closing
    bool close_pending = false;     // a silence asked for a close at close_at
    clock_type::time_point close_at;
    long long overflows = 0;
    sound_card_status status;

    // the main thread's own while open
    device dev;
    std::array<request, QUEUE_SIZE> taken;
    std::array<int16_t, CHUNK> samples;
    long long resyncs = 0;  // over all devices, copied to status under life
    long long underruns = 0;
    long long rewinds = 0;
    long long lost_events = 0;  // to a full log, added to overflows under life
};

// ---- loading ALSA --------------------------------------------------------------

// The ALSA functions this back-end calls, filled once by load_api.
struct alsa_api {
    decltype(&snd_lib_error_set_handler) set_error_handler = nullptr;
    decltype(&snd_pcm_open) open = nullptr;
    decltype(&snd_pcm_set_params) set_params = nullptr;
    decltype(&snd_pcm_get_params) get_params = nullptr;
    decltype(&snd_pcm_writei) writei = nullptr;
    decltype(&snd_pcm_delay) delay = nullptr;
    decltype(&snd_pcm_avail_update) avail_update = nullptr;
    decltype(&snd_pcm_rewind) rewind = nullptr;
    decltype(&snd_pcm_type) type = nullptr;
    decltype(&snd_pcm_recover) recover = nullptr;
    decltype(&snd_pcm_state) state = nullptr;
    decltype(&snd_pcm_start) start = nullptr;
    decltype(&snd_pcm_close) close = nullptr;
    decltype(&snd_strerror) strerror = nullptr;
    decltype(&snd_config_update_free_global) free_global_config = nullptr;
};

// ALSA's configuration is global: one open or close at a time. Also guards
// loading: api, api_lib and open_pcms are written only under it, and api
// only while no device is open, so a thread that holds an open device may
// read api without it.
std::mutex alsa_lock;
alsa_api api;
void* api_lib = nullptr;  // the loaded library, while a device needs it
int open_pcms = 0;        // devices open over all cards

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
           resolve(lib, "snd_pcm_get_params", t.get_params, err) &&
           resolve(lib, "snd_pcm_writei", t.writei, err) &&
           resolve(lib, "snd_pcm_delay", t.delay, err) &&
           resolve(lib, "snd_pcm_avail_update", t.avail_update, err) &&
           resolve(lib, "snd_pcm_rewind", t.rewind, err) &&
           resolve(lib, "snd_pcm_type", t.type, err) &&
           resolve(lib, "snd_pcm_recover", t.recover, err) &&
           resolve(lib, "snd_pcm_state", t.state, err) &&
           resolve(lib, "snd_pcm_start", t.start, err) &&
           resolve(lib, "snd_pcm_close", t.close, err) &&
           resolve(lib, "snd_strerror", t.strerror, err) &&
           resolve(lib, "snd_config_update_free_global", t.free_global_config, err);
}

void quiet_alsa(const char*, int, const char*, int, const char*, ...) {}

// Loads ALSA into api unless it is loaded, and silences its error printing;
// caller holds alsa_lock. False (err set) when the library or a function is
// missing; then nothing stays loaded and the next call tries again.
bool load_api(std::string& err) {
    if (api_lib) return true;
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
    api_lib = lib;
    return true;
}

// Lets ALSA go once no device is open: its parsed configuration and the
// plugins it loaded first, then the library itself, and the memory they
// used goes back to the system; caller holds alsa_lock.
void unload_api_when_unused() {
    if (open_pcms > 0 || !api_lib) return;
    api.free_global_config();
    dlclose(api_lib);
    api_lib = nullptr;
    api = alsa_api{};
    malloc_trim(0);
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
        unsigned buffer = api.type(pcm) == SND_PCM_TYPE_IOPLUG ? IOPLUG_BUFFER_US : BUFFER_US;
        e = api.set_params(pcm, SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED, 1, SAMPLE_RATE,
                           1, buffer);
        if (e != 0) api.close(pcm);
    }
    if (e != 0) {
        err = std::string("ALSA default device: ") + api.strerror(e);
        pcm = nullptr;
    }
    api.free_global_config();
    if (pcm)
        ++open_pcms;
    else
        unload_api_when_unused();
    return pcm;
}

// Closes pcm, and unloads ALSA when it was the last device open.
void close_pcm(snd_pcm_t* pcm) {
    std::lock_guard<std::mutex> g(alsa_lock);
    api.close(pcm);
    --open_pcms;
    unload_api_when_unused();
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

// Opens a device for c, with the lock g released meanwhile, and offers it
// to the main thread with the changes held meanwhile. A failed open silences
// the card for good.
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
    c.ready = pcm;
    c.queue = c.held;
    c.held.clear();
}

// Closes pcm, with the lock g released meanwhile; changes made from now on
// are held for the next device.
void close_device(card& c, snd_pcm_t* pcm, std::unique_lock<std::mutex>& g) {
    c.busy = true;
    g.unlock();
    close_pcm(pcm);
    g.lock();
    c.busy = false;
}

// Takes the device back from whoever has it, for closing; caller holds c.life.
snd_pcm_t* take_device(card& c) {
    snd_pcm_t* pcm = c.ready ? c.ready : (c.open ? c.dev.pcm : nullptr);
    c.ready = nullptr;
    c.open = false;
    c.queue.clear();
    return pcm;
}

// The sound thread: opens a device when one is wanted, closes the ones
// handed back, closes one that a silence left unfed for the quiet spell,
// and all of them when the sink is gone. Sleeps on its condition otherwise.
void run_card(std::shared_ptr<card> c) {
    block_signals();
    std::unique_lock<std::mutex> g(c->life);
    while (!c->closing) {
        if (c->to_close) {
            snd_pcm_t* pcm = std::exchange(c->to_close, nullptr);
            close_device(*c, pcm, g);
        } else if (!c->open && !c->ready && c->wanted && !c->failed) {
            open_device(*c, g);
        } else if (c->close_pending && clock_type::now() >= c->close_at) {
            c->close_pending = false;
            c->to_close = take_device(*c);
        } else if (c->close_pending) {
            c->wake.wait_until(g, c->close_at);
        } else {
            c->wake.wait(g);
        }
    }
    for (snd_pcm_t* pcm : {take_device(*c), std::exchange(c->to_close, nullptr)})
        if (pcm) close_device(*c, pcm, g);
}

// ---- playing, on the main thread ------------------------------------------------------

int64_t frames_in(clock_type::duration d) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(d).count() * SAMPLE_RATE /
           1000000000;
}

clock_type::duration duration_of(int64_t frames) {
    return std::chrono::nanoseconds(frames * 1000000000 / SAMPLE_RATE);
}

// The lead a sound server's stream needs: its buffer but a period. A
// server takes the samples in periods of its own choosing and stalls,
// waiting for a full buffer, whenever it finds fewer than it asked for.
int64_t server_latency(snd_pcm_t* pcm) {
    snd_pcm_uframes_t buffer = 0, period = 0;
    if (api.get_params(pcm, &buffer, &period) != 0 || buffer == 0 || period >= buffer)
        return SAMPLE_RATE * IOPLUG_BUFFER_US / 1000000 * 3 / 4;
    return static_cast<int64_t>(buffer - period);
}

// Starts the main thread's fresh synthesiser and timeline on a device just
// taken over. A plugin that hands the samples on to a sound server (ALSA's
// external I/O plugins: PulseAudio's and PipeWire's) only pretends to take
// them back, and its delay is the server's guess, which stands still while
// the server waits: it is paced by the monotonic clock and written a
// server's latency ahead.
void start_device(device& d, snd_pcm_t* pcm) {
    d.pcm = pcm;
    d.start = clock_type::now();
    d.timed = false;
    d.server = api.type(pcm) == SND_PCM_TYPE_IOPLUG;
    d.rewinds = !d.server;
    d.latency = d.server ? server_latency(pcm) : LATENCY;
    d.syn = audio::synth{};
    d.tl = audio::timeline{SAMPLE_RATE, d.latency, SLACK};
    d.nlog = d.applied = d.nsnap = 0;
}

// Brings a device that ran dry or was suspended back to running; false when
// it cannot be. Its clock then resumes where the samples do.
bool keep_running(card& c) {
    device& d = c.dev;
    snd_pcm_state_t st = api.state(d.pcm);
    if (st != SND_PCM_STATE_XRUN && st != SND_PCM_STATE_SUSPENDED) return true;
    ++c.underruns;
    if (api.recover(d.pcm, st == SND_PCM_STATE_XRUN ? -EPIPE : -ESTRPIPE, 1) != 0) return false;
    d.start = clock_type::now() - duration_of(d.syn.position());
    return true;
}

// The sample the device is playing at now: its own count when it keeps
// one, otherwise the monotonic clock's at the nominal rate. A device paced
// by the clock that was not given samples in time resumes where they do,
// as a device that ran dry restarts. A sound server's stream that takes
// samples later than the clock (the server starts or pauses at its own
// pace) keeps the clock's count: what it refused waits in order, so every
// tone keeps its place among the others and all of them come a little
// later, within the stream's buffer.
int64_t device_position(card& c, clock_type::time_point now) {
    device& d = c.dev;
    snd_pcm_sframes_t delay = 0;
    if (!d.server && api.delay(d.pcm, &delay) == 0 && delay > 0) d.timed = true;
    int64_t written = d.syn.position();
    if (d.timed) return written - std::max<snd_pcm_sframes_t>(delay, 0);
    int64_t at = frames_in(now - d.start);
    if (at <= written || d.server) return at;
    d.start += duration_of(at - written);
    ++c.underruns;
    return written;
}

// Renders n frames into c.samples, applying the logged events that fall in them.
void render(card& c, int n) {
    device& d = c.dev;
    d.applied += d.syn.render(c.samples.data(), n, d.log.data() + d.applied, d.nlog - d.applied);
}

// Puts the synthesiser back to where it stood at sample x, from the latest
// snapshot at or before x (there is one: callers never go before the
// oldest); the snapshots after x are void.
void seek(card& c, int64_t x) {
    device& d = c.dev;
    size_t k = d.nsnap;
    while (k > 1 && d.snaps[k - 1].pos > x) --k;
    d.syn = d.snaps[k - 1].syn;
    d.applied = d.snaps[k - 1].applied;
    d.nsnap = k;
    while (d.syn.position() < x)
        render(c, static_cast<int>(std::min<int64_t>(CHUNK, x - d.syn.position())));
}

// Drops the snapshots that no take-back can reach any more (the device has
// played past the next one) and the events before the oldest left.
void trim(device& d, int64_t played) {
    size_t drop = 0;
    while (d.nsnap - drop >= 2 && d.snaps[drop + 1].pos <= played) ++drop;
    std::copy(d.snaps.begin() + drop, d.snaps.begin() + d.nsnap, d.snaps.begin());
    d.nsnap -= drop;
    size_t gone = d.nsnap > 0 ? d.snaps[0].applied : d.applied;
    std::copy(d.log.begin() + gone, d.log.begin() + d.nlog, d.log.begin());
    d.nlog -= gone;
    d.applied -= gone;
    for (size_t i = 0; i < d.nsnap; ++i) d.snaps[i].applied -= gone;
}

// Logs e after the events already there; a full log is lost (no game makes
// a thousand changes within the samples written ahead).
void log_event(card& c, event e) {
    device& d = c.dev;
    if (d.nlog == d.log.size()) {
        ++c.lost_events;
        return;
    }
    d.log[d.nlog++] = e;
}

// Takes back from the device what was written from sample to on, never what
// it may be playing (played plus a margin) nor what no snapshot can render
// again; the synthesiser follows. A device that gives back less than asked
// is written only a latency ahead from now on.
void take_back(card& c, int64_t to, int64_t played) {
    device& d = c.dev;
    int64_t end = d.syn.position();
    if (!d.rewinds || d.nsnap == 0) return;
    to = std::max({to, played + MARGIN, d.snaps[0].pos});
    if (to >= end) return;
    snd_pcm_sframes_t back = api.rewind(d.pcm, static_cast<snd_pcm_uframes_t>(end - to));
    if (back < end - to) d.rewinds = false;
    if (back <= 0) return;
    seek(c, end - back);
    ++c.rewinds;
}

// The speaker takes state s at sample at, given that the device plays sample
// played: never before an event already logged, and where the end of what
// was written is past it, that is taken back first.
void land(card& c, int64_t at, speaker_state s, int64_t played) {
    device& d = c.dev;
    if (d.nlog > 0) at = std::max(at, d.log[d.nlog - 1].sample);
    if (at < d.syn.position() - TOLERANCE) take_back(c, at, played);
    log_event(c, event{std::max(at, d.syn.position()), s});
}

// Silence from the earliest sample the device gives back: the events after
// it are forgotten, and the next change fixes the timeline anew.
void cut(card& c, int64_t played) {
    device& d = c.dev;
    take_back(c, played, played);
    d.nlog = d.applied;
    log_event(c, event{d.syn.position(), speaker_state{0, false}});
    d.tl.reset();
}

// Places one request made while the device played sample at.
void apply(card& c, const request& r, int64_t at, int64_t played) {
    if (r.silence) return cut(c, played);
    int64_t x = c.dev.tl.place(r.t, at);
    land(c, x, r.state, played);
}

// Hands c.samples[0, n) to the device; a device that ran dry is restarted.
// Returns the frames it took, -1 when it broke.
snd_pcm_sframes_t write_frames(card& c, int n) {
    snd_pcm_t* pcm = c.dev.pcm;
    snd_pcm_sframes_t w = api.writei(pcm, c.samples.data(), static_cast<snd_pcm_uframes_t>(n));
    if (w == -EPIPE || w == -ESTRPIPE) {
        ++c.underruns;
        if (api.recover(pcm, static_cast<int>(w), 1) != 0) return -1;
        w = api.writei(pcm, c.samples.data(), static_cast<snd_pcm_uframes_t>(n));
    }
    if (w == -EAGAIN) w = 0;
    if (w < 0) return -1;
    if (api.state(pcm) == SND_PCM_STATE_PREPARED) api.start(pcm);
    return w;
}

// Renders and writes up to sample target, less when the device is full,
// after a snapshot of where it starts. False when the device broke.
bool fill(card& c, int64_t target) {
    device& d = c.dev;
    if (d.syn.position() >= target) return true;
    if (d.nsnap == d.snaps.size()) trim(d, std::numeric_limits<int64_t>::max());
    if (d.nsnap == 0 || d.snaps[d.nsnap - 1].pos != d.syn.position())
        d.snaps[d.nsnap++] = snapshot{d.syn.position(), d.syn, d.applied};
    while (d.syn.position() < target) {
        int64_t from = d.syn.position();
        int n = static_cast<int>(std::min<int64_t>(CHUNK, target - from));
        render(c, n);
        snd_pcm_sframes_t w = write_frames(c, n);
        if (w < 0) return false;
        if (w < n) {
            seek(c, from + w);
            break;
        }
    }
    return true;
}

// Where writing stops for a hold at sample hold_at, given the device plays
// sample played; due is set to the frames after which the host must call
// again, or -1 when the hold's own call comes first.
int64_t write_target(card& c, int64_t hold_at, int64_t played, int64_t& due) {
    device& d = c.dev;
    int64_t cap = played + (d.rewinds ? AHEAD : d.latency);
    if (d.timed) {
        snd_pcm_sframes_t room = api.avail_update(d.pcm);
        if (room >= 0) cap = std::min<int64_t>(cap, d.syn.position() + room);
    }
    int64_t target = std::min(hold_at, cap);
    int64_t end = std::max(target, d.syn.position());
    int64_t low = d.rewinds ? REFILL : d.server ? d.latency - SERVER_MARGIN : MARGIN;
    due = target < hold_at ? std::max<int64_t>(end - played - low, 0) : -1;
    return target;
}

// ---- the sink ---------------------------------------------------------------------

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
    void silence() override;
    std::string trouble() override {
        std::lock_guard<std::mutex> g(c_->life);
        return c_->failed ? c_->status.error : std::string();
    }
    card& shared() { return *c_; }

private:
    // What feed() found under the lock.
    struct view {
        size_t count = 0;
        bool overflowed = false;
        request last{};
        bool quiet = false;
        clock_type::time_point quiet_since;
    };

    void push(const request& r);
    clock_type::time_point made_at(double t) const;
    bool take(view& v, double& wait);
    double play(const view& v, double now, double hold);
    void hand_back(bool broke);

    std::shared_ptr<card> c_;
    std::thread thread_;
    bool timed_ = false;                         // a feed() has tied the timelines
    clock_type::duration tick_timeline_zero_{};  // the monotonic clock at tick time 0
};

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

// Queues r for the device, or holds it for the next one; a tone while no
// device is open asks the sound thread for one. Nothing is woken otherwise:
// the next feed() takes the queue.
void alsa_sink::push(const request& r) {
    card& c = *c_;
    bool tone = !r.silence && r.state.on;
    std::lock_guard<std::mutex> g(c.life);
    if (c.failed) return;
    if (c.sounding && !tone) c.quiet_since = clock_type::now();
    c.sounding = tone;
    bool added = true;
    if (c.open || c.ready) {
        added = c.queue.add(r);
    } else if (tone || c.held.count > 0 || c.wanted || c.busy) {
        added = c.held.add(r);
        if (!c.wanted && !c.busy) c.wake.notify_one();
        c.wanted = true;
    }
    if (!added) ++c.overflows;
}

// True when l holds a change that sounds: then a device being opened is
// looked for soon, so that the tone starts within the latency of the open.
bool holds_a_tone(const request_list& l) {
    return std::any_of(l.items.begin(), l.items.begin() + l.count,
                       [](const request& r) { return !r.silence && r.state.on; });
}

// Takes over a device the sound thread has opened and the queued requests
// into v. False when no device is open; wait is then how long the host may
// sleep before one being opened for a tone could be fed (infinity when none
// is: a device opened for silence waits for the host's next call).
bool alsa_sink::take(view& v, double& wait) {
    card& c = *c_;
    std::lock_guard<std::mutex> g(c.life);
    c.close_pending = false;
    if (!c.open && c.ready) {
        start_device(c.dev, std::exchange(c.ready, nullptr));
        c.open = true;
    }
    c.status.resyncs = c.resyncs;
    c.status.underruns = c.underruns;
    c.status.rewinds = c.rewinds;
    c.overflows += std::exchange(c.lost_events, 0);
    c.status.timed = c.dev.timed;
    c.status.rewinding = c.open && c.dev.rewinds;
    if (!c.open) {
        bool coming = !c.failed && (c.wanted || c.busy) && holds_a_tone(c.held);
        wait = coming ? OPEN_POLL_SECONDS : NEVER;
        return false;
    }
    v.count = c.queue.count;
    std::copy_n(c.queue.items.begin(), v.count, c.taken.begin());
    v.overflowed = c.queue.overflow;
    v.last = c.queue.latest;
    c.queue.clear();
    v.quiet = !c.sounding;
    v.quiet_since = c.quiet_since;
    return true;
}

// Gives the device back to the sound thread for closing: after a quiet
// spell, or for good when it broke.
void alsa_sink::hand_back(bool broke) {
    card& c = *c_;
    std::lock_guard<std::mutex> g(c.life);
    c.to_close = take_device(c);
    if (broke) {
        c.failed = true;
        c.held.clear();
        c.status.error = "the sound device stopped working";
    }
    c.wake.notify_one();
}

// Places the requests taken, then writes up to the hold's sample; returns
// the latest tick time of the next call.
double alsa_sink::play(const view& v, double now, double hold) {
    card& c = *c_;
    device& d = c.dev;
    auto mono = clock_type::now();
    if (!keep_running(c)) {
        hand_back(true);
        return NEVER;
    }
    int64_t played = device_position(c, mono);
    int64_t before = d.tl.resyncs();
    for (size_t i = 0; i < v.count; ++i)
        apply(c, c.taken[i], played - frames_in(mono - c.taken[i].made), played);
    if (v.overflowed) {
        d.tl.reset();
        apply(c, v.last, played - frames_in(mono - v.last.made), played);
    }
    c.resyncs += d.tl.resyncs() - before;
    int64_t hold_frames = static_cast<int64_t>((hold - now) * SAMPLE_RATE);
    int64_t hold_at = d.tl.anchored() ? d.tl.at(hold) : played + d.latency + hold_frames;
    int64_t due = -1;
    if (!fill(c, write_target(c, hold_at, played, due))) {
        hand_back(true);
        return NEVER;
    }
    trim(d, played);
    double next = due < 0 ? NEVER : now + static_cast<double>(due) / SAMPLE_RATE;
    if (!v.quiet || d.syn.sounding()) return next;
    double quiet_for = std::chrono::duration<double>(mono - v.quiet_since).count();
    if (quiet_for < c.quiet_close) return std::min(next, now + c.quiet_close - quiet_for);
    hand_back(false);
    return NEVER;
}

// Ties the tick clock's timeline to the monotonic clock, then feeds the
// device, when one is open.
double alsa_sink::feed(double now, double hold) {
    tick_timeline_zero_ =
        clock_type::now().time_since_epoch() -
        std::chrono::duration_cast<clock_type::duration>(std::chrono::duration<double>(now));
    timed_ = true;
    view v;
    double wait = NEVER;
    if (!take(v, wait)) return now + wait;
    return play(v, now, hold);
}

// Cuts the tone at the earliest sample the device gives back and writes a
// latency of silence after it. Nothing may feed the device for a while (the
// clock is frozen), so the sound thread closes it after the quiet spell
// unless a feed() comes first.
void alsa_sink::silence() {
    card& c = *c_;
    view v;
    double wait = NEVER;
    if (!take(v, wait)) return push(request{true, speaker_state{0, false}, 0.0, clock_type::now()});
    {
        std::lock_guard<std::mutex> g(c.life);
        if (c.sounding) c.quiet_since = clock_type::now();
        c.sounding = false;
    }
    if (!keep_running(c)) return hand_back(true);
    int64_t played = device_position(c, clock_type::now());
    cut(c, played);
    if (!fill(c, played + c.dev.latency)) return hand_back(true);
    std::lock_guard<std::mutex> g(c.life);
    if (!c.open) return;
    c.close_pending = true;
    c.close_at = clock_type::now() + std::chrono::duration_cast<clock_type::duration>(
                                         std::chrono::duration<double>(c.quiet_close));
    c.wake.notify_one();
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
    st.open = c.open || c.ready;
    st.overflows = c.overflows;
    return st;
}

}  // namespace pc
