// desktop icon: the picture drawn on the in-memory PC, turned into VGA dots
// by the VGA cells (host/vga), resampled by area and written as PNG.
#include "desktop/icon.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <zlib.h>

#include "decor/decor.h"
#include "host/vga/canvas.h"
#include "pc/machine.h"
#include "tui/tui_tc.h"

namespace kv_icon {

namespace {

// One source index and its share of an output pixel along one axis.
struct share {
    int index;
    double weight;
};

// For each of the n output pixels along an axis of length len, the source
// pixels it covers and how much of each, the weights summing to 1.
std::vector<std::vector<share>> shares(int len, int n) {
    std::vector<std::vector<share>> out(static_cast<size_t>(n));
    // Reducing 4 pixels to 3 gives a step of 1.333: output 0 covers 0 to 1.333 and takes pixel 0
    // with weight 0.75 and pixel 1 with 0.25. When enlarging, the step is below 1 and an output
    // pixel may lie inside a single source pixel.
    double step = static_cast<double>(len) / n;
    for (int o = 0; o < n; ++o) {
        double a = o * step, b = (o + 1) * step;
        for (int i = static_cast<int>(a); i < len && i < b; ++i) {
            double w = std::min<double>(b, i + 1) - std::max<double>(a, i);
            // Drops slivers that exist only through rounding of a and b.
            if (w > 1e-9) out[static_cast<size_t>(o)].push_back({i, w / step});
        }
    }
    return out;
}

// Most significant byte first, the order PNG uses for its integers.
void put_u32(std::string& s, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) s.push_back(static_cast<char>(v >> shift & 0xFF));
}

uint32_t get_u32(const std::string& s, size_t at) {
    uint32_t v = 0;
    // The cast keeps bytes above 127 from being sign-extended into the higher bits. The caller
    // ensures that four bytes are there.
    for (size_t i = 0; i < 4; ++i) v = v << 8 | static_cast<unsigned char>(s[at + i]);
    return v;
}

// The length counts the data alone, while the checksum covers the type and the data.
void put_chunk(std::string& png, const char* type, const std::string& data) {
    put_u32(png, static_cast<uint32_t>(data.size()));
    std::string body = std::string(type, 4) + data;
    png += body;
    put_u32(png, static_cast<uint32_t>(
                     crc32(0, reinterpret_cast<const Bytef*>(body.data()), body.size())));
}

const char png_signature[] = "\x89PNG\r\n\x1a\n";

// The rows of img, each after its filter byte 0 (none), as PNG keeps them.
std::string raw_rows(const image& img) {
    std::string raw;
    size_t row = static_cast<size_t>(img.w) * 4;
    for (int y = 0; y < img.h; ++y) {
        raw.push_back(0);
        raw.append(reinterpret_cast<const char*>(img.rgba.data()) + y * row, row);
    }
    return raw;
}

}  // namespace

image draw_native(const char* picture) {
    const char* pic = gfx_find(picture);
    if (!pic) return {};
    int lines, width;
    tui_text_size(&width, &lines, pic);
    pc::reset_machine();
    tui_draw_box(1, 1, 7, 0, pic, FALSE);
    static pc::vga::canvas screen;  // 1 MB: kept off the stack
    screen = pc::vga::canvas();
    screen.update(pc::screen_cells());

    int pw = width * pc::vga::CELL_W, ph = lines * pc::vga::CELL_H;
    int side = (std::max(pw, ph) + 15) / 16 * 16;  // a margin of up to a cell's width
    image img{side, side, std::vector<uint8_t>(static_cast<size_t>(side * side) * 4, 0)};
    for (size_t i = 3; i < img.rgba.size(); i += 4) img.rgba[i] = 255;  // opaque black
    int x0 = (side - pw) / 2, y0 = (side - ph) / 2;
    for (int y = 0; y < ph; ++y)
        std::memcpy(&img.rgba[static_cast<size_t>((y0 + y) * side + x0) * 4],
                    screen.pixels() + static_cast<size_t>(y * pc::vga::CANVAS_W) * 4,
                    static_cast<size_t>(pw) * 4);
    return img;
}

image resample(const image& src, int size) {
    image out{size, size, std::vector<uint8_t>(static_cast<size_t>(size * size) * 4)};
    // The weights along each axis sum to 1, so their products do too, and an area of one colour
    // keeps its value.
    auto xs = shares(src.w, size), ys = shares(src.h, size);
    for (int oy = 0; oy < size; ++oy)
        for (int ox = 0; ox < size; ++ox)
            for (int c = 0; c < 4; ++c) {
                double sum = 0;
                for (const share& sy : ys[static_cast<size_t>(oy)])
                    for (const share& sx : xs[static_cast<size_t>(ox)])
                        sum += sx.weight * sy.weight *
                               src.rgba[static_cast<size_t>(sy.index * src.w + sx.index) * 4 +
                                        static_cast<size_t>(c)];
                out.rgba[static_cast<size_t>(oy * size + ox) * 4 + static_cast<size_t>(c)] =
                    static_cast<uint8_t>(std::clamp(std::lround(sum), 0L, 255L));
            }
    return out;
}

std::string encode_png(const image& img) {
    std::string raw = raw_rows(img);
    // compressBound gives the worst case for the buffer; compress2 then replaces packed_size with
    // the real length, to which the string is cut.
    uLongf packed_size = compressBound(raw.size());
    std::string packed(packed_size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packed_size,
                  reinterpret_cast<const Bytef*>(raw.data()), raw.size(),
                  Z_BEST_COMPRESSION) != Z_OK)
        return "";
    packed.resize(packed_size);

    std::string header;
    put_u32(header, static_cast<uint32_t>(img.w));
    put_u32(header, static_cast<uint32_t>(img.h));
    // The explicit length is needed because the zero bytes would otherwise end the string early.
    header += std::string("\x08\x06\x00\x00\x00", 5);  // 8 bits, RGBA, no interlace
    std::string png(png_signature, 8);
    put_chunk(png, "IHDR", header);
    put_chunk(png, "IDAT", packed);
    put_chunk(png, "IEND", "");
    return png;
}

bool decode_png(const std::string& png, image& out) {
    if (png.compare(0, 8, png_signature, 8) != 0) return false;
    std::string packed;
    int w = 0, h = 0;
    // A chunk takes at least 12 bytes: length, type and checksum, four each.
    for (size_t at = 8; at + 12 <= png.size();) {
        uint32_t len = get_u32(png, at);
        if (at + 12 + len > png.size()) return false;
        std::string type = png.substr(at + 4, 4), data = png.substr(at + 8, len);
        at += 12 + len;
        if (type == "IHDR") {
            if (len != 13 || data.compare(8, 5, std::string("\x08\x06\x00\x00\x00", 5)) != 0)
                return false;
            w = static_cast<int>(get_u32(data, 0));
            h = static_cast<int>(get_u32(data, 4));
        } else if (type == "IDAT") {
            // The compressed stream may be split over several IDAT chunks, so it is joined before
            // unpacking.
            packed += data;
        }
    }
    // Also rejects input without an IHDR, as both sizes are then still 0. The upper limit bounds
    // the buffer allocated next.
    if (w <= 0 || h <= 0 || w > 4096 || h > 4096) return false;
    uLongf raw_size = static_cast<uLongf>(h) * (1 + 4 * static_cast<uLongf>(w));
    std::string raw(raw_size, '\0');
    // raw_size goes in as the room available and comes back as the bytes produced; a shorter
    // result means the rows are incomplete.
    if (uncompress(reinterpret_cast<Bytef*>(raw.data()), &raw_size,
                   reinterpret_cast<const Bytef*>(packed.data()), packed.size()) != Z_OK ||
        raw_size != raw.size())
        return false;
    // Failures before this point leave out unchanged; after a false from the loop its contents
    // must not be used.
    out = image{w, h, {}};
    for (int y = 0; y < h; ++y) {
        size_t row = static_cast<size_t>(y) * (1 + 4 * static_cast<size_t>(w));
        if (raw[row] != 0) return false;  // encode_png filters no row
        out.rgba.insert(out.rgba.end(), raw.begin() + static_cast<long>(row) + 1,
                        raw.begin() + static_cast<long>(row + 1 + 4 * static_cast<size_t>(w)));
    }
    return true;
}

}  // namespace kv_icon
