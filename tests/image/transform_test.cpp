#include "image/transform.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "image/parallel.h"
#include "image/scale.h"
#include "test_images.h"

namespace orv {
namespace {

using test::PixelAt;
using test::Tag;

// Pixels addressed from the top-left corner, as the transforms are described. For 24 bits the colour
// as 0xRRGGBB, below that the colour-table index.
uint32_t At(const HDIB& image, int x, int yFromTop) {
    const int bits = DibBitCount(image);
    const int y = DibHeight(image) - 1 - yFromTop;
    if (bits == 24) return PixelAt(image, x, y);
    const uint8_t* row = DibRow(image, y);
    const int bit = x * bits;
    return uint32_t(row[bit >> 3] >> (8 - bits - (bit & 7))) & ((1u << bits) - 1);
}

void Put(HDIB& image, int x, int yFromTop, uint32_t value) {
    const int bits = DibBitCount(image);
    const int y = DibHeight(image) - 1 - yFromTop;
    if (bits == 24) return test::SetPixel(image, x, y, value);
    uint8_t* row = DibRow(image, y);
    const int bit = x * bits;
    const int shift = 8 - bits - (bit & 7);
    row[bit >> 3] = uint8_t((row[bit >> 3] & ~(((1 << bits) - 1) << shift)) | value << shift);
}

// A colour that names its own position from the top-left corner.
HDIB TaggedImage(int w, int h) {
    return test::MakeImage(w, h, [h](int x, int y) { return Tag(1, x, h - 1 - y); });
}

// An image of any depth with a distinct colour-table entry per index and scattered indices.
HDIB IndexedImage(int w, int h, int bits) {
    if (bits == 24) return test::MakeImage(w, h, [](int x, int y) { return uint32_t(x * 7919 + y * 104729) & 0xFFFFFF; });
    HDIB image = DibCreate(w, h, bits);
    uint8_t* table = image.Data() + kDibHeaderBytes;
    for (int i = 0; i < (1 << bits); ++i) {
        table[4 * i] = uint8_t(i);
        table[4 * i + 1] = uint8_t(3 * i + 1);
        table[4 * i + 2] = uint8_t(255 - i);
    }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) Put(image, x, y, uint32_t(x * 5 + y * 3 + x * y) % (1u << bits));
    return image;
}

bool SameTable(const HDIB& a, const HDIB& b) {
    const int count = DibColourCount(a);
    return count == DibColourCount(b) &&
           std::memcmp(a.Data() + DibHeaderSize(a), b.Data() + DibHeaderSize(b), 4 * size_t(count)) == 0;
}

// Splits the work into a given number of bands for one scope.
struct ForcedBands {
    explicit ForcedBands(int bands) { SetParallelBands(bands); }
    ~ForcedBands() { SetParallelBands(0); }
};

// ---- Crops ----

TEST(ImageCropRect, CopiesTheRectangleAndLeavesTheOutsideBlack) {
    const HDIB image = TaggedImage(6, 4);
    struct Case { const char* name; int left, top, right, bottom; };
    const Case cases[] = {
        {"inside", 1, 1, 4, 3},
        {"past the left and top", -2, -1, 3, 2},
        {"past the right and bottom", 4, 2, 9, 7},
        {"around the whole image", -1, -1, 7, 5},
        {"wholly outside", 10, 10, 13, 12},
        {"wholly outside, before the origin", -5, -5, -2, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HDIB out = ImageCropRect(image, c.left, c.top, c.right, c.bottom);
        ASSERT_TRUE(out);
        ASSERT_EQ(DibWidth(out), c.right - c.left);
        ASSERT_EQ(DibHeight(out), c.bottom - c.top);
        for (int y = 0; y < DibHeight(out); ++y)
            for (int x = 0; x < DibWidth(out); ++x) {
                const int sx = c.left + x;
                const int sy = c.top + y;
                const bool inside = sx >= 0 && sx < 6 && sy >= 0 && sy < 4;
                ASSERT_EQ(At(out, x, y), inside ? Tag(1, sx, sy) : 0u) << x << "," << y;
            }
    }
    struct Empty { int left, top, right, bottom; };
    for (const Empty& c : {Empty{3, 1, 3, 2}, Empty{3, 1, 2, 2}, Empty{1, 2, 4, 2}, Empty{1, 3, 4, 2}})
        EXPECT_FALSE(ImageCropRect(image, c.left, c.top, c.right, c.bottom));
    EXPECT_FALSE(ImageCropRect(HDIB(), 0, 0, 1, 1));
}

TEST(ImageCropRect, KeepsDepthAndColourTable) {
    // 13 wide so that 1- and 4-bit rows do not end on a byte, crops that start inside a byte.
    struct Rect { int left, top, right, bottom; };
    for (const int bits : {1, 4, 8}) {
        const HDIB image = IndexedImage(13, 5, bits);
        for (const Rect& r : {Rect{3, 1, 12, 4}, Rect{-3, -1, 5, 3}, Rect{5, 0, 14, 5}}) {
            SCOPED_TRACE(testing::Message() << bits << " bits, from " << r.left << "," << r.top);
            const HDIB out = ImageCropRect(image, r.left, r.top, r.right, r.bottom);
            ASSERT_EQ(DibBitCount(out), bits);
            EXPECT_TRUE(SameTable(out, image));
            for (int y = 0; y < DibHeight(out); ++y)
                for (int x = 0; x < DibWidth(out); ++x) {
                    const int sx = r.left + x;
                    const int sy = r.top + y;
                    const bool inside = sx >= 0 && sx < 13 && sy >= 0 && sy < 5;
                    ASSERT_EQ(At(out, x, y), inside ? At(image, sx, sy) : 0u) << x << "," << y;
                }
        }
    }
}

TEST(ImageCropMargins, TheUnscaledCutAtTwentyFourBits) {
    const HDIB image = test::MakeImage(8, 5, [](int x, int y) { return Tag(0, x, y); });
    const SideCrop crop{2, 1, 3, 0};  // 3 x 4
    const HDIB right = ImageCropMargins(image, crop, true);
    ASSERT_EQ(DibWidth(right), 3);
    ASSERT_EQ(DibHeight(right), 4);
    EXPECT_EQ(PixelAt(right, 0, 0), Tag(0, 2, 1));  // rows from the bottom, as the skips count them
    EXPECT_EQ(PixelAt(right, 2, 3), Tag(0, 4, 4));
    const HDIB left = ImageCropMargins(image, crop, false);
    EXPECT_EQ(PixelAt(left, 0, 0), Tag(0, 3, 0));
    EXPECT_EQ(PixelAt(left, 2, 3), Tag(0, 5, 3));

    // The same cut ImageScale takes at full size.
    for (const bool rightOrigin : {false, true}) {
        const HDIB cut = ImageCropMargins(image, crop, rightOrigin);
        const HDIB scaled = ImageScale(image, 8, 5, crop, rightOrigin);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 3; ++x) EXPECT_EQ(PixelAt(cut, x, y), PixelAt(scaled, x, y));
    }

    // Other depths come out at 24 bits with their table's colours.
    const HDIB indexed = IndexedImage(13, 5, 4);
    const HDIB wide = ImageCropMargins(indexed, SideCrop{1, 0, 2, 1}, false);
    ASSERT_EQ(DibBitCount(wide), 24);
    const HDIB expanded = DibTo24Bit(indexed);
    EXPECT_EQ(PixelAt(wide, 0, 0), PixelAt(expanded, 2, 1));
    EXPECT_EQ(PixelAt(wide, 9, 3), PixelAt(expanded, 11, 4));

    EXPECT_FALSE(ImageCropMargins(image, SideCrop{4, 0, 4, 0}, false));
    EXPECT_FALSE(ImageCropMargins(image, SideCrop{0, 3, 0, 2}, false));
    EXPECT_FALSE(ImageCropMargins(image, SideCrop{-1, 0, 0, 0}, true));
    EXPECT_FALSE(ImageCropMargins(HDIB(), SideCrop{}, true));
}

TEST(ImageCentreOnCanvas, CentresOnBlackAndCutsWhatDoesNotFit) {
    const HDIB image = TaggedImage(100, 100);
    struct Case { int canvasW, canvasH, offsetX, offsetY; };
    const Case cases[] = {
        {120, 110, 10, 5},    // 10 black columns each side, 5 black rows above and below
        {95, 97, -2, -1},     // (95 - 100) / 2 truncates to -2: 2 columns cut on the left, 3 on the right
        {101, 100, 0, 0},     // the odd column goes to the right
        {50, 300, -25, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.canvasW << " x " << c.canvasH);
        const HDIB out = ImageCentreOnCanvas(image, c.canvasW, c.canvasH);
        ASSERT_EQ(DibWidth(out), c.canvasW);
        ASSERT_EQ(DibHeight(out), c.canvasH);
        ASSERT_EQ(DibBitCount(out), 24);
        for (int y = 0; y < c.canvasH; ++y)
            for (int x = 0; x < c.canvasW; ++x) {
                const int sx = x - c.offsetX;
                const int sy = y - c.offsetY;
                const bool inside = sx >= 0 && sx < 100 && sy >= 0 && sy < 100;
                ASSERT_EQ(At(out, x, y), inside ? Tag(1, sx, sy) : 0u) << x << "," << y;
            }
    }
    EXPECT_FALSE(ImageCentreOnCanvas(image, 0, 10));
    EXPECT_FALSE(ImageCentreOnCanvas(HDIB(), 10, 10));
}

// ---- Quarter turns ----

TEST(ImageRotate90, TurnsAHandLabelledImage) {
    // A B C      clockwise   D A      counter-clockwise   C F
    // D E F                  E B                          B E
    //                        F C                          A D
    enum : uint32_t { A = 0xA, B = 0xB, C = 0xC, D = 0xD, E = 0xE, F = 0xF };
    HDIB image = DibCreate(3, 2, 24);
    const uint32_t source[2][3] = {{A, B, C}, {D, E, F}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) Put(image, x, y, source[y][x]);
    const uint32_t clockwise[3][2] = {{D, A}, {E, B}, {F, C}};
    const uint32_t counter[3][2] = {{C, F}, {B, E}, {A, D}};
    for (const bool cw : {true, false}) {
        const HDIB out = ImageRotate90(image, cw);
        ASSERT_EQ(DibWidth(out), 2);
        ASSERT_EQ(DibHeight(out), 3);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 2; ++x) EXPECT_EQ(At(out, x, y), cw ? clockwise[y][x] : counter[y][x]);
    }
}

TEST(ImageRotate90, PacksOneBitRows) {
    // 9 x 3, from the top:  1 0 0 0 0 0 0 0 0 / 0 1 0 0 0 0 0 0 0 / 1 1 0 0 0 0 0 0 1
    HDIB image = DibCreate(9, 3, 1);
    for (const auto& [x, y] : {std::pair{0, 0}, {1, 1}, {0, 2}, {1, 2}, {8, 2}}) Put(image, x, y, 1);
    uint8_t* table = image.Data() + kDibHeaderBytes;
    table[4 + 2] = 255;  // index 1 is red
    const HDIB out = ImageRotate90(image, true);
    ASSERT_EQ(DibWidth(out), 3);
    ASSERT_EQ(DibHeight(out), 9);
    ASSERT_EQ(DibBitCount(out), 1);
    EXPECT_TRUE(SameTable(out, image));
    // Output row x from the top is source column x read from the bottom row up: 101, 110, 000 ... 100.
    // Rows are stored bottom-up, 4 bytes each, the pixels in the top bits.
    const uint8_t expected[9] = {0x80, 0, 0, 0, 0, 0, 0, 0xC0, 0xA0};
    for (int y = 0; y < 9; ++y) {
        const uint8_t row[4] = {expected[y], 0, 0, 0};
        EXPECT_EQ(std::memcmp(DibRow(out, y), row, 4), 0) << "stored row " << y << ": " << int(DibRow(out, y)[0]);
    }
}

TEST(ImageRotate90, EveryDepthBothWays) {
    struct Case { int w, h, bits, bands; };
    // Odd sizes that leave partial bytes and partial 64 x 64 tiles, whole or split into bands.
    const Case cases[] = {{13, 7, 1, 1}, {13, 7, 4, 1}, {5, 3, 4, 1}, {13, 7, 8, 1}, {13, 7, 24, 1},
                          {37, 150, 1, 3}, {150, 131, 8, 3}, {150, 131, 24, 1}, {150, 131, 24, 3}};
    for (const Case& c : cases) {
        const HDIB image = IndexedImage(c.w, c.h, c.bits);
        for (const bool cw : {true, false}) {
            SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " at " << c.bits << " bits in " << c.bands
                                            << " bands, clockwise " << cw);
            const ForcedBands split(c.bands);
            const HDIB out = ImageRotate90(image, cw);
            ASSERT_EQ(DibWidth(out), c.h);
            ASSERT_EQ(DibHeight(out), c.w);
            ASSERT_EQ(DibBitCount(out), c.bits);
            EXPECT_TRUE(SameTable(out, image));
            // Clockwise, source (x, y) lands in column H - 1 - y of row x; counter-clockwise in column y
            // of row W - 1 - x.
            for (int y = 0; y < c.h; ++y)
                for (int x = 0; x < c.w; ++x) {
                    const uint32_t turned = cw ? At(out, c.h - 1 - y, x) : At(out, y, c.w - 1 - x);
                    ASSERT_EQ(turned, At(image, x, y)) << x << "," << y;
                }
        }
    }
    EXPECT_FALSE(ImageRotate90(HDIB(), true));
}

// ---- EXIF orientations ----

// What a camera stores for an upright scene `u` when it writes orientation tag v, by the tag's
// definition of where the stored image's first row and first column lie in the scene.
HDIB CameraStored(const HDIB& u, int v) {
    const int w = DibWidth(u);
    const int h = DibHeight(u);
    const bool sideways = v >= 5;
    HDIB s = DibCreate(sideways ? h : w, sideways ? w : h, 24);
    for (int y = 0; y < DibHeight(s); ++y)
        for (int x = 0; x < DibWidth(s); ++x) {
            int ux = x, uy = y;
            switch (v) {
            case 2: ux = w - 1 - x; break;                   // row 0 top, column 0 right
            case 3: ux = w - 1 - x; uy = h - 1 - y; break;   // row 0 bottom, column 0 right
            case 4: uy = h - 1 - y; break;                   // row 0 bottom, column 0 left
            case 5: ux = y; uy = x; break;                   // row 0 left, column 0 top
            case 6: ux = w - 1 - y; uy = x; break;           // row 0 right, column 0 top
            case 7: ux = w - 1 - y; uy = h - 1 - x; break;   // row 0 right, column 0 bottom
            case 8: ux = y; uy = h - 1 - x; break;           // row 0 left, column 0 bottom
            default: break;
            }
            Put(s, x, y, At(u, ux, uy));
        }
    return s;
}

TEST(ImageOrient, EveryTagComesOutUpright) {
    // Small and asymmetric; the larger one crosses the edges of 64 x 64 tiles and is split into bands.
    struct Case { int w, h, bands; };
    for (const Case& c : {Case{5, 3, 1}, Case{150, 131, 3}}) {
        const int w = c.w, h = c.h;
        const HDIB upright = TaggedImage(w, h);
        for (int v = 1; v <= 8; ++v) {
            SCOPED_TRACE(testing::Message() << w << "x" << h << " orientation " << v);
            const HDIB stored = CameraStored(upright, v);
            const ForcedBands split(c.bands);
            const HDIB turned = ImageOrient(stored, v);
            // 1 needs no change: no image comes back and the caller keeps what it has.
            EXPECT_EQ(bool(turned), v != 1);
            const HDIB& shown = turned ? turned : stored;
            ASSERT_EQ(DibWidth(shown), w);
            ASSERT_EQ(DibHeight(shown), h);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) ASSERT_EQ(At(shown, x, y), Tag(1, x, y)) << x << "," << y;
        }
    }
}

TEST(ImageOrient, NothingForOtherValuesOrDepths) {
    const HDIB image = TaggedImage(5, 3);
    for (const int v : {-1, 0, 1, 9, 274}) EXPECT_FALSE(ImageOrient(image, v)) << v;
    EXPECT_FALSE(ImageOrient(IndexedImage(5, 3, 8), 6));
    EXPECT_FALSE(ImageOrient(HDIB(), 6));
}

// ---- Grey thumbnail ----

TEST(ImageGreyScaled, GreyValuesAndUpsideDownRows) {
    // Bottom row: red, green, blue, mid grey; top row: white, black, (10, 200, 30), black.
    const uint32_t colours[2][4] = {{0xFF0000, 0x00FF00, 0x0000FF, 0x808080},
                                    {0xFFFFFF, 0x000000, 0x0AC81E, 0x000000}};
    const HDIB image = test::MakeImage(4, 2, [&](int x, int y) { return colours[y][x]; });
    const HDIB grey = ImageGreyScaled(image, 4, 2);
    ASSERT_EQ(DibBitCount(grey), 8);
    ASSERT_EQ(DibWidth(grey), 4);
    ASSERT_EQ(DibHeight(grey), 2);
    // truncate(0.299 R + 0.587 G + 0.114 B) in doubles: mid grey 128 gives 127.99999999999999.
    const int bottomRowGreys[4] = {76, 149, 29, 127};
    const int topRowGreys[4] = {255, 0, 123, 0};
    for (int x = 0; x < 4; ++x) {
        EXPECT_EQ(At(grey, x, 0), uint32_t(bottomRowGreys[x])) << x;  // the source's bottom row on top
        EXPECT_EQ(At(grey, x, 1), uint32_t(topRowGreys[x])) << x;
    }
    const uint8_t* table = grey.Data() + kDibHeaderBytes;
    EXPECT_EQ(DibColourCount(grey), 256);
    for (int i = 0; i < 256; ++i) {
        ASSERT_EQ(table[4 * i], i);
        ASSERT_EQ(table[4 * i + 1], i);
        ASSERT_EQ(table[4 * i + 2], i);
    }
}

TEST(ImageGreyScaled, NearestPixelSteps) {
    // 6 x 4 onto 3 x 2: columns 0, 2, 4 and stored rows 0, 2, the first of them on top.
    const HDIB image = test::MakeImage(6, 4, [](int x, int y) {
        const uint32_t v = uint32_t(40 * y + 5 * x);
        return v << 16 | v << 8 | v;
    });
    const HDIB grey = ImageGreyScaled(image, 3, 2);
    ASSERT_EQ(DibWidth(grey), 3);
    const uint32_t expected[2][3] = {{0, 10, 20}, {80, 90, 100}};  // from the top
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) EXPECT_EQ(At(grey, x, y), expected[y][x]) << x << "," << y;
    EXPECT_FALSE(ImageGreyScaled(image, 0, 2));
    EXPECT_FALSE(ImageGreyScaled(image, 3, 0));
    EXPECT_FALSE(ImageGreyScaled(HDIB(), 3, 2));
}

}  // namespace
}  // namespace orv
