// kvirbel: the game on the real terminal, with the speaker on the sound card.
#include "app/main_tcx.h"
#include "pc/term.h"

int main(int argc, char** argv) { return pc::term::run(argc, argv, kvirbel_main, pc::open_sound_card); }
