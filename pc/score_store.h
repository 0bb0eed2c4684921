// pc score store: where the machine keeps the hall-of-fame tables, as the
// PC kept them on its disk. The game reads and saves a table through the
// store its program installed; which store it is (files in a folder, the
// browser's storage, a test's fake) the game cannot tell.
//
// A table is named by its file name alone ("sumble.dat") and is stored as
// the bytes of its file, SCORE_FILE_SIZE of them; a store keeps whatever
// bytes it was given and never looks inside. Every call returns 0, an errno
// value or one of the codes below, and runs on the program's one thread:
// a save is lock, then rounds of read and replace, then unlock, and no
// other call of the store comes between them.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace pc {

// The bytes of a table: five 12-byte records.
constexpr size_t SCORE_FILE_SIZE = 60;
constexpr size_t SCORE_ENTRY_SIZE = 12;

constexpr int SCORE_NOT_A_FILE = -1;    // a FIFO, device or socket at the name
constexpr int SCORE_FOREIGN_LINK = -2;  // a symbolic link of another user
constexpr int SCORE_NOT_A_TABLE = -3;   // a file longer than 60 bytes at the name
constexpr int SCORE_BUSY = -4;          // the table locked by another game too long
constexpr int SCORE_CHANGED = -5;       // a store's table changed since it was read
constexpr int SCORE_DAMAGED = -6;       // a store's record that is no file: set aside

// What a save did beside its result: the save's report, filled by the store
// and the save together.
struct score_save {
    bool written = false;       // the new bytes reached the table; with an error,
                                // they may not be on its disk
    bool damaged = false;       // a short write in place could not be undone
    int folder_lock_error = 0;  // why the folder could not be locked, or 0
    int table_lock_error = 0;   // why the table's file could not be locked, or 0
    int leftover_error = 0;     // why a second name of the table was left, or 0
    long size = 0;              // the stored record's length, for SCORE_NOT_A_TABLE
    bool waiting = false;       // the entry waits beside the table: another game holds it
};

// An entry waiting beside a table for the next save that gets the table's
// lock: made by a save that could not get it within a second.
struct score_pending {
    unsigned char record[SCORE_ENTRY_SIZE] = {};  // the entry as a record of the table
    long long made = 0;                           // when: nanoseconds of the calendar
    std::string id;                               // the store's name for it, never reused
};

// A store of tables: its functions, each given the store's context first.
struct score_store {
    void* context;
    // Starts a save of the table: 0 when the save goes on (the table locked
    // across games, or no lock to be had, which the report names why);
    // SCORE_BUSY when another game held the lock for a second (the entry
    // may then wait beside the table: park), or another error, ends the
    // save before it read anything, and unlock is not called.
    int (*lock)(void* context, const char* name, score_save& report);
    // Ends the save lock started, whatever its rounds gave.
    void (*unlock)(void* context, const char* name);
    // Reads the stored bytes of the table as they are now, inside a save or
    // outside one: 0 with up to cap bytes and *n the record's whole length
    // (-1 when nothing is stored), SCORE_DAMAGED for a record that is no
    // table's file, or the error.
    int (*read)(void* context, const char* name, unsigned char* bytes, size_t cap, long* n);
    // Inside a save, right after its read (and its pending, when called):
    // stores the n bytes as the table in one step, only when the stored
    // record still holds the old_n bytes of old that the read gave (-1:
    // nothing stored) and the entries waiting are those pending gave. The
    // entries waiting that pending gave are taken out only once the new
    // bytes are durable, and never count twice. 0 once the bytes are
    // durable, SCORE_CHANGED (nothing stored: read and merge again), SCORE_BUSY
    // (the table became another file, held by another game), or the error,
    // with report.written when the bytes reached the table anyway and
    // report.damaged when the old ones could not be put back. Nothing else
    // stored is touched.
    int (*replace)(void* context, const char* name, const unsigned char* old, long old_n,
                   const unsigned char* bytes, size_t n, score_save& report);
    // The store's failure policy. Null for a store whose trouble ends the
    // program, as a table that cannot be written does (the files); else
    // tells the player of trouble at once, in one line, and the game goes on
    // (the browser's storage).
    void (*tell)(void* context, const char* line);

    // The entries waiting beside a table; the three are null for a store
    // that keeps none.
    //
    // After a save gave SCORE_BUSY (its lock, or a read or replace of a
    // store whose table another game can hold past its lock): stores the
    // record as an entry waiting beside the table, durable once it returns
    // 0; or the error.
    int (*park)(void* context, const char* name, const unsigned char* record, score_save& report);
    // The entries waiting beside the table that its stored bytes do not
    // hold yet, oldest first: all of them outside a save; inside one, right
    // after its read, those this save may take in. 0, or the error.
    int (*pending)(void* context, const char* name, std::vector<score_pending>& out);
    // Inside a save, after its read and pending, when the table as read
    // already holds what the entries waiting make of it (each stays out):
    // takes them out. 0, SCORE_CHANGED, or the error.
    int (*retire)(void* context, const char* name, score_save& report);
};

}  // namespace pc
