/*
 * Checks the stereo composition entry points pixel by pixel. ComposeOutput builds the saved image
 * of a pair for a StereoMode from two 24-bit images and an x/y offset. ComposeView and
 * RecomposeView build the zoomed display halves or composed image, with title and status lines,
 * and ComposeViewPart builds only a window's rectangle of that view. Every source pixel is tagged
 * with its image and coordinates, so an output value tells exactly which source pixel landed
 * there. Across these tests a positive offset cuts the right image and a negative one cuts the
 * left, and each test builds its own images and context.
 */
#include "stereo/compose.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include <cstring>

#include "stereo/layout.h"
#include "test_images.h"

namespace orv {
namespace {

using test::PixelAt;
using test::Tag;

// Fills a w x h image whose every pixel holds Tag(side, x, y), so any composed pixel can be traced
// back to one image and one position; the tests pass 0 for the left image and 1 for the right.
HDIB Side(int side, int w, int h) {
    return test::MakeImage(w, h, [side](int x, int y) { return Tag(side, x, y); });
}

TEST(ComposeOutput, SideBySideHoldsTheTwoCuts) {
    const HDIB l = Side(0, 40, 30), r = Side(1, 40, 30);
    // Right image moved 5 left and 3 down against the left image.
    const HDIB out = ComposeOutput(l, r, StereoMode::SideBySide, 5, 3, false);
    ASSERT_TRUE(out);
    // Width 70 is two cuts of 40 - 5 columns each.
    ASSERT_EQ(DibWidth(out), 70);
    // Height 27 is 30 - 3 rows, the rows the vertical offset removes.
    ASSERT_EQ(DibHeight(out), 27);
    for (int y = 0; y < 27; ++y)
        for (int x = 0; x < 70; ++x) {
            // The left cut fills columns 0..34 as it is; the right cut starts at x = 35 and reads
            // its source shifted by the offsets, e.g. output (35, 0) is right pixel (5, 3).
            const uint32_t want = x < 35 ? Tag(0, x, y) : Tag(1, x - 35 + 5, y + 3);
            ASSERT_EQ(PixelAt(out, x, y), want) << x << "," << y;
        }
}

TEST(ComposeOutput, OverUnderPutsTheLeftImageOnTop) {
    const HDIB l = Side(0, 20, 20), r = Side(1, 20, 20);
    const HDIB out = ComposeOutput(l, r, StereoMode::OverUnder, -4, -2, false);
    ASSERT_TRUE(out);
    // Negative offsets cut the left image instead: 20 - 4 = 16 columns.
    ASSERT_EQ(DibWidth(out), 16);
    // Two cuts of 20 - 2 = 18 rows, stacked.
    ASSERT_EQ(DibHeight(out), 36);
    // Output row 18 is the left cut's first row, which is left source row 2 because of the -2
    // offset, and its columns start at left column 4.
    for (int y = 0; y < 36; ++y)
        for (int x = 0; x < 16; ++x) {
            // Rows from the bottom: the right image's cut below, the left image's above.
            const uint32_t want = y < 18 ? Tag(1, x, y) : Tag(0, x + 4, y - 18 + 2);
            ASSERT_EQ(PixelAt(out, x, y), want) << x << "," << y;
        }
}

TEST(ComposeOutput, SingleImagesAndCuts) {
    const HDIB l = Side(0, 20, 20), r = Side(1, 20, 20);
    // SingleImage ignores both offsets and needs no right image: the whole 20 x 20 left image
    // comes back, its last pixel unchanged.
    const HDIB whole = ComposeOutput(l, HDIB(), StereoMode::SingleImage, 7, 2, false);
    ASSERT_TRUE(whole);
    EXPECT_EQ(DibWidth(whole), 20);
    EXPECT_EQ(PixelAt(whole, 19, 19), Tag(0, 19, 19));

    // LeftOnly with offset -3 keeps the left cut alone: 20 - 3 = 17 columns starting at left
    // column 3.
    const HDIB leftCut = ComposeOutput(l, r, StereoMode::LeftOnly, -3, 0, false);
    ASSERT_EQ(DibWidth(leftCut), 17);
    EXPECT_EQ(PixelAt(leftCut, 0, 0), Tag(0, 3, 0));
    // RightOnly with offsets 3, 1 cuts the right image: 17 x 19, starting at right pixel (3, 1).
    const HDIB rightCut = ComposeOutput(l, r, StereoMode::RightOnly, 3, 1, false);
    ASSERT_EQ(DibWidth(rightCut), 17);
    ASSERT_EQ(DibHeight(rightCut), 19);
    EXPECT_EQ(PixelAt(rightCut, 0, 0), Tag(1, 3, 1));
    // Alternate's image begins with left pixel (0, 0), since a positive offset leaves the left
    // image uncut.
    const HDIB alternate = ComposeOutput(l, r, StereoMode::Alternate, 3, 0, false);
    EXPECT_EQ(PixelAt(alternate, 0, 0), Tag(0, 0, 0));
}

TEST(ComposeOutput, PanoramaWrapsTheRightImage) {
    const HDIB l = Side(0, 20, 10), r = Side(1, 20, 10);
    // An offset of three widths and a half: the right image starts at its column 10.
    const HDIB out = ComposeOutput(l, r, StereoMode::SideBySide, 70, 0, true);
    ASSERT_TRUE(out);
    // With panorama set nothing is cut: 40 columns are two whole 20-column images, and the offset
    // counts modulo the width, 70 mod 20 = 10.
    ASSERT_EQ(DibWidth(out), 40);
    EXPECT_EQ(PixelAt(out, 0, 0), Tag(0, 0, 0));
    // Right column 10 lands at x = 20 and column 19 at x = 29; x = 30 wraps back to right column
    // 0.
    EXPECT_EQ(PixelAt(out, 20, 0), Tag(1, 10, 0));
    EXPECT_EQ(PixelAt(out, 29, 0), Tag(1, 19, 0));
    EXPECT_EQ(PixelAt(out, 30, 0), Tag(1, 0, 0));
}

TEST(ComposeOutput, BadInputsGiveNothingNeverACrash) {
    const HDIB l = Side(0, 20, 10), r = Side(1, 20, 10);
    const HDIB narrow = Side(1, 19, 10), tiny = Side(0, 1, 1), tinyR = Side(1, 1, 1);
    const HDIB grey = DibCreate(20, 10, 8);
    // 12 has no StereoMode, and ComposeOutput refuses a mode cast from it.
    EXPECT_FALSE(StereoModeFromInt(12));
    EXPECT_FALSE(ComposeOutput(l, r, StereoMode(12), 0, 0, false));
    for (StereoMode mode : {StereoMode::SideBySide, StereoMode::OverUnder, StereoMode::LeftOnly,
                            StereoMode::RightOnly, StereoMode::Alternate}) {
        // Every two-image mode refuses a missing image on either side and an 8-bit image made by
        // DibCreate(..., 8).
        EXPECT_FALSE(ComposeOutput(l, HDIB(), mode, 0, 0, false));
        EXPECT_FALSE(ComposeOutput(HDIB(), r, mode, 0, 0, false));
        EXPECT_FALSE(ComposeOutput(l, narrow, mode, 0, 0, false));  // right smaller than left
        EXPECT_FALSE(ComposeOutput(l, grey, mode, 0, 0, false));
        // A 1 x 1 pair still gives an image, even with offsets far beyond its size and with
        // INT32_MIN and INT32_MAX under panorama.
        EXPECT_TRUE(ComposeOutput(tiny, tinyR, mode, 0, 0, false));
        EXPECT_TRUE(ComposeOutput(tiny, tinyR, mode, 5000, -5000, false));
        EXPECT_TRUE(ComposeOutput(tiny, tinyR, mode, INT32_MIN, INT32_MAX, true));
    }
    // Wider than 65535 pixels: refused rather than wrapped.
    const HDIB wide = DibCreate(40000, 1, 24), wideR = DibCreate(40000, 1, 24);
    // Side by side would need 2 x 40000 = 80000 columns and is refused; over/under keeps the width
    // at 40000 and only doubles the one-row height, so it succeeds.
    EXPECT_FALSE(ComposeOutput(wide, wideR, StereoMode::SideBySide, 0, 0, false));
    EXPECT_TRUE(ComposeOutput(wide, wideR, StereoMode::OverUnder, 0, 0, false));
}

// Every arrangement, on good and bad inputs: an image of the right shape or nothing, never a crash.
TEST(ComposeOutput, EveryModeOnGoodAndBadInputs) {
    // small is one column narrower than l, so every two-image mode must refuse it.
    const HDIB l = Side(0, 40, 30), r = Side(1, 40, 30), small = Side(1, 39, 30);
    // One-pixel, one-row and one-column pairs try every arrangement on its thinnest shapes.
    const HDIB tiny = Side(0, 1, 1), tinyR = Side(1, 1, 1), row = Side(0, 17, 1), rowR = Side(1, 17, 1);
    const HDIB column = Side(0, 1, 13), columnR = Side(1, 1, 13);
    // One context serves all passes; only its anaglyph settings change.
    ComposeContext context;
    // Values without a StereoMode must give nothing; every value that has one must be an available
    // arrangement.
    for (int value = 0; value <= 99; ++value) {
        const auto mode = StereoModeFromInt(value);
        if (!mode) {
            EXPECT_FALSE(ComposeOutput(l, r, StereoMode(value), 0, 0, false)) << value;
            continue;
        }
        ASSERT_TRUE(ArrangementAvailable(*mode)) << value;
        // kind runs 0..6 for the colour anaglyph and wraps through 0..3 for the grey colours, so
        // anaglyph modes meet each setting.
        for (int kind = 0; kind <= 6; ++kind) {
            context.anaglyph.colourKind = ColourAnaglyphKind(kind);
            context.anaglyph.greyColours = GreyAnaglyphColours(kind % 4);
            // Offsets 5, -3 cut 5 columns from the right image and 3 rows from the left.
            const HDIB out = ComposeOutput(l, r, *mode, 5, -3, false, context);
            ASSERT_TRUE(out) << value << " kind " << kind;
            EXPECT_EQ(DibBitCount(out), 24);
            // The cut is 40 - 5 = 35 columns, and arrangements hold one to three cuts across, so
            // every width lies in 35..105.
            EXPECT_GE(DibWidth(out), 35);
            EXPECT_LE(DibWidth(out), 3 * 35);
            if (*mode != StereoMode::SingleImage) {
                EXPECT_FALSE(ComposeOutput(l, HDIB(), *mode, 0, 0, false, context)) << value;
                EXPECT_FALSE(ComposeOutput(l, small, *mode, 0, 0, false, context)) << value;
            }
            // Results here are not checked: with offsets up to 5000 either way and panorama on and
            // off, the calls must simply return.
            for (int offset : {0, 3, -5000, 5000})
                for (bool panorama : {false, true}) {
                    ComposeOutput(tiny, tinyR, *mode, offset, offset, panorama, context);
                    ComposeOutput(row, rowR, *mode, offset, -offset, panorama, context);
                    ComposeOutput(column, columnR, *mode, -offset, offset, panorama, context);
                }
        }
    }
    EXPECT_FALSE(ComposeOutput(l, r, StereoMode::TripleLeftRightLeft, 70, 0, true));  // no panorama form
}

TEST(ComposeView, EveryModeGivesItsDisplayImages) {
    // A 64 x 48 pair with offsetX 4, so views at zoom 100 are 60 columns wide.
    StereoPair pair;
    pair.Left().image = Side(0, 64, 48);
    pair.Right().image = Side(1, 64, 48);
    pair.offsetX = 4;
    ComposeContext context;
    for (int value = 0; value <= 99; ++value) {
        const auto mode = StereoModeFromInt(value);
        if (!mode || *mode == StereoMode::TripleLeftRightLeft) continue;
        for (bool panorama : {false, true}) {
            pair.panorama = panorama;
            // Whatever the mode, a view holds either one composed display image or both display
            // halves.
            const ViewComposition v = ComposeView(pair, 50, *mode, ViewContext{}, context);
            EXPECT_TRUE(v.displayImage || (v.displayLeft && v.displayRight)) << value;
        }
    }
    // Mirrored and flipped halves; the adjustment view blends the two halves.
    pair.panorama = false;
    // At zoom 100 the plain side-by-side halves are the 60 x 48 aligned cuts, the reference for
    // the transformed views below.
    const ViewComposition plain = ComposeView(pair, 100, StereoMode::SideBySide, ViewContext{}, context);
    const ViewComposition mirrored = ComposeView(pair, 100, StereoMode::SideBySideMirrorRight, ViewContext{}, context);
    const int w = DibWidth(plain.displayRight);
    // SideBySideMirrorRight mirrors only the right half: its first column is the plain right
    // half's last, while the left half is unchanged.
    EXPECT_EQ(PixelAt(mirrored.displayRight, 0, 0), PixelAt(plain.displayRight, w - 1, 0));
    EXPECT_EQ(PixelAt(mirrored.displayLeft, 0, 0), PixelAt(plain.displayLeft, 0, 0));
    const ViewComposition flipped = ComposeView(pair, 100, StereoMode::OverUnderMirrorTop, ViewContext{}, context);
    // OverUnderMirrorTop turns the left half upside down: its row 0 is the plain left half's row
    // 47.
    EXPECT_EQ(PixelAt(flipped.displayLeft, 0, 0), PixelAt(plain.displayLeft, 0, 47));
    const ViewComposition blend = ComposeView(pair, 100, StereoMode::AdjustmentView, ViewContext{}, context);
    ASSERT_TRUE(blend.displayImage);
    // Each channel is halved before the two are added, so 1 and 1 give 0, not 1.
    const uint32_t a = PixelAt(plain.displayLeft, 3, 3), b = PixelAt(plain.displayRight, 3, 3);
    uint32_t expected = 0;
    for (int shift : {0, 8, 16}) expected |= (((a >> shift) & 255) / 2 + ((b >> shift) & 255) / 2) << shift;
    EXPECT_EQ(PixelAt(blend.displayImage, 3, 3), expected);
    // Half-width side by side shows each half at half width.
    const ViewComposition half = ComposeView(pair, 100, StereoMode::HalfWidthSideBySide, ViewContext{}, context);
    EXPECT_EQ(DibWidth(half.displayLeft), 30);  // 60 x (32 / 64)
}

// A tagged pair with file titles, which the view's title line reports with each image's size.
StereoPair MakePair(int w, int h) {
    StereoPair pair;
    pair.Left().image = Side(0, w, h);
    pair.Left().title = "a_l.bmp";
    pair.Right().image = Side(1, w, h);
    pair.Right().title = "a_r.bmp";
    return pair;
}

TEST(ComposeView, HalvesAtTheZoomWithTitleAndStatus) {
    StereoPair pair = MakePair(400, 300);
    pair.offsetX = 25;
    // ViewContext{1, 4, -1} shows as (2/4) in the title, the first value counted from 0, and -1
    // adds no slide-show interval.
    const ViewComposition v = ComposeView(pair, 50, StereoMode::SideBySide, ViewContext{1, 4, -1});
    ASSERT_TRUE(v.displayLeft);
    ASSERT_TRUE(v.displayRight);
    // Side by side is shown as two halves, so no single composed image is made.
    EXPECT_FALSE(v.displayImage);
    EXPECT_EQ(DibWidth(v.displayLeft), 187);  // 375 x 200 / 400
    EXPECT_EQ(DibHeight(v.displayLeft), 150);
    // The right half starts at right column 25: the positive offset is taken from the right image.
    EXPECT_EQ(PixelAt(v.displayRight, 0, 0), Tag(1, 25, 0));
    EXPECT_EQ(v.alignedWidth, 375);
    EXPECT_EQ(v.alignedHeight, 300);
    EXPECT_EQ(v.title, "Image Gauche(a_l.bmp [400 x 300]) Image Droite(a_r.bmp [400 x 300])  (2/4)  ");
    EXPECT_EQ(v.status[0], "Taille après align.[375 x 300]");
    // The alignment position shows the offset with its sign turned: offsetX 25 appears as x=-25.
    EXPECT_EQ(v.status[1], "Position d'alignement(x=-25 y=0)");
    EXPECT_EQ(v.status[2], "Taille image affichée[187 x 150]  Zoom(50 %)");
}

TEST(ComposeView, SingleImageTitleAndSlideShowSuffix) {
    StereoPair pair = MakePair(40, 30);
    const ViewComposition v = ComposeView(pair, 100, StereoMode::SingleImage, ViewContext{0, 1, 35});
    ASSERT_TRUE(v.displayImage);
    // ViewContext{0, 1, 35}: picture 1 of 1, and the value 35 appears in the title as 3,5 s.
    EXPECT_EQ(v.title, "Image(a_l.bmp [40 x 30]) (1/1)Intervalle diaporama 3,5 s.");
    EXPECT_TRUE(v.status[0].empty());
    pair.panorama = true;
    // With panorama set, a one-image mode still starts its title with Image and adds the panorama
    // note.
    EXPECT_EQ(ComposeView(pair, 100, StereoMode::LeftOnly, ViewContext{}).title.substr(0, 5), "Image");
    EXPECT_NE(ComposeView(pair, 100, StereoMode::LeftOnly, ViewContext{}).title.find("Mode Panorama"), std::string::npos);
}

TEST(ComposeView, ComposedModesNeverGetANegativeCut) {
    // A large stored offset at a small zoom: the display crop is limited by the display size.
    StereoPair pair = MakePair(400, 300);
    pair.offsetX = -1000;
    // An offset of -1000 is far larger than the 200-column display half, yet the left skip stops
    // at 190, so the composed image keeps 10 columns and the aligned width reports those 10.
    const ViewComposition v = ComposeView(pair, 50, StereoMode::LeftOnly, ViewContext{});
    ASSERT_TRUE(v.displayImage);
    EXPECT_EQ(DibWidth(v.displayLeft), 200);
    EXPECT_EQ(v.displayCrop.leftSkipX, 190);
    EXPECT_EQ(DibWidth(v.displayImage), 10);
    EXPECT_EQ(v.alignedWidth, 10);
    // Tiny images at any zoom give an image or nothing.
    StereoPair tiny = MakePair(3, 2);
    // A 3 x 2 pair with offsetX 7, larger than its width, over zooms 1 to 400: results are not
    // checked, only that composing returns.
    tiny.offsetX = 7;
    for (int zoom : {1, 10, 50, 100, 400})
        for (StereoMode mode : {StereoMode::SideBySide, StereoMode::LeftOnly, StereoMode::SingleImage})
            ComposeView(tiny, zoom, mode, ViewContext{});
}

TEST(RecomposeView, KeepsTheScaledImagesAndMatchesAFullComposition) {
    StereoPair pair = MakePair(64, 48);
    pair.offsetX = 4;
    ViewComposition v = ComposeView(pair, 50, StereoMode::RightOnly, ViewContext{});
    // Remembers where the scaled left half's pixels live before the offsets change.
    const uint8_t* keptLeft = DibBits(v.displayLeft);
    pair.offsetX = 10;
    pair.offsetY = -2;
    RecomposeView(pair, 50, StereoMode::RightOnly, ViewContext{}, v);
    // After RecomposeView with new offsets, the scaled left half still uses the same pixel buffer.
    EXPECT_EQ(DibBits(v.displayLeft), keptLeft);
    const ViewComposition fresh = ComposeView(pair, 50, StereoMode::RightOnly, ViewContext{});
    // The recomposed image, alignment status line and crop must match a fresh ComposeView byte for
    // byte.
    ASSERT_EQ(DibTotalSize(v.displayImage), DibTotalSize(fresh.displayImage));
    EXPECT_EQ(std::memcmp(v.displayImage.Data(), fresh.displayImage.Data(), DibTotalSize(fresh.displayImage)), 0);
    EXPECT_EQ(v.status[1], fresh.status[1]);
    EXPECT_EQ(v.displayCrop, fresh.displayCrop);
}

}  // namespace
}  // namespace orv

namespace orv {
namespace {

// The part of the view a window shows, made alone, is the same pixels as that part of the whole view:
// every mode that composes in parts, odd sizes, offsets either way, reducing and enlarging, with and
// without resampling, and the interlaced pictures alternating on the same rows and columns.
TEST(ComposeViewPart, SamePixelsAsThatPartOfTheWholeView) {
    StereoPair pair;
    // Different patterns for the two images on an odd 61 x 43 size, so a pixel taken from the
    // wrong image or place shows up.
    pair.Left().image = test::MakeImage(61, 43, [](int x, int y) { return uint32_t(x * 4 + (y * 5 << 8) + (x * y << 16)) & 0xFFFFFF; });
    pair.Right().image = test::MakeImage(61, 43, [](int x, int y) { return uint32_t(y * 3 + (x * 7 << 8) + 0x400000) & 0xFFFFFF; });
    ComposeContext context;
    // Compares part and whole with rows counted from the top: part row j meets whole row y0 + j,
    // and since PixelAt counts from the bottom these become h - 1 - j and H - 1 - (y0 + j). An
    // empty part fails.
    const auto same = [](const HDIB& part, const HDIB& whole, int x0, int y0) {
        const int w = DibWidth(part), h = DibHeight(part), H = DibHeight(whole);
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i)
                if (test::PixelAt(part, i, h - 1 - j) != test::PixelAt(whole, x0 + i, H - 1 - (y0 + j))) return false;
        return w > 0 && h > 0;
    };
    // Counts the modes compared, checked at the end against a minimum of 21.
    int composedInParts = 0;
    for (int value = 0; value <= 99; ++value) {
        const auto mode = StereoModeFromInt(value);
        // Only modes that ComposesInParts accepts are compared.
        if (!mode || !ComposesInParts(*mode)) continue;
        ++composedInParts;
        for (const auto& [dx, dy] : {std::pair{5, -3}, {-4, 6}})
            for (int zoom : {37, 100, 150})
                for (bool resample : {false, true}) {
                    pair.offsetX = dx;
                    pair.offsetY = dy;
                    ViewContext vc;
                    vc.resample = resample;
                    const ViewComposition whole = ComposeView(pair, zoom, *mode, vc, context);
                    // Window rectangles (x, y, w, h): one inside the view, one 1000 x 1000 far
                    // larger than it, which must be clipped, and one on the left edge.
                    for (const auto& [x, y, w, h] : {std::array{3, 3, 20, 9}, std::array{10, 0, 1000, 1000}, std::array{0, 5, 7, 7}}) {
                        const ViewComposition part = ComposeViewPart(ViewPairOf(pair), zoom, *mode, vc, context, x, y, w, h);
                        const std::string at = "mode " + std::to_string(value) + " zoom " + std::to_string(zoom) +
                                               " resample " + std::to_string(resample) + " part " + std::to_string(x);
                        // Part origins land on even columns and rows, so interlaced and
                        // checkerboard patterns keep the same phase as in the whole view.
                        EXPECT_EQ(part.partX % 2, 0) << at;
                        EXPECT_EQ(part.partY % 2, 0) << at;
                        const HDIB& reference = whole.displayImage ? whole.displayImage : whole.displayLeft;
                        // wholeWidth and wholeHeight give the full view's size: the composed
                        // image's, or the left half's for two-half modes.
                        EXPECT_EQ(part.wholeWidth, DibWidth(reference)) << at;
                        EXPECT_EQ(part.wholeHeight, DibHeight(reference)) << at;
                        if (whole.displayImage) {
                            EXPECT_TRUE(same(part.displayImage, whole.displayImage, part.partX, part.partY)) << at;
                        }
                        if (whole.displayLeft && !whole.displayImage) {
                            // Two-half modes place the right part at its own origin, partRightX
                            // and partRightY.
                            EXPECT_TRUE(same(part.displayLeft, whole.displayLeft, part.partX, part.partY)) << at;
                            EXPECT_TRUE(same(part.displayRight, whole.displayRight, part.partRightX, part.partRightY)) << at;
                        }
                    }
                }
    }
    EXPECT_GE(composedInParts, 21);  // all but the tilted Holoblade halves
    EXPECT_TRUE(ComposesInParts(StereoMode::SideBySideMirrorRight));
    EXPECT_TRUE(ComposesInParts(StereoMode::AdjustmentView));
    EXPECT_TRUE(ComposesInParts(StereoMode::Iz3d));
    EXPECT_TRUE(ComposesInParts(StereoMode::SharpLcd));
    EXPECT_FALSE(ComposesInParts(StereoMode::Holoblade));
}

}  // namespace
}  // namespace orv
