// MAIN_TCX: the hall-of-fame file of one game variant.
//
// The file is five 12-byte records, 60 bytes, no header: a 10-byte name
// ended by a zero byte within the field, then the score as a signed 16-bit
// little-endian integer. Records are encoded and decoded by explicit bytes.
// Writing never loses the table already on disk: the new bytes go to a
// temporary file in the same directory, which is synced and renamed over
// the old one.
#pragma once

#include <cstddef>
#include <string>

#include "app/main_tcx.h"

constexpr size_t SCORE_RECORD_SIZE = 12;
constexpr size_t SCORE_FILE_SIZE = 5 * SCORE_RECORD_SIZE;

// The table as the bytes of the file; each name field is zero after its
// text (a name without a zero byte is cut to nine characters).
void encode_score_table(const T_SCORE table[5], unsigned char bytes[SCORE_FILE_SIZE]);
// Fills table from the first n bytes of a file (n may be short: the rest of
// the table keeps what it held). A name without a zero byte in its field is
// cut to nine characters.
void decode_score_table(const unsigned char* bytes, size_t n, T_SCORE table[5]);

// Reads up to 60 bytes of fname into table; false (table untouched) when
// the file cannot be opened.
bool load_score_file(const char* fname, T_SCORE table[5]);

// The system calls the writer goes through; tests replace them to inject
// failures. Each returns what the system call of the same name returns.
struct score_file_ops {
    int (*mkstemp)(char* templ);
    long (*write)(int fd, const void* buf, size_t n);
    int (*fsync)(int fd);
    int (*rename)(const char* from, const char* to);
};
extern const score_file_ops system_score_file_ops;

// Writes the 60 bytes to fname safely. Where no temporary file can be made
// beside it but fname itself can be opened for writing, writes in place.
// Returns 0, or the errno of the failing step (the old file untouched when
// the temporary file was used).
int save_score_file(const char* fname, const unsigned char bytes[SCORE_FILE_SIZE],
                    const score_file_ops& ops);
