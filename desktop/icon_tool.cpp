// icon_tool: writes the program's icon (desktop/icon.h) as a PNG of the
// given size, for the desktop's icon theme and the browser's manifest.
//
// Usage: icon_tool SIZE OUT.png  (SIZE from 16 to 1024 pixels)
#include <cstdio>
#include <cstdlib>
#include <string>

#include "desktop/icon.h"

int main(int argc, char** argv) {
    int size = argc == 3 ? std::atoi(argv[1]) : 0;
    if (size < 16 || size > 1024) {
        std::fprintf(stderr, "usage: icon_tool SIZE OUT.png  (SIZE from 16 to 1024)\n");
        return 2;
    }
    kv_icon::image native = kv_icon::draw_native();
    std::string png = kv_icon::encode_png(kv_icon::resample(native, size));
    std::FILE* f = std::fopen(argv[2], "wb");
    if (!f || png.empty() || std::fwrite(png.data(), 1, png.size(), f) != png.size() ||
        std::fclose(f) != 0) {
        std::perror(argv[2]);
        return 1;
    }
    return 0;
}
