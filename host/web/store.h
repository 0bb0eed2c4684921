// web: the hall-of-fame tables in the browser's storage, the program's
// store of tables outside the test mode (the page keeps them as records of
// IndexedDB).
//
// Each call waits (through Asyncify) until the page has answered, and never
// more than about five seconds. A table is named by its file name.
//
// A tab frozen inside its save keeps its transaction of the tables open,
// and no other tab's can start. So each of the program's transactions must
// start within a second (inside a save, within the second the save began
// with): a read outside a save then gives the table as this tab last read
// or stored it, and a read or replace inside a save answers busy, and the
// save's entry waits in a database of the page's own until the next save
// of that table that can start takes it in.
#pragma once

#include <cstddef>

#include "pc/score_store.h"

namespace pc::web {

enum class stored {
    ok,
    changed,  // the record is no longer what the caller read
    refused,  // the browser refuses storage (a security setting, a private window)
    full,     // the storage quota is used up
    busy,     // another tab held the table for too long
    damaged,  // the record is no table's file: set aside
    no_lock,  // the browser has no locks: saves rely on their transaction alone
    failed,   // any other failure of the storage
};

// True when the page keeps the tables in its storage (not in the test mode).
bool page_keeps_tables();

// Takes the lock of the table across tabs, waiting at most a second: busy
// when another tab held it so long.
stored lock_table(const char* name);
void unlock_table(const char* name);
// Reads the record as it is now (as said above while another tab holds
// the tables): ok with *n its length (-1: none) and its first cap bytes in
// bytes.
stored read_table(const char* name, unsigned char* bytes, size_t cap, long* n);
// In one transaction: stores the n bytes when the record still holds the
// old_n bytes of old (-1: no record). ok only once the write is durable.
stored replace_table(const char* name, const unsigned char* old, long old_n,
                     const unsigned char* bytes, size_t n);

// The calls above as the game's store of tables, with the entries waiting
// (park, pending, retire: the page's kvirbel.waiting). Its failure policy
// tells: each trouble is one line on standard error, which is the page's
// notice, and the game goes on; the page itself tells the player of an
// entry that waits. A browser without locks, one whose lock fails, or a
// save whose lock another tab held for a second (a frozen tab keeps it)
// saves with the transaction's check alone.
const score_store& browser_tables();

}  // namespace pc::web
