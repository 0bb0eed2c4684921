// The scores folder made whole or not at all.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "host/files/score_files.h"
#include "tests/support/test_support.h"

namespace {

using pc::files::make_folders;

TEST(ScoresFolder, FoldersAreMadeWholeOrNotAtAll) {
    kvtest::scratch_dir dir;
    std::string deep = dir.file("a/b/c");
    ASSERT_EQ(make_folders(deep), 0);
    struct stat st {};
    ASSERT_EQ(stat(dir.file("a").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(make_folders(deep), 0) << "an existing folder is fine";
    std::string too_long = dir.file("x");
    for (int i = 0; i < 30; ++i) too_long += "/" + std::string(200, 'y');
    EXPECT_EQ(make_folders(too_long), ENAMETOOLONG);
    EXPECT_FALSE(std::filesystem::exists(dir.file("x"))) << "a path too long leaves no folders";
    kvtest::write_file(dir.file("f"), "");
    EXPECT_EQ(make_folders(dir.file("f/g")), ENOTDIR);
}

}  // namespace
