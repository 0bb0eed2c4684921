// The hall-of-fame file: the 60-byte format, files written by anything
// else, what may stand at a table's name, writes that fail without losing
// a byte of the table on disk, and two games saving into one table.
#include "app/score_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>

#include "tests/support/test_support.h"

namespace {

using kvtest::read_file;
using kvtest::scratch_dir;
using kvtest::write_file;

// The zeroed struct leaves zero bytes behind a short name. strncpy adds none to a name that fills
// the field, so callers pass at most nine letters.
T_SCORE entry(const char* name, int16_t score) {
    T_SCORE e{};
    std::strncpy(e.name, name, sizeof e.name);
    e.score = score;
    return e;
}

// Builds the expected bytes of one entry by hand, apart from the encoder under test: ten name
// bytes, padded with zeros or cut, then the score with its low byte first. A score of -2 becomes
// 0xFFFE and so the bytes FE FF. A name of ten letters keeps no zero byte, which some tests want.
std::string record(const std::string& name10, int16_t score) {
    std::string r = name10;
    r.resize(10, '\0');
    auto v = static_cast<uint16_t>(score);
    r += static_cast<char>(v & 0xFF);
    r += static_cast<char>(v >> 8);
    return r;
}

// Tables below are put together by cutting these strings at multiples of 12, so an offset of 24
// skips two entries. They must stay above the other tables, because globals of one source file are
// initialized in the order they are written.
const std::string empty5 = record("empty", 0) + record("empty", 0) + record("empty", 0) +
                           record("empty", 0) + record("empty", 0);
// Four empty entries, 48 bytes: what follows when one real entry is put in front.
const std::string empty4 = empty5.substr(12);

// A comparison in the manner of qsort that puts the higher score first. Scores here fit in 16
// bits, so the int difference cannot overflow: the widest is 32767 - (-32768) = 65535.
int by_score(const void* a, const void* b) {
    return static_cast<const T_SCORE*>(b)->score - static_cast<const T_SCORE*>(a)->score;
}

// Checks the encoder against bytes built by record(), then decodes the same bytes. Comparing only
// the round trip would miss a mistake that both directions share, such as swapped score bytes.
TEST(ScoreFile, RecordsAreTwelveBytesWithALittleEndianScore) {
    T_SCORE table[5] = {entry("Ann", 1234), entry("Bob", -2), entry("empty", 0),
                        entry("123456789", 32767), entry("", 258)};
    unsigned char bytes[SCORE_FILE_SIZE];
    encode_score_table(table, bytes);
    std::string expected = record("Ann", 1234) + record("Bob", -2) + record("empty", 0) +
                           record("123456789", 32767) + record("", 258);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), sizeof bytes), expected);
    // 1234 is 4 * 256 + 210, or 0x04D2, so D2 comes first. These two lines pin the byte order
    // without leaning on record().
    EXPECT_EQ(bytes[10], 0xD2);
    EXPECT_EQ(bytes[11], 0x04);

    // The -2 and the 32767 in the table show that the sign and the full positive range survive the
    // way back.
    T_SCORE back[5] = {};
    decode_score_table(bytes, sizeof bytes, back);
    for (int i = 0; i < 5; ++i) {
        EXPECT_STREQ(back[i].name, table[i].name);
        EXPECT_EQ(back[i].score, table[i].score);
    }
}

TEST(ScoreFile, ALongFileCountsForItsFirstSixtyBytes) {
    // A name with no zero byte in its field is never read past it; the
    // escape byte stays a byte of the name.
    scratch_dir dir;
    // Six records make 72 bytes. The sixth starts at byte 60 and has the highest score, so it
    // would show up if the reader took more than a table or sorted what it read.
    std::string body = record("ABCDEFGHIJ", 99) + record("x\x1b[2J", 5) + record("q", 4) +
                       record("r", 3) + record("s", 2) + record("ignored", 1000);
    write_file(dir.file("long.dat"), body);
    T_SCORE table[5];
    ASSERT_EQ(read_score_file(dir.file("long.dat").c_str(), table, system_score_file_ops), 0);
    // The field holds ten letters, and the tenth gives way to the terminator.
    EXPECT_STREQ(table[0].name, "ABCDEFGHI");
    EXPECT_EQ(table[0].score, 99);
    EXPECT_STREQ(table[1].name, "x\x1b[2J");
    EXPECT_EQ(table[4].score, 2);
}

// ---- the store, one row per thing that may stand at the table's name ---------------------

int eacces_open(const char*, int, mode_t) {
    errno = EACCES;
    return -1;
}
long eio_read(int, void*, size_t) {
    errno = EIO;
    return -1;
}
int no_create(const char* p, int f, mode_t m) {
    return (f & O_CREAT) ? eacces_open(p, f, m) : ::open(p, f, m);
}
int eacces_mkstemp(char*) {
    errno = EACCES;
    return -1;
}
long enospc_write(int, const void*, size_t) {
    errno = ENOSPC;
    return -1;
}
long half_write(int fd, const void* b, size_t n) { return ::write(fd, b, n / 2); }
int eio_fsync(int) {
    errno = EIO;
    return -1;
}
int exdev_rename(const char*, const char*) {
    errno = EXDEV;
    return -1;
}

const std::string old_table = record("Old", 50) + record("Older", 40) + empty5.substr(24);
const std::string new_table = record("New", 60) + old_table.substr(0, 48);

struct store_case {
    const char* what;
    std::function<void(const scratch_dir&)> setup;  // what stands at t.dat
    std::function<void(score_file_ops&)> inject;
    bool with_entry;  // ("New", 60) is saved, else nothing new
    int err;
    std::function<void(const scratch_dir&)> check;
    bool needs_root = false;
    bool over_size_limit = false;  // run in a child that may not write to files
};

void plant_old(const scratch_dir& d) { write_file(d.file("t.dat"), old_table); }
void no_change(score_file_ops&) {}
void old_kept(const scratch_dir& d) { EXPECT_EQ(read_file(d.file("t.dat")), old_table); }
void saved_new(const scratch_dir& d) { EXPECT_EQ(read_file(d.file("t.dat")), new_table); }
mode_t mode_of(const std::string& p) {
    struct stat st {};
    return lstat(p.c_str(), &st) == 0 ? st.st_mode : 0;
}

// Runs store_score for ("New", 60) or nothing into dir/t.dat; the error.
int run_store(const scratch_dir& dir, const store_case& c) {
    score_file_ops ops = system_score_file_ops;
    c.inject(ops);
    T_SCORE mine = entry("New", 60), table[5];
    std::string f = dir.file("t.dat");
    if (!c.over_size_limit)
        return store_score(f.c_str(), c.with_entry ? &mine : nullptr, table, by_score, ops);
    pid_t child = fork();
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit none = {0, 0};
        setrlimit(RLIMIT_FSIZE, &none);
        _exit(store_score(f.c_str(), &mine, table, by_score, ops) == EFBIG ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? EFBIG : -100;
}

TEST(ScoreFile, TheStoreLosesNothingAndWaitsOnNothing) {
    // The test runs as root here, and root reads anything: an unreadable
    // table is an injected open failure, not a mode 000 file.
    const store_case cases[] = {
        {"missing file", [](auto&) {}, no_change, true, 0,
         [](auto& d) { EXPECT_EQ(read_file(d.file("t.dat")), record("New", 60) + empty4); }},
        {"unreadable file", plant_old, [](auto& o) { o.open = eacces_open; }, true, EACCES,
         old_kept},
        {"read error", plant_old, [](auto& o) { o.read = eio_read; }, true, EIO, old_kept},
        {"FIFO", [](auto& d) { ASSERT_EQ(mkfifo(d.file("t.dat").c_str(), 0644), 0); }, no_change,
         true, SCORE_NOT_A_FILE, [](auto& d) { EXPECT_TRUE(S_ISFIFO(mode_of(d.file("t.dat")))); }},
        {"directory", [](auto& d) { ASSERT_EQ(mkdir(d.file("t.dat").c_str(), 0755), 0); },
         no_change, true, EISDIR, [](auto& d) { EXPECT_TRUE(S_ISDIR(mode_of(d.file("t.dat")))); }},
        {"own symlink",
         [](auto& d) {
             write_file(d.file("real.dat"), old_table);
             ASSERT_EQ(symlink("real.dat", d.file("t.dat").c_str()), 0);
         },
         no_change, true, 0,
         [](auto& d) {
             EXPECT_TRUE(S_ISLNK(mode_of(d.file("t.dat"))));
             EXPECT_EQ(read_file(d.file("real.dat")), new_table);
         }},
        {"foreign symlink",
         [](auto& d) {
             write_file(d.file("private"), old_table);
             ASSERT_EQ(symlink("private", d.file("t.dat").c_str()), 0);
             ASSERT_EQ(lchown(d.file("t.dat").c_str(), 4321, 4321), 0);
         },
         no_change, true, SCORE_FOREIGN_LINK,
         [](auto& d) {
             EXPECT_EQ(read_file(d.file("private")), old_table);
             EXPECT_TRUE(S_ISLNK(mode_of(d.file("t.dat"))));
         },
         true},
        {"mode 0600 and owner kept",
         [](auto& d) {
             plant_old(d);
             ASSERT_EQ(chmod(d.file("t.dat").c_str(), 0600), 0);
             ASSERT_EQ(chown(d.file("t.dat").c_str(), 4321, 4322), 0);
         },
         no_change, true, 0,
         [](auto& d) {
             saved_new(d);
             struct stat st {};
             ASSERT_EQ(stat(d.file("t.dat").c_str(), &st), 0);
             EXPECT_EQ(st.st_mode & 07777, 0600u);
             EXPECT_EQ(st.st_uid, 4321u);
             EXPECT_EQ(st.st_gid, 4322u);
         },
         true},
        {"short file padded",
         [](auto& d) { write_file(d.file("t.dat"), record("Zed", 7) + "Kimbo"); }, no_change, true,
         0,
         [](auto& d) {
             EXPECT_EQ(read_file(d.file("t.dat")), record("New", 60) + record("Zed", 7) +
                                                       record("Kimbo", 0) + empty5.substr(36));
         }},
        {"in place, cut to 60 bytes",
         [](auto& d) { write_file(d.file("t.dat"), old_table + "0123456789"); },
         [](auto& o) { o.mkstemp = eacces_mkstemp; }, true, 0, saved_new},
        {"in place, failing write", plant_old,
         [](auto& o) {
             o.mkstemp = eacces_mkstemp;
             o.write = enospc_write;
         },
         true, ENOSPC, old_kept},
        {"in place, half written",
         [](auto& d) { write_file(d.file("t.dat"), old_table + "0123456789"); },
         [](auto& o) {
             o.mkstemp = eacces_mkstemp;
             o.write = half_write;
         },
         true, EIO,
         [](auto& d) {
             EXPECT_EQ(read_file(d.file("t.dat")),
                       new_table.substr(0, 30) + old_table.substr(30) + "0123456789");
         }},
        {"temporary file, failing write", plant_old, [](auto& o) { o.write = enospc_write; }, true,
         ENOSPC, old_kept},
        {"temporary file, half written", plant_old, [](auto& o) { o.write = half_write; }, true,
         EIO, old_kept},
        {"temporary file, failing sync", plant_old, [](auto& o) { o.fsync = eio_fsync; }, true, EIO,
         old_kept},
        {"temporary file, failing rename", plant_old, [](auto& o) { o.rename = exdev_rename; },
         true, EXDEV, old_kept},
        {"file-size limit", plant_old, no_change, true, EFBIG, old_kept, false, true},
        {"nothing new, no file, nowhere to write", [](auto&) {},
         [](auto& o) {
             o.mkstemp = eacces_mkstemp;
             o.open = no_create;
         },
         false, 0, [](auto& d) { EXPECT_EQ(mode_of(d.file("t.dat")), 0u); }},
        {"nothing new, file unchanged, unwritable", plant_old,
         [](auto& o) { o.write = enospc_write; }, false, 0, old_kept},
    };
    for (const store_case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needs_root && geteuid() != 0) continue;  // only root can plant another user's file
        scratch_dir dir;
        c.setup(dir);
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(run_store(dir, c), c.err);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
        c.check(dir);
        for (auto& e : std::filesystem::directory_iterator(dir.path()))
            EXPECT_EQ(e.path().filename().string().find("t.dat."), std::string::npos)
                << "a temporary file was left behind";
    }
}

TEST(ScoreFile, TwoGamesSavingIntoOneTableKeepBothEntries) {
    // This game read the table before its name dialog; another game saved
    // its entry meanwhile. The save merges into what is on disk now, and
    // hands back the table as saved, the other player's entry in it.
    scratch_dir dir;
    std::string f = dir.file("stackle.dat");
    write_file(f, old_table);
    T_SCORE table[5];
    // This early copy is never handed to a save. The saves below fill shown, so whatever shows up
    // there came from the disk.
    ASSERT_EQ(read_score_file(f.c_str(), table, system_score_file_ops), 0);
    T_SCORE theirs = entry("Theirs", 45), mine = entry("Mine", 30), shown[5];
    ASSERT_EQ(store_score(f.c_str(), &theirs, shown, by_score, system_score_file_ops), 0);
    ASSERT_EQ(store_score(f.c_str(), &mine, shown, by_score, system_score_file_ops), 0);
    // 45 goes between 50 and 40, then 30 takes the next empty place, which leaves one of the three
    // empties.
    std::string expected = record("Old", 50) + record("Theirs", 45) + record("Older", 40) +
                           record("Mine", 30) + record("empty", 0);
    EXPECT_EQ(read_file(f), expected);
    EXPECT_STREQ(shown[1].name, "Theirs");
    EXPECT_STREQ(shown[3].name, "Mine");
}

TEST(ScoreFile, ASaveWaitsWhileAnotherGameHoldsTheLock) {
    // Another game is between its read and its write: this save neither
    // reads nor writes until that one lets go.
    scratch_dir dir;
    std::string f = dir.file("stackle.dat");
    write_file(f, old_table);
    // The lock is on the folder. A save may rename a new file over the table, and a lock on the
    // old file would then guard nothing.
    int other = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_EQ(flock(other, LOCK_EX), 0);
    pid_t child = fork();
    if (child == 0) {
        // fork shares one lock between both descriptors, and it ends when the last of them is
        // closed. Kept open here, it would outlive the parent's close and the child would wait for
        // itself.
        close(other);  // the lock stays with the parent's descriptor
        T_SCORE mine = entry("Mine", 30), table[5];
        _exit(store_score(f.c_str(), &mine, table, by_score, system_score_file_ops));
    }
    // Gives the child time to reach the lock; a save that ignored it would have changed the file
    // by then.
    usleep(300 * 1000);
    EXPECT_EQ(read_file(f), old_table) << "written while the lock was held";
    // Written while the lock is still held. Had the child read the table before getting the lock,
    // Theirs would be lost. It stands above the higher 50 here, so the result below also shows
    // that the save sorts the whole table.
    write_file(f, record("Theirs", 45) + old_table.substr(0, 48));
    close(other);
    auto released = std::chrono::steady_clock::now();
    // -1 does not count as a normal exit, so a failed waitpid fails the test too.
    int status = -1;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_LT(std::chrono::steady_clock::now() - released, std::chrono::seconds(1))
        << "the save gave up waiting instead of taking the lock";
    EXPECT_EQ(read_file(f), record("Old", 50) + record("Theirs", 45) + record("Older", 40) +
                                record("Mine", 30) + record("empty", 0));
}

}  // namespace
