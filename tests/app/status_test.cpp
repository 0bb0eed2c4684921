// The status panel and the player's keys during a game: the four panel
// modes, the key table, the hard drop, pausing the jobs and quitting.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/main_tcx.h"
#include "pc/keys.h"
#include "tests/support/test_support.h"

namespace {

using kvtest::rect_text;

std::vector<std::string> job_calls;

int32_t tune_job(W_ACTION a) {
    if (a == PAUSE) job_calls.push_back("tune pause");
    if (a == UNPAUSE) job_calls.push_back("tune unpause");
    return 0;
}

int32_t animation_job(W_ACTION a) {
    if (a == PAUSE) job_calls.push_back("animation pause");
    if (a == UNPAUSE) job_calls.push_back("animation unpause");
    if (a == RUN) job_calls.push_back("animation run");
    return 0;
}

// A Stackle game on its screen position, with the first brick in place,
// run in a scratch directory (the quit key writes the hall of fame).
class Play : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(chdir(dir.path().c_str()), 0);
        mainw = tui_create_win(1, 1, 80, 25, 7, 0, ' ');
        t_create_game(&stackle, STACKLE, 10, 20, 4);
        stackle.origin_x = 39;
        stackle.origin_y = 3;
        score_x = 66;
        score_y = 10;
        update_score(SCORE_RESET);
        pc::srand(3);
        t_go(&stackle);
        job_calls.clear();
    }
    void TearDown() override {
        t_delete_game(&stackle);
        tui_delete_win(mainw);  // each case opens its own
        mainw = nullptr;
        ASSERT_EQ(chdir("/"), 0);
    }
    void press_extended(unsigned char scan) { pc::push_extended_key(scan); }

    kvtest::scratch_dir dir;
    kvtest::test_pc machine;
};

TEST_F(Play, PanelModesDrawBlankAndRecordTheScore) {
    auto panel = [] { return rect_text(66, 10, 75, 14); };
    const std::string shown = "Score:   0\n          \nPause .. P\nQuit  .. Q\nHelp  .. H";
    const std::string blank = "          \n          \n          \n          \n          ";
    EXPECT_EQ(panel(), shown);
    EXPECT_EQ(pc::screen_at(66, 10).attr, 15);

    EXPECT_EQ(update_score(SCORE_REFRESH), 0);  // unchanged: nothing drawn
    stackle.score = 7;
    EXPECT_EQ(update_score(SCORE_HIDE), 0);
    EXPECT_EQ(panel(), blank);
    stackle.score = 8;
    EXPECT_EQ(update_score(SCORE_REFRESH), 1);  // reported, not drawn while hidden
    EXPECT_EQ(panel(), blank);
    EXPECT_EQ(update_score(SCORE_REFRESH), 0);
    EXPECT_EQ(update_score(SCORE_SHOW), 0);
    EXPECT_EQ(rect_text(66, 10, 75, 10), "Score:   8");
    stackle.score = 9;
    EXPECT_EQ(update_score(7), 0);  // other modes draw nothing but record
    EXPECT_EQ(rect_text(66, 10, 75, 10), "Score:   8");
    EXPECT_EQ(update_score(SCORE_REFRESH), 0);
    stackle.score = 1234;
    EXPECT_EQ(update_score(SCORE_RESET), 1);
    EXPECT_EQ(rect_text(66, 10, 76, 10), "Score: 1234");
    EXPECT_EQ(pc::screen_at(1, 25).ch, ' ');
}

TEST_F(Play, ArrowsMoveTurnAndDropTheBrick) {
    int x = stackle.brick.x;
    press_extended(pc::SCAN_LEFT);
    press_extended(pc::SCAN_LEFT);
    press_extended(pc::SCAN_RIGHT);
    EXPECT_EQ(process_user_input(), 0);
    EXPECT_EQ(stackle.brick.x, x - 1);

    t_move_down(&stackle);  // room to turn below row 0
    t_move_down(&stackle);
    POSITION_T before[9];
    std::copy(stackle.brick.shape, stackle.brick.shape + 4, before);
    press_extended(pc::SCAN_UP);
    process_user_input();
    // A quarter turn counter-clockwise on the screen (x right, y down): each
    // offset (x, y) becomes (y, -x).
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(stackle.brick.shape[i].x, before[i].y) << "cell " << i;
        EXPECT_EQ(stackle.brick.shape[i].y, -before[i].x) << "cell " << i;
    }

    // The drop goes down to the floor, running due jobs between the rows;
    // the brick can still slide afterwards.
    JOB_T* job = w_register_job(1, -1, animation_job);
    machine.tick += 5;  // the job is overdue
    press_extended(pc::SCAN_DOWN);
    process_user_input();
    EXPECT_EQ(t_move_down(&stackle), -1);
    EXPECT_FALSE(job_calls.empty());
    job_calls.clear();
    machine.tick += 5;
    press_extended(pc::SCAN_DOWN);  // resting already: no move, no wait
    process_user_input();
    EXPECT_TRUE(job_calls.empty());
    EXPECT_EQ(machine.tick, machine.idles + 10);
    w_unregister_job(job);
}

TEST_F(Play, OtherKeysDoNothing) {
    unsigned char screen_before[80 * 25 * 2], screen_after[80 * 25 * 2];
    pc::gettext(1, 1, 80, 25, screen_before);
    kvtest::type("xyYnN 1\r\x1bsS");
    press_extended(pc::SCAN_F1);
    press_extended(pc::SCAN_HOME);
    EXPECT_EQ(process_user_input(), 0);
    pc::gettext(1, 1, 80, 25, screen_after);
    EXPECT_EQ(std::memcmp(screen_before, screen_after, sizeof screen_after), 0);
    EXPECT_FALSE(pc::kbhit());
    EXPECT_EQ(machine.idles, 0);
}

// The pause and unpause calls, without the runs that fell due meanwhile.
std::vector<std::string> notifications() {
    std::vector<std::string> n;
    for (const std::string& c : job_calls)
        if (c != "animation run") n.push_back(c);
    return n;
}

// Both cases act (the panel shows the letters in capitals); an arrow that
// closes the dialog is taken whole, so its scan code (down is P, up is H)
// does not open another.
TEST_F(Play, PauseAndHelpPauseTheRightJobsAroundTheirDialogs) {
    j3 = w_register_job(6, 1, tune_job);
    j4 = w_register_job(18, -1, animation_job);
    const std::vector<std::string> pause = {"tune pause", "animation pause", "tune unpause",
                                            "animation unpause"};
    const std::vector<std::string> help = {"animation pause", "animation unpause"};
    const std::string down{'\0', static_cast<char>(pc::SCAN_DOWN)};
    const std::string up{'\0', static_cast<char>(pc::SCAN_UP)};
    struct {
        const char* key;
        std::string closer;
        const std::vector<std::string>& calls;
    } cases[] = {{"p", "k", pause}, {"P", down, pause}, {"h", " ", help}, {"H", up, help}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.key);
        job_calls.clear();
        machine.typed_at[machine.tick + 3] = c.closer;
        kvtest::type(c.key);
        EXPECT_EQ(process_user_input(), 0);
        EXPECT_EQ(notifications(), c.calls);
        EXPECT_FALSE(pc::kbhit());
    }

    // Without sound j3 is null and only the animation hears of the pause.
    w_unregister_job(j3);
    j3 = nullptr;
    job_calls.clear();
    machine.typed_at[machine.tick + 3] = "k";
    kvtest::type("p");
    process_user_input();
    std::vector<std::string> animation_only = {"animation pause", "animation unpause"};
    EXPECT_EQ(notifications(), animation_only);
    w_unregister_job(j4);
    j4 = nullptr;
}

TEST_F(Play, QuitAnsweredNoResumesAndYesShowsTheHallOfFame) {
    kvtest::type("qnQN");
    EXPECT_EQ(process_user_input(), 0);
    EXPECT_FALSE(std::filesystem::exists(dir.file("stackle.dat")));

    stackle.score = 3;
    machine.typed_at[machine.tick + 4] = "Ann\r";
    machine.typed_at[machine.tick + 10] = " ";
    kvtest::type("QY");
    EXPECT_EQ(process_user_input(), -1);
    std::string table = kvtest::read_file(dir.file("stackle.dat"));
    ASSERT_EQ(table.size(), 60u);
    EXPECT_EQ(table.substr(0, 4), std::string("Ann\0", 4));
    EXPECT_EQ(table[10], 3);
}

TEST_F(Play, KeysTypedAfterAConfirmedQuitAreNotHandled) {
    // Three keys arrive together while the hall of fame report waits: the
    // first closes it, the other two must not quit the same game again.
    machine.typed_at[machine.tick + 4] = " qy";
    kvtest::type("qy");
    EXPECT_EQ(process_user_input(), -1);
    EXPECT_EQ(pc::keys_waiting(), 2);
}

}  // namespace
