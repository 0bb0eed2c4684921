// Release: cmake --install puts the program, its manual page, the README,
// the desktop entry, the icons and the AppStream metainfo where a packaged
// game keeps them, inside DESTDIR and under the prefix only, the paths
// they name following the prefix; the manual page renders without a
// single warning; the
// program's command line answers before it touches the terminal.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <utility>

#include "tests/support/terminal.h"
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

// Installs the build into a fresh DESTDIR under prefix; returns the
// DESTDIR and the installed prefix inside it.
struct installed {
    kvtest::scratch_dir dest;
    std::string root;
    command_result result;
};

void install_into(installed& in, const std::string& prefix) {
    in.root = in.dest.path() + prefix;
    in.result = run("DESTDIR=" + kvtest::shell_quote(in.dest.path()) +
                    " " KV_CMAKE_COMMAND " --install " KV_BINARY_DIR " --prefix " +
                    kvtest::shell_quote(prefix) + " 2>&1");
}

// The value of key in the [Desktop Entry] group of a desktop file's text.
std::string entry_value(const std::string& text, const std::string& key) {
    size_t at = text.find("\n" + key + "=");
    if (at == std::string::npos) return "";
    at += key.size() + 2;
    return text.substr(at, text.find('\n', at) - at);
}

// The width and height a PNG file's header gives, or 0 x 0.
std::pair<uint32_t, uint32_t> png_size(const std::string& png) {
    if (png.size() < 24 || png.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 ||
        png.compare(12, 4, "IHDR") != 0)
        return {0, 0};
    auto u32 = [&](size_t at) {
        uint32_t v = 0;
        for (size_t i = 0; i < 4; ++i) v = v << 8 | static_cast<unsigned char>(png[at + i]);
        return v;
    };
    return {u32(16), u32(20)};
}

const std::string app_id = KV_APP_ID;

TEST(Install, PutsEverythingUnderThePrefixInDestdir) {
    installed in;
    install_into(in, "/opt/kv");
    ASSERT_EQ(in.result.status, 0) << in.result.out;
    const std::string& root = in.root;
    struct stat st {};
    ASSERT_EQ(stat((root + "/games/kvirbel").c_str(), &st), 0) << in.result.out;
    EXPECT_TRUE(S_ISREG(st.st_mode) && (st.st_mode & S_IXOTH));
    EXPECT_EQ(kvtest::read_file(root + "/share/doc/kvirbel/README.md"),
              kvtest::read_file(source_dir + "/README.md"));
    const std::string files[] = {"/share/man/man6/kvirbel.6",
                                 "/share/applications/" + app_id + ".desktop",
                                 "/share/metainfo/" + app_id + ".metainfo.xml"};
    for (const std::string& file : files) EXPECT_TRUE(fs::is_regular_file(root + file)) << file;
    for (const auto& e : fs::recursive_directory_iterator(in.dest.path())) {
        if (e.is_directory()) continue;
        EXPECT_EQ(e.path().string().rfind(root + "/", 0), 0u)
            << e.path() << " is outside the prefix";
    }

    command_result r = run(root + "/games/kvirbel --version");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "kvirbel " + std::string(KV_VERSION) + "\n");
}

// The sound helper lies in the installation's libexec folder, and the
// installed game starts that one at its first tone, not the build tree's.
TEST(Install, TheInstalledGameStartsTheInstalledSoundHelper) {
    installed in;
    install_into(in, "/opt/kv");
    ASSERT_EQ(in.result.status, 0) << in.result.out;
    const std::string helper = in.root + "/libexec/kvirbel/kvirbel-speaker";
    struct stat st {};
    ASSERT_EQ(stat(helper.c_str(), &st), 0) << in.result.out;
    EXPECT_TRUE(S_ISREG(st.st_mode) && (st.st_mode & S_IXOTH));
    kvtest::write_file(in.dest.file("asound.conf"), "pcm.!default { type null }\n");
    kvtest::tmux_terminal term(
        80, 25, in.dest.path(),
        "env TERM=tmux-256color ALSA_CONFIG_PATH=" + in.dest.file("asound.conf") + " " + in.root +
            "/games/kvirbel --scores " + in.dest.path());
    std::string found;
    EXPECT_TRUE(kvtest::eventually(
        [&] {
            found = kvtest::shell("pgrep -af -- '--link' | grep -F " +
                                  kvtest::shell_quote(in.root) + " || true");
            return found.find(helper + " --link ") != std::string::npos;
        },
        5))
        << found;
}

// The installed page names the README where this install put it, whatever
// the prefix; otherwise it is the page of the build tree.
TEST(Install, ManualPageNamesTheInstalledReadme) {
    for (const char* prefix : {"/opt/kv", "/usr/local"}) {
        installed in;
        install_into(in, prefix);
        ASSERT_EQ(in.result.status, 0) << in.result.out;
        std::string page = kvtest::read_file(in.root + "/share/man/man6/kvirbel.6");
        std::string readme = std::string(prefix) + "/share/doc/kvirbel/README.md";
        EXPECT_NE(page.find("\n.I " + readme + "\n"), std::string::npos) << prefix;
        EXPECT_TRUE(fs::is_regular_file(in.dest.path() + readme)) << readme;
        std::string built = kvtest::read_file(manual);
        size_t at = built.find("/share/doc/kvirbel/README.md");
        ASSERT_NE(at, std::string::npos);
        size_t line = built.rfind("\n.I ", at) + 4;
        built.replace(line, at - line, prefix);
        EXPECT_EQ(page, built) << prefix;
    }
}

// The entry starts the installed program in a terminal by its full path,
// quoted and escaped as the desktop entry rules ask when the prefix holds
// a space, a quote or a percent sign, with --hold (the window closes with
// the game), and desktop-file-validate accepts it.
TEST(Install, DesktopEntryStartsTheInstalledProgramInATerminal) {
    const struct {
        const char* prefix;
        const char* exec;
    } cases[] = {
        {"/usr", "/usr/games/kvirbel --hold"},
        {"/opt/my games", "\"/opt/my games/games/kvirbel\" --hold"},
        {"/opt/a\"b$c", "\"/opt/a\\\\\"b\\\\$c/games/kvirbel\" --hold"},
        {"/opt/50%", "/opt/50%%/games/kvirbel --hold"},
    };
    for (const auto& c : cases) {
        installed in;
        install_into(in, c.prefix);
        ASSERT_EQ(in.result.status, 0) << in.result.out;
        std::string file = in.root + "/share/applications/" + app_id + ".desktop";
        std::string entry = kvtest::read_file(file);
        EXPECT_EQ(entry.rfind("[Desktop Entry]\n", 0), 0u) << entry;
        EXPECT_EQ(entry_value(entry, "Exec"), c.exec) << c.prefix;
        EXPECT_EQ(entry_value(entry, "Terminal"), "true");
        EXPECT_EQ(entry_value(entry, "Icon"), app_id);
        EXPECT_TRUE(fs::is_regular_file(in.root + "/games/kvirbel")) << c.prefix;
        if (!have("desktop-file-validate")) continue;
        command_result v = run("desktop-file-validate " + kvtest::shell_quote(file) + " 2>&1");
        EXPECT_EQ(v.status, 0) << c.prefix << ": " << v.out;
        EXPECT_EQ(v.out, "") << c.prefix;
    }
    if (!have("desktop-file-validate")) GTEST_SKIP() << "desktop-file-validate is not installed";
}

// The icon theme holds the icon the entry names at every size, each a PNG
// of that size.
TEST(Install, IconsAtEverySize) {
    installed in;
    install_into(in, "/usr");
    ASSERT_EQ(in.result.status, 0) << in.result.out;
    for (uint32_t size : {48u, 64u, 128u, 192u, 256u, 512u}) {
        std::string n = std::to_string(size);
        std::string path =
            in.root + "/share/icons/hicolor/" + n + "x" + n + "/apps/" + app_id + ".png";
        EXPECT_EQ(png_size(kvtest::read_file(path)), std::make_pair(size, size)) << path;
    }
}

// The metainfo describes the program for a software centre: its ID, the
// entry it launches, the metadata's licence and no licence for the
// project, which has none, and the releases of CHANGELOG, the newest
// first and the program's own version; appstreamcli accepts it without
// the network.
TEST(Install, MetainfoIsValid) {
    installed in;
    install_into(in, "/usr");
    ASSERT_EQ(in.result.status, 0) << in.result.out;
    std::string file = in.root + "/share/metainfo/" + app_id + ".metainfo.xml";
    std::string xml = kvtest::read_file(file);
    const std::string parts[] = {
        "<id>" + app_id + "</id>",
        "<metadata_license>CC0-1.0</metadata_license>",
        "<launchable type=\"desktop-id\">" + app_id + ".desktop</launchable>",
        "<description>",
        "<binary>kvirbel</binary>",
        "<releases>\n    <release version=\"" KV_VERSION "\" date=\""};
    for (const std::string& part : parts) EXPECT_NE(xml.find(part), std::string::npos) << part;
    EXPECT_EQ(xml.find("project_license"), std::string::npos);
    EXPECT_EQ(xml.find("<screenshot"), std::string::npos) << "no screenshot has an address yet";
    if (!have("appstreamcli")) GTEST_SKIP() << "appstreamcli is not installed";
    command_result v = run("appstreamcli validate --no-net " + kvtest::shell_quote(file) + " 2>&1");
    EXPECT_EQ(v.status, 0) << v.out;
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
