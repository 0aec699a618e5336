#include "align/apply_alignment.h"

#include <gtest/gtest.h>

#include <cstring>

#include "test_images.h"

namespace orv {
namespace {

using test::PixelAt;

HDIB Picture(int w, int h) {
    return test::MakeImage(w, h, [](int x, int y) { return uint32_t(x & 255) << 16 | uint32_t(y & 255) << 8 | 0x40; });
}

TEST(HalfFov, FromTheFocalLength) {
    EXPECT_EQ(HalfFovFromFocalLength(50), 197);
    EXPECT_EQ(HalfFovFromFocalLength(35), 272);
    EXPECT_EQ(HalfFovFromFocalLength(8), 660);
}

TEST(AlignSide, NeutralValuesLeaveTheImageAsItWas) {
    const HDIB image = Picture(64, 40);
    const AlignedSide side = AlignSide(image, SideAlignment{}, 0, WarpSettings{});
    ASSERT_TRUE(side.image);
    ASSERT_EQ(DibTotalSize(side.image), DibTotalSize(image));
    EXPECT_EQ(std::memcmp(side.image.Data(), image.Data(), DibTotalSize(image)), 0);
    EXPECT_EQ(side.valid, (WarpRect{0, 0, 63, 39}));
}

TEST(AlignSide, SizeScalesAboutTheCentre) {
    const HDIB image = Picture(200, 100);
    SideAlignment bigger;
    bigger.size = 100;  // +10 %
    const AlignedSide grown = AlignSide(image, bigger, 0, WarpSettings{});
    ASSERT_EQ(DibWidth(grown.image), 200);
    ASSERT_EQ(DibHeight(grown.image), 100);
    // The centre stays; a point 50 columns right of it now shows what was 45 columns right.
    EXPECT_EQ(PixelAt(grown.image, 100, 50) >> 16, 100u);
    EXPECT_NEAR(double(PixelAt(grown.image, 150, 50) >> 16), 145, 1.5);  // the blend truncates
    EXPECT_EQ(grown.valid, (WarpRect{0, 0, 199, 99}));

    SideAlignment smaller;
    smaller.size = -100;  // -10 %: a black frame of 10 x 5 pixels
    const AlignedSide shrunk = AlignSide(image, smaller, 0, WarpSettings{});
    ASSERT_EQ(DibWidth(shrunk.image), 200);
    EXPECT_EQ(PixelAt(shrunk.image, 5, 50), 0u);
    EXPECT_NE(PixelAt(shrunk.image, 20, 50), 0u);
    EXPECT_GE(shrunk.valid.left, 10);
    EXPECT_LE(shrunk.valid.right, 189);
}

TEST(AlignSide, SizeMovesTheMiddleAsWarpSizeCentreDropSays) {
    // A one-row line across the middle of a dark picture; its weighted row after the size step is where
    // the middle went. Odd and even heights, growing and shrinking.
    for (const auto& [height, size] : {std::pair{480, 20}, std::pair{480, -6}, std::pair{480, 2}, std::pair{554, 2},
                                       std::pair{554, -20}, std::pair{1000, 3}, std::pair{2448, -2}}) {
        const int line = height / 2;
        HDIB image = DibCreate(16, height, 24);
        std::fill_n(DibRow(image, height - 1 - line), 3 * 16, uint8_t(200));
        SideAlignment side;
        side.size = size;
        const HDIB out = AlignSide(image, side, 0, WarpSettings{}).image;
        ASSERT_EQ(DibHeight(out), height);
        double sum = 0, weight = 0;
        for (int top = 0; top < height; ++top) {
            const double v = DibRow(out, height - 1 - top)[3 * 8];
            sum += top * v;
            weight += v;
        }
        const double middle = (height - 1) / 2.0;
        const double scaledAboutMiddle = middle + (line - middle) * (1000 + size) / 1000.0;
        EXPECT_NEAR(sum / weight, scaledAboutMiddle + WarpSizeCentreDrop(height, size), 0.05) << height << " " << size;
    }
    EXPECT_EQ(WarpSizeCentreDrop(480, 0), 0);
}

TEST(AlignSide, GrowingKeepsTheCanvasGrowthAndTheShape) {
    WarpSettings s;
    s.canvasGrowth = 5;
    SideAlignment side;
    side.size = 50;
    // The other side's horizontal perspective makes this side's canvas grow too.
    const AlignedSide grown = AlignSide(Picture(120, 80), side, 30, s);
    ASSERT_EQ(DibWidth(grown.image), 120);
    ASSERT_EQ(DibHeight(grown.image), 120);
    // The picture's centre row is still the middle of the canvas, and rows keep their spacing.
    EXPECT_EQ((PixelAt(grown.image, 60, 60) >> 8) & 255, 40u);
    const int a = int((PixelAt(grown.image, 60, 70) >> 8) & 255), b = int((PixelAt(grown.image, 60, 50) >> 8) & 255);
    EXPECT_NEAR(a - b, 19, 1);  // 20 rows at +5 %
}

TEST(AlignSide, RefusesWhatItCannotWarp) {
    EXPECT_FALSE(AlignSide(HDIB(), SideAlignment{}, 0, WarpSettings{}).image);
    EXPECT_FALSE(AlignSide(DibCreate(8, 8, 8), SideAlignment{}, 0, WarpSettings{}).image);
    SideAlignment gone;
    gone.size = -1000;
    EXPECT_FALSE(AlignSide(Picture(20, 20), gone, 0, WarpSettings{}).image);
}

}  // namespace
}  // namespace orv
