// The scores folder's path rules: the home folder, the default folder, the
// escaping of paths and arguments in messages, and folders made whole or
// not at all.
#include "app/scores_path.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "tests/support/test_support.h"

namespace {

// The home folder replaces a tilde only when it is the whole path or is followed by a slash. A
// null or empty home therefore fails "~" but not "/abs".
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
        // A refused path must leave the result empty, not half built.
        EXPECT_EQ(out, c.ok ? c.out : "") << c.path;
    }
    // An absolute xdg wins even without a home. Null, empty and relative values fall back to home,
    // and fail if that is missing too.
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
    // The backslash is escaped as well, so a literal one cannot be mistaken for the start of an
    // escape: \b becomes \x5cb.
    EXPECT_EQ(escaped("a\x1b]0;x\x07\\b\xc3"), "a\\x1b]0;x\\x07\\x5cb\\xc3");
    EXPECT_EQ(quoted("it's\n"), "'it\\x27s\\x0a'");
}

TEST(ScoresPath, FoldersAreMadeWholeOrNotAtAll) {
    kvtest::scratch_dir dir;
    std::string deep = dir.file("a/b/c");
    ASSERT_EQ(make_folders(deep), 0);
    struct stat st {};
    ASSERT_EQ(stat(dir.file("a").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(make_folders(deep), 0) << "an existing folder is fine";
    std::string too_long = dir.file("x");
    // Thirty parts of 201 characters add 6030, past Linux's 4096 limit for a path, while each name
    // stays under 255, so the total length is what fails.
    for (int i = 0; i < 30; ++i) too_long += "/" + std::string(200, 'y');
    EXPECT_EQ(make_folders(too_long), ENAMETOOLONG);
    EXPECT_FALSE(std::filesystem::exists(dir.file("x"))) << "a path too long leaves no folders";
    kvtest::write_file(dir.file("f"), "");
    EXPECT_EQ(make_folders(dir.file("f/g")), ENOTDIR);
}

TEST(ScoresPath, TablesAreFoundAndNotesKeptOnce) {
    kvtest::scratch_dir dir;
    EXPECT_FALSE(holds_tables(dir.path()));
    // An empty file is enough, so the contents do not decide.
    kvtest::write_file(dir.file("crazle9d.dat"), "");
    EXPECT_TRUE(holds_tables(dir.path()));
    set_scores_folder("/s\x1b");
    EXPECT_EQ(shown_table_path("sumble.dat"), "/s\\x1b/sumble.dat");
    note_after_game("one");
    note_after_game("two");
    // This repeat is not adjacent to its first copy, yet it is dropped and the first-seen order
    // stays. The exact comparison needs no notes left from earlier cases in the process.
    note_after_game("one");
    EXPECT_EQ(notes_after_game(), "one\ntwo\n");
}

}  // namespace
