// The hall-of-fame table: the 60-byte format, tables written by anything
// else, and the one save protocol over a store, on a fake store whose
// record another game may change between a read and a replace.
#include "app/score_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

namespace {

T_SCORE entry(const char* name, int16_t score) {
    T_SCORE e{};
    std::strncpy(e.name, name, sizeof e.name);
    e.score = score;
    return e;
}

std::string record(const std::string& name10, int16_t score) {
    std::string r = name10;
    r.resize(10, '\0');
    auto v = static_cast<uint16_t>(score);
    r += static_cast<char>(v & 0xFF);
    r += static_cast<char>(v >> 8);
    return r;
}

const std::string empty5 = record("empty", 0) + record("empty", 0) + record("empty", 0) +
                           record("empty", 0) + record("empty", 0);
const std::string empty4 = empty5.substr(12);

int by_score(const void* a, const void* b) {
    return static_cast<const T_SCORE*>(b)->score - static_cast<const T_SCORE*>(a)->score;
}

TEST(ScoreFile, RecordsAreTwelveBytesWithALittleEndianScore) {
    T_SCORE table[5] = {entry("Ann", 1234), entry("Bob", -2), entry("empty", 0),
                        entry("123456789", 32767), entry("", 258)};
    unsigned char bytes[SCORE_FILE_SIZE];
    encode_score_table(table, bytes);
    std::string expected = record("Ann", 1234) + record("Bob", -2) + record("empty", 0) +
                           record("123456789", 32767) + record("", 258);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), sizeof bytes), expected);
    EXPECT_EQ(bytes[10], 0xD2);
    EXPECT_EQ(bytes[11], 0x04);

    T_SCORE back[5] = {};
    decode_score_table(bytes, sizeof bytes, back);
    for (int i = 0; i < 5; ++i) {
        EXPECT_STREQ(back[i].name, table[i].name);
        EXPECT_EQ(back[i].score, table[i].score);
    }
}

TEST(ScoreFile, ATableToLoadIsSixtyBytesOfNamesTheGameCouldHold) {
    // Every byte a name can hold, the two the report shows as '?' among
    // them, and bytes after the zero that carry no meaning.
    const std::string fine = record(std::string("A\x01\x0a \xff", 5), -3) +
                             record(std::string("empty\0junk", 10), 0) +
                             record("123456789", 32767) + record("", 9) + record("\x80z", 1);
    std::string no_zero = fine;
    no_zero.replace(24, 10, "ABCDEFGHIJ");
    std::string control = fine;
    control[36] = 'x';
    control[37] = 7;
    const struct {
        std::string bytes;
        std::string fault;
    } cases[] = {
        {fine, ""},
        {fine.substr(0, 59), "is 59 bytes, not 60"},
        {fine + "x", "is 61 bytes, not 60"},
        {"", "is 0 bytes, not 60"},
        {no_zero, "is no table: the name of entry 3 has no zero byte"},
        {control, "is no table: the name of entry 4 holds the byte 7, which no name holds"},
        {fine.substr(0, 49) + '\x1f' + fine.substr(50),
         "is no table: the name of entry 5 holds the byte 31, which no name holds"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(score_table_fault(reinterpret_cast<const unsigned char*>(c.bytes.data()),
                                    c.bytes.size()),
                  c.fault)
            << c.fault;
    EXPECT_EQ(shown_name_char(1), '?');
    EXPECT_EQ(shown_name_char(10), '?');
    EXPECT_EQ(shown_name_char('\xff'), '\xff');
}

}  // namespace

// ---- the save over a store --------------------------------------------------------

namespace {

// The one record of a fake store, and what it does to a save.
struct fake_record {
    std::string bytes;
    bool present = false;
    int read_error = 0;
    int replace_error = 0;
    std::string raced;  // written by "another game" right after the first read
    int replaces = 0;
};
fake_record rec;

fake_record stored_as(std::string bytes, bool present, int read_error = 0, int replace_error = 0,
                      std::string raced = "") {
    fake_record r;
    r.bytes = std::move(bytes);
    r.present = present;
    r.read_error = read_error;
    r.replace_error = replace_error;
    r.raced = std::move(raced);
    return r;
}

int fake_lock(void*, const char*, score_save&) { return 0; }  // no lock: the replace's check alone
void fake_unlock(void*, const char*) {}
int fake_read(void*, const char*, unsigned char* bytes, size_t cap, long* n) {
    if (rec.read_error) return rec.read_error;
    *n = rec.present ? static_cast<long>(rec.bytes.size()) : -1;
    std::memcpy(bytes, rec.bytes.data(), std::min(cap, rec.bytes.size()));
    if (!rec.raced.empty()) {
        rec.bytes = rec.raced;
        rec.present = true;
        rec.raced.clear();
    }
    return 0;
}
int fake_replace(void*, const char*, const unsigned char* old, long old_n,
                 const unsigned char* bytes, size_t n, score_save&) {
    ++rec.replaces;
    if (rec.replace_error) return rec.replace_error;
    bool same = old_n < 0
                    ? !rec.present
                    : rec.present && rec.bytes == std::string(reinterpret_cast<const char*>(old),
                                                              static_cast<size_t>(old_n));
    if (!same) return SCORE_CHANGED;
    rec.bytes.assign(reinterpret_cast<const char*>(bytes), n);
    rec.present = true;
    return 0;
}
void fake_tell(void*, const char*) {}
const score_store fake_store = {nullptr,   fake_lock, fake_unlock, fake_read, fake_replace,
                                fake_tell, nullptr,   nullptr,     nullptr};

}  // namespace

TEST(ScoreStore, ASaveMergesIntoTheRecordAsItIsNowAndHarmsNothingOnFailure) {
    const std::string low = record("low", 1) + empty4;
    const std::string theirs = record("Them", 7) + empty4;
    struct {
        const char* what;
        fake_record start;
        int result;
        std::string stored;  // the record afterwards ("" for none)
        int16_t first;       // the first score of the table given back, when 0
    } cases[] = {
        {"no record yet", stored_as("", false), 0, record("Me", 5) + empty4, 5},
        {"a table", stored_as(low, true), 0, record("Me", 5) + record("low", 1) + empty4.substr(12),
         5},
        {"another game's save meanwhile is kept", stored_as(empty5, true, 0, 0, theirs), 0,
         record("Them", 7) + record("Me", 5) + empty4.substr(12), 7},
        {"a damaged record is set aside", stored_as("", true, SCORE_DAMAGED), SCORE_DAMAGED, "", 0},
        {"a record longer than a table is never written", stored_as(low + "x", true),
         SCORE_NOT_A_TABLE, low + "x", 0},
        {"refused storage", stored_as(low, true, 0, EACCES), EACCES, low, 0},
        {"a full store", stored_as(low, true, 0, ENOSPC), ENOSPC, low, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        rec = c.start;
        T_SCORE mine = entry("Me", 5);
        T_SCORE table[5] = {entry("untouched", 99)};
        EXPECT_EQ(store_score_in(fake_store, "t.dat", &mine, table, by_score), c.result);
        EXPECT_EQ(rec.present ? rec.bytes : "", c.stored);
        if (c.result == 0) {
            EXPECT_EQ(table[0].score, c.first);
        }
        if (c.result != 0 && c.result != SCORE_NOT_A_TABLE) {
            EXPECT_STREQ(table[0].name, "untouched");
        }
    }
}

TEST(ScoreStore, NothingNewOnAnEmptyStoreIsNoErrorAndAnUnchangedTableIsNotWritten) {
    rec = stored_as("", false, 0, EACCES);
    T_SCORE table[5];
    EXPECT_EQ(store_score_in(fake_store, "t.dat", nullptr, table, by_score), 0);
    EXPECT_STREQ(table[0].name, "empty");
    rec = stored_as(empty5, true);
    EXPECT_EQ(store_score_in(fake_store, "t.dat", nullptr, table, by_score), 0);
    EXPECT_EQ(rec.replaces, 0);
}
