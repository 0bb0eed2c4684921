// kvirbel-speaker: the sound helper. The game starts it at its first tone
// with one end of a packet socket as descriptor 3 (host/speaker/link.h) and
// sends it the speaker's changes and its sleeps; the helper plays them on
// the sound card (host/speaker/sound_card.h), waking by itself when the
// card asks to be fed between the game's messages.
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

// The helper's state: the card, where the game's tick timeline stood at
// the last feed, and the sound's quiet spell.
struct helper_state {
    std::unique_ptr<pc::speaker_sink> card;
    bool fed = false;
    double base_t = 0.0;  // the tick timeline at base
    clock_type::time_point base;
    double hold = 0.0;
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

// Feeds the card at tick time now, promising nothing before hold.
void feed(helper_state& h, double now, double hold) {
    h.hold = hold;
    h.due = h.card->feed(now, std::max(hold, now));
}

// Applies one message of the game.
void apply(helper_state& h, const pc::link::message& m) {
    using namespace pc::link;
    auto now = clock_type::now();
    if (m.kind == CHANGE) {
        if (h.sounding && !m.on) h.quiet_since = now;
        h.sounding = m.on != 0;
        h.card->change(pc::speaker_state{m.divisor, m.on != 0}, m.t);
    } else if (m.kind == FEED) {
        auto sent = clock_type::time_point(std::chrono::nanoseconds(m.sent_ns));
        h.base_t = m.t + std::max(0.0, seconds(now - sent));
        h.base = now;
        h.fed = true;
        feed(h, h.base_t, m.hold);
    } else if (m.kind == SILENCE) {
        if (h.sounding) h.quiet_since = now;
        h.sounding = false;
        h.card->silence();
        h.fed = false;
        h.due = NEVER;
    }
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

// Milliseconds poll may sleep: until the card's due time or the end of
// the quiet spell, whichever comes first.
int sleep_ms(const helper_state& h) {
    double wait = NEVER;
    if (h.fed && h.due < NEVER) wait = h.due - tick_now(h);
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
        if (h.fed && h.due < NEVER && tick_now(h) >= h.due) feed(h, tick_now(h), h.hold);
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
