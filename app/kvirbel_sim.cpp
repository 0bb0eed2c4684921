// kvirbel-sim: the game on the headless simulator, its tables files of the
// run's folder (--dir, else the current one), which is made as the game
// makes its scores folder; the notes after the game go to standard error
// at its end.
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "app/main_tcx.h"
#include "app/score_table.h"
#include "app/scores_path.h"
#include "host/files/score_files.h"
#include "host/sim/sim.h"

namespace {

// Makes dir when missing and enters it; 0 or the errno.
int enter_dir(const std::string& dir) {
    std::string path;
    if (int err = pc::files::expand_user_home(dir, path)) return err;
    if (!expand_home(path, std::getenv("HOME"), path)) return ENOENT;
    if (int err = pc::files::make_folders(path)) return err;
    if (chdir(path.c_str()) != 0) return errno;
    char here[4096];
    set_scores_folder(getcwd(here, sizeof here) != nullptr ? here : path);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    static const pc::files::score_files tables;
    use_score_store(&tables.store());
    return pc::sim::run(argc, argv, kvirbel_main_then_notes, enter_dir);
}
