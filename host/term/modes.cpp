// term modes: the terminal's full-screen mode and the shell's (see modes.h).
//
// Invariant: every string is built from capabilities of the entry loaded
// last, and empty where the terminal lacks what it would change.
#include "host/term/modes.h"

#include "host/term/moves.h"

#include <term.h>

namespace pc::term::modes {
namespace {

struct strings {
    std::string enacs, smcup, rmcup, sgr0, rmacs, rmso, rmul, rmir, smam, rmam, smkx, rmkx;
    std::string civis, cnorm, clear;
    const char* csr = nullptr;
    const char* cup = nullptr;
    bool margins = false;  // the terminal wraps at the right margin
};

strings caps;

// The scrolling region over the whole terminal, or nothing.
std::string whole_region(int rows) {
    return caps.csr ? unpadded(tiparm(caps.csr, 0, rows - 1)) : std::string();
}

// Plain rendition, insert mode off and the margins as terminfo describes
// them: what any full-screen start assumes.
std::string sane_state() {
    std::string s = caps.sgr0.empty() ? caps.rmacs + caps.rmso + caps.rmul : caps.sgr0;
    s += caps.rmir;
    if (!caps.smam.empty() && !caps.rmam.empty()) s += caps.margins ? caps.smam : caps.rmam;
    return s;
}

// The cursor is hidden only where it can be shown again.
std::string hide_cursor() { return caps.cnorm.empty() ? std::string() : caps.civis; }
std::string show_cursor() { return caps.civis.empty() ? std::string() : caps.cnorm; }

}  // namespace

void load() {
    caps = strings{};
    const char* names[] = {"enacs", "smcup", "rmcup", "sgr0", "rmacs", "rmso",  "rmul", "rmir",
                           "smam",  "rmam",  "smkx",  "rmkx", "civis", "cnorm", "clear"};
    std::string* slots[] = {&caps.enacs, &caps.smcup, &caps.rmcup, &caps.sgr0,  &caps.rmacs,
                            &caps.rmso,  &caps.rmul,  &caps.rmir,  &caps.smam,  &caps.rmam,
                            &caps.smkx,  &caps.rmkx,  &caps.civis, &caps.cnorm, &caps.clear};
    for (size_t i = 0; i < sizeof names / sizeof *names; ++i) *slots[i] = cap(names[i]);
    caps.csr = raw_cap("csr");
    caps.cup = raw_cap("cup");
    caps.margins = tigetflag("am") > 0;
}

std::string entering(int rows) {
    return caps.enacs + caps.smcup + whole_region(rows) + sane_state() + caps.smkx + hide_cursor();
}

std::string resuming(int rows) {
    return caps.smcup + whole_region(rows) + hide_cursor() + sane_state() + caps.smkx + caps.clear;
}

std::string leaving(int rows, bool at_end) {
    bool clear = at_end && caps.rmcup.empty() && !caps.clear.empty();
    std::string s;
    if (clear)
        s = caps.clear;
    else if (caps.cup)
        s = unpadded(tiparm(caps.cup, rows - 1, 0));
    return s + show_cursor() + caps.rmcup + "\r" + caps.rmkx;
}

std::string leaving_in_haste() {
    std::string s = caps.sgr0 + caps.cnorm + caps.rmkx + caps.rmcup;
    return caps.rmcup.empty() ? s + caps.clear : s;
}

struct termios program_modes(const struct termios& shell) {
    struct termios t = shell;
    t.c_lflag &= ~static_cast<tcflag_t>(ICANON | ISIG | IEXTEN | ECHO | ECHONL);
    t.c_iflag &= ~static_cast<tcflag_t>(IXON | BRKINT | PARMRK | ICRNL);
    t.c_oflag &= ~static_cast<tcflag_t>(ONLCR);
    if ((t.c_oflag & TABDLY) == TAB3) t.c_oflag &= ~static_cast<tcflag_t>(TABDLY);
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    return t;
}

}  // namespace pc::term::modes
