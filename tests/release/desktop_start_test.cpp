// Release: the game started as the installed desktop entry starts it. The
// build is installed under a scratch prefix, and the entry's Exec line runs
// as the only program of a tmux terminal, as a desktop's terminal runs it:
// when the game ends, the terminal closes. A start or a game that has
// something to say keeps it readable until Enter; one with nothing to say
// closes at once.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/terminal.h"
#include "tests/support/test_support.h"

namespace {

// The build installed under a scratch prefix; exec is its desktop entry's
// Exec line.
struct installed_game {
    kvtest::scratch_dir prefix;
    std::string exec;

    installed_game() {
        int status = 0;
        std::string out = kvtest::shell(KV_CMAKE_COMMAND " --install " KV_BINARY_DIR " --prefix " +
                                            kvtest::shell_quote(prefix.path()) + " 2>&1",
                                        &status);
        EXPECT_EQ(status, 0) << out;
        std::string entry =
            kvtest::read_file(prefix.file("share/applications/" KV_APP_ID ".desktop"));
        size_t at = entry.find("\nExec=");
        if (at == std::string::npos) return;
        at += 6;
        exec = entry.substr(at, entry.find('\n', at) - at);
    }
};

const installed_game& game() {
    static installed_game g;
    return g;
}

// A player's home and the entry's command run in it, with no sound device.
struct desktop_start : kvtest::scratch_dir {
    std::string command() const {
        return "HOME=" + path() + " XDG_DATA_HOME= TERM=tmux-256color LC_ALL=C.UTF-8" +
               " ALSA_CONFIG_PATH=" + file("null.conf") + " " + game().exec;
    }
    desktop_start() { kvtest::write_file(file("null.conf"), "pcm.!default { type null }\n"); }
};

// True once the terminal has closed (its only program has ended).
bool closes(kvtest::tmux_terminal& t, double seconds) {
    return kvtest::eventually([&] { return !t.tmux("has-session -t t").empty(); }, seconds);
}

TEST(DesktopStart, TheEntryRunsTheInstalledGameAsItself) {
    ASSERT_EQ(game().exec, game().prefix.file("games/kvirbel") + " --hold")
        << "a scratch prefix needs no quoting";
}

// A refused start (the scores folder is a plain file) stays on the screen.
TEST(DesktopStart, ARefusedStartStaysReadableUntilEnter) {
    desktop_start home;
    kvtest::shell("mkdir -p " + home.file(".local/share") + " && : > " +
                  home.file(".local/share/kvirbel"));
    kvtest::tmux_terminal t(80, 25, home.path(), home.command());
    const std::string message =
        "kvirbel: " + home.file(".local/share/kvirbel") + ": Not a directory";
    ASSERT_TRUE(t.shows(message, 5)) << t.capture();
    EXPECT_FALSE(closes(t, 2)) << "the message went with the terminal";
    std::string screen = t.capture();
    EXPECT_NE(screen.find(message), std::string::npos) << screen;
    EXPECT_NE(screen.find("Press Enter to close."), std::string::npos) << screen;
    t.keys("Enter");
    EXPECT_TRUE(closes(t, 5)) << t.capture();
}

// A game left through the menu with nothing to say closes its terminal at
// once; one whose end brings a note (its first table) holds it.
TEST(DesktopStart, AGameClosesAtOnceUnlessItHasSomethingToSay) {
    for (bool first_table : {true, false}) {
        SCOPED_TRACE(first_table ? "first table" : "nothing to say");
        desktop_start home;
        if (!first_table) {
            kvtest::shell("mkdir -p " + home.file(".local/share/kvirbel"));
            kvtest::write_file(home.file(".local/share/kvirbel/sumble.dat"), "");
        }
        kvtest::tmux_terminal t(80, 25, home.path(), home.command());
        ASSERT_TRUE(t.shows("1) Sumble", 20)) << t.capture();
        t.keys("2");
        ASSERT_TRUE(t.shows("Press any key to start", 20)) << t.capture();
        t.keys("Space");
        ASSERT_TRUE(t.shows("Score:   0", 20)) << t.capture();
        t.keys("q");
        ASSERT_TRUE(t.shows("Quit game? (Y/N)", 20)) << t.capture();
        t.keys("y");
        ASSERT_TRUE(t.shows("Hall Of Fame", 20)) << t.capture();
        t.keys("Space");
        ASSERT_TRUE(t.shows("1) Sumble", 20)) << t.capture();
        t.keys("q");
        ASSERT_TRUE(t.shows("Good Bye", 20)) << t.capture();
        t.keys("Space");
        if (!first_table) {
            EXPECT_TRUE(closes(t, 2)) << t.capture();
            continue;
        }
        ASSERT_TRUE(t.shows("Press Enter to close.", 5)) << t.capture();
        EXPECT_NE(
            t.capture().find("kvirbel: scores are kept in " + home.file(".local/share/kvirbel")),
            std::string::npos)
            << t.capture();
        t.keys("Enter");
        EXPECT_TRUE(closes(t, 5)) << t.capture();
    }
}

}  // namespace
