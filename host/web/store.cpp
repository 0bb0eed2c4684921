// web: the page's calls for the hall-of-fame tables kept in the browser's
// storage; the records themselves are the page's (page.js, kvirbel.tables).
#include "host/web/store.h"

#include <emscripten.h>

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

}  // namespace pc::web
