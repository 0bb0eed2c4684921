// MAIN_TCX: the tap of the game's end on its tables, and a read that keeps
// its bytes. The bytes are caught where the store reads them, through its
// own injected calls, so they are the ones the table was decoded from.
#include "app/table_tap.h"

#include <cstring>

namespace {

const table_tap* installed_tap = nullptr;

// What the catching read has seen.
struct caught {
    unsigned char* bytes = nullptr;
    size_t cap = 0;
    size_t n = 0;
    bool opened = false;
    int fd = -1;
} catching;

int open_caught(const char* path, int flags, mode_t mode) {
    int fd = system_score_file_ops.open(path, flags, mode);
    if (fd >= 0) {
        catching.opened = true;
        catching.fd = fd;
        catching.n = 0;
    }
    return fd;
}

long read_caught(int fd, void* buf, size_t n) {
    long got = system_score_file_ops.read(fd, buf, n);
    if (got <= 0 || fd != catching.fd) return got;
    size_t room = catching.cap - catching.n;
    size_t keep = static_cast<size_t>(got) < room ? static_cast<size_t>(got) : room;
    std::memcpy(catching.bytes + catching.n, buf, keep);
    catching.n += keep;
    return got;
}

score_file_ops catching_ops() {
    score_file_ops ops = system_score_file_ops;
    ops.open = open_caught;
    ops.read = read_caught;
    return ops;
}

}  // namespace

void use_table_tap(const table_tap* tap) { installed_tap = tap; }

int read_game_table(const char* name, T_SCORE table[5]) {
    if (installed_tap) return installed_tap->read(name, table);
    return read_score_file(name, table, system_score_file_ops);
}

int save_game_table(const char* name, const T_SCORE* entry, T_SCORE table[5], score_save* info) {
    if (installed_tap) return installed_tap->save(name, entry, table, info);
    return store_score(name, entry, table, cmp_score, system_score_file_ops, info);
}

int read_score_bytes(const char* name, T_SCORE table[5], unsigned char* bytes, size_t cap,
                     long* n) {
    catching = caught{bytes, cap, 0, false, -1};
    static const score_file_ops ops = catching_ops();
    int err = read_score_file(name, table, ops);
    *n = catching.opened ? static_cast<long>(catching.n) : -1;
    catching = caught();
    return err;
}
