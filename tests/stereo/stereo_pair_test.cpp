/*
 * Checks the pure pieces of StereoPair. OffsetsToCrop turns signed offsets into per-side skips,
 * which bounds the offsets, and AlignedWidth and AlignedHeight measure what remains. The other
 * checks cover a double Swap, PairSide::Clear, and the parsing of StereoMode numbers and text.
 */
#include "stereo/stereo_pair.h"

#include <gtest/gtest.h>

namespace orv {
namespace {

TEST(OffsetsToCrop, LimitsAndSkips) {
    struct Case {
        int w, h, x, y;
        bool panorama;
        // The crop is listed in the order its fields are initialised: right skips first, then left
        // skips.
        SideCrop crop;  // rightSkipX, rightSkipY, leftSkipX, leftSkipY
    };
    // A positive offset skips columns or rows of the right image, and a negative one skips them on
    // the left. Each offset is limited to size - 10, so 400 gives at most 390, 10 gives 0 and 11
    // gives 1.
    const Case cases[] = {
        {400, 300, 0, 0, false, {0, 0, 0, 0}},
        {400, 300, 25, 0, false, {25, 0, 0, 0}},
        {400, 300, -25, 7, false, {0, 7, 25, 0}},
        {400, 300, 0, -7, false, {0, 0, 0, 7}},
        {400, 300, -1000, 0, false, {0, 0, 390, 0}},   // limited to W - 10
        {400, 300, 1000, 0, false, {390, 0, 0, 0}},
        {400, 300, 1000, 0, true, {1000, 0, 0, 0}},    // panorama: no horizontal limit
        {400, 300, 0, 5000, true, {0, 290, 0, 0}},     // the vertical limit holds in panorama mode
        {5, 5, 3, -3, false, {0, 0, 0, 0}},            // below 10 pixels: no offset, never a sign change
        {10, 10, 3, 0, false, {0, 0, 0, 0}},
        {11, 11, 3, 0, false, {1, 0, 0, 0}},
        {400, 300, INT32_MIN, INT32_MIN, false, {0, 0, 390, 290}},
    };
    for (const Case& c : cases) {
        const SideCrop got = OffsetsToCrop(c.w, c.h, c.x, c.y, c.panorama);
        EXPECT_EQ(got, c.crop) << c.w << "x" << c.h << " offsets " << c.x << "," << c.y;
        // Outside panorama mode, the limit always leaves at least one column and one row, even for
        // INT32_MIN.
        if (!c.panorama) {
            EXPECT_GE(AlignedWidth(c.w, got, false), 1);
            EXPECT_GE(AlignedHeight(c.h, got), 1);
        }
    }
    // A 25-pixel offset on 400-pixel images leaves 375 columns.
    EXPECT_EQ(AlignedWidth(400, OffsetsToCrop(400, 300, 25, 0, false), false), 375);
    // In panorama mode the width stays 400 even with a 1000-column skip.
    EXPECT_EQ(AlignedWidth(400, OffsetsToCrop(400, 300, 1000, 0, true), true), 400);
}

// Swap exchanges the sides, negates both offsets and flips swapped, so doing it twice restores
// every field.
TEST(StereoPair, SwapTwiceRestoresEverything) {
    StereoPair pair;
    pair.Left().title = "l";
    pair.Right().title = "r";
    pair.offsetX = 12;
    pair.offsetY = -3;
    pair.Swap();
    EXPECT_EQ(pair.Left().title, "r");
    EXPECT_EQ(pair.offsetX, -12);
    EXPECT_EQ(pair.offsetY, 3);
    EXPECT_TRUE(pair.swapped);
    pair.Swap();
    EXPECT_EQ(pair.Left().title, "l");
    EXPECT_EQ(pair.Right().title, "r");
    EXPECT_EQ(pair.offsetX, 12);
    EXPECT_EQ(pair.offsetY, -3);
    EXPECT_FALSE(pair.swapped);
}

TEST(PairSide, ClearedSideDefaults) {
    PairSide side;
    side.loaded = true;
    side.image = DibCreate(2, 2, 24);
    side.comment = "x";
    side.Clear();
    EXPECT_FALSE(side.loaded);
    EXPECT_FALSE(side.image);
    EXPECT_TRUE(side.comment.empty());
}

// Numbers outside the assigned set are rejected. Text is accepted as a name, case-insensitively,
// or as a whole assigned number, so "5x" and "12" fail.
TEST(StereoMode, OnlyAssignedNumbersAndNames) {
    for (int v : {0, 1, 4, 5, 10, 15, 16, 20, 25, 29, 99}) EXPECT_TRUE(StereoModeFromInt(v)) << v;
    for (int v : {-1, 11, 12, 14, 17, 19, 30, 98, 100}) EXPECT_FALSE(StereoModeFromInt(v)) << v;
    EXPECT_EQ(StereoModeFromText("overunder"), StereoMode::OverUnder);
    EXPECT_EQ(StereoModeFromText("5"), StereoMode::OverUnder);
    EXPECT_EQ(StereoModeFromText("TripleLeftRightLeft"), StereoMode::TripleLeftRightLeft);
    EXPECT_FALSE(StereoModeFromText("12"));
    EXPECT_FALSE(StereoModeFromText("5x"));
    EXPECT_FALSE(StereoModeFromText(""));
    EXPECT_EQ(StereoModeName(StereoMode::ColumnInterlace), "ColumnInterlace");
}

}  // namespace
}  // namespace orv
