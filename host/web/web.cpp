// web: the browser host of the PC layer.
//
// Realises the console, the keyboard and the tick clock in a page: the cell
// store is drawn on the page's canvas once per idle, and only where cells
// changed; keydown events arrive through kv_key into the keyboard queue;
// the tick clock runs on performance.now() at TIMER_HZ / 65536 ticks per
// second and an idle sleeps (through Asyncify, as emscripten_sleep does)
// until the horizon its caller allows, woken early by a key, so the page
// never polls. While the tab is hidden the clock stands still and the
// speaker is silent, as for a terminal too small to play in.
//
// With the page's record option the run is recorded as it goes
// (host/core/record.h) and each new piece of the recording is handed to the
// page, which keeps it and offers it as a download.
//
// In the page's test mode (clock=sim) the clock moves one tick per idle
// on the host core's stepped clock and keys come from a key script, as on
// the simulator, or from a recording the page put in place, whose checks
// are compared as kvirbel-sim --replay compares them (and whose result
// the program writes as that does); the page is told
// of every tick and every port write, so a test can compare it with the
// simulator tick for tick.
//
// Invariant: the tick clock only moves inside idle; JavaScript calls into
// the program (kv_key) only between its sleeps, never while it runs.
#include "host/web/web.h"

#include <emscripten.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "host/core/key_script.h"
#include "host/core/record.h"
#include "host/core/replay.h"
#include "host/core/tick_clock.h"
#include "host/vga/canvas.h"
#include "host/web/keymap.h"
#include "pc/cp437.h"
#include "pc/machine.h"

// ---- the page's side -------------------------------------------------------

EM_JS(int, page_hidden, (), { return kvirbel.hidden() ? 1 : 0; });
EM_JS(void, page_draw, (const void* pixels, int x, int y, int w, int h),
      { kvirbel.draw(pixels, x, y, w, h); });
EM_JS(void, page_speaker, (int on, int divisor, double seconds, int tick),
      { kvirbel.speaker(on, divisor, seconds, tick); });
EM_JS(void, page_silence, (), { kvirbel.silence(); });
EM_JS(void, page_sim_tick, (int tick), { kvirbel.simTick(tick); });
EM_JS(void, page_port, (int tick, int port, int value), { kvirbel.port(tick, port, value); });
EM_JS(void, page_offer_key, (const char* name, const char* label, int code, int scan),
      { kvirbel.offerKey(UTF8ToString(name), UTF8ToString(label), code, scan); });
EM_JS(void, page_reading_text, (int on), { kvirbel.readingText(on); });
EM_JS(void, page_ended, (int status, int aborted), { kvirbel.ended(status, aborted); });
// Sleeps ms milliseconds (for ever when negative), or less when a key or
// a change of the tab's visibility comes first.
EM_ASYNC_JS(void, page_sleep, (double ms), { await kvirbel.sleep(ms); });
EM_JS(void, page_recorded, (const char* text), { kvirbel.recorded(UTF8ToString(text)); });
EM_JS(double, page_option, (const char* name, double fallback),
      { return kvirbel.option(UTF8ToString(name), fallback); });

namespace pc::web {
namespace {

// The page's clock, performance.now(), in nanoseconds.
int64_t now_ns() { return static_cast<int64_t>(emscripten_get_now() * 1e6); }

// The start of tick t in seconds, as the page's audio clock counts it.
double tick_seconds(int32_t t) { return static_cast<double>(tick_clock::tick_start_ns(t)) / 1e9; }
constexpr int32_t sim_yield_ticks = 200;  // the test mode lets the page breathe this often
const char key_script_path[] = "/kvirbel-keys.txt";   // where the page puts a test's key script
const char recording_path[] = "/kvirbel-replay.rec";  // and a test's recording

recorder* recording_now = nullptr;  // the run's recording, when the page asked for one

// Hands the page what the recording wrote since the last time.
void hand_recording() {
    if (recording_now == nullptr) return;
    std::string text = recording_now->take();
    if (!text.empty()) page_recorded(text.c_str());
}

// Queues a key of the player's, and tells the recording of it.
bool push_recorded(const decoded_key& k) {
    if (!push_decoded(k)) return false;
    if (recording_now != nullptr) recording_now->key_queued(k);
    return true;
}

vga::canvas screen;
uint64_t presented_generation = ~uint64_t{0};
long frames_drawn = 0;
bool told_reading_text = false;

// Draws the changed cells and hands the changed rectangle to the page.
void present() {
    if (screen_generation() == presented_generation) return;
    presented_generation = screen_generation();
    vga::rect r = screen.update(screen_cells());
    if (r.w == 0) return;
    page_draw(screen.pixels(), r.x, r.y, r.w, r.h);
    ++frames_drawn;
}

// Tells the page when the program starts or stops reading text, so it
// offers the soft keyboard only meanwhile.
void follow_reading_text() {
    if (pc::reading_text() == told_reading_text) return;
    told_reading_text = pc::reading_text();
    page_reading_text(told_reading_text ? 1 : 0);
}

// Both of the page's hosts end the same way: the page is told, after what
// the program wrote has gone out, then the machine's own end.
class page_host : public host {
public:
    [[noreturn]] void terminate(int status, bool aborted) override {
        std::fflush(stdout);
        std::fflush(stderr);
        page_ended(status, aborted);
        host::terminate(status, aborted);
    }
};

// ---- the real-time host ------------------------------------------------------

class browser_host final : public page_host, private idle_world {
public:
    int32_t ticks() override { return tick_; }
    void idle() override { idle_until(tick_ + 1); }
    void idle_until(int32_t horizon) override;
    long calendar_time() override;
    void speaker_changed(speaker_state s) override;
    void shutdown(int status, bool aborted) override;
    void start() { clk_.start(now_ns()); }

private:
    int64_t elapsed_ns() override { return clk_.elapsed_ns(now_ns()); }
    bool keys_waiting() override { return pc::keys_waiting() > 0; }
    void sleep(const idle_step& step) override;
    void read_unwatched() override {}  // keys come in between sleeps, never unread
    void follow_visibility();

    tick_clock clk_;
    int32_t tick_ = 0;  // the tick the game sees, read at the end of each idle
    bool ended_ = false;
};

// Freezes the clock and silences the speaker while the tab is hidden; when
// it is shown again, the clock goes on where it stopped and the speaker
// takes up its tone.
void browser_host::follow_visibility() {
    if (!page_hidden()) return;
    clk_.freeze(now_ns());
    page_silence();
    while (page_hidden()) page_sleep(-1);
    clk_.thaw(now_ns());
    speaker_state s = pc::speaker();
    page_speaker(s.on, s.divisor, tick_seconds(tick_), tick_);
}

// Sleeps for the step, in whole milliseconds (at least one); a key or a
// change of the tab's visibility may wake it earlier, and a hidden tab
// stops the clock until it is shown again.
void browser_host::sleep(const idle_step& step) {
    page_sleep(std::max(1.0, std::ceil(static_cast<double>(step.sleep_ns) / 1e6)));
    follow_visibility();
}

long browser_host::calendar_time() {
    long t = static_cast<long>(::time(nullptr));
    if (recording_now != nullptr) recording_now->calendar_time(t);
    return t;
}

// Presents, then idles by the idle rule (host/core/tick_clock.h); the
// recording is told where the idle ended.
void browser_host::idle_until(int32_t horizon) {
    present();
    follow_reading_text();
    follow_visibility();
    int32_t seen = tick_;
    tick_ = run_idle(*this, tick_, horizon);
    if (recording_now == nullptr) return;
    recording_now->idle_ended(seen, horizon, tick_);
    hand_recording();
}

// Each change is stamped with the start of its tick, so the audio clock
// keeps the tune's rhythm however late the page woke within the tick.
void browser_host::speaker_changed(speaker_state s) {
    if (clk_.frozen() || ended_) return;
    page_speaker(s.on, s.divisor, tick_seconds(tick_), tick_);
}

// Silences the speaker. The canvas keeps the screen last presented (the
// goodbye screen, not the blank one that closing the main window puts back
// after its key).
void browser_host::shutdown(int status, bool aborted) {
    (void)aborted;
    if (ended_) return;
    ended_ = true;
    page_silence();
    if (recording_now == nullptr) return;
    recording_now->ended(status);
    hand_recording();
}

// ---- the test mode's host ------------------------------------------------------

class sim_clock_host final : public page_host, private stepped_world {
public:
    sim_clock_host(long time, int32_t max_ticks) : time_(time), max_ticks_(max_ticks) {}
    int32_t ticks() override { return tick(); }
    void idle() override;
    long calendar_time() override { return player_ ? player_->calendar_time() : time_; }
    void port_written(int port, unsigned char value) override { page_port(tick(), port, value); }
    void shutdown(int status, bool aborted) override;
    // Takes the key script's events and queues those of tick 0.
    void start(key_script keys);
    // Plays the recording of p instead, from tick 0.
    void start(player& p);

private:
    void on_tick(int32_t t) override;
    void finish(const std::string& end_line, int status);

    script_keys keys_;
    player* player_ = nullptr;
    bool told_ = false;  // a replay's result is written
    long time_;
    int32_t max_ticks_;
};

void sim_clock_host::start(key_script keys) {
    keys_ = script_keys(std::move(keys));
    keys_.deliver(0);
}

void sim_clock_host::start(player& p) {
    player_ = &p;
    p.on_out_of_step = [this] {
        told_ = true;
        std::printf("%s\n", player_->out_of_step().c_str());
        terminate(3, false);
    };
    p.reach(0);
}

// One tick per idle, or to the end of a recording's late idle; the page
// sees the screen of each tick before that tick's keys are queued, as the
// simulator prints it.
void sim_clock_host::idle() {
    present();
    follow_reading_text();
    int32_t late = player_ ? player_->late_end(tick()) : -1;
    if (late > 0)
        sleep(idle_step{false, tick(), late, 0, false});
    else
        run_idle(*this, tick(), tick() + 1);
}

// A replay's last lines, as the simulator writes them, then the end.
void sim_clock_host::finish(const std::string& end_line, int status) {
    told_ = true;
    std::printf("replay: all %d checks held\n%s\n", player_->checks_held(), end_line.c_str());
    terminate(status, false);
}

void sim_clock_host::shutdown(int status, bool aborted) {
    if (player_ == nullptr || aborted || told_) return;
    player_->program_ended(tick(), status);
    if (told_) return;
    told_ = true;
    std::printf("replay: all %d checks held\nend status=%d tick=%d\n", player_->checks_held(),
                status, tick());
}

void sim_clock_host::on_tick(int32_t t) {
    page_sim_tick(t);
    if (player_ != nullptr && player_->past_end(t))
        finish("end cut tick=" + std::to_string(t - 1), 0);
    if (player_ != nullptr)
        player_->reach(t);
    else
        keys_.deliver(t);
    if (t % sim_yield_ticks == 0) emscripten_sleep(0);
    if (t >= max_ticks_ && player_ != nullptr) finish("end stopped tick=" + std::to_string(t), 0);
    if (t >= max_ticks_) terminate(0, false);
}

// The test mode's key script, if the page put one in place; ends the
// program with the parser's message when it does not parse.
key_script test_keys() {
    key_script keys;
    std::FILE* in = std::fopen(key_script_path, "rb");
    if (!in) return keys;
    std::string error;
    bool ok = parse_key_script(in, keys, error);
    std::fclose(in);
    if (!ok) pc::exit(2, ("key script: " + error + "\n").c_str(), stream::err);
    return keys;
}

// The test mode's recording, if the page put one in place: true with r
// read; ends the program with the reader's message when it does not read.
bool test_recording(pc::recording& r) {
    std::FILE* in = std::fopen(recording_path, "rb");
    if (!in) return false;
    std::string error;
    bool ok = read_recording(in, r, error);
    std::fclose(in);
    if (!ok) pc::exit(2, ("recording: " + error + "\n").c_str(), stream::err);
    return true;
}

}  // namespace

int run(int (*entry)(), const char* version) {
    // A process normally inherits the umask 022; this C library starts with
    // 0777, under which every file the game creates would be unreadable.
    ::umask(022);
    if (page_option("sim", 0) == 0) {
        static recorder rec(version);
        if (page_option("record", 0) != 0) recording_now = &rec;
        static browser_host real;
        set_host(&real);
        reset_machine();
        real.start();
    } else {
        static sim_clock_host sim(static_cast<long>(page_option("time", 0)),
                                  static_cast<int32_t>(page_option("ticks", 100000)));
        set_host(&sim);
        reset_machine();
        static pc::recording r;
        if (test_recording(r)) {
            static player p(std::move(r));
            set_active_player(&p);
            sim.start(p);
        } else {
            sim.start(test_keys());
        }
    }
    pc::exit(entry());
}

void offer_key(const char* name, const char* label, int code, int scan) {
    page_offer_key(name, label, code, scan);
}

recorder* recording() { return recording_now; }

}  // namespace pc::web

// ---- what the page calls ---------------------------------------------------------

// A keydown: queues the PC's codes for it and returns 1 when the game takes
// the key (the page then stops the browser's own action), else 0. Ignored
// in the test mode, whose keys come from its script.
extern "C" EMSCRIPTEN_KEEPALIVE int kv_key(const char* key, const char* code, int ctrl, int alt,
                                           int meta) {
    pc::decoded_key k =
        pc::web::translate_dom_key(key, code, {ctrl != 0, alt != 0, meta != 0}, pc::reading_text());
    if (k.count == 0) return 0;
    if (page_option("sim", 0) == 0) pc::web::push_recorded(k);
    return 1;
}

// An on-screen key or a gamepad's button: queues the codes the PC key
// gives (code, and scan after a 0), as offer_key named them. Returns 1 when
// they were queued, 0 in the test mode (its keys come from its script) or
// when the queue is full.
extern "C" EMSCRIPTEN_KEEPALIVE int kv_press(int code, int scan) {
    if (page_option("sim", 0) != 0) return 0;
    auto byte = [](int c) { return static_cast<unsigned char>(c); };
    return pc::web::push_recorded(code == 0 ? pc::extended_key(byte(scan))
                                            : pc::plain_key(byte(code)))
               ? 1
               : 0;
}

// Frames drawn so far: one per idle in which some cell had changed.
extern "C" EMSCRIPTEN_KEEPALIVE long kv_frames() { return pc::web::frames_drawn; }

// For the page's tests: the cell store (SCREEN_H rows of SCREEN_W cells of
// two bytes) and the tick clock.
extern "C" EMSCRIPTEN_KEEPALIVE const void* kv_cells() { return pc::screen_cells(); }

// For the page's text of the screen: len cells of row (1 to 25) from
// column col (1 to 80) on, as their glyphs in UTF-8 in out, which holds cap
// bytes and is always ended by a zero byte (the text cut short if need
// be). Cells off the screen are blanks. Returns the bytes written.
extern "C" EMSCRIPTEN_KEEPALIVE int kv_row_text(int row, int col, int len, char* out, int cap) {
    int n = 0;
    for (int i = 0; i < len && cap > 0; ++i) {
        char glyph[4];
        int g = pc::cp437_to_utf8(pc::screen_at(col + i, row).ch, glyph);
        if (n + g >= cap) break;
        for (int k = 0; k < g; ++k) out[n++] = glyph[k];
    }
    if (cap > 0) out[n] = 0;
    return n;
}
extern "C" EMSCRIPTEN_KEEPALIVE int kv_ticks() { return pc::clock(); }
