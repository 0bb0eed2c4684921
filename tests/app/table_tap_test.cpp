// The tap of a game's end on its tables: the read that keeps what its store
// gave keeps the bytes the table was decoded from (none for no file, the
// first 61 bytes of a longer file, a short file as it is) and the entries
// waiting it put in; the read from memory gives the same table back from
// what was kept; with a tap installed both calls go through it and nothing
// else.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "app/score_table.h"
#include "app/table_tap.h"
#include "tests/support/test_support.h"

namespace {

TEST(ReadTableSeen, KeepsTheBytesTheTableWasReadFromAndGivesThemBack) {
    kvtest::scratch_dir d;
    std::string path = d.file("t.dat");
    struct {
        bool exists;
        std::string bytes;  // the file's
        long n;             // what the read keeps
    } cases[] = {
        {false, "", -1},
        {true, "", 0},
        {true, std::string("Ann\0\0\0\0\0\0\0\x07\x00", 12), 12},
        {true, std::string(61, 'x'), 61},
        {true, std::string(200, 'y'), 61},  // what a table's read looks at
    };
    const score_store& files = *score_store_in_use();
    for (const auto& c : cases) {
        unlink(path.c_str());
        if (c.exists) kvtest::write_file(path, c.bytes);
        T_SCORE read[5], want[5], again[5];
        table_seen seen;
        ASSERT_EQ(read_table_seen(files, path.c_str(), read, seen), 0);
        EXPECT_EQ(seen.n, c.n) << c.bytes.size();
        if (seen.n > 0) {
            EXPECT_EQ(std::string(reinterpret_cast<char*>(seen.bytes), static_cast<size_t>(seen.n)),
                      c.bytes.substr(0, static_cast<size_t>(seen.n)));
        }
        ASSERT_EQ(read_score_store(files, path.c_str(), want), 0);
        EXPECT_EQ(std::memcmp(read, want, sizeof read), 0) << "the same table as the plain read";
        unlink(path.c_str());
        ASSERT_EQ(read_table_given("t.dat", seen, again), 0);
        EXPECT_EQ(std::memcmp(again, want, sizeof again), 0) << "given back from memory";
    }
}

// A store of one table in memory, with entries waiting beside it and a read
// that may fail.
struct one_table {
    std::string bytes;
    std::vector<score_pending> waiting;
    int err = 0;
};

int read_one(void* context, const char*, unsigned char* bytes, size_t cap, long* n) {
    const one_table& t = *static_cast<one_table*>(context);
    if (t.err != 0) return t.err;
    std::memcpy(bytes, t.bytes.data(), t.bytes.size() < cap ? t.bytes.size() : cap);
    *n = static_cast<long>(t.bytes.size());
    return 0;
}

int pending_one(void* context, const char*, std::vector<score_pending>& out) {
    out = static_cast<one_table*>(context)->waiting;
    return 0;
}

score_pending entry_of(const char* name, int score) {
    T_SCORE t[5];
    unsigned char bytes[SCORE_FILE_SIZE];
    empty_score_table(t);
    std::strcpy(t[0].name, name);
    t[0].score = static_cast<int16_t>(score);
    encode_score_table(t, bytes);
    score_pending p;
    std::memcpy(p.record, bytes, sizeof p.record);
    return p;
}

TEST(ReadTableSeen, KeepsTheEntriesWaitingItPutInAndAnError) {
    T_SCORE base[5];
    empty_score_table(base);
    base[0].score = 50;
    std::strcpy(base[0].name, "Bo");
    unsigned char bytes[SCORE_FILE_SIZE];
    encode_score_table(base, bytes);
    struct {
        std::string bytes;
        std::vector<score_pending> waiting;
        int err;
        size_t kept_waiting;
    } cases[] = {
        {std::string(reinterpret_cast<char*>(bytes), sizeof bytes),
         {entry_of("Cy", 70), entry_of("Di", 10)},
         0,
         2},
        {std::string(reinterpret_cast<char*>(bytes), sizeof bytes), {}, 0, 0},
        {std::string(70, 'z'), {entry_of("Cy", 70)}, 0, 0},  // a longer record: none put in
        {"", {entry_of("Cy", 70)}, EIO, 0},
    };
    for (const auto& c : cases) {
        one_table t{c.bytes, c.waiting, c.err};
        score_store store{};
        store.context = &t;
        store.read = read_one;
        store.pending = pending_one;
        T_SCORE read[5], want[5], again[5];
        table_seen seen;
        EXPECT_EQ(read_table_seen(store, "t.dat", read, seen), c.err);
        EXPECT_EQ(seen.err, c.err);
        ASSERT_EQ(seen.waiting.size(), c.kept_waiting);
        for (size_t i = 0; i < c.kept_waiting; ++i)
            EXPECT_EQ(
                std::memcmp(seen.waiting[i].record, c.waiting[i].record, pc::SCORE_ENTRY_SIZE), 0);
        EXPECT_EQ(read_table_given("t.dat", seen, again), c.err);
        if (c.err != 0) continue;
        ASSERT_EQ(read_score_store(store, "t.dat", want), 0);
        EXPECT_EQ(std::memcmp(read, want, sizeof read), 0);
        EXPECT_EQ(std::memcmp(again, want, sizeof again), 0) << "given back from memory";
        if (c.kept_waiting == 2) {
            EXPECT_EQ(want[0].score, 70) << "the entry waiting put in";
        }
    }
}

int taps_read = 0, taps_saved = 0;

int tapped_read(const char* name, T_SCORE table[5]) {
    ++taps_read;
    empty_score_table(table);
    table[0].score = static_cast<int16_t>(std::strlen(name));
    return 0;
}

int tapped_save(const char* name, const T_SCORE* entry, T_SCORE table[5], score_save* info) {
    (void)name;
    (void)entry;
    (void)info;
    ++taps_saved;
    table[0].score = 99;
    return SCORE_BUSY;
}

TEST(TableTap, TakesBothCallsOfAGamesEndAndTouchesNoFile) {
    kvtest::scratch_dir d;
    std::string path = d.file("sumble.dat");
    taps_read = taps_saved = 0;
    const table_tap tap = {tapped_read, tapped_save};
    use_table_tap(&tap);
    T_SCORE t[5];
    EXPECT_EQ(read_game_table(path.c_str(), t), 0);
    EXPECT_EQ(t[0].score, static_cast<int16_t>(path.size()));
    EXPECT_EQ(save_game_table(path.c_str(), nullptr, t, nullptr), SCORE_BUSY);
    EXPECT_EQ(t[0].score, 99);
    EXPECT_EQ(taps_read, 1);
    EXPECT_EQ(taps_saved, 1);
    EXPECT_NE(access(path.c_str(), F_OK), 0);
    use_table_tap(nullptr);
    EXPECT_EQ(save_game_table(path.c_str(), nullptr, t, nullptr), 0);
    EXPECT_EQ(access(path.c_str(), F_OK), 0) << "without the tap the store saves";
    EXPECT_EQ(taps_saved, 1);
}

}  // namespace
