// The lenticular print: which view each column of the print comes from.
#include "image/lenticular.h"

#include <gtest/gtest.h>

#include "test_images.h"

namespace orv {
namespace {

HDIB Solid(int w, int h, uint32_t rgb) { return test::MakeImage(w, h, [=](int, int) { return rgb; }); }

std::vector<HDIB> Views(HDIB first, HDIB second = {}) {
    std::vector<HDIB> views;
    views.push_back(std::move(first));
    if (second) views.push_back(std::move(second));
    return views;
}

// 10 lenses per inch printed at 40 dpi, one inch wide: 40 dots, 4 under each of the 10 lenses. Two
// views take two dots each under every lens: columns 4j and 4j+1 from the first, 4j+2 and 4j+3 from
// the second.
TEST(Lenticular, EachViewTakesItsColumnsUnderEveryLens) {
    const HDIB print = LenticularImage(Views(Solid(20, 10, 0xFF0000), Solid(30, 15, 0x0000FF)), 2, 10, 40, 100);
    ASSERT_TRUE(print);
    ASSERT_EQ(DibWidth(print), 40);
    ASSERT_EQ(DibHeight(print), 20);  // the first view's proportions
    for (int x = 0; x < 40; ++x)
        for (int y : {0, 19}) EXPECT_EQ(test::PixelAt(print, x, y), x % 4 < 2 ? 0xFF0000u : 0x0000FFu) << x;
}

// The columns of a view come from its own columns, one per lens, left to right.
TEST(Lenticular, LensColumnsFollowTheViewsColumns) {
    // 5 lenses at 20 dpi, one inch: 4 dots a lens; one view of a series of four takes one dot each.
    // The second view already has the print's height (16, from the first view's proportions), so its
    // columns come through unchanged.
    HDIB ramp = test::MakeImage(5, 16, [](int x, int) { return uint32_t(x * 40) << 8; });
    const HDIB print = LenticularImage(Views(Solid(5, 4, 0xFF00FF), std::move(ramp)), 4, 5, 20, 100);
    ASSERT_TRUE(print);
    ASSERT_EQ(DibWidth(print), 20);
    for (int j = 0; j < 5; ++j) {
        EXPECT_EQ(test::PixelAt(print, 4 * j, 2), 0xFF00FFu) << j;
        EXPECT_EQ(test::PixelAt(print, 4 * j + 1, 2), uint32_t(j * 40) << 8) << j;
        // Views not made (a file that could not be read ended the series) leave the first view's
        // picture in their columns.
        EXPECT_EQ(test::PixelAt(print, 4 * j + 2, 2), 0xFF00FFu) << j;
    }
}

TEST(Lenticular, ValuesThatGiveNoPrint) {
    const std::vector<HDIB> views = Views(Solid(4, 4, 0x808080));
    EXPECT_FALSE(LenticularImage(views, 1, 0, 600, 400));
    EXPECT_FALSE(LenticularImage(views, 1, 60, 0, 400));
    EXPECT_FALSE(LenticularImage(views, 1, 60, 600, 0));
    EXPECT_FALSE(LenticularImage({}, 1, 60, 600, 400));
    EXPECT_FALSE(LenticularImage(views, 1, 60, 600, 100000000));  // too large a print
    EXPECT_TRUE(LenticularImage(views, 1, 60, 600, 400));
}

}  // namespace
}  // namespace orv
