// files: the scores folder made whole or not at all, and probed for tables.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "host/files/score_files.h"

namespace pc::files {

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

}  // namespace pc::files
