// web: the page's calls for the hall-of-fame tables kept in the browser's
// storage, and the game's store over them; the records themselves are the
// page's (page.js, kvirbel.tables and kvirbel.waiting).
#include "host/web/store.h"

#include <emscripten.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

EM_JS(int, page_keeps_tables_js, (), { return kvirbel.tables.kept() ? 1 : 0; });
EM_ASYNC_JS(int, page_lock_table, (const char* name),
            { return await kvirbel.tables.lock(UTF8ToString(name)); });
EM_JS(void, page_unlock_table, (const char* name), { kvirbel.tables.unlock(UTF8ToString(name)); });
EM_ASYNC_JS(int, page_read_table, (const char* name, unsigned char* bytes, int cap, long* n),
            { return await kvirbel.tables.read(UTF8ToString(name), bytes, cap, n); });
EM_ASYNC_JS(int, page_replace_table,
            (const char* name, const unsigned char* old, long old_n, const unsigned char* bytes,
             int n),
            { return await kvirbel.tables.replace(UTF8ToString(name), old, old_n, bytes, n); });
EM_JS(void, page_begin_save, (const char* name), { kvirbel.waiting.begin(UTF8ToString(name)); });
EM_JS(void, page_end_save, (), { kvirbel.waiting.end(); });
EM_ASYNC_JS(int, page_park_entry, (const char* name, const unsigned char* record),
            { return await kvirbel.waiting.park(UTF8ToString(name), record); });
EM_ASYNC_JS(int, page_pending_entries, (const char* name, unsigned char* out, int cap, long* count),
            { return await kvirbel.waiting.pending(UTF8ToString(name), out, cap, count); });
EM_ASYNC_JS(int, page_retire_entries, (const char* name),
            { return await kvirbel.waiting.retire(UTF8ToString(name)); });

namespace pc::web {
namespace {

// An entry waiting as the page writes it (waiting.js's writeEntry): when it
// was made (milliseconds of the calendar, a little-endian double), the
// entry as a record of the table, then its id ended by a zero byte.
constexpr size_t entry_size = 64, record_at = 8, id_at = record_at + SCORE_ENTRY_SIZE;

// The page answers with the enumerators' numbers; anything else is a failure.
stored answer(int code) {
    if (code < 0 || code > static_cast<int>(stored::failed)) return stored::failed;
    return static_cast<stored>(code);
}

// The page's answer as the store's result.
int result(stored s) {
    switch (s) {
    case stored::ok: return 0;
    case stored::changed: return SCORE_CHANGED;
    case stored::refused: return EACCES;
    case stored::full: return ENOSPC;
    case stored::busy: return SCORE_BUSY;
    case stored::damaged: return SCORE_DAMAGED;
    case stored::no_lock: return ENOSYS;
    case stored::failed: break;
    }
    return EIO;
}

// The save goes on whatever the lock gave: a lock another tab held for a
// second (a tab frozen inside its save holds it for good) or no lock at all
// leaves the save to its transaction's own check of the record, which no
// other tab's save can slip past. The save's transactions must start within
// what is left of the second the save began with (read and replace answer
// busy, and the entry waits, when another tab holds them). The page's
// unlock of a table it does not hold does nothing.
int lock(void*, const char* name, score_save&) {
    page_begin_save(name);
    lock_table(name);
    return 0;
}
void unlock(void*, const char* name) {
    unlock_table(name);
    page_end_save();
}
int read(void*, const char* name, unsigned char* bytes, size_t cap, long* n) {
    return result(read_table(name, bytes, cap, n));
}
int replace(void*, const char* name, const unsigned char* old, long old_n,
            const unsigned char* bytes, size_t n, score_save&) {
    return result(replace_table(name, old, old_n, bytes, n));
}
// The page keeps the entry and tells the player it waits.
int park(void*, const char* name, const unsigned char* record, score_save&) {
    return result(answer(page_park_entry(name, record)));
}

// One entry of the page's answer, entry_size bytes at at.
score_pending entry_at(const unsigned char* at) {
    score_pending p;
    double ms = 0;
    std::memcpy(&ms, at, sizeof ms);  // wasm is little-endian
    std::memcpy(p.record, at + record_at, SCORE_ENTRY_SIZE);
    p.made = static_cast<long long>(ms) * 1000000LL;
    p.id.assign(reinterpret_cast<const char*>(at + id_at),
                strnlen(reinterpret_cast<const char*>(at + id_at), entry_size - id_at));
    return p;
}

// The entries waiting as the page gives them, oldest first; asks again
// with room for all when more wait than the first answer had room for.
int pending(void*, const char* name, std::vector<score_pending>& out) {
    out.clear();
    long room = 16;
    for (int tries = 0; tries < 3; ++tries) {
        std::vector<unsigned char> buf(static_cast<size_t>(room) * entry_size);
        long count = 0;
        stored s = answer(page_pending_entries(name, buf.data(), static_cast<int>(room), &count));
        if (s != stored::ok) return result(s);
        if (count > room) {
            room = count;
            continue;
        }
        for (long i = 0; i < count; ++i) out.push_back(entry_at(buf.data() + i * entry_size));
        return 0;
    }
    return SCORE_CHANGED;
}
// Inside a save: the page removes the entries its pending gave.
int retire(void*, const char* name, score_save&) {
    return result(answer(page_retire_entries(name)));
}
// Standard error is the page's notice.
void tell(void*, const char* line) {
    std::fprintf(stderr, "%s\n", line);
    std::fflush(stderr);
}

}  // namespace

bool page_keeps_tables() { return page_keeps_tables_js() != 0; }

stored lock_table(const char* name) { return answer(page_lock_table(name)); }

void unlock_table(const char* name) { page_unlock_table(name); }

stored read_table(const char* name, unsigned char* bytes, size_t cap, long* n) {
    *n = -1;
    return answer(page_read_table(name, bytes, static_cast<int>(cap), n));
}

stored replace_table(const char* name, const unsigned char* old, long old_n,
                     const unsigned char* bytes, size_t n) {
    return answer(page_replace_table(name, old, old_n, bytes, static_cast<int>(n)));
}

const score_store& browser_tables() {
    static const score_store tables = {nullptr, lock, unlock,  read,  replace,
                                       tell,    park, pending, retire};
    return tables;
}

}  // namespace pc::web
