// The hall-of-fame file: the 60-byte format, files written by anything
// else, and writes that fail without losing the table on disk.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <unistd.h>

#include "app/score_file.h"
#include "tests/support/test_support.h"

namespace {

using kvtest::read_file;
using kvtest::scratch_dir;
using kvtest::write_file;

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

TEST(ScoreFile, ForeignFilesAreReadSafely) {
    scratch_dir dir;
    // Short: 17 bytes fill the first record and five bytes of the second
    // name; the rest keeps what the table held.
    write_file(dir.file("short.dat"), record("Zed", 7) + "Kimbo");
    T_SCORE table[5] = {entry("a", 1), entry("b", 2), entry("c", 3), entry("d", 4), entry("e", 5)};
    ASSERT_TRUE(load_score_file(dir.file("short.dat").c_str(), table));
    EXPECT_STREQ(table[0].name, "Zed");
    EXPECT_EQ(table[0].score, 7);
    EXPECT_STREQ(table[1].name, "Kimbo");
    EXPECT_EQ(table[1].score, 2);
    EXPECT_STREQ(table[4].name, "e");

    // Long: only the first 60 bytes count. A name with no zero byte in its
    // field is never read past it. The escape byte stays a byte of the name.
    std::string body = record("ABCDEFGHIJ", 99) + record("x\x1b[2J", 5) + record("q", 4) +
                       record("r", 3) + record("s", 2) + record("ignored", 1000);
    write_file(dir.file("long.dat"), body);
    ASSERT_TRUE(load_score_file(dir.file("long.dat").c_str(), table));
    EXPECT_STREQ(table[0].name, "ABCDEFGHI");
    EXPECT_EQ(table[0].score, 99);
    EXPECT_STREQ(table[1].name, "x\x1b[2J");
    EXPECT_EQ(table[4].score, 2);

    EXPECT_FALSE(load_score_file(dir.file("missing.dat").c_str(), table));
}

unsigned char new_bytes[SCORE_FILE_SIZE];

struct injected {
    const char* step;
    score_file_ops ops;
};

int failing_mkstemp(char*) { errno = EACCES; return -1; }
long failing_write(int, const void*, size_t) { errno = ENOSPC; return -1; }
long short_write(int fd, const void* b, size_t n) { return ::write(fd, b, n / 2); }
int failing_fsync(int) { errno = EIO; return -1; }
int failing_rename(const char*, const char*) { errno = EXDEV; return -1; }

TEST(ScoreFile, AFailedWriteLeavesTheOldFileByteForByte) {
    const auto& sys = system_score_file_ops;
    injected cases[] = {
        {"write", {sys.mkstemp, failing_write, sys.fsync, sys.rename}},
        {"short write", {sys.mkstemp, short_write, sys.fsync, sys.rename}},
        {"sync", {sys.mkstemp, sys.write, failing_fsync, sys.rename}},
        {"rename", {sys.mkstemp, sys.write, sys.fsync, failing_rename}},
    };
    std::memset(new_bytes, 'n', sizeof new_bytes);
    for (auto& c : cases) {
        scratch_dir dir;
        std::string old = record("Old", 50) + std::string(48, '\0');
        write_file(dir.file("stackle.dat"), old);
        std::string f = dir.file("stackle.dat");
        EXPECT_NE(save_score_file(f.c_str(), new_bytes, c.ops), 0) << c.step;
        EXPECT_EQ(read_file(f), old) << c.step;
        int entries = 0;
        for (auto& e : std::filesystem::directory_iterator(dir.path())) entries += e.exists();
        EXPECT_EQ(entries, 1) << c.step << ": the temporary file was left behind";
    }
}

TEST(ScoreFile, WritesReplaceTheFileWhole) {
    scratch_dir dir;
    std::string f = dir.file("sumble.dat");
    write_file(f, std::string(200, 'o'));
    std::memset(new_bytes, 'n', sizeof new_bytes);
    ASSERT_EQ(save_score_file(f.c_str(), new_bytes, system_score_file_ops), 0);
    EXPECT_EQ(read_file(f), std::string(60, 'n'));
    struct stat st {};
    ASSERT_EQ(stat(f.c_str(), &st), 0);
    EXPECT_NE(st.st_mode & S_IRGRP, 0u) << "a new table is readable like any file the game writes";
}

TEST(ScoreFile, WithoutATemporaryFileTheTableIsWrittenInPlace) {
    scratch_dir dir;
    std::string f = dir.file("crazle4d.dat");
    write_file(f, std::string(60, 'o'));
    std::memset(new_bytes, 'n', sizeof new_bytes);
    score_file_ops ops = system_score_file_ops;
    ops.mkstemp = failing_mkstemp;
    ASSERT_EQ(save_score_file(f.c_str(), new_bytes, ops), 0);
    EXPECT_EQ(read_file(f), std::string(60, 'n'));

    // And where the file cannot be opened either, the error is reported.
    std::string in_missing_dir = dir.file("nowhere/crazle4d.dat");
    EXPECT_EQ(save_score_file(in_missing_dir.c_str(), new_bytes, ops), ENOENT);
}

}  // namespace
