// term recording: the file a run is recorded in.
#include "host/term/record_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

namespace pc::term {
namespace {

constexpr int64_t flush_every_ns = 500 * 1000 * 1000;

int64_t monotonic_ns() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// Writes all of text to fd: 0, or the errno of the write that failed.
int write_whole(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return EIO;
        done += static_cast<size_t>(n);
    }
    return 0;
}

}  // namespace

file_recording::file_recording(int fd, std::string shown, std::string_view version)
    : rec_(version), fd_(fd), shown_(std::move(shown)), flushed_ns_(monotonic_ns()) {
    flush();
}

long file_recording::calendar_time(long real) {
    rec_.calendar_time(real);
    return real;
}

// The clock stops with the keys dropped: what is kept goes out now.
void file_recording::keys_cleared() {
    rec_.keys_cleared();
    flush();
}

void file_recording::idle_ended(int32_t seen, int32_t horizon, int32_t tick) {
    rec_.idle_ended(seen, horizon, tick);
    if (monotonic_ns() - flushed_ns_ >= flush_every_ns) flush();
}

void file_recording::flush() {
    flushed_ns_ = monotonic_ns();
    std::string text = rec_.take();
    if (error_ != 0 || text.empty()) return;
    error_ = write_whole(fd_, text);
    if (error_ == 0) kept_tick_ = rec_.tick();
}

void file_recording::ended(int status) {
    rec_.ended(status);
    flush();
    if (fd_ >= 0 && ::close(fd_) != 0 && error_ == 0) error_ = errno;
    fd_ = -1;
}

std::string file_recording::after_game() {
    if (error_ == 0) return "";
    return "kvirbel: " + shown_ + ": the recording could not be written (" + std::strerror(error_) +
           "): it holds the run up to tick " + std::to_string(kept_tick_) + "\n";
}

}  // namespace pc::term
