// MAIN_TCX: the hall-of-fame file of one game variant.
//
// The file is five 12-byte records, 60 bytes, no header: a 10-byte name
// ended by a zero byte within the field, then the score as a signed 16-bit
// little-endian integer. Records are encoded and decoded by explicit bytes.
//
// Only a regular file is a table. A symbolic link is followed only when it
// belongs to the user running the game; the table is then read from and
// written beside its target, so the link stays a link. Nothing else at a
// table's name (a FIFO, a device, a directory, someone else's link) is ever
// opened for writing, waited on or replaced. Only a missing file is a new
// table; any other failure to read is an error and leaves the file alone.
//
// Writing never loses the table already on disk: the new bytes go to a
// temporary file in the same directory, which gets the old file's mode (and
// owner, for root), is synced and renamed over the old one. Where no
// temporary file can be made, the bytes are written over the start of the
// file, synced, and only then is the file cut to 60 bytes.
//
// Errors are errno values, or one of the two codes below; a message for
// either comes from score_file_error.
#pragma once

#include <sys/types.h>

#include <cstddef>

#include "app/main_tcx.h"

constexpr size_t SCORE_RECORD_SIZE = 12;
constexpr size_t SCORE_FILE_SIZE = 5 * SCORE_RECORD_SIZE;

constexpr int SCORE_NOT_A_FILE = -1;    // a FIFO, device or socket at the name
constexpr int SCORE_FOREIGN_LINK = -2;  // a symbolic link of another user

// The reason for an error of this module, in the words of strerror.
const char* score_file_error(int err);

// ---- the bytes -----------------------------------------------------------------

// The table as the bytes of the file; each name field is zero after its
// text (a name without a zero byte is cut to nine characters).
void encode_score_table(const T_SCORE table[5], unsigned char bytes[SCORE_FILE_SIZE]);
// Fills table from the first n bytes of a file; records the bytes do not
// reach are ("empty", 0), and the record cut short is completed with zero
// bytes. A name without a zero byte in its field is cut to nine characters.
void decode_score_table(const unsigned char* bytes, size_t n, T_SCORE table[5]);
// Sets all five entries to ("empty", 0).
void empty_score_table(T_SCORE table[5]);

// ---- the file ------------------------------------------------------------------

// The system calls the store goes through; tests replace them to inject
// failures. Each returns what the system call of the same name returns.
struct score_file_ops {
    int (*open)(const char* path, int flags, mode_t mode);
    long (*read)(int fd, void* buf, size_t n);
    int (*mkstemp)(char* templ);
    long (*write)(int fd, const void* buf, size_t n);
    int (*fsync)(int fd);
    int (*rename)(const char* from, const char* to);
};
extern const score_file_ops system_score_file_ops;

// Reads the table at fname. Returns 0 with table filled (five empty entries
// when there is no file), or the error with table untouched.
int read_score_file(const char* fname, T_SCORE table[5], const score_file_ops& ops);

// Saves one game into the table at fname: locks the table's directory
// against other games, reads the table as it is on disk now, puts entry in
// as the fifth when its score beats the fifth place (entry may be null:
// nothing new), sorts by cmp, writes the table back and unlocks. table receives the
// table as saved.
// A failed write is no error when nothing new was to be saved: no entry
// went in and the file already held these bytes (or there was no file and
// the table is all empty). Returns 0, or the error (table untouched).
int store_score(const char* fname, const T_SCORE* entry, T_SCORE table[5],
                int (*cmp)(const void*, const void*), const score_file_ops& ops);
