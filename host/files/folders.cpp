// files: the scores folder made whole or not at all, probed for tables and
// for a table's write, and a user's home folder for its path.
#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/files/score_files.h"

namespace pc::files {
namespace {

// Writes n bytes to fd: 0, or the errno (ENOSPC for a write that takes
// nothing).
int write_whole(int fd, const unsigned char* bytes, size_t n) {
    for (size_t done = 0; done < n;) {
        ssize_t w = ::write(fd, bytes + done, n - done);
        if (w < 0 && errno != EINTR) return errno;
        if (w == 0) return ENOSPC;
        if (w > 0) done += static_cast<size_t>(w);
    }
    return 0;
}

// The probe's file: made, filled, synced and closed (a late error of the
// disk shows at close on some file systems), then removed whatever befell.
int write_probe(const std::string& folder) {
    std::string name = folder + "/sumble.dat.XXXXXX";
    int fd = ::mkstemp(name.data());
    while (fd < 0 && errno == EINTR) fd = ::mkstemp(name.data());
    if (fd < 0) return errno;
    const unsigned char bytes[SCORE_FILE_SIZE] = {};
    int err = write_whole(fd, bytes, sizeof bytes);
    if (err == 0 && ::fsync(fd) != 0) err = errno;
    if (::close(fd) != 0 && err == 0) err = errno;
    ::unlink(name.c_str());
    return err;
}

}  // namespace

int make_folders(const std::string& dir) {
    std::vector<std::string> made;
    int err = 0;
    for (size_t at = dir.find('/', 1); err == 0; at = dir.find('/', at + 1)) {
        std::string part = dir.substr(0, at);
        if (!part.empty() && part.back() != '/') {
            if (mkdir(part.c_str(), 0700) == 0)
                made.push_back(part);
            else if (errno != EEXIST)
                err = errno;
        }
        if (at == std::string::npos) break;
    }
    struct stat st {};
    if (err == 0 && stat(dir.c_str(), &st) != 0) err = errno;
    if (err == 0 && !S_ISDIR(st.st_mode)) err = ENOTDIR;
    if (err != 0)
        for (auto it = made.rbegin(); it != made.rend(); ++it) rmdir(it->c_str());
    return err;
}

bool holds_tables(const std::string& folder, bool (*is_table)(const char* name)) {
    DIR* d = opendir(folder.c_str());
    if (d == nullptr) return false;
    bool found = false;
    while (const dirent* e = readdir(d))
        if (is_table(e->d_name)) found = true;
    closedir(d);
    return found;
}

int probe_folder(const std::string& folder) {
    struct sigaction ignore {
    }, old{};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    bool ignored = ::sigaction(SIGXFSZ, &ignore, &old) == 0;
    int err = write_probe(folder);
    if (ignored) ::sigaction(SIGXFSZ, &old, nullptr);
    return err;
}

int expand_user_home(const std::string& path, std::string& out) {
    size_t slash = path.find('/');  // npos - 1 takes the rest
    std::string user = path.empty() || path[0] != '~' ? std::string() : path.substr(1, slash - 1);
    if (user.empty()) {
        out = path;
        return 0;
    }
    passwd entry{}, *found = nullptr;
    std::vector<char> buf(16384);
    int err = ::getpwnam_r(user.c_str(), &entry, buf.data(), buf.size(), &found);
    while (err == ERANGE && buf.size() < (1u << 20)) {
        buf.resize(buf.size() * 4);
        err = ::getpwnam_r(user.c_str(), &entry, buf.data(), buf.size(), &found);
    }
    if (err != 0) return err;
    if (found == nullptr || entry.pw_dir == nullptr || entry.pw_dir[0] == '\0') return ENOENT;
    out = entry.pw_dir + (slash == std::string::npos ? std::string() : path.substr(slash));
    return 0;
}

}  // namespace pc::files
