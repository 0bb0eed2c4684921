// MAIN_TCX: the tap of the game's end on its tables, and the reads that
// keep or give what a store holds. Both go through read_score_store over a
// store of their own, so a table is decoded and its entries waiting put in
// exactly as the game's own read does it, whichever store lies below.
#include "app/table_tap.h"

#include <cstring>
#include <vector>

namespace {

const table_tap* installed_tap = nullptr;

// The store a kept read goes through: the installed one, watched.
struct watched {
    const score_store* below;
    table_seen* seen;
};

int read_watched(void* context, const char* name, unsigned char* bytes, size_t cap, long* n) {
    watched& w = *static_cast<watched*>(context);
    int err = w.below->read(w.below->context, name, bytes, cap, n);
    long keep = *n < 0 ? -1 : *n < static_cast<long>(cap) ? *n : static_cast<long>(cap);
    if (keep > static_cast<long>(sizeof w.seen->bytes)) keep = sizeof w.seen->bytes;
    if (err == 0 && keep > 0) std::memcpy(w.seen->bytes, bytes, static_cast<size_t>(keep));
    w.seen->n = err == 0 ? keep : -1;
    return err;
}

int pending_watched(void* context, const char* name, std::vector<score_pending>& out) {
    watched& w = *static_cast<watched*>(context);
    if (w.below->pending == nullptr) return 0;
    int err = w.below->pending(w.below->context, name, out);
    if (err == 0) w.seen->waiting = out;
    return err;
}

int read_given(void* context, const char*, unsigned char* bytes, size_t cap, long* n) {
    const table_seen& seen = *static_cast<const table_seen*>(context);
    *n = seen.n;
    size_t held = seen.n > 0 ? static_cast<size_t>(seen.n) : 0;
    std::memcpy(bytes, seen.bytes, held < cap ? held : cap);
    return 0;
}

int pending_given(void* context, const char*, std::vector<score_pending>& out) {
    out = static_cast<const table_seen*>(context)->waiting;
    return 0;
}

}  // namespace

void use_table_tap(const table_tap* tap) { installed_tap = tap; }

int read_game_table(const char* name, T_SCORE table[5]) {
    if (installed_tap) return installed_tap->read(name, table);
    return read_score_store(*score_store_in_use(), name, table);
}

int save_game_table(const char* name, const T_SCORE* entry, T_SCORE table[5], score_save* info) {
    if (installed_tap) return installed_tap->save(name, entry, table, info);
    return store_score_in(*score_store_in_use(), name, entry, table, cmp_score, info);
}

int read_table_seen(const score_store& store, const char* name, T_SCORE table[5],
                    table_seen& seen) {
    seen = table_seen();
    watched w{&store, &seen};
    score_store view{};
    view.context = &w;
    view.read = read_watched;
    view.pending = pending_watched;
    seen.err = read_score_store(view, name, table);
    if (seen.err != 0) seen.waiting.clear();
    return seen.err;
}

table_seen seen_of(int err, long n, const unsigned char* bytes,
                   const std::vector<std::vector<unsigned char>>& waiting) {
    table_seen seen;
    seen.err = err;
    seen.n = n < 0 ? -1 : n < static_cast<long>(sizeof seen.bytes) ? n : sizeof seen.bytes;
    if (seen.n > 0) std::memcpy(seen.bytes, bytes, static_cast<size_t>(seen.n));
    for (const auto& w : waiting) {
        score_pending entry;
        std::memcpy(entry.record, w.data(),
                    w.size() < pc::SCORE_ENTRY_SIZE ? w.size() : pc::SCORE_ENTRY_SIZE);
        seen.waiting.push_back(entry);
    }
    return seen;
}

int read_table_given(const char* name, const table_seen& seen, T_SCORE table[5]) {
    if (seen.err != 0) return seen.err;
    score_store memory{};
    memory.context = const_cast<table_seen*>(&seen);
    memory.read = read_given;
    memory.pending = pending_given;
    return read_score_store(memory, name, table);
}
