// The tap of a game's end on its tables: the read that keeps its bytes
// gives what the table was decoded from (none for no file, the first 61
// bytes of a longer file, a short file as it is), and with a tap installed
// both calls go through it and nothing else.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "app/score_file.h"
#include "app/table_tap.h"
#include "tests/support/test_support.h"

namespace {

TEST(ReadScoreBytes, KeepsTheBytesTheTableWasReadFrom) {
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
    for (const auto& c : cases) {
        unlink(path.c_str());
        if (c.exists) kvtest::write_file(path, c.bytes);
        T_SCORE read[5], want[5];
        unsigned char bytes[64] = {};
        long n = -2;
        ASSERT_EQ(read_score_bytes(path.c_str(), read, bytes, sizeof bytes, &n), 0);
        EXPECT_EQ(n, c.n) << c.bytes.size();
        if (n > 0) {
            EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), static_cast<size_t>(n)),
                      c.bytes.substr(0, static_cast<size_t>(n)));
        }
        ASSERT_EQ(read_score_file(path.c_str(), want, system_score_file_ops), 0);
        EXPECT_EQ(std::memcmp(read, want, sizeof read), 0) << "the same table as the plain read";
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
