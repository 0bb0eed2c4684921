// pc sound card's ALSA library: the table of the ALSA entry points the
// sound card calls, filled from libasound.so.2 loaded at run time (never
// linked), and the opening and closing of ALSA's default playback device;
// alsa_api.cpp also makes that device the sound card's (pcm_device.h) for
// open_sound_card(). Only the sound helper's code includes this header.
//
// Invariant: the library is loaded while a device opened here is open, and
// let go with the last one closed; the table is written only while no
// device is open, so whoever holds an open device may call through it.
// Nothing of ALSA's own printing reaches a terminal.
#pragma once

#include <alsa/asoundlib.h>

#include <string>

namespace pc::alsa {

constexpr unsigned BUFFER_US = 500000;         // a device's buffer
constexpr unsigned IOPLUG_BUFFER_US = 250000;  // a sound server's stream buffer

// The ALSA functions the sound card calls.
struct table {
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

// The table of the library loaded; valid while a device opened by
// open_pcm() is open.
const table& api();

// Opens ALSA's default playback device for mono 16-bit samples at rate,
// never blocking, loading the library first; nullptr (err set) when it
// cannot, the library then let go unless another device holds it.
snd_pcm_t* open_pcm(int rate, std::string& err);

// Closes pcm, and lets the library go when it was the last device open.
void close_pcm(snd_pcm_t* pcm);

}  // namespace pc::alsa
