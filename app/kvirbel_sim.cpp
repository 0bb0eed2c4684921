// kvirbel-sim: the game on the headless simulator, its tables files of the
// run's folder (--dir, else the current one), which is made as the game
// makes its scores folder; the notes after the game go to standard error
// at its end. In a replay each table a game's end reads is first put in
// that folder as the recording has it, with the entries waiting beside it,
// and each save gives what the recording's gave, after saving there as the
// game would.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "app/main_tcx.h"
#include "app/score_table.h"
#include "app/scores_path.h"
#include "app/table_tap.h"
#include "host/core/replay.h"
#include "host/files/score_files.h"
#include "host/sim/sim.h"

namespace {

// Makes dir when missing and enters it; 0 or the errno.
int enter_dir(const std::string& dir) {
    std::string path;
    if (int err = pc::files::expand_user_home(dir, path)) return err;
    if (!expand_home(path, std::getenv("HOME"), path)) return ENOENT;
    if (int err = pc::files::make_folders(path)) return err;
    if (chdir(path.c_str()) != 0) return errno;
    char here[4096];
    set_scores_folder(getcwd(here, sizeof here) != nullptr ? here : path);
    return 0;
}

// Removes the entries waiting beside the table name in the run's folder.
void remove_waiting(const char* name) {
    DIR* d = opendir(".");
    if (d == nullptr) return;
    std::string beside = std::string(name) + ".pending.";
    while (const dirent* e = readdir(d))
        if (std::string(e->d_name).rfind(beside, 0) == 0) unlink(e->d_name);
    closedir(d);
}

// Puts the recorded table t at name in the run's folder (no file for none),
// and its entries waiting beside it, oldest first.
void put_table(const char* name, const pc::recorded_table& t) {
    unlink(name);
    remove_waiting(name);
    if (t.n >= 0) {
        int fd = open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) return;
        ssize_t ignored = write(fd, t.bytes.data(), static_cast<size_t>(t.n));  // short: as read
        (void)ignored;
        close(fd);
    }
    const score_store& store = *score_store_in_use();
    for (const auto& w : t.waiting) {
        score_save report;
        store.park(store.context, name, w.data(), report);
    }
}

int replayed_read(const char* name, T_SCORE table[5]) {
    const score_store& store = *score_store_in_use();
    pc::player* p = pc::active_player();
    if (p == nullptr) return read_score_store(store, name, table);
    const pc::recorded_table* t = p->next_table(name, false);
    if (t != nullptr && t->err != 0) return t->err;
    if (t != nullptr) put_table(name, *t);
    return read_score_store(store, name, table);
}

int replayed_save(const char* name, const T_SCORE* entry, T_SCORE table[5], score_save* info) {
    int err = store_score_in(*score_store_in_use(), name, entry, table, cmp_score, info);
    pc::player* p = pc::active_player();
    const pc::recorded_table* t = p != nullptr ? p->next_table(name, true) : nullptr;
    if (t == nullptr) return err;
    decode_score_table(t->bytes.data(), SCORE_FILE_SIZE, table);
    return t->err;
}

const table_tap replay_tap = {replayed_read, replayed_save};

}  // namespace

int main(int argc, char** argv) {
    static const pc::files::score_files tables;
    use_score_store(&tables.store());
    use_table_tap(&replay_tap);
    return pc::sim::run(argc, argv, kvirbel_main_then_notes, enter_dir);
}
