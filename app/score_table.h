// MAIN_TCX: the hall-of-fame table of one game variant, as bytes and as a
// save into whatever store the program installed.
//
// The table is five 12-byte records, 60 bytes, no header: a 10-byte name
// ended by a zero byte within the field, then the score as a signed 16-bit
// little-endian integer. Records are encoded and decoded by explicit bytes.
//
// A save is one protocol over any store (pc/score_store.h): under the
// store's lock it reads the table as it is now, puts the entry in by the
// fifth-place rule, and replaces the stored bytes unless they would not
// change, reading and merging again while another game changed the table
// meanwhile. So another game's entry is never lost. Where another game
// holds the table's lock, the entry waits beside the table (score_store's
// park) and the save gives the table with it in its place; every save
// under the lock puts in the entries waiting first, in the order they were
// made, by the fifth-place rule, and every read of the table shows them.
// A record longer than a table is read, never written.
//
// Errors are errno values or the store's codes; a message for either comes
// from score_file_error.
#pragma once

#include <cstddef>
#include <string>

#include "app/main_tcx.h"
#include "pc/score_store.h"

using pc::SCORE_BUSY;
using pc::SCORE_CHANGED;
using pc::SCORE_DAMAGED;
using pc::SCORE_FILE_SIZE;
using pc::SCORE_FOREIGN_LINK;
using pc::SCORE_NOT_A_FILE;
using pc::SCORE_NOT_A_TABLE;
using pc::score_pending;
using pc::score_save;
using pc::score_store;

constexpr size_t SCORE_RECORD_SIZE = 12;
// The rounds of read, merge and replace a save tries while another game
// keeps changing the table.
constexpr int SCORE_MOST_MERGES = 200;
static_assert(SCORE_FILE_SIZE == 5 * SCORE_RECORD_SIZE);

// The reason for an error of a store or a save, in the words of strerror.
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

// ---- the store -----------------------------------------------------------------

// Installs the store the hall of fame reads and saves through, for the rest
// of the run; each program's entry installs one before the game starts.
void use_score_store(const score_store* store);
// The store installed, or null before one is.
const score_store* score_store_in_use();

// Reads the table name holds in store, with the entries waiting beside it
// put in (not beside a longer record). Returns 0 with table filled (five
// empty entries when nothing is stored; the first five records of a longer
// record), or the error with table untouched.
int read_score_store(const score_store& store, const char* name, T_SCORE table[5]);

// Saves one game into the table name in store: puts entry in as the fifth
// of the table as stored now when its score beats the fifth place (entry
// may be null: nothing new), sorts by cmp and replaces the table, as above.
// table receives the table as saved. A failed write is no error when
// nothing new was to be saved and nothing was stored. Returns 0, or the
// error with table untouched (SCORE_CHANGED when the table changed at each of
// the SCORE_MOST_MERGES rounds);
// for SCORE_NOT_A_TABLE table receives the first five records stored,
// without the entry. When another game held the table's lock for a second,
// the entry waits beside the table (info->waiting) and table receives the
// table with every entry waiting in it; SCORE_BUSY when it could not wait
// there. info (may be null) receives the save's report.
int store_score_in(const score_store& store, const char* name, const T_SCORE* entry,
                   T_SCORE table[5], int (*cmp)(const void*, const void*),
                   score_save* info = nullptr);
