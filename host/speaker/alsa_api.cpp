// pc sound card's ALSA library: loading it, the table of its entry points,
// and the default playback device's opening and closing under one lock.
#include "host/speaker/alsa_api.h"

#include <dlfcn.h>
#include <malloc.h>

#include <memory>
#include <mutex>
#include <string>

#include "host/speaker/sound_card.h"

namespace pc::alsa {

namespace {

// ALSA's configuration is global: one open or close at a time. Also guards
// loading: calls, api_lib and open_pcms are written only under it, and calls
// only while no device is open, so a thread that holds an open device may
// read calls without it.
std::mutex alsa_lock;
table calls;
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
bool resolve_alsa(void* lib, table& t, std::string& err) {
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

// Loads ALSA into calls unless it is loaded, and silences its error printing;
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
    table t;
    if (!resolve_alsa(lib, t, err)) {
        dlclose(lib);
        return false;
    }
    t.set_error_handler(quiet_alsa);
    calls = t;
    api_lib = lib;
    return true;
}

// Lets ALSA go once no device is open: its parsed configuration and the
// plugins it loaded first, then the library itself, and the memory they
// used goes back to the system; caller holds alsa_lock.
void unload_api_when_unused() {
    if (open_pcms > 0 || !api_lib) return;
    calls.free_global_config();
    dlclose(api_lib);
    api_lib = nullptr;
    calls = table{};
    malloc_trim(0);
}

}  // namespace

const table& api() { return calls; }

// The parsed configuration is let go once the device is open.
snd_pcm_t* open_pcm(int rate, std::string& err) {
    std::lock_guard<std::mutex> g(alsa_lock);
    if (!load_api(err)) return nullptr;
    snd_pcm_t* pcm = nullptr;
    int e = calls.open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
    if (e == 0) {
        unsigned buffer = calls.type(pcm) == SND_PCM_TYPE_IOPLUG ? IOPLUG_BUFFER_US : BUFFER_US;
        e = calls.set_params(pcm, SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED, 1, rate, 1,
                             buffer);
        if (e != 0) calls.close(pcm);
    }
    if (e != 0) {
        err = std::string("ALSA default device: ") + calls.strerror(e);
        pcm = nullptr;
    }
    calls.free_global_config();
    if (pcm)
        ++open_pcms;
    else
        unload_api_when_unused();
    return pcm;
}

// Closes pcm, and unloads ALSA when it was the last device open.
void close_pcm(snd_pcm_t* pcm) {
    std::lock_guard<std::mutex> g(alsa_lock);
    calls.close(pcm);
    --open_pcms;
    unload_api_when_unused();
}

namespace {

// ALSA's default device, as the sound card's player sees it.
class alsa_pcm final : public audio::pcm_device {
public:
    explicit alsa_pcm(snd_pcm_t* pcm) : pcm_(pcm) {}
    ~alsa_pcm() override { close_pcm(pcm_); }
    bool server() override { return calls.type(pcm_) == SND_PCM_TYPE_IOPLUG; }
    bool buffer(int64_t& frames, int64_t& period) override {
        snd_pcm_uframes_t b = 0, p = 0;
        if (calls.get_params(pcm_, &b, &p) != 0) return false;
        frames = static_cast<int64_t>(b);
        period = static_cast<int64_t>(p);
        return true;
    }
    state_kind state() override;
    bool recover(int err) override { return calls.recover(pcm_, err, 1) == 0; }
    bool delay(int64_t& frames) override {
        snd_pcm_sframes_t d = 0;
        if (calls.delay(pcm_, &d) != 0) return false;
        frames = d;
        return true;
    }
    int64_t avail() override { return calls.avail_update(pcm_); }
    int64_t rewind(int64_t frames) override {
        return calls.rewind(pcm_, static_cast<snd_pcm_uframes_t>(frames));
    }
    int64_t write(const int16_t* samples, int n) override {
        return calls.writei(pcm_, samples, static_cast<snd_pcm_uframes_t>(n));
    }
    void start() override { calls.start(pcm_); }

private:
    snd_pcm_t* pcm_;
};

audio::pcm_device::state_kind alsa_pcm::state() {
    switch (calls.state(pcm_)) {
    case SND_PCM_STATE_RUNNING: return RUNNING;
    case SND_PCM_STATE_PREPARED: return PREPARED;
    case SND_PCM_STATE_XRUN: return XRUN;
    case SND_PCM_STATE_SUSPENDED: return SUSPENDED;
    default: return OTHER;
    }
}

// Opens ALSA's default device for the sound card; nullptr (err set) when it cannot.
std::unique_ptr<audio::pcm_device> open_device(int rate, std::string& err) {
    snd_pcm_t* pcm = open_pcm(rate, err);
    if (!pcm) return nullptr;
    return std::make_unique<alsa_pcm>(pcm);
}

}  // namespace

}  // namespace pc::alsa

namespace pc {

std::unique_ptr<speaker_sink> open_sound_card() { return open_sound_card(QUIET_CLOSE_SECONDS); }

std::unique_ptr<speaker_sink> open_sound_card(double quiet_close_seconds) {
    return open_sound_card_on(alsa::open_device, quiet_close_seconds);
}

}  // namespace pc
