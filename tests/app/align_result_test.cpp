/*
 * Checks how FormatAlignResult turns an AutoAlignOutcome into display texts: stored tenths shown
 * with one decimal, offsets as whole pixels, and the near-far range as a fraction of the second
 * argument.
 */
#include "app/align_result.h"

#include <gtest/gtest.h>

namespace orv {
namespace {

TEST(AlignResult, ShowsEachValueInItsFormat) {
    AutoAlignOutcome o;
    o.values.left.rotation = 7;
    o.values.right.rotation = -5;  // a negative value under one degree keeps its sign
    o.values.left.size = -12;
    o.values.right.size = 0;
    o.values.left.perspectiveV = 3;
    o.values.right.perspectiveH = -21;
    o.values.offsetX = 12;
    o.values.offsetY = -4;
    o.values.left.barrel = -15;
    o.nearFarRange = 90;
    o.meanVerticalError = 0.3125;
    const AlignResultTexts t = FormatAlignResult(o, 3264, 0);
    EXPECT_EQ(t.rotation[0], "0.7 deg.");
    EXPECT_EQ(t.rotation[1], "-0.5 deg.");
    EXPECT_EQ(t.size[0], "-1.2 %");
    EXPECT_EQ(t.size[1], "0.0 %");
    EXPECT_EQ(t.perspectiveV[0], "0.3 deg.");
    EXPECT_EQ(t.perspectiveH[1], "-2.1 deg.");
    // Both offsets come out with their sign turned: -4 shows as 4 and 12 as -12.
    EXPECT_EQ(t.vertical, "4 Pixels");
    EXPECT_EQ(t.horizontal, "-12 Pixels");
    // 3264 / 90 is 36.27, shown as 1/36.
    EXPECT_EQ(t.depth, "1/36(90/3264)");
    EXPECT_EQ(t.meanError, "0.312500 Pixels");
    EXPECT_EQ(t.barrel, "-1.5 ");
}

TEST(AlignResult, DepthTellsWhenTheWindowRuleLimitedIt) {
    AutoAlignOutcome o;
    struct Case {
        int range, windowMode;
        const char* depth;
    };
    // The fraction is cut, not rounded: 3264 / 100 is 32.64 and shows 1/32; only 200 with window
    // mode 1 adds a limit, and a zero range gives no text.
    for (const Case& c : {Case{200, 1, "1/16(200/3264) -> 1/25"}, Case{200, 0, "1/16(200/3264)"},
                          Case{100, 1, "1/32(100/3264)"}, Case{0, 1, ""}}) {
        o.nearFarRange = c.range;
        EXPECT_EQ(FormatAlignResult(o, 3264, c.windowMode).depth, c.depth) << c.range << " " << c.windowMode;
    }
}

}  // namespace
}  // namespace orv
