// Release: the Debian package. scripts/deb builds it from the source tree
// into a scratch folder; lintian finds no error and no warning but the two
// the project accepts for now (no licence has been given, so no copyright
// notice; a first upload closes no bug); apt-get installs it and removes it
// again without a trace, as root, in a throwaway copy of the system
// (deb_roundtrip.sh: a private mount namespace over an overlay of /, with
// chroot), or the test says why that cannot run here.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "tests/support/terminal.h"
#include "tests/support/test_support.h"

namespace {

const std::string source_dir = KV_SOURCE_DIR;

bool have(const std::string& tool) {
    int status = 0;
    kvtest::shell("command -v " + tool + " >/dev/null", &status);
    return status == 0;
}

// The tags of lintian's lines of one kind ("E" or "W") in its output.
std::set<std::string> tags(const std::string& lintian, const std::string& kind) {
    std::set<std::string> found;
    for (const std::string& line : kvtest::lines_of(lintian)) {
        std::string head = kind + ": kvirbel";
        if (line.rfind(head, 0) != 0) continue;
        size_t at = line.find(": ", head.size());
        if (at == std::string::npos) continue;
        std::string rest = line.substr(at + 2);
        found.insert(rest.substr(0, rest.find(' ')));
    }
    return found;
}

TEST(Package, BuildsCleanAndInstallsAndRemovesWithoutATrace) {
    for (const char* tool : {"dpkg-buildpackage", "dh", "lintian"})
        if (!have(tool)) GTEST_SKIP() << tool << " is not installed (scripts/deps.sh --tests)";
    kvtest::scratch_dir out;
    int status = 0;
    std::string built = kvtest::shell(
        source_dir + "/scripts/deb --out " + kvtest::shell_quote(out.path()) + " 2>&1", &status);
    ASSERT_EQ(status, 0) << built;
    std::string deb = kvtest::lines_of(built).back();
    ASSERT_EQ(deb.rfind(out.path() + "/kvirbel_", 0), 0u) << built;

    std::string lintian = kvtest::shell("lintian " + kvtest::shell_quote(deb) + " 2>&1");
    EXPECT_EQ(tags(lintian, "E"), std::set<std::string>{}) << lintian;
    const std::set<std::string> accepted = {"copyright-without-copyright-notice",
                                            "initial-upload-closes-no-bugs"};
    for (const std::string& tag : tags(lintian, "W"))
        EXPECT_TRUE(accepted.count(tag)) << tag << "\n" << lintian;
    std::string fields = kvtest::shell("dpkg-deb -f " + kvtest::shell_quote(deb) + " Recommends");
    EXPECT_EQ(fields, "libasound2\n") << "the sound library is loaded at run time";

    std::string round = kvtest::shell(
        source_dir + "/tests/release/deb_roundtrip.sh " + kvtest::shell_quote(deb) + " 2>&1",
        &status);
    if (status == 77) GTEST_SKIP() << round;
    EXPECT_EQ(status, 0) << round;
    EXPECT_EQ(round, "");
}

}  // namespace
