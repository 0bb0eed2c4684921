// The scores folder made whole or not at all, probed for a table's write
// (leaving nothing behind), and another user's home folder in its path.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "host/files/score_files.h"
#include "tests/support/test_support.h"

namespace {

using pc::files::make_folders;
using pc::files::probe_folder;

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

// The entries of folder, "" when it holds none.
std::string entries_of(const std::string& folder) {
    std::string names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        names += e.path().filename().string() + " ";
    return names;
}

// Runs set_up (given the folder) in a child with a mount namespace of its
// own, then probes the folder there: the probe's result, or -1 with why
// when the namespace or the mount could not be had (no root, no unshare).
int probe_in_own_mounts(const std::string& folder,
                        const std::function<bool(const std::string&)>& set_up, std::string& why) {
    pid_t pid = fork();
    if (pid == 0) {
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr))
            _exit(200);
        if (!set_up(folder)) _exit(201);
        int err = probe_folder(folder);
        _exit(err > 0 && err < 200 ? err : err == 0 ? 0 : 199);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
        why = "the child did not exit";
        return -1;
    }
    int code = WEXITSTATUS(status);
    if (code == 200) why = "no mount namespace of its own (not root?)";
    if (code == 201) why = "its mount could not be made";
    return code >= 200 ? -1 : code;
}

bool read_only_tmpfs(const std::string& folder) {
    return mount("tmpfs", folder.c_str(), "tmpfs", MS_RDONLY, "size=64k") == 0;
}

// A tmpfs of one page, filled to the last byte by a file.
bool full_tmpfs(const std::string& folder) {
    if (mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=4k") != 0) return false;
    FILE* f = std::fopen((folder + "/filler").c_str(), "wb");
    if (f == nullptr) return false;
    static const char block[4096] = {};
    while (std::fwrite(block, 1, sizeof block, f) == sizeof block) {
    }
    std::fclose(f);
    return true;
}

// Where a table can be written the probe says 0, where it cannot the
// reason; every time the folder is left as it was.
TEST(ScoresFolder, TheProbeTellsWhetherATableCanBeWrittenAndLeavesNothing) {
    kvtest::scratch_dir dir;
    std::string writable = dir.file("w");
    ASSERT_EQ(make_folders(writable), 0);
    EXPECT_EQ(probe_folder(writable), 0);
    EXPECT_EQ(entries_of(writable), "") << "the probe's file stays";
    EXPECT_EQ(probe_folder(dir.file("missing")), ENOENT);

    const struct {
        const char* name;
        bool (*set_up)(const std::string&);
        int err;
    } mounts[] = {
        {"a read-only mount", read_only_tmpfs, EROFS},
        {"a full disk", full_tmpfs, ENOSPC},
    };
    for (const auto& m : mounts) {
        std::string folder = dir.file(m.name);
        ASSERT_EQ(make_folders(folder), 0);
        std::string why;
        int err = probe_in_own_mounts(folder, m.set_up, why);
        if (err < 0) GTEST_SKIP() << m.name << ": " << why;
        EXPECT_EQ(err, m.err) << m.name << ": " << std::strerror(err);
    }
}

// Under a file-size limit below a table's size the probe is refused with
// EFBIG instead of being killed by SIGXFSZ, which it leaves as it found it.
TEST(ScoresFolder, TheProbeUnderASizeLimitIsRefusedNotKilled) {
    kvtest::scratch_dir dir;
    pid_t pid = fork();
    if (pid == 0) {
        rlimit limit{};
        getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = 10;
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(200);
        int err = probe_folder(dir.path());
        struct sigaction now {};
        sigaction(SIGXFSZ, nullptr, &now);
        _exit(now.sa_handler != SIG_DFL ? 201 : err);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
    EXPECT_NE(WEXITSTATUS(status), 201) << "SIGXFSZ is left ignored";
    EXPECT_EQ(WEXITSTATUS(status), EFBIG);
    EXPECT_EQ(entries_of(dir.path()), "");
}

// "~user" and "~user/..." become that user's home; "~", "~/...", other
// paths and a "~" further on are left as they are; an unknown user is
// ENOENT.
TEST(ScoresFolder, AnotherUsersHomeIsLookedUp) {
    const passwd* root = getpwnam("root");
    ASSERT_NE(root, nullptr);
    const std::string home = root->pw_dir;
    const struct {
        const char* path;
        int err;
        std::string out;
    } cases[] = {
        {"~root", 0, home},
        {"~root/kv/scores", 0, home + "/kv/scores"},
        {"~root/", 0, home + "/"},
        {"~", 0, "~"},
        {"~/x", 0, "~/x"},
        {"x/~root", 0, "x/~root"},
        {"", 0, ""},
        {"/abs/path", 0, "/abs/path"},
        {"~no-such-user-of-kvirbel/x", ENOENT, ""},
        {"~no-such-user-of-kvirbel", ENOENT, ""},
    };
    for (const auto& c : cases) {
        std::string out;
        EXPECT_EQ(pc::files::expand_user_home(c.path, out), c.err) << c.path;
        if (c.err == 0) {
            EXPECT_EQ(out, c.out) << c.path;
        }
    }
}

}  // namespace
