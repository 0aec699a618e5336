/*
 * Tests the arrangement kernels: pair composers that take two 24-bit images and a SideCrop,
 * finishers that mirror or flip whole images or their halves, the iZ3D front and back panels
 * driven by Iz3dTables, the Holoblade tilt, and the viewer layouts. The first group compares each
 * fast kernel byte for byte with a slow reference written pixel by pixel, with the work split into
 * one band and into three through Bands; the rest check hand-worked pixels and sizes. SideCrop's
 * four values are right skip x, right skip y, left skip x and left skip y. The cut is the left
 * image less both skips, so the right image may be larger. Rows count from the bottom.
 */
#include "stereo/layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <vector>

#include "image/parallel.h"
#include "image/scale.h"
#include "image/warp.h"
#include "test_images.h"

namespace orv {
namespace {

using test::MakeImage;
using test::PixelAt;
using test::SetPixel;
using test::Tag;

// True when both images exist and their stored data, DibTotalSize bytes from Data(), match byte
// for byte.
bool SameImage(const HDIB& a, const HDIB& b) {
    return a && b && DibTotalSize(a) == DibTotalSize(b) && std::memcmp(a.Data(), b.Data(), DibTotalSize(a)) == 0;
}

// A random 24-bit image fixed by its seed, so each run sees the same pixels.
HDIB Noise(int w, int h, uint32_t seed) {
    std::mt19937 random(seed);
    return MakeImage(w, h, [&](int, int) { return uint32_t(random()) & 0xFFFFFF; });
}

// Equal but for the truncations of resampling through the product table (up to two steps).
bool Near(uint32_t a, uint32_t b) {
    // Allows up to 2 per channel: 0xC08040 against 0xBE7F42 passes, against 0xBD8040 fails with
    // red 3 apart.
    for (int s : {0, 8, 16})
        if (std::abs(int((a >> s) & 255) - int((b >> s) & 255)) > 2) return false;
    return true;
}

// A grey image whose row y (from the bottom) has the value grey(y).
HDIB RowGreys(int w, int h, const std::function<int(int)>& grey) {
    // Each row is one grey, copied into all three channels by * 0x010101.
    return MakeImage(w, h, [&](int, int y) { return uint32_t(grey(y)) * 0x010101; });
}

HDIB ColumnGreys(int w, int h, const std::function<int(int)>& grey) {
    return MakeImage(w, h, [&](int x, int) { return uint32_t(grey(x)) * 0x010101; });
}

// Restores the automatic split of ParallelRows when a test ends.
struct Bands {
    // Forces the band count for ParallelRows; the destructor puts back 0, so a failing test cannot
    // leave the split forced for later tests.
    explicit Bands(int n) { SetParallelBands(n); }
    ~Bands() { SetParallelBands(0); }
};

// ---- Plain references, one pixel at a time, as the arrangements are defined ----

struct RefCut {
    // Cut size is the left image's size less the skips on both sides, e.g. 257 - 250 - 6 = 1
    // column for crop {6, 0, 250, 0}.
    RefCut(const HDIB& left, const HDIB& right, const SideCrop& crop)
        : l(left), r(right), c(crop), w(DibWidth(left) - crop.leftSkipX - crop.rightSkipX),
          h(DibHeight(left) - crop.leftSkipY - crop.rightSkipY) {}
    // Pixel (x, y) of a side's cut is offset by that side's skips, at 3 bytes per pixel, so the
    // images must be 24-bit.
    const uint8_t* L(int x, int y) const { return DibRow(l, c.leftSkipY + y) + 3 * (c.leftSkipX + x); }
    const uint8_t* R(int x, int y) const { return DibRow(r, c.rightSkipY + y) + 3 * (c.rightSkipX + x); }
    // Held by reference: the images must outlive the RefCut.
    const HDIB& l;
    const HDIB& r;
    SideCrop c;
    int w, h;
};

uint8_t* At(HDIB& image, int x, int y) { return DibRow(image, y) + 3 * x; }
void Put(HDIB& out, int x, int y, const uint8_t* p) { std::memcpy(At(out, x, y), p, 3); }
void PutAverage(HDIB& out, int x, int y, const uint8_t* a, const uint8_t* b) {
    // Per-channel average truncated, e.g. 10 and 21 give 15.
    for (int k = 0; k < 3; ++k) At(out, x, y)[k] = uint8_t((a[k] + b[k]) / 2);
}

HDIB RefSideBySide(const RefCut& c) {
    HDIB out = DibCreate(2 * c.w, c.h, 24);
    for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < 2 * c.w; ++x) Put(out, x, y, x < c.w ? c.L(x, y) : c.R(x - c.w, y));
    return out;
}

HDIB RefOverUnder(const RefCut& c) {
    HDIB out = DibCreate(c.w, 2 * c.h, 24);
    for (int y = 0; y < 2 * c.h; ++y)
        for (int x = 0; x < c.w; ++x) Put(out, x, y, y >= c.h ? c.L(x, y - c.h) : c.R(x, y));
    return out;
}

// Three cuts across: left, right, then the left cut again.
HDIB RefLeftRightLeft(const RefCut& c) {
    HDIB out = DibCreate(3 * c.w, c.h, 24);
    for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x) {
            Put(out, x, y, c.L(x, y));
            Put(out, c.w + x, y, c.R(x, y));
            Put(out, 2 * c.w + x, y, c.L(x, y));
        }
    return out;
}

HDIB RefRowInterlace(const RefCut& c) {
    HDIB out = DibCreate(c.w, c.h, 24);
    const int H = c.h;
    // n is H - 3 rounded up to an even number and marks where the unaveraged tail starts: H = 4
    // and 5 give 2, H = 6 gives 4, H of 3 or less gives 0.
    const int n = H > 3 ? 2 * int(std::ceil((H - 3) / 2.0)) : 0;
    for (int x = 0; x < c.w; ++x) {
        // A single row has no neighbour to average with, so it is the left row unchanged.
        if (H == 1) {
            Put(out, x, 0, c.L(x, 0));
            continue;
        }
        // Even rows average left row k with k + 1, odd rows average right row k + 1 with k + 2, so
        // each row blends with the row above it in its own image.
        for (int k = 0; k < n; k += 2) {
            PutAverage(out, x, k, c.L(x, k), c.L(x, k + 1));
            PutAverage(out, x, k + 1, c.R(x, k + 1), c.R(x, k + 2));
        }
        // Row n still has a left row above it to average with, row n + 1 is the right row alone,
        // and when H - 3 is even a row n + 2 takes the left row alone; e.g. H = 5, n = 2 gives
        // avg(L2, L3), R3, L4.
        PutAverage(out, x, n, c.L(x, n), c.L(x, n + 1));
        Put(out, x, n + 1, c.R(x, n + 1));
        if (n == H - 3) Put(out, x, n + 2, c.L(x, n + 2));
    }
    return out;
}

// Column form of the row interlace with the images swapped: even columns from the right cut, odd
// columns from the left.
HDIB RefColumnInterlace(const RefCut& c) {
    HDIB out = DibCreate(c.w, c.h, 24);
    const int W = c.w;
    const int n = W > 3 ? 2 * int(std::ceil((W - 3) / 2.0)) : 0;
    for (int y = 0; y < c.h; ++y) {
        // A single column is the right cut's column unchanged.
        if (W == 1) {
            Put(out, 0, y, c.R(0, y));
            continue;
        }
        for (int k = 0; k < n; k += 2) {
            PutAverage(out, k, y, c.R(k, y), c.R(k + 1, y));
            PutAverage(out, k + 1, y, c.L(k + 1, y), c.L(k + 2, y));
        }
        PutAverage(out, n, y, c.R(n, y), c.R(n + 1, y));
        Put(out, n + 1, y, c.L(n + 1, y));
        if (n == W - 3) Put(out, n + 2, y, c.R(n + 2, y));
    }
    return out;
}

// Interleaves sub-pixels over column pairs (k, k + 1): column k takes blue and red from left
// column k and green from right column k - 2, and column k + 1 takes blue and red from right
// column k and green from left column k. An odd last column is never written.
HDIB RefSharpLcd(const RefCut& c) {
    HDIB out = DibCreate(c.w, c.h, 24);
    for (int y = 0; y < c.h; ++y)
        for (int k = 0; k + 1 < c.w; k += 2) {
            uint8_t* a = At(out, k, y);
            uint8_t* b = At(out, k + 1, y);
            a[0] = c.L(k, y)[0];
            // Right column k - 2 may lie up to two columns left of the right cut; when rightSkipX
            // + k - 2 is negative no source column exists there, and green is 0.
            a[1] = c.c.rightSkipX + k - 2 < 0 ? 0 : c.R(k - 2, y)[1];
            a[2] = c.L(k, y)[2];
            b[0] = c.R(k, y)[0];
            b[1] = c.L(k, y)[1];
            b[2] = c.R(k, y)[2];
        }
    return out;
}

// Checkerboard over 2 x 2 blocks, both rows of a block sampled from its lower cut row k: the lower
// row is left then right, the upper row right then left, the upper-left from right column j and
// the upper-right from left column j + 1.
HDIB RefDlpCheckerboard(const RefCut& c) {
    HDIB out = DibCreate(c.w, c.h, 24);
    const int W = c.w, H = c.h;
    for (int k = 0; k + 1 < H; k += 2) {
        int j = 0;
        for (; j + 1 < W; j += 2) {
            Put(out, j, k, c.L(j, k));
            Put(out, j + 1, k, c.R(j + 1, k));
            Put(out, j, k + 1, c.R(j, k));
            Put(out, j + 1, k + 1, c.L(j + 1, k));
        }
        // An odd last column: the left pixel below and the right pixel above, both from row k.
        if (j < W) {
            Put(out, j, k, c.L(j, k));
            Put(out, j, k + 1, c.R(j, k));
        }
    }
    // An odd last row has no partner, so it alternates left and right from its own row, starting
    // with left.
    if (H % 2 == 1)
        for (int j = 0; j < W; ++j) Put(out, j, H - 1, j % 2 == 0 ? c.L(j, H - 1) : c.R(j, H - 1));
    return out;
}

HDIB RefSingle(const RefCut& c, SingleSide side) {
    HDIB out = DibCreate(c.w, c.h, 24);
    for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x) Put(out, x, y, side == SingleSide::Left ? c.L(x, y) : c.R(x, y));
    return out;
}

HDIB RefBlend(const RefCut& c) {
    HDIB out = DibCreate(c.w, c.h, 24);
    for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x)
            for (int k = 0; k < 3; ++k) At(out, x, y)[k] = uint8_t((c.L(x, y)[k] >> 1) + (c.R(x, y)[k] >> 1));
    return out;
}

// Output column x takes input column column(x), output row y input row row(y).
HDIB RefRemap(const HDIB& in, const std::function<int(int)>& column, const std::function<int(int)>& row) {
    HDIB out = DibCreate(DibWidth(in), DibHeight(in), 24);
    for (int y = 0; y < DibHeight(in); ++y)
        for (int x = 0; x < DibWidth(in); ++x) Put(out, x, y, DibRow(in, row(y)) + 3 * column(x));
    return out;
}

// Reference iZ3D panels, one pixel at a time. The front takes each channel byte from the byte
// table at row 255 - right value and column left value. The back is one grey: the mean of the
// linear back values at column 256 + left, weighted by the linear front values, turned back into a
// byte by the output table.
HDIB RefIz3d(const HDIB& left, const HDIB& right, bool back, const Iz3dTables& t) {
    HDIB out = DibCreate(DibWidth(left), DibHeight(left), 24);
    for (int y = 0; y < DibHeight(left); ++y)
        for (int x = 0; x < DibWidth(left); ++x) {
            const uint8_t* L = DibRow(left, y) + 3 * x;
            const uint8_t* R = DibRow(right, y) + 3 * x;
            uint8_t* o = At(out, x, y);
            if (!back) {
                for (int k = 0; k < 3; ++k) o[k] = Iz3dBytesAt(t, 255 - R[k], L[k], k);
                continue;
            }
            // Products and sums are held in 64 bits, so the weighted sum cannot wrap.
            uint64_t vw = 0, ws = 0;
            for (int k = 0; k < 3; ++k) {
                const uint64_t w = Iz3dLinearAt(t, 255 - R[k], L[k], k);
                vw += uint64_t(Iz3dLinearAt(t, 255 - R[k], 256 + L[k], k)) * w;
                ws += w;
            }
            // With every weight 0 there is no mean to take, so the grey falls back to the plain
            // mean of the three linear values at row 0, column 511.
            const uint64_t g =
                ws > 0 ? vw / ws
                       : (uint64_t(Iz3dLinearAt(t, 0, 511, 0)) + Iz3dLinearAt(t, 0, 511, 1) + Iz3dLinearAt(t, 0, 511, 2)) / 3;
            // The same grey byte goes to all three channels.
            o[0] = o[1] = o[2] = Iz3dOutputAt(t, int(g));
        }
    return out;
}

// ---- The fast kernels against the references ----

TEST(LayoutKernels, MatchThePlainReferencesForAnyCutAndSplit) {
    // Odd sizes, the right image larger than the left, cuts that leave odd and even sizes and the
    // thinnest cuts (one, two and three rows or columns).
    const HDIB l = Noise(257, 131, 1), r = Noise(263, 140, 2);
    // Cuts run from the full 257 x 131 down to 1, 2 and 3 columns ({6, 0, 250, 0} to {4, 0, 250,
    // 0}) and 1, 2 and 3 rows ({0, 60, 0, 70} to {0, 58, 0, 70}), plus {250, 125, 5, 5} giving 2 x
    // 1 and {1, 3, 200, 120} giving 56 x 8.
    const SideCrop crops[] = {
        {0, 0, 0, 0},     {3, 2, 4, 1},     {1, 0, 0, 5},     {0, 7, 6, 0},     {2, 1, 5, 2},
        {6, 0, 250, 0},   {5, 0, 250, 0},   {4, 0, 250, 0},   {0, 60, 0, 70},   {0, 59, 0, 70},
        {0, 58, 0, 70},   {250, 125, 5, 5}, {1, 3, 200, 120},
    };
    using Composer = HDIB (*)(const HDIB&, const HDIB&, const SideCrop&);
    // Pairs a fast kernel with its reference, which reads through a RefCut rather than the raw
    // crop.
    struct Case {
        const char* name;
        Composer fast;
        std::function<HDIB(const RefCut&)> plain;
    };
    // The half forms are defined as the full side-by-side or over/under squeezed back to one cut's
    // size by ImageResize.
    const Case cases[] = {
        {"side by side", ComposeSideBySide, RefSideBySide},
        {"over/under", ComposeOverUnder, RefOverUnder},
        {"left-right-left", ComposeLeftRightLeft, RefLeftRightLeft},
        {"row interlace", ComposeRowInterlace, RefRowInterlace},
        {"column interlace", ComposeColumnInterlace, RefColumnInterlace},
        {"sharp lcd", ComposeSharpLcd, RefSharpLcd},
        {"dlp", ComposeDlpCheckerboard, RefDlpCheckerboard},
        {"blend", ComposeBlend, RefBlend},
        {"half side by side", ComposeHalfSideBySide,
         [](const RefCut& c) { return ImageResize(RefSideBySide(c), c.w, c.h); }},
        {"half over/under", ComposeHalfOverUnder,
         [](const RefCut& c) { return ImageResize(RefOverUnder(c), c.w, c.h); }},
    };
    // Every crop and kernel runs with the work split into one band and into three, and both must
    // give the same bytes.
    for (int bands : {1, 3}) {
        const Bands split(bands);
        for (const SideCrop& crop : crops) {
            const RefCut cut(l, r, crop);
            // Every crop leaves at least one row and one column, so the references always have
            // something to build.
            ASSERT_GE(cut.w, 1);
            ASSERT_GE(cut.h, 1);
            for (const Case& c : cases)
                EXPECT_TRUE(SameImage(c.fast(l, r, crop), c.plain(cut)))
                    << c.name << ", cut " << cut.w << " x " << cut.h << ", bands " << bands;
            // ComposeSingle takes a side argument, so it is checked outside the table, once for
            // each side.
            for (SingleSide side : {SingleSide::Left, SingleSide::Right})
                EXPECT_TRUE(SameImage(ComposeSingle(l, r, crop, side), RefSingle(cut, side)));
        }
    }
}

TEST(LayoutKernels, FinishersMatchTheirDefinitions) {
    for (int bands : {1, 3}) {
        const Bands split(bands);
        // Odd and even sizes, plus 1 x 1 and 3 x 2, where a half is 0 or 1 pixel wide.
        for (const auto& dims : {std::pair{257, 131}, std::pair{256, 130}, std::pair{1, 1}, std::pair{3, 2}}) {
            const int w = dims.first, h = dims.second;  // plain variables: lambdas below capture them
            const HDIB in = Noise(w, h, uint32_t(w * h));
            // Halves split at w / 2 and h / 2, so an odd middle column or row belongs to the
            // second half, e.g. w = 257 gives halves of 128 and 129.
            const int hw = w / 2, hh = h / 2;
            auto same = [](int v) { return v; };
            auto mirrorAll = [w](int x) { return w - 1 - x; };
            // Each lambda maps an output column to its source: mirrorLow reverses [0, hw),
            // mirrorHigh reverses [hw, w), mirrorBoth does both.
            auto mirrorLow = [hw](int x) { return x < hw ? hw - 1 - x : x; };
            auto mirrorHigh = [w, hw](int x) { return x < hw ? x : w - 1 - (x - hw); };
            auto mirrorBoth = [&](int x) { return x < hw ? hw - 1 - x : w - 1 - (x - hw); };
            auto flipAll = [h](int y) { return h - 1 - y; };
            auto flipLow = [hh](int y) { return y < hh ? hh - 1 - y : y; };
            auto flipHigh = [h, hh](int y) { return y < hh ? y : h - 1 - (y - hh); };
            auto flipBoth = [&](int y) { return y < hh ? hh - 1 - y : h - 1 - (y - hh); };
            const std::string size = std::to_string(w) + " x " + std::to_string(h);
            EXPECT_TRUE(SameImage(MirrorImage(in), RefRemap(in, mirrorAll, same))) << size;
            EXPECT_TRUE(SameImage(FlipImage(in), RefRemap(in, same, flipAll))) << size;
            EXPECT_TRUE(SameImage(MirrorLeftHalf(in), RefRemap(in, mirrorLow, same))) << size;
            EXPECT_TRUE(SameImage(MirrorRightHalf(in), RefRemap(in, mirrorHigh, same))) << size;
            EXPECT_TRUE(SameImage(MirrorBothHalves(in), RefRemap(in, mirrorBoth, same))) << size;
            EXPECT_TRUE(SameImage(FlipLowerHalf(in), RefRemap(in, same, flipLow))) << size;
            EXPECT_TRUE(SameImage(FlipUpperHalf(in), RefRemap(in, same, flipHigh))) << size;
            EXPECT_TRUE(SameImage(FlipBothHalves(in), RefRemap(in, same, flipBoth))) << size;
            // CopyImage must reproduce the input exactly.
            EXPECT_TRUE(SameImage(CopyImage(in), in));
        }
    }
}

TEST(LayoutKernels, Iz3dPanelsMatchTheirDefinitions) {
    const Iz3dTables& t = Iz3dTablesInstance();
    const HDIB l = Noise(129, 37, 5), r = Noise(129, 37, 6);
    for (int bands : {1, 3}) {
        const Bands split(bands);
        // Both panels must match the references under either band split.
        EXPECT_TRUE(SameImage(Iz3dFront(l, r, t), RefIz3d(l, r, false, t)));
        EXPECT_TRUE(SameImage(Iz3dBack(l, r, t), RefIz3d(l, r, true, t)));
        // Halves of a composed image; an odd last column is left alone.
        const HDIB composed = Noise(259, 37, 7);
        // Iz3dHalves treats the two halves of a composed image as the left and right images,
        // writing the front panel into the first 129 columns and the back panel into the next 129.
        const HDIB halves = Iz3dHalves(composed, t);
        ASSERT_TRUE(halves);
        // Splits the 259-column image by hand into two halves of 259 / 2 = 129 columns.
        HDIB a = DibCreate(129, 37, 24), b = DibCreate(129, 37, 24);
        for (int y = 0; y < 37; ++y) {
            std::memcpy(DibRow(a, y), DibRow(composed, y), 3 * 129);
            std::memcpy(DibRow(b, y), DibRow(composed, y) + 3 * 129, 3 * 129);
        }
        const HDIB front = RefIz3d(a, b, false, t), back = RefIz3d(a, b, true, t);
        for (int y = 0; y < 37; ++y) {
            EXPECT_EQ(std::memcmp(DibRow(halves, y), DibRow(front, y), 3 * 129), 0);
            EXPECT_EQ(std::memcmp(DibRow(halves, y) + 3 * 129, DibRow(back, y), 3 * 129), 0);
            // Column 258, left over by the odd width, keeps its input pixel.
            EXPECT_EQ(PixelAt(halves, 258, y), PixelAt(composed, 258, y));
        }
    }
}

// ---- Pair arrangements by hand ----

TEST(Layout, SideBySideOverUnderAndLeftRightLeftPlaceTheCuts) {
    const HDIB l = MakeImage(100, 50, [](int x, int y) { return Tag(0, x, y); });
    const HDIB r = MakeImage(100, 50, [](int x, int y) { return Tag(1, x, y); });
    const HDIB sbs = ComposeSideBySide(l, r, SideCrop{});
    ASSERT_EQ(DibWidth(sbs), 200);
    ASSERT_EQ(DibHeight(sbs), 50);
    EXPECT_EQ(PixelAt(sbs, 0, 0), Tag(0, 0, 0));
    EXPECT_EQ(PixelAt(sbs, 99, 49), Tag(0, 99, 49));
    // The right image starts at column 100, right after the 100 left columns.
    EXPECT_EQ(PixelAt(sbs, 100, 0), Tag(1, 0, 0));
    EXPECT_EQ(PixelAt(sbs, 199, 49), Tag(1, 99, 49));

    // Left-right-left with a cut: 3 x 95 columns.
    const SideCrop crop{3, 1, 2, 0};
    const HDIB lrl = ComposeLeftRightLeft(l, r, crop);
    ASSERT_EQ(DibWidth(lrl), 285);
    ASSERT_EQ(DibHeight(lrl), 49);
    // Crop {3, 1, 2, 0}: the left cut skips 2 columns, the right cut 3 columns and 1 row, so the
    // left copy starts at left (2, 0) and the right copy at right (3, 1).
    EXPECT_EQ(PixelAt(lrl, 0, 0), Tag(0, 2, 0));
    EXPECT_EQ(PixelAt(lrl, 95, 0), Tag(1, 3, 1));
    EXPECT_EQ(PixelAt(lrl, 190, 48), Tag(0, 2, 48));
    // The third copy is the left cut again: its last column is left column 2 + 94 = 96.
    EXPECT_EQ(PixelAt(lrl, 284, 48), Tag(0, 96, 48));
}

TEST(Layout, OutputsBeyond65535PixelsAreRefused) {
    const HDIB l = DibCreate(32768, 1, 24), r = DibCreate(32768, 1, 24);
    // 2 x 32768 = 65536 columns is one too many, while cutting one column gives 65534, which
    // passes.
    EXPECT_FALSE(ComposeSideBySide(l, r, SideCrop{}));
    EXPECT_FALSE(ComposeHalfSideBySide(l, r, SideCrop{}));
    EXPECT_TRUE(ComposeSideBySide(l, r, SideCrop{0, 0, 1, 0}));  // 2 x 32767
    const HDIB l3 = DibCreate(21846, 1, 24), r3 = DibCreate(21846, 1, 24);
    // 3 x 21846 = 65538 is refused and 3 x 21845 = 65535 accepted, so 65535 columns is the largest
    // width allowed.
    EXPECT_FALSE(ComposeLeftRightLeft(l3, r3, SideCrop{}));
    EXPECT_TRUE(ComposeLeftRightLeft(l3, r3, SideCrop{1, 0, 0, 0}));  // 3 x 21845
    const HDIB tall = DibCreate(1, 32768, 24), tallR = DibCreate(1, 32768, 24);
    // Heights share the limit: 2 x 32768 rows is refused.
    EXPECT_FALSE(ComposeOverUnder(tall, tallR, SideCrop{}));
}

TEST(Layout, BadInputsGiveNothing) {
    const HDIB l = Noise(20, 10, 1), r = Noise(20, 10, 2), narrow = Noise(19, 10, 3);
    const HDIB grey = DibCreate(20, 10, 8);
    using Composer = HDIB (*)(const HDIB&, const HDIB&, const SideCrop&);
    // Each pair kernel must refuse a missing image on either side, a narrower right image, an
    // 8-bit image, a crop that leaves no width and a negative skip.
    for (Composer f : {ComposeSideBySide, ComposeOverUnder, ComposeHalfSideBySide, ComposeHalfOverUnder,
                       ComposeLeftRightLeft, ComposeRowInterlace, ComposeColumnInterlace, ComposeSharpLcd,
                       ComposeDlpCheckerboard, ComposeBlend}) {
        EXPECT_TRUE(f(l, r, SideCrop{}));
        EXPECT_FALSE(f(l, HDIB(), SideCrop{}));
        EXPECT_FALSE(f(HDIB(), r, SideCrop{}));
        EXPECT_FALSE(f(l, narrow, SideCrop{}));
        EXPECT_FALSE(f(l, grey, SideCrop{}));
        EXPECT_FALSE(f(l, r, SideCrop{10, 0, 10, 0}));  // nothing left of the width
        EXPECT_FALSE(f(l, r, SideCrop{-1, 0, 0, 0}));
    }
    const Iz3dTables& t = Iz3dTablesInstance();
    EXPECT_FALSE(Iz3dFront(l, narrow, t));
    EXPECT_FALSE(Iz3dBack(l, HDIB(), t));
    // A width of 1 leaves halves of 0 columns, so Iz3dHalves gives nothing.
    EXPECT_FALSE(Iz3dHalves(Noise(1, 5, 4), t));
    for (auto f : {MirrorImage, FlipImage, MirrorRightHalf, FlipBothHalves}) EXPECT_FALSE(f(HDIB()));
}

TEST(Layout, HalfSizeFormsKeepOneImagesSize) {
    // Left black, right white: each half of the result comes from its own image.
    const HDIB l = MakeImage(640, 480, [](int, int) { return 0u; });
    const HDIB r = MakeImage(640, 480, [](int, int) { return 0xFFFFFFu; });
    const HDIB half = ComposeHalfSideBySide(l, r, SideCrop{});
    ASSERT_EQ(DibWidth(half), 640);
    ASSERT_EQ(DibHeight(half), 480);
    // The checks stay clear of the join at column 320, where resampling may blend the halves; blue
    // within 1 of white counts as white.
    EXPECT_EQ(PixelAt(half, 0, 0), 0u);
    EXPECT_EQ(PixelAt(half, 318, 240), 0u);
    EXPECT_GE(PixelAt(half, 321, 240) & 0xFF, 0xFEu);
    const HDIB ou = ComposeHalfOverUnder(l, r, SideCrop{});
    ASSERT_EQ(DibWidth(ou), 640);
    ASSERT_EQ(DibHeight(ou), 480);
    EXPECT_EQ(PixelAt(ou, 5, 479), 0u);        // top: the left image
    EXPECT_GE(PixelAt(ou, 5, 0) & 0xFF, 0xFEu);  // bottom: the right image
}

// Rows (columns) of the interlaces by cut size: which image, which row (column), and whether
// averaged with the next one. Left rows (columns) are 10 + 11 i, right ones 101 + 11 i, so that
// averages round down.
struct Source {
    int side;  // 0 left, 1 right
    // The row or column of the cut the output takes.
    int index;
    // Whether it is averaged with index + 1 of the same image.
    bool averaged;
};

// Greys 11 apart make any two neighbours sum to an odd number, e.g. left rows 0 and 1: (10 + 21) /
// 2 = 15.
int Grey(int side, int index) { return (side == 0 ? 10 : 101) + 11 * index; }
int SourceGrey(const Source& s) {
    return s.averaged ? (Grey(s.side, s.index) + Grey(s.side, s.index + 1)) / 2 : Grey(s.side, s.index);
}

TEST(Layout, RowInterlaceRowsByHeight) {
    // For cut heights 1 to 6, where each output row comes from, bottom row first; these cover
    // every tail RefRowInterlace handles.
    const std::vector<std::pair<int, std::vector<Source>>> table = {
        {1, {{0, 0, false}}},
        {2, {{0, 0, true}, {1, 1, false}}},
        {3, {{0, 0, true}, {1, 1, false}, {0, 2, false}}},
        {4, {{0, 0, true}, {1, 1, true}, {0, 2, true}, {1, 3, false}}},
        {5, {{0, 0, true}, {1, 1, true}, {0, 2, true}, {1, 3, false}, {0, 4, false}}},
        {6, {{0, 0, true}, {1, 1, true}, {0, 2, true}, {1, 3, true}, {0, 4, true}, {1, 5, false}}},
    };
    for (const auto& [height, rows] : table) {
        // Both cut one row from the bottom and one from the top.
        const HDIB l = RowGreys(3, height + 2, [](int y) { return std::max(0, Grey(0, y - 1)); });
        const HDIB r = RowGreys(3, height + 2, [](int y) { return std::max(0, Grey(1, y - 1)); });
        // After skipping one row at each end, cut row i holds Grey(side, i) in both images.
        const HDIB out = ComposeRowInterlace(l, r, SideCrop{0, 1, 0, 1});
        ASSERT_TRUE(out) << height;
        ASSERT_EQ(DibHeight(out), height);
        for (int y = 0; y < height; ++y)
            EXPECT_EQ(PixelAt(out, 2, y), uint32_t(SourceGrey(rows[size_t(y)])) * 0x010101)
                << "height " << height << " row " << y;
    }
}

TEST(Layout, ColumnInterlaceColumnsByWidth) {
    // Even columns from the right image, odd from the left; 10 columns is the narrowest cut the
    // offsets allow.
    const std::vector<std::pair<int, std::vector<Source>>> table = {
        {1, {{1, 0, false}}},
        {2, {{1, 0, true}, {0, 1, false}}},
        {3, {{1, 0, true}, {0, 1, false}, {1, 2, false}}},
        {10,
         {{1, 0, true}, {0, 1, true}, {1, 2, true}, {0, 3, true}, {1, 4, true}, {0, 5, true}, {1, 6, true},
          {0, 7, true}, {1, 8, true}, {0, 9, false}}},
    };
    for (const auto& [width, columns] : table) {
        // The left image cut by 3 columns on the left, the right image by 3 on the right.
        const HDIB l = ColumnGreys(width + 3, 2, [](int x) { return std::max(0, Grey(0, x - 3)); });
        const HDIB r = ColumnGreys(width + 3, 2, [](int x) { return Grey(1, x); });
        // leftSkipX 3 lines left column x + 3 up with cut column x, so both cuts hold Grey(side,
        // x) in column x.
        const HDIB out = ComposeColumnInterlace(l, r, SideCrop{0, 0, 3, 0});
        ASSERT_TRUE(out) << width;
        ASSERT_EQ(DibWidth(out), width);
        for (int x = 0; x < width; ++x)
            for (int y = 0; y < 2; ++y)
                EXPECT_EQ(PixelAt(out, x, y), uint32_t(SourceGrey(columns[size_t(x)])) * 0x010101)
                    << "width " << width << " column " << x;
    }
}

TEST(Layout, SharpLcdInterleavesSubPixels) {
    // Left column c is (blue, green, red) = (10c + 1, 10c + 2, 10c + 3), right column c 100 more.
    // The cut is always 5 columns; its odd last column stays black.
    auto rgb = [](int b, int g, int r) { return uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b); };
    const HDIB l = MakeImage(7, 3, [&](int x, int) { return rgb(10 * x + 1, 10 * x + 2, 10 * x + 3); });
    const HDIB r = MakeImage(7, 3, [&](int x, int) { return rgb(10 * x + 101, 10 * x + 102, 10 * x + 103); });
    const struct {
        int rightSkipX;
        uint32_t pixels[5];
    } table[] = {
        // No right column left of the cut: the first green is 0.
        {0, {rgb(21, 0, 23), rgb(101, 22, 103), rgb(41, 102, 43), rgb(121, 42, 123), 0}},
        {1, {rgb(11, 0, 13), rgb(111, 12, 113), rgb(31, 112, 33), rgb(131, 32, 133), 0}},
        // Two right columns left of the cut: the first green comes from right column 0.
        {2, {rgb(1, 102, 3), rgb(121, 2, 123), rgb(21, 122, 23), rgb(141, 22, 143), 0}},
    };
    // E.g. skip 0: column 0 is left column 2 (blue 21, red 23) with no green, and column 1 is
    // right column 0 (101, 103) with green 22 from left column 2.
    for (const auto& c : table) {
        // SideCrop {rightSkipX, 0, 2 - rightSkipX, 0} cuts 7 - 2 = 5 columns, the left cut
        // starting at left column 2 - rightSkipX.
        const HDIB out = ComposeSharpLcd(l, r, SideCrop{c.rightSkipX, 0, 2 - c.rightSkipX, 0});
        ASSERT_TRUE(out);
        ASSERT_EQ(DibWidth(out), 5);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x)
                EXPECT_EQ(PixelAt(out, x, y), c.pixels[x]) << "skip " << c.rightSkipX << " column " << x;
    }
}

TEST(Layout, DlpCheckerboardSamplesRowPairsFromTheirLowerRow) {
    const HDIB l = MakeImage(5, 5, [](int x, int y) { return Tag(0, x, y); });
    const HDIB r = MakeImage(5, 5, [](int x, int y) { return Tag(1, x, y); });
    // 4 x 2: both rows from source row 0.
    const HDIB even = ComposeDlpCheckerboard(l, r, SideCrop{0, 0, 1, 3});
    ASSERT_TRUE(even);
    // Crop {0, 0, 1, 3} starts the right cut at (0, 0) and the left at (1, 3); row 0 runs left,
    // right and row 1 right, left, all from cut row 0.
    const uint32_t evenRows[2][4] = {{Tag(0, 1, 3), Tag(1, 1, 0), Tag(0, 3, 3), Tag(1, 3, 0)},
                                     {Tag(1, 0, 0), Tag(0, 2, 3), Tag(1, 2, 0), Tag(0, 4, 3)}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(PixelAt(even, x, y), evenRows[y][x]) << x << "," << y;
    // 3 x 3: odd width and height; the last row from its own row.
    const HDIB odd = ComposeDlpCheckerboard(l, r, SideCrop{0, 0, 2, 2});
    ASSERT_TRUE(odd);
    // Crop {0, 0, 2, 2} starts the left cut at (2, 2); the last row alternates left (2, 4), right
    // (1, 2), left (4, 4) from its own cut row.
    const uint32_t oddRows[3][3] = {{Tag(0, 2, 2), Tag(1, 1, 0), Tag(0, 4, 2)},
                                    {Tag(1, 0, 0), Tag(0, 3, 2), Tag(1, 2, 0)},
                                    {Tag(0, 2, 4), Tag(1, 1, 2), Tag(0, 4, 4)}};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) EXPECT_EQ(PixelAt(odd, x, y), oddRows[y][x]) << x << "," << y;
}

TEST(Layout, BlendHalvesEachSideBeforeAdding) {
    const struct {
        uint32_t left, right, blend;
    } table[] = {{0xFFFFFF, 0xFFFFFF, 0xFEFEFE}, {0x010101, 0x010101, 0}, {0xC80001, 0x650003, 0x960001}};
    // For 0xC80001 and 0x650003, blue is (1 >> 1) + (3 >> 1) = 1 where a plain average gives 2,
    // and red is 100 + 50 = 150 = 0x96.
    for (const auto& c : table) {
        const HDIB l = MakeImage(9, 2, [&](int, int) { return c.left; });
        const HDIB r = MakeImage(9, 2, [&](int, int) { return c.right; });
        const HDIB out = ComposeBlend(l, r, SideCrop{});
        ASSERT_TRUE(out);
        for (int x = 0; x < 9; ++x) EXPECT_EQ(PixelAt(out, x, 1), c.blend) << std::hex << c.left;
    }
}

TEST(Layout, FinishersOnOddHalves) {
    // Wc = 5 and Hc = 5: halves of 2, the middle column (row) goes with the second part.
    const HDIB in = MakeImage(5, 5, [](int x, int y) { return Tag(0, x, y); });
    // Each entry gives, for output columns and rows 0..4, the source column and row they must
    // show.
    const struct {
        HDIB (*finish)(const HDIB&);
        int columns[5];
        int rows[5];
    } table[] = {
        {MirrorRightHalf, {0, 1, 4, 3, 2}, {0, 1, 2, 3, 4}}, {MirrorLeftHalf, {1, 0, 2, 3, 4}, {0, 1, 2, 3, 4}},
        {MirrorBothHalves, {1, 0, 4, 3, 2}, {0, 1, 2, 3, 4}}, {FlipLowerHalf, {0, 1, 2, 3, 4}, {1, 0, 2, 3, 4}},
        {FlipUpperHalf, {0, 1, 2, 3, 4}, {0, 1, 4, 3, 2}},    {FlipBothHalves, {0, 1, 2, 3, 4}, {1, 0, 4, 3, 2}},
        {MirrorImage, {4, 3, 2, 1, 0}, {0, 1, 2, 3, 4}},      {FlipImage, {0, 1, 2, 3, 4}, {4, 3, 2, 1, 0}},
    };
    for (size_t i = 0; i < std::size(table); ++i) {
        const HDIB out = table[i].finish(in);
        ASSERT_TRUE(out);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 5; ++x)
                EXPECT_EQ(PixelAt(out, x, y), Tag(0, table[i].columns[x], table[i].rows[y])) << i;
    }
}

TEST(Layout, FlipUpperHalfOfOverUnderTurnsOnlyTheLeftImage) {
    const HDIB l = MakeImage(6, 4, [](int x, int y) { return Tag(0, x, y); });
    const HDIB r = MakeImage(6, 4, [](int x, int y) { return Tag(1, x, y); });
    // Over/under of two 6 x 4 images is 6 x 8 with the left image in rows 4..7; flipping the upper
    // half reverses only those rows.
    const HDIB out = FlipUpperHalf(ComposeOverUnder(l, r, SideCrop{}));
    ASSERT_TRUE(out);
    for (int y = 0; y < 4; ++y) {
        EXPECT_EQ(PixelAt(out, 2, y), Tag(1, 2, y));              // right image below, unchanged
        EXPECT_EQ(PixelAt(out, 2, 4 + y), Tag(0, 2, 3 - y));      // left image above, upside down
    }
}

// ---- iZ3D ----

uint16_t Linear(int b) { return uint16_t(std::floor(32640 * std::pow(b / 255.0, 2.2) + 0.5)); }
// Linear and Output redo the two conversions with a 2.2 power curve and rounding, so the linear
// and output tables can be checked against the byte table.
uint8_t Output(int i) { return uint8_t(std::floor(255 * std::pow(i / 32640.0, 1 / 2.2) + 0.5)); }

TEST(Iz3d, TheKnownEntriesHoldExactly) {
    const Iz3dTables& t = Iz3dTablesInstance();
    // Iz3dTablesInstance hands back the same object on each call.
    EXPECT_EQ(&t, &Iz3dTablesInstance());
    const struct {
        int row, column, blue, green, red;
    } known[] = {
        {0, 0, 163, 170, 171},   {0, 128, 202, 198, 198}, {0, 255, 255, 255, 255}, {0, 256, 254, 254, 254},
        {0, 384, 206, 219, 220}, {0, 511, 163, 170, 171}, {128, 0, 82, 85, 86},    {128, 128, 127, 128, 128},
        {128, 255, 182, 196, 196}, {128, 256, 254, 254, 254}, {128, 384, 162, 169, 170}, {128, 511, 114, 110, 111},
        {255, 0, 1, 1, 1},       {255, 128, 83, 86, 85},  {255, 255, 151, 168, 167}, {255, 256, 163, 170, 171},
        {255, 384, 1, 1, 1},     {255, 511, 1, 1, 1},
    };
    // Entries at rows 0, 128 and 255 across both halves of the columns must hold exactly, and the
    // linear table must equal the byte table passed through Linear.
    for (const auto& k : known) {
        EXPECT_EQ(Iz3dBytesAt(t, k.row, k.column, 0), k.blue) << k.row << "," << k.column;
        EXPECT_EQ(Iz3dBytesAt(t, k.row, k.column, 1), k.green) << k.row << "," << k.column;
        EXPECT_EQ(Iz3dBytesAt(t, k.row, k.column, 2), k.red) << k.row << "," << k.column;
        for (int ch = 0; ch < 3; ++ch)
            EXPECT_EQ(Iz3dLinearAt(t, k.row, k.column, ch), Linear(Iz3dBytesAt(t, k.row, k.column, ch)));
    }
    // The output table maps 0 to 0, 32640 to 255 and the midpoint as Output computes it.
    EXPECT_EQ(Iz3dOutputAt(t, 0), 0);
    EXPECT_EQ(Iz3dOutputAt(t, 32640), 255);
    EXPECT_EQ(Iz3dOutputAt(t, 16320), Output(16320));
}

TEST(Iz3d, TheTableVariesSmoothlyBetweenKnownEntries) {
    // No jumps between neighbours: a smooth surface through the knots, not steps.
    const Iz3dTables& t = Iz3dTablesInstance();
    int largest = 0;
    for (int r = 0; r < 256; ++r)
        for (int c = 0; c < 512; ++c)
            for (int ch = 0; ch < 3; ++ch) {
                // Columns 255 to 256 cross from the front half of the table to the back half,
                // where no smoothness is asked, so that step is skipped.
                if (c % 256 != 255) largest = std::max(largest, std::abs(Iz3dBytesAt(t, r, c + 1, ch) - Iz3dBytesAt(t, r, c, ch)));
                if (r < 255) largest = std::max(largest, std::abs(Iz3dBytesAt(t, r + 1, c, ch) - Iz3dBytesAt(t, r, c, ch)));
            }
    // Neighbouring entries differ by at most 3 in either direction and any channel.
    EXPECT_LE(largest, 3);
}

TEST(Iz3d, PanelsByHand) {
    const Iz3dTables& t = Iz3dTablesInstance();
    // Two 2 x 1 images, each of one colour.
    auto pair = [](uint32_t left, uint32_t right) {
        return std::pair{MakeImage(2, 1, [=](int, int) { return left; }), MakeImage(2, 1, [=](int, int) { return right; })};
    };
    // Front: row 255 - right value, column left value, channel by channel.
    {
        const auto [l, r] = pair(0x808080, 0x7F7F7F);  // row 128, column 128: (127, 128, 128)
        // Bytes (blue, green, red) = (127, 128, 128) make 0x80807F.
        EXPECT_EQ(PixelAt(Iz3dFront(l, r, t), 1, 0), 0x80807Fu);
        const auto [l2, r2] = pair(0x000000, 0xFFFFFF);  // row 0, column 0: (163, 170, 171)
        // (163, 170, 171) as blue, green, red give 0xABAAA3.
        EXPECT_EQ(PixelAt(Iz3dFront(l2, r2, t), 0, 0), 0xABAAA3u);
    }
    // Back with all weights 0 (row 255, column 0 holds 1, 1, 1): the fallback from row 0, column 511.
    {
        const auto [l, r] = pair(0x000000, 0x000000);
        // Linear(1) = round(32640 x (1/255)^2.2) = round(0.17) = 0, so all three weights vanish.
        const int g = (Linear(163) + Linear(170) + Linear(171)) / 3;
        EXPECT_EQ(PixelAt(Iz3dBack(l, r, t), 0, 0), uint32_t(Output(g)) * 0x010101);
    }
    // Equal weights (row 0, column 255 is white): the plain mean of the back values of column 511.
    {
        const auto [l, r] = pair(0xFFFFFF, 0xFFFFFF);
        // Equal weights cancel, leaving the plain mean of the linear back values (163, 170, 171)
        // at column 511.
        const int g = (Linear(163) + Linear(170) + Linear(171)) / 3;
        EXPECT_EQ(PixelAt(Iz3dBack(l, r, t), 0, 0), uint32_t(Output(g)) * 0x010101);
    }
}

TEST(Iz3d, BackPanelIsAWeightedMeanForEveryPairOfValues) {
    // Every (left, right) value pair in every channel: the grey lies between the smallest and largest
    // back value that has weight, which a wrapped weighted sum would break.
    const Iz3dTables& t = Iz3dTablesInstance();
    // As (left, right) values, blue gets (x, 255 - y), green (y, x) and red (x, y), so each
    // channel meets all 65536 value pairs.
    const HDIB l = MakeImage(256, 256, [](int x, int y) { return uint32_t(x) << 16 | uint32_t(y) << 8 | uint32_t(x); });
    const HDIB r = MakeImage(256, 256, [](int x, int y) { return uint32_t(y) << 16 | uint32_t(x) << 8 | uint32_t(255 - y); });
    const HDIB back = Iz3dBack(l, r, t);
    ASSERT_TRUE(back);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            const uint8_t* L = DibRow(l, y) + 3 * x;
            const uint8_t* R = DibRow(r, y) + 3 * x;
            // lo and hi bound the back values of the channels with nonzero weight; a pixel with no
            // weighted channel took the fallback and is skipped.
            int lo = 32640, hi = 0;
            for (int k = 0; k < 3; ++k)
                if (Iz3dLinearAt(t, 255 - R[k], L[k], k) > 0) {
                    lo = std::min<int>(lo, Iz3dLinearAt(t, 255 - R[k], 256 + L[k], k));
                    hi = std::max<int>(hi, Iz3dLinearAt(t, 255 - R[k], 256 + L[k], k));
                }
            if (lo > hi) continue;
            const int grey = int(PixelAt(back, x, y) & 0xFF);
            // Output only rises with its input, so the grey must lie between Output(lo) and
            // Output(hi), and all three channels must hold it.
            ASSERT_GE(grey, Output(lo)) << x << "," << y;
            ASSERT_LE(grey, Output(hi)) << x << "," << y;
            ASSERT_EQ(PixelAt(back, x, y), uint32_t(grey) * 0x010101);
        }
}

// ---- Holoblade ----

TEST(Holoblade, AngleZeroCentresThePictureAndFadesItsOutermostColumns) {
    const HDIB in = Noise(40, 30, 9);
    const uint32_t bg = 0x123456;
    const HDIB out = HolobladeTilt(in, 0, bg, WarpSettings{});
    // On a 44 x 33 canvas the picture starts 2 columns and 1 row in; the cut keeps two columns of
    // margin left of the first inner sample and rows from the first inner sample up to the last.
    ASSERT_TRUE(out);
    // The 44 x 33 canvas is 11/10 of 40 x 30; the cut brings it to 40 columns and 27 rows.
    ASSERT_EQ(DibWidth(out), 40);
    ASSERT_EQ(DibHeight(out), 27);
    for (int y = 0; y < 27; ++y) {
        // The outermost columns show the background; inside, output row y is input row y + 1.
        EXPECT_EQ(PixelAt(out, 0, y), bg);
        EXPECT_EQ(PixelAt(out, 39, y), bg);
        for (int x = 1; x < 39; ++x) ASSERT_EQ(PixelAt(out, x, y), PixelAt(in, x, y + 1)) << x << "," << y;
    }
}

// Columns of row y that are not the background.
std::pair<int, int> PictureSpan(const HDIB& image, int y, uint32_t bg) {
    // Returns (-1, -1) when the row holds only background.
    int first = -1, last = -1;
    for (int x = 0; x < DibWidth(image); ++x)
        if (PixelAt(image, x, y) != bg) {
            if (first < 0) first = x;
            last = x;
        }
    return {first, last};
}

TEST(Holoblade, OppositeAnglesLeanOppositeWays) {
    const HDIB in = MakeImage(200, 100, [](int, int) { return 0xC08040u; });
    const uint32_t bg = 0x000010;
    const HDIB plus = HolobladeTilt(in, 300, bg, WarpSettings{});
    const HDIB minus = HolobladeTilt(in, -300, bg, WarpSettings{});
    ASSERT_TRUE(plus);
    ASSERT_TRUE(minus);
    EXPECT_EQ(DibWidth(plus), DibWidth(minus));
    // No wider than the 11/10 canvas of 220 columns.
    EXPECT_LE(DibWidth(plus), 220);
    const int hp = DibHeight(plus), hm = DibHeight(minus);
    // Positive angles draw the lower edge narrower than the upper one, negative angles the reverse.
    const auto plusLow = PictureSpan(plus, 1, bg), plusHigh = PictureSpan(plus, hp - 2, bg);
    const auto minusLow = PictureSpan(minus, 1, bg), minusHigh = PictureSpan(minus, hm - 2, bg);
    // Spans one row inside each edge are compared, and the narrower edge must be more than 10
    // columns shorter than the wider.
    EXPECT_LT(plusLow.second - plusLow.first + 10, plusHigh.second - plusHigh.first);
    EXPECT_LT(minusHigh.second - minusHigh.first + 10, minusLow.second - minusLow.first);
    EXPECT_EQ(PixelAt(plus, 0, 0), bg);
    // The centre keeps the picture colour within resampling tolerance.
    EXPECT_TRUE(Near(PixelAt(plus, DibWidth(plus) / 2, hp / 2), 0xC08040u));
}

TEST(Holoblade, WallpaperFillsAroundThePicture) {
    const std::string folder = test::TempDir();
    ASSERT_FALSE(folder.empty());
    // Puts a file named wall.png in the temp folder; its one-byte content is never decoded, since
    // the stub loader ignores the path.
    std::ofstream(folder + "/wall.png") << "x";
    WarpSettings warp;
    warp.wallpaperFolder = folder;
    // Every load yields a 4 x 4 green image, so a green background pixel came from the wallpaper.
    warp.loadImage = [](const std::string&) { return MakeImage(4, 4, [](int, int) { return 0x00FF00u; }); };
    const HDIB in = MakeImage(200, 100, [](int, int) { return 0xC08040u; });
    const HDIB out = HolobladeTilt(in, 300, 0x000010, warp);
    ASSERT_TRUE(out);
    EXPECT_EQ(PixelAt(out, 0, 0), 0x00FF00u);  // beside the narrow edge
    EXPECT_TRUE(Near(PixelAt(out, DibWidth(out) / 2, DibHeight(out) / 2), 0xC08040u));
}

TEST(Holoblade, TinyPicturesComeBackUncut) {
    const uint32_t bg = 0x202020;
    for (auto [w, h] : {std::pair{1, 1}, std::pair{2, 2}, std::pair{3, 3}, std::pair{3, 50}, std::pair{50, 2},
                        std::pair{1, 40}, std::pair{40, 1}}) {
        for (int angle : {0, 100, -899, 5000}) {
            const HDIB out = HolobladeTilt(Noise(w, h, 3), angle, bg, WarpSettings{});
            ASSERT_TRUE(out) << w << " x " << h;
            // For these sizes and angles the result is the whole 11/10 canvas, uncut: 50 x 2 gives
            // 55 x 2, and 1 x 1 stays 1 x 1.
            EXPECT_EQ(DibWidth(out), w * 11 / 10) << w << " x " << h;
            EXPECT_EQ(DibHeight(out), h * 11 / 10) << w << " x " << h;
        }
    }
    EXPECT_FALSE(HolobladeTilt(HDIB(), 0, bg, WarpSettings{}));
    // 60000 x 11 / 10 passes the 65535-column limit, so nothing is made.
    EXPECT_FALSE(HolobladeTilt(Noise(60000, 1, 1), 0, bg, WarpSettings{}));  // 66000 columns
}

// ---- Viewer images ----

// Smallest rectangle [left, right) x [top, bottom), counted from the top, of pixels of columns
// [x0, x1) that are not `outside`.
struct Box {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const Box&) const = default;
};
Box Bounds(const HDIB& image, int x0, int x1, uint32_t outside) {
    // Starts inverted (left at x1, right at x0, top at the height, bottom 0), so a region with no
    // such pixel returns that box, e.g. Box{10, 8, 0, 0} for an empty 10 x 8 canvas.
    Box b{x1, DibHeight(image), x0, 0};
    for (int y = 0; y < DibHeight(image); ++y)
        for (int x = x0; x < x1; ++x)
            if (PixelAt(image, x, y) != outside) {
                // Turns the bottom-up row into a row counted from the top.
                const int top = DibHeight(image) - 1 - y;
                b.left = std::min(b.left, x);
                b.right = std::max(b.right, x + 1);
                b.top = std::min(b.top, top);
                b.bottom = std::max(b.bottom, top + 1);
            }
    return b;
}


HDIB TwoHalves(int w, int h, uint32_t left, uint32_t right) {
    // Left colour in columns below w / 2, right colour from there on.
    return MakeImage(w, h, [=](int x, int) { return x < w / 2 ? left : right; });
}

TEST(Viewers, My3dFitsEachHalfIntoItsSlot) {
    const uint32_t a = 0xC86432, b = 0x3264C8;
    // The boxes fit each half, in proportion, into a 452 x 640 slot, centred with remainders
    // truncated: 800 x 600 halves become 452 x 339 with top (640 - 339) / 2 = 150; 500 x 900
    // halves become 355 x 640 with left (452 - 355) / 2 = 48.
    const struct {
        int width, height;
        Box left;
    } table[] = {
        {1600, 600, {0, 150, 452, 489}},  // 452 x 339
        {1200, 800, {0, 19, 452, 621}},   // 452 x 602
        {1000, 900, {48, 0, 403, 640}},   // 355 x 640
        {2, 1, {0, 94, 452, 546}},        // one-pixel halves: 452 x 452
    };
    for (const auto& c : table) {
        const HDIB out = ComposeMy3dViewer(TwoHalves(c.width, c.height, a, b));
        ASSERT_TRUE(out);
        ASSERT_EQ(DibWidth(out), 960);
        ASSERT_EQ(DibHeight(out), 640);
        EXPECT_EQ(Bounds(out, 0, 480, 0), c.left) << c.width << " x " << c.height;
        // The right half's box is the left box moved 508 columns right.
        const Box right{c.left.left + 508, c.left.top, c.left.right + 508, c.left.bottom};
        EXPECT_EQ(Bounds(out, 480, 960, 0), right) << c.width << " x " << c.height;
        // Turns the box's centre row, counted from the top, into a bottom-up row for PixelAt.
        const int midY = 639 - (c.left.top + c.left.bottom) / 2;
        EXPECT_TRUE(Near(PixelAt(out, (c.left.left + c.left.right) / 2, midY), a));
        EXPECT_TRUE(Near(PixelAt(out, (right.left + right.right) / 2, midY), b));
    }
    // A one-column image has empty halves and is refused, as is a missing image.
    EXPECT_FALSE(ComposeMy3dViewer(Noise(1, 10, 1)));
    EXPECT_FALSE(ComposeMy3dViewer(HDIB()));
}

TEST(Viewers, ShotPaneCutsKeepTheProportionInsideTheHalf) {
    // Halves of 1024 x 768 are taller than 1080 : 808: rows 1..766.
    EXPECT_EQ(Shot3dPaneCut(2048, 768), (ViewerCut{0, 1, 1024, 767}));
    // Halves of 1080 x 400 are wider: 534 middle columns.
    EXPECT_EQ(Shot3dPaneCut(2160, 400), (ViewerCut{273, 0, 807, 400}));
    // Just under the proportion the width asked for passes the half's: cut to the half.
    EXPECT_EQ(Shot3dPaneCut(10000, 3745), (ViewerCut{0, 0, 5000, 3745}));
    // Halves 0 columns wide give an empty ViewerCut. By the same rule, 3745 x 1080 / 808 = 5005
    // columns would exceed the 5000-column half, so that case cuts to the whole half.
    EXPECT_EQ(Shot3dPaneCut(1, 10), ViewerCut{});
}

TEST(Viewers, ShotPanePlacesBothPicturesOnAFramedWhitePane) {
    // Rows 0 and 767 from the top are marked: they lie outside the cut and must not show.
    const uint32_t a = 0xC86432, b = 0x3264C8, mark = 0x0000FF;
    const HDIB sbs = MakeImage(2048, 768, [&](int x, int y) { return y == 0 || y == 767 ? mark : x < 1024 ? a : b; });
    const HDIB pane = Compose3dShotPane(sbs);
    ASSERT_TRUE(pane);
    // A 3052 x 860 pane: black at the corners, white inside, each 1080 x 808 picture set 26 rows
    // from top and bottom, 352 columns from the sides and 188 columns apart.
    ASSERT_EQ(DibWidth(pane), 3052);
    ASSERT_EQ(DibHeight(pane), 860);
    // top(x, t) reads row t counted from the top.
    auto top = [&](int x, int t) { return PixelAt(pane, x, 859 - t); };
    EXPECT_EQ(top(0, 0), 0u);
    EXPECT_EQ(top(3051, 859), 0u);
    EXPECT_EQ(top(1, 1), 0xFFFFFFu);
    // One column left of and one row above the first picture's corner at (352, 26), both white.
    EXPECT_EQ(top(351, 26), 0xFFFFFFu);
    EXPECT_EQ(top(352, 25), 0xFFFFFFu);
    for (int t : {26, 400, 833}) {
        EXPECT_TRUE(Near(top(352, t), a)) << t;
        EXPECT_TRUE(Near(top(1431, t), a)) << t;
        EXPECT_TRUE(Near(top(1620, t), b)) << t;
        EXPECT_TRUE(Near(top(2699, t), b)) << t;
    }
    // One column past each picture's right edge and one row below its bottom, white again.
    EXPECT_EQ(top(1432, 400), 0xFFFFFFu);
    EXPECT_EQ(top(2700, 400), 0xFFFFFFu);
    EXPECT_EQ(top(1000, 834), 0xFFFFFFu);

    // A half just under the proportion: each picture comes from its own half only (no column of
    // the other half, none beyond the image).
    const HDIB edge = Compose3dShotPane(TwoHalves(2000, 749, a, b));
    ASSERT_TRUE(edge);
    for (int t : {26, 400, 833}) {
        EXPECT_TRUE(Near(PixelAt(edge, 1431, 859 - t), a)) << t;
        EXPECT_TRUE(Near(PixelAt(edge, 2699, 859 - t), b)) << t;
    }
}

TEST(Viewers, ShotSheetStacksTheTwoPanes) {
    const uint32_t a = 0x102030, b = 0x405060;
    const HDIB sheet = Compose3dShotSheet(MakeImage(3052, 860, [=](int, int) { return a; }),
                                          MakeImage(3052, 860, [=](int, int) { return b; }));
    ASSERT_TRUE(sheet);
    // A 3600 x 2400 sheet with both 3052 x 860 panes stacked against the left edge, rows 340 to
    // 2060 from the top, the rest black.
    ASSERT_EQ(DibWidth(sheet), 3600);
    ASSERT_EQ(DibHeight(sheet), 2400);
    EXPECT_EQ(Bounds(sheet, 0, 3600, 0), (Box{0, 340, 3052, 2060}));
    auto top = [&](int x, int t) { return PixelAt(sheet, x, 2399 - t); };
    // The first pane takes rows 340..1199 from the top, the second 1200..2059.
    EXPECT_EQ(top(0, 340), a);
    EXPECT_EQ(top(3051, 1199), a);
    EXPECT_EQ(top(0, 1200), b);
    EXPECT_EQ(top(3051, 2059), b);
    EXPECT_EQ(top(3052, 1000), 0u);
}

TEST(Viewers, PlaceTwoImagesCutsAtTheCanvasEdges) {
    const HDIB one = MakeImage(4, 3, [](int x, int y) { return Tag(0, x, y); });
    const HDIB two = MakeImage(4, 3, [](int x, int y) { return Tag(1, x, y); });
    // A white 10 x 8 canvas with a black frame; the first image at (-2, -1) hangs off the top-left
    // corner, the second at (8, 6) off the bottom-right, positions counted from the top.
    const HDIB out = PlaceTwoImages(10, 8, true, one, -2, -1, two, 8, 6);
    ASSERT_TRUE(out);
    auto top = [&](int x, int t) { return PixelAt(out, x, 7 - t); };
    // The first image's columns 2, 3 and rows 1, 2 from its top (rows 1, 0 from its bottom).
    EXPECT_EQ(top(0, 0), Tag(0, 2, 1));
    // Image row 2 from the top is row 0 from the bottom of a 3-row image; top(0, 0) shows an image
    // pixel, so images are drawn over the frame.
    EXPECT_EQ(top(1, 1), Tag(0, 3, 0));
    // Column 2 lies past the first image's visible columns and shows the white fill.
    EXPECT_EQ(top(2, 1), 0xFFFFFFu);
    // The second image's columns 0, 1 and rows 0, 1 from its top.
    EXPECT_EQ(top(8, 6), Tag(1, 0, 2));
    EXPECT_EQ(top(9, 7), Tag(1, 1, 1));
    // White inside a black outline.
    EXPECT_EQ(top(5, 0), 0u);
    EXPECT_EQ(top(9, 3), 0u);
    EXPECT_EQ(top(5, 3), 0xFFFFFFu);
    // With false, a first image placed wholly outside and no second image, nothing is drawn:
    // Bounds finds no non-black pixel and returns its inverted start box.
    const HDIB black = PlaceTwoImages(10, 8, false, one, 100, 100, HDIB(), 0, 0);
    ASSERT_TRUE(black);
    EXPECT_EQ(Bounds(black, 0, 10, 0), (Box{10, 8, 0, 0}));
    // A canvas of width 0 gives nothing.
    EXPECT_FALSE(PlaceTwoImages(0, 8, false, one, 0, 0, two, 0, 0));
}

}  // namespace
}  // namespace orv
