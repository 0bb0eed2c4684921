// kvirbel-sim: the game on the headless simulator.
#include "app/main_tcx.h"
#include "pc/sim.h"

int main(int argc, char** argv) { return pc::sim::run(argc, argv, kvirbel_main); }
