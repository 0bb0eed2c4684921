// Saves beside a game that holds a table: a game stopped between taking the
// table's lock and its rename, and a foreign flock on the table. Eight
// other games save meanwhile, one after another a tenth of a second apart,
// each with a higher score than the one before, in real time: none waits
// longer than a second and a half, each report shows its own entry, and
// once the holder lets go and one more save runs the table is exactly the
// top five of all the entries.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/score_table.h"
#include "host/files/score_files.h"
#include "tests/support/test_support.h"

namespace {

using kvtest::read_file;
using kvtest::scratch_dir;
using kvtest::write_file;
using pc::files::score_file_ops;
using pc::files::score_files;
using pc::files::system_score_file_ops;

std::string record(const std::string& name, int16_t score) {
    std::string r = name;
    r.resize(10, '\0');
    auto v = static_cast<uint16_t>(score);
    r += static_cast<char>(v & 0xFF);
    r += static_cast<char>(v >> 8);
    return r;
}

int by_score(const void* a, const void* b) {
    return static_cast<const T_SCORE*>(b)->score - static_cast<const T_SCORE*>(a)->score;
}

T_SCORE entry(const std::string& name, int16_t score) {
    T_SCORE e{};
    std::strncpy(e.name, name.c_str(), sizeof e.name - 1);
    e.score = score;
    return e;
}

// Every score of the table before: below all the games' scores.
const std::string low_table =
    record("l5", 5) + record("l4", 4) + record("l3", 3) + record("l2", 2) + record("l1", 1);

// A game stopped once its first temporary file is written: it holds the
// folder's and the table's locks, and has not renamed yet.
int stop_at_temporary_sync(int fd) {
    static bool stopped = false;
    char link[4096];
    ssize_t n = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), link, sizeof link - 1);
    if (!stopped && n > 0 &&
        std::string(link, static_cast<size_t>(n)).find(".dat.") != std::string::npos) {
        stopped = true;
        raise(SIGSTOP);
    }
    return ::fsync(fd);
}

// Exit statuses of a saver.
constexpr int shown = 0, not_shown = 1, failed = 2, too_slow = 3;

// Saves (name, score) into f in a child; its status says whether the save
// took at most 1.5 s (when timed) and the table it gave back showed the
// entry.
pid_t saver(const std::string& f, const std::string& name, int16_t score, bool timed = true,
            const score_file_ops& ops = system_score_file_ops) {
    pid_t child = fork();
    if (child != 0) return child;
    score_files files(ops);
    T_SCORE mine = entry(name, score), table[5];
    auto start = std::chrono::steady_clock::now();
    int err = store_score_in(files.store(), f.c_str(), &mine, table, by_score);
    if (timed && std::chrono::steady_clock::now() - start > std::chrono::milliseconds(1500))
        _exit(too_slow);
    if (err != 0) _exit(failed);
    for (const T_SCORE& e : table)
        if (name == e.name && e.score == score) _exit(shown);
    _exit(not_shown);
}

// Runs the eight savers, a tenth of a second apart, scores 10 to 80; the
// status of each.
std::vector<int> eight_savers(const std::string& f) {
    std::vector<pid_t> pids;
    for (int i = 1; i <= 8; ++i) {
        pids.push_back(saver(f, "s" + std::to_string(i), static_cast<int16_t>(10 * i)));
        usleep(100 * 1000);
    }
    std::vector<int> statuses;
    for (pid_t p : pids) {
        int status = -1;
        waitpid(p, &status, 0);
        statuses.push_back(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    }
    return statuses;
}

// The next save, with nothing new, and the table it leaves.
std::string after_one_more_save(const std::string& f) {
    score_files files;
    T_SCORE table[5];
    EXPECT_EQ(store_score_in(files.store(), f.c_str(), nullptr, table, by_score), 0);
    return read_file(f);
}

// Names in the folder other than the table.
std::vector<std::string> beside(const scratch_dir& dir) {
    std::vector<std::string> names;
    for (auto& e : std::filesystem::directory_iterator(dir.path()))
        if (e.path().filename() != "sumble.dat") names.push_back(e.path().filename().string());
    return names;
}

TEST(HeldTable, EightSavesPastAStoppedGameEachShowTheirEntryAndNoneIsLost) {
    scratch_dir dir;
    std::string f = dir.file("sumble.dat");
    write_file(f, low_table);
    score_file_ops stopping = system_score_file_ops;
    stopping.fsync = stop_at_temporary_sync;
    pid_t holder = saver(f, "holder", 45, false, stopping);
    int status = 0;
    ASSERT_EQ(waitpid(holder, &status, WUNTRACED), holder);
    ASSERT_TRUE(WIFSTOPPED(status)) << "the holder did not stop inside its save";
    EXPECT_EQ(eight_savers(f), std::vector<int>(8, shown));
    EXPECT_EQ(read_file(f), low_table) << "the table changed while its holder was stopped";
    kill(holder, SIGCONT);
    ASSERT_EQ(waitpid(holder, &status, 0), holder);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == shown) << status;
    const std::string top_five = record("s8", 80) + record("s7", 70) + record("s6", 60) +
                                 record("s5", 50) + record("holder", 45);
    EXPECT_EQ(read_file(f), top_five) << "the holder did not read the entries waiting again";
    EXPECT_EQ(after_one_more_save(f), top_five);
    EXPECT_EQ(beside(dir), std::vector<std::string>{}) << "entries waiting or temporary files left";
}

TEST(HeldTable, EightSavesPastAForeignFlockEachShowTheirEntryAndNoneIsLost) {
    // As `flock sumble.dat sleep 10` does.
    scratch_dir dir;
    std::string f = dir.file("sumble.dat");
    write_file(f, low_table);
    int foreign = open(f.c_str(), O_RDONLY);
    ASSERT_EQ(flock(foreign, LOCK_EX), 0);
    EXPECT_EQ(eight_savers(f), std::vector<int>(8, shown));
    EXPECT_EQ(read_file(f), low_table) << "the table changed while it was locked";
    close(foreign);
    EXPECT_EQ(after_one_more_save(f), record("s8", 80) + record("s7", 70) + record("s6", 60) +
                                          record("s5", 50) + record("s4", 40));
    EXPECT_EQ(beside(dir), std::vector<std::string>{}) << "entries waiting or temporary files left";
}

}  // namespace
