// pc speaker link, the game's side: a speaker sink that plays through a
// sound helper, a process of its own started at the first tone, so that
// the game never maps the sound library or its plugins.
//
// Guarantees: no call waits on the helper; a helper that cannot keep up
// loses changes, never the game's time. The helper goes after three quiet
// seconds, and at the end; one that has not gone 200 ms after the end is
// killed. Nothing here prints; why there is no sound is trouble().
#pragma once

#include <memory>
#include <string>

#include "host/core/speaker_sink.h"

namespace pc {

// The game's sound: the helper found by speaker_helper_path().
std::unique_ptr<speaker_sink> open_speaker_helper();

// The sink that starts the helper program at path for its first tone.
std::unique_ptr<speaker_sink> open_speaker_link(const std::string& path);

// Where the helper program is: beside the game in the build tree, or in
// the libexec folder of the installation (relative to the game's folder).
std::string speaker_helper_path();

}  // namespace pc
