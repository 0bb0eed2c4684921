// The tables as files, saved through the hall of fame's one protocol: what
// may stand at a table's name, writes that fail without losing a byte of
// the table on disk, and two games saving into one table.
#include "host/files/score_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <vector>

#include "app/score_table.h"
#include "tests/support/test_support.h"

namespace {

using pc::files::score_file_ops;
using pc::files::score_files;
using pc::files::system_score_file_ops;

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

const std::string empty5 = record("empty", 0) + record("empty", 0) + record("empty", 0) +
                           record("empty", 0) + record("empty", 0);
const std::string empty4 = empty5.substr(12);

int by_score(const void* a, const void* b) {
    return static_cast<const T_SCORE*>(b)->score - static_cast<const T_SCORE*>(a)->score;
}

// The hall of fame's read of the table at fname, from the files over ops.
int read_score_file(const char* fname, T_SCORE table[5], const score_file_ops& ops) {
    score_files files(ops);
    return read_score_store(files.store(), fname, table);
}

// The hall of fame's save into the table at fname, in the files over ops.
int store_score(const char* fname, const T_SCORE* entry, T_SCORE table[5],
                int (*cmp)(const void*, const void*), const score_file_ops& ops,
                score_save* info = nullptr) {
    score_files files(ops);
    return store_score_in(files.store(), fname, entry, table, cmp, info);
}

TEST(ScoreFile, ALongFileCountsForItsFirstSixtyBytes) {
    // A name with no zero byte in its field is never read past it; the
    // escape byte stays a byte of the name.
    scratch_dir dir;
    std::string body = record("ABCDEFGHIJ", 99) + record("x\x1b[2J", 5) + record("q", 4) +
                       record("r", 3) + record("s", 2) + record("ignored", 1000);
    write_file(dir.file("long.dat"), body);
    T_SCORE table[5];
    ASSERT_EQ(read_score_file(dir.file("long.dat").c_str(), table, system_score_file_ops), 0);
    EXPECT_STREQ(table[0].name, "ABCDEFGHI");
    EXPECT_EQ(table[0].score, 99);
    EXPECT_STREQ(table[1].name, "x\x1b[2J");
    EXPECT_EQ(table[4].score, 2);
}

// ---- the store, one row per thing that may stand at the table's name -------------------
// ---- and per system call of a save that fails ---------------------------------------------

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
// True when fd is a temporary file of the store (t.dat.XXXXXX).
bool is_temporary(int fd) {
    char link[4096];
    ssize_t n = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), link, sizeof link - 1);
    return n > 0 && std::string(link, static_cast<size_t>(n)).find("t.dat.") != std::string::npos;
}
long enospc_write(int, const void*, size_t) {
    errno = ENOSPC;
    return -1;
}
long enospc_temporary(int fd, const void* b, size_t n) {
    return is_temporary(fd) ? enospc_write(fd, b, n) : ::write(fd, b, n);
}
// A file-size limit of 30 bytes: a write stops there, the next one fails.
long limit_30(int fd, const void* b, size_t n) {
    off_t at = lseek(fd, 0, SEEK_CUR);
    if (at >= 30) {
        errno = EFBIG;
        return -1;
    }
    return ::write(fd, b, std::min(n, static_cast<size_t>(30 - at)));
}
int eio_fsync(int) {
    errno = EIO;
    return -1;
}
int eio_fsync_table(int fd) { return is_temporary(fd) ? ::fsync(fd) : eio_fsync(fd); }
int exdev_rename(const char*, const char*) {
    errno = EXDEV;
    return -1;
}
int eperm_rename(const char*, const char*) {
    errno = EPERM;
    return -1;
}
int eio_ftruncate(int, off_t) {
    errno = EIO;
    return -1;
}
int eio_close_temporary(int fd) {
    bool temp = is_temporary(fd);
    ::close(fd);
    if (!temp) return 0;
    errno = EIO;
    return -1;
}
int eio_fstat(int, struct stat*) {
    errno = EIO;
    return -1;
}
int eacces_lstat(const char*, struct stat*) {
    errno = EACCES;
    return -1;
}
int enolck_flock(int, int) {
    errno = ENOLCK;
    return -1;
}
bool is_folder(int fd) {
    struct stat st {};
    return fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
}
// Locks fail on the table's file alone, or on the folder alone.
int eio_flock_table(int fd, int op) { return is_folder(fd) ? ::flock(fd, op) : (errno = EIO, -1); }
int enolck_flock_folder(int fd, int op) {
    return is_folder(fd) ? enolck_flock(fd, op) : ::flock(fd, op);
}
// The case of the store's table being run, counted from 1: the faults below
// that strike once strike once in each case, in whatever order and however
// often the cases run.
int store_run = 0;

// Another game makes the table between this one's read and its link.
int link_after_another(const char* from, const char* to) {
    static int done_in = 0;
    if (done_in != store_run) write_file(to, record("Other", 70) + empty4);
    done_in = store_run;
    return ::link(from, to);
}

// Another game saves its entry (a new file renamed over the table) while
// this one syncs its temporary file.
int sync_while_another_saves(int fd) {
    static int done_in = 0;
    if (done_in != store_run && is_temporary(fd)) {
        char link[4096];
        ssize_t n = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), link, sizeof link);
        std::string table = std::string(link, static_cast<size_t>(n));
        table = table.substr(0, table.rfind('.'));
        write_file(table + ".other", record("Other", 70) + record("Old", 50) + record("Older", 40) +
                                         empty5.substr(0, 24));
        ::rename((table + ".other").c_str(), table.c_str());
        done_in = store_run;
    }
    return ::fsync(fd);
}

// Another game saves a new table while this one syncs each of its
// temporary files: the table this one read has always changed.
int sync_while_another_saves_each_time(int fd) {
    static int16_t score = 100;
    if (is_temporary(fd)) {
        char link[4096];
        ssize_t n = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), link, sizeof link);
        std::string table = std::string(link, static_cast<size_t>(n));
        table = table.substr(0, table.rfind('.'));
        write_file(table + ".other", record("Other", ++score) + empty4);
        ::rename((table + ".other").c_str(), table.c_str());
    }
    return ::fsync(fd);
}

// Every unlink of a save fails: after a link, a second name of the new
// table is left.
int eio_unlink(const char*) {
    errno = EIO;
    return -1;
}
nlink_t links_of(const std::string& p) {
    struct stat st {};
    return lstat(p.c_str(), &st) == 0 ? st.st_nlink : 0;
}
// The next save, with nothing new: it removes what this one left.
void save_again(const scratch_dir& d) {
    T_SCORE table[5];
    ASSERT_EQ(store_score(d.file("t.dat").c_str(), nullptr, table, by_score, system_score_file_ops),
              0);
}

// Every call of a save fails once with EINTR before it is made.
template <class R, class... A>
struct interrupted {
    template <R (*f)(A...)>
    static R once(A... a) {
        static int hit_in = 0;
        if (hit_in != store_run) {
            hit_in = store_run;
            errno = EINTR;
            return -1;
        }
        return f(a...);
    }
};
int real_open(const char* p, int f, mode_t m) { return ::open(p, f, m); }
long real_read(int fd, void* b, size_t n) { return ::read(fd, b, n); }
long real_write(int fd, const void* b, size_t n) { return ::write(fd, b, n); }
int real_fstat(int fd, struct stat* st) { return ::fstat(fd, st); }
int real_lstat(const char* p, struct stat* st) { return ::lstat(p, st); }
void interrupt_all(score_file_ops& o) {
    o.open = interrupted<int, const char*, int, mode_t>::once<real_open>;
    o.read = interrupted<long, int, void*, size_t>::once<real_read>;
    o.mkstemp = interrupted<int, char*>::once<::mkstemp>;
    o.write = interrupted<long, int, const void*, size_t>::once<real_write>;
    o.fsync = interrupted<int, int>::once<::fsync>;
    o.rename = interrupted<int, const char*, const char*>::once<::rename>;
    o.ftruncate = interrupted<int, int, off_t>::once<::ftruncate>;
    o.fstat = interrupted<int, int, struct stat*>::once<real_fstat>;
    o.lstat = interrupted<int, const char*, struct stat*>::once<real_lstat>;
    o.flock = interrupted<int, int, int>::once<::flock>;
    o.sync_dir = interrupted<int, int>::once<::fsync>;
}

const std::string old_table = record("Old", 50) + record("Older", 40) + empty5.substr(24);
const std::string new_table = record("New", 60) + old_table.substr(0, 48);
const std::string tie_table =
    record("A", 90) + record("B", 80) + record("C", 70) + record("D", 65) + record("Fifth", 60);
const std::string long_file = old_table + "notes, not a table\n";

struct store_case {
    const char* what;
    std::function<void(const scratch_dir&)> setup;  // what stands at t.dat
    std::function<void(score_file_ops&)> inject;
    bool with_entry;  // ("New", 60) is saved, else nothing new
    int err;
    std::function<void(const scratch_dir&)> check;
    bool written = false;  // the error came after the new bytes reached the table
    bool needs_root = false;
    long size_limit = -1;  // run in a child that may write files only this long
    std::function<void(const score_save&)> told = nullptr;  // checks the save's report
};

void plant_old(const scratch_dir& d) { write_file(d.file("t.dat"), old_table); }
void no_change(score_file_ops&) {}
void old_kept(const scratch_dir& d) { EXPECT_EQ(read_file(d.file("t.dat")), old_table); }
void saved_new(const scratch_dir& d) { EXPECT_EQ(read_file(d.file("t.dat")), new_table); }
mode_t mode_of(const std::string& p) {
    struct stat st {};
    return lstat(p.c_str(), &st) == 0 ? st.st_mode : 0;
}
// A temporary file of a game ended inside its save, seconds ago.
void plant_temporary(const scratch_dir& d, const char* name, int seconds) {
    plant_old(d);
    write_file(d.file(name), "half");
    struct timespec when[2] = {{time(nullptr) - seconds, 0}, {time(nullptr) - seconds, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, d.file(name).c_str(), when, 0), 0);
}

// Runs store_score for ("New", 60) or nothing into dir/t.dat; the error.
int run_store(const scratch_dir& dir, const store_case& c, score_save& info) {
    score_file_ops ops = system_score_file_ops;
    c.inject(ops);
    T_SCORE mine = entry("New", 60), table[5];
    std::string f = dir.file("t.dat");
    if (c.size_limit < 0)
        return store_score(f.c_str(), c.with_entry ? &mine : nullptr, table, by_score, ops, &info);
    pid_t child = fork();
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit lim = {static_cast<rlim_t>(c.size_limit), static_cast<rlim_t>(c.size_limit)};
        setrlimit(RLIMIT_FSIZE, &lim);
        _exit(store_score(f.c_str(), &mine, table, by_score, ops, &info) == EFBIG ? 0 : 1);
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
        {"an entry equal to the fifth place is not saved",
         [](auto& d) { write_file(d.file("t.dat"), tie_table); }, no_change, true, 0,
         [](auto& d) { EXPECT_EQ(read_file(d.file("t.dat")), tie_table); }},
        {"unreadable file", plant_old, [](auto& o) { o.open = eacces_open; }, true, EACCES,
         old_kept},
        {"read error", plant_old, [](auto& o) { o.read = eio_read; }, true, EIO, old_kept},
        {"fstat error", plant_old, [](auto& o) { o.fstat = eio_fstat; }, true, EIO, old_kept},
        {"lstat error", plant_old, [](auto& o) { o.lstat = eacces_lstat; }, true, EACCES, old_kept},
        {"FIFO", [](auto& d) { ASSERT_EQ(mkfifo(d.file("t.dat").c_str(), 0644), 0); }, no_change,
         true, SCORE_NOT_A_FILE, [](auto& d) { EXPECT_TRUE(S_ISFIFO(mode_of(d.file("t.dat")))); }},
        {"directory", [](auto& d) { ASSERT_EQ(mkdir(d.file("t.dat").c_str(), 0755), 0); },
         no_change, true, EISDIR, [](auto& d) { EXPECT_TRUE(S_ISDIR(mode_of(d.file("t.dat")))); }},
        {"a longer file is never cut nor given the entry",
         [](auto& d) { write_file(d.file("t.dat"), long_file); }, no_change, true,
         SCORE_NOT_A_TABLE, [](auto& d) { EXPECT_EQ(read_file(d.file("t.dat")), long_file); }},
        {"a longer file, nothing new: left alone",
         [](auto& d) { write_file(d.file("t.dat"), long_file); }, no_change, false, 0,
         [](auto& d) { EXPECT_EQ(read_file(d.file("t.dat")), long_file); }},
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
        {"own symlink to a longer file: left alone",
         [](auto& d) {
             write_file(d.file("notes"), long_file);
             ASSERT_EQ(symlink("notes", d.file("t.dat").c_str()), 0);
         },
         no_change, true, SCORE_NOT_A_TABLE,
         [](auto& d) { EXPECT_EQ(read_file(d.file("notes")), long_file); }},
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
         false, true},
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
         false, true},
        {"short file padded",
         [](auto& d) { write_file(d.file("t.dat"), record("Zed", 7) + "Kimbo"); }, no_change, true,
         0,
         [](auto& d) {
             EXPECT_EQ(read_file(d.file("t.dat")), record("New", 60) + record("Zed", 7) +
                                                       record("Kimbo", 0) + empty5.substr(36));
         }},
        {"unchanged bytes are not written", plant_old, [](auto& o) { o.mkstemp = eacces_mkstemp; },
         false, 0, old_kept},
        {"EINTR on every call", plant_old, interrupt_all, true, 0, saved_new},
        {"no temporary file: in place", plant_old, [](auto& o) { o.mkstemp = eacces_mkstemp; },
         true, 0, saved_new},
        {"in place, failing write", plant_old,
         [](auto& o) {
             o.mkstemp = eacces_mkstemp;
             o.write = enospc_write;
         },
         true, ENOSPC, old_kept},
        {"in place, short write undone", plant_old,
         [](auto& o) {
             o.mkstemp = eacces_mkstemp;
             o.write = limit_30;
         },
         true, EFBIG, old_kept},
        {"in place, failing sync: may not be on disk", plant_old,
         [](auto& o) {
             o.mkstemp = eacces_mkstemp;
             o.fsync = eio_fsync;
         },
         true, EIO, saved_new, true},
        {"in place, failing cut: may not be on disk", plant_old,
         [](auto& o) {
             o.mkstemp = eacces_mkstemp;
             o.ftruncate = eio_ftruncate;
         },
         true, EIO, saved_new, true},
        {"full disk for the temporary file: in place", plant_old,
         [](auto& o) { o.write = enospc_temporary; }, true, 0, saved_new},
        {"full disk everywhere", plant_old, [](auto& o) { o.write = enospc_write; }, true, ENOSPC,
         old_kept},
        {"temporary file, failing sync", plant_old, [](auto& o) { o.fsync = eio_fsync; }, true, EIO,
         old_kept},
        {"temporary file, failing close", plant_old, [](auto& o) { o.close = eio_close_temporary; },
         true, EIO, old_kept},
        {"rename refused (sticky folder): in place", plant_old,
         [](auto& o) { o.rename = eperm_rename; }, true, 0, saved_new},
        {"temporary file, failing rename", plant_old, [](auto& o) { o.rename = exdev_rename; },
         true, EXDEV, old_kept},
        {"failing folder sync: may not be on disk", plant_old,
         [](auto& o) { o.sync_dir = eio_fsync; }, true, EIO, saved_new, true},
        {"failing table sync after the rename", plant_old,
         [](auto& o) { o.fsync = eio_fsync_table; }, true, 0, saved_new},
        {"folder that cannot be locked: saved by the checks", plant_old,
         [](auto& o) { o.flock = enolck_flock; }, true, 0, saved_new},
        {"the folder's lock failing is the folder's", plant_old,
         [](auto& o) { o.flock = enolck_flock_folder; }, true, 0, saved_new, false, false, -1,
         [](const score_save& i) {
             EXPECT_EQ(i.folder_lock_error, ENOLCK);
             EXPECT_EQ(i.table_lock_error, 0);
         }},
        {"the table's lock failing is the table's, not the folder's", plant_old,
         [](auto& o) { o.flock = eio_flock_table; }, true, 0, saved_new, false, false, -1,
         [](const score_save& i) {
             EXPECT_EQ(i.folder_lock_error, 0);
             EXPECT_EQ(i.table_lock_error, EIO);
         }},
        {"200 rounds of another game's change are no held lock", plant_old,
         [](auto& o) { o.fsync = sync_while_another_saves_each_time; }, true, SCORE_CHANGED,
         [](auto& d) { EXPECT_EQ(read_file(d.file("t.dat")).substr(0, 5), "Other"); }, false, false,
         -1,
         [](const score_save& i) {
             EXPECT_EQ(i.folder_lock_error, 0);
             EXPECT_EQ(i.table_lock_error, 0);
         }},
        {"another game made the table meanwhile: merged", [](auto&) {},
         [](auto& o) { o.link = link_after_another; }, true, 0,
         [](auto& d) {
             EXPECT_EQ(read_file(d.file("t.dat")),
                       record("Other", 70) + record("New", 60) + empty5.substr(24));
         }},
        {"another game saved during this one's slow sync: merged", plant_old,
         [](auto& o) { o.fsync = sync_while_another_saves; }, true, 0,
         [](auto& d) {
             EXPECT_EQ(read_file(d.file("t.dat")),
                       record("Other", 70) + record("New", 60) + old_table.substr(0, 36));
         }},
        {"own stale temporary file removed",
         [](auto& d) { plant_temporary(d, "t.dat.AbC123", 120); }, no_change, true, 0, saved_new},
        {"a temporary file of a save ended seconds ago, unlocked: removed at once",
         [](auto& d) { plant_temporary(d, "t.dat.XyZ789", 5); }, no_change, true, 0, saved_new},
        {"a failing unlink after the link: told, and the next save removes the second name",
         [](auto&) {}, [](auto& o) { o.unlink = eio_unlink; }, true, 0,
         [](auto& d) {
             EXPECT_EQ(links_of(d.file("t.dat")), 2u) << "no second name to remove";
             save_again(d);
             EXPECT_EQ(read_file(d.file("t.dat")), record("New", 60) + empty4);
             EXPECT_EQ(links_of(d.file("t.dat")), 1u);
         },
         false, false, -1, [](const score_save& i) { EXPECT_EQ(i.leftover_error, EIO); }},
        {"file-size limit of 30 bytes: undone", plant_old, no_change, true, EFBIG, old_kept, false,
         false, 30},
        {"file-size limit of 0", plant_old, no_change, true, EFBIG, old_kept, false, false, 0},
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
        ++store_run;
        scratch_dir dir;
        c.setup(dir);
        auto start = std::chrono::steady_clock::now();
        score_save info;
        EXPECT_EQ(run_store(dir, c, info), c.err);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
        if (c.size_limit < 0) {
            EXPECT_EQ(info.written && c.err != 0, c.written);
        }
        EXPECT_FALSE(info.damaged);
        if (c.told) c.told(info);
        c.check(dir);
        for (auto& e : std::filesystem::directory_iterator(dir.path()))
            EXPECT_EQ(e.path().filename().string().find("t.dat."), std::string::npos)
                << "a temporary file was left behind";
    }
}

// The temporary files in dir.
std::vector<std::string> temporaries(const scratch_dir& dir) {
    std::vector<std::string> found;
    for (auto& e : std::filesystem::directory_iterator(dir.path()))
        if (e.path().filename().string().find(".dat.") != std::string::npos)
            found.push_back(e.path().filename().string());
    return found;
}

// A save killed while it syncs its temporary file.
int killed_at_sync(int fd) {
    if (is_temporary(fd)) raise(SIGKILL);
    return ::fsync(fd);
}

TEST(ScoreFile, ATemporaryFileOfAKilledSaveIsGoneAfterTheNextSave) {
    // Killed seconds ago, not a minute: its writer is gone, as the free
    // lock of the file says, so the next save removes it at once.
    scratch_dir dir;
    std::string f = dir.file("t.dat");
    write_file(f, old_table);
    pid_t child = fork();
    if (child == 0) {
        score_file_ops ops = system_score_file_ops;
        ops.fsync = killed_at_sync;
        T_SCORE mine = entry("Mine", 30), table[5];
        _exit(store_score(f.c_str(), &mine, table, by_score, ops));
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    ASSERT_EQ(temporaries(dir).size(), 1u) << "the kill left no temporary file";
    T_SCORE theirs = entry("Theirs", 45), table[5];
    ASSERT_EQ(store_score(f.c_str(), &theirs, table, by_score, system_score_file_ops), 0);
    EXPECT_EQ(temporaries(dir), std::vector<std::string>{});
    EXPECT_EQ(read_file(f), record("Old", 50) + record("Theirs", 45) + old_table.substr(12, 36));
}

TEST(ScoreFile, ATemporaryFileItsWriterStillHoldsIsLeftAloneHoweverOld) {
    // A game stopped while it writes its temporary file still holds it; a
    // save meanwhile leaves it, even two minutes on.
    scratch_dir dir;
    std::string f = dir.file("stackle.dat");
    plant_temporary(dir, "stackle.dat.Held42", 120);
    write_file(f, old_table);
    int writer = open(dir.file("stackle.dat.Held42").c_str(), O_RDONLY);
    ASSERT_EQ(flock(writer, LOCK_EX), 0);
    T_SCORE mine = entry("Mine", 30), table[5];
    ASSERT_EQ(store_score(f.c_str(), &mine, table, by_score, system_score_file_ops), 0);
    EXPECT_EQ(temporaries(dir), std::vector<std::string>{"stackle.dat.Held42"});
    close(writer);
}

TEST(ScoreFile, TwoGamesSavingIntoOneTableKeepBothEntries) {
    // This game read the table before its name dialog; another game saved
    // its entry meanwhile. The save merges into what is on disk now, and
    // hands back the table as saved, the other player's entry in it.
    scratch_dir dir;
    std::string f = dir.file("stackle.dat");
    write_file(f, old_table);
    T_SCORE table[5];
    ASSERT_EQ(read_score_file(f.c_str(), table, system_score_file_ops), 0);
    T_SCORE theirs = entry("Theirs", 45), mine = entry("Mine", 30), shown[5];
    ASSERT_EQ(store_score(f.c_str(), &theirs, shown, by_score, system_score_file_ops), 0);
    ASSERT_EQ(store_score(f.c_str(), &mine, shown, by_score, system_score_file_ops), 0);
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
    int other = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_EQ(flock(other, LOCK_EX), 0);
    pid_t child = fork();
    if (child == 0) {
        close(other);  // the lock stays with the parent's descriptor
        T_SCORE mine = entry("Mine", 30), table[5];
        _exit(store_score(f.c_str(), &mine, table, by_score, system_score_file_ops));
    }
    usleep(300 * 1000);
    EXPECT_EQ(read_file(f), old_table) << "written while the lock was held";
    write_file(f, record("Theirs", 45) + old_table.substr(0, 48));
    close(other);
    auto released = std::chrono::steady_clock::now();
    int status = -1;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_LT(std::chrono::steady_clock::now() - released, std::chrono::seconds(1))
        << "the save gave up waiting instead of taking the lock";
    EXPECT_EQ(read_file(f), record("Old", 50) + record("Theirs", 45) + record("Older", 40) +
                                record("Mine", 30) + record("empty", 0));
}

}  // namespace
