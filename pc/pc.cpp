// pc: the in-memory PC shared by every front-end.
//
// All state of the emulated machine lives in the one struct below. Writes
// never leave the 80x25 cells; the cursor is kept on the screen, except that
// a write past the last cell parks it "beyond the end", where further writes
// are dropped. Every change of a cell raises the screen generation and
// stamps its row with it.
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#ifdef KV_LEAK_CHECK
#include <sanitizer/lsan_interface.h>
#endif

#include "pc/decimal.h"
#include "pc/machine.h"

namespace pc {
namespace {

// The quiet default host: one tick per idle, time 0.
class quiet_host final : public host {
public:
    int32_t ticks() override { return tick; }
    void idle() override { ++tick; }
    long calendar_time() override { return 0; }

private:
    int32_t tick = 0;
};

struct machine {
    cell cells[SCREEN_H][SCREEN_W];
    int curx, cury;  // 1-based; cury == SCREEN_H + 1 means past the end
    int attr;
    uint64_t generation;
    uint64_t row_generation[SCREEN_H];  // the generation of each row's latest change

    unsigned char keys[KEY_QUEUE_SIZE];
    int key_head, key_count;
    bool reading_text;

    uint32_t rand_next;

    // timer counter 2 and the speaker gate
    bool latch_high;  // next byte to TIMER_COUNTER2 is the high byte
    uint16_t divisor;
    unsigned char port61;
    speaker_state last_speaker;
};

quiet_host default_host;
host* the_host = &default_host;
machine m;

void clear_screen_cells() {
    for (auto& row : m.cells)
        for (auto& c : row) c = cell{' ', 7};
}

// Raises the generation for a change of rows top..bottom (0-based).
void rows_changed(int top, int bottom) {
    ++m.generation;
    for (int y = top; y <= bottom; ++y) m.row_generation[y] = m.generation;
}

void init_machine() {
    clear_screen_cells();
    m.curx = 1;
    m.cury = 1;
    m.attr = 7;
    rows_changed(0, SCREEN_H - 1);
    m.key_head = 0;
    m.key_count = 0;
    m.reading_text = false;
    m.rand_next = 1;
    m.latch_high = false;
    m.divisor = 0;
    m.port61 = 0;
    m.last_speaker = speaker_state{0, false};
}

struct machine_init {
    machine_init() { init_machine(); }
} machine_init_once;

// Writes one character at the cursor and advances it; keep_attr keeps the
// cell's attribute (the plain standard-output write).
void put_cell(unsigned char c, bool keep_attr) {
    if (m.cury > SCREEN_H) return;
    cell& dst = m.cells[m.cury - 1][m.curx - 1];
    cell next{c, keep_attr ? dst.attr : static_cast<unsigned char>(m.attr)};
    if (dst.ch != next.ch || dst.attr != next.attr) {
        dst = next;
        rows_changed(m.cury - 1, m.cury - 1);
    }
    if (++m.curx > SCREEN_W) {
        m.curx = 1;
        ++m.cury;
    }
}

// ---- formatting ------------------------------------------------------------
//
// The game's formats are few and plain; they are written straight into the
// cells, as vsnprintf would format them. Anything else goes through
// vsnprintf.

constexpr int widest_simple = 999;  // a wider field goes through vsnprintf

// True when fmt holds only literal text, "%%", and %c, %s or %d with at most
// a width (no flags, precision or length).
bool simple_format(const char* fmt) {
    for (const char* p = fmt; *p; ++p) {
        if (*p != '%') continue;
        if (*++p == '%') continue;
        int width = 0;
        for (; *p >= '0' && *p <= '9'; ++p) {
            if (width == 0 && *p == '0') return false;  // the zero flag
            width = width * 10 + (*p - '0');
            if (width > widest_simple) return false;
        }
        if (*p != 'c' && *p != 's' && *p != 'd') return false;
    }
    return true;
}

// Writes len bytes of text right-aligned in a field of width; returns the
// number of cells written.
int put_field(const char* text, size_t len, int width, bool keep_attr) {
    int n = 0;
    for (size_t w = len; w < static_cast<size_t>(width); ++w, ++n) put_cell(' ', keep_attr);
    for (size_t i = 0; i < len; ++i) put_cell(static_cast<unsigned char>(text[i]), keep_attr);
    return n + static_cast<int>(len);
}

// Formats a simple_format fmt into the cells; returns what vsnprintf would.
int write_simple(bool keep_attr, const char* fmt, va_list ap) {
    int n = 0;
    for (const char* p = fmt; *p; ++p) {
        if (*p != '%' || *++p == '%') {
            put_cell(static_cast<unsigned char>(*p), keep_attr);
            ++n;
            continue;
        }
        int width = 0;
        for (; *p >= '0' && *p <= '9'; ++p) width = width * 10 + (*p - '0');
        char buf[DECIMAL_MAX];
        const char* text = buf;
        size_t len = 1;
        if (*p == 'c') {
            buf[0] = static_cast<char>(va_arg(ap, int));
        } else if (*p == 's') {
            text = va_arg(ap, const char*);
            if (text == nullptr) text = "(null)";  // as the C library prints it
            len = std::strlen(text);
        } else {
            len = static_cast<size_t>(put_decimal(buf, va_arg(ap, int)) - buf);
        }
        n += put_field(text, len, width, keep_attr);
    }
    return n;
}

int write_formatted(bool keep_attr, const char* fmt, va_list ap) {
    if (simple_format(fmt)) return write_simple(keep_attr, fmt, ap);
    char small[512];
    va_list copy;
    va_copy(copy, ap);
    int n = vsnprintf(small, sizeof small, fmt, copy);
    va_end(copy);
    if (n < 0) return n;
    const char* text = small;
    char* big = nullptr;
    if (n >= static_cast<int>(sizeof small)) {
        big = static_cast<char*>(std::malloc(static_cast<size_t>(n) + 1));
        if (!big) out_of_memory();
        vsnprintf(big, static_cast<size_t>(n) + 1, fmt, ap);
        text = big;
    }
    for (int i = 0; i < n; ++i) put_cell(static_cast<unsigned char>(text[i]), keep_attr);
    std::free(big);
    return n;
}

bool rect_on_screen(int left, int top, int right, int bottom) {
    return left >= 1 && top >= 1 && right <= SCREEN_W && bottom <= SCREEN_H && left <= right &&
           top <= bottom;
}

void update_speaker() {
    speaker_state s{m.divisor, (m.port61 & 0x03) == 0x03};
    if (s.on != m.last_speaker.on || (s.on && s.divisor != m.last_speaker.divisor)) {
        m.last_speaker = s;
        the_host->speaker_changed(s);
    } else {
        m.last_speaker.divisor = s.divisor;
    }
}

void write_stream(stream where, const char* message) {
    if (!message) return;
    FILE* f = where == stream::err ? stderr : stdout;
    std::fputs(message, f);
    std::fflush(f);
}

}  // namespace

// ---- host ----------------------------------------------------------------

// The program leaves through _exit, which skips the leak checker's exit
// hook; sanitizer builds run the check here instead, so a leak fails the
// run. An abort is not checked: it leaves as abort() would.
void host::terminate(int status, bool aborted) {
    std::fflush(stdout);
    std::fflush(stderr);
#ifdef KV_LEAK_CHECK
    if (!aborted) __lsan_do_leak_check();
#endif
    _exit(aborted ? 134 : (status & 0xFF));
}

void set_host(host* h) { the_host = h ? h : &default_host; }
void reset_machine() { init_machine(); }

// ---- console ---------------------------------------------------------------

void gotoxy(int x, int y) {
    if (x < 1 || x > SCREEN_W || y < 1 || y > SCREEN_H) return;
    m.curx = x;
    m.cury = y;
}

int putch(int c) {
    put_cell(static_cast<unsigned char>(c), false);
    return c;
}

int cprintf(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    int n = write_formatted(false, fmt, ap);
    va_end(ap);
    return n;
}

int write_plain(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    int n = write_formatted(true, fmt, ap);
    va_end(ap);
    return n;
}

void textattr(int attr) { m.attr = attr & 0xFF; }

void textcolor(int c) { m.attr = (m.attr & 0x70) | (c & 0x0F) | (c >= 128 ? 0x80 : 0); }

void gettextinfo(text_info* info) {
    info->attribute = m.attr;
    info->curx = m.cury > SCREEN_H ? SCREEN_W : m.curx;
    info->cury = m.cury > SCREEN_H ? SCREEN_H : m.cury;
}

// A cell is laid out as a rectangle's two bytes, character then attribute,
// so rows are copied whole.
static_assert(sizeof(cell) == 2 && offsetof(cell, ch) == 0 && offsetof(cell, attr) == 1);

int gettext(int left, int top, int right, int bottom, void* buf) {
    if (!rect_on_screen(left, top, right, bottom)) return 0;
    auto* out = static_cast<unsigned char*>(buf);
    size_t row_bytes = sizeof(cell) * static_cast<size_t>(right - left + 1);
    for (int y = top; y <= bottom; ++y, out += row_bytes)
        std::memcpy(out, &m.cells[y - 1][left - 1], row_bytes);
    return 1;
}

// Stamps only the rows whose cells the rectangle changes.
int puttext(int left, int top, int right, int bottom, const void* buf) {
    if (!rect_on_screen(left, top, right, bottom)) return 0;
    const auto* in = static_cast<const unsigned char*>(buf);
    size_t row_bytes = sizeof(cell) * static_cast<size_t>(right - left + 1);
    for (int y = top; y <= bottom; ++y, in += row_bytes) {
        cell* dst = &m.cells[y - 1][left - 1];
        if (std::memcmp(dst, in, row_bytes) == 0) continue;
        std::memcpy(dst, in, row_bytes);
        rows_changed(y - 1, y - 1);
    }
    return 1;
}

const cell* screen_cells() { return &m.cells[0][0]; }

cell screen_at(int x, int y) {
    if (x < 1 || x > SCREEN_W || y < 1 || y > SCREEN_H) return cell{' ', 7};
    return m.cells[y - 1][x - 1];
}

uint64_t screen_generation() { return m.generation; }

const uint64_t* row_generations() { return m.row_generation; }

// ---- keyboard ----------------------------------------------------------------

bool push_key(unsigned char code) {
    if (m.key_count == KEY_QUEUE_SIZE) return false;
    m.keys[(m.key_head + m.key_count) % KEY_QUEUE_SIZE] = code;
    ++m.key_count;
    return true;
}

bool push_extended_key(unsigned char scan) {
    if (m.key_count > KEY_QUEUE_SIZE - 2) return false;
    push_key(0);
    push_key(scan);
    return true;
}

void clear_keys() {
    m.key_head = 0;
    m.key_count = 0;
}

int keys_waiting() { return m.key_count; }

int kbhit() { return m.key_count > 0; }

int getch() {
    while (m.key_count == 0) the_host->idle();
    unsigned char c = m.keys[m.key_head];
    m.key_head = (m.key_head + 1) % KEY_QUEUE_SIZE;
    --m.key_count;
    return c;
}

void set_reading_text(bool on) { m.reading_text = on; }

bool reading_text() { return m.reading_text; }

// ---- time and random numbers ---------------------------------------------------

int32_t clock() { return the_host->ticks(); }
void idle() { the_host->idle(); }
void idle_until(int32_t horizon) { the_host->idle_until(horizon); }
long time() { return the_host->calendar_time(); }

void srand(unsigned seed) { m.rand_next = seed; }

int rand() {
    m.rand_next = m.rand_next * 1103515245u + 12345u;
    return static_cast<int>((m.rand_next / 65536u) % 32768u);
}

// ---- ports -----------------------------------------------------------------------

void outportb(int port, unsigned char value) {
    bool divisor_loaded = false;  // the high byte completed a new divisor
    switch (port) {
    case TIMER_CONTROL:
        // Only counter 2 with low-then-high loading is modelled; any control
        // byte restarts the low/high sequence.
        m.latch_high = false;
        break;
    case TIMER_COUNTER2:
        if (m.latch_high)
            m.divisor = static_cast<uint16_t>((m.divisor & 0x00FF) | (value << 8));
        else
            m.divisor = static_cast<uint16_t>((m.divisor & 0xFF00) | value);
        m.latch_high = !m.latch_high;
        divisor_loaded = !m.latch_high;
        break;
    case SPEAKER_GATE: m.port61 = value; break;
    default: break;
    }
    the_host->port_written(port, value);
    if (divisor_loaded || port == SPEAKER_GATE) update_speaker();
}

unsigned char inportb(int port) {
    if (port == SPEAKER_GATE) return m.port61;
    return 0xFF;
}

speaker_state speaker() { return speaker_state{m.divisor, (m.port61 & 0x03) == 0x03}; }

// ---- leaving ---------------------------------------------------------------------

void exit(int status, const char* message, stream where) {
    the_host->shutdown(status, false);
    write_stream(where, message);
    the_host->terminate(status, false);
    _exit(status & 0xFF);  // a host's terminate never returns; this keeps it so
}

void out_of_memory() { exit(-1, "No memory space left\n"); }

void assert_fail(const char* expr, const char* file, int line) {
    the_host->shutdown(-1, true);
    char text[768];
    std::snprintf(text, sizeof text, "Assertion failed: %s, file %s, line %d\n", expr, file, line);
    write_stream(stream::err, text);
    the_host->terminate(-1, true);
    _exit(134);
}

}  // namespace pc
