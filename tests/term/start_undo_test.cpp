// The terminal host's start-up undone: whichever step of start_terminal
// fails, on a pseudo-terminal, the one teardown leaves the terminal's modes,
// every signal's action, the signal mask, standard error and the open
// descriptors as they were before it started; so does the teardown after a
// start that succeeded.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "host/term/testing.h"

namespace {

// The flags of an action that say what it does (not the C library's own).
constexpr int meaningful_flags =
    SA_RESTART | SA_RESETHAND | SA_SIGINFO | SA_NODEFER | SA_ONSTACK | SA_NOCLDSTOP | SA_NOCLDWAIT;

// What a start may change, as text: the terminal's modes, each signal's
// action and whether it is blocked, standard error's file, the open
// descriptors.
std::string snapshot() {
    std::string s;
    struct termios t {};
    if (tcgetattr(STDIN_FILENO, &t) != 0) return "no terminal";
    s += "modes " + std::to_string(t.c_iflag) + " " + std::to_string(t.c_oflag) + " " +
         std::to_string(t.c_cflag) + " " + std::to_string(t.c_lflag) + " cc";
    for (cc_t c : t.c_cc) s += " " + std::to_string(c);
    sigset_t mask;
    sigprocmask(SIG_SETMASK, nullptr, &mask);
    for (int sig = 1; sig < NSIG; ++sig) {
        struct sigaction sa {};
        if (sigaction(sig, nullptr, &sa) != 0) continue;
        const void* handler = reinterpret_cast<const void*>(sa.sa_handler);
        char line[96];
        std::snprintf(line, sizeof line, "\nsignal %d: %p %x%s", sig, handler,
                      static_cast<unsigned>(sa.sa_flags & meaningful_flags),
                      sigismember(&mask, sig) == 1 ? " blocked" : "");
        s += line;
    }
    struct stat st {};
    fstat(STDERR_FILENO, &st);
    s += "\nstderr " + std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + "\nfds";
    for (int fd = 0; fd < 1024; ++fd)
        if (fcntl(fd, F_GETFD) != -1) s += " " + std::to_string(fd);
    return s;
}

// The lines of two snapshots that differ, each as "PREFIXbefore -> after".
std::string differences(const std::string& before, const std::string& after,
                        const std::string& prefix) {
    std::string text;
    size_t b = 0, a = 0;
    while (b < before.size() || a < after.size()) {
        size_t b_end = std::min(before.find('\n', b), before.size());
        size_t a_end = std::min(after.find('\n', a), after.size());
        std::string was = before.substr(b, b_end - b), is = after.substr(a, a_end - a);
        if (was != is) text += prefix + was + " -> " + is + "\n";
        b = b_end + 1;
        a = a_end + 1;
    }
    return text;
}

// Bytes the terminal was sent since the last call.
size_t drain(int master) {
    size_t total = 0;
    char buf[4096];
    for (ssize_t n; (n = read(master, buf, sizeof buf)) > 0;) total += static_cast<size_t>(n);
    return total;
}

void on_interrupt(int) {}

// Standard input and output become a fresh 80x25 pseudo-terminal; returns
// its master side (non-blocking), or -1.
int take_pseudo_terminal() {
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return -1;
    int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
    if (slave < 0) return -1;
    struct winsize ws {};
    ws.ws_row = 25;
    ws.ws_col = 80;
    ioctl(slave, TIOCSWINSZ, &ws);
    dup2(slave, STDIN_FILENO);
    dup2(slave, STDOUT_FILENO);
    close(slave);
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    return master;
}

// In the child: fails each step in turn, then starts whole, writing to
// report each line of the state that differs from before. Exits 0, or 3 when no start
// succeeded, 4 when no failed start had entered the screen (sent bytes).
[[noreturn]] void try_every_step(int report) {
    int master = take_pseudo_terminal();
    if (master < 0) _exit(5);
    setenv("TERM", "xterm-256color", 1);
    // A shell's own settings, for the teardown to give back.
    struct sigaction sa {};
    sa.sa_handler = on_interrupt;
    sa.sa_flags = SA_RESTART;
    sigaction(SIGINT, &sa, nullptr);
    signal(SIGPIPE, SIG_IGN);
    sigset_t block;
    sigemptyset(&block);
    sigaddset(&block, SIGUSR1);
    sigprocmask(SIG_BLOCK, &block, nullptr);

    const std::string before = snapshot();
    bool entered_then_failed = false;
    for (int step = 0; step < 32; ++step) {
        bool started = pc::term::testing::start_failing_at(step);
        size_t sent = drain(master);
        std::string after = snapshot();
        std::string text = differences(before, after, "step " + std::to_string(step) + ": ");
        ssize_t ignored = write(report, text.data(), text.size());
        (void)ignored;
        if (started) _exit(entered_then_failed ? 0 : 4);
        entered_then_failed = entered_then_failed || sent > 0;
    }
    _exit(3);
}

TEST(TerminalStart, EveryStepThatFailsIsUndoneByTheOneTeardown) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(fds[0]);
        try_every_step(fds[1]);
    }
    close(fds[1]);
    std::string report;
    char buf[4096];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        report.append(buf, static_cast<size_t>(n));
    }
    close(fds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_EQ(report, "");
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 0)
        << "3: never started; 4: no failure after the screen was entered";
}

}  // namespace
