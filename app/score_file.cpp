// MAIN_TCX: reading and writing the hall-of-fame files by explicit bytes.
#include "app/score_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

long write_fd(int fd, const void* buf, size_t n) { return static_cast<long>(::write(fd, buf, n)); }

// Writes all n bytes; false with errno set on failure or a short write.
bool write_all(int fd, const unsigned char* bytes, size_t n, const score_file_ops& ops) {
    long w = ops.write(fd, bytes, n);
    if (w == static_cast<long>(n)) return true;
    if (w >= 0) errno = EIO;
    return false;
}

// Writes fname in place, for a directory the player may not write.
int save_in_place(const char* fname, const unsigned char* bytes, const score_file_ops& ops) {
    int fd = ::open(fname, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return errno;
    int err = 0;
    if (!write_all(fd, bytes, SCORE_FILE_SIZE, ops) || ops.fsync(fd) != 0) err = errno;
    if (::close(fd) != 0 && err == 0) err = errno;
    return err;
}

// The mode a plain fopen("wb") would give a new file.
mode_t creation_mode() {
    mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

}  // namespace

const score_file_ops system_score_file_ops = {::mkstemp, write_fd, ::fsync, ::rename};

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
    encode_score_table(table, image);
    std::memcpy(image, bytes, n < SCORE_FILE_SIZE ? n : SCORE_FILE_SIZE);
    for (int r = 0; r < 5; ++r) {
        const unsigned char* rec = image + r * SCORE_RECORD_SIZE;
        std::memcpy(table[r].name, rec, 10);
        if (!std::memchr(table[r].name, 0, 10)) table[r].name[9] = 0;
        table[r].score = static_cast<int16_t>(rec[10] | (rec[11] << 8));
    }
}

bool load_score_file(const char* fname, T_SCORE table[5]) {
    FILE* f = std::fopen(fname, "rb");
    if (!f) return false;
    unsigned char bytes[SCORE_FILE_SIZE];
    size_t n = std::fread(bytes, 1, sizeof bytes, f);
    std::fclose(f);
    decode_score_table(bytes, n, table);
    return true;
}

int save_score_file(const char* fname, const unsigned char bytes[SCORE_FILE_SIZE],
                    const score_file_ops& ops) {
    std::string templ = std::string(fname) + ".XXXXXX";
    int fd = ops.mkstemp(templ.data());
    if (fd < 0) return save_in_place(fname, bytes, ops);
    int err = 0;
    if (::fchmod(fd, creation_mode()) != 0 || !write_all(fd, bytes, SCORE_FILE_SIZE, ops) ||
        ops.fsync(fd) != 0)
        err = errno;
    if (::close(fd) != 0 && err == 0) err = errno;
    if (err == 0 && ops.rename(templ.c_str(), fname) != 0) err = errno;
    if (err != 0) ::unlink(templ.c_str());
    return err;
}
