// The icon: resampling by area keeps whole multiples sharp and averages
// the rest; a PNG comes back as it was written; and every committed icon
// in desktop/icons is, pixel for pixel, what the drawing makes of the
// picture catalogue today (KV_UPDATE_GOLDEN=1 writes them anew).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "desktop/icon.h"
#include "tests/support/test_support.h"

namespace {

using kv_icon::image;

// A w x h image whose pixel (x, y) has every channel f(x, y).
image grey(int w, int h, int (*f)(int, int)) {
    image img{w, h, {}};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 4; ++c) img.rgba.push_back(static_cast<uint8_t>(f(x, y)));
    return img;
}

int channel(const image& img, int x, int y) { return img.rgba[(y * img.w + x) * 4]; }

TEST(Icon, ResamplesByArea) {
    image checker = grey(4, 4, [](int x, int y) { return (x + y) % 2 ? 255 : 0; });
    image half = kv_icon::resample(checker, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) EXPECT_EQ(channel(half, x, y), 128) << x << "," << y;

    image twice = kv_icon::resample(checker, 8);  // a whole multiple: no shade
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(channel(twice, x, y), channel(checker, x / 2, y / 2)) << x << "," << y;

    // 3 -> 2: the middle source column is split between both output pixels.
    image stripes = grey(3, 3, [](int x, int) { return x == 1 ? 255 : 0; });
    image two = kv_icon::resample(stripes, 2);
    EXPECT_EQ(channel(two, 0, 0), 85);
    EXPECT_EQ(channel(two, 1, 1), 85);
}

TEST(Icon, PngRoundTripsAndRefusesOthers) {
    image img = grey(5, 3, [](int x, int y) { return x * 40 + y; });
    std::string png = kv_icon::encode_png(img);
    image back;
    ASSERT_TRUE(kv_icon::decode_png(png, back));
    EXPECT_EQ(back.w, 5);
    EXPECT_EQ(back.h, 3);
    EXPECT_EQ(back.rgba, img.rgba);
    for (std::string bad : {std::string(), png.substr(0, 40), "GIF89a" + png.substr(6)})
        EXPECT_FALSE(kv_icon::decode_png(bad, back)) << bad.size();
}

// The picture fills the icon's middle in its colours on black; the corners
// are black and opaque.
TEST(Icon, ShowsThePictureOnBlack) {
    image native = kv_icon::draw_native();
    ASSERT_GT(native.w, 0);
    EXPECT_EQ(native.w, native.h);
    const uint8_t* corner = native.rgba.data();
    EXPECT_EQ(std::string(corner, corner + 4), std::string("\0\0\0\xff", 4));
    int brown = 0;  // the owl's colour, 0xAA5500
    for (size_t i = 0; i < native.rgba.size(); i += 4)
        brown += native.rgba[i] == 0xAA && native.rgba[i + 1] == 0x55 && native.rgba[i + 2] == 0;
    EXPECT_GT(brown, native.w * native.h / 10);
    EXPECT_EQ(kv_icon::draw_native("gfx_nothing").w, 0);
}

TEST(Icon, CommittedIconsAreTheDrawing) {
    image native = kv_icon::draw_native();
    bool update = std::getenv("KV_UPDATE_GOLDEN") != nullptr;
    for (int size : {48, 64, 128, 192, 256, 512}) {
        std::string path =
            std::string(KV_SOURCE_DIR) + "/desktop/icons/" + std::to_string(size) + ".png";
        image drawn = kv_icon::resample(native, size);
        if (update) {
            std::ofstream(path, std::ios::binary) << kv_icon::encode_png(drawn);
            continue;
        }
        image committed;
        ASSERT_TRUE(kv_icon::decode_png(kvtest::read_file(path), committed)) << path;
        EXPECT_EQ(committed.w, size);
        EXPECT_TRUE(committed.rgba == drawn.rgba)
            << path << " is not what the icon drawing makes of the pictures now; run "
            << "KV_UPDATE_GOLDEN=1 ctest --test-dir build -R Icon and look at the new icons";
    }
}

}  // namespace
