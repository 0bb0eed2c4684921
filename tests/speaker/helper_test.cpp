// Sound helper tests: the real kvirbel in tmux with ALSA's default device
// chosen by a configuration of the test's own, and its helper process
// found through /proc. The game must map no sound library, keep its ticks
// and quit on time whatever the helper does, say why it fell silent, and
// leave no helper behind, however it ends.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/support/terminal.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

const std::string game = KV_BINARY_DIR "/kvirbel";

void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// A process that exists and is not a zombie.
bool alive(int pid) {
    std::string stat = kvtest::read_file("/proc/" + std::to_string(pid) + "/stat");
    size_t close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

// The first process whose command line is exactly argv (NUL-separated), or 0.
int find_process(const std::string& argv) {
    for (const auto& e : fs::directory_iterator("/proc")) {
        std::string name = e.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        if (kvtest::read_file(e.path().string() + "/cmdline") == argv && alive(std::stoi(name)))
            return std::stoi(name);
    }
    return 0;
}

// The game started by the test in dir, told apart from any other by its
// scores folder.
int find_game(const std::string& dir) {
    return find_process(game + std::string(1, '\0') + "--scores" + std::string(1, '\0') + dir +
                        std::string(1, '\0'));
}

int find_helper(int game_pid) {
    std::string argv = KV_BINARY_DIR "/kvirbel-speaker";
    argv += std::string(1, '\0') + "--link" + std::string(1, '\0') + std::to_string(game_pid) +
            std::string(1, '\0');
    return find_process(argv);
}

// The game in a tmux terminal, ALSA's default device being device; its
// exit status and what it printed go to files in the scratch folder.
struct game_run {
    explicit game_run(const std::string& device) {
        std::string conf = dir.file("asound.conf");
        kvtest::write_file(conf, "pcm.!default " + device + "\n");
        term = std::make_unique<kvtest::tmux_terminal>(
            80, 25, dir.path(),
            "sh -c " + kvtest::shell_quote("TERM=tmux-256color ALSA_CONFIG_PATH=" + conf + " " +
                                           game + " --scores " + dir.path() + " 2>" +
                                           dir.file("err") + "; echo $? >" + dir.file("status")));
        EXPECT_TRUE(kvtest::eventually([&] { return (pid = find_game(dir.path())) > 0; }, 5));
    }
    // Waits for the helper of the first tone.
    int helper() {
        int h = 0;
        EXPECT_TRUE(kvtest::eventually([&] { return (h = find_helper(pid)) > 0; }, 5));
        return h;
    }
    // Quits through the menu and the goodbye screen; true when the game
    // ended within a second of the last key.
    bool quit() {
        term->keys("q");
        sleep_ms(300);
        term->keys("Space");
        return kvtest::eventually([&] { return !alive(pid); }, 1.0);
    }
    // The exit status, once the shell that ran the game has written it.
    std::string status() {
        std::string s;
        kvtest::eventually([&] { return !(s = kvtest::read_file(dir.file("status"))).empty(); }, 2);
        return s;
    }
    std::string printed() { return kvtest::read_file(dir.file("err")); }

    kvtest::scratch_dir dir;
    std::unique_ptr<kvtest::tmux_terminal> term;
    int pid = 0;
};

// Cells the credits ticker has moved between two captures of the bottom
// row, from where its text begins: it enters at the right and moves one
// cell left every 4 ticks (4.55 a second), so its head stays on the row
// for the first 17 s. -1 when a row shows no text.
int scrolled(const std::u32string& before, const std::u32string& after) {
    size_t b = before.find_first_not_of(U' '), a = after.find_first_not_of(U' ');
    if (b == std::u32string::npos || a == std::u32string::npos) return -1;
    return static_cast<int>(b) - static_cast<int>(a);
}

bool programs_built() {
    return access(KV_BINARY_DIR "/kvirbel", X_OK) == 0 &&
           access(KV_BINARY_DIR "/kvirbel-speaker", X_OK) == 0;
}

const char null_device[] = "{ type null }";

TEST(SoundHelper, TheGameMapsNoSoundLibraryTheHelperHoldsItApart) {
    if (!programs_built()) GTEST_SKIP() << "build/kvirbel and its helper are not built yet";
    game_run run(null_device);
    int helper = run.helper();
    ASSERT_GT(helper, 0);
    sleep_ms(1000);  // the menu tune's first notes have sounded
    std::string maps = kvtest::read_file("/proc/" + std::to_string(run.pid) + "/maps");
    EXPECT_EQ(maps.find("libasound"), std::string::npos) << "the game maps the sound library";
    std::string helper_maps = kvtest::read_file("/proc/" + std::to_string(helper) + "/maps");
    EXPECT_NE(helper_maps.find("libasound"), std::string::npos) << "the helper plays nothing";
    // A session of its own without a terminal: the terminal's keys, job
    // control and hang-up never reach it.
    EXPECT_EQ(getsid(helper), helper);
    EXPECT_TRUE(run.quit());
    EXPECT_EQ(run.status(), "0\n");
    EXPECT_EQ(run.printed(), "");
    EXPECT_FALSE(alive(helper));
}

// The ticker keeps its pace (about 9 cells in 2 s) while the helper is of
// no use, the quit is prompt and clean, and the helper is gone a second
// after it.
TEST(SoundHelper, AHangingHelperLeavesTheGameOnTimeAndGoesAtTheEnd) {
    if (!programs_built()) GTEST_SKIP() << "build/kvirbel and its helper are not built yet";
    for (bool stopped : {false, true}) {
        SCOPED_TRACE(stopped ? "a helper stopped mid-tune" : "a device whose open never returns");
        kvtest::scratch_dir fifo_dir;
        std::string fifo = fifo_dir.file("fifo");
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        std::string device =
            stopped ? std::string(null_device)
                    : "{ type file slave.pcm { type null } file \"" + fifo + "\" format raw }";
        game_run run(device);
        int helper = run.helper();
        ASSERT_GT(helper, 0);
        if (stopped) kill(helper, SIGSTOP);
        sleep_ms(1500);
        std::u32string before = run.term->rows()[24];
        sleep_ms(2000);
        std::u32string after = run.term->rows()[24];
        int moved = scrolled(before, after);
        EXPECT_GE(moved, 8) << "the game's ticks fell behind";
        EXPECT_LE(moved, 10);
        EXPECT_TRUE(run.quit()) << "the quit waited for the helper";
        EXPECT_EQ(run.status(), "0\n");
        EXPECT_EQ(run.printed(), "");
        sleep_ms(1000);
        EXPECT_FALSE(alive(helper)) << "the helper outlived the game by a second";
    }
}

// The game plays on without sound and, after the game, says why once;
// no other helper is started for the tones that follow.
TEST(SoundHelper, AHelperKilledMidTuneLeavesTheGameSilentWithTheLine) {
    if (!programs_built()) GTEST_SKIP() << "build/kvirbel and its helper are not built yet";
    game_run run(null_device);
    int helper = run.helper();
    ASSERT_GT(helper, 0);
    sleep_ms(700);
    kill(helper, SIGKILL);
    sleep_ms(1500);
    std::u32string before = run.term->rows()[24];
    sleep_ms(1000);
    EXPECT_GE(scrolled(before, run.term->rows()[24]), 3) << "the game stopped with its helper";
    EXPECT_EQ(find_helper(run.pid), 0) << "a silent game started another helper";
    EXPECT_TRUE(run.quit());
    EXPECT_EQ(run.status(), "0\n");
    EXPECT_EQ(run.printed(), "kvirbel: no sound: the sound helper stopped\n");
}

TEST(SoundHelper, ADeviceThatCannotOpenIsToldInAPlayersWords) {
    if (!programs_built()) GTEST_SKIP() << "build/kvirbel and its helper are not built yet";
    game_run run("{ type hw card 97 }");
    sleep_ms(1500);
    EXPECT_TRUE(run.quit());
    EXPECT_EQ(run.status(), "0\n");
    EXPECT_EQ(run.printed().rfind("kvirbel: no sound: no sound device (ALSA: ", 0), 0u)
        << run.printed();
    EXPECT_EQ(run.printed().back(), '\n');
}

TEST(SoundHelper, AGameKilledLeavesNoHelper) {
    if (!programs_built()) GTEST_SKIP() << "build/kvirbel and its helper are not built yet";
    game_run run(null_device);
    int helper = run.helper();
    ASSERT_GT(helper, 0);
    sleep_ms(300);
    kill(run.pid, SIGKILL);
    EXPECT_TRUE(kvtest::eventually([&] { return !alive(helper); }, 1.0))
        << "the helper outlived the game killed";
}

}  // namespace
