// term hold: messages that stay on screen after the program has ended, for
// a terminal window that closes with it (a desktop entry's).
//
// The program splits in two. The child goes on as the program, its standard
// error a pipe; the parent copies what comes through the pipe to its own
// standard error as it comes, so every message stands where it would have
// stood. Once the child has ended, the parent waits for Enter when there is
// something to read: a message, a failing status (its text may have gone to
// standard output), or a death by a signal, which it names itself. Then it
// ends with the child's status. The quit signals sent to the parent are
// passed on to the child; nothing else of the program runs in the parent.
#include "host/term/term.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace pc::term {
namespace {

const int relayed_signals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};

volatile sig_atomic_t child_pid = 0;  // 0 once the child has been reaped

void relay(int sig) {
    int saved_errno = errno;
    if (child_pid > 0) kill(static_cast<pid_t>(child_pid), sig);
    errno = saved_errno;
}

// Passes the quit signals on to the child; a read or poll they interrupt
// returns EINTR.
void install_relays() {
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = relay;
    sigemptyset(&sa.sa_mask);
    for (int sig : relayed_signals) sigaction(sig, &sa, nullptr);
}

// Writes all of text to fd; false when fd takes no more.
bool write_all(int fd, const char* text, size_t len) {
    while (len > 0) {
        ssize_t n = write(fd, text, len);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        text += n;
        len -= static_cast<size_t>(n);
    }
    return true;
}

// Copies what can be read from fd now to standard error; returns the bytes
// copied, 0 at its end, -1 when nothing is there or reading failed.
ssize_t copy_once(int fd) {
    char buf[4096];
    ssize_t n = read(fd, buf, sizeof buf);
    if (n > 0) write_all(STDERR_FILENO, buf, static_cast<size_t>(n));
    return n;
}

// Copies the child's standard error until the child has ended (its pidfd,
// when the kernel has them) or every writer has closed the pipe, then what
// is left in it; true when anything came.
bool copy_messages(int pipe_fd, pid_t pid) {
    int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    struct pollfd fds[2] = {{pipe_fd, POLLIN, 0}, {pidfd, POLLIN, 0}};
    bool said = false, open = true;
    while (open) {
        if (poll(fds, pidfd >= 0 ? 2 : 1, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (fds[0].revents != 0) {
            ssize_t n = copy_once(pipe_fd);
            said = said || n > 0;
            open = n > 0 || (n < 0 && errno == EINTR);
        }
        if (pidfd >= 0 && fds[1].revents != 0) break;
    }
    fcntl(pipe_fd, F_SETFL, fcntl(pipe_fd, F_GETFL) | O_NONBLOCK);
    for (ssize_t n; open && (n = copy_once(pipe_fd)) != 0;) {
        said = said || n > 0;
        open = n > 0;
    }
    if (pidfd >= 0) close(pidfd);
    return said;
}

// The child's status as a shell would give it.
int status_of(int wait_status) {
    if (WIFSIGNALED(wait_status)) return 128 + WTERMSIG(wait_status);
    return WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 1;
}

// A failure worth reading about: any status but 0 and the 128 + signal
// with which the program ends for a quit signal (nothing more to say).
bool failed(int wait_status) {
    if (WIFSIGNALED(wait_status)) return true;
    int code = status_of(wait_status);
    return code != 0 && !(code > 128 && code < 128 + NSIG);
}

// Waits for Enter (or the end of input, or a signal) in the terminal's
// modes from before the program, after dropping the keys typed so far.
void wait_for_enter(const struct termios* modes) {
    if (modes) tcsetattr(STDIN_FILENO, TCSADRAIN, modes);
    tcflush(STDIN_FILENO, TCIFLUSH);
    const char prompt[] = "Press Enter to close.\n";
    write_all(STDERR_FILENO, prompt, sizeof prompt - 1);
    for (char c = 0; c != '\n';)
        if (read(STDIN_FILENO, &c, 1) != 1) return;
}

// The parent's whole part: copies, reaps, holds, ends.
[[noreturn]] void hold(const char* program, pid_t pid, int pipe_fd, const struct termios* modes) {
    child_pid = pid;
    install_relays();
    bool said = copy_messages(pipe_fd, pid);
    int st = 0;
    while (waitpid(pid, &st, 0) < 0 && errno == EINTR) {
    }
    child_pid = 0;
    if (WIFSIGNALED(st))
        std::fprintf(stderr, "%s: ended by signal %d (%s)\n", program, WTERMSIG(st),
                     strsignal(WTERMSIG(st)));
    if (said || failed(st)) wait_for_enter(modes);
    _exit(status_of(st));
}

}  // namespace

void hold_messages(const char* program) {
    if (!isatty(STDIN_FILENO)) return;
    struct termios modes;
    bool have_modes = tcgetattr(STDIN_FILENO, &modes) == 0;
    int p[2];
    if (pipe2(p, O_CLOEXEC) != 0) return;
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid < 0) {
        close(p[0]);
        close(p[1]);
        return;
    }
    if (pid > 0) {
        close(p[1]);
        hold(program, pid, p[0], have_modes ? &modes : nullptr);
    }
    dup2(p[1], STDERR_FILENO);
    close(p[0]);
    close(p[1]);
}

}  // namespace pc::term
