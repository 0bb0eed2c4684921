// files: the tables as files, the store's side of a save. Every path
// handed to the file steps below names a regular file or nothing: links are
// resolved first, and each open is checked by fstat. Every system call but
// close is retried on EINTR, and every one that touches the table, its
// folder or a temporary file goes through the store's score_file_ops.
#include "host/files/score_files.h"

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

namespace pc::files {
namespace {

constexpr int no_follow = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
constexpr int most_links = 40;   // as the kernel's own limit
constexpr int lock_tries = 500;  // 10 ms apart: about five seconds
constexpr long stale_seconds = 60;
constexpr size_t probe_size = SCORE_FILE_SIZE + 1;  // enough to tell a longer file
constexpr int changed = SCORE_CHANGED;  // the table changed since it was read: merge again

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

}  // namespace

// One save: the resolved path, the folder's descriptor (-1 when it could
// not be opened), what the last read found and the report the caller is
// told, set for each call of the save.
struct score_files::save_state {
    const score_file_ops& ops;
    bool saving = false;  // between lock and unlock
    std::string path;
    int dir_fd = -1;
    on_disk last;
    score_save* info = nullptr;
};

namespace {

using save = score_files::save_state;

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

// Reads the table at the resolved path into d (d.exists false when there
// is none).
int read_table(const std::string& path, on_disk& d, const score_file_ops& ops) {
    d = on_disk();
    struct stat st {};
    if (again([&] { return ops.lstat(path.c_str(), &st); }) != 0)
        return errno == ENOENT ? 0 : errno;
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
        s.info->lock_error = locked;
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
    if (!ok) s.info->damaged = true;
}

// Writes the n bytes over the table d read, under its lock: write, sync,
// cut to n bytes. 0, changed, or the error (info.written when the new bytes
// reached the file).
int write_in_place(save& s, const unsigned char* bytes, size_t n, const on_disk& d) {
    int fd = -1;
    if (int err = lock_table(s, d, O_RDWR, fd)) return err;
    size_t done = 0;
    int err = 0;
    if (!write_all(fd, bytes, n, done, s.ops)) {
        err = errno;
        undo_write(s, fd, d, done);
        s.ops.close(fd);
        return err;
    }
    s.info->written = true;
    if (again([&] { return s.ops.fsync(fd); }) != 0 ||
        again([&] { return s.ops.ftruncate(fd, static_cast<off_t>(n)); }) != 0 ||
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

// Fills the temporary file fd with the n bytes, synced, and closes it.
int fill_temporary(save& s, int fd, const unsigned char* bytes, size_t n, const on_disk& d) {
    size_t done = 0;
    int err = 0;
    if (!take_over(fd, d) || !write_all(fd, bytes, n, done, s.ops) ||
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

// Replaces the table d read by the n bytes: 0, changed, or the error.
int write_table(save& s, const unsigned char* bytes, size_t n, const on_disk& d) {
    std::string temp = s.path + ".XXXXXX";
    int fd = again([&] { return s.ops.mkstemp(temp.data()); });
    if (fd < 0) {
        int err = errno;
        return d.exists ? write_in_place(s, bytes, n, d) : err;
    }
    int err = fill_temporary(s, fd, bytes, n, d);
    int table_fd = -1;
    if (err == 0) err = lock_table(s, d, O_RDONLY, table_fd);
    if (err == 0) err = publish(s, temp, d);
    if (table_fd >= 0) s.ops.close(table_fd);
    if (err == 0) {
        s.info->written = true;
        return sync_folder(s);
    }
    again([&] { return s.ops.unlink(temp.c_str()); });  // gone already after a failed link
    if (d.exists && (no_room(err) || refused(err))) return write_in_place(s, bytes, n, d);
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
        s.info->lock_error = errno;
        return;
    }
    int err = lock_within(s.dir_fd, s.ops);
    if (err != 0 && err != EWOULDBLOCK) s.info->lock_error = err;
}

// The path of name for this call: the save's, or name resolved afresh.
int path_of(save& s, const char* name, std::string& path) {
    if (s.saving) {
        path = s.path;
        return 0;
    }
    return resolve(name, path, s.ops);
}

// ---- the store's functions, over the save state in context ----------------------------

int lock_files(void* context, const char* name, score_save& report) {
    save& s = *static_cast<save*>(context);
    s.info = &report;
    if (int err = resolve(name, s.path, s.ops)) return err;
    lock_folder(s);
    s.saving = true;
    return 0;
}

void unlock_files(void* context, const char*) {
    save& s = *static_cast<save*>(context);
    remove_stale(s);
    if (s.dir_fd >= 0) s.ops.close(s.dir_fd);
    s.dir_fd = -1;
    s.saving = false;
    s.info = nullptr;
}

// The record's length as the caller is told it: the bytes read, or the
// file's size when there were more than the probe takes.
long told_length(const on_disk& d) {
    if (!d.exists) return -1;
    long got = static_cast<long>(d.n);
    if (d.n < probe_size) return got;
    return d.st.st_size > got ? static_cast<long>(d.st.st_size) : got;
}

int read_files(void* context, const char* name, unsigned char* bytes, size_t cap, long* n) {
    save& s = *static_cast<save*>(context);
    std::string path;
    if (int err = path_of(s, name, path)) return err;
    on_disk d;
    if (int err = read_table(path, d, s.ops)) return err;
    std::memcpy(bytes, d.bytes, d.n < cap ? d.n : cap);
    *n = told_length(d);
    if (s.saving) s.last = d;
    return 0;
}

// Replaces the table the save's last read found; old and old_n are what
// that read gave.
int replace_files(void* context, const char*, const unsigned char* old, long old_n,
                  const unsigned char* bytes, size_t n, score_save& report) {
    save& s = *static_cast<save*>(context);
    if (!s.saving || told_length(s.last) != old_n ||
        std::memcmp(old, s.last.bytes, s.last.n < SCORE_FILE_SIZE ? s.last.n : SCORE_FILE_SIZE))
        return EINVAL;  // not the save's last read: nothing is written
    s.info = &report;
    return write_table(s, bytes, n, s.last);
}

}  // namespace

const score_file_ops system_score_file_ops = {open_file,  read_fd, ::mkstemp,   write_fd, ::fsync,
                                              ::rename,   ::link,  ::ftruncate, ::close,  fstat_fd,
                                              lstat_path, ::flock, ::fsync,     ::unlink};

score_files::score_files(const score_file_ops& ops)
    : save_(new save_state{ops, false, "", -1, {}, nullptr}), store_{} {
    store_.context = save_.get();
    store_.lock = lock_files;
    store_.unlock = unlock_files;
    store_.read = read_files;
    store_.replace = replace_files;
    store_.tell = nullptr;  // a table that cannot be written ends the program
}

score_files::~score_files() = default;

}  // namespace pc::files
