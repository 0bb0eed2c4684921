// The scores folder's path rules: the home folder, the default folder, the
// tables' names found in a folder, the paths as messages show them and the
// notes after the game.
#include "app/scores_path.h"

#include <gtest/gtest.h>

#include "host/files/score_files.h"
#include "tests/support/test_support.h"

namespace {

TEST(ScoresPath, TheRulesAsATable) {
    struct {
        const char* path;
        const char* home;
        bool ok;
        const char* out;
    } homes[] = {
        {"~", "/h", true, "/h"},        {"~/x", "/h", true, "/h/x"},     {"~x", "/h", true, "~x"},
        {"a/~/b", "/h", true, "a/~/b"}, {".", "/h", true, "."},          {"~", "", false, ""},
        {"~/x", nullptr, false, ""},    {"/abs", nullptr, true, "/abs"},
    };
    for (auto& c : homes) {
        std::string out;
        EXPECT_EQ(expand_home(c.path, c.home, out), c.ok) << c.path;
        EXPECT_EQ(out, c.ok ? c.out : "") << c.path;
    }
    struct {
        const char* xdg;
        const char* home;
        bool ok;
        const char* out;
    } defaults[] = {
        {"/d", "/h", true, "/d/kvirbel"},
        {nullptr, "/h", true, "/h/.local/share/kvirbel"},
        {"", "/h", true, "/h/.local/share/kvirbel"},
        {"rel/d", "/h", true, "/h/.local/share/kvirbel"},  // relative: ignored
        {"/d", nullptr, true, "/d/kvirbel"},
        {nullptr, "", false, ""},
        {"rel", nullptr, false, ""},
    };
    for (auto& c : defaults) {
        std::string out;
        EXPECT_EQ(default_scores_folder(c.xdg, c.home, out), c.ok) << (c.xdg ? c.xdg : "null");
        EXPECT_EQ(out, c.ok ? c.out : "");
    }
}

TEST(ScoresPath, TablesAreFoundAndNotesKeptOnce) {
    kvtest::scratch_dir dir;
    EXPECT_FALSE(pc::files::holds_tables(dir.path(), is_table_name));
    kvtest::write_file(dir.file("crazle9d.dat"), "");
    EXPECT_TRUE(pc::files::holds_tables(dir.path(), is_table_name));
    set_scores_folder("/s\x1b");
    EXPECT_EQ(shown_table_path("sumble.dat"), "/s\\x1b/sumble.dat");
    note_after_game("one");
    note_after_game("two");
    note_after_game("one");
    EXPECT_EQ(notes_after_game(), "one\ntwo\n");
}

}  // namespace
