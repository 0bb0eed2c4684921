// Test support for terminals: see terminal.h.
#include "tests/support/terminal.h"

#include "tests/support/test_support.h"

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

namespace kvtest {

std::string shell_quote(const std::string& s) {
    std::string q = "'";
    // Nothing can be escaped inside single quotes, so a quote closes the word, adds an escaped
    // quote and reopens it: it's becomes 'it'\''s'.
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

std::string shell(const std::string& cmd, int* status) {
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) {
        if (status) *status = -1;
        return out;
    }
    char buf[4096];
    // Appending by count keeps zero bytes in the output, and reading to the end comes before
    // pclose waits for the command.
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    int st = pclose(p);
    if (status) *status = st != -1 && WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return out;
}

bool eventually(const std::function<bool()>& ok, double seconds) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (ok()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Catches a condition that came true during the last sleep, and gives ok one call even when
    // seconds is 0.
    return ok();
}

namespace {

// Together with the process id it keeps socket names apart, both between test processes and
// between terminals of one process.
int terminals_made = 0;  // by this process, for the socket names

}  // namespace

tmux_terminal::tmux_terminal(int w, int h, const std::string& dir, const std::string& command)
    : socket_("kvtest" + std::to_string(getpid()) + "-" + std::to_string(terminals_made++)), h_(h) {
    std::string in_dir = dir.empty() ? "" : " -c " + shell_quote(dir);
    tmux("new-session -d -s t -x " + std::to_string(w) + " -y " + std::to_string(h) + in_dir + " " +
         shell_quote(command));
    // A status line would take one row from the pane, so it goes off before the wait for
    // pane_height to equal h; running out of time there is not reported.
    tmux("set -g status off");
    eventually([&] { return format("#{pane_height}") == std::to_string(h); }, 5);
}

tmux_terminal::~tmux_terminal() { tmux("kill-server"); }

std::string tmux_terminal::tmux(const std::string& args) {
    // Errors are folded into the returned text, so a failed command shows up there and not as a
    // status.
    return shell("tmux -L " + socket_ + " -f /dev/null " + args + " 2>&1");
}

std::string tmux_terminal::format(const std::string& f) {
    std::string s = tmux("display -p -t t " + shell_quote(f));
    while (!s.empty() && s.back() == '\n') s.pop_back();
    return s;
}

// names reaches sh unquoted so that "Up Enter" splits into two keys; a caller must quote special
// characters itself.
void tmux_terminal::keys(const std::string& names) { tmux("send-keys -t t " + names); }

void tmux_terminal::type(const std::string& text) {
    // With -l tmux looks up no key names, so the text "Enter" arrives as five letters.
    tmux("send-keys -t t -l " + shell_quote(text));
}

void tmux_terminal::line(const std::string& text) {
    type(text);
    keys("Enter");
}

std::string tmux_terminal::capture(bool escapes) {
    return tmux(std::string("capture-pane -p -N -t t") + (escapes ? " -e" : ""));
}

std::vector<std::u32string> tmux_terminal::rows() {
    std::vector<std::u32string> out;
    for (const std::string& l : lines_of(capture())) out.push_back(decode_utf8(l));
    // Pads with empty rows or cuts extra ones, so an index below h_ is valid even if the capture
    // came back short.
    out.resize(static_cast<size_t>(h_));
    return out;
}

void tmux_terminal::resize(int w, int h) {
    tmux("resize-window -t t -x " + std::to_string(w) + " -y " + std::to_string(h));
    // rows() sizes its result by h_, so it must follow the window.
    h_ = h;
}

bool tmux_terminal::shows(const std::string& text, double seconds) {
    // Rows are separated by line ends in the capture, so text that wraps onto a second row is not
    // found.
    return eventually([&] { return capture().find(text) != std::string::npos; }, seconds);
}

}  // namespace kvtest
