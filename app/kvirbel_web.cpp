// kvirbel in a browser: the game on the page's canvas, keys and Web Audio,
// the hall-of-fame tables in the browser's storage (outside the test mode).
#include <cerrno>
#include <cstdio>

#include "app/keys.h"
#include "app/main_tcx.h"
#include "app/score_file.h"
#include "host/web/store.h"
#include "host/web/web.h"

namespace {

using pc::web::stored;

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

int lock(const char* name) { return result(pc::web::lock_table(name)); }
void unlock(const char* name) { pc::web::unlock_table(name); }
int read(const char* name, unsigned char* bytes, size_t cap, long* n) {
    return result(pc::web::read_table(name, bytes, cap, n));
}
int replace(const char* name, const unsigned char* old, long old_n, const unsigned char* bytes,
            size_t n) {
    return result(pc::web::replace_table(name, old, old_n, bytes, n));
}
// Standard error is the page's notice.
void tell(const char* line) {
    std::fprintf(stderr, "%s\n", line);
    std::fflush(stderr);
}

const score_store browser_store = {lock, unlock, read, replace, tell};

// The page's on-screen keys are the rows of the one key table.
void offer_keys() {
    for (int i = 0; i < key_count; ++i) {
        const KEY_T& k = key_table[i];
        pc::web::offer_key(k.name, k.label, k.code, k.scan);
    }
}

int browser_main() {
    offer_keys();
    if (pc::web::page_keeps_tables()) use_score_store(&browser_store);
    return kvirbel_main();
}

}  // namespace

int main() { return pc::web::run(browser_main); }
