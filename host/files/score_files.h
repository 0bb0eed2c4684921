// files: the hall-of-fame tables as files of a folder, the store of the
// terminal and the simulator (and of the browser's test mode), and the
// making and probing of the scores folder, with another user's home folder
// looked up for it.
//
// A table's name is a path: relative names are in the current folder. Only
// a regular file is a table. A symbolic link is followed only when it
// belongs to the user running the game; the table is then read from and
// written beside its target, so the link stays a link. Nothing else at a
// table's name (a FIFO, a device, a directory, someone else's link) is ever
// opened for writing, waited on or replaced. Only a missing file is a new
// table; any other failure to read is an error and leaves the file alone.
//
// Writing never loses the table already on disk, nor another game's entry:
// a save takes the folder's lock and the table file's, both within one
// second (else lock gives SCORE_BUSY and park keeps the entry waiting
// beside the table, in a file of its own, synced with its folder); each
// replace writes a temporary file in the same folder (the old file's mode,
// and owner for root), syncs it and, just before replacing, checks under
// the table's lock that it is still the file at the name with the bytes
// that were read and the same entries waiting; when not, the save reads
// and merges again. The entries waiting a replace takes in are renamed
// with the mark of the new bytes (durably) before the table changes, and
// removed once it is durable: an entry whose mark is the stored table's is
// in it, so none counts twice. Inside a save only the player's own entries
// waiting are taken in (root's save takes all). A new
// table is put in place by a link, which fails when another game made one
// meanwhile. Where the temporary file cannot be written (a full disk, a
// quota, a size limit) or the rename is refused (another user's table in a
// sticky folder), the bytes go over the table in place, under the same
// checks; a short write there is undone. The folder is synced afterwards.
// A temporary file is locked by its writer from its making until it is in
// place, so at the end of a save the player's own temporary files that it
// can lock (their writers are gone) are removed at once, whatever their
// age, and so are second names a failed unlink left beside a table (the
// save's report says so); where files cannot be locked, those older than a
// minute. Nothing else in the folder is touched. Every system call goes
// through score_file_ops.
//
// Errors are errno values or the store's codes (pc/score_store.h).
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <memory>
#include <string>

#include "pc/score_store.h"

namespace pc::files {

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

// The files over ops, as a score_store. store() stays valid while this
// lives; a save through it must end before the next one starts.
class score_files {
public:
    explicit score_files(const score_file_ops& ops = system_score_file_ops);
    ~score_files();
    score_files(const score_files&) = delete;
    score_files& operator=(const score_files&) = delete;

    const score_store& store() const { return store_; }

    struct save_state;  // the save in progress, private to the store

private:
    std::unique_ptr<save_state> save_;
    score_store store_;
};

// ---- the scores folder ------------------------------------------------------------

// Makes dir and its missing parents, the new ones with mode 0700. Returns
// 0 (also when dir exists), or the errno with every folder it made removed.
int make_folders(const std::string& dir);

// True when folder holds a file whose name is_table accepts.
bool holds_tables(const std::string& folder, bool (*is_table)(const char* name));

// Whether folder takes a new table: writes a file of SCORE_FILE_SIZE bytes
// there, named like a save's temporary file (so a save's cleanup removes it
// should the program be killed before it does), syncs and removes it, with
// SIGXFSZ ignored meanwhile. Returns 0, or the errno of the step that
// failed (EACCES, EROFS, ENOSPC, EDQUOT, EFBIG, ...). Leaves nothing behind.
int probe_folder(const std::string& folder);

// path with a leading "~user" (alone, or before a slash) replaced by that
// user's home folder from the password database; "~" alone and "~/" (the
// HOME of the rules) and every other path are copied unchanged. Returns 0,
// ENOENT when there is no such user (or no home given for one), or the
// errno of the lookup.
int expand_user_home(const std::string& path, std::string& out);

}  // namespace pc::files
