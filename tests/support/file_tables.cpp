// The files as the store of tables, installed before main: linked into
// every test program that links the game without a program's entry, so its
// hall of fame keeps its tables as the terminal's does, in the current
// folder.
#include "app/score_table.h"
#include "host/files/score_files.h"

namespace {

const pc::files::score_files tables;
const bool installed = (use_score_store(&tables.store()), true);

}  // namespace
