// MAIN_TCX: the hall of fame. One table per game variant in the installed
// store (files of the scores folder, the current directory), read and
// written back on every call; a name is asked only for a score strictly
// greater than the fifth place. The new entry is merged into the table as
// it is stored when the game saves, and saved before the report is shown,
// so another game's entry is never lost and a game ended while the report
// waits keeps its own. With the files, a table that cannot be read or
// written ends the program with a message true to what is on disk; an entry
// that could not be saved safely (a file that is no table, a table held too
// long) is told after the game, and the game goes on. A store that tells
// (the browser's) tells of any trouble at once and the game goes on.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/format.h"
#include "app/main_tcx.h"
#include "app/score_table.h"
#include "app/scores_path.h"
#include "app/table_tap.h"
#include "pc/pc.h"

namespace {

const char report_format[] =
    "\n\x01\x0f - - - = = = Hall Of Fame = = = - - - \n\n"
    "\x01\x0f 1.\x01\x0e %-10s . . . . . . . . . %4d \n"
    "\x01\x0f 2.\x01\x0d %-10s . . . . . . . . . %4d \n"
    "\x01\x0f 3.\x01\x0c %-10s . . . . . . . . . %4d \n"
    "\x01\x0f 4.\x01\x0b %-10s . . . . . . . . . %4d \n"
    "\x01\x0f 5.\x01\x0a %-10s . . . . . . . . . %4d \n\n"
    "\x01\x0f - - - = = = Best Of Best = = = - - - \n";

// The file of the variant in stackle.
std::string file_name() {
    const VARIANT_T& v = variant_of(stackle.game);
    if (!v.asks_shape) return v.table_file;
    std::string name =
        format_text(v.table_file, stackle.brick.shape_size, stackle.grid_size_x == 10 ? "s" : "d");
    const char* fnbuff = name.c_str();
    PC_ASSERT(strlen(fnbuff) < 13);
    return name;
}

// A name as the report shows it. The report is coloured text, in which byte
// 1 switches the colour and byte 10 ends a line; a name read from a file
// written by something else may hold them, so they are shown as '?' and
// never act as the report's own formatting.

struct shown_name {
    char chars[10];
    explicit shown_name(const char* name) {
        for (int i = 0; i < 10; ++i) chars[i] = shown_name_char(name[i]);
        chars[9] = 0;
    }
};

void show_report() {
    const T_SCORE* t = score_table;
    shown_name n[5] = {shown_name(t[0].name), shown_name(t[1].name), shown_name(t[2].name),
                       shown_name(t[3].name), shown_name(t[4].name)};
    std::string text =
        format_text(report_format, n[0].chars, t[0].score, n[1].chars, t[1].score, n[2].chars,
                    t[2].score, n[3].chars, t[3].score, n[4].chars, t[4].score);
    const char* report = text.c_str();
    PC_ASSERT(strlen(report) < 512);
    tui_message(report, DIALOG_COLOR, DIALOG_BK_COLOR);
}

// What the player is told of a table that could not be read or saved:
// the table's path (its folder named), the reason, and what is on disk.
std::string told(const std::string& fname, int err, const score_save& info) {
    std::string what = "kvirbel: " + shown_table_path(fname) + ": " + score_file_error(err);
    if (info.damaged) return what + "; the table may be damaged";
    if (info.written) return what + "; the new table may not be on disk";
    return what;
}

// Ends the program the way perror and exit(-1) would, after the terminal
// has been given back, with the notes after the game before the message.
[[noreturn]] void fail_to_write(const std::string& fname, int err, const score_save& info) {
    std::string message = notes_after_game() + told(fname, err, info) + "\n";
    pc::exit(-1, message.c_str(), pc::stream::err);
}

// The notes after the game for a save that went on: an entry not saved, a
// folder or table that cannot be locked, a second name of the table left.
void note_save(const std::string& fname, int err, const score_save& info, int my_score) {
    std::string path = shown_table_path(fname);
    std::string lost = ": the score " + std::to_string(my_score) + " was not saved";
    if (err == SCORE_NOT_A_TABLE)
        note_after_game("kvirbel: " + path + " is " + std::to_string(info.size) +
                        " bytes, not a 60-byte table" + lost +
                        "; if it is a table, 'truncate -s 60 " + path +
                        "' makes it one again, else move it away");
    if (err == 0 && info.waiting)
        note_after_game("kvirbel: " + path + ": held by another game: the score " +
                        std::to_string(my_score) +
                        " waits beside the table until that game lets go of it");
    if (err == SCORE_BUSY)
        note_after_game("kvirbel: " + path + ": held by another game for too long" + lost);
    if (err == SCORE_CHANGED)
        note_after_game("kvirbel: " + path + ": changed by another game at each of " +
                        std::to_string(SCORE_MOST_MERGES) + " tries" + lost);
    if (info.folder_lock_error != 0)
        note_after_game("kvirbel: " + shown_scores_folder() + ": cannot lock the folder (" +
                        std::strerror(info.folder_lock_error) +
                        "): scores were saved with the file checks alone");
    if (info.leftover_error != 0)
        note_after_game("kvirbel: " + path +
                        ": a second name of the new table was left beside it (" +
                        std::strerror(info.leftover_error) + "): the next save removes it");
    if (info.table_lock_error != 0)
        note_after_game("kvirbel: " + path + ": cannot lock the table (" +
                        std::strerror(info.table_lock_error) +
                        "): scores were saved with the file checks alone");
}

// Asks the player's name into the fifth entry when my_score beats it;
// true, with mine the new entry, when it did.
bool ask_name(int my_score, T_SCORE& mine) {
    if (my_score <= score_table[4].score) return false;
    tui_input("\x01\x0fPlease enter your name:", score_table[4].name, 10, DIALOG_COLOR,
              DIALOG_BK_COLOR);
    score_table[4].score = static_cast<int16_t>(my_score);
    mine = score_table[4];
    return true;
}

// ---- a store that tells and goes on ------------------------------------------------

// A store's trouble is told at once and the game goes on: nothing stored
// was harmed, and the report shows the table as this game would save it.
void tell_store(const score_store& store, const std::string& fname, int err, int my_score,
                bool asked) {
    if (err == 0) return;
    std::string line = "kvirbel: " + fname + ": " + score_file_error(err);
    if (err == SCORE_DAMAGED || err == SCORE_NOT_A_TABLE) line += ": set aside, not loaded";
    if (asked) line += ": the score " + std::to_string(my_score) + " was not saved";
    store.tell(store.context, line.c_str());
}

// The hall of fame over the store: read, ask, save, report.
void show_stored_score(const score_store& store, const std::string& fname, int my_score) {
    int err = read_game_table(fname.c_str(), score_table);
    if (err != 0) {
        tell_store(store, fname, err, my_score, false);
        empty_score_table(score_table);
    }
    T_SCORE mine{};
    bool asked = ask_name(my_score, mine);
    T_SCORE shown[5];
    std::memcpy(shown, score_table, sizeof shown);
    if (err == 0) {
        err = save_game_table(fname.c_str(), asked ? &mine : nullptr, score_table, nullptr);
        tell_store(store, fname, err, my_score, asked);
    } else if (asked) {
        tell_store(store, fname, err, my_score, asked);
    }
    if (err != 0) {
        std::memcpy(score_table, shown, sizeof shown);
        std::qsort(score_table, 5, sizeof(T_SCORE), cmp_score);
    }
    show_report();
}

}  // namespace

int cmp_score(const void* a, const void* b) {
    return static_cast<const T_SCORE*>(b)->score - static_cast<const T_SCORE*>(a)->score;
}

// The store's failure policy picks the flow: a store that tells goes on,
// the files end the program on a table that cannot be read or written.
void show_score(int my_score) {
    std::string fname = file_name();
    const score_store* store = score_store_in_use();
    PC_ASSERT(store != nullptr);
    if (store->tell != nullptr) return show_stored_score(*store, fname, my_score);
    score_save info;
    int err = read_game_table(fname.c_str(), score_table);
    if (err != 0) fail_to_write(fname, err, info);
    T_SCORE mine{};
    bool asked = ask_name(my_score, mine);
    err = save_game_table(fname.c_str(), asked ? &mine : nullptr, score_table, &info);
    note_save(fname, err, info, my_score);
    if (err == SCORE_BUSY || err == SCORE_CHANGED)
        err = read_game_table(fname.c_str(), score_table);
    if (err != 0 && err != SCORE_NOT_A_TABLE) fail_to_write(fname, err, info);
    show_report();
}
