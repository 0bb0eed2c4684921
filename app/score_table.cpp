// MAIN_TCX: the hall-of-fame table by explicit bytes, its check, and the
// one save protocol over whatever store is installed.
#include "app/score_table.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/format.h"

namespace {

constexpr size_t probe_size = SCORE_FILE_SIZE + 1;

const score_store* installed_store = nullptr;

// The table a store holds now.
struct stored {
    unsigned char bytes[probe_size] = {};
    long n = -1;  // the record's length; -1: nothing stored
};

int read_stored(const score_store& store, const char* name, T_SCORE table[5], stored& d) {
    d = stored();
    if (int err = store.read(store.context, name, d.bytes, probe_size, &d.n)) return err;
    if (d.n < 0) {
        empty_score_table(table);
        return 0;
    }
    size_t got = static_cast<size_t>(d.n) < probe_size ? static_cast<size_t>(d.n) : probe_size;
    decode_score_table(d.bytes, got, table);
    return 0;
}

// Highest score first, as the hall of fame sorts.
int higher_first(const void* a, const void* b) {
    return static_cast<const T_SCORE*>(b)->score - static_cast<const T_SCORE*>(a)->score;
}

bool all_empty(const unsigned char* bytes) {
    T_SCORE empty[5];
    unsigned char image[SCORE_FILE_SIZE];
    empty_score_table(empty);
    encode_score_table(empty, image);
    return std::memcmp(bytes, image, SCORE_FILE_SIZE) == 0;
}

// Puts e in as the fifth of table as it is when its score beats the fifth
// place, and sorts the table by cmp, as every save does: the fifth-place
// rule. True when e went in.
bool put_in(T_SCORE table[5], const T_SCORE& e, int (*cmp)(const void*, const void*)) {
    bool in = e.score > table[4].score;
    if (in) table[4] = e;
    std::qsort(table, 5, sizeof(T_SCORE), cmp);
    return in;
}

// The entries waiting beside the table, as entries, oldest first; none for
// a store that keeps none.
int waiting_entries(const score_store& store, const char* name, std::vector<T_SCORE>& out) {
    out.clear();
    if (store.pending == nullptr) return 0;
    std::vector<score_pending> waiting;
    if (int err = store.pending(store.context, name, waiting)) return err;
    for (const score_pending& w : waiting) {
        T_SCORE one[5];
        decode_score_table(w.record, SCORE_RECORD_SIZE, one);
        out.push_back(one[0]);
    }
    return 0;
}

// The merge of a save into fresh, the table read from n bytes: the entries
// waiting put in in the order they were made, then entry (added says
// whether it went in), by the fifth-place rule, and encoded into bytes.
// False, with fresh as read, for n bytes longer than a table, which is
// never written.
bool merge_entry(T_SCORE fresh[5], size_t n, const std::vector<T_SCORE>& waiting,
                 const T_SCORE* entry, int (*cmp)(const void*, const void*),
                 unsigned char bytes[SCORE_FILE_SIZE], bool& added) {
    if (n > SCORE_FILE_SIZE) {
        added = entry != nullptr && entry->score > fresh[4].score;
        return false;
    }
    for (const T_SCORE& w : waiting) put_in(fresh, w, cmp);
    added = entry != nullptr && entry->score > fresh[4].score;
    if (added) fresh[4] = *entry;
    std::qsort(fresh, 5, sizeof(T_SCORE), cmp);
    encode_score_table(fresh, bytes);
    return true;
}

// One round of a save: the table as stored now, the entries waiting and the
// entry put in, replaced unless its bytes would not change (the entries
// waiting are then taken out as they are). 0, SCORE_CHANGED, or the error.
int merge_round(const score_store& store, const char* name, const T_SCORE* entry, T_SCORE table[5],
                int (*cmp)(const void*, const void*), score_save& info) {
    T_SCORE fresh[5];
    stored d;
    std::vector<T_SCORE> waiting;
    if (int err = read_stored(store, name, fresh, d)) return err;
    if (int err = waiting_entries(store, name, waiting)) return err;
    bool added = false;
    unsigned char bytes[SCORE_FILE_SIZE];
    if (!merge_entry(fresh, d.n < 0 ? 0 : static_cast<size_t>(d.n), waiting, entry, cmp, bytes,
                     added)) {
        std::memcpy(table, fresh, sizeof fresh);
        info.size = d.n;
        return added ? SCORE_NOT_A_TABLE : 0;
    }
    int err = 0;
    bool same =
        d.n == static_cast<long>(SCORE_FILE_SIZE) && !std::memcmp(d.bytes, bytes, SCORE_FILE_SIZE);
    if (!same)
        err = store.replace(store.context, name, d.bytes, d.n, bytes, SCORE_FILE_SIZE, info);
    else if (!waiting.empty())
        err = store.retire(store.context, name, info);
    if (err == SCORE_CHANGED || err == SCORE_BUSY) return err;
    if (err == 0) info.written = true;
    if (err != 0 && (added || d.n >= 0 || !all_empty(bytes))) return err;
    std::memcpy(table, fresh, sizeof fresh);
    return 0;
}

// Lets the entry wait beside the table, as another game holds the table's
// lock, and gives the table with every entry waiting in it. 0 with
// info.waiting, SCORE_BUSY when the store keeps no entries waiting or the
// entry could not be kept, or nothing new was to be saved (0).
int park_entry(const score_store& store, const char* name, const T_SCORE* entry, T_SCORE table[5],
               score_save& info) {
    if (entry == nullptr) return read_score_store(store, name, table) == 0 ? 0 : SCORE_BUSY;
    if (store.park == nullptr) return SCORE_BUSY;
    T_SCORE one[5];
    unsigned char record[SCORE_FILE_SIZE];
    empty_score_table(one);
    one[0] = *entry;
    encode_score_table(one, record);
    if (store.park(store.context, name, record, info) != 0) return SCORE_BUSY;
    info.waiting = true;
    read_score_store(store, name, table);
    return 0;
}

}  // namespace

const char* score_file_error(int err) {
    if (err == SCORE_NOT_A_FILE) return "Not a regular file";
    if (err == SCORE_FOREIGN_LINK) return "Symbolic link owned by another user";
    if (err == SCORE_NOT_A_TABLE) return "Longer than a hall-of-fame table";
    if (err == SCORE_BUSY) return "Held by another game for too long";
    if (err == SCORE_CHANGED) return "Changed by another game meanwhile";
    if (err == SCORE_DAMAGED) return "Not a hall-of-fame table";
    return std::strerror(err);
}

void encode_score_table(const T_SCORE table[5], unsigned char bytes[SCORE_FILE_SIZE]) {
    for (int r = 0; r < 5; ++r) {
        unsigned char* rec = bytes + r * SCORE_RECORD_SIZE;
        size_t len = strnlen(table[r].name, 10);
        std::memset(rec, 0, 10);
        std::memcpy(rec, table[r].name, len < 10 ? len : 9);
        auto v = static_cast<uint16_t>(table[r].score);
        rec[10] = static_cast<unsigned char>(v & 0xFF);
        rec[11] = static_cast<unsigned char>(v >> 8);
    }
}

void decode_score_table(const unsigned char* bytes, size_t n, T_SCORE table[5]) {
    unsigned char image[SCORE_FILE_SIZE];
    size_t whole = n < SCORE_FILE_SIZE ? n - n % SCORE_RECORD_SIZE : SCORE_FILE_SIZE;
    empty_score_table(table);
    encode_score_table(table, image);
    std::memcpy(image, bytes, whole);
    if (whole < n && whole < SCORE_FILE_SIZE) {
        std::memset(image + whole, 0, SCORE_RECORD_SIZE);
        std::memcpy(image + whole, bytes + whole, n - whole);
    }
    for (int r = 0; r < 5; ++r) {
        const unsigned char* rec = image + r * SCORE_RECORD_SIZE;
        std::memcpy(table[r].name, rec, 10);
        if (!std::memchr(table[r].name, 0, 10)) table[r].name[9] = 0;
        table[r].score = static_cast<int16_t>(rec[10] | (rec[11] << 8));
    }
}

void empty_score_table(T_SCORE table[5]) {
    for (int r = 0; r < 5; ++r) {
        std::memset(table[r].name, 0, sizeof table[r].name);
        std::strcpy(table[r].name, "empty");
        table[r].score = 0;
    }
}

std::string score_table_fault(const unsigned char* bytes, size_t n) {
    if (n != SCORE_FILE_SIZE) return format_text("is %zu bytes, not %zu", n, SCORE_FILE_SIZE);
    for (int r = 0; r < 5; ++r) {
        const unsigned char* name = bytes + r * SCORE_RECORD_SIZE;
        size_t len = strnlen(reinterpret_cast<const char*>(name), 10);
        if (len == 10)
            return format_text("is no table: the name of entry %d has no zero byte", r + 1);
        for (size_t i = 0; i < len; ++i)
            if (name[i] < 32 && name[i] != TUI_ESCAPE && name[i] != TUI_NEWLINE)
                return format_text(
                    "is no table: the name of entry %d holds the byte %d, which no name holds",
                    r + 1, name[i]);
    }
    return "";
}

char shown_name_char(char c) { return c == TUI_ESCAPE || c == TUI_NEWLINE ? '?' : c; }

void use_score_store(const score_store* store) { installed_store = store; }
const score_store* score_store_in_use() { return installed_store; }

int read_score_store(const score_store& store, const char* name, T_SCORE table[5]) {
    T_SCORE read[5];
    stored d;
    std::vector<T_SCORE> waiting;
    if (int err = read_stored(store, name, read, d)) return err;
    if (d.n <= static_cast<long>(SCORE_FILE_SIZE)) {
        if (int err = waiting_entries(store, name, waiting)) return err;
        for (const T_SCORE& w : waiting) put_in(read, w, higher_first);
    }
    std::memcpy(table, read, sizeof read);
    return 0;
}

int store_score_in(const score_store& store, const char* name, const T_SCORE* entry,
                   T_SCORE table[5], int (*cmp)(const void*, const void*), score_save* info) {
    score_save done;
    int err = store.lock(store.context, name, done);
    if (err == 0) {
        err = SCORE_CHANGED;
        for (int round = 0; round < SCORE_MOST_MERGES && err == SCORE_CHANGED; ++round)
            err = merge_round(store, name, entry, table, cmp, done);
        store.unlock(store.context, name);
    }
    if (err == SCORE_BUSY) err = park_entry(store, name, entry, table, done);
    if (info != nullptr) *info = done;
    return err;
}
