// kvirbel in a browser: the game on the page's canvas, keys and Web Audio,
// the hall-of-fame tables in the browser's storage (in the test mode, files
// of the program's own). A run the page records keeps in its recording
// what each table's read and save gave; a recording the test mode replays
// gives them back from memory.
#include <emscripten.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "app/format.h"
#include "app/keys.h"
#include "app/main_tcx.h"
#include "app/score_table.h"
#include "app/table_tap.h"
#include "host/core/record.h"
#include "host/core/replay.h"
#include "host/files/score_files.h"
#include "host/web/store.h"
#include "host/web/web.h"
#include "pc/cp437.h"
#include "version.h"

namespace {

// The page's on-screen keys are the rows of the one key table.
void offer_keys() {
    for (int i = 0; i < key_count; ++i) {
        const KEY_T& k = key_table[i];
        pc::web::offer_key(k.name, k.label, k.code, k.scan);
    }
}

// The game's end reads a table and the recording keeps what the store gave.
int recorded_read(const char* name, T_SCORE table[5]) {
    table_seen seen;
    int err = read_table_seen(*score_store_in_use(), name, table, seen);
    pc::web::recording()->table_read(name, err, seen.bytes, seen.n);
    for (const score_pending& w : seen.waiting)
        pc::web::recording()->table_waiting(name, w.record, sizeof w.record);
    return err;
}

// The game's end saves a table and the recording keeps the result.
int recorded_save(const char* name, const T_SCORE* entry, T_SCORE table[5], score_save* info) {
    int err = store_score_in(*score_store_in_use(), name, entry, table, cmp_score, info);
    unsigned char bytes[SCORE_FILE_SIZE];
    encode_score_table(table, bytes);
    pc::web::recording()->table_saved(name, err, bytes, sizeof bytes);
    return err;
}

const table_tap recording_tap = {recorded_read, recorded_save};

// A replay's table reads and saves (the test mode's): the recorded ones,
// from memory; the store is never called.
int replayed_read(const char* name, T_SCORE table[5]) {
    const pc::recorded_table* t = pc::active_player()->next_table(name, false);
    table_seen seen;
    if (t != nullptr) seen = seen_of(t->err, t->n, t->bytes.data(), t->waiting);
    return read_table_given(name, seen, table);
}

int replayed_save(const char* name, const T_SCORE* entry, T_SCORE table[5], score_save* info) {
    (void)entry;
    (void)info;
    const pc::recorded_table* t = pc::active_player()->next_table(name, true);
    if (t == nullptr) return 0;
    decode_score_table(t->bytes.data(), SCORE_FILE_SIZE, table);
    return t->err;
}

const table_tap replay_tap = {replayed_read, replayed_save};

int browser_main() {
    offer_keys();
    static const pc::files::score_files files;
    use_score_store(pc::web::page_keeps_tables() ? &pc::web::browser_tables() : &files.store());
    if (pc::web::recording() != nullptr) use_table_tap(&recording_tap);
    if (pc::active_player() != nullptr) use_table_tap(&replay_tap);
    return kvirbel_main();
}

// The five entries of a table, a line each: the name as the report shows
// it, in UTF-8, a tab and the score.
std::string table_lines(const unsigned char* bytes) {
    T_SCORE table[5];
    decode_score_table(bytes, SCORE_FILE_SIZE, table);
    std::string lines;
    for (const T_SCORE& e : table) {
        for (const char* c = e.name; *c != 0; ++c) {
            char glyph[4];
            int len = pc::cp437_to_utf8(static_cast<unsigned char>(shown_name_char(*c)), glyph);
            lines.append(glyph, static_cast<size_t>(len));
        }
        lines += format_text("\t%d\n", e.score);
    }
    return lines;
}

}  // namespace

int main() { return pc::web::run(browser_main, KV_VERSION); }

// ---- what the page calls ---------------------------------------------------------

// The page's look at a file of size bytes it is asked to load as a table
// (bytes holds its first bytes, 60 of them when it has as many). Returns 1
// with the table's entries in out (table_lines), or 0 with why it is no
// table; out, of cap bytes, is always ended by a zero byte, its text cut
// short if need be.
extern "C" EMSCRIPTEN_KEEPALIVE int kv_table_view(const unsigned char* bytes, double size,
                                                  char* out, int cap) {
    size_t n = size < 0 ? 0 : static_cast<size_t>(size);
    std::string fault = score_table_fault(bytes, n);
    std::string text = fault.empty() ? table_lines(bytes) : fault;
    size_t len = std::min(text.size(), static_cast<size_t>(cap > 0 ? cap - 1 : 0));
    if (cap > 0) {
        std::memcpy(out, text.data(), len);
        out[len] = 0;
    }
    return fault.empty() ? 1 : 0;
}
