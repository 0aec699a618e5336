/*
 * Checks how one image, opened from a file or pasted, becomes a stereo pair. It covers the number
 * and name table of StereoFormat and the geometric, interlaced and anaglyph cuts of
 * StereoCutImage, traced pixel by pixel. It also covers StereoLoad on BMP, STJ, GIF, JPS, DAS and
 * MPO files, StereoLayoutOfFile, and StereoSplit on a pasted image. Sources are built so that each
 * pixel names its own column and row. Expected pixels are read through TopPixel, which turns a row
 * counted from the top into the stored bottom-up row that PixelAt takes. Tests that need corpus
 * files skip when those files are absent.
 */
#include "stereo/stereo_load.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "formats/stereo_files/das.h"
#include "formats/image_load.h"
#include "formats/raster/gif_load.h"
#include "formats/jpeg/jpeg_save.h"
#include "formats/stereo_files/mpo.h"
#include "image/bmp.h"
#include "stereo/stereo_pair.h"
#include "test_images.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using test::MakeImage;
using test::PixelAt;
using test::Tag;

using test::CorpusDir;

// Pixel (x, y) with y counted from the top row, as the cuts are described.
uint32_t TopPixel(const HDIB& image, int x, int y) { return PixelAt(image, x, DibHeight(image) - 1 - y); }

// A source whose every pixel tells its column and its row from the top.
HDIB TaggedSource(int w, int h) {
    // MakeImage hands over stored rows counted from the bottom, so h - 1 - y turns each one into
    // its row from the top. For example, with h = 5, stored row 0 is tagged as top row 4.
    return MakeImage(w, h, [h](int x, int y) { return Tag(0, x, h - 1 - y); });
}

// ----- the format numbers --------------------------------------------------------------------------

TEST(StereoFormat, NumbersAndButtonTexts) {
    // Each row is checked both ways (number to format and format back to number) and against the
    // button text, so the table pins all three at once.
    const struct {
        int value;
        StereoFormat format;
        const char* name;
    } table[] = {
        {0, StereoFormat::SideBySide, "Côte-à-Côte"},
        {1, StereoFormat::OverUnder, "Dessus-Dessous"},
        {2, StereoFormat::Interlaced, "Entrelacé"},
        {3, StereoFormat::AnaglyphGrey, "Anaglyphe (N&&B)"},
        {4, StereoFormat::Sis, "SIS"},
        {5, StereoFormat::AnaglyphColour, "Anaglyphe(Couleur)"},
        {6, StereoFormat::TriDeltaHH, "Tri-Delta (HH)"},
        {7, StereoFormat::TriDeltaBB, "Tri-Delta (BB)"},
        {8, StereoFormat::LeftRightLeft, "G-D-G"},
        {20, StereoFormat::Single, "Image unique"},
    };
    // The name is compared as text, so the doubled "&&" in the grey anaglyph's name is part of the
    // expected string itself.
    for (const auto& row : table) {
        EXPECT_EQ(StereoFormatFromInt(row.value), row.format) << row.value;
        EXPECT_EQ(int(row.format), row.value);
        EXPECT_EQ(StereoFormatName(row.format), row.name);
    }
    // The dialog's "Image unique" button reaches the opener as 20.
    EXPECT_EQ(StereoFormatFromInt(9), StereoFormat::Single);
    // These numbers sit around the assigned ones (just below 0, just past 9, on both sides of 20,
    // and one far off), and each gives no format at all rather than a fallback.
    for (int unassigned : {-1, 10, 19, 21, 2981})
        EXPECT_FALSE(StereoFormatFromInt(unassigned).has_value()) << unassigned;
}

// ----- the geometric cuts --------------------------------------------------------------------------

// The expected source pixel of each output pixel, in top-left coordinates of a W x H source. A
// quarter turn clockwise puts the source's left column at the top: T(x, y) = S(y, H - 1 - x); counter-
// clockwise puts its right column at the top: C(x, y) = S(W - 1 - y, x).
struct GeometryCase {
    // The format under test, the output width and height as functions of the source size, and the
    // source pixel, in top-left coordinates, for each output pixel of each side.
    StereoFormat format;
    std::function<int(int w, int h)> width, height;
    std::function<std::pair<int, int>(int x, int y, int w, int h)> left, right;
};

// Halves and thirds use integer division, so an odd size truncates. SideBySide on a width of 7
// gives sides 3 wide, with the right one starting at column 3, and the last column goes unused.
std::vector<GeometryCase> GeometryCases() {
    using P = std::pair<int, int>;
    // Worked through for a 7 x 5 source: cw(0, 0) is S(0, 4), the bottom-left pixel. The turned
    // image's width therefore runs along the source's height.
    const auto cw = [](int x, int y, int, int h) { return P{y, h - 1 - x}; };
    // For a 7 x 5 source, ccw(0, 0) is S(6, 0), the top-right pixel.
    const auto ccw = [](int x, int y, int w, int) { return P{w - 1 - y, x}; };
    return {
        {StereoFormat::SideBySide, [](int w, int) { return w / 2; }, [](int, int h) { return h; },
         [](int x, int y, int, int) { return P{x, y}; }, [](int x, int y, int w, int) { return P{w / 2 + x, y}; }},
        {StereoFormat::OverUnder, [](int w, int) { return w; }, [](int, int h) { return h / 2; },
         [](int x, int y, int, int) { return P{x, y}; }, [](int x, int y, int, int h) { return P{x, h / 2 + y}; }},
        {StereoFormat::LeftRightLeft, [](int w, int) { return w / 3; }, [](int, int h) { return h; },
         [](int x, int y, int, int) { return P{x, y}; }, [](int x, int y, int w, int) { return P{w / 3 + x, y}; }},
        // SIS: turned clockwise, the right image is the top half and the left image the bottom half.
        {StereoFormat::Sis, [](int, int h) { return h; }, [](int w, int) { return w / 2; },
         [cw](int x, int y, int w, int h) { return cw(x, w / 2 + y, w, h); }, cw},
        // Tri-Delta: bottom (HH) or top (BB) halves of the image turned each way.
        {StereoFormat::TriDeltaHH, [](int, int h) { return h; }, [](int w, int) { return w / 2; },
         [cw](int x, int y, int w, int h) { return cw(x, w / 2 + y, w, h); },
         [ccw](int x, int y, int w, int h) { return ccw(x, w / 2 + y, w, h); }},
        {StereoFormat::TriDeltaBB, [](int, int h) { return h; }, [](int w, int) { return w / 2; }, cw, ccw},
    };
}

// Every case is run against every size below, and each output pixel is checked on both sides.
TEST(StereoCutImage, GeometricCutsTakeTheRightPixels) {
    // Odd and even sizes: odd widths and heights lose their last column or row in halves and thirds.
    const std::pair<int, int> sizes[] = {{7, 5}, {6, 4}, {9, 3}, {2, 2}, {11, 8}};
    for (const GeometryCase& c : GeometryCases()) {
        for (const auto& [w, h] : sizes) {
            SCOPED_TRACE(testing::Message() << StereoFormatName(c.format) << " " << w << "x" << h);
            const HDIB source = TaggedSource(w, h);
            const StereoCut cut = StereoCutImage(source, c.format);
            const int ow = c.width(w, h), oh = c.height(w, h);
            // For example, 2 x 2 under LeftRightLeft gives 2 / 3 = 0 columns. A cut with no pixels
            // must give no left image, and no sizes are checked for it.
            if (ow == 0 || oh == 0) {
                EXPECT_FALSE(cut.left);
                continue;
            }
            // A single SCOPED_TRACE names the format and the size, so a failure deep in the loops
            // still shows which case it was.
            ASSERT_TRUE(cut.left && cut.right);
            for (const HDIB* side : {&cut.left, &cut.right}) {
                EXPECT_EQ(DibWidth(*side), ow);
                EXPECT_EQ(DibHeight(*side), oh);
                EXPECT_EQ(DibBitCount(*side), 24);
            }
            // ASSERT stops at the first wrong pixel of a case instead of flooding the output with
            // failures.
            for (int y = 0; y < oh; ++y)
                for (int x = 0; x < ow; ++x) {
                    const auto [lx, ly] = c.left(x, y, w, h);
                    const auto [rx, ry] = c.right(x, y, w, h);
                    ASSERT_EQ(TopPixel(cut.left, x, y), TopPixel(source, lx, ly)) << "left " << x << "," << y;
                    ASSERT_EQ(TopPixel(cut.right, x, y), TopPixel(source, rx, ry)) << "right " << x << "," << y;
                }
        }
    }
}

// 2001 / 2 = 1000: the left side takes columns 0 to 999 and the right side takes columns 1000 to
// 1999. Column 2000 appears on neither side.
TEST(StereoCutImage, WideSideBySideDropsTheOddLastColumn) {
    const HDIB source = TaggedSource(2001, 3);
    const StereoCut cut = StereoCutImage(source, StereoFormat::SideBySide);
    ASSERT_TRUE(cut.left && cut.right);
    EXPECT_EQ(DibWidth(cut.left), 1000);
    EXPECT_EQ(DibWidth(cut.right), 1000);
    EXPECT_EQ(TopPixel(cut.right, 0, 1), Tag(0, 1000, 1));
    EXPECT_EQ(TopPixel(cut.right, 999, 1), Tag(0, 1999, 1));
}

// Each of these asks for a side of zero width or height: 1 / 2, 1 / 2 rows, 2 / 3, and a SIS
// height of 1 / 2. An empty source and the unassigned format number 13 also give an empty cut.
TEST(StereoCutImage, TooSmallToCutGivesNothing) {
    EXPECT_FALSE(StereoCutImage(TaggedSource(1, 4), StereoFormat::SideBySide).left);
    EXPECT_FALSE(StereoCutImage(TaggedSource(4, 1), StereoFormat::OverUnder).left);
    EXPECT_FALSE(StereoCutImage(TaggedSource(2, 4), StereoFormat::LeftRightLeft).left);
    EXPECT_FALSE(StereoCutImage(TaggedSource(1, 4), StereoFormat::Sis).left);
    EXPECT_FALSE(StereoCutImage(HDIB(), StereoFormat::SideBySide).left);
    EXPECT_FALSE(StereoCutImage(TaggedSource(4, 4), StereoFormat(13)).left);
}

// An 8-bit source of 4 x 2 is cut into 24-bit sides, each 2 columns wide.
TEST(StereoCutImage, PalettedImagesAreCutAt24Bits) {
    HDIB source = DibCreate(4, 2, 8);
    ASSERT_TRUE(source);
    const StereoCut cut = StereoCutImage(source, StereoFormat::SideBySide);
    ASSERT_TRUE(cut.left && cut.right);
    EXPECT_EQ(DibBitCount(cut.left), 24);
    EXPECT_EQ(DibWidth(cut.right), 2);
}

// Single gives no right image, and the left one is the same size as the source with its pixels in
// place.
TEST(StereoCutImage, SingleIsTheWholeImageOnTheLeft) {
    const HDIB source = TaggedSource(5, 3);
    const StereoCut cut = StereoCutImage(source, StereoFormat::Single);
    ASSERT_TRUE(cut.left);
    EXPECT_FALSE(cut.right);
    EXPECT_EQ(DibTotalSize(cut.left), DibTotalSize(source));
    EXPECT_EQ(TopPixel(cut.left, 4, 2), Tag(0, 4, 2));
}

// ----- interlaced rows -----------------------------------------------------------------------------

// Stored rows (from the bottom) of distinct greys, each channel different, so that averages and their
// truncation show. Each expected row names the one or two source rows it is made of.
TEST(StereoCutImage, InterlacedRowsCountFromTheBottom) {
    // The greys are uneven, so means of neighbouring rows can land on .5 and show truncation. Rows
    // 1 and 3 (21 and 46) give a blue of 67 / 2 = 33.
    const int greys[] = {10, 21, 30, 46, 51};
    // Red, green and blue all come from the same grey but differ from one another (255 - g, g +
    // 100, g), so a mix-up of channels also shows.
    const auto colour = [&](int row) {
        const int g = greys[row];
        return uint32_t(255 - g) << 16 | uint32_t(g + 100) << 8 | uint32_t(g);
    };
    // Each channel is averaged separately and truncated. For rows 0 and 2 (greys 10 and 30) this
    // gives red 235, green 120 and blue 20.
    const auto mean = [&](int a, int b) {
        uint32_t out = 0;
        for (int shift : {0, 8, 16})
            out |= (((colour(a) >> shift & 255) + (colour(b) >> shift & 255)) / 2) << shift;
        return out;
    };
    using Rows = std::vector<std::pair<int, int>>;
    const struct {
        int height;
        Rows left, right;
    } cases[] = {
        // Left: even rows copied, odd rows the mean of the rows below and above (the row below at the
        // top). Right: even rows the row above (the row below at the top), odd rows the mean of
        // themselves and the row two above (themselves when there is none).
        {5, {{0, 0}, {0, 2}, {2, 2}, {2, 4}, {4, 4}}, {{1, 1}, {1, 3}, {3, 3}, {3, 3}, {3, 3}}},
        {4, {{0, 0}, {0, 2}, {2, 2}, {2, 2}}, {{1, 1}, {1, 3}, {3, 3}, {3, 3}}},
        {2, {{0, 0}, {0, 0}}, {{1, 1}, {1, 1}}},
        {1, {{0, 0}}, {{0, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.height);
        // The lambda gets the stored row, so row 0 here is the bottom row. This matches how the
        // cases count rows.
        const HDIB source = MakeImage(3, c.height, [&](int, int y) { return colour(y); });
        const StereoCut cut = StereoCutImage(source, StereoFormat::Interlaced);
        ASSERT_TRUE(cut.left && cut.right);
        ASSERT_EQ(DibHeight(cut.left), c.height);
        ASSERT_EQ(DibWidth(cut.right), 3);
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < 3; ++x) {
                // PixelAt is used directly, not TopPixel, because the expected rows are counted
                // from the bottom.
                EXPECT_EQ(PixelAt(cut.left, x, y), mean(c.left[y].first, c.left[y].second)) << "left row " << y;
                EXPECT_EQ(PixelAt(cut.right, x, y), mean(c.right[y].first, c.right[y].second)) << "right row " << y;
            }
    }
}

// ----- anaglyphs -----------------------------------------------------------------------------------

uint32_t Grey(uint32_t v) { return v * 0x010101; }

TEST(StereoCutImage, GreyAnaglyphTakesTheStrongerOfGreenAndBlueAtEveryTenthPixel) {
    // Only pixels whose column and row (from the bottom) are multiples of ten are weighed: there blue
    // wins, everywhere else green is far stronger.
    const auto sampledBlue = [](int x, int y) -> uint32_t {
        // At the nine sampled pixels of the 23 x 21 image (x and y in 0, 10, 20), blue is 200 and
        // green is 10. Elsewhere green is 250 and blue is only x + y, at most 42, so only the
        // samples can make blue win.
        return (x % 10 == 0 && y % 10 == 0) ? 0x400AC8 : 0x40FA00 | uint32_t(x + y);
    };
    // The reverse case: at the samples, green is 200 and blue is 10. Elsewhere blue is 250 and
    // green is 0.
    const auto greenAtSamples = [](int x, int y) -> uint32_t {
        return (x % 10 == 0 && y % 10 == 0) ? 0x40C80A : 0x4000FA;
    };
    const struct {
        const char* what;
        std::function<uint32_t(int, int)> colour;
        int channelShift;  // which channel the right image is made of
    } cases[] = {
        {"blue stronger where weighed", sampledBlue, 0},
        {"green stronger where weighed", greenAtSamples, 8},
        {"a tie takes blue", [](int, int) -> uint32_t { return 0x805050; }, 0},
    };
    // In each case, one channel is expected for every pixel of the right image. The choice is made
    // once for the whole image, not pixel by pixel. The left image is always the grey of the top
    // channel.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const HDIB source = MakeImage(23, 21, c.colour);
        const StereoCut cut = StereoCutImage(source, StereoFormat::AnaglyphGrey);
        ASSERT_TRUE(cut.left && cut.right);
        for (int y = 0; y < 21; ++y)
            for (int x = 0; x < 23; ++x) {
                const uint32_t s = c.colour(x, y);
                ASSERT_EQ(PixelAt(cut.left, x, y), Grey(s >> 16 & 255));
                ASSERT_EQ(PixelAt(cut.right, x, y), Grey(s >> c.channelShift & 255)) << x << "," << y;
            }
    }
}

// Worked for x = 2, y = 1: the source is (202, 15, 60). The left pixel becomes grey 202, and the
// right pixel becomes (15, 15, 60), with green copied into red and green and blue kept.
TEST(StereoCutImage, ColourAnaglyphPutsGreenInPlaceOfRed) {
    const HDIB source = MakeImage(7, 3, [](int x, int y) { return uint32_t(200 + x) << 16 | uint32_t(10 * y + 5) << 8 | uint32_t(x * 30); });
    const StereoCut cut = StereoCutImage(source, StereoFormat::AnaglyphColour);
    ASSERT_TRUE(cut.left && cut.right);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 7; ++x) {
            const uint32_t green = uint32_t(10 * y + 5), blue = uint32_t(x * 30);
            EXPECT_EQ(PixelAt(cut.left, x, y), Grey(200 + uint32_t(x)));
            EXPECT_EQ(PixelAt(cut.right, x, y), green << 16 | green << 8 | blue);
        }
}

// ----- opening files -------------------------------------------------------------------------------

class StereoLoadTest : public testing::Test {
protected:
    // A new fixture is made for each test, so each test gets a temporary folder of its own.
    std::string dir = test::TempDir();
    StereoPair pair;

    // EXPECT is used rather than ASSERT, because gtest's ASSERT can only return from a function
    // returning void.
    std::string WriteBmp(const std::string& name, const HDIB& image) {
        const std::string path = dir + "/" + name;
        EXPECT_TRUE(BmpSave(nullptr, path, image));
        return path;
    }
};

// Both sides keep the whole file's path and size (2001 x 4), while their images are the
// 1000-column halves. Each title gets a side suffix.
TEST_F(StereoLoadTest, SideBySideFileNamesAndFillsBothSides) {
    const HDIB source = TaggedSource(2001, 4);
    const std::string path = WriteBmp("scene.bmp", source);
    ASSERT_TRUE(StereoLoad(nullptr, path, pair, StereoFormat::SideBySide, false));
    const PairSide& l = pair.Left();
    const PairSide& r = pair.Right();
    EXPECT_TRUE(l.loaded && r.loaded);
    EXPECT_EQ(l.title, "scene.bmp - Gauche");
    EXPECT_EQ(r.title, "scene.bmp - Droite");
    EXPECT_EQ(l.path, path);
    EXPECT_EQ(r.path, path);
    EXPECT_EQ(l.fileType, FileTypeCode::Bmp);
    EXPECT_EQ(r.sourceWidth, 2001);
    EXPECT_EQ(r.sourceHeight, 4);
    EXPECT_EQ(DibWidth(l.image), 1000);
    EXPECT_EQ(DibWidth(r.image), 1000);
    EXPECT_EQ(TopPixel(r.image, 999, 3), Tag(0, 1999, 3));
}

// In Single mode, the right side counts as loaded even though it holds no image.
TEST_F(StereoLoadTest, SingleImageFillsTheLeftSideOnly) {
    const std::string path = WriteBmp("one.bmp", TaggedSource(5, 3));
    ASSERT_TRUE(StereoLoad(nullptr, path, pair, StereoFormat::Single, true));
    EXPECT_EQ(pair.Left().title, "one.bmp");
    EXPECT_EQ(DibWidth(pair.Left().image), 5);
    EXPECT_TRUE(pair.Right().loaded);
    EXPECT_FALSE(pair.Right().image);
}

// The file is written as BMP data under a .stj name. Each side comes out 3 columns wide, the whole
// file's width, which a side-by-side halving gives only from a 6-column image.
TEST_F(StereoLoadTest, StjFilesAreStretchedToTwiceTheirWidthFirst) {
    const std::string path = WriteBmp("phone.stj", MakeImage(3, 2, [](int x, int) { return x < 1 ? 0xFF0000u : 0x0000FFu; }));
    ASSERT_TRUE(StereoLoad(nullptr, path, pair, StereoFormat::SideBySide, false));
    EXPECT_EQ(DibWidth(pair.Left().image), 3);
    EXPECT_EQ(DibWidth(pair.Right().image), 3);
    EXPECT_EQ(DibHeight(pair.Right().image), 2);
}

// A stale title and loaded flag are set first, so the check after the failed opens shows that a
// failure wipes them. The second failure is a path that does not exist.
TEST_F(StereoLoadTest, UnreadableFileClearsBothSides) {
    const std::string path = dir + "/junk.jpg";
    { std::ofstream(path) << "not an image at all"; }
    pair.Left().title = "old";
    pair.Left().loaded = true;
    EXPECT_FALSE(StereoLoad(nullptr, path, pair, StereoFormat::SideBySide, false));
    EXPECT_FALSE(StereoLoad(nullptr, dir + "/missing.bmp", pair, StereoFormat::SideBySide, false));
    for (const PairSide* side : {&pair.Left(), &pair.Right()}) {
        EXPECT_FALSE(side->loaded);
        EXPECT_EQ(side->fileType, FileTypeCode::None);
        EXPECT_TRUE(side->title.empty());
        EXPECT_FALSE(side->image);
    }
}

// Whatever format is asked for, the two frames become the two sides as they are. The right side
// comes out at 24 bits.
TEST_F(StereoLoadTest, TwoFrameGifIgnoresTheFormat) {
    const std::string path = std::string(ORVELLE_SOURCE_DIR) + "/fuzz/seeds/gif/two_frames.gif";
    HDIB first, second;
    // The call returns 2, the number of frames read, which confirms the seed really has two frames
    // before anything is compared with it.
    ASSERT_EQ(GifLoadTwoFrames(path, first, second, nullptr), 2);
    for (StereoFormat format : {StereoFormat::OverUnder, StereoFormat::Sis, StereoFormat::Single}) {
        ASSERT_TRUE(StereoLoad(nullptr, path, pair, format, false));
        EXPECT_EQ(pair.Left().fileType, FileTypeCode::Gif);
        EXPECT_EQ(DibWidth(pair.Left().image), DibWidth(first));
        EXPECT_EQ(DibHeight(pair.Left().image), DibHeight(first));
        EXPECT_EQ(DibWidth(pair.Right().image), DibWidth(second));
        EXPECT_EQ(DibHeight(pair.Right().image), DibHeight(second));
        EXPECT_EQ(DibBitCount(pair.Right().image), 24);
        EXPECT_EQ(pair.Right().title, "two_frames.gif - Droite");
    }
}

// A GIF with a single frame is cut like any image, so OverUnder halves its height.
TEST_F(StereoLoadTest, OneFrameGifGoesThroughTheFormat) {
    const std::string path = std::string(ORVELLE_SOURCE_DIR) + "/fuzz/seeds/gif/global2.gif";
    LoadInfo info;
    const HDIB whole = ImageLoad(path, &info);
    ASSERT_TRUE(whole);
    ASSERT_TRUE(StereoLoad(nullptr, path, pair, StereoFormat::OverUnder, false));
    EXPECT_EQ(DibWidth(pair.Left().image), DibWidth(whole));
    EXPECT_EQ(DibHeight(pair.Left().image), DibHeight(whole) / 2);
}

// The 1044-column JPS gives two 522-column sides, each keeping the full source width in
// sourceWidth.
TEST_F(StereoLoadTest, RealJpsFilesOpenAsPairs) {
    const std::string mario = CorpusDir() + "/jps/billcosta-02-super-mario.jps";
    const std::string tiny = CorpusDir() + "/jps/exiftool-ExifTool.jps";
    if (!fs::exists(mario) || !fs::exists(tiny)) GTEST_SKIP() << test::kNoCorpus;

    ASSERT_TRUE(StereoLoad(nullptr, mario, pair, StereoFormat::SideBySide, false));
    for (const PairSide* side : {&pair.Left(), &pair.Right()}) {
        EXPECT_EQ(DibWidth(side->image), 522);
        EXPECT_EQ(DibHeight(side->image), 720);
        EXPECT_EQ(side->fileType, FileTypeCode::Jpeg);
        EXPECT_EQ(side->sourceWidth, 1044);
    }
    EXPECT_EQ(pair.Left().title, "billcosta-02-super-mario.jps - Gauche");

    // The 8 x 8 over/under fixture, opened as the layout its header names and as side by side.
    ASSERT_TRUE(StereoLoad(nullptr, tiny, pair, StereoFormat::OverUnder, false));
    // With OverUnder requested on the 8 x 8 fixture, each side is 8 x 4. With SideBySide requested
    // below, each side is 4 x 8. The format asked for decides the cut, not the file's header.
    EXPECT_EQ(DibWidth(pair.Left().image), 8);
    EXPECT_EQ(DibHeight(pair.Left().image), 4);
    EXPECT_EQ(DibHeight(pair.Right().image), 4);
    ASSERT_TRUE(StereoLoad(nullptr, tiny, pair, StereoFormat::SideBySide, false));
    EXPECT_EQ(DibWidth(pair.Right().image), 4);
    EXPECT_EQ(DibHeight(pair.Right().image), 8);
}

// DasWrite gets 12 and 5, and the load gives offsetX -12 and offsetY 5: the X offset comes back
// with its sign turned. The container offsets match the part offsets that DasLoad reports.
TEST_F(StereoLoadTest, DasBringsItsAlignmentAndContainerPlaces) {
    const HDIB left = TaggedSource(40, 30);
    const HDIB right = MakeImage(40, 30, [](int x, int y) { return Tag(1, x, 29 - y); });
    const std::string l = WriteBmp("l.bmp", left), r = WriteBmp("r.bmp", right);
    const std::string das = dir + "/pair.das";
    ASSERT_TRUE(DasWrite(das, l, r, 12, 5));
    DasFile info;
    ASSERT_TRUE(DasLoad(das, &info));

    ASSERT_TRUE(StereoLoad(nullptr, das, pair, StereoFormat::OverUnder, false));  // always halves
    EXPECT_EQ(pair.offsetX, -12);
    EXPECT_EQ(pair.offsetY, 5);
    EXPECT_EQ(pair.Left().fileType, FileTypeCode::Das);
    EXPECT_EQ(pair.Left().containerOffset, int32_t(info.parts[kDasLeftSource].offset));
    EXPECT_EQ(pair.Right().containerOffset, int32_t(info.parts[kDasRightSource].offset));
    EXPECT_EQ(pair.Left().title, "pair.das - Gauche");
    EXPECT_EQ(TopPixel(pair.Left().image, 3, 4), Tag(0, 3, 4));
    EXPECT_EQ(TopPixel(pair.Right().image, 3, 4), Tag(1, 3, 4));

    // With the alignment applied: offsetX -12 cuts 12 columns off the left image's left edge and
    // offsetY 5 moves the right image down, and the offsets have then done their work.
    StereoPair aligned;
    // The last argument applies the offsets. OffsetsToCrop(40, 30, -12, 5) skips 12 columns of the
    // left image and 5 stored rows of the right image. Both sides come out 28 x 25, and the
    // offsets are reset to 0.
    ASSERT_TRUE(StereoLoad(nullptr, das, aligned, StereoFormat::SideBySide, true));
    EXPECT_EQ(aligned.offsetX, 0);
    EXPECT_EQ(aligned.offsetY, 0);
    const SideCrop crop = OffsetsToCrop(40, 30, -12, 5, false);
    ASSERT_EQ(DibWidth(aligned.Left().image), 28);
    ASSERT_EQ(DibHeight(aligned.Left().image), 25);
    ASSERT_EQ(DibWidth(aligned.Right().image), 28);
    for (int y = 0; y < 25; ++y)
        for (int x = 0; x < 28; ++x) {
            // The skips are added to stored (bottom-up) coordinates, because PixelAt is used on
            // both sides of the comparison.
            ASSERT_EQ(PixelAt(aligned.Left().image, x, y), PixelAt(left, crop.leftSkipX + x, crop.leftSkipY + y));
            ASSERT_EQ(PixelAt(aligned.Right().image, x, y), PixelAt(right, crop.rightSkipX + x, crop.rightSkipY + y));
        }
}

// Applying zero offsets leaves the plain halving intact: the right side's column 4 is still source
// column 9.
TEST_F(StereoLoadTest, ApplyingZeroOffsetsChangesNothing) {
    const HDIB source = TaggedSource(10, 4);
    const std::string path = WriteBmp("flat.bmp", source);
    ASSERT_TRUE(StereoLoad(nullptr, path, pair, StereoFormat::SideBySide, true));
    EXPECT_EQ(DibWidth(pair.Left().image), 5);
    EXPECT_EQ(TopPixel(pair.Right().image, 4, 3), Tag(0, 9, 3));
}

// OverUnder is asked for, yet the sides are the left and right halves of the joined MPO image at
// full height: an MPO ignores the format. The parallax is compared only when MpoLoad found one.
TEST_F(StereoLoadTest, MpoFilesAreCutInHalvesWithTheirParallax) {
    const std::string path = CorpusDir() + "/mpo/sugarshack.mpo";
    if (!fs::exists(path)) GTEST_SKIP() << test::kNoCorpus;
    MpoParallax parallax;
    const HDIB joined = MpoLoad(nullptr, path, &parallax);
    ASSERT_TRUE(joined);
    ASSERT_TRUE(StereoLoad(nullptr, path, pair, StereoFormat::OverUnder, false));
    EXPECT_EQ(DibWidth(pair.Left().image), DibWidth(joined) / 2);
    EXPECT_EQ(DibHeight(pair.Right().image), DibHeight(joined));
    EXPECT_EQ(pair.Left().title, "sugarshack.mpo - Gauche");
    if (parallax.found) {
        EXPECT_EQ(pair.offsetX, parallax.offsetX);
        EXPECT_EQ(pair.offsetY, parallax.offsetY);
    }
}

// Multi-picture files are known by their content, whatever their name; those that do not hold a
// stereo pair are the plain image they start with.
TEST_F(StereoLoadTest, FilesSayTheirOwnLayout) {
    const std::string corpus = CorpusDir();
    if (!fs::exists(corpus + "/mpo/sugarshack.mpo")) GTEST_SKIP() << test::kNoCorpus;
    const std::string renamed = dir + "/camera.jpg";
    fs::copy_file(corpus + "/mpo/sugarshack.mpo", renamed);
    // A camera MPO renamed to .jpg is still found by its content. Its layout is the
    // default-constructed StereoFileLayout, not nullopt.
    EXPECT_EQ(StereoLayoutOfFile(renamed), StereoFileLayout{});
    // Single is asked for, yet the file still opens as a pair, with its camera parallax of 89.
    ASSERT_TRUE(StereoLoad(nullptr, renamed, pair, StereoFormat::Single, false));
    EXPECT_EQ(DibWidth(pair.Left().image), 640);
    EXPECT_EQ(pair.offsetX, 89);

    // A JPS without a header holds the right view in its left half; one with a header says how it holds them.
    EXPECT_EQ(StereoLayoutOfFile(corpus + "/jps/billcosta-02-super-mario.jps"),
              (StereoFileLayout{StereoFormat::SideBySide, true}));
    // A plain EXIF JPEG and an Ultra HDR file holding a gain map give nullopt, as does a file with
    // no stereo layout.
    EXPECT_EQ(StereoLayoutOfFile(corpus + "/jps/exiftool-ExifTool.jps"), (StereoFileLayout{StereoFormat::OverUnder, false}));
    EXPECT_EQ(StereoLayoutOfFile(corpus + "/exif/exiftool-Canon1DmkIII.jpg"), std::nullopt);
    EXPECT_EQ(StereoLayoutOfFile(corpus + "/mpo-edge/ultrahdr_full.jpg"), std::nullopt);  // a gain map

    const std::string gainMap = dir + "/gainmap.mpo";
    fs::copy_file(corpus + "/mpo-edge/ultrahdr_full.jpg", gainMap);
    StereoPair single;
    // Even under an .mpo name and with SideBySide asked for, the gain-map file opens as one image,
    // as wide as a plain ImageLoad of it.
    ASSERT_TRUE(StereoLoad(nullptr, gainMap, single, StereoFormat::SideBySide, false));
    EXPECT_FALSE(single.Right().image);
    EXPECT_EQ(DibWidth(single.Left().image), DibWidth(ImageLoad(gainMap, nullptr)));
}

// 6 x 5 under OverUnder gives sides 5 / 2 = 2 rows high. The right side starts at top row 2, so
// its top row 1 is source row 3.
TEST(StereoSplit, PastedImageIsCutAndNamedAsPasted) {
    StereoPair pair;
    const HDIB pasted = TaggedSource(6, 5);
    ASSERT_TRUE(StereoSplit(pasted, pair, StereoFormat::OverUnder));
    EXPECT_EQ(pair.Left().title, "Coller Image - Gauche");
    EXPECT_EQ(pair.Right().title, "Coller Image - Droite");
    EXPECT_EQ(pair.Left().fileType, FileTypeCode::Pasted);
    EXPECT_EQ(pair.Right().fileType, FileTypeCode::Pasted);
    EXPECT_EQ(DibHeight(pair.Left().image), 2);
    EXPECT_EQ(TopPixel(pair.Right().image, 5, 1), Tag(0, 5, 3));
    EXPECT_TRUE(pair.Left().loaded && pair.Right().loaded);

    // A 1 x 1 image cannot be halved. The failed split leaves both sides cleared, not holding the
    // earlier halves.
    EXPECT_FALSE(StereoSplit(TaggedSource(1, 1), pair, StereoFormat::SideBySide));
    EXPECT_FALSE(pair.Left().loaded);
    EXPECT_FALSE(pair.Right().image);
}

}  // namespace
}  // namespace orv
