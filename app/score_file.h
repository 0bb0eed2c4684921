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
// Writing never loses the table already on disk, nor another game's entry:
// a save takes the folder's lock (waiting up to about 5 s), reads the table,
// merges its entry in, writes a temporary file in the same folder (the old
// file's mode, and owner for root), syncs it and, just before replacing,
// locks the table file itself and checks that it is still the file at the
// name with the bytes that were read; when not, it reads and merges again.
// A new table is put in place by a link, which fails when another game made
// one meanwhile. Where the temporary file cannot be written (a full disk, a
// quota, a size limit) or the rename is refused (another user's table in a
// sticky folder), the bytes go over the table in place, under the same
// checks; a short write there is undone. The folder is synced afterwards.
// A file longer than 60 bytes is not a table: it is read, never written.
// A table whose bytes would not change is not written. The player's own
// temporary files older than a minute are removed.
//
// Errors are errno values, or one of the codes below; a message for
// either comes from score_file_error.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <string>

#include "app/main_tcx.h"

constexpr size_t SCORE_RECORD_SIZE = 12;
constexpr size_t SCORE_FILE_SIZE = 5 * SCORE_RECORD_SIZE;

constexpr int SCORE_NOT_A_FILE = -1;    // a FIFO, device or socket at the name
constexpr int SCORE_FOREIGN_LINK = -2;  // a symbolic link of another user
constexpr int SCORE_NOT_A_TABLE = -3;   // a file longer than 60 bytes at the name
constexpr int SCORE_BUSY = -4;          // the table locked by another game too long
constexpr int SCORE_CHANGED = -5;       // a store's table changed since it was read
constexpr int SCORE_DAMAGED = -6;       // a store's record that is no file: set aside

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

// Whether a file of n bytes is a table the game could have written: ""
// when it is, else why not, as the end of a sentence naming the file
// ("is 59 bytes, not 60"). A table is exactly 60 bytes, and each name field
// holds a zero byte with, before it, only bytes a name can hold: those the
// name dialog takes (32 to 255) and the two the report shows as '?' (1 and
// 10). Any score counts; bytes after the zero are not looked at. bytes is
// read only when n is 60.
std::string score_table_fault(const unsigned char* bytes, size_t n);
// The character the report shows for byte c of a name: c itself, or '?'
// for the bytes that would switch the colour or end the line.
char shown_name_char(char c);

// ---- the file ------------------------------------------------------------------

// The system calls the store goes through; tests replace them to inject
// failures. Each returns what the system call of the same name returns;
// fsync is the table's or the temporary file's, sync_dir the folder's, and
// unlink removes a failed or stale temporary file.
struct score_file_ops {
    int (*open)(const char* path, int flags, mode_t mode);
    long (*read)(int fd, void* buf, size_t n);
    int (*mkstemp)(char* templ);
    long (*write)(int fd, const void* buf, size_t n);
    int (*fsync)(int fd);
    int (*rename)(const char* from, const char* to);
    int (*link)(const char* from, const char* to);
    int (*ftruncate)(int fd, off_t length);
    int (*close)(int fd);
    int (*fstat)(int fd, struct stat* st);
    int (*lstat)(const char* path, struct stat* st);
    int (*flock)(int fd, int operation);
    int (*sync_dir)(int fd);
    int (*unlink)(const char* path);
};
extern const score_file_ops system_score_file_ops;

// What a save did beside its result.
struct score_save {
    bool written = false;  // the new bytes reached the table (maybe not its disk)
    bool damaged = false;  // a short write in place could not be undone
    int lock_error = 0;    // why the folder or table could not be locked, or 0
    long size = 0;         // the file's size, for SCORE_NOT_A_TABLE
};

// Reads the table at fname. Returns 0 with table filled (five empty entries
// when there is no file; the first five records of a longer file), or the
// error with table untouched.
int read_score_file(const char* fname, T_SCORE table[5], const score_file_ops& ops);

// Saves one game into the table at fname: puts entry in as the fifth of the
// table on disk when its score beats the fifth place (entry may be null:
// nothing new), sorts by cmp and writes the table back, as above. table
// receives the table as saved. A failed write is no error when nothing new
// was to be saved and there was no file. Returns 0, or the error with table
// untouched; for SCORE_NOT_A_TABLE table receives the first five records
// of the file, without the entry. info (may be null) says what else happened.
int store_score(const char* fname, const T_SCORE* entry, T_SCORE table[5],
                int (*cmp)(const void*, const void*), const score_file_ops& ops,
                score_save* info = nullptr);

// ---- a store other than files ----------------------------------------------------

// Where the tables are kept by something other than files (the browser's
// storage), the program installs such a store before the game starts and
// the hall of fame reads and saves through it. A table is named by its file
// name alone. Each call returns 0, an errno value or a code above.
struct score_store {
    // Holds the table's lock, waiting about five seconds: 0, SCORE_BUSY, or
    // an errno when there is no lock to be had (the save goes on without).
    int (*lock)(const char* name);
    void (*unlock)(const char* name);
    // Reads the stored bytes of the table as they are now: 0 with up to cap
    // bytes and *n their count (-1 when nothing is stored), SCORE_DAMAGED for
    // a record that is no table's file, or the error.
    int (*read)(const char* name, unsigned char* bytes, size_t cap, long* n);
    // Stores the n bytes as the table in one step, only when the stored
    // record still holds the old_n bytes of old (-1: nothing stored): 0 once
    // the bytes are durable, SCORE_CHANGED, or the error; nothing else stored
    // is touched.
    int (*replace)(const char* name, const unsigned char* old, long old_n,
                   const unsigned char* bytes, size_t n);
    // Tells the player of trouble with the tables, at once: one line.
    void (*tell)(const char* line);
};

// Installs store for the rest of the run (null: the files again).
void use_score_store(const score_store* store);
// The store installed, or null when the tables are files.
const score_store* score_store_in_use();

// read_score_file and store_score over a store: the same results, with a
// record longer than a table read, never written; the fresh read, the merge
// and the write repeated while another game changed the table meanwhile.
int read_score_store(const score_store& store, const char* name, T_SCORE table[5]);
int store_score_in(const score_store& store, const char* name, const T_SCORE* entry,
                   T_SCORE table[5], int (*cmp)(const void*, const void*),
                   score_save* info = nullptr);
