// term probe: a tiny program on the terminal front-end for the tests.
//
// Draws the probe pattern, then shows the tick clock and every key code it
// receives. Each code is also appended, one decimal number per line, to the
// file named by KV_PROBE_KEYLOG; its process id goes to KV_PROBE_PIDFILE.
// '~' followed by a letter ends the program in one of its ways: q normal,
// x status -1 with a message, a failed assertion, s SIGSEGV, b abort; or
// t fills row 25's columns 5-74 with text and starts a ticker there (the run
// moves one cell left every 4 ticks; while the screen is held still nothing
// else changes), p holds the screen still (the ticker stops) and writes the
// cell store, one row per line of hex "CCAA" cells, to the file named by
// KV_PROBE_SCREEN; n sounds A4 on the speaker, which plays through the
// sound card when KV_PROBE_SOUND is set (a quiet sink otherwise).
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "host/core/speaker_sink.h"
#include "host/term/term.h"
#include "pc/machine.h"
#include "pc/pc.h"
#include "tests/term/probe_pattern.h"

namespace {

FILE* key_log = nullptr;
int shown_keys = 0;
bool command_next = false;
bool still = false;
bool ticker = false;
bool dump_due = false;

const char ticker_text[] = "Kvirbel probe ticker: every step moves the run one cell left.   ";

void start_ticker() {
    ticker = true;
    pc::textattr(0x08);
    pc::gotoxy(5, 25);
    for (int x = 5; x <= 74; ++x) pc::putch(ticker_text[(x - 5) % (sizeof ticker_text - 1)]);
}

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
    case 't': start_ticker(); break;
    case 'p': still = true, ticker = false, dump_due = true; break;
    case 'n':
        pc::outportb(0x43, 0xB6);
        pc::outportb(0x42, 0x97);
        pc::outportb(0x42, 0x0A);
        pc::outportb(0x61, pc::inportb(0x61) | 3);
        break;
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
    if (still) return;
    pc::textattr(0x0A);
    pc::gotoxy(1 + 3 * (shown_keys % 26), probe::KEYS_ROW);
    pc::cprintf("%02x ", code);
    ++shown_keys;
}

// Moves row 25's columns 5-74 one cell left and brings in the next letter.
void step_ticker(int32_t tick) {
    char row[2 * 70];
    pc::gettext(6, 25, 74, 25, row);
    pc::puttext(5, 25, 73, 25, row);
    pc::gotoxy(74, 25);
    pc::textattr(0x08);
    pc::putch(ticker_text[(70 + tick / 4) % (sizeof ticker_text - 1)]);
}

void dump_screen() {
    dump_due = false;
    const char* name = std::getenv("KV_PROBE_SCREEN");
    FILE* f = name ? std::fopen(name, "w") : nullptr;
    if (!f) return;
    for (int y = 1; y <= 25; ++y) {
        for (int x = 1; x <= 80; ++x)
            std::fprintf(f, "%02x%02x", pc::screen_at(x, y).ch, pc::screen_at(x, y).attr);
        std::fputc('\n', f);
    }
    std::fclose(f);
}

int probe_main() {
    draw_pattern();
    int32_t last = -1;
    for (;;) {
        while (pc::kbhit()) show_key(pc::getch());
        if (dump_due) dump_screen();
        if (ticker && pc::clock() != last && pc::clock() % 4 == 0) step_ticker(pc::clock());
        if (still) {
            last = pc::clock();
            pc::idle();
            continue;
        }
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

int main(int argc, char**) {
    if (const char* f = std::getenv("KV_PROBE_KEYLOG")) key_log = std::fopen(f, "w");
    if (const char* f = std::getenv("KV_PROBE_PIDFILE")) {
        if (FILE* p = std::fopen(f, "w")) {
            std::fprintf(p, "%d\n", static_cast<int>(getpid()));
            std::fclose(p);
        }
    }
    if (argc > 1) {
        std::fprintf(stderr, "term_probe: takes no arguments\n");
        return 2;
    }
    if (int refused = pc::term::check_terminal("term_probe")) return refused;
    return pc::term::run(probe_main,
                         std::getenv("KV_PROBE_SOUND") ? pc::open_sound_card : open_quiet);
}
