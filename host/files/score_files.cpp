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

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace pc::files {
namespace {

constexpr int no_follow = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
constexpr int most_links = 40;                      // as the kernel's own limit
constexpr long lock_wait_ns = 1000L * 1000 * 1000;  // both locks within a second, together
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
    int table_fd = -1;         // the table's file as locked at the start, or -1
    struct timespec until {};  // when the save stops waiting for a lock
    on_disk last;
    std::vector<std::string> seen;  // the entries waiting the last pending gave
    std::vector<std::string> done;  // entries waiting whose table is stored: to remove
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

bool passed(const struct timespec& until) {
    struct timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec > until.tv_sec ||
           (now.tv_sec == until.tv_sec && now.tv_nsec >= until.tv_nsec);
}

// Takes an exclusive flock on fd, trying at least once and until the moment
// until. 0, EWOULDBLOCK when it stayed held, or the error of a file that
// cannot be locked.
int lock_within(int fd, const score_file_ops& ops, const struct timespec& until) {
    for (;;) {
        if (again([&] { return ops.flock(fd, LOCK_EX | LOCK_NB); }) == 0) return 0;
        if (errno != EWOULDBLOCK) return errno;
        if (passed(until)) return EWOULDBLOCK;
        struct timespec pause = {0, 10 * 1000 * 1000};
        ::nanosleep(&pause, nullptr);
    }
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

// ---- the entries waiting beside a table ---------------------------------------------
//
// An entry waiting is a file of its own beside the table, named
// TABLE.pending.MADE.XXXXXX (MADE the nanoseconds of the calendar when it
// was made; XXXXXX from its temporary file) and holding entry_file_size
// bytes: the entry as a record of the table, then MADE as 8 little-endian
// bytes. That name, without a mark, is its identity. A save that takes
// entries in renames each to ID.in.MARK, MARK the mark of the new table's
// bytes, before the table is replaced, and removes them once the new table
// is durable: an entry whose mark is the stored table's is in it already.

constexpr size_t entry_file_size = SCORE_ENTRY_SIZE + 8;
const char pending_part[] = ".pending.";
const char mark_part[] = ".in.";

std::string base_of(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// 16 hex digits of the 64-bit FNV-1a hash of a table's bytes; "" for no
// table of 60 bytes.
std::string mark_of(const on_disk& d) {
    if (!d.exists || d.n != SCORE_FILE_SIZE) return "";
    unsigned long long h = 14695981039346656037ULL;
    for (size_t i = 0; i < d.n; ++i) h = (h ^ d.bytes[i]) * 1099511628211ULL;
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", h);
    return hex;
}

// An entry waiting as the folder holds it.
struct waiting_file {
    std::string name, mark;  // its file's name; the mark it was taken in under, or ""
    bool own = false;        // this player's, or root is playing
    score_pending entry;
};

// Reads the waiting entry's file at p into w: false for a file that is no
// entry (it is left alone).
bool read_waiting(save& s, const std::string& p, waiting_file& w) {
    int err = 0;
    int fd = open_regular(p.c_str(), O_RDONLY, 0, err, s.ops);
    if (fd < 0) return false;
    unsigned char b[entry_file_size + 1];
    long n = read_all(fd, b, sizeof b, s.ops);
    struct stat st {};
    bool ok =
        n == static_cast<long>(entry_file_size) && again([&] { return s.ops.fstat(fd, &st); }) == 0;
    s.ops.close(fd);
    if (!ok) return false;
    std::memcpy(w.entry.record, b, SCORE_ENTRY_SIZE);
    unsigned long long made = 0;
    for (int i = 7; i >= 0; --i) made = made << 8 | b[SCORE_ENTRY_SIZE + i];
    w.entry.made = static_cast<long long>(made);
    w.own = st.st_uid == ::geteuid() || ::geteuid() == 0;
    return true;
}

// The entries waiting beside the table at path, in no order.
void list_waiting(save& s, const std::string& path, std::vector<waiting_file>& out) {
    out.clear();
    std::string dir = dir_of(path), prefix = base_of(path) + pending_part;
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr) return;
    while (const dirent* e = ::readdir(d)) {
        std::string name = e->d_name;
        if (name.compare(0, prefix.size(), prefix) != 0) continue;
        waiting_file w;
        w.name = name;
        size_t at = name.find(mark_part, prefix.size());
        w.entry.id = at == std::string::npos ? name : name.substr(0, at);
        if (at != std::string::npos) w.mark = name.substr(at + std::strlen(mark_part));
        if (read_waiting(s, dir + "/" + name, w)) out.push_back(w);
    }
    ::closedir(d);
}

// The entries waiting beside the table d is, oldest first, less those d
// holds already (their names go to done). Inside a save only the player's
// own are given (a save could not take another's out); their names go to
// seen.
std::vector<score_pending> waiting_beside(save& s, const std::string& path, const on_disk& d,
                                          std::vector<std::string>& seen,
                                          std::vector<std::string>& done) {
    std::vector<waiting_file> files;
    list_waiting(s, path, files);
    std::string mark = mark_of(d);
    std::vector<score_pending> out;
    seen.clear();
    done.clear();
    for (const waiting_file& w : files) {
        if (s.saving && !w.own) continue;
        if (!w.mark.empty() && w.mark == mark) {
            done.push_back(w.name);
            continue;
        }
        seen.push_back(w.name);
        out.push_back(w.entry);
    }
    std::sort(seen.begin(), seen.end());
    std::sort(out.begin(), out.end(), [](const score_pending& a, const score_pending& b) {
        return a.made != b.made ? a.made < b.made : a.id < b.id;
    });
    return out;
}

// True when the entries waiting that this save may take in are no longer
// those its last pending gave.
bool waiting_moved(save& s, const on_disk& d) {
    std::vector<std::string> seen, done;
    waiting_beside(s, s.path, d, seen, done);
    return seen != s.seen;
}

// Renames each entry waiting the save takes in to its identity and the
// mark of the new bytes, durably, before the table changes. 0 or the error.
int take_in(save& s, const unsigned char* bytes, size_t n) {
    if (s.seen.empty()) return 0;
    on_disk next;
    next.exists = true;
    next.n = n;
    std::memcpy(next.bytes, bytes, n);
    std::string dir = dir_of(s.path), mark = mark_of(next);
    for (std::string& name : s.seen) {
        size_t at = name.find(mark_part, base_of(s.path).size());
        std::string to = name.substr(0, at) + mark_part + mark;
        if (to == name) continue;
        if (again([&] {
                return s.ops.rename((dir + "/" + name).c_str(), (dir + "/" + to).c_str());
            }) != 0)
            return errno == ENOENT ? changed : errno;
        name = to;
    }
    std::sort(s.seen.begin(), s.seen.end());
    return sync_folder(s);
}

// Removes the entries named, the table that holds them being durable; one
// that stays is removed by a later save, which finds it in the table.
void remove_entries(save& s, std::vector<std::string>& names) {
    std::string dir = dir_of(s.path);
    for (const std::string& name : names)
        again([&] { return s.ops.unlink((dir + "/" + name).c_str()); });
    names.clear();
}

// Opens and locks the table d read (unless the save locked it at its start),
// and checks it is unchanged, with the same entries waiting beside it (a
// game stopped meanwhile reads them again). Returns 0
// with fd set (-1 when there was no table: its making is checked by link),
// changed, SCORE_BUSY, or the error. A table that cannot be locked at all is
// guarded by the check alone, and table_lock_error says why.
int lock_table(save& s, const on_disk& d, int flags, int& fd) {
    fd = -1;
    if (!d.exists) {
        struct stat st {};
        if (again([&] { return s.ops.lstat(s.path.c_str(), &st); }) == 0) return changed;
        if (errno != ENOENT) return errno;
        return waiting_moved(s, d) ? changed : 0;
    }
    int err = 0;
    fd = open_regular(s.path.c_str(), flags, 0, err, s.ops);
    if (fd < 0) return err == ENOENT ? changed : err;
    struct stat held {};
    bool locked_at_start = s.table_fd >= 0 && s.ops.fstat(s.table_fd, &held) == 0 &&
                           held.st_dev == d.st.st_dev && held.st_ino == d.st.st_ino;
    int locked = locked_at_start ? 0 : lock_within(fd, s.ops, s.until);
    if (locked == EWOULDBLOCK)
        err = SCORE_BUSY;
    else if (locked != 0)
        s.info->table_lock_error = locked;
    if (err == 0) err = check_unchanged(s, fd, d);
    if (err == 0 && waiting_moved(s, d)) err = changed;
    if (err == 0) return 0;
    s.ops.close(fd);
    fd = -1;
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
    int err = take_in(s, bytes, n);
    if (err != 0) {
        s.ops.close(fd);
        return err;
    }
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
    if (err == 0) err = sync_folder(s);
    if (err == 0) remove_entries(s, s.seen);
    return err;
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

// Fills the temporary file fd with the n bytes, synced, and closes it
// (which may be when its writes fail), its lock moved first to kept (-1
// when it could not be), so a finished file is never taken as a leftover.
int fill_temporary(save& s, int fd, const unsigned char* bytes, size_t n, const on_disk& d,
                   int& kept) {
    size_t done = 0;
    int err = 0;
    if (!take_over(fd, d) || !write_all(fd, bytes, n, done, s.ops) ||
        again([&] { return s.ops.fsync(fd); }) != 0)
        err = errno;
    kept = err == 0 ? ::fcntl(fd, F_DUPFD_CLOEXEC, 0) : -1;
    err = close_keeping(fd, err, s.ops);
    if (err != 0 && kept >= 0) s.ops.close(kept);
    if (err != 0) kept = -1;
    return err;
}

bool no_room(int err) { return err == ENOSPC || err == EDQUOT || err == EFBIG; }
bool refused(int err) { return err == EPERM || err == EACCES; }

// Puts the temporary file at the table's name: a rename over the table, or
// a link where there was none (which fails when another game made one).
// 0, changed, or the error; the temporary name is gone unless the error
// is a refused rename, or the unlink after a link failed (leftover_error
// says why; the next save removes that second name).
int publish(save& s, const std::string& temp, const on_disk& d) {
    const char* from = temp.c_str();
    const char* to = s.path.c_str();
    if (!d.exists) {
        if (again([&] { return s.ops.link(from, to); }) == 0) {
            if (again([&] { return s.ops.unlink(from); }) != 0 && errno != ENOENT)
                s.info->leftover_error = errno;
            return 0;
        }
        if (errno == EEXIST || errno == ENOENT)
            return changed;  // made meanwhile, or
                             // ours removed as a leftover
    }
    if (again([&] { return s.ops.rename(from, to); }) == 0) return 0;
    if (errno == ENOENT) return changed;
    return errno;
}

// Makes a temporary file from the template temp, locked by this save from
// its making until it is closed: a save that can lock one knows its writer
// is gone. Where files cannot be locked it is made unlocked (the age rule
// then removes it). The fd, or -1 with errno set.
int make_temporary(save& s, std::string& temp, const std::string& templ) {
    for (int tries = 0; tries < 10; ++tries) {
        temp = templ;
        int fd = again([&] { return s.ops.mkstemp(temp.data()); });
        if (fd < 0) return -1;
        if (again([&] { return s.ops.flock(fd, LOCK_EX | LOCK_NB); }) == 0 || errno != EWOULDBLOCK)
            return fd;
        s.ops.close(fd);  // taken by a save removing it as a leftover
    }
    errno = EWOULDBLOCK;
    return -1;
}

// Replaces the table d read by the n bytes: 0, changed, or the error.
int write_table(save& s, const unsigned char* bytes, size_t n, const on_disk& d) {
    std::string temp;
    int fd = make_temporary(s, temp, s.path + ".XXXXXX");
    if (fd < 0) {
        int err = errno;
        return d.exists ? write_in_place(s, bytes, n, d) : err;
    }
    int kept = -1;
    int err = fill_temporary(s, fd, bytes, n, d, kept);
    int table_fd = -1;
    if (err == 0) err = lock_table(s, d, O_RDONLY, table_fd);
    if (err == 0) err = take_in(s, bytes, n);
    if (err == 0) err = publish(s, temp, d);
    if (table_fd >= 0) s.ops.close(table_fd);
    if (kept >= 0) s.ops.close(kept);
    if (err == 0) {
        s.info->written = true;
        err = sync_folder(s);
        if (err == 0) remove_entries(s, s.seen);
        return err;
    }
    again([&] { return s.ops.unlink(temp.c_str()); });  // gone already when removed as a leftover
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

// Removes the player's own temporary file at p (st, from lstat) when it is
// a leftover: a second name of a file put in place (a table or an entry),
// one whose writer is gone (this save can lock it: it is removed under that
// lock), or, where files cannot be locked, one older than a minute.
void remove_if_leftover(save& s, const std::string& p, const struct stat& st, time_t now) {
    if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) return;
    if (st.st_nlink > 1) {
        again([&] { return s.ops.unlink(p.c_str()); });
        return;
    }
    int err = 0;
    int fd = open_regular(p.c_str(), O_RDONLY, 0, err, s.ops);
    if (fd < 0) return;
    bool gone = false;
    struct stat locked {};
    if (again([&] { return s.ops.flock(fd, LOCK_EX | LOCK_NB); }) == 0)
        gone = again([&] { return s.ops.fstat(fd, &locked); }) == 0 && locked.st_ino == st.st_ino;
    else if (errno != EWOULDBLOCK)
        gone = now - st.st_mtim.tv_sec > stale_seconds;
    if (gone) again([&] { return s.ops.unlink(p.c_str()); });
    s.ops.close(fd);
}

// Removes the leftover temporary files in the folder of the table: those of
// games ended inside a save, and second names left by a failed unlink.
void remove_leftovers(save& s) {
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
        remove_if_leftover(s, p, st, now.tv_sec);
    }
    ::closedir(d);
}

// Opens and locks the folder of the table, waiting until the save's
// moment. Sets dir_fd (kept for the folder's sync); a folder that cannot
// be locked at all sets folder_lock_error. True when another game held it.
bool lock_folder(save& s) {
    s.dir_fd = again(
        [&] { return s.ops.open(dir_of(s.path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0); });
    if (s.dir_fd < 0) {
        s.info->folder_lock_error = errno;
        return false;
    }
    int err = lock_within(s.dir_fd, s.ops, s.until);
    if (err != 0 && err != EWOULDBLOCK) s.info->folder_lock_error = err;
    return err == EWOULDBLOCK;
}

// Locks the table's file as it is at the start, waiting until the save's
// moment; kept in table_fd for the save. True when another game held it. No
// table yet, or one that cannot be opened, is left to the save's read and
// its checks; one that cannot be locked at all sets table_lock_error.
bool lock_table_at_start(save& s) {
    for (int tries = 0; tries < 10; ++tries) {
        int err = 0;
        int fd = open_regular(s.path.c_str(), O_RDONLY, 0, err, s.ops);
        if (fd < 0) return false;
        int locked = lock_within(fd, s.ops, s.until);
        struct stat now {
        }, named{};
        if (locked == 0 && again([&] { return s.ops.fstat(fd, &now); }) == 0 &&
            again([&] { return s.ops.lstat(s.path.c_str(), &named); }) == 0 &&
            now.st_dev == named.st_dev && now.st_ino == named.st_ino) {
            s.table_fd = fd;
            return false;
        }
        s.ops.close(fd);
        if (locked == EWOULDBLOCK) return true;
        if (locked != 0) {
            s.info->table_lock_error = locked;
            return false;
        }
    }
    return false;  // replaced at each try: left to the checks
}

// Closes what a save holds: the table's file and the folder.
void let_go(save& s) {
    if (s.table_fd >= 0) s.ops.close(s.table_fd);
    s.table_fd = -1;
    if (s.dir_fd >= 0) s.ops.close(s.dir_fd);
    s.dir_fd = -1;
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
    ::clock_gettime(CLOCK_MONOTONIC, &s.until);
    s.until.tv_sec += lock_wait_ns / 1000000000L;
    if (lock_folder(s) || lock_table_at_start(s)) {
        let_go(s);
        return SCORE_BUSY;  // the entry may wait beside the table
    }
    s.saving = true;
    return 0;
}

void unlock_files(void* context, const char*) {
    save& s = *static_cast<save*>(context);
    if (!s.done.empty() && sync_folder(s) == 0) remove_entries(s, s.done);
    if (s.table_fd >= 0) s.ops.close(s.table_fd);
    s.table_fd = -1;
    remove_leftovers(s);
    let_go(s);
    s.seen.clear();
    s.done.clear();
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

int pending_files(void* context, const char* name, std::vector<score_pending>& out) {
    save& s = *static_cast<save*>(context);
    std::string path;
    if (int err = path_of(s, name, path)) return err;
    on_disk now;
    if (!s.saving) {
        if (int err = read_table(path, now, s.ops)) return err;
    }
    std::vector<std::string> seen, done;
    out = waiting_beside(s, path, s.saving ? s.last : now, seen, done);
    if (s.saving) {
        s.seen = seen;
        s.done = done;
    }
    return 0;
}

// Takes out the entries waiting that the save's last pending gave, the
// table as read (still there, under the save's lock) holding what they make
// of it.
int retire_files(void* context, const char*, score_save& report) {
    save& s = *static_cast<save*>(context);
    if (!s.saving) return EINVAL;
    s.info = &report;
    int fd = -1;
    if (int err = lock_table(s, s.last, O_RDONLY, fd)) return err;
    if (fd >= 0) s.ops.close(fd);
    if (int err = sync_folder(s)) return err;
    remove_entries(s, s.seen);
    return 0;
}

// The bytes of an entry's file: the record, then when it was made.
void entry_bytes(const unsigned char* record, long long made, unsigned char b[entry_file_size]) {
    std::memcpy(b, record, SCORE_ENTRY_SIZE);
    auto m = static_cast<unsigned long long>(made);
    for (int i = 0; i < 8; ++i) b[SCORE_ENTRY_SIZE + i] = static_cast<unsigned char>(m >> (8 * i));
}

// Puts one entry's file, written and synced in a temporary file, at its
// name by a link (which never takes another's name). 0, changed (try
// again: the temporary file was taken as a leftover, or the name is
// taken), or the error.
int place_entry(save& s, const unsigned char* record) {
    std::string temp;
    int fd = make_temporary(s, temp, s.path + ".XXXXXX");
    if (fd < 0) return errno;
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    long long made = static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
    unsigned char b[entry_file_size];
    entry_bytes(record, made, b);
    int kept = -1;
    int err = fill_temporary(s, fd, b, sizeof b, on_disk(), kept);
    std::string to =
        s.path + pending_part + std::to_string(made) + "." + temp.substr(temp.size() - 6);
    if (err == 0 && again([&] { return s.ops.link(temp.c_str(), to.c_str()); }) != 0)
        err = errno == EEXIST || errno == ENOENT ? changed : errno;
    if (err == 0 && again([&] { return s.ops.unlink(temp.c_str()); }) != 0 && errno != ENOENT)
        s.info->leftover_error = errno;
    else if (err != 0)
        again([&] { return s.ops.unlink(temp.c_str()); });
    if (kept >= 0) s.ops.close(kept);
    return err;
}

int park_files(void* context, const char* name, const unsigned char* record, score_save& report) {
    save& s = *static_cast<save*>(context);
    s.info = &report;
    if (int err = resolve(name, s.path, s.ops)) return err;
    int err = changed;
    for (int tries = 0; tries < 10 && err == changed; ++tries) err = place_entry(s, record);
    if (err == 0) err = sync_folder(s);
    s.info = nullptr;
    return err == changed ? EEXIST : err;
}

}  // namespace

const score_file_ops system_score_file_ops = {open_file,  read_fd, ::mkstemp,   write_fd, ::fsync,
                                              ::rename,   ::link,  ::ftruncate, ::close,  fstat_fd,
                                              lstat_path, ::flock, ::fsync,     ::unlink};

score_files::score_files(const score_file_ops& ops)
    : save_(new save_state{ops, false, "", -1, -1, {}, {}, {}, {}, nullptr}), store_{} {
    store_.context = save_.get();
    store_.lock = lock_files;
    store_.unlock = unlock_files;
    store_.read = read_files;
    store_.replace = replace_files;
    store_.tell = nullptr;  // a table that cannot be written ends the program
    store_.park = park_files;
    store_.pending = pending_files;
    store_.retire = retire_files;
}

score_files::~score_files() = default;

}  // namespace pc::files
