// MAIN_TCX: reading and writing the hall-of-fame files by explicit bytes.
// Every path handed to the file steps below names a regular file or
// nothing: links are resolved first, and each open is checked by fstat.
#include "app/score_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace {

constexpr int no_follow = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
constexpr int most_links = 40;   // as the kernel's own limit
constexpr int lock_tries = 300;  // 10 ms apart: three seconds
constexpr size_t probe_size = SCORE_FILE_SIZE + 1;

int open_file(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }
long read_fd(int fd, void* buf, size_t n) { return static_cast<long>(::read(fd, buf, n)); }
long write_fd(int fd, const void* buf, size_t n) { return static_cast<long>(::write(fd, buf, n)); }

// What the table's file was when it was read.
struct on_disk {
    bool exists = false;
    struct stat st {};
    unsigned char bytes[probe_size] = {};
    size_t n = 0;  // bytes read, at most probe_size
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
int resolve(const char* fname, std::string& path) {
    path = fname;
    for (int hops = 0; hops <= most_links; ++hops) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT ? 0 : errno;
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

// Reads up to n bytes; returns the count, or -1 with errno set.
long read_all(int fd, unsigned char* buf, size_t n, const score_file_ops& ops) {
    size_t got = 0;
    while (got < n) {
        long r = ops.read(fd, buf + got, n - got);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return -1;
        if (r == 0) break;
        got += static_cast<size_t>(r);
    }
    return static_cast<long>(got);
}

// Opens the regular file at path with flags; returns the fd, or -1 with
// err set (ENOENT when there is nothing at path).
int open_regular(const char* path, int flags, mode_t mode, int& err, const score_file_ops& ops) {
    int fd = ops.open(path, flags | no_follow, mode);
    if (fd < 0) {
        err = errno;
        return -1;
    }
    struct stat st {};
    err = ::fstat(fd, &st) != 0 ? errno : kind_error(st);
    if (err == 0) return fd;
    ::close(fd);
    return -1;
}

// Reads the table at the resolved path into table and d.
int read_table(const std::string& path, T_SCORE table[5], on_disk& d, const score_file_ops& ops) {
    d = on_disk();
    if (::lstat(path.c_str(), &d.st) != 0) {
        if (errno != ENOENT) return errno;
        empty_score_table(table);
        return 0;
    }
    if (int err = kind_error(d.st)) return err;
    int err = 0;
    int fd = open_regular(path.c_str(), O_RDONLY, 0, err, ops);
    if (fd < 0) return err;
    long n = read_all(fd, d.bytes, probe_size, ops);
    if (n < 0) err = errno;
    ::close(fd);
    if (err != 0) return err;
    d.exists = true;
    d.n = static_cast<size_t>(n);
    decode_score_table(d.bytes, d.n, table);
    return 0;
}

// Writes all n bytes; false with errno set on failure or a short write.
bool write_all(int fd, const unsigned char* bytes, size_t n, const score_file_ops& ops) {
    long w = ops.write(fd, bytes, n);
    if (w == static_cast<long>(n)) return true;
    if (w >= 0) errno = EIO;
    return false;
}

// Writes path in place, for a directory where no temporary file can be
// made: the new bytes go over the old ones before the file is cut.
int save_in_place(const std::string& path, const unsigned char* bytes, const score_file_ops& ops) {
    int err = 0;
    int fd = open_regular(path.c_str(), O_WRONLY | O_CREAT, 0666, err, ops);
    if (fd < 0) return err;
    if (!write_all(fd, bytes, SCORE_FILE_SIZE, ops) || ops.fsync(fd) != 0 ||
        ::ftruncate(fd, SCORE_FILE_SIZE) != 0 || ops.fsync(fd) != 0)
        err = errno;
    if (::close(fd) != 0 && err == 0) err = errno;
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

// Replaces the file at the resolved path by the 60 bytes.
int write_table(const std::string& path, const unsigned char* bytes, const on_disk& d,
                const score_file_ops& ops) {
    std::string templ = path + ".XXXXXX";
    int fd = ops.mkstemp(templ.data());
    if (fd < 0) return save_in_place(path, bytes, ops);
    int err = 0;
    if (!take_over(fd, d) || !write_all(fd, bytes, SCORE_FILE_SIZE, ops) || ops.fsync(fd) != 0)
        err = errno;
    if (::close(fd) != 0 && err == 0) err = errno;
    if (err == 0 && ops.rename(templ.c_str(), path.c_str()) != 0) err = errno;
    if (err != 0) ::unlink(templ.c_str());
    return err;
}

// Takes the lock of the directory holding path; the fd to close, or -1
// when the directory cannot be locked within three seconds (the save then
// goes on unlocked, as a game that held the lock so long is stuck).
int lock_dir(const std::string& path) {
    int fd = ::open(dir_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return -1;
    for (int i = 0; i < lock_tries; ++i) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return fd;
        if (errno != EWOULDBLOCK && errno != EINTR) break;
        struct timespec pause = {0, 10 * 1000 * 1000};
        ::nanosleep(&pause, nullptr);
    }
    ::close(fd);
    return -1;
}

bool all_empty(const unsigned char* bytes) {
    T_SCORE empty[5];
    unsigned char image[SCORE_FILE_SIZE];
    empty_score_table(empty);
    encode_score_table(empty, image);
    return std::memcmp(bytes, image, SCORE_FILE_SIZE) == 0;
}

// The merge under the lock: the table on disk now, the entry put in.
int merge_and_write(const std::string& path, const T_SCORE* entry, T_SCORE table[5],
                    int (*cmp)(const void*, const void*), const score_file_ops& ops) {
    T_SCORE fresh[5];
    on_disk d;
    if (int err = read_table(path, fresh, d, ops)) return err;
    bool added = entry != nullptr && entry->score > fresh[4].score;
    if (added) fresh[4] = *entry;
    std::qsort(fresh, 5, sizeof(T_SCORE), cmp);
    unsigned char bytes[SCORE_FILE_SIZE];
    encode_score_table(fresh, bytes);
    bool same = d.exists ? d.n == SCORE_FILE_SIZE && std::memcmp(d.bytes, bytes, d.n) == 0
                         : all_empty(bytes);
    int err = write_table(path, bytes, d, ops);
    if (err != 0 && !(same && !added)) return err;
    std::memcpy(table, fresh, sizeof fresh);
    return 0;
}

}  // namespace

const score_file_ops system_score_file_ops = {open_file, read_fd, ::mkstemp,
                                              write_fd,  ::fsync, ::rename};

const char* score_file_error(int err) {
    if (err == SCORE_NOT_A_FILE) return "Not a regular file";
    if (err == SCORE_FOREIGN_LINK) return "Symbolic link owned by another user";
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

int read_score_file(const char* fname, T_SCORE table[5], const score_file_ops& ops) {
    std::string path;
    if (int err = resolve(fname, path)) return err;
    T_SCORE read[5];
    on_disk d;
    if (int err = read_table(path, read, d, ops)) return err;
    std::memcpy(table, read, sizeof read);
    return 0;
}

int store_score(const char* fname, const T_SCORE* entry, T_SCORE table[5],
                int (*cmp)(const void*, const void*), const score_file_ops& ops) {
    std::string path;
    if (int err = resolve(fname, path)) return err;
    int lock = lock_dir(path);
    int err = merge_and_write(path, entry, table, cmp, ops);
    if (lock >= 0) ::close(lock);
    return err;
}
