// desktop icon: the program's icon, a picture of the catalogue as the VGA
// text screen shows it (the browser edition's own cell drawing), on a
// black square. Drawn by the project's own code at any size, so that the
// desktop entry and the browser's manifest show the same art.
//
// Invariants: an image holds w * h pixels as R, G, B, A bytes, row by row
// from the top; the icon is square, opaque black inside the picture's
// screen and transparent nowhere, at every size.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kv_icon {

struct image {
    int w = 0, h = 0;
    std::vector<uint8_t> rgba;
};

// The picture the icon shows, by its catalogue name.
constexpr const char* ICON_PICTURE = "gfx_owl_02";

// The icon at its own resolution: the picture drawn with the game's box
// drawer in its colours, one VGA dot per pixel, centred on a black square
// a little larger than it. Empty when the catalogue has no such picture.
image draw_native(const char* picture = ICON_PICTURE);

// src resampled to size x size pixels: each pixel the average of the part
// of src it covers, so whole multiples stay sharp and smaller sizes keep
// every stroke as a shade.
image resample(const image& src, int size);

// The image as a PNG file (8-bit RGBA, zlib at its best compression);
// empty when zlib fails.
std::string encode_png(const image& img);
// The pixels of a PNG that encode_png wrote; false for anything else.
bool decode_png(const std::string& png, image& out);

}  // namespace kv_icon
