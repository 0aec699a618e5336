#include "image/filters.h"

#include <gtest/gtest.h>

#include "image/parallel.h"
#include "test_images.h"

namespace orv {
namespace {

using test::MakeImage;
using test::PixelAt;

bool SameImage(const HDIB& a, const HDIB& b) {
    if (DibWidth(a) != DibWidth(b) || DibHeight(a) != DibHeight(b)) return false;
    for (int y = 0; y < DibHeight(a); ++y)
        for (int x = 0; x < DibWidth(a); ++x)
            if (PixelAt(a, x, y) != PixelAt(b, x, y)) return false;
    return true;
}

TEST(ImageSharpen, StrengthZeroCopiesAndUniformGreyLosesOneStep) {
    const HDIB picture = MakeImage(6, 5, [](int x, int y) { return uint32_t(x * 40) << 16 | uint32_t(y * 50) << 8 | 7u; });
    EXPECT_TRUE(SameImage(ImageSharpen(picture, 0), picture));

    // (768 x 128 - 64 x 1024 - 256) >> 8 = 127 inside; the outermost rows and columns stay.
    const HDIB grey = MakeImage(5, 4, [](int, int) { return 0x808080u; });
    const HDIB sharp = ImageSharpen(grey, 64);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x) {
            const bool border = x == 0 || y == 0 || x == 4 || y == 3;
            EXPECT_EQ(PixelAt(sharp, x, y), border ? 0x808080u : 0x7F7F7Fu) << x << "," << y;
        }
}

TEST(ImageSharpen, EachChannelByTheFormulaAndLimited) {
    // Centre 200 among 100s, strength 8: (320 x 200 - 8 x 800 - 32) >> 8 = 224. Green: a dark centre
    // 10 among 100s gives 3200 - 6400 - 32 < 0, so 0. Blue: 250 among 0s gives 80000 >> 8 = 312, so 255.
    const HDIB picture = MakeImage(3, 3, [](int x, int y) {
        const bool centre = x == 1 && y == 1;
        return centre ? 0xC80AFAu : 0x646400u;
    });
    const HDIB sharp = ImageSharpen(picture, 8);
    EXPECT_EQ(PixelAt(sharp, 1, 1), 0xE000FFu);
    EXPECT_EQ(PixelAt(sharp, 0, 0), 0x646400u);
    // Strengths beyond 64 act as 64, the same on any split into bands.
    SetParallelBands(3);
    const HDIB split = ImageSharpen(picture, 99);
    SetParallelBands(0);
    EXPECT_TRUE(SameImage(split, ImageSharpen(picture, 64)));
}

TEST(ImageEdges, UniformIsWhiteAndASquareGetsItsOutline) {
    const HDIB flat = MakeImage(9, 8, [](int, int) { return 0x336699u; });
    const HDIB none = ImageEdges(flat, 16);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 9; ++x) ASSERT_EQ(PixelAt(none, x, y), 0xFFFFFFu);

    // A black 8 x 8 square at (8, 8) on a white 24 x 24 picture: black pixels only next to the
    // square's border, on all four sides, none in the 2-pixel frame or far inside or outside.
    const HDIB square = MakeImage(24, 24, [](int x, int y) { return x >= 8 && x < 16 && y >= 8 && y < 16 ? 0u : 0xFFFFFFu; });
    const HDIB edges = ImageEdges(square, 16);
    bool side[4] = {};
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 24; ++x) {
            const uint32_t v = PixelAt(edges, x, y);
            ASSERT_TRUE(v == 0 || v == 0xFFFFFFu);
            if (v != 0) continue;
            const bool nearX = x >= 7 && x <= 16, nearY = y >= 7 && y <= 16;
            const bool onBorder = nearX && nearY && (x <= 8 || x >= 15 || y <= 8 || y >= 15);
            EXPECT_TRUE(onBorder) << x << "," << y;
            side[0] |= x <= 8 && y > 9 && y < 14;
            side[1] |= x >= 15 && y > 9 && y < 14;
            side[2] |= y <= 8 && x > 9 && x < 14;
            side[3] |= y >= 15 && x > 9 && x < 14;
        }
    EXPECT_TRUE(side[0] && side[1] && side[2] && side[3]);
    // 255 acts as 254, and any split into bands gives the same picture.
    SetParallelBands(4);
    const HDIB split = ImageEdges(square, 255);
    SetParallelBands(0);
    EXPECT_TRUE(SameImage(split, ImageEdges(square, 254)));
}

TEST(ImageFilters, RefuseWhatIsNotTwentyFourBits) {
    const HDIB palette = DibCreate(8, 8, 8);
    EXPECT_FALSE(ImageSharpen(palette, 10));
    EXPECT_FALSE(ImageEdges(palette, 10));
    EXPECT_FALSE(ImageEdges(HDIB{}, 10));
    // Too small for the 5 x 5 neighbourhood: all white.
    const HDIB tiny = MakeImage(4, 3, [](int x, int) { return x ? 0u : 0xFFFFFFu; });
    EXPECT_EQ(PixelAt(ImageEdges(tiny, 1), 1, 1), 0xFFFFFFu);
}

}  // namespace
}  // namespace orv
