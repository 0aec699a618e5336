#include "image/colour_reduce.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "base/job_context.h"
#include "image/parallel.h"
#include "test_images.h"

namespace orv {
namespace {

using colour_detail::Working;
using test::MakeImage;
using test::PixelAt;

// Palette index of pixel (x, y from the bottom) of a 1-, 4- or 8-bit image.
int IndexAt(const HDIB& image, int x, int y) {
    const uint8_t* row = DibRow(image, y);
    switch (DibBitCount(image)) {
    case 1: return row[x >> 3] >> (7 - (x & 7)) & 1;
    case 4: return row[x >> 1] >> (x & 1 ? 0 : 4) & 15;
    default: return row[x];
    }
}

uint32_t TableColour(const HDIB& image, int i) {
    const uint8_t* e = image.Data() + DibHeaderSize(image) + 4 * i;
    return uint32_t(e[2]) << 16 | uint32_t(e[1]) << 8 | e[0];
}

uint32_t Next(uint32_t& state) {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

// n different colours in a scrambled order.
std::vector<uint32_t> DistinctColours(int n, uint32_t seed) {
    std::set<uint32_t> seen;
    std::vector<uint32_t> colours;
    while (int(colours.size()) < n) {
        const uint32_t c = Next(seed) & 0xFFFFFF;
        if (seen.insert(c).second) colours.push_back(c);
    }
    return colours;
}

bool SameBlock(const HDIB& a, const HDIB& b) {
    return a && b && DibTotalSize(a) == DibTotalSize(b) && std::memcmp(a.Data(), b.Data(), DibTotalSize(a)) == 0;
}

class RecordingSink : public ProgressSink {
public:
    void Progress(int direction, int percent) override {
        directions.push_back(direction);
        percents.push_back(percent);
        if (stopAt >= 0 && percent >= stopAt) stop->Request();
    }
    std::vector<int> directions, percents;
    int stopAt = -1;
    StopToken* stop = nullptr;
};

TEST(PaletteSize, ByIndexAndClamped) {
    const int expected[][2] = {{0, 256}, {1, 256}, {2, 128}, {3, 64}, {4, 32}, {5, 16},
                               {6, 8},   {7, 4},   {8, 2},   {-3, 256}, {9, 2}, {100, 2}};
    for (const auto& c : expected) EXPECT_EQ(PaletteSize(c[0]), c[1]) << c[0];
}

TEST(ColourWorkingSpace, ToneCurveRoundTripsEveryByteAndMeetsAtTheJoin) {
    for (int v = 0; v < 256; ++v) {
        const double back = colour_detail::InverseToneCurve(colour_detail::ToneCurve(v / 255.0)) * 255;
        EXPECT_EQ(int(std::floor(back + 0.5)), v);
        EXPECT_NEAR(back, v, 1e-9);
    }
    // The two pieces meet at 30/255, where the curve is 0.054027 and the inverse changes piece.
    const double join = 30.0 / 255.0;
    EXPECT_NEAR(std::pow(join, 15.0 / 11.0), 0.14291364759577405 * std::pow(join, 5.0 / 11.0), 1e-15);
    EXPECT_NEAR(colour_detail::ToneCurve(join), 0.05402696305877764, 1e-15);
    EXPECT_NEAR(std::pow(0.05402696305877764, 11.0 / 15.0), join, 1e-15);
    EXPECT_NEAR(std::pow(6.997232362499507 * 0.05402696305877764, 2.2), join, 1e-15);
}

TEST(ColourWorkingSpace, KnownPointsAndColoursComeBackExactly) {
    // Black is the origin; white has luma 4177920 (the three luma weights add to 1) and chroma
    // 0.0001 * 4177920 in c1 only, stretched by the chroma matrix to a few hundred units.
    const Working black = colour_detail::ToWorking(0);
    EXPECT_EQ(black.u, 0);
    EXPECT_EQ(black.v, 0);
    EXPECT_EQ(black.y, 0);
    const Working white = colour_detail::ToWorking(0xFFFFFF);
    EXPECT_EQ(white.y, 4177920);
    EXPECT_LT(std::abs(white.u) + std::abs(white.v), 1000);
    EXPECT_GT(std::abs(white.u) + std::abs(white.v), 100);
    // Luma rises with every step of grey.
    Working last = black;
    for (int v = 1; v < 256; ++v) {
        const Working grey = colour_detail::ToWorking(uint32_t(v) * 0x010101u);
        EXPECT_GT(grey.y, last.y);
        last = grey;
    }
    // The inverse (the transcribed 3 x 3 and the inverted chroma stretch) undoes the forward transform
    // closely enough that every colour of a lattice round-trips through integer working coordinates.
    for (int r = 0; r < 256; r += 3)
        for (int g = 0; g < 256; g += 5)
            for (int b = 0; b < 256; b += 3) {
                const uint32_t c = uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
                ASSERT_EQ(colour_detail::FromWorking(colour_detail::ToWorking(c)), c) << std::hex << c;
            }
    // Points outside the colour cube are brought back into it.
    EXPECT_EQ(colour_detail::FromWorking({0, 0, -5000000}), 0u);
    EXPECT_EQ(colour_detail::FromWorking({0, 0, 9000000}), 0xFFFFFFu);
}

// Smooth pixels as a string of rows from the top, '#' smooth.
std::string SmoothMap(const HDIB& image) {
    const std::vector<uint8_t> smooth = colour_detail::SmoothPixels(image);
    std::string map;
    for (int y = 0; y < DibHeight(image); ++y) {
        for (int x = 0; x < DibWidth(image); ++x) map += smooth[size_t(y * DibWidth(image) + x)] ? '#' : '.';
        map += '/';
    }
    return map;
}

TEST(ColourSmoothness, BorderEdgeBytesAreNeutral) {
    struct Case {
        const char* name;
        HDIB image;
        const char* map;
    };
    const Case cases[] = {
        // Uniform: the centre's gradient bytes are 128 like its border neighbours', so it is smooth.
        {"uniform 3x3", MakeImage(3, 3, [](int, int) { return 0x5A7D21u; }), ".../.#./.../"},
        // Grey ramp rising by 2 to the right: gx = -16, range 4 -> 8, so gx's byte is 128 + 128 -> 255
        // and gy's 128, inside. A corner of the inside has five border neighbours at (128, 128):
        // 5 x 127 per channel, sqrt(3) x 635 = 1100 > 760, not smooth; a side has three: sqrt(3) x 381 =
        // 660, smooth; the centre's neighbours all match it.
        {"ramp 5x5", MakeImage(5, 5, [](int x, int) { return uint32_t(100 + 2 * x) * 0x010101u; }),
         "...../..#../.###./..#../...../"},
        // The same ramp falling: gx's byte is 0, 128 away from the border's.
        {"falling ramp 5x5", MakeImage(5, 5, [](int x, int) { return uint32_t(200 - 2 * x) * 0x010101u; }),
         "...../..#../.###./..#../...../"},
        // Too small to have an inside.
        {"2x2", MakeImage(2, 2, [](int, int) { return 0x808080u; }), "../../"},
        {"1x4", MakeImage(1, 4, [](int, int) { return 0x808080u; }), "././././"},
    };
    for (const Case& c : cases) EXPECT_EQ(SmoothMap(c.image), c.map) << c.name;
}

TEST(ColourSmoothness, SobelRowsCountFromTheTop) {
    // Blue falls by 4 to the right and rises by 1 a row downwards, green falls by 1 to the right, red is
    // flat. Blue: range 10, gx = 32 -> byte 0, gy = top - bottom = -8 -> 128 + 51.2 -> 179; green:
    // range 2 -> 8, gx = 8 -> byte 64. A corner of the inside has five border neighbours at (128, 128)
    // and three like itself: blue 5 x sqrt(128^2 + 51^2) = 688.9, green 5 x 64 = 320, smoothness
    // 255 - sqrt(688.9^2 + 320^2) / 8 = 160.05, smooth. Upside down gy = +8 gives byte 76, 52 from
    // 128: 5 x 138.16 = 690.8 and 159.8, not smooth.
    auto picture = [](int blueAt0, int blueDown) {  // y counts from the bottom here
        return MakeImage(5, 5, [=](int x, int y) {
            return 0x800000u | uint32_t(128 - x) << 8 | uint32_t(blueAt0 - 4 * x + blueDown * y);
        });
    };
    const HDIB down = picture(132, -1);
    const HDIB up = picture(128, 1);
    EXPECT_EQ(SmoothMap(down), "...../.###./.###./.###./...../");
    EXPECT_EQ(SmoothMap(up), "...../..#../.###./..#../...../");
    // A noisy square is smooth nowhere inside.
    uint32_t seed = 7;
    const HDIB noise = MakeImage(8, 8, [&](int, int) { return Next(seed) & 0xFFFFFF; });
    EXPECT_EQ(SmoothMap(noise).find('#'), std::string::npos);
}

TEST(ColourGrid, GivesTheFullSearchAnswer) {
    uint32_t seed = 99;
    for (int size : {1, 2, 3, 16, 37, 100, 256}) {
        std::vector<Working> palette;
        for (int i = 0; i < size; ++i) {
            // Mostly real colours, some arbitrary points, and repeated entries so that ties occur.
            if (i % 7 == 6) palette.push_back(palette[size_t(Next(seed)) % palette.size()]);
            else if (i % 5 == 4)
                palette.push_back({int32_t(Next(seed) % 4000000) - 2000000, int32_t(Next(seed) % 4000000) - 2000000,
                                   int32_t(Next(seed) % 4200000)});
            else palette.push_back(colour_detail::ToWorking(Next(seed) & 0xFFFFFF));
        }
        std::vector<Working> points;
        for (int i = 0; i < 15000; ++i) {
            switch (i % 3) {
            case 0: points.push_back(colour_detail::ToWorking(Next(seed) & 0xFFFFFF)); break;
            case 1:  // anywhere, partly outside the grid (u, v beyond +-2621440, y below -524288 or past 4718592)
                points.push_back({int32_t(Next(seed) % 6000000) - 3000000, int32_t(Next(seed) % 6000000) - 3000000,
                                  int32_t(Next(seed) % 6000000) - 700000});
                break;
            default: {  // at or next to an entry
                Working p = palette[size_t(Next(seed)) % palette.size()];
                p.u += int32_t(Next(seed) % 3) - 1;
                points.push_back(p);
            }
            }
        }
        colour_detail::PaletteGrid grid(palette);
        for (const Working& p : points) grid.Want(p);
        grid.Build();
        for (const Working& p : points)
            ASSERT_EQ(grid.Nearest(p), colour_detail::NearestFull(palette, p))
                << size << ": " << p.u << "," << p.v << "," << p.y;
    }
}

TEST(ColourGrid, TiesGoToTheLowestIndex) {
    const Working a = colour_detail::ToWorking(0x404040);
    const std::vector<Working> palette = {colour_detail::ToWorking(0xFFFFFF), a, a, {a.u + 10, a.v, a.y}};
    colour_detail::PaletteGrid grid(palette);
    const Working between{a.u + 5, a.v, a.y};
    grid.Want(a);
    grid.Want(between);
    grid.Build();
    EXPECT_EQ(grid.Nearest(a), 1);
    EXPECT_EQ(grid.Nearest(between), 1);  // as far from entry 3 as from entries 1 and 2
    EXPECT_EQ(colour_detail::NearestFull(palette, between), 1);
}

TEST(ReduceColours, SingleColourGivesThatColourThenBlack) {
    struct Case {
        int size, depth, tableEntries;
    };
    const Case cases[] = {{2, 1, 2}, {3, 4, 16}, {4, 4, 16}, {16, 4, 16}, {17, 8, 256}, {128, 8, 256}, {256, 8, 256},
                          {1, 1, 2}, {999, 8, 256}};  // sizes outside 2..256 are limited
    const uint32_t colour = 0x3C8AD2;
    const HDIB image = MakeImage(7, 5, [&](int, int) { return colour; });
    for (const Case& c : cases) {
        const HDIB out = ReduceColours(image, c.size);
        ASSERT_TRUE(out) << c.size;
        EXPECT_EQ(DibBitCount(out), c.depth) << c.size;
        EXPECT_EQ(DibColourCount(out), c.tableEntries) << c.size;
        EXPECT_EQ(DibWidth(out), 7);
        EXPECT_EQ(DibHeight(out), 5);
        EXPECT_EQ(TableColour(out, 0), colour) << c.size;
        for (int i = 1; i < c.tableEntries; ++i) EXPECT_EQ(TableColour(out, i), 0u) << c.size << " entry " << i;
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 7; ++x) EXPECT_EQ(IndexAt(out, x, y), 0) << c.size << " at " << x << "," << y;
    }
}

TEST(ReduceColours, TwoColoursGiveOneBitDarkerFirst) {
    // 11 pixels a row: bits spill into a second byte and the row is padded to 4 bytes. The darker
    // colour comes first whether it is the more or the less frequent one.
    const uint32_t dark = 0x203040, light = 0xE0C0A0;
    auto isLight = [](int x, int y) { return (x * 3 + y * 5) % 7 < 3; };
    for (uint32_t first : {dark, light}) {
        const HDIB image =
            MakeImage(11, 4, [&](int x, int y) { return isLight(x, y) == (first == dark) ? light : dark; });
        const HDIB out = ReduceColours(image, 2);
        ASSERT_TRUE(out);
        EXPECT_EQ(DibBitCount(out), 1);
        EXPECT_EQ(TableColour(out, 0), dark);
        EXPECT_EQ(TableColour(out, 1), light);
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 11; ++x)
                EXPECT_EQ(IndexAt(out, x, y), PixelAt(image, x, y) == light ? 1 : 0) << x << "," << y;
            EXPECT_EQ(DibRow(out, y)[1] & 0x1F, 0) << "bits past the row's end stay clear";
            EXPECT_EQ(DibRow(out, y)[2] | DibRow(out, y)[3], 0);
        }
    }
}

TEST(ReduceColours, ExactlyNColoursAreKeptExactly) {
    struct Case {
        int width, height, size;
    };
    const Case cases[] = {{1, 1, 2}, {2, 1, 2}, {2, 2, 4}, {4, 4, 16}, {8, 4, 32}, {16, 16, 256}, {40, 30, 256}};
    for (const Case& c : cases) {
        const int distinct = std::min(c.width * c.height, c.size);
        const std::vector<uint32_t> colours = DistinctColours(distinct, uint32_t(c.size * 31 + c.width));
        const HDIB image = MakeImage(c.width, c.height, [&](int x, int y) {
            return colours[size_t(y * c.width + x) % colours.size()];
        });
        const HDIB out = ReduceColours(image, c.size);
        ASSERT_TRUE(out) << c.width << "x" << c.height;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                ASSERT_EQ(TableColour(out, IndexAt(out, x, y)), PixelAt(image, x, y)) << c.width << "x" << c.height;
        // The image's colours come first, by luma, then black fills the palette.
        std::set<uint32_t> used;
        for (int i = 0; i < distinct; ++i) {
            used.insert(TableColour(out, i));
            if (i > 0) {
                EXPECT_LE(colour_detail::ToWorking(TableColour(out, i - 1)).y,
                          colour_detail::ToWorking(TableColour(out, i)).y);
            }
        }
        EXPECT_EQ(used, std::set<uint32_t>(colours.begin(), colours.end()));
        for (int i = distinct; i < DibColourCount(out); ++i) EXPECT_EQ(TableColour(out, i), 0u);
    }
}

TEST(ReduceColours, MoreColoursThanThePaletteStayInsideIt) {
    struct Case {
        int size, colours;
    };
    const Case cases[] = {{2, 3}, {4, 5}, {16, 17}, {16, 200}, {64, 1000}};
    for (const Case& c : cases) {
        const std::vector<uint32_t> colours = DistinctColours(c.colours, uint32_t(c.colours));
        const HDIB image =
            MakeImage(50, 40, [&](int x, int y) { return colours[size_t(y * 50 + x) % colours.size()]; });
        const HDIB out = ReduceColours(image, c.size);
        ASSERT_TRUE(out) << c.size;
        // N different colours in the palette, black past it, and every pixel on its nearest entry.
        std::vector<Working> palette;
        std::set<uint32_t> distinct;
        for (int i = 0; i < c.size; ++i) {
            palette.push_back(colour_detail::ToWorking(TableColour(out, i)));
            distinct.insert(TableColour(out, i));
        }
        EXPECT_EQ(int(distinct.size()), c.size);
        for (int i = c.size; i < DibColourCount(out); ++i) EXPECT_EQ(TableColour(out, i), 0u);
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 50; ++x) {
                const int index = IndexAt(out, x, y);
                ASSERT_LT(index, c.size);
                const Working p = colour_detail::ToWorking(PixelAt(image, x, y));
                ASSERT_EQ(index, colour_detail::NearestFull(palette, p)) << c.size << " at " << x << "," << y;
            }
    }
}

TEST(ReduceColours, SmoothAreasGetMoreEntriesThanNoisyOnes) {
    // Two halves of 128 x 64: reds 64..191 and blues 64..191, 64 pixels of each colour. One half is a
    // smooth ramp (a colour a column), the other holds the same pixels shuffled. Both arrangements
    // have the same colours with the same counts; only the weights differ, and the smooth half's
    // weigh about 3.3 times as much in all (the one-channel noise leaves a fifth of its pixels smooth).
    // Splitting a ramp in two divides its boxes' errors by 8, so the heavier half is split one round
    // ahead: at 12, 24 and 48 colours it gets 8, 16 and 32 entries, twice the other's.
    uint32_t seed = 5;
    std::vector<int> shuffled(128 * 64);
    for (size_t i = 0; i < shuffled.size(); ++i) shuffled[i] = int(i);
    for (size_t i = shuffled.size() - 1; i > 0; --i) std::swap(shuffled[i], shuffled[Next(seed) % (i + 1)]);
    for (int size : {12, 24, 48})
        for (bool redSmooth : {true, false}) {
            const HDIB image = MakeImage(256, 64, [&](int x, int y) {
                const bool red = x < 128;
                const int i = y * 128 + x % 128;
                const int v = 64 + (red == redSmooth ? i : shuffled[size_t(i)]) % 128;
                return uint32_t(v) << (red ? 16 : 0);
            });
            const HDIB out = ReduceColours(image, size);
            ASSERT_TRUE(out);
            int reds = 0, blues = 0;
            for (int i = 0; i < size; ++i) {
                const uint32_t c = TableColour(out, i);
                ASSERT_TRUE((c & 0x00FF00) == 0 && ((c >> 16) == 0) != ((c & 0xFF) == 0)) << std::hex << c;
                ++((c >> 16) ? reds : blues);
            }
            EXPECT_EQ(redSmooth ? reds : blues, 2 * (redSmooth ? blues : reds))
                << size << (redSmooth ? " red" : " blue");
        }
}

TEST(ReduceColours, PaletteInputsReduceAsTheirColours) {
    uint32_t seed = 3;
    for (int bits : {1, 4, 8}) {
        HDIB image = DibCreate(23, 9, bits);
        uint8_t* table = image.Data() + DibHeaderSize(image);
        for (int i = 0; i < (1 << bits); ++i) {
            const uint32_t c = Next(seed);
            table[4 * i] = uint8_t(c);
            table[4 * i + 1] = uint8_t(c >> 8);
            table[4 * i + 2] = uint8_t(c >> 16);
        }
        for (int y = 0; y < 9; ++y)
            for (size_t i = 0; i < DibRowBytes(23, bits); ++i) DibRow(image, y)[i] = uint8_t(Next(seed));
        const HDIB expanded = DibTo24Bit(image);
        ASSERT_TRUE(expanded);
        EXPECT_TRUE(SameBlock(ReduceColours(image, 8), ReduceColours(expanded, 8))) << bits;
    }
    EXPECT_FALSE(ReduceColours(HDIB(), 16));
}

TEST(ReduceColours, BandsAndThreadsChangeNothing) {
    // Bands of a few rows each recompute the edge bytes of the rows just outside them; the picture of
    // 30000 random colours also splits its large boxes on two threads, or on one in a one-thread job.
    struct Case {
        int width, height;
        bool random;
    };
    for (const Case c : {Case{97, 61, false}, Case{160, 121, false}, Case{200, 150, true}}) {
        uint32_t seed = 11;
        const HDIB image = MakeImage(c.width, c.height, [&](int x, int y) {
            if (x < c.width / 2 && !c.random) return uint32_t(x * 2) << 16 | uint32_t(y * 3) << 8 | 0x40u;
            return Next(seed) & (c.random ? 0xFFFFFF : 0x7F7F7F);
        });
        SetParallelBands(1);
        const std::vector<uint8_t> smooth = colour_detail::SmoothPixels(image);
        const HDIB one = ReduceColours(image, 64);
        for (int bands : {2, 3, 7}) {
            SetParallelBands(bands);
            EXPECT_EQ(colour_detail::SmoothPixels(image), smooth) << c.width << "x" << c.height << ", " << bands;
            EXPECT_TRUE(SameBlock(ReduceColours(image, 64), one)) << c.width << "x" << c.height << ", " << bands;
        }
        SetParallelBands(0);
        for (int threads : {1, 2}) {
            JobContext job;
            job.threads = threads;
            const JobScope scope(job);
            EXPECT_TRUE(SameBlock(ReduceColours(image, 64), one)) << c.width << "x" << c.height << ", " << threads;
        }
    }
}

TEST(ReduceColours, ReportsRisingProgressToTheEnd) {
    uint32_t seed = 1;
    const HDIB image = MakeImage(120, 90, [&](int x, int y) {
        return x < 60 ? uint32_t(x * 4) * 0x10101u + uint32_t(y) : Next(seed) & 0xFFFFFF;
    });
    RecordingSink sink;
    JobContext job;
    job.progress = &sink;
    {
        const JobScope scope(job);
        ASSERT_TRUE(ReduceColours(image, 32));
    }
    ASSERT_FALSE(sink.percents.empty());
    for (int d : sink.directions) EXPECT_EQ(d, kReducing);
    EXPECT_EQ(sink.percents.front(), 2);
    EXPECT_EQ(sink.percents.back(), 100);
    for (size_t i = 1; i < sink.percents.size(); ++i) EXPECT_GE(sink.percents[i], sink.percents[i - 1]);
    for (int stage : {40, 42, 45, 80})
        EXPECT_NE(std::find(sink.percents.begin(), sink.percents.end(), stage), sink.percents.end()) << stage;
}

TEST(ReduceColours, StopGivesNothing) {
    uint32_t seed = 2;
    const HDIB image = MakeImage(160, 120, [&](int, int) { return Next(seed) & 0xFFFFFF; });
    // Asked before it starts, and at each stage while it runs.
    for (int stopAt : {-1, 2, 30, 42, 50, 80, 95}) {
        JobContext job;
        RecordingSink sink;
        sink.stopAt = stopAt;
        sink.stop = &job.stop;
        job.progress = &sink;
        if (stopAt < 0) job.stop.Request();
        const JobScope scope(job);
        EXPECT_FALSE(ReduceColours(image, 256)) << stopAt;
        if (stopAt >= 0) {
            EXPECT_LT(sink.percents.back(), 100) << stopAt;
        }
    }
}

}  // namespace
}  // namespace orv
