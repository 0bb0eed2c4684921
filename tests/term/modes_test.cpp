// The strings that take each terminal type into the full-screen mode and
// back: the bytes a full-screen program has always sent it, and, leaving a
// terminal without an alternate screen at the end, a cleared screen with
// the cursor at the top instead of the last picture; coming back from a
// stop, the keypad's application mode that stopping left.
#include <gtest/gtest.h>

#include <string>

#include "host/term/modes.h"

#include <term.h>

namespace {

namespace modes = pc::term::modes;

struct modes_case {
    const char* term;
    std::string entering, resuming, stopping, ending;
};

TEST(Modes, EachTerminalTypeGetsItsOwnStrings) {
    const modes_case cases[] = {
        {"xterm",
         "\033[?1049h\033[22;0;0t\033[1;25r\033(B\033[m\033[4l\033[?7h\033[?1h\033=\033[?25l",
         "\033[?1049h\033[22;0;0t\033[1;25r\033[?25l\033(B\033[m\033[4l\033[?7h\033[?1h\033=\033["
         "H\033[2J",
         "\033[25;1H\033[?12l\033[?25h\033[?1049l\033[23;0;0t\r\033[?1l\033>",
         "\033[25;1H\033[?12l\033[?25h\033[?1049l\033[23;0;0t\r\033[?1l\033>"},
        {"tmux-256color",
         "\033(B\033)0\033[?1049h\033[1;25r\033[m\017\033[4l\033[?1h\033=\033[?25l",
         "\033[?1049h\033[1;25r\033[?25l\033[m\017\033[4l\033[?1h\033=\033[H\033[J",
         "\033[25;1H\033[34h\033[?25h\033[?1049l\r\033[?1l\033>",
         "\033[25;1H\033[34h\033[?25h\033[?1049l\r\033[?1l\033>"},
        // no alternate screen: the end clears
        {"linux", "\033)0\033[1;25r\033[m\017\033[4l\033[?7h\033[?25l\033[?1c",
         "\033[1;25r\033[?25l\033[?1c\033[m\017\033[4l\033[?7h\033[H\033[J",
         "\033[25;1H\033[?25h\033[?0c\r", "\033[H\033[J\033[?25h\033[?0c\r"},
        {"vt100", "\033(B\033)0\033[1;25r\033[m\017\033[?7h\033[?1h\033=",
         "\033[1;25r\033[m\017\033[?7h\033[?1h\033=\033[H\033[J", "\033[25;1H\r\033[?1l\033>",
         "\033[H\033[J\r\033[?1l\033>"},
        // no rendition reset: the character set's end instead
        {"vt52", "\033G\033=", "\033G\033=\033H\033J", "\033Y8 \r\033>", "\033H\033J\r\033>"},
    };
    for (const modes_case& c : cases) {
        int err = 0;
        ASSERT_EQ(setupterm(c.term, -1, &err), 0) << c.term;
        modes::load();
        EXPECT_EQ(modes::entering(25), c.entering) << c.term;
        EXPECT_EQ(modes::resuming(25), c.resuming) << c.term;
        EXPECT_EQ(modes::leaving(25, false), c.stopping) << c.term;
        EXPECT_EQ(modes::leaving(25, true), c.ending) << c.term;
        del_curterm(cur_term);
    }
}

TEST(Modes, TheProgramsModesReadKeysOneByOneAndLeaveTheRestAlone) {
    struct termios shell {};
    shell.c_iflag = ICRNL | IXON | BRKINT | IUTF8;
    shell.c_oflag = OPOST | ONLCR;
    shell.c_cflag = CS8 | CREAD;
    shell.c_lflag = ISIG | ICANON | ECHO | ECHOE | ECHOK | IEXTEN | ECHOCTL | ECHOKE;
    shell.c_cc[VMIN] = 4;
    shell.c_cc[VTIME] = 3;
    shell.c_cc[VINTR] = 3;
    struct termios t = modes::program_modes(shell);
    EXPECT_EQ(t.c_iflag, tcflag_t{IUTF8});
    EXPECT_EQ(t.c_oflag, tcflag_t{OPOST});
    EXPECT_EQ(t.c_cflag, shell.c_cflag);
    EXPECT_EQ(t.c_lflag, tcflag_t{ECHOE | ECHOK | ECHOCTL | ECHOKE});
    EXPECT_EQ(t.c_cc[VMIN], 1);
    EXPECT_EQ(t.c_cc[VTIME], 0);
    EXPECT_EQ(t.c_cc[VINTR], 3);
}

}  // namespace
