// Exhausted memory in t_create_game: whichever allocation fails, the program
// prints "No memory space left" and a newline on standard output and ends
// with status -1. This program is linked with malloc wrapped, so that one
// chosen allocation can be made to fail.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/stackle.h"
#include "pc/machine.h"
#include "tests/support/test_support.h"

extern "C" void* __real_malloc(size_t size);

namespace {

// 0: never fail; n > 0: the n-th allocation from now fails (once).
int fail_in = 0;

}  // namespace

extern "C" void* __wrap_malloc(size_t size) {
    if (fail_in > 0 && --fail_in == 0) return nullptr;
    return __real_malloc(size);
}

namespace {

// A PC that tells on standard error when the program gives the terminal back.
class telling_host final : public pc::host {
public:
    int32_t ticks() override { return 0; }
    void idle() override {}
    long calendar_time() override { return 0; }
    void shutdown(int status, bool aborted) override {
        std::fprintf(stderr, "terminal given back, status %d%s\n", status,
                     aborted ? ", aborted" : "");
    }
};

// Creates a 3 x 4 Crazle game of 4-cell bricks, its standard output going to
// path, with the n-th allocation failing: 1 the column array, 2 to 4 the
// columns, 5 the shape, 6 the drawn cells.
void create_failing_at(int n, const std::string& path) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, STDOUT_FILENO);
    close(fd);
    static telling_host host;
    pc::set_host(&host);
    STACKLE_T s{};
    fail_in = n;
    t_create_game(&s, CRAZLE, 3, 4, 4);
    fail_in = 0;
    t_delete_game(&s);
    std::exit(0);
}

TEST(NoMemory, EveryAllocationOfTheGameEndsTheProgramWithStatusMinusOne) {
    kvtest::scratch_dir dir;
    for (int n : {1, 2, 4, 5, 6}) {
        const std::string out = dir.file("out" + std::to_string(n));
        EXPECT_EXIT(create_failing_at(n, out), ::testing::ExitedWithCode(255),
                    "^terminal given back, status -1\n$")
            << n;
        EXPECT_EQ(kvtest::read_file(out), "No memory space left\n") << n;
    }
    // Six allocations in all: a seventh failure is never reached.
    const std::string out = dir.file("out7");
    EXPECT_EXIT(create_failing_at(7, out), ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(kvtest::read_file(out), "");
}

}  // namespace
