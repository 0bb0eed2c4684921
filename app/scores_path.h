// MAIN_TCX: where the hall-of-fame tables live and how their paths are
// shown, for the programs' command lines and the hall of fame.
//
// The path rules: "~" alone or a leading "~/" means the home folder; the
// default folder is $XDG_DATA_HOME/kvirbel, or ~/.local/share/kvirbel when
// XDG_DATA_HOME is unset, empty or relative. Every path or argument shown
// in a message goes through pc::escaped or pc::quoted (pc/escape.h), so no
// byte of it reaches the terminal as a control.
//
// The notes after the game are lines the program writes to standard error
// once the terminal is given back; each distinct line is kept once.
#pragma once

#include <string>

// ---- the rules ---------------------------------------------------------------------

// path with "~" alone or a leading "~/" replaced by home. Returns false
// when path needs the home folder and home is null or empty.
bool expand_home(const std::string& path, const char* home, std::string& out);

// The default scores folder from XDG_DATA_HOME and HOME (either may be
// null). Returns false when neither gives an absolute folder.
bool default_scores_folder(const char* xdg_data_home, const char* home, std::string& out);

// True for the name of a hall-of-fame table's file: "sumble.dat",
// "stackle.dat" and "crazle<1-9><s|d>.dat".
bool is_table_name(const char* name);

// ---- what the hall of fame says ----------------------------------------------------

// Sets the folder the tables are in, as messages name it (the game works in
// it as its current folder).
void set_scores_folder(const std::string& folder);
// The scores folder as messages show it, escaped.
std::string shown_scores_folder();
// The table file name as messages show it: the folder, a slash, the name,
// escaped.
std::string shown_table_path(const std::string& fname);

// Adds a line (without its newline) to the notes after the game, unless the
// same line is already there.
void note_after_game(const std::string& line);
// The notes so far, each ended by a newline; empty when there are none.
std::string notes_after_game();
// Runs kvirbel_main, then ends the program with its status and the notes on
// standard error, after the terminal is given back.
[[noreturn]] int kvirbel_main_then_notes();
