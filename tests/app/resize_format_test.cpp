// Resizing and formatting the aligned pair: the sizes kept, the pair fitted and centred, and the
// pictures placed on the canvas pixel for pixel.
#include "app/resize_format.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "test_images.h"

namespace orv {
namespace {

using test::PixelAt;

// y counted from the top of the picture.
uint32_t TopPixel(const HDIB& image, int x, int y) { return PixelAt(image, x, DibHeight(image) - 1 - y); }

// Resampling a flat colour may cost its channels a level or two.
::testing::AssertionResult Near(uint32_t actual, uint32_t expected) {
    for (int shift = 0; shift < 24; shift += 8)
        if (std::abs(int(actual >> shift & 0xFF) - int(expected >> shift & 0xFF)) > 3)
            return ::testing::AssertionFailure() << std::hex << actual << " is not " << expected;
    return ::testing::AssertionSuccess();
}

TEST(Resize, SizesKeptAndFitted) {
    EXPECT_EQ(KeptSide(600, 1200, 800, false), 400);
    EXPECT_EQ(KeptSide(400, 1200, 800, true), 600);
    EXPECT_EQ(ResizeTarget({1000, 1000, 2, false}, 1200, 800), std::make_pair(1000, 666));
    EXPECT_EQ(ResizeTarget({1000, 1000, 2, false}, 800, 1200), std::make_pair(666, 1000));
    EXPECT_EQ(ResizeTarget({640, 480, 0, false}, 1200, 800), std::make_pair(640, 480));
    EXPECT_EQ(FitBox(1200, 800, 1600, 900), std::make_pair(1350, 900));
    EXPECT_EQ(FitBox(1200, 800, 900, 900), std::make_pair(900, 600));
}

TEST(Resize, WithBordersThePairIsCentredOnTheCanvas) {
    const HDIB left = test::MakeImage(120, 80, [](int, int) { return 0xFF0000u; });
    const HDIB right = test::MakeImage(120, 80, [](int, int) { return 0x0000FFu; });
    const auto pair = ResizePair(left, right, {100, 100, 2, true}, false);
    ASSERT_TRUE(pair);
    for (const HDIB* side : {&pair->first, &pair->second}) {
        ASSERT_EQ(DibWidth(*side), 100);
        ASSERT_EQ(DibHeight(*side), 100);
    }
    // 100 x 66 drawn from row 17: black above and below.
    EXPECT_EQ(TopPixel(pair->first, 50, 16), 0u);
    EXPECT_TRUE(Near(TopPixel(pair->first, 50, 17), 0xFF0000u));
    EXPECT_TRUE(Near(TopPixel(pair->first, 50, 82), 0xFF0000u));
    EXPECT_EQ(TopPixel(pair->first, 50, 83), 0u);
    EXPECT_TRUE(Near(TopPixel(pair->second, 50, 50), 0x0000FFu));
    EXPECT_FALSE(ResizePair(left, right, {0, 100, 0, true}, false));
}

TEST(Format, TheBoxIsPlacedWithTheFloatingShift) {
    FormatSettings s;
    s.canvasWidth = 1920, s.canvasHeight = 1080;
    s.boxLeft = 160, s.boxTop = 90, s.boxWidth = 1600, s.boxHeight = 900;
    s.shift = 10;
    s.colour = 0x00332211;  // red 0x11, green 0x22, blue 0x33
    const HDIB left = test::MakeImage(1200, 800, [](int, int) { return 0xFFFFFFu; });
    const HDIB right = test::MakeImage(1200, 800, [](int, int) { return 0x808080u; });
    const auto pair = FormatPair(left, right, s);
    ASSERT_TRUE(pair);
    ASSERT_EQ(DibWidth(pair->first), 1920);
    ASSERT_EQ(DibHeight(pair->first), 1080);
    // Fitted to 1350 x 900: the left picture from x = 160 + 10 + 125, the right from 160 - 10 + 125.
    EXPECT_EQ(TopPixel(pair->first, 294, 500), 0x112233u);
    EXPECT_TRUE(Near(TopPixel(pair->first, 295, 500), 0xFFFFFFu));
    EXPECT_TRUE(Near(TopPixel(pair->first, 295 + 1349, 500), 0xFFFFFFu));
    EXPECT_EQ(TopPixel(pair->first, 295 + 1350, 500), 0x112233u);
    EXPECT_EQ(TopPixel(pair->second, 274, 500), 0x112233u);
    EXPECT_TRUE(Near(TopPixel(pair->second, 275, 500), 0x808080u));
    EXPECT_EQ(TopPixel(pair->first, 600, 89), 0x112233u);
    EXPECT_TRUE(Near(TopPixel(pair->first, 600, 90), 0xFFFFFFu));
    EXPECT_TRUE(Near(TopPixel(pair->first, 600, 989), 0xFFFFFFu));
    EXPECT_EQ(TopPixel(pair->first, 600, 990), 0x112233u);

    // The preview: red from the left canvas, green and blue from the right one.
    const HDIB preview = FormatPreview(left, right, s);
    EXPECT_TRUE(Near(TopPixel(preview, 290, 500), 0x118080u));
    EXPECT_TRUE(Near(TopPixel(preview, 700, 500), 0xFF8080u));
}

TEST(Format, APictureLargerThanTheCanvasIsCut) {
    FormatSettings s;
    s.canvasWidth = 10, s.canvasHeight = 6;
    s.boxLeft = -4, s.boxTop = -2, s.boxWidth = 18, s.boxHeight = 10;
    const HDIB image = test::MakeImage(18, 10, [](int x, int y) { return uint32_t(x << 8 | y); });
    const HDIB placed = PlaceOnCanvas(image, s, 0);
    ASSERT_EQ(DibWidth(placed), 10);
    // Canvas (0, 0) from the top is the picture's (4, 2) from the top, that is row 10 - 1 - 2 from the bottom.
    EXPECT_EQ(TopPixel(placed, 0, 0), PixelAt(image, 4, 7));
    EXPECT_EQ(TopPixel(placed, 9, 5), PixelAt(image, 13, 2));
}

TEST(Format, TheSettingReadsAndWritesNineTabEndedNumbers) {
    const FormatSettings s = ParseFormatSettings("1\t1920\t1080\t-5\t90\t1600\t900\t16711680\t-12\t");
    EXPECT_TRUE(s.startText);
    EXPECT_EQ(s.boxLeft, -5);
    EXPECT_EQ(s.colour, 0xFF0000u);
    EXPECT_EQ(s.shift, -12);
    EXPECT_EQ(FormatSettingsText(s), "1\t1920\t1080\t-5\t90\t1600\t900\t16711680\t-12\t");
    const FormatSettings none = WithAlignedSize(ParseFormatSettings("junk"), 640, 480);
    EXPECT_EQ(none.canvasWidth, 640);
    EXPECT_EQ(none.boxHeight, 480);
}

}  // namespace
}  // namespace orv
