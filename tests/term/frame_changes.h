// Frames for the frame planner's tests: standard output caught in memory,
// and changes to the 80x25 cell store drawn at random.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <random>
#include <string>

#include "pc/machine.h"
#include "pc/pc.h"

namespace frames {

// Standard output sent to a memory file for the life of the object; take()
// returns what was written since the last call.
class captured_stdout {
public:
    captured_stdout() : fd_(memfd_create("frames", 0)), saved_(dup(STDOUT_FILENO)) {
        dup2(fd_, STDOUT_FILENO);
    }
    ~captured_stdout() {
        dup2(saved_, STDOUT_FILENO);
        close(saved_);
        close(fd_);
    }
    std::string take() {
        std::string s(static_cast<size_t>(lseek(fd_, 0, SEEK_END)), '\0');
        ssize_t n = pread(fd_, s.data(), s.size(), 0);
        s.resize(n > 0 ? static_cast<size_t>(n) : 0);
        if (ftruncate(fd_, 0) != 0) s += "\n(the capture could not be emptied)";
        lseek(fd_, 0, SEEK_SET);
        return s;
    }

private:
    int fd_, saved_;
};

// Changes to the cell store, drawn at random: cells of any character and
// attribute, runs of one attribute, blanks reaching the right edge, and a
// row's run shifted one cell left with a new cell at its end (the ticker).
class changes {
public:
    static constexpr int W = pc::SCREEN_W, H = pc::SCREEN_H;
    explicit changes(unsigned seed) : rng_(seed) {}
    void apply() {
        for (int n = pick(6); n > 0; --n) {
            switch (pick(5)) {
            case 0: scatter(); break;
            case 1: run(); break;
            case 2: blanks_to_edge(); break;
            default: shift(); break;
            }
        }
    }

private:
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
    unsigned char attr() { return static_cast<unsigned char>(pick(4) ? pick(16) : pick(256)); }
    void put(int x, int y, unsigned char ch, unsigned char a) {
        pc::gotoxy(x, y);
        pc::textattr(a);
        pc::putch(ch);
    }
    void scatter() {
        for (int n = 1 + pick(30); n > 0; --n)
            put(1 + pick(W), 1 + pick(H), static_cast<unsigned char>(pick(256)), attr());
    }
    void run() {
        int y = 1 + pick(H), a = 1 + pick(W), n = 1 + pick(W - a + 1);
        unsigned char look = attr();
        for (int x = a; x < a + n; ++x) put(x, y, static_cast<unsigned char>(32 + pick(95)), look);
    }
    void blanks_to_edge() {
        int y = 1 + pick(H);
        unsigned char look = static_cast<unsigned char>(pick(8) << 4 | pick(16));
        for (int x = 1 + pick(W); x <= W; ++x) put(x, y, ' ', look);
    }
    // Row y's cells a..b move one left and b gets a new character; the
    // cells right of b stay as they are, blank or not.
    void shift() {
        int y = 1 + pick(H), a = 1 + pick(40), b = a + 12 + pick(W - a - 12 + 1);
        for (int x = a; x < b; ++x) {
            pc::cell c = pc::screen_at(x + 1, y);
            put(x, y, c.ch, c.attr);
        }
        put(b, y, static_cast<unsigned char>(32 + pick(95)), attr());
    }
    std::mt19937 rng_;
};

}  // namespace frames
