// term probe: a tiny program on the terminal front-end for the tests.
//
// Draws the probe pattern, then shows the tick clock and every key code it
// receives. Each code is also appended, one decimal number per line, to the
// file named by KV_PROBE_KEYLOG; its process id goes to KV_PROBE_PIDFILE.
// '~' followed by a letter ends the program in one of its ways: q normal,
// x status -1 with a message, a failed assertion, s SIGSEGV, b abort.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "pc/machine.h"
#include "pc/pc.h"
#include "pc/term.h"
#include "tests/term/probe_pattern.h"

namespace {

FILE* key_log = nullptr;
int shown_keys = 0;
bool command_next = false;

void draw_pattern() {
    for (int y = 1; y <= 25; ++y)
        for (int x = 1; x <= 80; ++x) {
            pc::cell c = probe::pattern_cell(x, y);
            pc::gotoxy(x, y);
            pc::textattr(c.attr);
            pc::putch(c.ch);
        }
}

void command(int code) {
    switch (code) {
    case 'q': pc::exit(0, "probe: bye\n");
    case 'x': pc::exit(-1, "probe: leaving with status -1\n", pc::stream::err);
    case 'a': PC_ASSERT(code == 'b'); break;
    case 's': raise(SIGSEGV); break;
    case 'b': std::abort();
    default: break;
    }
}

void show_key(int code) {
    if (key_log) {
        std::fprintf(key_log, "%d\n", code);
        std::fflush(key_log);
    }
    if (command_next) command(code);
    command_next = code == '~';
    pc::textattr(0x0A);
    pc::gotoxy(1 + 3 * (shown_keys % 26), probe::KEYS_ROW);
    pc::cprintf("%02x ", code);
    ++shown_keys;
}

int probe_main() {
    draw_pattern();
    int32_t last = -1;
    for (;;) {
        while (pc::kbhit()) show_key(pc::getch());
        if (pc::clock() != last) {
            last = pc::clock();
            pc::textattr(0x07);
            pc::gotoxy(1, probe::TICK_ROW);
            pc::cprintf("tick %d ", static_cast<int>(last));
        }
        pc::idle();
    }
}

class quiet_sink final : public pc::speaker_sink {
public:
    void change(pc::speaker_state, double) override {}
    void silence() override {}
};

std::unique_ptr<pc::speaker_sink> open_quiet() { return std::make_unique<quiet_sink>(); }

}  // namespace

int main(int argc, char** argv) {
    if (const char* f = std::getenv("KV_PROBE_KEYLOG")) key_log = std::fopen(f, "w");
    if (const char* f = std::getenv("KV_PROBE_PIDFILE")) {
        if (FILE* p = std::fopen(f, "w")) {
            std::fprintf(p, "%d\n", static_cast<int>(getpid()));
            std::fclose(p);
        }
    }
    return pc::term::run(argc, argv, probe_main, open_quiet);
}
