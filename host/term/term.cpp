// term: the terminal host of the PC layer.
//
// Realises the console, the keyboard and the tick clock on a real terminal:
// checks the terminal, sets its modes with termios and the control strings
// of its terminfo entry (term modes), presents the cell store once per
// idle, reads the keyboard and decodes its bytes into PC key codes, keeps
// the tick clock on monotonic time and gives the terminal back on every way
// out. An idle sleeps up to the horizon its caller allows; one that finds
// nothing to present, no input and no signal costs one ppoll (and one poll
// of the keyboard when it slept without watching it); a key costs one read,
// in a wake of its own when the host was watching for it, and the idle
// still ends only at the next tick boundary. A run_observer installed with
// observe (a recording, a replay) hears of the calendar second, each key
// queued, each drop of the keys and each idle's end; a replay also bounds
// where each idle ends, takes the player's keys, and holds or speeds up the
// clock (the tones then silent). Without one, nothing of this runs.
//
// Invariants: the tick the game sees (ticks since start, frozen time
// excluded) only moves inside idle, at a tick boundary, and is the tick
// clock's (the idle rule in host/core/tick_clock.h); signal handlers only set a
// flag and write to the self-pipe, except the fatal ones, which restore the
// terminal with strings prepared at start and die by the same signal; while
// the screen is in use standard error is /dev/null; nothing waits in the
// standard output stream's buffer (the modes and the screen write to the
// descriptor), so nothing comes out after the terminal has been given back;
// every other way out goes through stop_terminal, the one teardown.
#include "host/term/term.h"
#include "host/term/testing.h"

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <langinfo.h>
#include <optional>
#include <poll.h>
#include <stdio_ext.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "host/core/tick_clock.h"
#include "host/term/glyphs.h"
#include "host/term/keymap.h"
#include "host/term/look.h"
#include "host/term/modes.h"
#include "host/term/moves.h"
#include "host/term/screen.h"
#include "pc/escape.h"
#include "pc/machine.h"

#include <term.h>

namespace pc::term {
namespace {

constexpr int64_t ns_per_s = 1000000000;

// Signals whose default would end the program: each gives the terminal back
// and ends it with 128 + the signal (the real-time ones too, see
// is_quit_signal). They interrupt a write that the terminal does not take.
const int quit_signals[] = {
    SIGINT,    SIGTERM, SIGHUP,  SIGQUIT,   SIGUSR1, SIGUSR2, SIGPIPE, SIGALRM,
    SIGVTALRM, SIGPROF, SIGXCPU, SIGSTKFLT, SIGIO,   SIGPWR,  SIGTRAP, SIGSYS,
};
// Faults: the terminal is restored inside the handler and the signal kills.
const int fatal_signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
// Handled in the main flow; a write they interrupt carries on.
const int event_signals[] = {SIGTSTP, SIGCONT, SIGWINCH};
constexpr int exit_on_hangup = 128 + SIGHUP;

// Everything the terminal host holds, in one place, initialised field by
// field. What start_terminal has done is recorded step by step, and
// stop_terminal undoes exactly that. The signal handlers read only fields
// set before they are installed, and write only got_signal, signal_seen and
// the self-pipe.
struct terminal_state {
    // ---- what the signal handlers may touch
    volatile sig_atomic_t got_signal[NSIG] = {};
    volatile sig_atomic_t signal_seen = 0;  // set with every entry of got_signal
    volatile sig_atomic_t screen_in_use = 0;
    int wake_pipe[2] = {-1, -1};
    int saved_stderr = -1;
    struct termios shell_termios {};
    char restore_text[256] = {};  // leaves the alternate screen, shows the cursor, resets colours
    size_t restore_len = 0;

    // ---- what start_terminal has done
    bool entry_loaded = false;                  // setupterm's entry, freed with del_curterm
    bool handlers_installed = false;            // the signal handlers, over the shell's below
    struct sigaction shell_actions[NSIG] = {};  // what each handled signal did before
    sigset_t shell_mask{};                      // the signal mask before
    int steps_left = -1;  // the host's own tests: steps start_terminal may take; -1: all

    // ---- the main flow's own
    struct termios program_termios {};
    int term_rows = 24;  // the terminal's size as last laid out
    int term_cols = 80;
    const char* program = "program";  // names the program in every message, set by check_terminal
    pc::tick_clock clk;
    int32_t current_tick = 0;  // the tick the game sees, read at the end of each idle
    std::unique_ptr<speaker_sink> (*sink_opener)() = nullptr;
    std::unique_ptr<speaker_sink> sink;
    bool too_small = false;
    key_decoder keyboard;     // the terminal's key sequences, learned at start
    bool hung_up = false;     // the terminal is gone: nothing waits on it any more
    bool output_cut = false;  // a frame was dropped part-way, maybe inside a sequence

    // ---- a recording or a replay beside the game (none: nullptr)
    run_observer* observer = nullptr;
    bool titled = false;     // the terminal's title names the run
    std::string title_sent;  // the title it shows
    // The tick clock runs speed times as fast as real time: clock_ns() is
    // scale_clock_ns at the real scale_real_ns.
    int speed = 1;
    int64_t scale_real_ns = 0;
    int64_t scale_clock_ns = 0;
};

terminal_state tty;

// ---- signals ---------------------------------------------------------------

void on_event_signal(int sig) {
    int saved_errno = errno;
    tty.got_signal[sig] = 1;
    tty.signal_seen = 1;
    if (tty.wake_pipe[1] >= 0) {
        ssize_t ignored = write(tty.wake_pipe[1], "s", 1);
        (void)ignored;
    }
    errno = saved_errno;
}

// Gives the terminal back with async-signal-safe calls only, then lets the
// signal's default action end the process.
void on_fatal_signal(int sig) {
    if (tty.screen_in_use) {
        ssize_t ignored = write(STDOUT_FILENO, tty.restore_text, tty.restore_len);
        (void)ignored;
        tcsetattr(STDIN_FILENO, TCSANOW, &tty.shell_termios);
        if (tty.saved_stderr >= 0) dup2(tty.saved_stderr, STDERR_FILENO);
    }
    signal(sig, SIG_DFL);
    raise(sig);
}

// Sets sig's handler, keeping the action it replaces in old when given.
void set_handler(int sig, void (*handler)(int), int flags, struct sigaction* old = nullptr) {
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = handler;
    sigfillset(&sa.sa_mask);
    sa.sa_flags = flags;
    sigaction(sig, &sa, old);
}

bool is_quit_signal(int sig) {
    if (sig >= SIGRTMIN && sig <= SIGRTMAX) return true;
    return std::find(std::begin(quit_signals), std::end(quit_signals), sig) !=
           std::end(quit_signals);
}

// Every signal this front-end handles, quit signals and real-time ones included.
sigset_t handled_signals() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig = 1; sig < NSIG; ++sig)
        if (is_quit_signal(sig)) sigaddset(&set, sig);
    for (int sig : fatal_signals) sigaddset(&set, sig);
    for (int sig : event_signals) sigaddset(&set, sig);
    return set;
}

// Installs the handlers and unblocks their signals, whatever mask the parent
// left; a file grown past its limit is an error of the write, not a death.
// What each signal did before, and the mask, are kept for remove_handlers.
void install_handlers() {
    auto& old = tty.shell_actions;
    for (int sig = 1; sig < NSIG; ++sig)
        if (is_quit_signal(sig)) set_handler(sig, on_event_signal, 0, &old[sig]);
    for (int sig : event_signals) set_handler(sig, on_event_signal, SA_RESTART, &old[sig]);
    for (int sig : fatal_signals) set_handler(sig, on_fatal_signal, SA_RESETHAND, &old[sig]);
    set_handler(SIGXFSZ, SIG_IGN, 0, &old[SIGXFSZ]);
    sigset_t set = handled_signals();
    sigprocmask(SIG_UNBLOCK, &set, &tty.shell_mask);
}

// Puts back every action and the mask that install_handlers replaced.
void remove_handlers() {
    sigset_t set = handled_signals();
    sigaddset(&set, SIGXFSZ);
    for (int sig = 1; sig < NSIG; ++sig)
        if (sigismember(&set, sig) == 1) sigaction(sig, &tty.shell_actions[sig], nullptr);
    sigprocmask(SIG_SETMASK, &tty.shell_mask, nullptr);
}

bool quit_pending() {
    for (int sig = 1; sig < NSIG; ++sig)
        if (tty.got_signal[sig] && is_quit_signal(sig)) return true;
    return false;
}

void drain_wake_pipe() {
    char buf[64];
    while (read(tty.wake_pipe[0], buf, sizeof buf) > 0) {
    }
}

void close_wake_pipe() {
    for (int& fd : tty.wake_pipe) {
        if (fd >= 0) close(fd);
        fd = -1;
    }
}

bool open_wake_pipe() {
    if (pipe(tty.wake_pipe) != 0) return false;
    for (int fd : tty.wake_pipe) {
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
        fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    return true;
}

// ---- the tick clock -----------------------------------------------------------

int64_t now_ns() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * ns_per_s + ts.tv_nsec;
}

// The time the tick clock runs on: real time, sped up in a replay.
int64_t clock_ns() { return tty.scale_clock_ns + (now_ns() - tty.scale_real_ns) * tty.speed; }

int64_t elapsed_ns() { return tty.clk.elapsed_ns(clock_ns()); }

double seconds_at(int64_t ns) { return static_cast<double>(ns) / ns_per_s; }

double elapsed_seconds() { return seconds_at(elapsed_ns()); }

// Stops the tick clock and silences the speaker; no-op when stopped.
void freeze() {
    if (tty.clk.freeze(clock_ns()) && tty.sink) tty.sink->silence();
}

// Restarts the tick clock where it stopped and resumes the speaker's tone.
void thaw() {
    if (tty.clk.thaw(clock_ns()) && tty.sink && tty.speed == 1)
        tty.sink->change(pc::speaker(), elapsed_seconds());
}

// Stops the clock while the screen does not fit or the observer holds it,
// else lets it run.
void settle_clock() {
    if (tty.too_small || (tty.observer && tty.observer->holds_clock()))
        freeze();
    else
        thaw();
}

// Follows the observer's speed: the clock goes on from where it stands, and
// the tones are silenced above 1 and take up the speaker's state again at 1.
void follow_speed() {
    int speed = tty.observer ? tty.observer->speed() : 1;
    if (speed == tty.speed) return;
    tty.scale_clock_ns = clock_ns();
    tty.scale_real_ns = now_ns();
    tty.speed = speed;
    if (!tty.sink || tty.clk.frozen()) return;
    if (speed > 1)
        tty.sink->silence();
    else
        tty.sink->change(pc::speaker(), elapsed_seconds());
}

// ---- the terminal ----------------------------------------------------------------

// Prepares what a fatal signal sends to give the terminal back.
void prepare_restore_text() {
    std::string text = modes::leaving_in_haste();
    tty.restore_len = std::min(text.size(), sizeof tty.restore_text);
    std::memcpy(tty.restore_text, text.data(), tty.restore_len);
}

// Teaches the key decoder the terminal's own key strings, then those of
// both cursor modes that terminfo may omit.
void learn_keys() {
    for (const known_key* k = terminfo_keys; k->name; ++k)
        if (const char* s = raw_cap(k->name)) tty.keyboard.learn(s, k->key);
    for (const known_key* k = extra_keys; k->name; ++k) tty.keyboard.learn(k->name, k->key);
}

void terminal_size(int& rows, int& cols) {
    struct winsize ws;
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
        rows = ws.ws_row;
        cols = ws.ws_col;
    } else {
        rows = tigetnum("lines") > 0 ? tigetnum("lines") : 24;
        cols = tigetnum("cols") > 0 ? tigetnum("cols") : 80;
    }
}

// Lays the screen out for the terminal's present size; freezes the game
// while it is too small, resumes it (fully repainted) when it fits.
void follow_size() {
    terminal_size(tty.term_rows, tty.term_cols);
    tty.too_small = !screen::relayout(tty.term_rows, tty.term_cols);
    if (tty.too_small && !(tty.observer && tty.observer->gives_keys())) {
        clear_keys();
        if (tty.observer) tty.observer->keys_cleared();
    }
    settle_clock();
}

// Points standard error at /dev/null, keeping the old one for
// restore_stderr; false, with no descriptor left open but the kept one,
// when either cannot be opened.
bool redirect_stderr() {
    tty.saved_stderr = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    int null_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (tty.saved_stderr < 0 || null_fd < 0) {
        if (null_fd >= 0) close(null_fd);
        return false;
    }
    dup2(null_fd, STDERR_FILENO);
    close(null_fd);
    return true;
}

void restore_stderr() {
    if (tty.saved_stderr < 0) return;
    dup2(tty.saved_stderr, STDERR_FILENO);
    close(tty.saved_stderr);
    tty.saved_stderr = -1;
}

// Writes text while the terminal takes it within deadline_ms; gives up
// silently otherwise (there is nobody left to tell).
void write_within(const char* text, size_t len, int deadline_ms) {
    int64_t end = now_ns() + deadline_ms * (ns_per_s / 1000);
    while (len > 0) {
        int left_ms = static_cast<int>((end - now_ns()) / (ns_per_s / 1000));
        struct pollfd p {
            STDOUT_FILENO, POLLOUT, 0
        };
        if (left_ms <= 0 || poll(&p, 1, left_ms) != 1 || p.revents != POLLOUT) return;
        ssize_t n = write(STDOUT_FILENO, text, len);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        text += n;
        len -= static_cast<size_t>(n);
    }
}

// Writes text whole to the terminal, waiting for it up to a few seconds
// (a terminal that takes nothing for that long is given up).
void send(const std::string& text) { write_within(text.data(), text.size(), 5000); }

// Names the run in the terminal's title, when the observer gives one and
// the terminal has a title (a status line in terminfo's words); sends it
// again only when it changed.
void show_title() {
    const char* to = raw_cap("tsl");
    const char* from = raw_cap("fsl");
    std::string title = tty.observer ? tty.observer->title() : "";
    if (title.empty() || tigetflag(const_cast<char*>("hs")) <= 0 || !to || !from) return;
    if (tty.titled && title == tty.title_sent) return;
    send(to + title + from);
    tty.titled = true;
    tty.title_sent = title;
}

// Gives the terminal back to the shell: the cursor on the bottom line, or,
// at the end of the program, a terminal without an alternate screen cleared.
void leave_full_screen(bool at_end) {
    screen::leave();
    send(modes::leaving(tty.term_rows, at_end));
    tcsetattr(STDIN_FILENO, TCSADRAIN, &tty.shell_termios);
}

// Sets the program's modes and enters the full-screen mode, which the
// teardown then gives back (screen_in_use); false, nothing done, when the
// modes cannot be set.
bool enter_full_screen() {
    tty.program_termios = modes::program_modes(tty.shell_termios);
    if (tcsetattr(STDIN_FILENO, TCSADRAIN, &tty.program_termios) != 0) return false;
    tty.screen_in_use = 1;
    terminal_size(tty.term_rows, tty.term_cols);
    send(modes::entering(tty.term_rows));
    learn_keys();
    return true;
}

// What a frame's write does when the terminal balks: a quit signal or a
// terminal that is gone drops the rest of the frame; anything else retries.
bool give_up_writing(int err) {
    if (err != 0 && err != EINTR && err != EAGAIN) tty.hung_up = true;
    bool drop = tty.hung_up || quit_pending();
    if (drop) tty.output_cut = true;
    return drop;
}

// True when the terminal is there and takes output now.
bool terminal_takes_output() {
    struct pollfd p {
        STDOUT_FILENO, POLLOUT, 0
    };
    return !tty.hung_up && poll(&p, 1, 0) == 1 && p.revents == POLLOUT;
}

// Gives back a terminal that stopped taking output or is gone, without
// waiting on it: its unsent output is dropped, a cancel ends any escape
// sequence cut short, the restore strings go out if there is room within a
// moment, and the shell's modes come back at once.
void abandon_terminal() {
    tcflush(STDOUT_FILENO, TCOFLUSH);
    write_within("\x18", 1, 200);
    write_within(tty.restore_text, tty.restore_len, 200);
    tcsetattr(STDIN_FILENO, TCSANOW, &tty.shell_termios);
}

// Gives the screen back: in order when the terminal takes output, abandoned
// when it does not; afterwards nothing more is written to it.
void give_back_screen() {
    if (!terminal_takes_output()) {
        __fpurge(stdout);
        abandon_terminal();
    } else {
        std::fflush(stdout);
        if (tty.output_cut) write_within("\x18", 1, 200);
        const char* untitle = raw_cap("dsl");
        if (tty.titled && untitle) send(untitle);
        leave_full_screen(true);
    }
}

// The one teardown: undoes whatever start_terminal has done, last step
// first, and is safe to call at any point and more than once. At the
// program's end (ending) the signal handlers stay until the process exits,
// so that a signal or a broken pipe while the last messages are written
// cannot end it with another status; terminfo's entry and the self-pipe go
// with the process.
void stop_terminal(bool ending) {
    if (tty.screen_in_use) {
        tty.screen_in_use = 0;
        give_back_screen();
    }
    restore_stderr();
    if (ending) return;
    if (tty.handlers_installed) remove_handlers();
    tty.handlers_installed = false;
    if (tty.entry_loaded) del_curterm(cur_term);
    tty.entry_loaded = false;
    close_wake_pipe();
}

// Whether start_terminal may take its next step: always, but for the
// host's own tests, which make one step fail (steps_left).
bool step_allowed() { return tty.steps_left < 0 || tty.steps_left-- > 0; }

// Installs the signal handlers and prepares what they and the screen's
// writes need.
bool take_signals() {
    install_handlers();
    tty.handlers_installed = true;
    modes::load();
    prepare_restore_text();
    screen::set_write_trouble(give_up_writing);
    return true;
}

// Starts the screen in the locale's character set: UTF-8, or one byte a
// character, whose own characters then stand in for the glyphs it has. A
// Linux console reads UTF-8 or not by its own mode, whatever the locale,
// and draws only what its font has.
bool start_screen() {
    bool locale_utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    std::optional<console_font> console = read_console_font(STDOUT_FILENO);
    const console_font* font = console ? &*console : nullptr;
    bool utf8 = sends_utf8(locale_utf8, font);
    use_locale_glyphs(utf8 || locale_utf8 ? locale_glyphs{} : glyphs_of_locale());
    return screen::start(utf8, font);
}

// Starts the full-screen mode step by step, each step recording what it
// did; when one fails, stop_terminal undoes those done and false is
// returned. The screen needs a terminal that can place the cursor.
bool start_terminal() {
    int err = 0;
    bool ok = step_allowed() && tcgetattr(STDIN_FILENO, &tty.shell_termios) == 0;
    ok = ok && step_allowed() && open_wake_pipe();
    ok = ok && step_allowed() && (tty.entry_loaded = setupterm(nullptr, STDOUT_FILENO, &err) == 0);
    ok = ok && step_allowed() && take_signals();
    ok = ok && step_allowed() && enter_full_screen();
    ok = ok && step_allowed() && start_screen();
    ok = ok && step_allowed() && redirect_stderr();
    if (!ok) {
        stop_terminal(false);
        return false;
    }
    follow_size();
    show_title();
    return true;
}

// ---- events ------------------------------------------------------------------------

// Gives the terminal back, stops until continued, then repaints everything;
// the stopped time does not count on the tick clock.
void suspend() {
    freeze();
    leave_full_screen(false);
    signal(SIGTSTP, SIG_DFL);
    kill(0, SIGTSTP);  // the whole job stops, as the terminal's own Ctrl-Z would do
    set_handler(SIGTSTP, on_event_signal, SA_RESTART);
    tty.got_signal[SIGTSTP] = 0;
    tty.got_signal[SIGCONT] = 0;
    tcsetattr(STDIN_FILENO, TCSADRAIN, &tty.program_termios);
    terminal_size(tty.term_rows, tty.term_cols);
    send(modes::resuming(tty.term_rows));
    follow_size();
}

// Ends the program for a terminal that has gone away.
[[noreturn]] void hang_up() {
    tty.hung_up = true;
    pc::exit(exit_on_hangup);
}

void handle_signals() {
    if (!tty.signal_seen) return;
    tty.signal_seen = 0;
    for (int sig = 1; sig < NSIG; ++sig)
        if (tty.got_signal[sig] && is_quit_signal(sig)) pc::exit(128 + sig);
    if (tty.got_signal[SIGTSTP]) {
        tty.got_signal[SIGTSTP] = 0;
        suspend();
    }
    if (tty.got_signal[SIGWINCH] || tty.got_signal[SIGCONT]) {
        tty.got_signal[SIGWINCH] = 0;
        tty.got_signal[SIGCONT] = 0;
        follow_size();
    }
}

void handle_key(const key_result& k) {
    switch (k.action) {
    case key_action::keys:
        if (tty.too_small) break;
        if (tty.observer && tty.observer->take_key(k.key)) {
            settle_clock();
            follow_speed();
            if (tty.titled && !tty.clk.frozen()) show_title();
        } else if (push_decoded(k.key) && tty.observer) {
            tty.observer->key_queued(k.key);
        }
        break;
    case key_action::interrupt: pc::exit(128 + SIGINT);
    case key_action::quit: pc::exit(128 + SIGQUIT);
    case key_action::suspend: suspend(); break;
    case key_action::none: break;
    }
}

// True when input comes within ms milliseconds.
bool input_within(int ms) {
    struct pollfd fd {
        STDIN_FILENO, POLLIN, 0
    };
    return poll(&fd, 1, ms) > 0;
}

// Reads what the terminal has sent, in one read, and queues its keys; the
// rest of a sequence cut short is waited for a moment (as long as a
// terminal may take between its bytes), then the bytes are taken as they
// stand. The end of input or a read error is a hang-up.
void read_keys() {
    constexpr int sequence_wait_ms = 25;
    char buf[4096];
    for (;;) {
        ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
        if (n <= 0) hang_up();
        tty.keyboard.feed(buf, static_cast<size_t>(n));
        key_result k;
        while (tty.keyboard.next(k)) handle_key(k);
        if (!tty.keyboard.waiting()) return;
        if (!input_within(sequence_wait_ms)) break;
    }
    tty.keyboard.give_up_waiting();
    key_result k;
    while (tty.keyboard.next(k)) handle_key(k);
}

// Handles what the terminal's input reported in revents.
void handle_input(short revents) {
    if (revents & (POLLHUP | POLLERR | POLLNVAL)) hang_up();
    read_keys();
}

// Sleeps until a signal, input when keys is true, or timeout_ns passes
// (forever when negative), then handles what arrived; a plain timeout costs
// no further system call.
void wait_for_events(int64_t timeout_ns, bool keys) {
    struct pollfd fds[2] = {{tty.wake_pipe[0], POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    struct timespec ts {
        static_cast<time_t>(timeout_ns / ns_per_s), static_cast<long>(timeout_ns % ns_per_s)
    };
    nfds_t watched = keys ? 2 : 1;
    if (ppoll(fds, watched, timeout_ns < 0 ? nullptr : &ts, nullptr) <= 0) return;
    if (fds[0].revents != 0) {
        drain_wake_pipe();
        handle_signals();
    }
    if (keys && fds[1].revents != 0) handle_input(fds[1].revents);
}

// Reads what queued in the terminal's input while it was not watched.
void read_queued_input() {
    struct pollfd fd {
        STDIN_FILENO, POLLIN, 0
    };
    if (poll(&fd, 1, 0) > 0) handle_input(fd.revents);
}

// Presents the screen; a terminal found gone while writing ends the program,
// a quit signal that cut the frame short is handled at once.
void present() {
    screen::present();
    if (tty.hung_up) hang_up();
    handle_signals();
}

// Opens the speaker's sink once the first screen is out, so that the sound
// card's set-up never delays it.
void open_sink_once() {
    if (tty.sink || tty.sink_opener == nullptr) return;
    tty.sink = tty.sink_opener();
    tty.sink_opener = nullptr;
    if (tty.sink && !tty.clk.frozen()) tty.sink->change(pc::speaker(), elapsed_seconds());
}

// ---- the host --------------------------------------------------------------------------

class terminal_host final : public host {
public:
    int32_t ticks() override { return tty.current_tick; }
    void idle() override;
    void idle_until(int32_t horizon) override;
    long calendar_time() override {
        long real = static_cast<long>(::time(nullptr));
        return tty.observer ? tty.observer->calendar_time(real) : real;
    }
    // A change is stamped with the present moment, which lies in the tick
    // the game is in: an idle never ends before its boundary.
    void speaker_changed(speaker_state s) override {
        if (!tty.sink || tty.clk.frozen() || tty.speed > 1) return;
        tty.sink->change(s, elapsed_seconds());
    }
    void shutdown(int status, bool aborted) override;
    [[noreturn]] void terminate(int status, bool aborted) override {
        if (tty.observer && !aborted) status = tty.observer->exit_status(status);
        host::terminate(status, aborted);
    }
};

void terminal_host::idle() { idle_until(tty.current_tick + 1); }

// The sleep the sound card allows before it needs feeding again, given that
// the game makes no change before tick hold; INT64_MAX when it needs none.
int64_t sound_wait_ns(int64_t now, int32_t hold) {
    if (!tty.sink || tty.clk.frozen()) return INT64_MAX;
    double due = tty.sink->feed(seconds_at(now), seconds_at(pc::tick_clock::tick_start_ns(hold)));
    if (!(due < static_cast<double>(INT64_MAX / ns_per_s))) return INT64_MAX;
    return std::max<int64_t>(static_cast<int64_t>(due * ns_per_s) - now, ns_per_s / 1000);
}

// The terminal's time and keyboard for the idle rule.
class terminal_world final : public pc::idle_world {
public:
    int64_t elapsed_ns() override { return term::elapsed_ns(); }
    bool keys_waiting() override { return pc::keys_waiting() > 0; }
    // Sleeps for the step, or less when the sound card needs feeding; a
    // resize or a return from a stop is presented at once.
    void sleep(const pc::idle_step& step) override {
        int64_t now = term::elapsed_ns();
        int64_t wait = std::min(step.sleep_ns, sound_wait_ns(now, step.until));
        wait_for_events(wait == INT64_MAX ? wait : wait / tty.speed, step.watch_keys);
        while (tty.clk.frozen()) {
            if (tty.titled) show_title();  // held where the game now waits
            wait_for_events(-1, true);
        }
        present();
    }
    void read_unwatched() override { read_queued_input(); }
};

// Presents, then idles by the idle rule (host/core/tick_clock.h): the game's tick
// moves only at tick boundaries, so every key is seen at the first poll
// after it was typed, with all keys typed before that poll.
void terminal_host::idle_until(int32_t horizon) {
    present();
    open_sink_once();
    terminal_world world;
    int32_t seen = tty.current_tick;
    if (!tty.observer) {
        tty.current_tick = pc::run_idle(world, seen, horizon);
        return;
    }
    int32_t least = seen + 1, most = INT32_MAX;
    tty.observer->idle_span(seen, horizon, least, most);
    int32_t t = pc::run_idle(world, seen, std::min(horizon, most));
    while (t < least) t = pc::run_idle(world, t, least);
    tty.current_tick = std::min(t, most);
    tty.observer->idle_ended(seen, horizon, tty.current_tick);
}

// Silences the speaker and gives the terminal back; then, once, says on
// standard error why there was no sound, if tones were asked for and none
// could be played, and closes the sound.
void terminal_host::shutdown(int status, bool aborted) {
    (void)aborted;
    if (tty.sink) tty.sink->silence();
    static bool told = false;
    if (tty.observer && !told) tty.observer->ended(status);
    stop_terminal(true);
    if (told) return;
    told = true;
    std::string why = tty.sink ? tty.sink->trouble() : "";
    tty.sink.reset();  // the sound lets go of everything it holds, within a bound
    if (!why.empty()) std::fprintf(stderr, "%s: no sound: %s\n", tty.program, why.c_str());
    std::string said = tty.observer ? tty.observer->after_game() : "";
    if (!said.empty()) std::fputs(said.c_str(), stderr);
}

// ---- start-up ----------------------------------------------------------------------------

// TERM as messages show it: escaped, so no byte of it reaches the terminal
// as a control, and cut, so a long one keeps its line short.
std::string shown_term(const char* name) { return pc::quoted(name, 40); }

// True when terminfo finds the entry the way forward names; ncurses
// reports a name it cannot look up (a slash, too long) as a missing
// database too.
bool database_found() {
    int err = 0;
    if (setupterm("xterm-256color", STDOUT_FILENO, &err) != 0) return false;
    del_curterm(cur_term);
    return true;
}

// Says that terminfo does not know TERM (or has no database at all), with
// a way forward on a line of its own.
void tell_unknown(const char* name) {
    if (!database_found()) {
        std::fprintf(stderr,
                     "%s: terminal type %s is unknown (no terminfo database found)\n"
                     "%s: install Debian's ncurses-base, or set TERMINFO to a terminfo folder\n",
                     tty.program, shown_term(name).c_str(), tty.program);
        return;
    }
    std::fprintf(stderr,
                 "%s: terminal type %s is unknown to terminfo\n"
                 "%s: try TERM=xterm-256color, or install the type's entry (Debian's "
                 "ncurses-term, kitty-terminfo or foot-terminfo)\n",
                 tty.program, shown_term(name).c_str(), tty.program);
}

// Checks that TERM names a terminal terminfo knows and whose cursor can be
// placed, without touching it.
bool terminal_known() {
    const char* name = std::getenv("TERM");
    if (name == nullptr || *name == '\0') {
        std::fprintf(stderr, "%s: TERM is not set; set it to your terminal's type\n", tty.program);
        return false;
    }
    int err = 0;
    if (setupterm(name, STDOUT_FILENO, &err) != 0) {
        tell_unknown(name);
        return false;
    }
    bool addressable = raw_cap("cup") != nullptr;
    del_curterm(cur_term);
    if (!addressable)
        std::fprintf(stderr, "%s: terminal %s cannot place the cursor\n", tty.program,
                     shown_term(name).c_str());
    return addressable;
}

}  // namespace

int check_terminal(const char* name) {
    tty.program = name;
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
        std::fprintf(stderr, "%s: needs a terminal (standard input and output)\n", tty.program);
        return 1;
    }
    // Only the character set follows the environment: number formats stay
    // the PC's own.
    std::setlocale(LC_CTYPE, "");
    return terminal_known() ? 0 : 1;
}

void observe(run_observer* o) { tty.observer = o; }

namespace testing {

bool start_failing_at(int fail_at) {
    tty.steps_left = fail_at;
    bool started = start_terminal();
    tty.steps_left = -1;
    if (started) stop_terminal(false);
    return started;
}

}  // namespace testing

int run(int (*entry)(), std::unique_ptr<speaker_sink> (*open_sink)()) {
    tty.sink_opener = open_sink;
    tty.clk.start(clock_ns());
    static terminal_host host;
    set_host(&host);
    reset_machine();
    if (tty.observer) tty.observer->started();
    if (!start_terminal()) {
        set_host(nullptr);
        std::fprintf(stderr, "%s: cannot start the terminal\n", tty.program);
        return 1;
    }
    pc::exit(entry());
}

}  // namespace pc::term
