// MAIN_TCX: reading and writing the hall-of-fame files by explicit bytes.
// Every path handed to the file steps below names a regular file or
// nothing: links are resolved first, and each open is checked by fstat.
// Every system call but close is retried on EINTR.
#include "app/score_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "app/format.h"

namespace {

constexpr int no_follow = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
constexpr int most_links = 40;    // as the kernel's own limit
constexpr int lock_tries = 500;   // 10 ms apart: about five seconds
constexpr int most_merges = 200;  // rounds of read, merge and check
constexpr long stale_seconds = 60;
constexpr size_t probe_size = SCORE_FILE_SIZE + 1;
constexpr int changed = -100;  // the table changed since it was read: merge again

int open_file(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }
long read_fd(int fd, void* buf, size_t n) { return static_cast<long>(::read(fd, buf, n)); }
long write_fd(int fd, const void* buf, size_t n) { return static_cast<long>(::write(fd, buf, n)); }
int fstat_fd(int fd, struct stat* st) { return ::fstat(fd, st); }
int lstat_path(const char* path, struct stat* st) { return ::lstat(path, st); }

// Calls f again while it fails with EINTR; never used for close, whose
// descriptor is gone even then.
template <class F>
auto again(F f) {
    auto r = f();
    while (r < 0 && errno == EINTR) r = f();
    return r;
}

// What the table's file was when it was read.
struct on_disk {
    bool exists = false;
    struct stat st {};
    unsigned char bytes[probe_size] = {};
    size_t n = 0;  // bytes read, at most probe_size
};

// One save: the resolved path, the folder's descriptor (-1 when it could
// not be opened) and what the caller is told.
struct save {
    const score_file_ops& ops;
    std::string path;
    int dir_fd = -1;
    score_save info;
};

std::string dir_of(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// 0 when st is a regular file, else the error for what it is.
int kind_error(const struct stat& st) {
    if (S_ISREG(st.st_mode)) return 0;
    if (S_ISDIR(st.st_mode)) return EISDIR;
    if (S_ISLNK(st.st_mode)) return ELOOP;
    return SCORE_NOT_A_FILE;
}

// Follows the player's own links from fname to what they point at (which
// may not exist). Returns 0 with path set, or the error.
int resolve(const char* fname, std::string& path, const score_file_ops& ops) {
    path = fname;
    for (int hops = 0; hops <= most_links; ++hops) {
        struct stat st {};
        if (again([&] { return ops.lstat(path.c_str(), &st); }) != 0)
            return errno == ENOENT ? 0 : errno;
        if (!S_ISLNK(st.st_mode)) return 0;
        if (st.st_uid != ::geteuid()) return SCORE_FOREIGN_LINK;
        char target[4096];
        ssize_t n = ::readlink(path.c_str(), target, sizeof target - 1);
        if (n < 0) return errno;
        target[n] = 0;
        path = target[0] == '/' ? std::string(target) : dir_of(path) + "/" + target;
    }
    return ELOOP;
}

// Reads up to n bytes from the start; the count, or -1 with errno set.
long read_all(int fd, unsigned char* buf, size_t n, const score_file_ops& ops) {
    if (::lseek(fd, 0, SEEK_SET) != 0) return -1;
    size_t got = 0;
    while (got < n) {
        long r = again([&] { return ops.read(fd, buf + got, n - got); });
        if (r < 0) return -1;
        if (r == 0) break;
        got += static_cast<size_t>(r);
    }
    return static_cast<long>(got);
}

// Writes all n bytes from the start; false with errno set (the error of the
// write after a short one, EIO when it writes nothing), done set to the
// bytes written.
bool write_all(int fd, const unsigned char* bytes, size_t n, size_t& done,
               const score_file_ops& ops) {
    done = 0;
    if (::lseek(fd, 0, SEEK_SET) != 0) return false;
    while (done < n) {
        long w = again([&] { return ops.write(fd, bytes + done, n - done); });
        if (w < 0) return false;
        if (w == 0) {
            errno = EIO;
            return false;
        }
        done += static_cast<size_t>(w);
    }
    return true;
}

// Closes fd; err, or close's error when err is 0.
int close_keeping(int fd, int err, const score_file_ops& ops) {
    if (ops.close(fd) != 0 && err == 0) err = errno;
    return err;
}

// Opens the regular file at path with flags; returns the fd, or -1 with
// err set (ENOENT when there is nothing at path).
int open_regular(const char* path, int flags, mode_t mode, int& err, const score_file_ops& ops) {
    int fd = again([&] { return ops.open(path, flags | no_follow, mode); });
    if (fd < 0) {
        err = errno;
        return -1;
    }
    struct stat st {};
    err = again([&] { return ops.fstat(fd, &st); }) != 0 ? errno : kind_error(st);
    if (err == 0) return fd;
    ops.close(fd);
    return -1;
}

// Reads the table at the resolved path into table and d.
int read_table(const std::string& path, T_SCORE table[5], on_disk& d, const score_file_ops& ops) {
    d = on_disk();
    struct stat st {};
    if (again([&] { return ops.lstat(path.c_str(), &st); }) != 0) {
        if (errno != ENOENT) return errno;
        empty_score_table(table);
        return 0;
    }
    if (int err = kind_error(st)) return err;
    int err = 0;
    int fd = open_regular(path.c_str(), O_RDONLY, 0, err, ops);
    if (fd < 0) return err;
    long n = read_all(fd, d.bytes, probe_size, ops);
    if (n < 0) err = errno;
    if (err == 0 && again([&] { return ops.fstat(fd, &d.st); }) != 0) err = errno;
    err = close_keeping(fd, err, ops);
    if (err != 0) return err;
    d.exists = true;
    d.n = static_cast<size_t>(n);
    decode_score_table(d.bytes, d.n, table);
    return 0;
}

bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
           a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// Takes an exclusive flock on fd, waiting about five seconds. 0, EWOULDBLOCK
// when it stayed held, or the error of a file that cannot be locked.
int lock_within(int fd, const score_file_ops& ops) {
    for (int i = 0; i < lock_tries; ++i) {
        if (again([&] { return ops.flock(fd, LOCK_EX | LOCK_NB); }) == 0) return 0;
        if (errno != EWOULDBLOCK) return errno;
        struct timespec pause = {0, 10 * 1000 * 1000};
        ::nanosleep(&pause, nullptr);
    }
    return EWOULDBLOCK;
}

// Checks, on the table's descriptor fd, that it is still the file at the
// path and holds the bytes d read: 0, changed, or the error.
int check_unchanged(save& s, int fd, const on_disk& d) {
    struct stat now {
    }, named{};
    if (again([&] { return s.ops.fstat(fd, &now); }) != 0) return errno;
    if (again([&] { return s.ops.lstat(s.path.c_str(), &named); }) != 0)
        return errno == ENOENT ? changed : errno;
    if (!same_file(now, d.st) || named.st_dev != now.st_dev || named.st_ino != now.st_ino)
        return changed;
    unsigned char bytes[probe_size];
    long n = read_all(fd, bytes, probe_size, s.ops);
    if (n < 0) return errno;
    bool same = static_cast<size_t>(n) == d.n && std::memcmp(bytes, d.bytes, d.n) == 0;
    return same ? 0 : changed;
}

// Opens and locks the table d read, and checks it is unchanged. Returns 0
// with fd set (-1 when there was no table: its making is checked by link),
// changed, SCORE_BUSY, or the error. A table that cannot be locked at all is
// guarded by the check alone, and lock_error says why.
int lock_table(save& s, const on_disk& d, int flags, int& fd) {
    fd = -1;
    if (!d.exists) {
        struct stat st {};
        if (again([&] { return s.ops.lstat(s.path.c_str(), &st); }) == 0) return changed;
        return errno == ENOENT ? 0 : errno;
    }
    int err = 0;
    fd = open_regular(s.path.c_str(), flags, 0, err, s.ops);
    if (fd < 0) return err == ENOENT ? changed : err;
    int locked = lock_within(fd, s.ops);
    if (locked == EWOULDBLOCK)
        err = SCORE_BUSY;
    else if (locked != 0)
        s.info.lock_error = locked;
    if (err == 0) err = check_unchanged(s, fd, d);
    if (err == 0) return 0;
    s.ops.close(fd);
    fd = -1;
    return err;
}

// Syncs the folder, so the new name survives a power cut. A folder that
// cannot be synced by its kind (EINVAL) counts as synced.
int sync_folder(save& s) {
    int fd = s.dir_fd;
    if (fd < 0)
        fd = again([&] {
            return s.ops.open(dir_of(s.path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
        });
    if (fd < 0) return errno;
    int err = again([&] { return s.ops.sync_dir(fd); }) == 0 || errno == EINVAL ? 0 : errno;
    if (fd != s.dir_fd) err = close_keeping(fd, err, s.ops);
    return err;
}

// Puts the old bytes back over the done bytes a failed write left.
void undo_write(save& s, int fd, const on_disk& d, size_t done) {
    size_t back = 0;
    bool ok = write_all(fd, d.bytes, done < d.n ? done : d.n, back, s.ops);
    if (ok && done > d.n)
        ok = again([&] { return s.ops.ftruncate(fd, static_cast<off_t>(d.n)); }) == 0;
    if (ok) ok = again([&] { return s.ops.fsync(fd); }) == 0;
    if (!ok) s.info.damaged = true;
}

// Writes the 60 bytes over the table d read, under its lock: write, sync,
// cut to 60 bytes. 0, changed, or the error (info.written when the new bytes
// reached the file).
int write_in_place(save& s, const unsigned char* bytes, const on_disk& d) {
    int fd = -1;
    if (int err = lock_table(s, d, O_RDWR, fd)) return err;
    size_t done = 0;
    int err = 0;
    if (!write_all(fd, bytes, SCORE_FILE_SIZE, done, s.ops)) {
        err = errno;
        undo_write(s, fd, d, done);
        s.ops.close(fd);
        return err;
    }
    s.info.written = true;
    if (again([&] { return s.ops.fsync(fd); }) != 0 ||
        again([&] { return s.ops.ftruncate(fd, SCORE_FILE_SIZE); }) != 0 ||
        again([&] { return s.ops.fsync(fd); }) != 0)
        err = errno;
    err = close_keeping(fd, err, s.ops);
    return err != 0 ? err : sync_folder(s);
}

// The mode a plain fopen("wb") would give a new file.
mode_t creation_mode() {
    mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// Gives the temporary file fd the old file's owner (when root) and mode,
// or the mode of a new file.
bool take_over(int fd, const on_disk& d) {
    if (!d.exists) return ::fchmod(fd, creation_mode()) == 0;
    if (::geteuid() == 0 && ::fchown(fd, d.st.st_uid, d.st.st_gid) != 0) return false;
    return ::fchmod(fd, d.st.st_mode & 07777) == 0;
}

// Fills the temporary file fd with the bytes, synced, and closes it.
int fill_temporary(save& s, int fd, const unsigned char* bytes, const on_disk& d) {
    size_t done = 0;
    int err = 0;
    if (!take_over(fd, d) || !write_all(fd, bytes, SCORE_FILE_SIZE, done, s.ops) ||
        again([&] { return s.ops.fsync(fd); }) != 0)
        err = errno;
    return close_keeping(fd, err, s.ops);
}

bool no_room(int err) { return err == ENOSPC || err == EDQUOT || err == EFBIG; }
bool refused(int err) { return err == EPERM || err == EACCES; }

// Puts the temporary file at the table's name: a rename over the table, or
// a link where there was none (which fails when another game made one).
// 0, changed, or the error; the temporary name is gone unless the error
// is a refused rename.
int publish(save& s, const std::string& temp, const on_disk& d) {
    const char* from = temp.c_str();
    const char* to = s.path.c_str();
    if (!d.exists) {
        if (again([&] { return s.ops.link(from, to); }) == 0) {
            again([&] { return s.ops.unlink(from); });
            return 0;
        }
        if (errno == EEXIST || errno == ENOENT)
            return changed;  // made meanwhile, or
                             // ours removed as stale
    }
    if (again([&] { return s.ops.rename(from, to); }) == 0) return 0;
    if (errno == ENOENT) return changed;
    return errno;
}

// Replaces the table d read by the 60 bytes: 0, changed, or the error.
int write_table(save& s, const unsigned char* bytes, const on_disk& d) {
    std::string temp = s.path + ".XXXXXX";
    int fd = again([&] { return s.ops.mkstemp(temp.data()); });
    if (fd < 0) {
        int err = errno;
        return d.exists ? write_in_place(s, bytes, d) : err;
    }
    int err = fill_temporary(s, fd, bytes, d);
    int table_fd = -1;
    if (err == 0) err = lock_table(s, d, O_RDONLY, table_fd);
    if (err == 0) err = publish(s, temp, d);
    if (table_fd >= 0) s.ops.close(table_fd);
    if (err == 0) {
        s.info.written = true;
        return sync_folder(s);
    }
    again([&] { return s.ops.unlink(temp.c_str()); });  // gone already after a failed link
    if (d.exists && (no_room(err) || refused(err))) return write_in_place(s, bytes, d);
    return err;
}

// True for a name made by write_table: a table's name, a dot and six
// characters of mkstemp.
bool is_temporary_name(const char* n) {
    size_t len = std::strlen(n);
    if (len < 12 || std::strncmp(n + len - 11, ".dat.", 5) != 0) return false;
    for (size_t i = len - 6; i < len; ++i)
        if (!std::isalnum(static_cast<unsigned char>(n[i]))) return false;
    return true;
}

// Removes the player's own temporary files older than a minute in the
// folder of the table: those of games ended inside a save.
void remove_stale(save& s) {
    std::string dir = dir_of(s.path);
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr) return;
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    while (const dirent* e = ::readdir(d)) {
        if (!is_temporary_name(e->d_name)) continue;
        std::string p = dir + "/" + e->d_name;
        struct stat st {};
        if (again([&] { return s.ops.lstat(p.c_str(), &st); }) != 0) continue;
        if (S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
            now.tv_sec - st.st_mtim.tv_sec > stale_seconds)
            again([&] { return s.ops.unlink(p.c_str()); });
    }
    ::closedir(d);
}

// Opens and locks the folder of the table, waiting about five seconds.
// Sets dir_fd (kept for the folder's sync); a folder that cannot be locked
// at all sets lock_error; one held too long is left to the table's checks.
void lock_folder(save& s) {
    s.dir_fd = again(
        [&] { return s.ops.open(dir_of(s.path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0); });
    if (s.dir_fd < 0) {
        s.info.lock_error = errno;
        return;
    }
    int err = lock_within(s.dir_fd, s.ops);
    if (err != 0 && err != EWOULDBLOCK) s.info.lock_error = err;
}

bool all_empty(const unsigned char* bytes) {
    T_SCORE empty[5];
    unsigned char image[SCORE_FILE_SIZE];
    empty_score_table(empty);
    encode_score_table(empty, image);
    return std::memcmp(bytes, image, SCORE_FILE_SIZE) == 0;
}

// The merge of a save into fresh, the table read from n bytes: entry put in
// as the fifth when its score beats the fifth place (added says so), the
// table sorted by cmp and encoded into bytes. False, with fresh as read,
// for n bytes longer than a table, which is never written.
bool merge_entry(T_SCORE fresh[5], size_t n, const T_SCORE* entry,
                 int (*cmp)(const void*, const void*), unsigned char bytes[SCORE_FILE_SIZE],
                 bool& added) {
    added = entry != nullptr && entry->score > fresh[4].score;
    if (n > SCORE_FILE_SIZE) return false;
    if (added) fresh[4] = *entry;
    std::qsort(fresh, 5, sizeof(T_SCORE), cmp);
    encode_score_table(fresh, bytes);
    return true;
}

// One round: the table on disk now, the entry put in, written back unless
// its bytes would not change. 0, changed, or the error.
int merge_and_write(save& s, const T_SCORE* entry, T_SCORE table[5],
                    int (*cmp)(const void*, const void*)) {
    T_SCORE fresh[5];
    on_disk d;
    if (int err = read_table(s.path, fresh, d, s.ops)) return err;
    bool added = false;
    unsigned char bytes[SCORE_FILE_SIZE];
    if (!merge_entry(fresh, d.n, entry, cmp, bytes, added)) {
        std::memcpy(table, fresh, sizeof fresh);
        s.info.size = static_cast<long>(d.st.st_size);
        return added ? SCORE_NOT_A_TABLE : 0;
    }
    int err = 0;
    if (!d.exists || d.n != SCORE_FILE_SIZE || std::memcmp(d.bytes, bytes, d.n) != 0)
        err = write_table(s, bytes, d);
    if (err == changed || err == SCORE_BUSY) return err;
    if (err != 0 && (added || d.exists || !all_empty(bytes))) return err;
    std::memcpy(table, fresh, sizeof fresh);
    return 0;
}

}  // namespace

const score_file_ops system_score_file_ops = {open_file,  read_fd, ::mkstemp,   write_fd, ::fsync,
                                              ::rename,   ::link,  ::ftruncate, ::close,  fstat_fd,
                                              lstat_path, ::flock, ::fsync,     ::unlink};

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

int read_score_file(const char* fname, T_SCORE table[5], const score_file_ops& ops) {
    std::string path;
    if (int err = resolve(fname, path, ops)) return err;
    T_SCORE read[5];
    on_disk d;
    if (int err = read_table(path, read, d, ops)) return err;
    std::memcpy(table, read, sizeof read);
    return 0;
}

int store_score(const char* fname, const T_SCORE* entry, T_SCORE table[5],
                int (*cmp)(const void*, const void*), const score_file_ops& ops, score_save* info) {
    save s{ops, "", -1, {}};
    if (int err = resolve(fname, s.path, ops)) return err;
    lock_folder(s);
    int err = changed;
    for (int round = 0; round < most_merges && err == changed; ++round)
        err = merge_and_write(s, entry, table, cmp);
    if (err == changed) err = SCORE_BUSY;
    remove_stale(s);
    if (s.dir_fd >= 0) ops.close(s.dir_fd);
    if (info != nullptr) *info = s.info;
    return err;
}

// ---- a store other than files ------------------------------------------------------

namespace {

const score_store* installed_store = nullptr;

// The table a store holds now, as read_table gives a file's.
struct stored {
    unsigned char bytes[probe_size] = {};
    long n = -1;  // -1: nothing stored
};

int read_stored(const score_store& store, const char* name, T_SCORE table[5], stored& d) {
    d = stored();
    if (int err = store.read(name, d.bytes, probe_size, &d.n)) return err;
    if (d.n < 0) {
        empty_score_table(table);
        return 0;
    }
    size_t got = static_cast<size_t>(d.n) < probe_size ? static_cast<size_t>(d.n) : probe_size;
    decode_score_table(d.bytes, got, table);
    return 0;
}

// One round of a save in a store, as merge_and_write: 0, SCORE_CHANGED, or
// the error.
int merge_into_store(const score_store& store, const char* name, const T_SCORE* entry,
                     T_SCORE table[5], int (*cmp)(const void*, const void*), score_save& info) {
    T_SCORE fresh[5];
    stored d;
    if (int err = read_stored(store, name, fresh, d)) return err;
    bool added = false;
    unsigned char bytes[SCORE_FILE_SIZE];
    if (!merge_entry(fresh, d.n < 0 ? 0 : static_cast<size_t>(d.n), entry, cmp, bytes, added)) {
        std::memcpy(table, fresh, sizeof fresh);
        info.size = d.n;
        return added ? SCORE_NOT_A_TABLE : 0;
    }
    int err = 0;
    if (d.n != static_cast<long>(SCORE_FILE_SIZE) || std::memcmp(d.bytes, bytes, SCORE_FILE_SIZE))
        err = store.replace(name, d.bytes, d.n, bytes, SCORE_FILE_SIZE);
    if (err == SCORE_CHANGED) return err;
    if (err == 0) info.written = true;
    if (err != 0 && (added || d.n >= 0 || !all_empty(bytes))) return err;
    std::memcpy(table, fresh, sizeof fresh);
    return 0;
}

}  // namespace

void use_score_store(const score_store* store) { installed_store = store; }
const score_store* score_store_in_use() { return installed_store; }

int read_score_store(const score_store& store, const char* name, T_SCORE table[5]) {
    T_SCORE read[5];
    stored d;
    if (int err = read_stored(store, name, read, d)) return err;
    std::memcpy(table, read, sizeof read);
    return 0;
}

int store_score_in(const score_store& store, const char* name, const T_SCORE* entry,
                   T_SCORE table[5], int (*cmp)(const void*, const void*), score_save* info) {
    score_save done;
    int locked = store.lock(name);
    if (locked == SCORE_BUSY) {
        if (info != nullptr) *info = done;
        return SCORE_BUSY;
    }
    int err = SCORE_CHANGED;
    for (int round = 0; round < most_merges && err == SCORE_CHANGED; ++round)
        err = merge_into_store(store, name, entry, table, cmp, done);
    if (err == SCORE_CHANGED) err = SCORE_BUSY;
    if (locked == 0) store.unlock(name);
    if (info != nullptr) *info = done;
    return err;
}
