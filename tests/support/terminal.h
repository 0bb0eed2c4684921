// Test support for tests that drive a real terminal: shell commands, waiting
// for what a program shows, and a tmux terminal of its own (its captures are
// UTF-8: decode_utf8 and lines_of in test_support.h read them).
//
// Every terminal runs on a tmux server of its own (a private socket, no
// configuration file, no status line), so tests never see each other's or
// the user's sessions, and the server goes with the object.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace kvtest {

// s as one word for sh, whatever bytes it holds.
std::string shell_quote(const std::string& s);

// Runs cmd with sh and returns what it writes on its standard output; status,
// if given, receives its exit status (-1 when it did not exit normally).
std::string shell(const std::string& cmd, int* status = nullptr);

// Polls ok every 20 ms until it holds or seconds have passed; returns
// whether it held (asking once more at the end).
bool eventually(const std::function<bool()>& ok, double seconds);

// One terminal of w x h cells: a tmux server of its own with one session
// "t" running command (a bash without start-up files unless told) in dir
// (the current directory if empty). The constructor returns once the pane
// has its size; the destructor ends the server and all it runs.
class tmux_terminal {
public:
    tmux_terminal(int w, int h, const std::string& dir = "",
                  const std::string& command = "bash --norc --noprofile");
    ~tmux_terminal();
    tmux_terminal(const tmux_terminal&) = delete;
    tmux_terminal& operator=(const tmux_terminal&) = delete;

    // Runs one tmux command on this server; returns its output and errors.
    std::string tmux(const std::string& args);
    // A format such as "#{alternate_on}" of the pane, without the line end.
    std::string format(const std::string& f);
    // Key names as send-keys takes them ("Up Enter", "-l text", "-H 1b").
    void keys(const std::string& names);
    // Text typed literally.
    void type(const std::string& text);
    // Text typed literally, then Enter.
    void line(const std::string& text);
    // The pane's screen, one line per row with trailing blanks kept; with
    // escapes, its colours and attributes as SGR sequences.
    std::string capture(bool escapes = false);
    // The rows of the screen as code points, as many as the pane is high.
    std::vector<std::u32string> rows();
    void resize(int w, int h);
    // Waits up to seconds for text to stand on the screen.
    bool shows(const std::string& text, double seconds);

private:
    std::string socket_;
    int h_;
};

}  // namespace kvtest
