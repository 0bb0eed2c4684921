// Release: cmake --install puts the program, its manual page and the README
// where a packaged game keeps them, inside DESTDIR and under the prefix
// only, and the manual page renders without a single warning; the
// program's command line answers before it touches the terminal.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>

#include "tests/support/test_support.h"
#include "version.h"

namespace {

namespace fs = std::filesystem;

struct command_result {
    int status;
    std::string out;
};

// Runs a shell command; out is what it writes on the streams it does not
// redirect itself.
command_result run(const std::string& cmd) {
    command_result r{-1, ""};
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) r.out.append(buf, n);
    int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

bool have(const std::string& tool) { return run("command -v " + tool + " >/dev/null").status == 0; }

const std::string source_dir = KV_SOURCE_DIR;
const std::string manual = std::string(KV_BINARY_DIR) + "/kvirbel.6";  // as configured

TEST(Install, PutsProgramManualAndReadmeUnderThePrefixInDestdir) {
    kvtest::scratch_dir dest;
    command_result r =
        run("DESTDIR=" + dest.path() +
            " " KV_CMAKE_COMMAND " --install " KV_BINARY_DIR " --prefix /opt/kv 2>&1");
    ASSERT_EQ(r.status, 0) << r.out;

    const std::string root = dest.path() + "/opt/kv";
    struct stat st {};
    ASSERT_EQ(stat((root + "/games/kvirbel").c_str(), &st), 0) << r.out;
    EXPECT_TRUE(S_ISREG(st.st_mode) && (st.st_mode & S_IXOTH));
    EXPECT_EQ(kvtest::read_file(root + "/share/man/man6/kvirbel.6"), kvtest::read_file(manual));
    EXPECT_EQ(kvtest::read_file(root + "/share/doc/kvirbel/README.md"),
              kvtest::read_file(source_dir + "/README.md"));
    for (const auto& e : fs::recursive_directory_iterator(dest.path())) {
        if (e.is_directory()) continue;
        EXPECT_EQ(e.path().string().rfind(root + "/", 0), 0u)
            << e.path() << " is outside the prefix";
    }

    r = run(root + "/games/kvirbel --version");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "kvirbel " + std::string(KV_VERSION) + "\n");
}

TEST(ManualPage, RendersWithoutWarnings) {
    if (!have("groff") || !have("mandoc")) GTEST_SKIP() << "groff or mandoc is not installed";
    command_result groff = run("groff -ww -man -Tutf8 " + manual + " 2>&1 >/dev/null");
    EXPECT_EQ(groff.status, 0);
    EXPECT_EQ(groff.out, "");
    command_result mandoc = run("mandoc -Tlint " + manual + " 2>&1");
    EXPECT_EQ(mandoc.status, 0);
    EXPECT_EQ(mandoc.out, "");
}

// The page's header names the version the program itself reports.
TEST(ManualPage, NamesTheProgramsVersion) {
    command_result version = run(KV_GAME " --version");
    ASSERT_EQ(version.status, 0);
    std::string page = kvtest::read_file(manual);
    size_t th = page.find("\n.TH ");
    ASSERT_NE(th, std::string::npos);
    std::string header = page.substr(th + 1, page.find('\n', th + 1) - th - 1);
    std::string name_version = version.out.substr(0, version.out.find('\n'));
    EXPECT_NE(header.find('"' + name_version + '"'), std::string::npos) << header;
}

// --version, --help and -h answer and end; what cannot be written is a
// failure; anything else is refused with the usage; without a terminal the
// game does not start.
TEST(CommandLine, AnswersRefusesAndNeedsATerminal) {
    command_result r = run(KV_GAME " --version");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "kvirbel " KV_VERSION "\n");
    for (const char* flag : {" --help", " -h"}) {
        r = run(KV_GAME + std::string(flag));
        EXPECT_EQ(r.status, 0) << flag;
        for (const char* part : {"sumble.dat", "stackle.dat", "crazle<size><s|d>.dat",
                                 "current directory", "pause", "libasound.so.2"})
            EXPECT_NE(r.out.find(part), std::string::npos) << flag << ": " << part;
    }
    for (const char* flag : {" --help", " -h", " --version"}) {
        r = run(KV_GAME + std::string(flag) + " 2>&1 >/dev/full");
        EXPECT_EQ(r.status, 1) << flag;
        EXPECT_EQ(r.out, "kvirbel: cannot write to standard output: No space left on device\n")
            << flag;
    }
    r = run(KV_GAME " --bogus 2>&1 >/dev/null");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "kvirbel: unexpected argument '--bogus'");
    EXPECT_NE(r.out.find("Usage: kvirbel"), std::string::npos);
    for (const char* args : {" --scores", " --scores ''", " --scores a b"}) {
        r = run(KV_GAME + std::string(args) + " 2>&1 >/dev/null");
        EXPECT_EQ(r.status, 2) << args;
        EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "kvirbel: --scores takes one directory")
            << args;
    }
    kvtest::scratch_dir dir;
    const std::string scores = dir.path() + "/scores";
    r = run(KV_GAME " --scores " + scores + " </dev/null 2>&1");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "kvirbel: needs a terminal (standard input and output)\n");
    EXPECT_FALSE(fs::exists(scores)) << "the scores folder is made only for a game that starts";
}

}  // namespace
