// kvirbel in a browser: the game on the page's canvas, keys and Web Audio.
#include "app/main_tcx.h"
#include "host/web/web.h"

int main() { return pc::web::run(kvirbel_main); }
