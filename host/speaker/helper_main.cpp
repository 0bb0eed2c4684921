// kvirbel-speaker: the sound helper. The game starts it at its first tone
// with one end of a packet socket as descriptor 3 (host/speaker/link.h) and
// sends it the speaker's changes, and nothing between them; the helper
// plays them on the sound card (host/speaker/sound_card.h) and plays the
// last state on by itself, waking when the card's buffer runs low.
//
// It leaves when the socket closes, when the game dies (the kernel kills it
// then), after a quiet spell, and when the sound card fails, after sending
// the game the reason in a player's words. Its standard streams are
// /dev/null and it is in a session of its own: nothing it does reaches the
// game's terminal, and it touches no terminal and no signal of the game.
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include "host/speaker/link.h"
#include "host/speaker/sound_card.h"

namespace {

using clock_type = std::chrono::steady_clock;
constexpr double NEVER = std::numeric_limits<double>::infinity();
// How far ahead the card is told no change comes: further than its buffer
// holds, so that it writes as far ahead as it can; a change that comes
// earlier takes back what was written after it.
constexpr double HOLD_SECONDS = 10.0;
// A tone the game has not changed for this long is a game stopped from
// outside or hung (no tune holds a note nearly as long): it is silenced
// until the next change, and the helper stays for it.
constexpr double STALLED_SECONDS = 5.0;

// The helper's state: the card, where the game's tick timeline stood at
// the last change, and the sound's quiet spell.
struct helper_state {
    std::unique_ptr<pc::speaker_sink> card;
    bool fed = false;     // a change came since the last silence
    double base_t = 0.0;  // the tick timeline at base
    clock_type::time_point base;
    double due = NEVER;  // on the tick timeline: when the card wants feeding
    bool sounding = false;
    clock_type::time_point quiet_since = clock_type::now();
};

double seconds(clock_type::duration d) { return std::chrono::duration<double>(d).count(); }

// The tick timeline's present moment, as the game would see it.
double tick_now(const helper_state& h) { return h.base_t + seconds(clock_type::now() - h.base); }

// The reason the card gives, in the words the game prints after
// "no sound: ".
std::string players_words(const std::string& err) {
    const std::string device = "ALSA default device: ";
    if (err == "the sound device stopped working") return err;
    if (err.rfind(device, 0) == 0)
        return "no sound device (ALSA: " + err.substr(device.size()) + ")";
    return "no sound device (ALSA: " + err + ")";
}

// Sends the card's trouble to the game and leaves, when it has any.
void leave_on_trouble(helper_state& h, int fd) {
    std::string why = h.card->trouble();
    if (why.empty()) return;
    why = players_words(why).substr(0, pc::link::TROUBLE_SIZE);
    send(fd, why.data(), why.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    _exit(1);
}

// Feeds the card at the tick timeline's present moment.
void feed(helper_state& h) {
    double now = tick_now(h);
    h.due = h.card->feed(now, now + HOLD_SECONDS);
}

// Applies one message of the game.
void apply(helper_state& h, const pc::link::message& m) {
    using namespace pc::link;
    auto now = clock_type::now();
    if (m.kind == CHANGE) {
        if (h.sounding && !m.on) h.quiet_since = now;
        h.sounding = m.on != 0;
        // The change was made when it was sent: the tick timeline's present.
        auto sent = clock_type::time_point(std::chrono::nanoseconds(m.sent_ns));
        h.base_t = m.t + std::max(0.0, seconds(now - sent));
        h.base = now;
        h.fed = true;
        h.card->change(pc::speaker_state{m.divisor, m.on != 0}, m.t);
        h.due = 0.0;  // played at once
    } else if (m.kind == SILENCE) {
        if (h.sounding) h.quiet_since = now;
        h.sounding = false;
        h.card->silence();
        h.fed = false;
        h.due = NEVER;
    }
}

// Silences a tone the game has left unchanged for too long; the next
// change plays again.
void stop_stalled(helper_state& h) {
    if (!h.sounding || !h.fed || tick_now(h) - h.base_t < STALLED_SECONDS) return;
    h.card->silence();
    h.fed = false;
    h.due = NEVER;
}

// Reads every message waiting; false when the game's end has closed.
bool read_messages(helper_state& h, int fd) {
    for (;;) {
        pc::link::message m{};
        ssize_t n = recv(fd, &m, sizeof m, MSG_DONTWAIT);
        if (n == static_cast<ssize_t>(sizeof m)) {
            apply(h, m);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
}

// Milliseconds poll may sleep: until the card's due time, a tone's stall
// or the end of the quiet spell, whichever comes first.
int sleep_ms(const helper_state& h) {
    double wait = NEVER;
    if (h.fed && h.due < NEVER) wait = h.due - tick_now(h);
    if (h.fed && h.sounding) wait = std::min(wait, h.base_t + STALLED_SECONDS - tick_now(h));
    if (!h.sounding)
        wait = std::min(
            wait, pc::link::HELPER_QUIET_SECONDS - seconds(clock_type::now() - h.quiet_since));
    if (wait == NEVER) return -1;
    return static_cast<int>(std::clamp(std::ceil(wait * 1000.0), 0.0, 60000.0));
}

int serve(int fd) {
    helper_state h;
    h.card = pc::open_sound_card();
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        int r = poll(&p, 1, sleep_ms(h));
        if (r < 0 && errno != EINTR) break;
        if (r > 0 && !read_messages(h, fd)) break;
        if (h.fed && h.due < NEVER && tick_now(h) >= h.due) feed(h);
        stop_stalled(h);
        leave_on_trouble(h, fd);
        bool quiet = !h.sounding &&
                     seconds(clock_type::now() - h.quiet_since) >= pc::link::HELPER_QUIET_SECONDS;
        if (quiet) break;
    }
    h.card->silence();
    h.card.reset();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 || std::strcmp(argv[1], "--link") != 0) {
        std::fprintf(stderr, "kvirbel-speaker: the sound helper of kvirbel, started by the game\n");
        return 2;
    }
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != static_cast<pid_t>(std::atol(argv[2]))) return 0;
    _exit(serve(pc::link::HELPER_FD));
}
