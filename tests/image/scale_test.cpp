#include "image/scale.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <array>
#include <cstring>
#include <vector>

#include "image/parallel.h"
#include "base/progress.h"
#include "test_images.h"

namespace orv {
namespace {

using test::PixelAt;
using test::Tag;

const auto kTag = [](int x, int y) { return Tag(0, x, y); };

// Every channel of every pixel drawn from a fixed generator, so that each weight shows in the result.
HDIB NoiseImage(int w, int h, uint32_t seed) {
    uint32_t state = seed;
    return test::MakeImage(w, h, [&](int, int) {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    });
}

HDIB GreyImage(int w, int h, const std::vector<int>& valuesBottomUp) {
    return test::MakeImage(w, h, [&](int x, int y) {
        const uint32_t v = uint32_t(valuesBottomUp[size_t(y * w + x)]);
        return v << 16 | v << 8 | v;
    });
}

// First pixel whose colour differs, or -1 when the images are the same size and the same pixels.
long FirstDifference(const HDIB& a, const HDIB& b) {
    if (DibWidth(a) != DibWidth(b) || DibHeight(a) != DibHeight(b) || DibBitCount(a) != DibBitCount(b)) return 0;
    const int w = DibWidth(a);
    for (int y = 0; y < DibHeight(a); ++y)
        for (int x = 0; x < w; ++x)
            if (PixelAt(a, x, y) != PixelAt(b, x, y)) return long(y) * w + x;
    return -1;
}

// ---- Plain single-threaded versions of the two resampling methods, as the method is written ----

// Bilinear over the whole W x H image: positions from origin * 16384 by cut * 16384 / out, a blend of
// the four neighbours through T[a][b] = a * b / 255 where a right and an upper neighbour exist in the
// image, else the pixel itself.
HDIB ReferenceBilinear(const HDIB& src, int originX, int originY, int cutW, int cutH, int outW, int outH) {
    const int W = DibWidth(src);
    const int H = DibHeight(src);
    auto T = [](int a, int b) { return a * b / 255; };
    HDIB out = DibCreate(outW, outH, 24);
    const int64_t stepX = int64_t(cutW) * 16384 / outW;
    const int64_t stepY = int64_t(cutH) * 16384 / outH;
    for (int j = 0; j < outH; ++j) {
        const int64_t py = int64_t(originY) * 16384 + j * stepY;
        const int y = int(py >> 14);
        const int fy = int(py >> 6) & 255;
        for (int i = 0; i < outW; ++i) {
            const int64_t px = int64_t(originX) * 16384 + i * stepX;
            const int x = int(px >> 14);
            const int fx = int(px >> 6) & 255;
            uint8_t* d = DibRow(out, j) + 3 * i;
            const uint8_t* p00 = DibRow(src, y) + 3 * x;
            if (x < W - 1 && y < H - 1) {
                const uint8_t* p10 = p00 + 3;
                const uint8_t* p01 = DibRow(src, y + 1) + 3 * x;
                const uint8_t* p11 = p01 + 3;
                for (int c = 0; c < 3; ++c) {
                    const int a = (T(p10[c], fx) + T(p00[c], 255 - fx)) % 256;
                    const int b = (T(p11[c], fx) + T(p01[c], 255 - fx)) % 256;
                    d[c] = uint8_t(T(a, 255 - fy) + T(b, fy));
                }
            } else {
                std::memcpy(d, p00, 3);
            }
        }
    }
    return out;
}

// One axis of area averaging, streamed: source position v covers [v * m, (v + 1) * m) where each of the
// m outputs is n long; whole positions weigh m * 8192 / n, a position cut by an output's end lends
// i * 8192 / n to each side for its i units there; an output's sum is shifted right by 13 when it ends.
std::vector<int> ReferenceAreaLine(const std::vector<int>& in, int m) {
    const int64_t n = int64_t(in.size());
    auto share = [&](int64_t i) { return int64_t(i * 8192 / n); };
    std::vector<int> out;
    int64_t sum = 0;
    for (int64_t v = 0; v < n; ++v) {
        const int64_t begin = v * m;
        const int64_t end = begin + m;
        const int64_t outputEnd = int64_t(out.size() + 1) * n;
        if (end < outputEnd) {
            sum += share(m) * in[size_t(v)];
        } else if (end == outputEnd) {
            sum += share(m) * in[size_t(v)];
            out.push_back(int(sum >> 13));
            sum = 0;
        } else {
            const int64_t inside = outputEnd - begin;
            out.push_back(int((sum + share(inside) * in[size_t(v)]) >> 13));
            sum = share(m - inside) * in[size_t(v)];
        }
    }
    return out;
}

// Area averaging of the cut [originX, originX + w) x [originY, originY + h): every source row through
// the horizontal pass, then every output column of those results through the vertical pass.
HDIB ReferenceArea(const HDIB& src, int originX, int originY, int w, int h, int outW, int outH) {
    std::vector<std::vector<int>> rows;  // [source row][output column * 3 + channel]
    for (int y = 0; y < h; ++y) {
        std::vector<int> reduced(size_t(3 * outW));
        for (int c = 0; c < 3; ++c) {
            std::vector<int> line;
            for (int x = 0; x < w; ++x) line.push_back(DibRow(src, originY + y)[3 * (originX + x) + c]);
            const std::vector<int> r = ReferenceAreaLine(line, outW);
            for (int k = 0; k < outW; ++k) reduced[size_t(3 * k + c)] = r[size_t(k)];
        }
        rows.push_back(reduced);
    }
    HDIB out = DibCreate(outW, outH, 24);
    for (int i = 0; i < 3 * outW; ++i) {
        std::vector<int> column;
        for (int y = 0; y < h; ++y) column.push_back(rows[size_t(y)][size_t(i)]);
        const std::vector<int> r = ReferenceAreaLine(column, outH);
        for (int j = 0; j < outH; ++j) DibRow(out, j)[i] = uint8_t(r[size_t(j)]);
    }
    return out;
}

// ---- Sizes and the choice of method ----

TEST(ImageScale, OutputSizeIsTheCutScaledByTheWholeImageFactor) {
    const HDIB image = DibCreate(1000, 800, 24);
    for (const bool resample : {false, true}) {
        // truncate(960 * 500 / 1000) x truncate(800 * 400 / 800)
        const HDIB out = ImageScale(image, 500, 400, SideCrop{10, 0, 30, 0}, false, resample);
        EXPECT_EQ(DibWidth(out), 480) << resample;
        EXPECT_EQ(DibHeight(out), 400) << resample;
        EXPECT_EQ(DibBitCount(out), 24);
    }
}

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

    // 10 columns onto 4: a step of 2.5 columns, truncated.
    const HDIB wide = test::MakeImage(10, 1, kTag);
    const HDIB four = ImageScale(wide, 4, 1, SideCrop{}, false);
    ASSERT_EQ(DibWidth(four), 4);
    const int expected[] = {0, 2, 5, 7};
    for (int x = 0; x < 4; ++x) EXPECT_EQ(PixelAt(four, x, 0), Tag(0, expected[x], 0));
}

TEST(ImageScale, NothingForAnEmptyCutOrSize) {
    const HDIB image = test::MakeImage(8, 4, kTag);
    for (const bool resample : {false, true}) {
        SCOPED_TRACE(resample);
        EXPECT_FALSE(ImageScale(image, 0, 4, SideCrop{}, false, resample));
        EXPECT_FALSE(ImageScale(image, 8, -4, SideCrop{}, false, resample));
        EXPECT_FALSE(ImageScale(image, 8, 4, SideCrop{5, 0, 3, 0}, false, resample));
        EXPECT_FALSE(ImageScale(image, 8, 4, SideCrop{9, 0, 0, 0}, true, resample));
        EXPECT_FALSE(ImageScale(image, 8, 4, SideCrop{0, 0, -2, 0}, true, resample));  // cut past the edge
        EXPECT_FALSE(ImageScale(image, 1, 4, SideCrop{4, 0, 0, 0}, false, resample));  // 4 x 1 / 8 -> 0 wide
        EXPECT_FALSE(ImageScale(image, 8, 1, SideCrop{0, 2, 0, 0}, false, resample));  // 2 x 1 / 4 -> 0 high
        EXPECT_FALSE(ImageScale(image, 8, 4, SideCrop{0, 4, 0, 0}, false, resample));
        EXPECT_FALSE(ImageScale(image, 1 << 30, 4, SideCrop{}, false, resample));  // wider than an image can be
        EXPECT_FALSE(ImageScale(HDIB(), 8, 4, SideCrop{}, false, resample));
        EXPECT_FALSE(ImageScalePanorama(image, 0, 4, SideCrop{}, false, resample));
        EXPECT_FALSE(ImageScalePanorama(image, 8, 0, SideCrop{}, false, resample));
        EXPECT_FALSE(ImageScalePanorama(HDIB(), 8, 4, SideCrop{}, false, resample));
    }
    EXPECT_TRUE(ImageScale(image, 8, 3, SideCrop{0, 2, 0, 0}, false, true));  // 2 x 3 / 4 -> 1 high
}

TEST(ImageResize, SizesAndEmptyResults) {
    const HDIB image = NoiseImage(7, 5, 1);
    struct Case { int w, h, outW, outH; };
    for (const Case& c : {Case{0, 0, 7, 5}, Case{3, 2, 3, 2}, Case{14, 2, 14, 2}, Case{1, 1, 1, 1},
                          Case{7, 500, 7, 500}}) {
        const HDIB out = ImageResize(image, c.w, c.h);
        EXPECT_EQ(DibWidth(out), c.outW) << c.w << "x" << c.h;
        EXPECT_EQ(DibHeight(out), c.outH) << c.w << "x" << c.h;
        EXPECT_EQ(DibBitCount(out), 24);
    }
    struct Bad { int w, h; };
    for (const Bad& c : {Bad{0, 5}, Bad{7, 0}, Bad{-1, 5}, Bad{7, -3}, Bad{70000, 5}})
        EXPECT_FALSE(ImageResize(image, c.w, c.h)) << c.w << "x" << c.h;
    EXPECT_FALSE(ImageResize(HDIB(), 0, 0));
}

TEST(ImageResize, SameSizeKeepsEveryPixel) {
    const HDIB image = NoiseImage(37, 23, 7);
    EXPECT_EQ(FirstDifference(ImageResize(image, 0, 0), image), -1);
    EXPECT_EQ(FirstDifference(ImageResize(image, 37, 23), image), -1);
    EXPECT_EQ(FirstDifference(ImageScale(image, 37, 23, SideCrop{}, false, true), image), -1);
}

// ---- Values worked out by hand ----

TEST(ImageResize, BilinearTwoByTwoToFourByFour) {
    // Bottom row 200 100, top row 0 50. Steps of half a pixel: fractions 0 and 128 on the first
    // column and row; the second column and row are the image's last and are copied.
    const HDIB image = GreyImage(2, 2, {200, 100, 0, 50});
    const HDIB out = ImageResize(image, 4, 4);
    ASSERT_EQ(DibWidth(out), 4);
    ASSERT_EQ(DibHeight(out), 4);
    const int expected[4][4] = {
        {200, 149, 100, 100},  // T[100][128] + T[200][127] = 50 + 99
        {99, 86, 100, 100},    // T[200][127] + T[0][128]; T[149][127] + T[25][128] = 74 + 12
        {0, 0, 50, 50},        // the top row is copied
        {0, 0, 50, 50},
    };
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            const uint32_t v = uint32_t(expected[y][x]);
            EXPECT_EQ(PixelAt(out, x, y), v << 16 | v << 8 | v) << x << "," << y;
        }
}

TEST(ImageResize, AreaAveragingTruncatesEachPass) {
    struct Case {
        int w, h;
        std::vector<int> pixels;  // bottom row first
        int outW, outH;
        std::vector<int> expected;
    };
    const Case cases[] = {
        // Each pass sums 3 x 2730 / 8192 of white and truncates: 254, then 253.
        {3, 3, std::vector<int>(9, 255), 1, 1, {253}},
        // 3 columns onto 2: weights 5461, 2730 | 2730, 5461; 573390 >> 13 = 69, 1392540 >> 13 = 169.
        {3, 1, {90, 30, 240}, 2, 1, {69, 169}},
        // The same down a column, bottom row first.
        {1, 3, {90, 30, 240}, 1, 2, {69, 169}},
        // Halving: the weights sum to exactly 8192. Rows give 15 and 35, then 25.
        {2, 2, {10, 20, 30, 41}, 1, 1, {25}},
    };
    for (const Case& c : cases) {
        const HDIB out = ImageResize(GreyImage(c.w, c.h, c.pixels), c.outW, c.outH);
        ASSERT_EQ(DibWidth(out), c.outW);
        ASSERT_EQ(DibHeight(out), c.outH);
        for (int y = 0; y < c.outH; ++y)
            for (int x = 0; x < c.outW; ++x) {
                const uint32_t v = uint32_t(c.expected[size_t(y * c.outW + x)]);
                EXPECT_EQ(PixelAt(out, x, y), v << 16 | v << 8 | v) << c.w << "x" << c.h << " at " << x << "," << y;
            }
    }
}

TEST(ImageScale, BilinearBlendsPastTheCutButNotPastTheImage) {
    // Columns 0..3 hold 0, 100, 200, 40. The left cut keeps columns 0-1; doubled, its last output
    // column sits half-way between columns 1 and 2, which the image has, so it blends toward 200.
    const HDIB image = GreyImage(4, 2, {0, 100, 200, 40, 0, 100, 200, 40});
    const HDIB cut = ImageScale(image, 8, 4, SideCrop{2, 0, 0, 0}, false, true);
    ASSERT_EQ(DibWidth(cut), 4);
    EXPECT_EQ(PixelAt(cut, 3, 0) & 0xFF, uint32_t(100 * 127 / 255 + 200 * 128 / 255));
    // The whole image doubled: the last two output columns sit on column 3 and copy it.
    const HDIB whole = ImageScale(image, 8, 4, SideCrop{}, false, true);
    EXPECT_EQ(PixelAt(whole, 6, 0) & 0xFF, 40u);
    EXPECT_EQ(PixelAt(whole, 7, 0) & 0xFF, 40u);
}

// ---- The fast versions against the plain ones, bit for bit ----

enum class Method { Bilinear, Area };

struct ParityCase {
    const char* name;
    int w, h;
    bool resize;  // ImageResize to targetW x targetH, else ImageScale with the crop
    int targetW, targetH;
    SideCrop crop;
    bool rightOrigin;
    Method method;
};

// Splits the work into a given number of bands for one scope.
struct ForcedBands {
    explicit ForcedBands(int bands) { SetParallelBands(bands); }
    ~ForcedBands() { SetParallelBands(0); }
};

TEST(Resampling, MatchesThePlainLoopsForAnySplitIntoBands) {
    const ParityCase cases[] = {
        {"resize reducing odd sizes", 257, 131, true, 100, 77, {}, false, Method::Area},
        {"scale reducing a right cut", 257, 131, false, 200, 101, {7, 3, 12, 5}, true, Method::Area},
        {"scale reducing a left cut", 257, 131, false, 129, 130, {7, 3, 12, 5}, false, Method::Area},
        {"resize halving", 258, 132, true, 129, 66, {}, false, Method::Area},
        {"resize to one pixel", 257, 131, true, 1, 1, {}, false, Method::Area},
        {"resize enlarging odd sizes", 33, 17, true, 101, 55, {}, false, Method::Bilinear},
        {"scale enlarging a right cut", 33, 17, false, 70, 40, {2, 1, 5, 3}, true, Method::Bilinear},
        {"resize wider but lower", 33, 17, true, 50, 9, {}, false, Method::Bilinear},
        // A target wider than the image chooses bilinear even though this cut comes out smaller.
        {"scale wider target, shrinking cut", 33, 17, false, 34, 8, {0, 0, 20, 0}, false, Method::Bilinear},
    };
    for (const ParityCase& c : cases) {
        const HDIB image = NoiseImage(c.w, c.h, uint32_t(c.w * 31 + c.h));
        const int originX = c.rightOrigin ? c.crop.rightSkipX : c.crop.leftSkipX;
        const int originY = c.rightOrigin ? c.crop.rightSkipY : c.crop.leftSkipY;
        const int cutW = c.w - c.crop.rightSkipX - c.crop.leftSkipX;
        const int cutH = c.h - c.crop.rightSkipY - c.crop.leftSkipY;
        const int outW = c.resize ? c.targetW : int(double(cutW) * c.targetW / c.w);
        const int outH = c.resize ? c.targetH : int(double(cutH) * c.targetH / c.h);
        const HDIB plain = c.method == Method::Area ? ReferenceArea(image, originX, originY, cutW, cutH, outW, outH)
                                                    : ReferenceBilinear(image, originX, originY, cutW, cutH, outW, outH);
        // Bands split the output rows anywhere, also between two outputs that share a source row.
        for (const int bands : {1, 2, 3, 7}) {
            SCOPED_TRACE(testing::Message() << c.name << ", " << bands << " bands");
            const ForcedBands split(bands);
            const HDIB fast = c.resize ? ImageResize(image, c.targetW, c.targetH)
                                       : ImageScale(image, c.targetW, c.targetH, c.crop, c.rightOrigin, true);
            ASSERT_TRUE(fast);
            EXPECT_EQ(FirstDifference(fast, plain), -1);
        }
    }
}

TEST(ImageScale, OtherDepthsAreScaledAtTwentyFourBits) {
    HDIB indexed = DibCreate(6, 4, 8);
    uint8_t* table = indexed.Data() + kDibHeaderBytes;
    for (int i = 0; i < 256; ++i) {
        table[4 * i] = uint8_t(i);
        table[4 * i + 1] = uint8_t(255 - i);
        table[4 * i + 2] = uint8_t(i * 7);
    }
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) DibRow(indexed, y)[x] = uint8_t(x * 40 + y * 9);
    const HDIB wide = DibTo24Bit(indexed);
    for (const bool resample : {false, true}) {
        for (const int target : {3, 12}) {
            const HDIB out = ImageScale(indexed, target, target, SideCrop{1, 0, 0, 1}, true, resample);
            EXPECT_EQ(DibBitCount(out), 24);
            EXPECT_EQ(FirstDifference(out, ImageScale(wide, target, target, SideCrop{1, 0, 0, 1}, true, resample)), -1);
            EXPECT_EQ(FirstDifference(ImageScalePanorama(indexed, target, target, SideCrop{}, false, resample),
                                      ImageScalePanorama(wide, target, target, SideCrop{}, false, resample)),
                      -1);
        }
    }
    EXPECT_EQ(FirstDifference(ImageResize(indexed, 0, 0), wide), -1);
}

// ---- Progress ----

struct RecordingSink : ProgressSink {
    std::vector<std::pair<int, int>> calls;
    void Progress(int direction, int percent) override { calls.emplace_back(direction, percent); }
};

TEST(ImageResize, ReportsReadingPerSourceRowOrPerOutputRow) {
    struct Case {
        const char* name;
        int w, h, outW, outH;
        std::vector<int> percents;
    };
    const Case cases[] = {
        {"area averaging: per source row", 10, 8, 5, 4, {0, 12, 25, 37, 50, 62, 75, 87}},
        {"bilinear: per output row", 4, 3, 8, 6, {0, 16, 33, 50, 66, 83}},
    };
    for (const Case& c : cases) {
        RecordingSink sink;
        {
            ProgressScope scope(&sink);
            ASSERT_TRUE(ImageResize(NoiseImage(c.w, c.h, 5), c.outW, c.outH));
        }
        std::vector<std::pair<int, int>> expected;
        for (int p : c.percents) expected.emplace_back(kReading, p);
        EXPECT_EQ(sink.calls, expected) << c.name;
    }
    // The view's scaling draws no progress.
    const HDIB image = NoiseImage(10, 8, 2);
    RecordingSink quiet;
    ProgressScope scope(&quiet);
    EXPECT_TRUE(ImageScale(image, 5, 4, SideCrop{}, false, true));
    EXPECT_TRUE(ImageScale(image, 20, 16, SideCrop{}, false, true));
    EXPECT_TRUE(quiet.calls.empty());
}

// ---- Panoramas ----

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

TEST(ImageScalePanorama, ResamplesTheImageTurnedRoundToTheOrigin) {
    const HDIB image = NoiseImage(41, 23, 9);
    struct Case { int targetW, targetH; SideCrop crop; bool rightOrigin; int originX, originY; };
    const Case cases[] = {
        {20, 11, {103, 5, 0, 0}, true, 21, 5},     // reducing: area averaging, skip 2.5 widths
        {90, 50, {0, 0, -3, 47}, false, 38, 1},   // enlarging: bilinear, negative skip, 2 heights
        {50, 10, {40, 22, 0, 0}, true, 40, 22},   // wider, lower: bilinear
    };
    for (const Case& c : cases) {
        // The image rolled so that (originX, originY) is its first column and row.
        const HDIB rolled = test::MakeImage(41, 23, [&](int x, int y) {
            return PixelAt(image, (x + c.originX) % 41, (y + c.originY) % 23);
        });
        const HDIB wrapped = ImageScalePanorama(image, c.targetW, c.targetH, c.crop, c.rightOrigin, true);
        ASSERT_EQ(DibWidth(wrapped), c.targetW);
        ASSERT_EQ(DibHeight(wrapped), c.targetH);
        EXPECT_EQ(FirstDifference(wrapped, ImageResize(rolled, c.targetW, c.targetH)), -1) << c.targetW;
    }
}

}  // namespace
}  // namespace orv

namespace orv {
namespace {

// A part of a scaled picture, made by itself, is the same pixels as that part of the whole: by nearest
// pixel, enlarging (bilinear) and reducing (area averaging), with a cut and from either origin.
TEST(ImageScaleRegion, SamePixelsAsThatPartOfTheWhole) {
    const HDIB image = test::MakeImage(37, 23, [](int x, int y) { return uint32_t((x * 37 + y * 11) & 0xFF) * 0x010203u; });
    const SideCrop crop{3, 2, 1, 4};
    const struct {
        int targetW, targetH;
        bool resample, rightOrigin;
    } cases[] = {{29, 17, false, false}, {81, 53, false, true}, {81, 53, true, false}, {19, 11, true, true}, {37, 23, true, false}};
    for (const auto& c : cases) {
        const HDIB whole = ImageScale(image, c.targetW, c.targetH, crop, c.rightOrigin, c.resample);
        ASSERT_TRUE(whole);
        const int W = DibWidth(whole), H = DibHeight(whole);
        for (const auto& [x, y, w, h] : {std::array{0, 0, W, H}, std::array{3, 1, W / 2, H / 3}, std::array{W - 5, H - 4, 5, 4}}) {
            const HDIB part = ImageScaleRegion(image, c.targetW, c.targetH, crop, c.rightOrigin, c.resample, x, y, w, h);
            ASSERT_EQ(DibWidth(part), w);
            ASSERT_EQ(DibHeight(part), h);
            // Rows from the top in the region; PixelAt counts from the bottom.
            for (int j = 0; j < h; ++j)
                for (int i = 0; i < w; ++i)
                    ASSERT_EQ(test::PixelAt(part, i, h - 1 - j), test::PixelAt(whole, x + i, H - 1 - (y + j)))
                        << c.targetW << "x" << c.targetH << " resample " << c.resample << " at " << i << "," << j;
        }
        EXPECT_FALSE(ImageScaleRegion(image, c.targetW, c.targetH, crop, c.rightOrigin, c.resample, W - 2, 0, 3, 1));
    }
}

}  // namespace
}  // namespace orv
