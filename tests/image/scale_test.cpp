#include "image/scale.h"

#include <gtest/gtest.h>

#include "test_images.h"

namespace orv {
namespace {

using test::PixelAt;
using test::Tag;

const auto kTag = [](int x, int y) { return Tag(0, x, y); };

TEST(ImageScale, NearestPixelOfTheCut) {
    const HDIB image = test::MakeImage(8, 4, kTag);
    // Half size of the whole image: every second column and row.
    const HDIB half = ImageScale(image, 4, 2, SideCrop{}, false);
    ASSERT_TRUE(half);
    ASSERT_EQ(DibWidth(half), 4);
    ASSERT_EQ(DibHeight(half), 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(PixelAt(half, x, y), Tag(0, 2 * x, 2 * y));

    // A cut from the right-image skips, at full size: the columns from 3, rows from 1.
    const SideCrop crop{3, 1, 2, 0};
    const HDIB right = ImageScale(image, 8, 4, crop, true);
    ASSERT_EQ(DibWidth(right), 3);
    ASSERT_EQ(DibHeight(right), 3);
    EXPECT_EQ(PixelAt(right, 0, 0), Tag(0, 3, 1));
    EXPECT_EQ(PixelAt(right, 2, 2), Tag(0, 5, 3));
    const HDIB left = ImageScale(image, 8, 4, crop, false);
    EXPECT_EQ(PixelAt(left, 0, 0), Tag(0, 2, 0));

    // Doubling repeats each pixel.
    const HDIB twice = ImageScale(image, 16, 8, SideCrop{}, false);
    ASSERT_EQ(DibWidth(twice), 16);
    EXPECT_EQ(PixelAt(twice, 15, 7), Tag(0, 7, 3));
    EXPECT_EQ(PixelAt(twice, 14, 6), Tag(0, 7, 3));
}

TEST(ImageScale, NothingForAnEmptyCutOrSize) {
    const HDIB image = test::MakeImage(8, 4, kTag);
    EXPECT_FALSE(ImageScale(image, 0, 4, SideCrop{}, false));
    EXPECT_FALSE(ImageScale(image, 8, 4, SideCrop{5, 0, 3, 0}, false));
    EXPECT_FALSE(ImageScale(image, 8, 4, SideCrop{9, 0, 0, 0}, true));
    EXPECT_FALSE(ImageScale(image, 1, 4, SideCrop{4, 0, 0, 0}, false));  // 4 x 1 / 8 truncates to 0
    EXPECT_FALSE(ImageScale(HDIB(), 8, 4, SideCrop{}, false));
}

TEST(ImageScalePanorama, WrapsAroundForAnySkip) {
    const HDIB image = test::MakeImage(8, 4, kTag);
    // A skip of 2.5 widths starts at column 4 and wraps at the right edge.
    const HDIB wrapped = ImageScalePanorama(image, 8, 4, SideCrop{20, 0, 0, 0}, true);
    ASSERT_TRUE(wrapped);
    ASSERT_EQ(DibWidth(wrapped), 8);
    for (int x = 0; x < 8; ++x) EXPECT_EQ(PixelAt(wrapped, x, 0), Tag(0, (x + 4) % 8, 0));
    // Negative skips wrap too; rows wrap at the top.
    const HDIB up = ImageScalePanorama(image, 8, 4, SideCrop{0, 0, -1, 3}, false);
    EXPECT_EQ(PixelAt(up, 0, 0), Tag(0, 7, 3));
    EXPECT_EQ(PixelAt(up, 0, 1), Tag(0, 7, 0));
    // Scaled to half: whole image, every second pixel from the shifted origin.
    const HDIB half = ImageScalePanorama(image, 4, 2, SideCrop{3, 0, 0, 0}, true);
    ASSERT_EQ(DibWidth(half), 4);
    EXPECT_EQ(PixelAt(half, 0, 0), Tag(0, 3, 0));
    EXPECT_EQ(PixelAt(half, 3, 0), Tag(0, 1, 0));
}

}  // namespace
}  // namespace orv
