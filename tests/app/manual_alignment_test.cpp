// Aligning and cropping by hand: the arrow keys' offsets, the points of the alignment mode, the crop
// sizes and the cut of both images.
#include <gtest/gtest.h>

#include "align/auto_align_settings.h"
#include "app/crop.h"
#include "app/easy_adjust.h"
#include "app/point_alignment.h"
#include "app/view_controller.h"
#include "test_images.h"

namespace orv {
namespace {

using test::PixelAt;
using test::Tag;

TEST(ManualAlignment, ArrowKeysMoveTheRightImageByTheStepOrOnePixel) {
    struct Case {
        int id, x, y;
    };
    for (const Case& c : {Case{2013, 0, -5}, {2014, 0, 5}, {2015, 5, 0}, {2016, -5, 0}, {2079, 0, -1}, {2080, 0, 1},
                          {2081, 1, 0}, {2082, -1, 0}})
        EXPECT_EQ(OffsetChange(c.id, 5), std::pair(c.x, c.y)) << c.id;
    EXPECT_FALSE(OffsetChange(2033, 5));
    // Left three times with step 5 gives 15; Right once then 10.
    int x = 0;
    for (int id : {2015, 2015, 2015, 2016}) x += OffsetChange(id, 5)->first;
    EXPECT_EQ(x, 10);
    for (const auto& [text, step] : {std::pair{"", 4}, {"0", 4}, {"-3", 4}, {"7", 7}, {"x", 4}})
        EXPECT_EQ(AdjustStepFromSetting(text), step) << text;
}

TEST(ManualAlignment, OnePairOfPointsMovesTheOffsetsAndClicksMoveThroughTheModes) {
    PointPicking picking;
    EXPECT_FALSE(PickPoint(picking, 1, {100, 50}, false));
    EXPECT_EQ(picking.mode, 32);
    const auto points = PickPoint(picking, 2, {110, 48}, false);
    ASSERT_TRUE(points);
    EXPECT_EQ(picking.mode, 0);
    const PointCorrection c = CorrectionFromPoints(*points, 400, 300);
    EXPECT_EQ(std::pair(c.dx, c.dy), std::pair(10, 2));
    EXPECT_TRUE(c.left.IsNeutral() && c.right.IsNeutral());

    // Two points in the first pane, then one in the other: a click in the first pane ends the mode.
    for (int extra : {33, 34}) {
        PointPicking p;
        PickPoint(p, 2, {0, 0}, false);
        PickPoint(p, 2, {10, 0}, false);
        if (extra == 34) PickPoint(p, 1, {0, 0}, false);
        EXPECT_EQ(p.mode, extra);
        EXPECT_FALSE(PickPoint(p, 2, {5, 5}, false));
        EXPECT_EQ(p.mode, 0);
    }
}

TEST(ManualAlignment, TwoPairsOfPointsLevelAndSizeTheOtherImageOrShareTheCorrection) {
    const auto pick = [](int firstPane, bool shift) {
        PointPicking p;
        const ImagePoint first[2] = {{0, 0}, {100, 0}}, second[2] = {{0, 0}, {100, 10}};
        const ImagePoint* a = firstPane == 1 ? first : second;
        const ImagePoint* b = firstPane == 1 ? second : first;
        PickPoint(p, firstPane, a[0], false);
        PickPoint(p, firstPane, a[1], false);
        PickPoint(p, 3 - firstPane, b[0], false);
        return *PickPoint(p, 3 - firstPane, b[1], shift);
    };
    // The left line is level, the right one rises 5.7 degrees and is 100.4988 long.
    PointCorrection c = CorrectionFromPoints(pick(1, false), 200, 100);
    EXPECT_EQ(c.right.rotation, -57);
    EXPECT_EQ(c.right.size, -4);
    EXPECT_TRUE(c.left.IsNeutral());
    c = CorrectionFromPoints(pick(2, false), 200, 100);
    EXPECT_EQ(c.left.rotation, 57);
    EXPECT_EQ(c.left.size, 4);
    EXPECT_TRUE(c.right.IsNeutral());
    c = CorrectionFromPoints(pick(1, true), 200, 100);
    EXPECT_EQ(c.left.rotation, 28);
    EXPECT_EQ(c.right.rotation, -28);
    EXPECT_EQ(c.left.size, 2);   // m / lenL = 1.00249
    EXPECT_EQ(c.right.size, -2);
}

TEST(Crop, PresetsOptionsAndTheRectanglesADrawingMakes) {
    const std::array<CropSize, 5> defaults = {CropSize{640, 480}, {800, 600}, {1024, 768}, {1280, 1024}, {1600, 1200}};
    EXPECT_EQ(CropPresets(""), defaults);
    EXPECT_EQ(CropPresets("100,50,0,7")[0], (CropSize{100, 50}));
    EXPECT_EQ(CropPresets("100,50,0,7")[1], (CropSize{800, 600}));  // a zero keeps the default
    EXPECT_EQ(LimitedToImage({1600, 1200}, 1000, 700), (CropSize{1000, 700}));

    EXPECT_EQ(FreeCropOptionsFrom("1\t21\t23\t"), (FreeCropOptions{true, 21, 23}));
    EXPECT_EQ(FreeCropOptionsFrom("0\t0\t5\t"), (FreeCropOptions{false, 4, 4}));
    EXPECT_EQ(FreeCropOptionsFrom(""), (FreeCropOptions{false, 4, 4}));
    EXPECT_EQ(FreeCropOptionsSetting({true, 21, 23}), "1\t21\t23\t");

    EXPECT_EQ(Normalised({50, 40, 10, 5}), (CropRect{10, 5, 50, 40}));
    EXPECT_EQ(KeepAspect({10, 10, 110, 30}, 4, 3), (CropRect{10, 10, 36, 30}));   // too wide: narrowed
    EXPECT_EQ(KeepAspect({10, 10, -30, 110}, 4, 3), (CropRect{10, 10, -30, 40}));  // too high, drawn leftwards
    EXPECT_EQ(FrameAt(5, 5, 40, 30, 100, 80), (CropRect{0, 0, 40, 30}));
    EXPECT_EQ(FrameAt(99, 79, 40, 30, 100, 80), (CropRect{60, 50, 100, 80}));
    EXPECT_EQ(MovedInside({10, 10, 50, 40}, 100, -20, 100, 80), (CropRect{60, 0, 100, 30}));
    EXPECT_EQ(CropStatus({10, 5, 50, 40}), "(10,5)-(50,40) [40 X 35]");
}

// A pair of 40 x 30 tagged images with the right one 6 columns left and 4 rows lower than the left
// (offsets 6, 4): the rectangle is cut from the overlap of each.
TEST(Crop, BothImagesAreCutFromTheAlignedPairAndResizedWhenAsked) {
    PairDocument doc;
    doc.left.image = test::MakeImage(40, 30, [](int x, int y) { return Tag(0, x, y); });
    doc.right.image = test::MakeImage(40, 30, [](int x, int y) { return Tag(1, x, y); });
    doc.alignment.offsetX = 6;
    doc.alignment.offsetY = 4;
    // The aligned pair is 34 x 26: the right image from column 6 and row 4 (from the bottom), the left
    // image from column 0 and row 0; rows of the rectangle count from the top.
    const CroppedPair cut = CropPair(doc, {30, 20, 2, 1}, false);
    ASSERT_EQ(DibWidth(cut.left), 28);
    ASSERT_EQ(DibHeight(cut.left), 19);
    ASSERT_EQ(DibWidth(cut.right), 28);
    // Top-left of the cut: aligned (2, 1) = left image (2, 29 - 4 - 1 from the bottom), right (8, 29 - 1).
    EXPECT_EQ(PixelAt(cut.left, 0, 18), Tag(0, 2, 24));
    EXPECT_EQ(PixelAt(cut.right, 0, 18), Tag(1, 8, 28));
    EXPECT_EQ(PixelAt(cut.left, 27, 0), Tag(0, 29, 6));
    EXPECT_EQ(PixelAt(cut.right, 27, 0), Tag(1, 35, 10));
    // A rectangle past the aligned pair is kept inside it; resized when asked.
    EXPECT_EQ(DibWidth(CropPair(doc, {0, 0, 100, 100}, false).left), 34);
    const CroppedPair resized = CropPair(doc, {0, 0, 20, 10}, false, CropSize{10, 5});
    EXPECT_EQ(DibWidth(resized.right), 10);
    EXPECT_EQ(DibHeight(resized.right), 5);
    EXPECT_FALSE(CropPair(doc, {5, 5, 5, 9}, false).left);
}

TEST(EasyAdjust, ValuesReadAsTheDialogShowsThem) {
    EXPECT_EQ(AngleText(15), "1.5 Degré");
    EXPECT_EQ(AngleText(-3), "-0.3 Degré");
    EXPECT_EQ(BarrelText(-125), "-12.5");
    EXPECT_EQ(SizeText(250), "125.0 %");
    EXPECT_EQ(SizeText(-25), "97.5 %");
    EXPECT_EQ(FocalText(50), "50 mm - FOV=39.4 Deg.");
    EXPECT_EQ(FocalText(35), "35 mm - FOV=54.4 Deg.");
    EXPECT_EQ(FocalText(8), "8 mm - FOV=132.0 Deg.");
}

TEST(EasyAdjust, AGuideIsLevelledByTheRotationThatTurnsItFlat) {
    EXPECT_EQ(LevellingRotation(10, 100, 110, 90), 57);   // rises to the right: turned clockwise
    EXPECT_EQ(LevellingRotation(110, 90, 10, 100), 57);   // drawn the other way
    EXPECT_EQ(LevellingRotation(10, 90, 110, 100), -57);
    EXPECT_EQ(LevellingRotation(50, 100, 52, 0), -12);     // nearly upright (88.8 degrees): to the nearer axis
}

TEST(EasyAdjust, AGuidePointTurnedAndTurnedBackStaysOnItsPixel) {
    SideAlignment side;
    for (const auto& [rotation, size] : {std::pair{57, 0}, std::pair{-300, 40}, std::pair{900, -200}}) {
        side.rotation = rotation;
        side.size = size;
        for (const ImagePoint p : {ImagePoint{10, 30}, ImagePoint{0, 0}, ImagePoint{559, 419}}) {
            const ImagePoint back = UnturnedPoint(TurnedPoint(p, side, 560, 420), side, 560, 420);
            EXPECT_LE(std::abs(back.x - p.x), 1) << rotation;
            EXPECT_LE(std::abs(back.y - p.y), 1) << rotation;
        }
    }
}

TEST(EasyAdjust, LinkedSidesFollowOneAnother) {
    AlignmentValues v;
    SetField(v, true, EasyField::PerspectiveV, 30, true);
    EXPECT_EQ(v.right.perspectiveV, -30);
    SetField(v, true, EasyField::Rotation, 15, true);
    EXPECT_EQ(v.right.rotation, 15);
    SetField(v, false, EasyField::Barrel, -40, true);
    EXPECT_EQ(v.left.barrel, -40);
    SetField(v, true, EasyField::Size, 100, true);  // sizes stay apart
    EXPECT_EQ(v.right.size, 0);
    SetField(v, true, EasyField::Rotation, 7, false);
    EXPECT_EQ(v.right.rotation, 15);
}

// The preview of neutral values: red from the left image's grey lifted by 32, green and blue the right
// image's grey; the right image placed by the offsets at the copies' scale.
TEST(EasyAdjust, ThePreviewIsAGreyAnaglyphOfTheOverlap) {
    const HDIB left = test::MakeImage(8, 4, [](int x, int) { return x < 4 ? 0x646464u : 0xF0F0F0u; });
    const HDIB right = test::MakeImage(8, 4, [](int x, int) { return 0x0A0A0Au * uint32_t(x + 1); });
    AlignmentValues v;
    HDIB p = EasyPreview(left, right, 8, v, PreviewShow::Both);
    ASSERT_EQ(DibWidth(p), 8);
    EXPECT_EQ(PixelAt(p, 0, 0), 0x840A0Au);  // 100 + 32, then the right image's 10
    EXPECT_EQ(PixelAt(p, 7, 3), 0xFF5050u);  // 240 + 32 held at 255; 80
    EXPECT_EQ(PixelAt(EasyPreview(left, right, 8, v, PreviewShow::Left), 0, 0), 0x840000u);
    EXPECT_EQ(PixelAt(EasyPreview(left, right, 8, v, PreviewShow::Right), 0, 0), 0x200A0Au);
    // Full images four times as wide as the copies: an offset of 8 moves the copies by 2.
    const HDIB wideLeft = test::MakeImage(40, 4, [](int, int) { return 0x646464u; });
    const HDIB wideRight = test::MakeImage(40, 4, [](int x, int) { return 0x0A0A0Au * uint32_t(x % 20 + 1); });
    v.offsetX = 8;
    p = EasyPreview(wideLeft, wideRight, 160, v, PreviewShow::Both);
    ASSERT_EQ(DibWidth(p), 38);
    EXPECT_EQ(PixelAt(p, 0, 0), 0x841E1Eu);  // the right image from its third column
}

// At 100 % the preview is made for the window on screen alone: the same pixels as the whole preview
// of the full images, black beyond the overlap.
TEST(EasyAdjust, TheFullSizePreviewWindowIsAPartOfTheWholePreview) {
    const HDIB left = test::MakeImage(53, 41, [](int x, int y) { return 0x030507u * uint32_t(x + 2 * y + 1); });
    const HDIB right = test::MakeImage(53, 41, [](int x, int y) { return 0x050302u * uint32_t(2 * x + y + 3); });
    AlignmentValues v;
    v.left.rotation = 35;
    v.right.perspectiveV = 40;
    v.right.size = 30;
    v.offsetX = 6;
    v.offsetY = -3;
    const HDIB whole = EasyPreview(left, right, 53, v, PreviewShow::Both);
    ASSERT_TRUE(whole);
    const int w = DibWidth(whole), h = DibHeight(whole);
    EXPECT_EQ(EasyPreviewFullSize(left, right, v), std::pair(w, h));
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{20, 15}, std::pair{-4, 30}}) {
        const HDIB window = EasyPreviewWindow(left, right, v, PreviewShow::Both, x, y, 25, 18);
        ASSERT_TRUE(window);
        for (int row = 0; row < 18; ++row)
            for (int col = 0; col < 25; ++col) {
                // Both counted from the top here.
                const int fx = x + col, fy = y + row;
                const bool inside = fx >= 0 && fx < w && fy >= 0 && fy < h;
                ASSERT_EQ(PixelAt(window, col, 17 - row), inside ? PixelAt(whole, fx, h - 1 - fy) : 0u)
                    << "window at " << x << "," << y << ", pixel " << col << "," << row;
            }
    }
}

TEST(AutoAlignSettings, StoredNumbersReadBackIntoTheirFields) {
    struct Case {
        StoredAutoAlign stored;
        bool barrelBefore;
        int barrelAmount, windowMode, deviation;
    };
    const Case cases[] = {
        {{}, false, 100, 1, 30},  // the defaults: 10.0 kept while off, 1/25 at 3.0 %
        {{.barrel = 15000 + 120}, true, 120, 1, 30},
        {{.barrel = 5000 - 300}, false, -300, 1, 30},
        {{.barrel = 15000 + 4000}, true, 900, 1, 30},  // beyond the range: its end
        {{.deviation = 3 + 10 * 25}, false, 100, 3, 25},
        {{.deviation = 9 + 10 * 900}, false, 100, 4, 500},
        {{.deviation = -7}, false, 100, 0, 0},
    };
    for (const Case& c : cases) {
        const AutoAlignSettings s = AutoAlignSettingsFrom(c.stored);
        EXPECT_EQ(s.barrelBefore, c.barrelBefore) << c.stored.barrel;
        EXPECT_EQ(s.barrelAmount, c.barrelAmount) << c.stored.barrel;
        EXPECT_EQ(s.windowMode, c.windowMode) << c.stored.deviation;
        EXPECT_EQ(s.deviation, c.deviation) << c.stored.deviation;
    }
    EXPECT_EQ(AutoAlignSettingsFrom({.inputType = 7}).inputType, 2);
    // What the preferences store reads back the same; values beyond their ranges are stored at their ends.
    for (const Case& c : cases) {
        const AutoAlignSettings s = AutoAlignSettingsFrom(c.stored);
        const AutoAlignSettings again = AutoAlignSettingsFrom(StoredAutoAlignFrom(s));
        EXPECT_EQ(again.barrelBefore, s.barrelBefore);
        EXPECT_EQ(again.barrelAmount, s.barrelAmount);
        EXPECT_EQ(again.windowMode, s.windowMode);
        EXPECT_EQ(again.deviation, s.deviation);
    }
    AutoAlignSettings wide;
    wide.barrelBefore = true;
    wide.barrelAmount = -2000;
    wide.windowMode = 3;
    wide.deviation = 777;
    EXPECT_EQ(StoredAutoAlignFrom(wide).barrel, 15000 - 900);
    EXPECT_EQ(StoredAutoAlignFrom(wide).deviation, 3 + 5000);
    EXPECT_TRUE(AutoAlignSettingsFrom({.precise = 1}).precise);
}

}  // namespace
}  // namespace orv
