// The hall of fame of one variant: when a name is asked, the order of the
// table, the file of each variant, a table that cannot be written and a
// folder that cannot be locked.
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

#include <cstring>
#include <map>
#include <string>

#include "app/main_tcx.h"
#include "app/scores_path.h"
#include "tests/support/test_support.h"

namespace {
int flock_error = 0;        // what flock fails with, or 0 for the system's own
bool tables_alone = false;  // flock fails on the tables' files only, not the folder's
int unlink_error = 0;       // what unlink fails with, or 0 for the system's own
}  // namespace

// Stands in for the C library's unlink, so that a save's temporary name
// cannot be removed.
int unlink(const char* path) noexcept {
    if (unlink_error == 0) return static_cast<int>(::syscall(SYS_unlink, path));
    errno = unlink_error;
    return -1;
}

// Stands in for the C library's flock in this program, so that the store's
// system calls meet a folder and table that cannot be locked.
int flock(int fd, int operation) noexcept {
    struct stat st {};
    bool folder = fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
    if (flock_error == 0 || (tables_alone && folder))
        return static_cast<int>(::syscall(SYS_flock, fd, operation));
    errno = flock_error;
    return -1;
}

namespace {

std::string record(const std::string& name, int16_t score) {
    std::string r = name;
    r.resize(10, '\0');
    r += static_cast<char>(score & 0xFF);
    r += static_cast<char>((score >> 8) & 0xFF);
    return r;
}

std::string table_of(std::initializer_list<std::pair<std::string, int16_t>> entries) {
    std::string t;
    for (auto& e : entries) t += record(e.first, e.second);
    return t;
}

class HallOfFame : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(chdir(dir.path().c_str()), 0);
        machine.on_idle = [this](int32_t t) {
            if (t != report_tick) return;
            report = kvtest::rect_text(19, 8, 62, 16);
            disk_at_report = kvtest::read_file(dir.file("stackle.dat"));
        };
        machine.tick_limit = 10000;
        mainw = tui_create_win(1, 1, 80, 25, 7, 0, ' ');
        t_create_game(&stackle, STACKLE, 10, 20, 4);
        t_delete_game(&stackle);
    }
    void TearDown() override {
        tui_delete_win(mainw);  // each case opens its own
        mainw = nullptr;
        ASSERT_EQ(chdir("/"), 0);
    }

    // Plays out show_score: a name typed 3 ticks on if one is asked, a key
    // 20 ticks on to close the report, which is read 15 ticks on.
    void show(int score, const std::string& name = "") {
        machine.typed_at.clear();
        int32_t now = machine.tick;
        if (!name.empty()) machine.typed_at[now + 3] = name + "\r";
        machine.typed_at[now + 20] = " ";
        report_tick = now + 15;
        show_score(score);
    }
    std::string file(const char* name) { return kvtest::read_file(dir.file(name)); }

    kvtest::scratch_dir dir;
    kvtest::test_pc machine;
    int32_t report_tick = -1;
    std::string report;
    std::string disk_at_report;  // stackle.dat while the report waits
};

TEST_F(HallOfFame, NoFileAndScoreZeroAsksNothingAndCreatesTheFile) {
    show(0);
    EXPECT_EQ(file("stackle.dat"),
              table_of({{"empty", 0}, {"empty", 0}, {"empty", 0}, {"empty", 0}, {"empty", 0}}));
    EXPECT_NE(report.find("Hall Of Fame"), std::string::npos) << report;
    EXPECT_NE(report.find("1. empty      . . . . . . . . .    0"), std::string::npos) << report;
}

TEST_F(HallOfFame, AHigherScoreTakesItsPlaceAndPushesTheFifthOut) {
    show(5, "Kim");
    EXPECT_EQ(file("stackle.dat").substr(0, 12), record("Kim", 5));
    EXPECT_NE(report.find("1. Kim        . . . . . . . . .    5"), std::string::npos) << report;

    kvtest::write_file(dir.file("stackle.dat"),
                       table_of({{"a", 90}, {"b", 70}, {"c", 50}, {"d", 30}, {"e", 10}}));
    show(10);  // equal to the fifth: not entered, nobody asked
    EXPECT_EQ(file("stackle.dat"),
              table_of({{"a", 90}, {"b", 70}, {"c", 50}, {"d", 30}, {"e", 10}}));
    show(11, "123456789X");  // one higher: entered, the tenth character dropped
    EXPECT_EQ(file("stackle.dat"),
              table_of({{"a", 90}, {"b", 70}, {"c", 50}, {"d", 30}, {"123456789", 11}}));
}

TEST_F(HallOfFame, TheEntryIsOnDiskWhileTheReportWaits) {
    // Ended while the report is shown (Ctrl-C, a hang-up), the game has
    // already kept its entry; the report shows the table as saved, with an
    // entry another game wrote while the name was being typed.
    kvtest::write_file(dir.file("stackle.dat"),
                       table_of({{"a", 90}, {"b", 70}, {"c", 50}, {"d", 30}, {"e", 10}}));
    int32_t now = machine.tick;
    machine.typed_at[now + 3] = "Kim\r";
    machine.typed_at[now + 20] = " ";
    report_tick = now + 15;
    machine.on_idle = [this, now, inner = machine.on_idle](int32_t t) {
        if (t == now + 1)
            kvtest::write_file(
                dir.file("stackle.dat"),
                table_of({{"a", 90}, {"b", 70}, {"c", 50}, {"Other", 40}, {"d", 30}}));
        inner(t);
    };
    show_score(35);
    EXPECT_EQ(disk_at_report,
              table_of({{"a", 90}, {"b", 70}, {"c", 50}, {"Other", 40}, {"Kim", 35}}));
    EXPECT_NE(report.find("4. Other"), std::string::npos) << report;
}

TEST_F(HallOfFame, EachVariantHasItsOwnFile) {
    struct {
        GAME_T game;
        int wide, size;
        const char* file;
    } cases[] = {{SUMBLE, 10, 1, "sumble.dat"},
                 {STACKLE, 10, 4, "stackle.dat"},
                 {CRAZLE, 10, 7, "crazle7s.dat"},
                 {CRAZLE, 20, 7, "crazle7d.dat"},
                 {CRAZLE, 20, 1, "crazle1d.dat"}};
    for (auto& c : cases) {
        t_create_game(&stackle, c.game, c.wide, 20, c.size);
        t_delete_game(&stackle);
        show(0);
        EXPECT_EQ(file(c.file).size(), 60u) << c.file;
    }
}

TEST_F(HallOfFame, ATableThatCannotBeWrittenEndsTheProgramAndKeepsTheOldOne) {
    // A directory where the file should be: it opens, reads nothing and
    // cannot be replaced, even by root. The program that dies is a fresh
    // copy of this one, so no note of an earlier case is pending in it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ASSERT_EQ(mkdir(dir.file("stackle.dat").c_str(), 0755), 0);
    EXPECT_EXIT(show(0), ::testing::ExitedWithCode(255),
                "^kvirbel: ./stackle.dat: Is a directory\n$");
    struct stat st {};
    ASSERT_EQ(stat(dir.file("stackle.dat").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
}

TEST_F(HallOfFame, AFolderThatCannotBeLockedSavesAndSaysSoOnceAfterTheGame) {
    // Two saves, as two games of one run: both entries kept, one note.
    kvtest::write_file(dir.file("stackle.dat"),
                       table_of({{"a", 90}, {"b", 70}, {"c", 50}, {"d", 30}, {"e", 10}}));
    flock_error = ENOLCK;
    show(40, "Kim");
    show(35, "Lee");
    flock_error = 0;
    EXPECT_EQ(file("stackle.dat"),
              table_of({{"a", 90}, {"b", 70}, {"c", 50}, {"Kim", 40}, {"Lee", 35}}));
    std::string notes = notes_after_game();
    const std::string line = "cannot lock the folder (No locks available)";
    size_t at = notes.find(line);
    ASSERT_NE(at, std::string::npos) << notes;
    EXPECT_EQ(notes.find(line, at + 1), std::string::npos) << notes;
}

TEST_F(HallOfFame, ATableThatCannotBeLockedIsToldAsTheTableNotTheFolder) {
    kvtest::write_file(dir.file("stackle.dat"),
                       table_of({{"a", 90}, {"b", 70}, {"c", 50}, {"d", 30}, {"e", 10}}));
    flock_error = EIO;
    tables_alone = true;
    show(40, "Kim");
    flock_error = 0;
    tables_alone = false;
    EXPECT_EQ(file("stackle.dat").substr(36, 12), record("Kim", 40));
    std::string notes = notes_after_game();
    EXPECT_NE(notes.find("kvirbel: ./stackle.dat: cannot lock the table (Input/output error): "
                         "scores were saved with the file checks alone\n"),
              std::string::npos)
        << notes;
    EXPECT_EQ(notes.find("cannot lock the folder (Input/output error)"), std::string::npos)
        << notes;
}

TEST_F(HallOfFame, ASecondNameOfTheTableLeftIsToldAndTheNextSaveRemovesIt) {
    unlink_error = EIO;
    show(40, "Kim");  // a new table: put in place by a link, then the unlink fails
    unlink_error = 0;
    struct stat st {};
    ASSERT_EQ(stat(dir.file("stackle.dat").c_str(), &st), 0);
    EXPECT_EQ(st.st_nlink, 2u);
    std::string notes = notes_after_game();
    EXPECT_NE(notes.find("kvirbel: ./stackle.dat: a second name of the new table was left beside "
                         "it (Input/output error): the next save removes it\n"),
              std::string::npos)
        << notes;
    show(0);
    ASSERT_EQ(stat(dir.file("stackle.dat").c_str(), &st), 0);
    EXPECT_EQ(st.st_nlink, 1u);
}

TEST(CmpScore, OrdersFromTheHighestScore) {
    T_SCORE a{"a", 5}, b{"b", 9}, c{"c", -3};
    EXPECT_GT(cmp_score(&a, &b), 0);
    EXPECT_LT(cmp_score(&b, &a), 0);
    EXPECT_EQ(cmp_score(&a, &a), 0);
    EXPECT_LT(cmp_score(&a, &c), 0);
}

}  // namespace
