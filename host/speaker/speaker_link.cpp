// pc speaker link, the game's side. The first tone starts the helper with
// posix_spawn in a session of its own (so the terminal's keys and job
// control never reach it), its standard streams on /dev/null and its end
// of a packet socket as descriptor 3; every change, feed and silence is
// then one packet sent without waiting. A packet the socket does not take
// waits in a short list where feeds merge and, when it fills, only the
// latest speaker state is kept.
//
// Invariant: at most one helper is linked (fd >= 0); helpers let go are
// reaped without waiting, and at the end each gets 200 ms before it is
// killed. A helper that dies or reports trouble leaves the sink silent for
// good, with the reason kept for trouble().
#include "host/speaker/speaker_link.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <limits>
#include <thread>
#include <vector>

#include "host/speaker/link.h"

extern char** environ;

namespace pc {

namespace {

using clock_type = std::chrono::steady_clock;

constexpr size_t PENDING_SIZE = 64;
constexpr auto END_GRACE = std::chrono::milliseconds(200);

int64_t mono_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               clock_type::now().time_since_epoch())
        .count();
}

// Everything the sink keeps: the linked helper, the packets it has not
// taken yet, the helpers let go and not yet reaped, and why it is silent.
struct link_state {
    std::string path;
    int fd = -1;
    pid_t pid = 0;
    std::array<link::message, PENDING_SIZE> pending;
    size_t npending = 0;
    long long merged = 0;  // packets merged or lost to a full list
    std::vector<pid_t> leaving;
    bool sounding = false;
    clock_type::time_point quiet_since = clock_type::now();
    bool failed = false;
    std::string trouble;
};

// Reaps the helpers let go that have exited; never waits.
void reap(link_state& k) {
    std::erase_if(k.leaving, [](pid_t p) { return waitpid(p, nullptr, WNOHANG) != 0; });
}

// Lets the linked helper go: its end of the socket closes, so it leaves.
void let_go(link_state& k) {
    if (k.fd < 0) return;
    close(k.fd);
    k.fd = -1;
    k.npending = 0;
    if (k.pid > 0) k.leaving.push_back(k.pid);
    k.pid = 0;
}

// The helper's last words, if it left any; "" when it sent none.
std::string last_words(int fd) {
    char buf[link::TROUBLE_SIZE];
    ssize_t n = recv(fd, buf, sizeof buf, MSG_DONTWAIT);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

// The helper is gone or broke: silent for good, saying why.
void lost(link_state& k) {
    std::string why = k.fd >= 0 ? last_words(k.fd) : std::string();
    k.failed = true;
    k.trouble = why.empty() ? "the sound helper stopped" : why;
    let_go(k);
}

// A socket pair whose game end closes on exec; the helper's end is kept
// off descriptor 3 so that moving it there clears its close-on-exec flag.
bool make_socket(int& mine, int& theirs) {
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sv) != 0) return false;
    mine = sv[0];
    theirs = fcntl(sv[1], F_DUPFD_CLOEXEC, link::HELPER_FD + 1);
    close(sv[1]);
    if (theirs < 0) close(mine);
    return theirs >= 0;
}

// Starts the helper on its end of the socket; errno-style result, 0 when it runs.
int spawn(link_state& k, int theirs) {
    posix_spawn_file_actions_t fa;
    posix_spawnattr_t at;
    posix_spawn_file_actions_init(&fa);
    posix_spawnattr_init(&at);
    for (int fd = 0; fd < 3; ++fd)
        posix_spawn_file_actions_addopen(&fa, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&fa, theirs, link::HELPER_FD);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&at, &none);
    posix_spawnattr_setsigdefault(&at, &all);
    posix_spawnattr_setflags(&at,
                             POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    std::string parent = std::to_string(getpid());
    char* argv[] = {k.path.data(), const_cast<char*>("--link"), parent.data(), nullptr};
    int e = posix_spawn(&k.pid, k.path.c_str(), &fa, &at, argv, environ);
    posix_spawn_file_actions_destroy(&fa);
    posix_spawnattr_destroy(&at);
    if (e != 0) k.pid = 0;
    return e;
}

// Links a new helper; false (the sink silent for good) when none starts.
bool start_helper(link_state& k) {
    int theirs = -1;
    int e = make_socket(k.fd, theirs) ? spawn(k, theirs) : errno;
    if (theirs >= 0) close(theirs);
    if (e == 0) return true;
    if (k.fd >= 0) close(k.fd);
    k.fd = -1;
    k.failed = true;
    k.trouble = std::string("cannot start the sound helper (") + k.path + ": " + strerror(e) + ")";
    return false;
}

// Sends m now; false with errno set when the socket did not take it.
bool send_now(const link_state& k, const link::message& m) {
    return send(k.fd, &m, sizeof m, MSG_DONTWAIT | MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof m);
}

// Keeps m for later: a feed replaces a feed just before it; a full list
// keeps the latest speaker state and m.
void hold_back(link_state& k, const link::message& m) {
    if (k.npending > 0 && m.kind == link::FEED && k.pending[k.npending - 1].kind == link::FEED) {
        k.pending[k.npending - 1] = m;
        ++k.merged;
        return;
    }
    if (k.npending == k.pending.size()) {
        link::message last{};
        for (size_t i = 0; i < k.npending; ++i)
            if (k.pending[i].kind != link::FEED) last = k.pending[i];
        k.merged += static_cast<long long>(k.npending);
        k.npending = 0;
        if (last.kind != 0) k.pending[k.npending++] = last;
    }
    k.pending[k.npending++] = m;
}

// Sends what waits, then m; whatever the socket refuses waits. A helper
// that has gone is lost.
void deliver(link_state& k, const link::message& m) {
    size_t sent = 0;
    while (sent < k.npending && send_now(k, k.pending[sent])) ++sent;
    bool gone = sent < k.npending && errno != EAGAIN;
    if (!gone) {
        std::copy(k.pending.begin() + sent, k.pending.begin() + k.npending, k.pending.begin());
        k.npending -= sent;
        if (k.npending == 0 && send_now(k, m)) return;
        gone = k.npending == 0 && errno != EAGAIN;
    }
    if (gone) return lost(k);
    hold_back(k, m);
}

link::message packet(link::kind what, speaker_state s, double t, double hold) {
    link::message m{};
    m.kind = what;
    m.on = s.on ? 1 : 0;
    m.divisor = s.divisor;
    m.t = t;
    m.hold = hold;
    m.sent_ns = mono_ns();
    return m;
}

class link_sink final : public speaker_sink {
public:
    explicit link_sink(std::string path) { k_.path = std::move(path); }
    ~link_sink() override;
    void change(speaker_state s, double t) override;
    double feed(double now, double hold) override;
    void silence() override;
    std::string trouble() override;

private:
    void quiet_check();
    link_state k_;
};

// A helper quiet for the quiet spell is let go; the next tone starts another.
void link_sink::quiet_check() {
    reap(k_);
    if (k_.fd < 0 || k_.sounding) return;
    std::chrono::duration<double> quiet = clock_type::now() - k_.quiet_since;
    if (quiet.count() >= link::QUIET_SECONDS) let_go(k_);
}

void link_sink::change(speaker_state s, double t) {
    if (k_.failed) return;
    bool tone = s.on;
    if (k_.sounding && !tone) k_.quiet_since = clock_type::now();
    k_.sounding = tone;
    if (tone) quiet_check();
    if (k_.fd < 0 && (!tone || !start_helper(k_))) return;
    deliver(k_, packet(link::CHANGE, s, t, t));
}

double link_sink::feed(double now, double hold) {
    quiet_check();
    if (k_.fd >= 0) deliver(k_, packet(link::FEED, speaker_state{0, false}, now, hold));
    return std::numeric_limits<double>::infinity();
}

void link_sink::silence() {
    if (k_.sounding) k_.quiet_since = clock_type::now();
    k_.sounding = false;
    if (k_.fd >= 0) deliver(k_, packet(link::SILENCE, speaker_state{0, false}, 0.0, 0.0));
}

// Reads what the helper said and whether it is still there.
std::string link_sink::trouble() {
    if (k_.fd >= 0 && k_.pid > 0) {
        std::string why = last_words(k_.fd);
        if (!why.empty() || waitpid(k_.pid, nullptr, WNOHANG) == k_.pid) {
            k_.pid = 0;
            k_.failed = true;
            k_.trouble = why.empty() ? "the sound helper stopped" : why;
            let_go(k_);
        }
    }
    return k_.failed ? k_.trouble : std::string();
}

// Lets every helper go, and kills the ones still there after the grace.
link_sink::~link_sink() {
    let_go(k_);
    auto deadline = clock_type::now() + END_GRACE;
    while (!k_.leaving.empty() && clock_type::now() < deadline) {
        reap(k_);
        if (!k_.leaving.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    for (pid_t p : k_.leaving) {
        kill(p, SIGKILL);
        waitpid(p, nullptr, 0);
    }
}

}  // namespace

std::unique_ptr<speaker_sink> open_speaker_link(const std::string& path) {
    return std::make_unique<link_sink>(path);
}

std::string speaker_helper_path() {
    char exe[4096];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    std::string dir = n > 0 ? std::string(exe, static_cast<size_t>(n)) : std::string();
    dir = dir.substr(0, dir.rfind('/') + 1);
    std::string installed = dir + KV_HELPER_FROM_GAMES;
    char real[4096];
    if (access(installed.c_str(), X_OK) == 0 && realpath(installed.c_str(), real)) return real;
    return dir + "kvirbel-speaker";
}

std::unique_ptr<speaker_sink> open_speaker_helper() {
    return open_speaker_link(speaker_helper_path());
}

}  // namespace pc
