// Test support: see test_support.h.
#include "tests/support/test_support.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace kvtest {
namespace fs = std::filesystem;

test_pc::test_pc() {
    // The host goes in first, so anything the reset asks of a host reaches this object.
    pc::set_host(this);
    pc::reset_machine();
}

test_pc::~test_pc() { pc::set_host(nullptr); }

void test_pc::idle() { advance_to(tick + 1); }

void test_pc::idle_until(int32_t horizon) {
    // Recorded before the choice below, so requests that end up moving a single tick are logged as
    // well.
    horizons.push_back(horizon);
    // A horizon at or behind the clock still moves it one tick, so a waiting program cannot stall
    // the time.
    if (!jump || pc::kbhit() || horizon <= tick + 1) return advance_to(tick + 1);
    // Strictly later than now, since text due at this tick was typed on arrival. At tick 100 with
    // horizon 500, text at 300 stops the clock at 300; with none it goes to 500.
    auto typed = typed_at.upper_bound(tick);
    advance_to(typed != typed_at.end() && typed->first < horizon ? typed->first : horizon);
}

void test_pc::advance_to(int32_t t) {
    // The program under test may never return from its wait, so the whole process ends here,
    // without running destructors or exit handlers.
    if (t > tick_limit) {
        std::fprintf(stderr,
                     "the test PC reached its tick limit of %d: the program waits for ever\n",
                     tick_limit);
        std::_Exit(3);
    }
    tick = t;
    // Counts advances, not ticks: a jump over 200 ticks adds one.
    ++idles;
    // Only an exact tick matches, which is why idle_until must not jump past an entry.
    auto typed = typed_at.find(tick);
    if (typed != typed_at.end()) type(typed->second);
    if (on_idle) on_idle(tick);
}

void test_pc::port_written(int port, unsigned char value) { port_log.emplace_back(port, value); }

void test_pc::speaker_changed(pc::speaker_state s) { speaker_log.push_back({tick, s}); }

void type(const std::string& text) {
    // Going through unsigned char keeps bytes from 0x80 up from turning into negative key codes.
    for (unsigned char c : text) pc::push_key(c);
}

std::string row_text(int y) { return rect_text(1, y, pc::SCREEN_W, y); }

// Corners are 1-based and inclusive; the line end goes between rows, so the last row has none.
std::string rect_text(int left, int top, int right, int bottom) {
    std::string s;
    for (int y = top; y <= bottom; ++y) {
        if (y > top) s += '\n';
        for (int x = left; x <= right; ++x) s += static_cast<char>(pc::screen_at(x, y).ch);
    }
    return s;
}

char32_t next_utf8(const std::string& s, size_t& i) {
    unsigned char c = static_cast<unsigned char>(s[i++]);
    // The lead byte tells how many bytes follow; a stray continuation byte gets 0 and stands for
    // itself.
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    // The mask keeps the lead byte's payload: E2 82 AC has extra = 2, so 0xE2 & 0x0F = 2, then
    // 0x82, then 0x20AC.
    char32_t u = extra ? c & (0x3F >> extra) : c;
    while (extra-- > 0 && i < s.size()) u = (u << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
    return u;
}

std::u32string decode_utf8(const std::string& s) {
    std::u32string out;
    for (size_t i = 0; i < s.size();) out += next_utf8(s, i);
    return out;
}

std::vector<std::string> lines_of(const std::string& s) {
    std::vector<std::string> lines;
    std::istringstream in(s);
    // A final line end adds no empty line, while blank lines in the middle are kept.
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

sim_result run_sim(const std::vector<std::string>& args, const std::string& keys,
                   const std::string& dir) {
    // Holds the key script and both output files, so it must live until they have been read back
    // below.
    scratch_dir tmp;
    std::vector<std::string> argv{std::string(KV_BINARY_DIR) + "/kvirbel-sim"};
    argv.insert(argv.end(), args.begin(), args.end());
    if (!keys.empty()) {
        write_file(tmp.file("keys"), keys);
        argv.push_back("--keys");
        argv.push_back(tmp.file("keys"));
    }
    if (!dir.empty()) {
        argv.push_back("--dir");
        argv.push_back(dir);
    }
    std::string out_path = tmp.file("out"), err_path = tmp.file("err");
    pid_t pid = fork();
    if (pid == 0) {
        // Output goes to files instead of pipes, so the child never blocks on a full pipe while
        // the parent waits for it.
        int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int in = open("/dev/null", O_RDONLY);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        std::vector<char*> cargv;
        // These pointers refer into argv's strings, so argv must stay unchanged until execv, which
        // also needs the closing null.
        for (auto& a : argv) cargv.push_back(a.data());
        cargv.push_back(nullptr);
        execv(cargv[0], cargv.data());
        // Reached only if execv fails; _exit skips the exit handlers and stdio buffers the child
        // copied from the test process.
        _exit(127);
    }
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    sim_result r;
    // Death by a signal is told apart as the shell does it: signal 9 gives 137.
    r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    r.out = read_file(out_path);
    r.err = read_file(err_path);
    return r;
}

void expect_golden(const std::string& name, const std::string& actual) {
    std::string path = std::string(KV_SOURCE_DIR) + "/tests/golden/" + name;
    const char* update = std::getenv("KV_UPDATE_GOLDEN");
    if (update && std::string(update) == "1") {
        fs::create_directories(fs::path(path).parent_path());
        write_file(path, actual);
        return;
    }
    // A failed ASSERT returns from this function only; the calling test runs on.
    ASSERT_TRUE(fs::exists(path)) << "no golden file " << path
                                  << " (run with KV_UPDATE_GOLDEN=1 to create it)";
    std::string expected = read_file(path);
    // Bytes decide, lines only explain: texts that differ just in the final line end fail with an
    // empty diff.
    if (expected == actual) return;
    auto e = lines_of(expected), a = lines_of(actual);
    std::ostringstream diff;
    size_t n = std::max(e.size(), a.size()), shown = 0;
    // Lines are paired by position, so one inserted line makes those after it differ too; the
    // listing stops at 40.
    for (size_t i = 0; i < n && shown < 40; ++i) {
        std::string el = i < e.size() ? e[i] : "<none>", al = i < a.size() ? a[i] : "<none>";
        if (el == al) continue;
        diff << "line " << i + 1 << "\n  - " << el << "\n  + " << al << "\n";
        ++shown;
    }
    ADD_FAILURE() << "output differs from " << path << ":\n" << diff.str();
}

namespace {

// " (+12, +0.4 %)": how far a pinned number moved, as a difference and,
// from a number other than 0, as a share of it.
std::string by_how_much(int64_t was, int64_t now) {
    char text[64];
    int64_t d = now - was;
    if (was == 0)
        std::snprintf(text, sizeof text, " (%+lld)", static_cast<long long>(d));
    else
        std::snprintf(text, sizeof text, " (%+lld, %+.1f %%)", static_cast<long long>(d),
                      100.0 * static_cast<double>(d) / static_cast<double>(was));
    return text;
}

}  // namespace

void expect_pinned(const std::string& name,
                   const std::vector<std::pair<std::string, int64_t>>& numbers) {
    std::string text;
    for (const auto& [what, n] : numbers) text += what + " " + std::to_string(n) + "\n";
    std::string path = std::string(KV_SOURCE_DIR) + "/tests/golden/pinned/" + name + ".txt";
    const char* update = std::getenv("KV_UPDATE_GOLDEN");
    if (update && std::string(update) == "1") {
        fs::create_directories(fs::path(path).parent_path());
        write_file(path, text);
        return;
    }
    std::map<std::string, std::string> pinned;
    for (const std::string& line : lines_of(fs::exists(path) ? read_file(path) : "")) {
        size_t sp = line.rfind(' ');
        if (sp != std::string::npos) pinned[line.substr(0, sp)] = line.substr(sp + 1);
    }
    std::string moved;
    for (const auto& [what, n] : numbers) {
        auto it = pinned.find(what);
        if (it == pinned.end())
            moved += "  " + what + ": not pinned, now " + std::to_string(n) + "\n";
        else if (it->second != std::to_string(n))
            moved += "  " + what + " moved from " + it->second + " to " + std::to_string(n) +
                     by_how_much(std::stoll(it->second), n) + "\n";
    }
    if (moved.empty()) return;
    ADD_FAILURE() << "pinned numbers of " << name << " moved (" << path << "):\n"
                  << moved
                  << "If the change is meant, run this test again with KV_UPDATE_GOLDEN=1 and "
                     "read git diff tests/golden/pinned before committing.";
}

scratch_dir::scratch_dir() {
    std::string templ = (fs::temp_directory_path() / "kvirbel-test-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's in place, so it needs the string's own buffer.
    char* made = mkdtemp(templ.data());
    if (!made) throw std::runtime_error("cannot create a scratch directory");
    path_ = made;
}

scratch_dir::~scratch_dir() {
    std::error_code ec;
    // A test may have taken write permission from the directory, which would stop the removal. The
    // error_code forms keep this destructor from throwing.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
}

// A file that cannot be opened gives "", the same as an empty one; callers that care test for
// existence first.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

}  // namespace kvtest
