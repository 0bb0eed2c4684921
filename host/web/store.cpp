// web: the page's calls for the hall-of-fame tables kept in the browser's
// storage, and the game's store over them; the records themselves are the
// page's (page.js, kvirbel.tables).
#include "host/web/store.h"

#include <emscripten.h>

#include <cerrno>
#include <cstdio>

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

namespace pc::web {
namespace {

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
// other tab's save can slip past. The page's unlock of a table it does not
// hold does nothing.
int lock(void*, const char* name, score_save&) {
    lock_table(name);
    return 0;
}
void unlock(void*, const char* name) { unlock_table(name); }
int read(void*, const char* name, unsigned char* bytes, size_t cap, long* n) {
    return result(read_table(name, bytes, cap, n));
}
int replace(void*, const char* name, const unsigned char* old, long old_n,
            const unsigned char* bytes, size_t n, score_save&) {
    return result(replace_table(name, old, old_n, bytes, n));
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
    static const score_store tables = {nullptr, lock,    unlock,  read,   replace,
                                       tell,    nullptr, nullptr, nullptr};  // no entries wait
    return tables;
}

}  // namespace pc::web
