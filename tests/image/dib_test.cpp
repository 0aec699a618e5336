/*
 * Tests the DIB helpers: row padding, the depths and sizes creation accepts, header layout and
 * alignment, empty-handle results, duplication, expansion of indexed images to 24 bits, palette
 * building and conversion to 32-bit words. Indexed images are filled by hand, writing the colour
 * table directly after the 40-byte header and packing indices into rows from DibRow. Pixels are
 * compared with test helpers that count rows from the bottom.
 */
#include "image/dib.h"
#include "image/rgb32.h"

#include <gtest/gtest.h>

#include <cstring>

#include "test_images.h"

namespace orv {
namespace {

TEST(DibRowBytes, PadsEachDepthToFourBytes) {
    // A row holds width x bits, rounded up to a multiple of four bytes: 5 x 24 = 15 bytes becomes
    // 16, and 33 x 1 = 5 bytes becomes 8. Depths 16, 32, 2 and 7 give 0, so only 1, 4, 8 and 24
    // have a row size.
    struct Case { int width, bits; size_t bytes; };
    const Case cases[] = {
        {1, 24, 4}, {5, 24, 16}, {6000, 24, 18000}, {33, 1, 8}, {32, 1, 4}, {9, 4, 8}, {5, 8, 8},
        {4, 8, 4}, {7, 16, 0}, {7, 32, 0}, {7, 2, 0}, {7, 7, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(DibRowBytes(c.width, c.bits), c.bytes) << c.width << " x " << c.bits;
}

TEST(DibCreate, DepthRules) {
    // Requests for 32 or 16 bits come back as 24-bit images, 8 stays 8, and depths 2 and 5 give an
    // empty handle.
    EXPECT_EQ(DibBitCount(DibCreate(3, 2, 32)), 24);
    EXPECT_EQ(DibBitCount(DibCreate(3, 2, 16)), 24);
    EXPECT_EQ(DibBitCount(DibCreate(3, 2, 8)), 8);
    EXPECT_FALSE(DibCreate(3, 2, 2));
    EXPECT_FALSE(DibCreate(3, 2, 5));
}

TEST(DibCreate, RefusesSizesThe16BitHeaderCannotHold) {
    EXPECT_FALSE(DibCreate(0, 5, 24));
    EXPECT_FALSE(DibCreate(5, 0, 24));
    // 65535 is the widest accepted, 65536 is refused; zero, negative and over-tall sizes are
    // refused as well.
    EXPECT_FALSE(DibCreate(65536, 1, 24));
    EXPECT_FALSE(DibCreate(1, 70000, 24));
    EXPECT_FALSE(DibCreate(-3, 5, 24));
    const HDIB widest = DibCreate(65535, 1, 24);
    ASSERT_TRUE(widest);
    EXPECT_EQ(DibWidth(widest), 65535);
}

TEST(DibCreate, HeaderAndLayout) {
    HDIB image = DibCreate(5, 3, 24);
    ASSERT_TRUE(image);
    const uint8_t* h = image.Data();
    // Header fields in little-endian order: size 40, width 5, a positive height 3, one plane,
    // compression 0, then 48 image bytes (16-byte rows x 3).
    EXPECT_EQ(ReadLE32(h), 40u);
    EXPECT_EQ(ReadLE32(h + 4), 5u);
    EXPECT_EQ(ReadLE32(h + 8), 3u);
    EXPECT_EQ(ReadLE16(h + 12), 1);
    EXPECT_EQ(ReadLE32(h + 16), 0u);
    EXPECT_EQ(ReadLE32(h + 20), 48u);  // 16-byte rows x 3
    // For 24 bits there is no colour table, so the bits start at offset 40, lie on a 64-byte
    // boundary and begin zeroed.
    EXPECT_EQ(DibBits(image) - image.Data(), 40);
    EXPECT_EQ(DibTotalSize(image), 40u + 48u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(DibBits(image)) % 64, 0u);
    for (size_t i = 0; i < 48; ++i) ASSERT_EQ(DibBits(image)[i], 0);

    HDIB grey = DibCreate(5, 3, 8);
    EXPECT_EQ(DibColourCount(grey), 256);
    // An 8-bit image carries 256 four-byte table entries, putting the bits at 40 + 1024.
    EXPECT_EQ(DibBits(grey) - grey.Data(), 40 + 1024);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(DibBits(grey)) % 64, 0u);
}

TEST(DibGeometry, EmptyHandleGivesZero) {
    const HDIB none;
    EXPECT_EQ(DibWidth(none), 0);
    EXPECT_EQ(DibHeight(none), 0);
    EXPECT_EQ(DibBitCount(none), 0);
    EXPECT_EQ(DibHeaderSize(none), 0);
    EXPECT_EQ(DibBits(none), nullptr);
    EXPECT_EQ(DibTotalSize(none), 0u);
    EXPECT_FALSE(DibDuplicate(none));
    EXPECT_FALSE(DibTo24Bit(none));
}

TEST(DibDuplicate, IndependentExactCopy) {
    HDIB image = test::MakeImage(7, 4, [](int x, int y) { return test::Tag(0, x, y); });
    HDIB copy = DibDuplicate(image);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy.Size(), DibTotalSize(image));
    EXPECT_EQ(std::memcmp(copy.Data(), image.Data(), DibTotalSize(image)), 0);
    // Writing to the copy must leave the source unchanged, so the copy owns separate pixel memory.
    test::SetPixel(copy, 0, 0, 0xFFFFFF);
    EXPECT_EQ(test::PixelAt(image, 0, 0), test::Tag(0, 0, 0));
}

// An indexed image with the given table (0xRRGGBB) and pixel indices, rows from the bottom.
HDIB Indexed(int bits, int w, int h, std::initializer_list<uint32_t> table, const std::function<int(int, int)>& index) {
    HDIB image = DibCreate(w, h, bits);
    // Table entries are four bytes in blue, green, red order. Rows start zeroed, which lets the
    // packing below OR indices in: at 4 bits an even x takes the high nibble, and at 1 bit x % 8
    // == 0 takes bit 7.
    uint8_t* t = image.Data() + 40;
    int i = 0;
    for (uint32_t c : table) {
        t[4 * i] = uint8_t(c);
        t[4 * i + 1] = uint8_t(c >> 8);
        t[4 * i + 2] = uint8_t(c >> 16);
        ++i;
    }
    for (int y = 0; y < h; ++y) {
        uint8_t* row = DibRow(image, y);
        for (int x = 0; x < w; ++x) {
            const int v = index(x, y);
            if (bits == 8) row[x] = uint8_t(v);
            else if (bits == 4) row[x / 2] |= uint8_t(x % 2 ? v : v << 4);
            else row[x / 8] |= uint8_t(v << (7 - x % 8));
        }
    }
    return image;
}

TEST(DibTo24Bit, ExpandsEveryIndexedDepthThroughItsTable) {
    const auto index1 = [](int x, int y) { return (x + y) % 2; };
    const auto index4 = [](int x, int y) { return (x * 3 + y) % 16; };
    const auto index8 = [](int x, int y) { return (x * 37 + y * 11) % 256; };
    struct Case {
        int bits;
        std::function<int(int, int)> index;
    };
    const Case cases[] = {{1, index1}, {4, index4}, {8, index8}};
    for (const Case& c : cases) {
        // Table entry i has colour (i, 255 - i, i ^ 0x55).
        HDIB image = DibCreate(13, 3, c.bits);
        uint8_t* t = image.Data() + 40;
        for (int i = 0; i < (1 << c.bits); ++i) {
            t[4 * i] = uint8_t(i ^ 0x55);
            t[4 * i + 1] = uint8_t(255 - i);
            t[4 * i + 2] = uint8_t(i);
        }
        // The helper is given an empty table, and the hand-built table is copied over it: 4 <<
        // bits bytes, which is 1024 for 8 bits.
        HDIB indexed = Indexed(c.bits, 13, 3, {}, c.index);
        std::memcpy(indexed.Data() + 40, t, size_t(4) << c.bits);
        const HDIB full = DibTo24Bit(indexed);
        ASSERT_TRUE(full) << c.bits;
        ASSERT_EQ(DibBitCount(full), 24);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 13; ++x) {
                const int i = c.index(x, y);
                // Expected 0xRRGGBB from entry i, e.g. i = 1 gives 0x01FE54.
                EXPECT_EQ(test::PixelAt(full, x, y), uint32_t(i) << 16 | uint32_t(255 - i) << 8 | uint32_t(i ^ 0x55))
                    << c.bits << " bits at " << x << "," << y;
            }
    }
}

TEST(DibTo24Bit, TwentyFourBitsNeedsNoConversion) {
    // A 24-bit input gives an empty handle instead of a copy.
    EXPECT_FALSE(DibTo24Bit(DibCreate(4, 4, 24)));
}

TEST(DibCreatePalette, TableEntriesOrAGreyRamp) {
    const HDIB indexed = Indexed(1, 8, 1, {0x102030, 0xA0B0C0}, [](int, int) { return 0; });
    // A 1-bit image yields its two table entries. A 24-bit image with 4 yields a 224-entry ramp
    // from 0 to 255 with reserved set to 4.
    const auto two = DibCreatePalette(indexed, 0);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[1].red, 0xA0);
    EXPECT_EQ(two[1].green, 0xB0);
    EXPECT_EQ(two[1].blue, 0xC0);
    const auto ramp = DibCreatePalette(DibCreate(2, 2, 24), 4);
    ASSERT_EQ(ramp.size(), 224u);
    EXPECT_EQ(ramp.front().red, 0);
    EXPECT_EQ(ramp.back().red, 255);
    EXPECT_EQ(ramp.back().reserved, 4);
}

}  // namespace
}  // namespace orv

namespace orv {
namespace {

TEST(DibToRgb32, TopRowFirstOneWordAPixel) {
    // 3 x 2, an odd width so the 24-bit rows carry padding; the top row is the DIB's last.
    const HDIB image = test::MakeImage(3, 2, [](int x, int y) { return uint32_t(0x102030 * (x + 1) + 0x01 * y); });
    std::vector<uint32_t> out(4 * 2, 0);  // rows 16 bytes apart, wider than the picture
    // A 16-byte stride is four words a row, so out[3] must stay zero. The top row comes first with
    // alpha 0xff, e.g. x = 0, y = 1 gives 0x102030 + 1.
    ASSERT_TRUE(DibToRgb32(image, reinterpret_cast<uint8_t*>(out.data()), 16));
    const uint32_t top[] = {0xff102031, 0xff204061, 0xff306091};
    const uint32_t bottom[] = {0xff102030, 0xff204060, 0xff306090};
    for (int x = 0; x < 3; ++x) {
        EXPECT_EQ(out[x], top[x]) << x;
        EXPECT_EQ(out[4 + x], bottom[x]) << x;
    }
    EXPECT_EQ(out[3], 0u);  // nothing written past the picture's width
    EXPECT_FALSE(DibToRgb32(HDIB(), reinterpret_cast<uint8_t*>(out.data()), 16));
}

}  // namespace
}  // namespace orv
