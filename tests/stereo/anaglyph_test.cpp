/*
 * Checks the anaglyph composers, which merge a left and a right 24-bit image into one picture
 * whose channels come from one side or the other through tone tables, a mixing matrix or fixed
 * coefficients. BuildAnaglyphTables turns AnaglyphSettings into the tone tables, matrix, ghost
 * curves and chosen kinds that every composer reads. RefGreyPixel and RefColourPixel restate the
 * arithmetic one pixel at a time, and ExpectMatchesReference compares a composer's output with
 * them over the cropped area. The cases cover tone tables, ghost curves, hand-worked pixels, crops
 * and bad inputs, every kernel with vector kernels on and off and with one or three bands, and the
 * settings lists and their validation.
 */
#include "stereo/anaglyph.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>
#include <vector>

#include "image/parallel.h"
#include "base/progress.h"
#include "test_images.h"

namespace orv {
namespace {

using test::PixelAt;

// Channels are held as int so reference sums and differences cannot wrap like bytes.
struct Rgb {
    int r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};

Rgb At(const HDIB& image, int x, int y) {
    // Rows store three bytes per pixel in blue, green, red order, hence the reversed reads.
    const uint8_t* p = DibRow(image, y) + 3 * x;
    return {p[2], p[1], p[0]};
}

// Packs into 0xRRGGBB, the layout PixelAt also uses, so a mismatch prints as one readable number.
uint32_t Packed(Rgb p) { return uint32_t(p.r) << 16 | uint32_t(p.g) << 8 | uint32_t(p.b); }

HDIB Uniform(int w, int h, uint32_t rgb) {
    return test::MakeImage(w, h, [rgb](int, int) { return rgb; });
}

// Noise with a share of 0 and 255 channels, so that every clamp is reached.
HDIB Noise(int w, int h, uint32_t seed) {
    std::mt19937 random(seed);
    const auto channel = [&random] {
        const uint32_t v = random();
        // The low three bits pick 0 when they are 0 and 255 when they are 1, each about one time
        // in eight; otherwise bits 8 to 15 give the channel.
        return (v & 7) == 0 ? 0u : (v & 7) == 1 ? 255u : (v >> 8) & 255;
    };
    return test::MakeImage(w, h, [&](int, int) { return channel() << 16 | channel() << 8 | channel(); });
}

// ---- The arithmetic as written, one pixel at a time: the reference for the composers. ----

int RefGrey(Rgb p) { return (299 * p.r + 587 * p.g + 114 * p.b) / 1000; }

// Truncates toward zero and then limits to a byte, with NaN as 0: 288.9 gives 255 and -3.4 gives
// 0.
int RefByte(double v) { return std::isnan(v) ? 0 : int(std::clamp(std::trunc(v), 0.0, 255.0)); }

Rgb RefGreyPixel(GreyAnaglyphColours colours, Rgb l, Rgb r, const AnaglyphTables& t) {
    // The grey weights sum to 1000, so RefGrey stays within 0..255 and can index the 256-entry
    // tables.
    const int gl = t.leftTone[size_t(RefGrey(l))], gr = t.rightTone[size_t(RefGrey(r))];
    // Red-cyan, red-green and red-blue put the left grey in red and the right grey in the other
    // used channels; yellow-blue swaps sides, the right grey filling red and green and the left
    // grey filling blue.
    switch (colours) {
    case GreyAnaglyphColours::RedCyan: return {gl, gr, gr};
    case GreyAnaglyphColours::RedGreen: return {gl, gr, 0};
    case GreyAnaglyphColours::RedBlue: return {gl, 0, gr};
    case GreyAnaglyphColours::YellowBlue: return {gr, gr, gl};
    }
    return {};
}

Rgb RefColourPixel(ColourAnaglyphKind kind, Rgb l, Rgb r, const AnaglyphTables& t) {
    const auto& lt = t.leftTone;
    const auto& rt = t.rightTone;
    switch (kind) {
    case ColourAnaglyphKind::Colour: return {lt[size_t(l.r)], rt[size_t(r.g)], rt[size_t(r.b)]};
    case ColourAnaglyphKind::HalfColour: return {lt[size_t(RefGrey(l))], rt[size_t(r.g)], rt[size_t(r.b)]};
    case ColourAnaglyphKind::ColourYellowBlue: return {rt[size_t(r.r)], rt[size_t(r.g)], lt[size_t(l.b)]};
    case ColourAnaglyphKind::HalfColourYellowBlue: return {rt[size_t(r.r)], rt[size_t(r.g)], lt[size_t(RefGrey(l))]};
    case ColourAnaglyphKind::Optimized: {
        const auto& m = t.matrix;
        // Matrix entries are thousandths: red weights the left image by entries 0..2 and the right
        // by 9..11, green the right by 3..5 and the left by 12..14, blue the right by 6..8 and the
        // left by 15..17; sums are 64-bit because entries of two million times 255 over six terms
        // pass 32 bits.
        const int64_t sR = int64_t(m[0]) * l.r + int64_t(m[1]) * l.g + int64_t(m[2]) * l.b + int64_t(m[9]) * r.r +
                           int64_t(m[10]) * r.g + int64_t(m[11]) * r.b;
        const int64_t sG = int64_t(m[3]) * r.r + int64_t(m[4]) * r.g + int64_t(m[5]) * r.b + int64_t(m[12]) * l.r +
                           int64_t(m[13]) * l.g + int64_t(m[14]) * l.b;
        const int64_t sB = int64_t(m[6]) * r.r + int64_t(m[7]) * r.g + int64_t(m[8]) * r.b + int64_t(m[15]) * l.r +
                           int64_t(m[16]) * l.g + int64_t(m[17]) * l.b;
        // Integer division truncates toward zero, so a sum of -999 gives 0 and not -1 before the
        // limit.
        const auto limit = [](int64_t s) { return size_t(std::clamp<int64_t>(s / 1000, 0, 255)); };
        return {lt[limit(sR)], rt[limit(sG)], rt[limit(sB)]};
    }
    case ColourAnaglyphKind::GhostReduced: {
        // ghostBase 0 takes the colour kind, 2 the optimized kind and any other value the
        // half-colour kind; the base pixel then goes through GhostReducePixel, the same routine
        // the composer is checked against.
        const ColourAnaglyphKind base = t.ghostBase == 0   ? ColourAnaglyphKind::Colour
                                        : t.ghostBase == 2 ? ColourAnaglyphKind::Optimized
                                                           : ColourAnaglyphKind::HalfColour;
        const Rgb p = RefColourPixel(base, l, r, t);
        uint8_t red = uint8_t(p.r), green = uint8_t(p.g), blue = uint8_t(p.b);
        GhostReducePixel(red, green, blue, t.ghost);
        return {red, green, blue};
    }
    case ColourAnaglyphKind::Dubois:
        // The coefficients are summed left to right in exactly this order, since another order can
        // truncate to a different byte; no tone table is applied.
        return {RefByte(0.4561 * l.r + 0.500484 * l.g + 0.176381 * l.b - 0.0434706 * r.r - 0.0879388 * r.g -
                        0.00155529 * r.b),
                RefByte(-0.0400822 * l.r - 0.0378246 * l.g - 0.0157589 * l.b + 0.378476 * r.r + 0.73364 * r.g -
                        0.0184503 * r.b),
                RefByte(-0.0152161 * l.r - 0.0205971 * l.g - 0.00546856 * l.b - 0.0721527 * r.r - 0.112961 * r.g +
                        1.2264 * r.b)};
    }
    return {};
}

template <class PixelFn>
void ExpectMatchesReference(const HDIB& out, const HDIB& left, const HDIB& right, const SideCrop& c, PixelFn pixel) {
    // The output size is the left image's size less both sides' skips, and pixel x is read at
    // leftSkipX + x on the left and rightSkipX + x on the right, likewise for rows.
    const int w = DibWidth(left) - c.leftSkipX - c.rightSkipX, h = DibHeight(left) - c.leftSkipY - c.rightSkipY;
    ASSERT_TRUE(out);
    ASSERT_EQ(DibWidth(out), w);
    ASSERT_EQ(DibHeight(out), h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const Rgb want =
                pixel(At(left, c.leftSkipX + x, c.leftSkipY + y), At(right, c.rightSkipX + x, c.rightSkipY + y));
            // ASSERT stops at the first wrong pixel, so a broken kernel reports one position
            // instead of thousands.
            ASSERT_EQ(Packed(At(out, x, y)), Packed(want)) << "pixel " << x << "," << y;
        }
}

// Starts from default settings and changes only gamma and contrast; gamma is in hundredths, 200
// giving the exponent 0.5 seen in the tone-table cases.
AnaglyphTables Tables(int leftGamma, int leftContrast, int rightGamma, int rightContrast) {
    AnaglyphSettings s;
    s.leftGamma = leftGamma;
    s.leftContrast = leftContrast;
    s.rightGamma = rightGamma;
    s.rightContrast = rightContrast;
    return BuildAnaglyphTables(s);
}

// ---- Tone tables and ghost curves ----

TEST(ToneTable, NeutralContrastAndGamma) {
    const auto identity = BuildToneTable(100, 0);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(identity[size_t(i)], i);

    // The contrast factor is (128 + c) / (128 − c): 192/64 = 3 for 64, 64/192 for −64 and 228/28
    // for 100, which is why 128 would divide by zero. At 64, 129 gives 128 + 3 = 131 and 192 gives
    // 320, limited to 255.
    const auto contrast = BuildToneTable(100, 64);  // 128 + (j - 128) × 3
    EXPECT_EQ(contrast[64], 0);
    EXPECT_EQ(contrast[128], 128);
    EXPECT_EQ(contrast[129], 131);
    EXPECT_EQ(contrast[192], 255);
    const auto flat = BuildToneTable(100, -64);  // 128 + (j - 128) / 3, truncated toward zero
    EXPECT_EQ(flat[0], 86);
    EXPECT_EQ(flat[127], 128);
    EXPECT_EQ(flat[255], 170);

    const auto gamma = BuildToneTable(200, 0);
    // 255 × (128/255)^0.5 is 180.66, truncated to 180.
    EXPECT_EQ(gamma[128], 180);  // ⌊255 × (128/255)^0.5⌋
    EXPECT_EQ(gamma[0], 0);
    EXPECT_EQ(gamma[255], 255);
    // Gamma first, then contrast: 64 → ⌊255 × (64/255)^0.5⌋ = 127 → 128 + (127 − 128) × 3.
    EXPECT_EQ(BuildToneTable(200, 64)[64], 125);
}

TEST(ToneTable, ValuesFromOutsideTheRangeAreHeldAtItsEnds) {
    // A tampered settings file: contrast 128 would divide by zero, gamma 0 would divide by zero too.
    EXPECT_EQ(BuildToneTable(100, 128), BuildToneTable(100, 100));
    EXPECT_EQ(BuildToneTable(100, -1000), BuildToneTable(100, -100));
    EXPECT_EQ(BuildToneTable(0, 0), BuildToneTable(1, 0));
    EXPECT_EQ(BuildToneTable(-300, 0), BuildToneTable(1, 0));
    EXPECT_EQ(BuildToneTable(100000, 0), BuildToneTable(500, 0));
    // The extremes themselves: gamma 0.01 is (i/255)^100, contrast 100 multiplies by 228/28.
    const auto dark = BuildToneTable(1, 0);
    EXPECT_EQ(dark[128], 0);
    // 255 × (254/255)^100 is about 172.1, truncated to 172.
    EXPECT_EQ(dark[254], 172);
    EXPECT_EQ(dark[255], 255);
    const auto hard = BuildToneTable(100, 100);
    // At 112 the factor 228/28 gives 128 − 130 = −2, limited to 0; at 144, 258 is limited to 255.
    EXPECT_EQ(hard[112], 0);
    EXPECT_EQ(hard[127], 120);
    EXPECT_EQ(hard[129], 136);
    EXPECT_EQ(hard[144], 255);
}

TEST(GhostCurves, NeutralFlatterSteeperAndShifted) {
    // The four parameters are used in pairs: the first shapes the lightness curve and the second
    // shifts it by its value minus 128; the third shapes the channel curve and the fourth shifts
    // it. All at 128 gives two identity curves.
    const GhostCurves neutral = BuildGhostCurves({128, 128, 128, 128});
    for (int i = 0; i < 256; ++i) {
        ASSERT_EQ(neutral.lightness[size_t(i)], i);
        ASSERT_EQ(neutral.channel[size_t(i)], i);
    }
    // p = 64: k = 64, ⌊i × 127 / 255⌋ + 64; q shifts by q − 128 and is limited to a byte.
    const GhostCurves flat = BuildGhostCurves({64, 128, 64, 228});
    EXPECT_EQ(flat.lightness[0], 64);
    EXPECT_EQ(flat.lightness[255], 191);
    // ⌊100 × 127 / 255⌋ = 49, plus 64, gives 113; the channel curve's shift of 100 turns 64 at 0
    // into 164.
    EXPECT_EQ(flat.lightness[100], 113);
    EXPECT_EQ(flat.channel[0], 164);
    EXPECT_EQ(flat.channel[255], 255);
    // p = 0: the slope is −1/255, floored: 128 at 0, 127 everywhere else.
    const GhostCurves inverted = BuildGhostCurves({0, 128, 128, 128});
    EXPECT_EQ(inverted.lightness[0], 128);
    EXPECT_EQ(inverted.lightness[1], 127);
    EXPECT_EQ(inverted.lightness[255], 127);
    // p = 192: u = 64; 0 below 64, ⌊(i − 64) × 255 / 127⌋ up to 191, then 255.
    const GhostCurves steep = BuildGhostCurves({192, 100, 255, 128});
    EXPECT_EQ(steep.lightness[63], 0);
    // (100 − 64) × 255 / 127 is 72.3, truncated to 72, and the second parameter 100 shifts it by
    // −28.
    EXPECT_EQ(steep.lightness[100], 72 - 28);
    EXPECT_EQ(steep.lightness[191], 255 - 28);
    EXPECT_EQ(steep.lightness[192], 255 - 28);
    EXPECT_EQ(steep.channel[127], 0);  // p = 255: a step at 128
    EXPECT_EQ(steep.channel[128], 255);
    // Out-of-range parameters are held at 0..255 (no division by zero).
    const GhostCurves wild = BuildGhostCurves({1000, -50, 256, 128});
    // The wild values are held to 255, 0, 255 and 128, so the channel curve equals the steep one,
    // and the lightness step to 255 shifted by −128 ends at 127.
    EXPECT_EQ(wild.channel, steep.channel);
    EXPECT_EQ(wild.lightness[255], 127);
}

// ---- Ghost reduction of single pixels ----

TEST(GhostReducePixel, NeutralCurvesOnlyRoundTrip) {
    const GhostCurves neutral = BuildGhostCurves({128, 128, 128, 128});
    // With identity curves any change comes from the colour-space conversion out and back, which
    // may move a channel by up to 4 over all 256 greys.
    int worst = 0;
    for (int v = 0; v < 256; ++v) {
        uint8_t r = uint8_t(v), g = uint8_t(v), b = uint8_t(v);
        GhostReducePixel(r, g, b, neutral);
        worst = std::max({worst, std::abs(r - v), std::abs(g - v), std::abs(b - v)});
    }
    EXPECT_LE(worst, 4);
    const auto reduced = [&](int r, int g, int b) {
        uint8_t red = uint8_t(r), green = uint8_t(g), blue = uint8_t(b);
        GhostReducePixel(red, green, blue, neutral);
        return Rgb{red, green, blue};
    };
    EXPECT_EQ(reduced(0, 0, 0), (Rgb{0, 0, 0}));  // Y = 0: a and b* are NaN, the channels end at 0
    EXPECT_EQ(reduced(255, 255, 255), (Rgb{255, 255, 255}));
    EXPECT_EQ(reduced(128, 128, 128), (Rgb{127, 127, 127}));
    EXPECT_EQ(reduced(255, 0, 0), (Rgb{254, 0, 0}));
}

TEST(GhostReducePixel, CurvesReachTheResult) {
    // Lightness up: mid grey gets lighter. Channel curve at p3 = 228 lifts every channel by 100.
    const GhostCurves lighter = BuildGhostCurves({128, 178, 128, 128});
    uint8_t r = 128, g = 128, b = 128;
    GhostReducePixel(r, g, b, lighter);
    EXPECT_EQ((Rgb{r, g, b}), (Rgb{177, 175, 178}));
    const GhostCurves lifted = BuildGhostCurves({128, 128, 128, 228});
    r = g = b = 0;
    GhostReducePixel(r, g, b, lifted);
    EXPECT_EQ((Rgb{r, g, b}), (Rgb{100, 100, 100}));
}

// ---- Hand-computed pixels of the composers ----

TEST(AnaglyphPixels, GreyRedCyanOfRedAndWhite) {
    const HDIB l = Uniform(3, 2, 0xFF0000), r = Uniform(3, 2, 0xFFFFFF);
    // Default settings give identity tone tables, so red 76 = ⌊0.299 × 255⌋ passes unchanged;
    // PixelAt packs 0xRRGGBB, making 0x4CFFFF red 76 with green and blue 255.
    const HDIB out = ComposeGreyAnaglyph(l, r, SideCrop{}, BuildAnaglyphTables(AnaglyphSettings{}));
    ASSERT_TRUE(out);
    // (B, G, R) = (255, 255, 76): grey(left) = ⌊0.299 × 255⌋.
    EXPECT_EQ(PixelAt(out, 2, 1), 0x4CFFFFu);
}

TEST(AnaglyphPixels, GreyValuesOfNeutralGreysAreThemselves) {
    // The weights sum to 1000, so every neutral grey maps to itself; pure green is ⌊0.587 × 255⌋ =
    // 149 and pure blue ⌊0.114 × 255⌋ = 29.
    for (int v = 0; v < 256; ++v) ASSERT_EQ(GreyValue(v, v, v), v);
    EXPECT_EQ(GreyValue(0, 255, 0), 149);
    EXPECT_EQ(GreyValue(0, 0, 255), 29);
}

TEST(AnaglyphPixels, GreyColourPairsLeaveTheirUnusedChannelAtZero) {
    // Contrast makes tone[0] non-zero, so a channel that went through a table would show it.
    AnaglyphTables t = Tables(100, -50, 100, -50);
    ASSERT_NE(t.rightTone[0], 0);
    const HDIB l = Noise(40, 20, 1), r = Noise(40, 20, 2);
    t.greyColours = GreyAnaglyphColours::RedGreen;
    const HDIB redGreen = ComposeGreyAnaglyph(l, r, SideCrop{}, t);
    t.greyColours = GreyAnaglyphColours::RedBlue;
    const HDIB redBlue = ComposeGreyAnaglyph(l, r, SideCrop{}, t);
    ASSERT_TRUE(redGreen && redBlue);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x) {
            ASSERT_EQ(At(redGreen, x, y).b, 0);
            ASSERT_EQ(At(redBlue, x, y).g, 0);
            ASSERT_NE(At(redBlue, x, y).b, 0);
        }
}

TEST(AnaglyphPixels, YellowBlueTakesRedAndGreenFromTheRightAndBlueFromTheLeft) {
    const HDIB l = Noise(30, 10, 3), l2 = Noise(30, 10, 4), r = Noise(30, 10, 5), r2 = Noise(30, 10, 6);
    const AnaglyphTables base = Tables(150, 20, 80, -10);
    struct Case {
        const char* name;
        bool grey;
        ColourAnaglyphKind kind;
    };
    for (const Case c : {Case{"grey", true, ColourAnaglyphKind::Colour},
                         Case{"colour", false, ColourAnaglyphKind::ColourYellowBlue},
                         Case{"half colour", false, ColourAnaglyphKind::HalfColourYellowBlue}}) {
        SCOPED_TRACE(c.name);
        AnaglyphTables t = base;
        t.greyColours = GreyAnaglyphColours::YellowBlue;
        t.colourKind = c.kind;
        const auto compose = [&](const HDIB& a, const HDIB& b) {
            return c.grey ? ComposeGreyAnaglyph(a, b, SideCrop{}, t) : ComposeColourAnaglyph(a, b, SideCrop{}, t);
        };
        // Replacing only the left image must leave red and green alone, and replacing only the
        // right image must leave blue alone.
        const HDIB out = compose(l, r), newLeft = compose(l2, r), newRight = compose(l, r2);
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 30; ++x) {
                const Rgb p = At(out, x, y), pl = At(newLeft, x, y), pr = At(newRight, x, y);
                ASSERT_EQ(p.r, pl.r);
                ASSERT_EQ(p.g, pl.g);
                ASSERT_EQ(p.b, pr.b);
            }
        // Without this, a composer that ignored the left image altogether would still pass the
        // loop above.
        EXPECT_NE(Packed(At(out, 0, 0)), Packed(At(newLeft, 0, 0)));
    }
}

TEST(AnaglyphPixels, OptimizedWithTheBuiltInMatrixIsTheColourAnaglyph) {
    const HDIB l = Noise(33, 17, 7), r = Noise(35, 19, 8);
    // Under the default matrix, the optimized kind must reproduce the colour kind pixel for pixel,
    // with identity and with bent tone tables, under a crop and with images of different sizes.
    for (const AnaglyphTables& base : {Tables(100, 0, 100, 0), Tables(170, 30, 60, -40)}) {
        AnaglyphTables t = base;
        t.colourKind = ColourAnaglyphKind::Optimized;
        const HDIB optimized = ComposeColourAnaglyph(l, r, SideCrop{2, 1, 1, 0}, t);
        t.colourKind = ColourAnaglyphKind::Colour;
        const HDIB colour = ComposeColourAnaglyph(l, r, SideCrop{2, 1, 1, 0}, t);
        ASSERT_TRUE(optimized && colour);
        for (int y = 0; y < DibHeight(colour); ++y)
            for (int x = 0; x < DibWidth(colour); ++x) ASSERT_EQ(PixelAt(optimized, x, y), PixelAt(colour, x, y));
    }
}

TEST(AnaglyphPixels, OptimizedSumsAreLimitedWithoutOverflow) {
    struct Case {
        const char* name;
        std::array<int32_t, 18> matrix;
        uint32_t left, right;
        uint32_t want;  // 0xRRGGBB
    };
    std::array<int32_t, 18> negative{}, large{}, huge{}, hugeNegative{};
    negative[0] = -1000;  // red = −L.red
    negative[4] = 1000;
    large[0] = 2000;  // red = 2 L.red
    large[8] = 1000;
    huge.fill(2000000);  // 18 × 2e6 × 255: far beyond 32 bits
    hugeNegative.fill(-2000000);
    hugeNegative[4] = 2000000;
    // Worked through the first case: red is −1 × 128, below 0, so 0; green is 1000 × 0x60 / 1000 =
    // 96; blue has no entries, so 0, giving 0x006000.
    const Case cases[] = {
        {"row sum negative gives 0", negative, 0x808080, 0x406080, 0x006000},
        {"row sum above 255000 gives 255", large, 0xC80000, 0x000040, 0xFF0040},
        {"row sum within range", large, 0x3C0000, 0x000000, 0x780000},
        {"entries of 2 000 000", huge, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF},
        {"entries of -2 000 000", hugeNegative, 0xFFFFFF, 0xFFFFFF, 0x000000},
        {"-2 000 000 against a lone 2 000 000", hugeNegative, 0x000000, 0x00FF00, 0x00FF00},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AnaglyphTables t = Tables(100, 0, 100, 0);
        t.matrix = c.matrix;
        // 9 pixels wide, so both the vector kernel and the plain tail see the pixel.
        const HDIB out = ComposeOptimizedAnaglyph(Uniform(9, 1, c.left), Uniform(9, 1, c.right), SideCrop{}, t);
        ASSERT_TRUE(out);
        EXPECT_EQ(PixelAt(out, 0, 0), c.want);
        EXPECT_EQ(PixelAt(out, 8, 0), c.want);
    }
}

TEST(AnaglyphPixels, DuboisOfWhiteAndBlack) {
    const HDIB white = Uniform(9, 2, 0xFFFFFF), black = Uniform(9, 2, 0x000000);
    // Red sums to 288.9 and is limited; green and blue are negative.
    EXPECT_EQ(PixelAt(ComposeDuboisAnaglyph(white, black, SideCrop{}), 0, 0), 0xFF0000u);
    EXPECT_EQ(PixelAt(ComposeDuboisAnaglyph(white, black, SideCrop{}), 8, 1), 0xFF0000u);
    // Black left, white right: red 255 × −0.1329 → 0; green 255 × 1.0937 → 255; blue 255 × 1.0413 → 255.
    EXPECT_EQ(PixelAt(ComposeDuboisAnaglyph(black, white, SideCrop{}), 0, 0), 0x00FFFFu);
    // Tone tables play no part.
    AnaglyphTables t = Tables(300, 50, 30, -50);
    // The Dubois kind reached through ComposeColourAnaglyph ignores these strongly bent tables and
    // gives the same red.
    t.colourKind = ColourAnaglyphKind::Dubois;
    EXPECT_EQ(PixelAt(ComposeColourAnaglyph(white, black, SideCrop{}, t), 0, 0), 0xFF0000u);
}

TEST(AnaglyphPixels, DuboisAddsInTheFormulasOrder) {
    // Pairs whose green sum truncates differently when its terms are added in another order (found by
    // search; about one pair in a hundred million): reversed, in two halves, terms 4 and 5 swapped.
    struct Case {
        uint32_t left, right;
        int green;
    };
    const Case cases[] = {
        {0xB799DF, 0xC548CB, 107},  // sum exactly 107; reversed 106
        {0x4EB0DA, 0xCA9F66, 177},  // 177.99999999999997; reversed and halves 178
        {0x63F0E2, 0x63E224, 186},  // sum exactly 186; halves and swapped 185
    };
    const auto row = [&cases](bool right) {
        // Row y of both 9-by-3 images holds case y's colour in every column, so the first and last
        // pixels check the same pair.
        return test::MakeImage(9, 3, [&](int, int y) { return right ? cases[y].right : cases[y].left; });
    };
    const HDIB l = row(false), r = row(true);
    // Both the vector and the plain path must add the terms in the formula's order; vector kernels
    // are switched back on afterwards for the tests that follow.
    for (const bool vector : {true, false}) {
        SetAnaglyphVectorKernels(vector);
        const HDIB out = ComposeDuboisAnaglyph(l, r, SideCrop{});
        ASSERT_TRUE(out);
        for (int y = 0; y < 3; ++y) {
            EXPECT_EQ(At(out, 0, y).g, cases[y].green) << "vector " << vector << ", case " << y;
            EXPECT_EQ(At(out, 8, y).g, cases[y].green) << "vector " << vector << ", case " << y;
        }
    }
    SetAnaglyphVectorKernels(true);
}

TEST(AnaglyphPixels, GhostReducedWithNeutralParametersAndItsHistograms) {
    // Grey pairs, half-colour base: every base pixel is the grey itself.
    const int w = 300, h = 230;  // large enough for the per-colour table
    // Column x holds grey x % 256, so columns 0..255 give every grey once and 256..299 repeat
    // 0..43.
    const HDIB l = test::MakeImage(w, h, [](int x, int) { return uint32_t(x % 256) * 0x010101u; });
    AnaglyphTables t = BuildAnaglyphTables(AnaglyphSettings{});
    t.colourKind = ColourAnaglyphKind::GhostReduced;
    GhostHistograms hist;
    hist.before[5] = 99;  // stale counts must not survive
    const HDIB out = ComposeColourAnaglyph(l, l, SideCrop{}, t, &hist);
    ASSERT_TRUE(out);
    for (int x = 0; x < 256; ++x) {
        // The rounded matrices of the round trip may tint a grey slightly.
        const Rgb p = At(out, x, 17);
        ASSERT_LE(std::max({std::abs(p.r - x), std::abs(p.g - x), std::abs(p.b - x)}), 4) << x;
    }
    EXPECT_EQ(At(out, 0, 0), (Rgb{0, 0, 0}));
    EXPECT_EQ(At(out, 255, 0), (Rgb{255, 255, 255}));
    EXPECT_EQ(At(out, 128, 0), (Rgb{127, 127, 127}));
    const auto sum = [](const std::array<uint32_t, 256>& a) {
        return std::accumulate(a.begin(), a.end(), uint64_t(0));
    };
    // Each of the 300 × 230 = 69000 pixels is counted once before and once after ghost reduction.
    EXPECT_EQ(sum(hist.before), uint64_t(w) * h);
    EXPECT_EQ(sum(hist.after), uint64_t(w) * h);
    EXPECT_EQ(hist.before[128], uint32_t(h));  // column 128 only
    EXPECT_EQ(hist.before[5], uint32_t(2 * h));  // columns 5 and 261
    // Column 128 alone comes back as 127, so that bin holds at least one count per row.
    EXPECT_GE(hist.after[127], uint32_t(h));
}

TEST(AnaglyphPixels, GhostReducedReportsRisingProgress) {
    struct Recorder : ProgressSink {
        std::vector<int> seen;
        void Progress(int direction, int percent) override {
            EXPECT_EQ(direction, kReading);
            seen.push_back(percent);
        }
    } recorder;
    const ProgressScope scope(&recorder);
    // With one band the composer must report exactly the hundred values 0..99 in rising order, all
    // in the reading direction; 0 afterwards restores the band setting the other tests reset to.
    SetParallelBands(1);
    AnaglyphTables t = BuildAnaglyphTables(AnaglyphSettings{});
    const HDIB out = ComposeGhostReducedAnaglyph(Noise(20, 250, 9), Noise(20, 250, 10), SideCrop{}, t);
    SetParallelBands(0);
    ASSERT_TRUE(out);
    ASSERT_EQ(recorder.seen.size(), 100u);  // once per new per cent: 0..99
    EXPECT_TRUE(std::is_sorted(recorder.seen.begin(), recorder.seen.end()));
    EXPECT_EQ(recorder.seen.front(), 0);
    EXPECT_EQ(recorder.seen.back(), 99);
}

// ---- Cuts and bad inputs ----

TEST(AnaglyphCut, PairCutFromColumn25IsNarrowerAndPaired) {
    const HDIB l = Noise(100, 40, 11), r = Noise(100, 40, 12);
    // Width is 100 − 25 = 75, the left image read from column 0 and the right one from 25; with
    // identity tables red comes from the left and green and blue from the right.
    const SideCrop crop{25, 0, 0, 0};  // right image from column 25, left from 0
    AnaglyphTables t = BuildAnaglyphTables(AnaglyphSettings{});
    const HDIB out = ComposeColourAnaglyph(l, r, crop, t);
    ASSERT_TRUE(out);
    EXPECT_EQ(DibWidth(out), 75);
    EXPECT_EQ(DibHeight(out), 40);
    EXPECT_EQ(At(out, 0, 0).r, At(l, 0, 0).r);
    EXPECT_EQ(At(out, 0, 0).g, At(r, 25, 0).g);
    EXPECT_EQ(At(out, 74, 39).b, At(r, 99, 39).b);
}

TEST(AnaglyphCut, MissingOrUnsuitableInputsGiveNothing) {
    // small is one column narrower, grey8 is 8 bits per pixel, and the crop of 10 columns on each
    // side of a 20-wide pair leaves no width; each must give an empty result for every kind 0..6.
    const HDIB l = Noise(20, 10, 13), r = Noise(20, 10, 14), small = Noise(19, 10, 15), grey8 = DibCreate(20, 10, 8);
    AnaglyphTables t = BuildAnaglyphTables(AnaglyphSettings{});
    const SideCrop none{};
    for (int kind = 0; kind <= 6; ++kind) {
        t.colourKind = ColourAnaglyphKind(kind);
        EXPECT_FALSE(ComposeColourAnaglyph(l, HDIB(), none, t)) << kind;
        EXPECT_FALSE(ComposeColourAnaglyph(HDIB(), r, none, t)) << kind;
        EXPECT_FALSE(ComposeColourAnaglyph(l, small, none, t)) << kind;
        EXPECT_FALSE(ComposeColourAnaglyph(grey8, r, none, t)) << kind;
        EXPECT_FALSE(ComposeColourAnaglyph(l, r, SideCrop{10, 0, 10, 0}, t)) << kind;
    }
    EXPECT_FALSE(ComposeGreyAnaglyph(l, grey8, none, t));
    EXPECT_FALSE(ComposeDuboisAnaglyph(HDIB(), r, none));
}

// ---- Every kernel against the reference, with and without vector instructions and bands ----

class AnaglyphAgainstReference : public ::testing::Test {
protected:
    // Switches restored so later tests run with vector kernels on and the default banding.
    void TearDown() override {
        SetAnaglyphVectorKernels(true);
        SetParallelBands(0);
    }

    // Runs compose under every path; each result must equal the reference pixel for pixel.
    template <class ComposeFn, class PixelFn>
    void Check(const HDIB& l, const HDIB& r, ComposeFn compose, PixelFn pixel) {
        // Crops skip more on the right, more on the left, or rows on only one side; the right
        // image is larger, so every crop stays inside both images.
        const SideCrop crops[] = {SideCrop{}, SideCrop{3, 2, 5, 1}, SideCrop{0, 7, 11, 0}};
        for (const bool vector : {true, false})
            for (const int bands : {1, 3})
                for (const SideCrop& crop : crops) {
                    SCOPED_TRACE(testing::Message() << "vector " << vector << ", bands " << bands << ", crop "
                                                    << crop.rightSkipX << "," << crop.rightSkipY << ","
                                                    << crop.leftSkipX << "," << crop.leftSkipY);
                    SetAnaglyphVectorKernels(vector);
                    SetParallelBands(bands);
                    ExpectMatchesReference(compose(l, r, crop), l, r, crop, pixel);
                    // A fatal mismatch ends the sweep, so one broken path is not reported for
                    // every combination.
                    if (HasFatalFailure()) return;
                }
    }

    // Odd sizes, the right image larger than the left.
    const HDIB left = Noise(257, 131, 21);
    const HDIB right = Noise(263, 140, 22);
    const std::vector<AnaglyphTables> tables = {Tables(100, 0, 100, 0), Tables(160, 35, 45, -60)};
};

TEST_F(AnaglyphAgainstReference, GreyColourPairs) {
    for (const AnaglyphTables& base : tables)
        for (int colours = 0; colours <= 3; ++colours) {
            SCOPED_TRACE(testing::Message() << "grey colours " << colours);
            AnaglyphTables t = base;
            t.greyColours = GreyAnaglyphColours(colours);
            Check(
                left, right,
                [&](const HDIB& l, const HDIB& r, const SideCrop& c) { return ComposeGreyAnaglyph(l, r, c, t); },
                [&](Rgb l, Rgb r) { return RefGreyPixel(t.greyColours, l, r, t); });
        }
}

TEST_F(AnaglyphAgainstReference, ColourKinds) {
    // The Dubois thousandths (within 32 bits), then entries that need 64-bit sums.
    const std::array<int32_t, 18> dubois = {456, 500, 176, 378, 734, -18, -72, -113, 1226,
                                            -43, -88, -2,  -40, -38, -16, -15, -21,  -5};
    std::array<int32_t, 18> wide{};
    std::mt19937 random(23);
    // Entries fall in −2,000,000..2,000,000, where six-term sums pass 32 bits.
    for (int32_t& m : wide) m = int32_t(random() % 4000001) - 2000000;
    for (const AnaglyphTables& base : tables)
        for (int kind = 0; kind <= 6; ++kind) {
            if (kind == 5) continue;  // the ghost-reduced kind has its own test below
            for (const auto& matrix : {dubois, wide}) {
                // The wide matrix is tried only with kind 4, and the Dubois thousandths with every
                // kind checked here.
                if (kind != 4 && matrix == wide) continue;
                SCOPED_TRACE(testing::Message() << "colour kind " << kind);
                AnaglyphTables t = base;
                t.colourKind = ColourAnaglyphKind(kind);
                t.matrix = matrix;
                Check(
                    left, right,
                    [&](const HDIB& l, const HDIB& r, const SideCrop& c) { return ComposeColourAnaglyph(l, r, c, t); },
                    [&](Rgb l, Rgb r) { return RefColourPixel(t.colourKind, l, r, t); });
            }
        }
}

TEST_F(AnaglyphAgainstReference, GhostReducedFromEachBase) {
    // Above the size where colours are remembered, with repeated colours (a small palette) mixed in.
    std::mt19937 random(24);
    const auto patchy = [&random](int w, int h) {
        return test::MakeImage(w, h, [&](int x, int y) {
            // About a third of the 7-by-5 blocks take random colours; the rest use five multiples
            // of 0x102030, so colours repeat often.
            return (x / 7 + y / 5) % 3 == 0 ? uint32_t(random()) & 0xFFFFFF : 0x102030u * uint32_t((x + y) % 5);
        });
    };
    const HDIB l = patchy(301, 231), r = patchy(305, 233);
    AnaglyphSettings s;
    s.leftGamma = 130;
    s.rightContrast = 20;
    s.ghost = {150, 110, 100, 140};
    // Close to the identity, with red taking a tenth of the left green.
    s.matrix = {900, 100, 0, 0, 1000, 0, 0, 0, 1000, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    for (int base = 0; base <= 2; ++base) {
        SCOPED_TRACE(testing::Message() << "base " << base);
        s.ghostBase = base;
        AnaglyphTables t = BuildAnaglyphTables(s);
        t.colourKind = ColourAnaglyphKind::GhostReduced;
        Check(
            l, r, [&](const HDIB& a, const HDIB& b, const SideCrop& c) { return ComposeColourAnaglyph(a, b, c, t); },
            [&](Rgb a, Rgb b) { return RefColourPixel(t.colourKind, a, b, t); });
        // Histograms: the grey values of the base pixels and of the results, one count per pixel.
        GhostHistograms hist;
        // This crop reads the left image from column 3 and the right from column 1, row 2,
        // matching the reads below.
        const HDIB out = ComposeGhostReducedAnaglyph(l, r, SideCrop{1, 2, 3, 0}, t, &hist);
        ASSERT_TRUE(out);
        GhostHistograms want;
        for (int y = 0; y < DibHeight(out); ++y)
            for (int x = 0; x < DibWidth(out); ++x) {
                const Rgb b = RefColourPixel(base == 0   ? ColourAnaglyphKind::Colour
                                             : base == 2 ? ColourAnaglyphKind::Optimized
                                                         : ColourAnaglyphKind::HalfColour,
                                             At(l, 3 + x, y), At(r, 1 + x, 2 + y), t);
                ++want.before[size_t(RefGrey(b))];
                ++want.after[size_t(RefGrey(At(out, x, y)))];
            }
        // before counts the grey of each base pixel, after the grey of each result pixel.
        EXPECT_EQ(hist.before, want.before);
        EXPECT_EQ(hist.after, want.after);
    }
}

TEST(AnaglyphSettingsLists, FormatAndParse) {
    const int32_t values[] = {0, -1, 2147483647, INT32_MIN, 1000};
    // Every value is followed by a tab, the last one too, and a count of zero gives an empty
    // string.
    EXPECT_EQ(FormatIntList(values, 5), "0\t-1\t2147483647\t-2147483648\t1000\t");
    EXPECT_EQ(FormatIntList(values, 0), "");
    int32_t back[6] = {9, 9, 9, 9, 9, 9};
    // Five values fill five slots, and the sixth keeps its 9.
    ParseIntList(FormatIntList(values, 5), back, 6);
    EXPECT_EQ(std::vector<int32_t>(back, back + 6), (std::vector<int32_t>{0, -1, 2147483647, INT32_MIN, 1000, 9}));
    int32_t few[3] = {7, 7, 7};
    // Empty text leaves the array untouched.
    ParseIntList("", few, 3);
    EXPECT_EQ(few[0], 7);
    // A leading space and a plus sign are accepted, values beyond 32 bits are held at INT32_MAX
    // and INT32_MIN, and the fourth value finds no slot.
    ParseIntList(" +12\t99999999999\t-99999999999\t4", few, 3);  // stops after the third
    EXPECT_EQ(std::vector<int32_t>(few, few + 3), (std::vector<int32_t>{12, INT32_MAX, INT32_MIN}));
}

TEST(AnaglyphSettingsLists, ValidateHoldsEveryValueInItsRange) {
    AnaglyphSettings s;
    s.greyColours = GreyAnaglyphColours(9);
    s.colourKind = ColourAnaglyphKind(7);
    s.leftGamma = -5;
    s.rightGamma = 501;
    s.leftContrast = 101;
    s.rightContrast = -128;
    s.ghost = {-1, 256, 0, 255};
    s.ghostBase = -1;
    // Unknown kinds become RedCyan and Colour, gamma is held to 1..500, contrast to −100..100 and
    // the ghost values to 0..255, and a ghostBase of −1 becomes 1.
    s.Validate();
    EXPECT_EQ(s.greyColours, GreyAnaglyphColours::RedCyan);
    EXPECT_EQ(s.colourKind, ColourAnaglyphKind::Colour);
    EXPECT_EQ(s.leftGamma, 1);
    EXPECT_EQ(s.rightGamma, 500);
    EXPECT_EQ(s.leftContrast, 100);
    EXPECT_EQ(s.rightContrast, -100);
    EXPECT_EQ(s.ghost, (std::array<int, 4>{0, 255, 0, 255}));
    EXPECT_EQ(s.ghostBase, 1);
    // Dubois is a valid kind and is kept, while 7 was replaced.
    s.colourKind = ColourAnaglyphKind::Dubois;
    s.Validate();
    EXPECT_EQ(s.colourKind, ColourAnaglyphKind::Dubois);
}

}  // namespace
}  // namespace orv
