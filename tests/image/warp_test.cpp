/*
 * Tests for warp grids, which hold for each output pixel a source position as a pair of 32-bit
 * values in steps of 1/1024 pixel. Most tests build an identity grid, pass it through the
 * transforms (rotation, barrel, perspective, scaling, padding, composition) and check entries
 * against hand-worked positions, or apply the grid to an image with WarpApply. Others check that
 * two routes agree bit for bit: composed against chained calls, a computed identity against a
 * stored one, image functions against grid plus WarpApply, and block or band splits against a
 * whole run. SetParallelBands and SetWarpVectorKernels change global settings, so the tests that
 * change them set bands back to 0 and vector kernels back on afterwards.
 */
#include "image/warp.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <string>

#include "image/bmp.h"
#include "image/parallel.h"
#include "test_images.h"

namespace orv {
namespace {

using test::PixelAt;

// Entry (j, i) of the identity holds (j × 1024, i × 1024), so each output pixel reads its own
// source pixel.
WarpGrid Identity(int w, int h) {
    WarpGrid g = WarpGridCreate(w, h);
    WarpGridIdentity(g);
    return g;
}

// Each grid row interleaves x and y, so entry j sits at positions 2j and 2j + 1. Arguments are
// column first, then row.
std::pair<int32_t, int32_t> At(const WarpGrid& g, int j, int i) { return {g.Row(i)[2 * j], g.Row(i)[2 * j + 1]}; }

// Grids of different sizes never match. Otherwise rows are compared through Row(i), 8 bytes per
// entry for the two int32 values.
bool SameGrid(const WarpGrid& a, const WarpGrid& b) {
    if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
    for (int i = 0; i < a.Height(); ++i)
        if (std::memcmp(a.Row(i), b.Row(i), 8 * size_t(a.Width())) != 0) return false;
    return true;
}

// Compares the whole DIB, header and colour table included, so differing headers also count as a
// difference.
bool SameImage(const HDIB& a, const HDIB& b) {
    return DibTotalSize(a) == DibTotalSize(b) && std::memcmp(a.Data(), b.Data(), DibTotalSize(a)) == 0;
}

// A picture with smooth content and detail, so interpolation errors show.
HDIB Picture(int w, int h) {
    // Red is 7x + 3y, green x·y and blue x XOR y, each kept to 8 bits. For example, pixel (3, 2)
    // gives red 27, green 6 and blue 1, so 0x1B0601.
    return test::MakeImage(w, h, [](int x, int y) {
        return uint32_t((x * 7 + y * 3) & 255) << 16 | uint32_t((x * y) & 255) << 8 | uint32_t((x ^ y) & 255);
    });
}

TEST(WarpGrid, IdentityThroughRotationZeroIsUnchanged) {
    // 8200 columns: entries past 8192 pixels overflow 32-bit products in the sampling rule.
    for (auto [w, h] : {std::pair{7, 5}, std::pair{8200, 4}}) {
        // Each size runs once; 8200 is past the 8192-pixel point named above.
        const WarpGrid id = Identity(w, h);
        EXPECT_EQ(At(id, 3, 2), std::make_pair(3 * 1024, 2 * 1024));
        EXPECT_TRUE(SameGrid(WarpRotate(id, 0), id)) << w;
    }
    // A zero width and a width of 65536 both give no grid.
    EXPECT_FALSE(WarpGridCreate(0, 5));
    EXPECT_FALSE(WarpGridCreate(65536, 1));
}

TEST(WarpApply, IdentityReproducesTheWholeSource) {
    const HDIB src = Picture(31, 17);
    const HDIB out = WarpApply(Identity(31, 17), src, WarpSettings{});
    EXPECT_TRUE(SameImage(out, src));  // the last column and row too
    // WarpBounds reports inclusive edges, so a 31 × 17 source ends at 30, 16.
    EXPECT_EQ(WarpBounds(Identity(31, 17), src), (WarpRect{0, 0, 30, 16}));
}

TEST(WarpApply, InterpolatesWithTheProductTable) {
    // Two columns 200 and 100; a position halfway: T[100][128] + T[200][127] = 50 + 99.
    const HDIB src = test::MakeImage(2, 2, [](int x, int) { return x ? 0x646464u : 0xC8C8C8u; });
    // A one-entry grid: x = 512 is half a pixel, between columns 0 and 1 of row 0.
    WarpGrid g = WarpGridCreate(1, 1);
    g.Row(0)[0] = 512;
    g.Row(0)[1] = 0;
    const HDIB out = WarpApply(g, src, WarpSettings{});
    EXPECT_EQ(PixelAt(out, 0, 0), 0x959595u);  // 149
    // A negative x and x = 2048, the first column past a 2-wide source, both read nothing and come
    // out black.
    g.Row(0)[0] = -1;
    EXPECT_EQ(PixelAt(WarpApply(g, src, WarpSettings{}), 0, 0), 0u);
    g.Row(0)[0] = 2 * 1024;
    EXPECT_EQ(PixelAt(WarpApply(g, src, WarpSettings{}), 0, 0), 0u);
}

// Positive values leave the circle of radius m in place and pull points outside it inward.
// Negative values leave the corners in place.
TEST(WarpBarrel, KeepsTheCircleOrTheCorners) {
    const WarpGrid id = Identity(101, 81);  // cx = 50, cy = 40, m = 40
    EXPECT_TRUE(SameGrid(WarpBarrel(id, 0), id));

    const WarpGrid plus = WarpBarrel(id, 300);
    // On the circle of radius m: in place (to the grid's fixed-point rounding).
    const auto onCircle = At(plus, 50, 0);
    // Entry (50, 0) lies exactly m = 40 rows above the centre. The tolerance of 4 is 4/1024 of a
    // pixel.
    EXPECT_NEAR(onCircle.first, 50 * 1024, 4);
    EXPECT_NEAR(onCircle.second, 0, 4);
    // Farther out: read from closer to the centre.
    EXPECT_GT(At(plus, 100, 40).first, 1024 * 95);
    EXPECT_LT(At(plus, 100, 40).first, 1024 * 100);

    const WarpGrid minus = WarpBarrel(id, -300);
    // With -300 the corners (100, 80) and (0, 0) stay where they are.
    EXPECT_NEAR(At(minus, 100, 80).first, 100 * 1024, 4);
    EXPECT_NEAR(At(minus, 100, 80).second, 80 * 1024, 4);
    EXPECT_NEAR(At(minus, 0, 0).first, 0, 4);
    // The centre reads from farther out on a row through it.
    EXPECT_LT(At(minus, 75, 40).first, 75 * 1024);

    // Values from files are limited to +-900; a single pixel stays itself.
    EXPECT_TRUE(SameGrid(WarpBarrel(id, 5000), WarpBarrel(id, 900)));
    EXPECT_TRUE(SameGrid(WarpBarrel(id, -5000), WarpBarrel(id, -900)));
    // With one pixel the grid has nothing to bend.
    EXPECT_TRUE(SameGrid(WarpBarrel(Identity(1, 1), 300), Identity(1, 1)));
}

// Angles are in tenths of a degree (compare 50 × π / 1800 below), so 899 is 89.9° and anything
// larger behaves as 899.
TEST(WarpPerspective, AnglesAreClampedAndShortFocalLengthsAreSafe) {
    WarpSettings narrow;
    narrow.halfFov = 100;
    const WarpGrid id = Identity(64, 48);
    EXPECT_TRUE(SameGrid(WarpPerspectiveV(id, 1000, 0, 0, narrow), WarpPerspectiveV(id, 899, 0, 0, narrow)));
    EXPECT_TRUE(SameGrid(WarpPerspectiveH(id, -1000, 0, 0, 0, narrow), WarpPerspectiveH(id, -899, 0, 0, 0, narrow)));
    // No angle of view, a wide one and a very short focal length, each with a steep turn, in both
    // forms, with the largest canvas growth.
    for (int halfFov : {0, -5, 660, 900, 5000})
        for (int angle : {-899, -600, 600, 899})
            for (bool reverse : {false, true}) {
                WarpSettings s;
                s.halfFov = halfFov;
                s.reversePerspective = reverse;
                s.canvasGrowth = 20;
                const WarpGrid v = WarpPerspectiveV(id, angle, 0, 0, s);
                const WarpGrid h = WarpPerspectiveH(id, angle, 0, 0, 30, s);
                // The turn is limited so that the projection stays defined: a grid every time.
                ASSERT_TRUE(v) << halfFov << " " << angle;
                ASSERT_TRUE(h) << halfFov << " " << angle;
                // With canvas growth 20 the grid from WarpPerspectiveH holds three times the
                // source's 64 × 48 entries, while WarpPerspectiveV keeps the width of 64.
                EXPECT_EQ(h.Width() * h.Height(), 64 * 48 * 3);
                EXPECT_EQ(v.Width(), 64);
            }
}

// Applying the reverse form to the forward grid with the same angle gives back the identity to
// within 1.5 pixels. Only the central rows 40–119 and columns 50–149 are checked.
TEST(WarpPerspective, ReverseFormUndoesTheForwardTurn) {
    for (int angle : {-150, 200}) {
        WarpSettings s;
        const WarpGrid forward = WarpPerspectiveV(Identity(200, 160), angle, 0, 0, s);
        s.reversePerspective = true;
        const WarpGrid back = WarpPerspectiveV(forward, angle, 0, 0, s);
        ASSERT_TRUE(back);
        for (int i = 40; i < 120; i += 7)
            for (int j = 50; j < 150; j += 7) {
                EXPECT_NEAR(At(back, j, i).first / 1024.0, j, 1.5) << angle << " at " << j << "," << i;
                EXPECT_NEAR(At(back, j, i).second / 1024.0, i, 1.5) << angle << " at " << j << "," << i;
            }
    }
}

// Canvas growth 5 adds half the height, 100 rows becoming 150, split as 25 rows on each side.
// Reverse perspective widens instead.
TEST(WarpPerspectiveH, AngleZeroOnlyGrowsTheCanvas) {
    WarpSettings s;
    s.canvasGrowth = 5;
    const WarpGrid id = Identity(100, 100);
    const WarpGrid tall = WarpPerspectiveH(id, 0, 0, 0, 0, s);
    ASSERT_EQ(tall.Width(), 100);
    ASSERT_EQ(tall.Height(), 150);
    const HDIB src = Picture(100, 100);
    for (int i = 0; i < 150; ++i) {
        if (i >= 25 && i < 125) {
            // Rows 25–124 are the identity shifted by 25 rows. 800 bytes is 100 entries of 8
            // bytes.
            EXPECT_EQ(std::memcmp(tall.Row(i), id.Row(i - 25), 800), 0) << i;
        } else {
            for (int j = 0; j < 100; ++j) {
                const int32_t y = At(tall, j, i).second;
                // The added rows read rows below 0 or at 100 and beyond, which have no source, as
                // the out-of-range cases in the interpolation test show.
                ASSERT_TRUE(y < 0 || (y >> 10) >= 100) << j << "," << i;  // no source
            }
        }
    }
    // The first row with source is row 25, the same count from either end because the padding is
    // symmetric.
    EXPECT_EQ(WarpBounds(tall, src).top, 25);
    s.reversePerspective = true;
    const WarpGrid wide = WarpPerspectiveH(id, 0, 0, 0, 0, s);
    EXPECT_EQ(wide.Width(), 150);
    EXPECT_EQ(wide.Height(), 100);
    // In the widened grid, column 25 is the first real column, so it reads source column 0 of the
    // same row.
    EXPECT_EQ(At(wide, 25, 10), std::make_pair(0, 10 * 1024));
}

// The arguments run barrel, rotation, perspective V, perspective H, other side's H. Growth of 5
// turns 30 rows into 45 when either H turns, or when barrel and rotation both run, but not for
// barrel or rotation alone.
TEST(WarpCompose, DecisionTableAndCanvasGrowth) {
    WarpSettings s;
    s.canvasGrowth = 5;
    const WarpGrid id = Identity(40, 30);
    const WarpGrid plain = WarpCompose(id, 0, 0, 0, 0, 0, 0, 0, 0, s);
    EXPECT_EQ(plain.Height(), 30);
    EXPECT_TRUE(SameGrid(plain, id));
    EXPECT_EQ(WarpCompose(id, 0, 0, 0, 0, 25, 0, 0, 0, s).Height(), 45);    // the other side turns
    EXPECT_EQ(WarpCompose(id, 0, 0, 0, 30, 0, 0, 0, 0, s).Height(), 45);    // this side alone
    EXPECT_EQ(WarpCompose(id, 100, 0, 0, 0, 0, 0, 0, 0, s).Height(), 30);   // barrel alone
    EXPECT_EQ(WarpCompose(id, 100, 5, 0, 0, 0, 0, 0, 0, s).Height(), 45);   // barrel, rotation, growth
    EXPECT_EQ(WarpCompose(id, 0, 5, 0, 0, 0, 0, 0, 0, s).Height(), 30);     // rotation alone
    EXPECT_TRUE(SameGrid(WarpCompose(id, 0, 5, 0, 0, 0, 0, 0, 0, s), WarpRotate(id, 5)));
    EXPECT_TRUE(SameGrid(WarpCompose(id, 60, 0, 0, 0, 0, 0, 0, 0, s), WarpBarrel(id, 60)));
    const WarpGrid chain = WarpCompose(id, 60, 5, 10, 0, 0, 0, 0, 0, s);
    // The chain is barrel, then rotation, then V, then H. H is still applied at angle 0, so its
    // canvas growth is part of the composed result.
    const WarpGrid byHand = WarpPerspectiveH(WarpPerspectiveV(WarpRotate(WarpBarrel(id, 60), 5), 10, 0, 0, s), 0, 0, 0, 0, s);
    EXPECT_TRUE(SameGrid(chain, byHand));
}

TEST(WarpCompose, StartingFromTheIdentityNeedsNoIdentityGrid) {
    WarpSettings s;
    s.canvasGrowth = 4;
    const WarpGrid id = Identity(83, 61);
    const int chains[][5] = {{0, 0, 0, 0, 0}, {120, 0, 0, 0, 0}, {0, -45, 0, 0, 0}, {0, 0, 80, 0, 0},
                             {0, 0, 0, -60, 0}, {0, 0, 0, 0, 30}, {-200, 33, -70, 55, 0}};
    for (const auto& c : chains) {
        // Each chain, started from a stored identity or from the size alone, must give the same
        // grid bit for bit. Scaling is checked both down and up.
        const WarpGrid stored = WarpCompose(id, c[0], c[1], c[2], c[3], c[4], 0, 0, 17, s);
        const WarpGrid virtualId = WarpComposeFromIdentity(83, 61, c[0], c[1], c[2], c[3], c[4], 0, 0, 17, s);
        EXPECT_TRUE(SameGrid(stored, virtualId)) << c[0] << " " << c[1] << " " << c[2] << " " << c[3] << " " << c[4];
    }
    EXPECT_TRUE(SameGrid(WarpScale(id, 70, 50), WarpScaleFromIdentity(83, 61, 70, 50)));
    EXPECT_TRUE(SameGrid(WarpScale(id, 170, 150), WarpScaleFromIdentity(83, 61, 170, 150)));
}

TEST(WarpPad, CentresTheGridAmongNoSourceEntries) {
    // A 10 × 10 grid padded to 20 × 20 sits 5 entries in from each side. Source (0, 0) is at entry
    // (5, 5) and (9, 9) at (14, 14).
    const WarpGrid padded = WarpPad(Identity(10, 10), 20, 20);
    ASSERT_EQ(padded.Width(), 20);
    EXPECT_EQ(At(padded, 5, 5), std::make_pair(0, 0));
    EXPECT_EQ(At(padded, 14, 14), std::make_pair(9 * 1024, 9 * 1024));
    // Padded entries hold -20480 (-20 × 1024) in both coordinates. WarpApply gives them black.
    EXPECT_EQ(At(padded, 4, 5), std::make_pair(-20480, -20480));
    EXPECT_EQ(At(padded, 15, 19), std::make_pair(-20480, -20480));
    const HDIB out = WarpApply(padded, Picture(10, 10), WarpSettings{});
    EXPECT_EQ(PixelAt(out, 4, 5), 0u);
    EXPECT_EQ(PixelAt(out, 5, 5), PixelAt(Picture(10, 10), 0, 0));
    // A target smaller than the grid gives no grid.
    EXPECT_FALSE(WarpPad(Identity(10, 10), 9, 20));
}

TEST(WarpPad, ThenRotateNeverShowsPixelsFromElsewhere) {
    // Shrink to 90 %, pad back, rotate: along the seam no entry may blend a no-source entry into a
    // position inside the picture.
    const WarpGrid padded = WarpPad(WarpScale(Identity(100, 100), 90, 90), 100, 100);
    const WarpGrid turned = WarpRotate(padded, 50);
    const double angle = 50 * M_PI / 1800;
    int checked = 0;
    for (int i = 0; i < 100; ++i)
        for (int j = 0; j < 100; ++j) {
            const auto [x, y] = At(turned, j, i);
            // Entries without source are skipped. Only those that land inside the 100 × 100 source
            // are compared with the expected position.
            if (x < 0 || y < 0 || (x >> 10) >= 100 || (y >> 10) >= 100) continue;
            // Where the rotated output reads the padded grid, and what the shrunk grid holds there.
            const double px = 50 + std::cos(angle) * (j - 50) - std::sin(angle) * (i - 50);
            const double py = 50 + std::sin(angle) * (j - 50) + std::cos(angle) * (i - 50);
            EXPECT_NEAR(x / 1024.0, (px - 5) * 100 / 90, 2.5) << j << "," << i;
            EXPECT_NEAR(y / 1024.0, (py - 5) * 100 / 90, 2.5) << j << "," << i;
            ++checked;
        }
    // The check must cover a large part of the 10 000 entries, so that skipped entries cannot hide
    // a fault.
    EXPECT_GT(checked, 7000);
}

TEST(WarpBounds, RotatedGridsGiveAnUprightRectangleWithSourceEverywhere) {
    const HDIB src = Picture(120, 90);
    for (int angle : {-5, 5, 50, 300, -300}) {
        const WarpGrid g = WarpRotate(Identity(120, 90), angle);
        const WarpRect r = WarpBounds(g, src);
        ASSERT_LE(r.left, r.right) << angle;
        ASSERT_LE(r.top, r.bottom) << angle;
        // Small turns must keep more than 100 of the 120 columns; turns of ±30° must keep more
        // than 40.
        EXPECT_GT(r.right - r.left, angle == 300 || angle == -300 ? 40 : 100) << angle;
        for (int top = r.top; top <= r.bottom; ++top)
            for (int j = r.left; j <= r.right; ++j) {
                // WarpBounds counts rows from the top while grid row i counts from the other end,
                // so the row at `top` is grid row 89 - top.
                const auto [x, y] = At(g, j, 89 - top);
                ASSERT_TRUE(x >= 0 && (x >> 10) < 120 && y >= 0 && (y >> 10) < 90) << angle << " at " << j << "," << top;
            }
    }
}

TEST(WarpScale, StretchesTheWarpToAnotherSize) {
    const WarpGrid doubled = WarpScale(Identity(10, 8), 20, 16);
    ASSERT_EQ(doubled.Width(), 20);
    // Doubling makes output column j read source column j/2. Column 6 reads 3, and column 7 reads
    // 3.5, which is 3 × 1024 + 512.
    EXPECT_EQ(At(doubled, 6, 4), std::make_pair(3 * 1024, 2 * 1024));
    EXPECT_EQ(At(doubled, 7, 4), std::make_pair(3 * 1024 + 512, 2 * 1024));
    EXPECT_FALSE(WarpScale(Identity(10, 8), 0, 16));
}

TEST(PointRotate, QuarterTurnAboutTheCentre) {
    const HDIB image = DibCreate(100, 100, 24);
    // The angle is in tenths of a degree, so 900 is a quarter turn about the centre (50, 50). The
    // point (60, 50) goes to (50, 60).
    EXPECT_EQ(PointRotate(image, 900, 60, 50, 0), std::make_pair(50, 60));
    EXPECT_EQ(PointRotate(image, 0, 60, 50, 1000), std::make_pair(70, 50));
}

TEST(ImageWarps, MatchTheGridPathAndLeaveTheSourceAlone) {
    const HDIB src = Picture(61, 47);
    // A byte copy, to show afterwards that none of the image warps writes into its source.
    const HDIB before = DibDuplicate(src);
    const WarpSettings s;
    const WarpGrid id = Identity(61, 47);
    struct Case {
        const char* name;
        WarpGrid grid;
        HDIB image;
        bool blackBorder;
    };
    Case cases[] = {
        {"barrel", WarpBarrel(id, 250), ImageWarpBarrel(src, 250), false},
        {"rotate", WarpRotate(id, 77), ImageWarpRotate(src, 77, 0, 0, s), true},
        {"perspective V", WarpPerspectiveV(id, 120, 0, 0, s), ImageWarpPerspectiveV(src, 120, 0, 0, s), true},
        {"perspective H", WarpPerspectiveH(id, -90, 0, 0, 20, s), ImageWarpPerspectiveH(src, -90, 0, 0, 20, s), true},
    };
    for (Case& c : cases) {
        ASSERT_TRUE(c.image) << c.name;
        const HDIB viaGrid = WarpApply(c.grid, src, s);
        int compared = 0;
        for (int i = 0; i < c.grid.Height(); ++i)
            for (int j = 0; j < c.grid.Width(); ++j) {
                const auto [x, y] = At(c.grid, j, i);
                // Where the grid's own interpolation of the identity loses nothing, and (for the warps
                // that fade the border to black) away from the source's outermost pixels.
                const int lo = c.blackBorder ? 2 : 1;
                // Entries that read within lo pixels of the source's edge are skipped. lo is 1 for
                // barrel and 2 for the warps that fade the border to black.
                if ((x >> 10) < lo || (x >> 10) > 61 - 1 - lo || (y >> 10) < lo || (y >> 10) > 47 - 1 - lo) continue;
                ASSERT_EQ(PixelAt(c.image, j, i), PixelAt(viaGrid, j, i)) << c.name << " at " << j << "," << i;
                ++compared;
            }
        EXPECT_GT(compared, 1500) << c.name;
    }
    EXPECT_TRUE(SameImage(src, before));
    // The composed form runs the same members.
    EXPECT_TRUE(SameImage(ImageWarpCompose(src, 0, 77, 0, 0, 0, 0, 0, 0, s), cases[1].image));
}

TEST(Wallpaper, TiledUnlessABatchRuns) {
    const std::string dir = test::TempDir();
    const HDIB tile = test::MakeImage(2, 2, [](int x, int y) { return x == 0 && y == 1 ? 0xFF0000u : 0x00FF00u; });
    ASSERT_TRUE(BmpSave(nullptr, dir + "/wall.png", tile));  // any content: the loader decides
    int loads = 0;
    WarpSettings s;
    s.wallpaperFolder = dir;
    // The loader counts its calls, so the test can show the wallpaper file is read only when it is
    // needed.
    s.loadImage = [&](const std::string& path) {
        ++loads;
        return BmpLoad(path);
    };
    // Every entry gets x = -1, which has no source, so every output pixel comes from the
    // background.
    WarpGrid nowhere = WarpGridCreate(5, 3);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 5; ++j) nowhere.Row(i)[2 * j] = -1;
    const HDIB papered = WarpApply(nowhere, Picture(4, 4), s);
    EXPECT_EQ(loads, 1);
    // Top-left corner of the picture holds the tile's top-left pixel (red), tiled every 2 pixels.
    EXPECT_EQ(PixelAt(papered, 0, 2), 0xFF0000u);
    EXPECT_EQ(PixelAt(papered, 2, 2), 0xFF0000u);
    EXPECT_EQ(PixelAt(papered, 1, 2), 0x00FF00u);
    EXPECT_EQ(PixelAt(papered, 0, 1), 0x00FF00u);

    // While a batch runs, no wallpaper is loaded and no-source pixels stay black; the load count
    // stays at 1.
    s.batchRunning = true;
    EXPECT_EQ(PixelAt(WarpApply(nowhere, Picture(4, 4), s), 0, 2), 0u);
    EXPECT_EQ(loads, 1);

    HDIB image = Picture(4, 4);
    WarpSettings none;
    none.wallpaperFolder = dir + "/missing";
    // With no wallpaper to load, the fill reports failure and leaves the image as it was.
    EXPECT_FALSE(ImageFillBackground(image, none));
    EXPECT_EQ(PixelAt(image, 1, 1), PixelAt(Picture(4, 4), 1, 1));
}

TEST(ImageClearBorder, BlackensTheOutermostPixels) {
    HDIB image = test::MakeImage(4, 3, [](int, int) { return 0xFFFFFFu; });
    ImageClearBorder(image);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(PixelAt(image, x, y), (x == 0 || x == 3 || y == 0 || y == 2) ? 0u : 0xFFFFFFu);
}

TEST(Warps, BandsOnSeveralCoresChangeNothing) {
    const HDIB src = Picture(257, 131);
    WarpSettings s;
    s.canvasGrowth = 3;
    auto run = [&] {
        const WarpGrid g = WarpCompose(Identity(257, 131), 120, 33, -70, 55, 0, 0, 0, 12, s);
        return WarpApply(WarpPad(WarpScale(g, 200, 120), 260, 190), src, s);
    };
    // The grid and the image are built on one band and then on three, and must match byte for
    // byte. Bands go back to 0 because the setting is global.
    SetParallelBands(1);
    const HDIB one = run();
    SetParallelBands(3);
    const HDIB three = run();
    SetParallelBands(0);
    ASSERT_TRUE(one);
    EXPECT_TRUE(SameImage(one, three));
}

TEST(WarpChainApply, BlocksGiveWhatTheWholeGridsGive) {
    const std::string dir = test::TempDir();
    const HDIB tile = test::MakeImage(3, 2, [](int x, int y) { return 0x102030u * uint32_t(1 + x + 3 * y); });
    ASSERT_TRUE(BmpSave(nullptr, dir + "/wall.png", tile));
    struct Values {
        const char* name;
        WarpChain chain;
        int canvasGrowth = 0;
        bool reverse = false;
        int halfFov = 272;
        bool wallpaper = false;
    };
    const Values table[] = {
        {"neutral", {}},
        {"barrel", {.barrel = 250}},
        {"rotation", {.rotation = 77}},
        {"perspective V", {.perspectiveV = 120}},
        {"perspective H", {.perspectiveH = -90}},
        {"perspective shift", {.perspectiveH = 60, .shift = 40}},
        {"larger", {.size = 80}},
        {"smaller", {.size = -120}},
        {"all steps", {.barrel = -200, .rotation = 33, .perspectiveV = -70, .perspectiveH = 55, .shift = 12}},
        {"all steps, larger",
         {.size = 60, .barrel = 150, .rotation = -45, .perspectiveV = 90, .perspectiveH = -35, .shift = -20}},
        {"all steps, smaller",
         {.size = -90, .barrel = -300, .rotation = 120, .perspectiveV = -40, .perspectiveH = 80, .shift = 30}},
        {"reverse perspective", {.size = 40, .rotation = 20, .perspectiveV = 150, .perspectiveH = -120}, 0, true},
        {"canvas growth from the other side", {.otherPerspectiveH = 40}, 5},
        {"canvas growth, reverse", {.size = -50, .rotation = -15, .perspectiveH = 70}, 7, true},
        {"steep turns, short lens", {.barrel = 400, .rotation = 300, .perspectiveV = 700, .perspectiveH = -650}, 4,
         false, 660},
        {"steep turns, reverse", {.size = 100, .perspectiveV = -700, .perspectiveH = 650, .otherPerspectiveH = 10}, 0,
         true, 660},
        {"wallpaper behind a larger picture", {.size = 150, .rotation = 200}, 0, false, 272, true},
    };
    // Blocks of rows x columns, on `bands` forced bands of the cores (0: as the size decides).
    struct Split {
        int rows, columns, bands;
    };
    // Blocks as rows × columns with a forced band count, from 1 × 1 up to blocks larger than any
    // image here.
    const Split splits[] = {{1, 1, 0}, {7, 5, 3}, {1, 1000, 2}, {1000, 1000, 0}, {0, 0, 0}};
    // The sizes include 1 × 1 and 2 × 3, where blocks and tiles are larger than the picture.
    for (auto [w, h] : {std::pair{37, 23}, std::pair{101, 64}, std::pair{1, 1}, std::pair{2, 3}}) {
        const HDIB src = Picture(w, h);
        for (const Values& v : table) {
            WarpSettings s;
            s.canvasGrowth = v.canvasGrowth;
            s.reversePerspective = v.reverse;
            s.halfFov = v.halfFov;
            // A batch is marked as running in every case but the wallpaper one, so only that case
            // reads the tile.
            s.batchRunning = !v.wallpaper;
            if (v.wallpaper) {
                s.wallpaperFolder = dir;
                s.loadImage = [](const std::string& path) { return BmpLoad(path); };
            }
            // The reference blends one entry at a time; the blocks four at a time where they can.
            SetWarpVectorKernels(false);
            const WarpedImage grids = WarpChainApplyWithGrids(src, v.chain, s);
            SetWarpVectorKernels(true);
            for (const Split& split : splits) {
                SetParallelBands(split.bands);
                const WarpedImage blocks = WarpChainApply(src, v.chain, s, split.rows, split.columns);
                SetParallelBands(0);
                const std::string where = std::string(v.name) + " on " + std::to_string(w) + "x" + std::to_string(h) +
                                          " in blocks of " + std::to_string(split.rows) + "x" +
                                          std::to_string(split.columns);
                // Both paths must agree on whether an image comes out at all. When neither gives
                // one, there is nothing more to compare.
                ASSERT_EQ(static_cast<bool>(blocks.image), static_cast<bool>(grids.image)) << where;
                if (!grids.image) continue;
                EXPECT_TRUE(SameImage(blocks.image, grids.image)) << where;
                // The valid area reported by the block path must equal the one from the whole
                // grids.
                EXPECT_EQ(blocks.valid, grids.valid) << where;
            }
        }
    }
}

}  // namespace
}  // namespace orv

namespace orv {
namespace {

TEST(WarpChainWindow, GivesThePixelsOfTheWholeResultUnderTheWindow) {
    const HDIB src = Picture(61, 47);
    WarpSettings s;
    // Running as a batch keeps pixels without source black, so windows reaching past the picture
    // can expect 0.
    s.batchRunning = true;
    s.canvasGrowth = 3;
    const WarpChain chains[] = {
        {},
        {.size = 70, .barrel = 120, .rotation = 40, .perspectiveV = 60, .perspectiveH = -50, .shift = 9},
        {.size = -110, .rotation = -90, .perspectiveH = 80},
    };
    // Windows inside, across each edge, bigger than the picture, and beyond it.
    const std::array<int, 4> windows[] = {{10, 8, 20, 15}, {-5, -4, 12, 9}, {50, 40, 30, 20}, {-3, -3, 80, 70},
                                          {200, 5, 10, 10}};
    for (const WarpChain& chain : chains) {
        const WarpedImage whole = WarpChainApply(src, chain, s);
        ASSERT_TRUE(whole.image);
        const int w = DibWidth(whole.image), h = DibHeight(whole.image);
        // Each window is x, y, width and height in the whole result's pixel coordinates. x and y
        // may be negative or lie beyond the result.
        for (const auto& [x, y, ww, wh] : windows) {
            const HDIB window = WarpChainWindow(src, chain, s, x, y, ww, wh);
            ASSERT_TRUE(window);
            ASSERT_EQ(DibWidth(window), ww);
            ASSERT_EQ(DibHeight(window), wh);
            for (int j = 0; j < wh; ++j)
                for (int i = 0; i < ww; ++i) {
                    const bool inside = x + i >= 0 && x + i < w && y + j >= 0 && y + j < h;
                    // Pixels of the window outside the whole result must be black. Inside, they
                    // must equal the whole result at the shifted position.
                    const uint32_t expected = inside ? test::PixelAt(whole.image, x + i, y + j) : 0u;
                    ASSERT_EQ(test::PixelAt(window, i, j), expected)
                        << "window " << x << "," << y << " pixel " << i << "," << j;
                }
        }
    }
}

}  // namespace
}  // namespace orv
