// Lossless JPEG operations: the same bytes as jpegtran where both do the job, EXIF brought up to
// date, the split and join geometry, and clear failures on bad input.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include "formats/exif/exif_commands.h"
#include "formats/exif/exif_edit.h"
#include "formats/jpeg/jpeg_load.h"
#include "formats/jpeg/jpeg_lossless.h"
#include "formats/jpeg/jpeg_save.h"
#include "formats/jpeg/jpeg_segments.h"
#include "test_images.h"

namespace orv {
namespace {

using test::MakeImage;
using test::PixelAt;
using test::ReadBytes;
using test::Shell;
using test::TempDir;
using test::WriteBytes;

bool HaveJpegtran() { return std::system("jpegtran -version >/dev/null 2>&1") == 0; }

bool Exists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

// A photo-like picture with detail everywhere, so that every block carries coefficients.
HDIB Picture(int w, int h) {
    return MakeImage(w, h, [](int x, int y) {
        return uint32_t((x * 7 + y * 3) & 255) << 16 | uint32_t((x * y) & 255) << 8 | uint32_t((x ^ y) * 5 & 255);
    });
}

// A JPEG file of the picture, 4:2:0 unless `subsampling` says otherwise (3: none).
std::string WriteJpeg(const std::string& name, int w, int h, int subsampling = 0, int quality = 85) {
    JpegSettings s;
    s.subsampling = subsampling;
    const std::string path = TempDir() + "/" + name;
    WriteBytes(path, JpegEncode(Picture(w, h), JpegKind::Colour, quality, s));
    return path;
}

bool Near(uint32_t a, uint32_t b) {
    for (int shift = 0; shift < 24; shift += 8)
        if (std::abs(int(a >> shift & 255) - int(b >> shift & 255)) > 1) return false;
    return true;
}

JpegHeaderInfo Header(const std::string& path) {
    const std::vector<uint8_t> bytes = ReadBytes(path);
    return JpegReadHeaderInfo(bytes.data(), bytes.size()).value_or(JpegHeaderInfo {});
}

// Ours and jpegtran's output for the same operation, on an odd-sized image whose edges have partial
// MCUs (which -trim drops from turns and flips).
TEST(JpegLossless, SameBytesAsJpegtran) {
    const std::string dir = TempDir();
    if (!HaveJpegtran()) GTEST_SKIP() << "no jpegtran";
    const std::string source = WriteJpeg("odd.jpg", 203, 157);
    const struct {
        LosslessOp op;
        const char* args;
        int x, y, w, h;
    } cases[] = {
        {LosslessOp::Rotate90, "-trim -rotate 90", 0, 0, 0, 0},
        {LosslessOp::Rotate180, "-trim -rotate 180", 0, 0, 0, 0},
        {LosslessOp::Rotate270, "-trim -rotate 270", 0, 0, 0, 0},
        {LosslessOp::FlipHorizontal, "-trim -flip horizontal", 0, 0, 0, 0},
        {LosslessOp::FlipVertical, "-trim -flip vertical", 0, 0, 0, 0},
        // Off the MCU grid: the corner moves back to (0, 0) and the region grows by (13, 9), as jpegtran does.
        {LosslessOp::Crop, "-crop 50x40+13+9", 13, 9, 50, 40},
        {LosslessOp::Crop, "-crop 59x29+144+128", 144, 128, 59, 29},
    };
    for (const auto& c : cases) {
        for (const bool copy : {false, true}) {
            SCOPED_TRACE(std::string(c.args) + (copy ? " -copy all" : " -copy none"));
            LosslessRequest request;
            request.op = c.op;
            request.copyMarkers = copy;
            request.x = c.x, request.y = c.y, request.width = c.w, request.height = c.h;
            const std::string ours = dir + "/ours.jpg", theirs = dir + "/theirs.jpg";
            std::string error;
            ASSERT_TRUE(JpegTransformFile(source, ours, request, JpegSettings(), &error)) << error;
            Shell(std::string("jpegtran -copy ") + (copy ? "all " : "none ") + c.args + " -outfile " + theirs + " " +
                  source);
            EXPECT_EQ(ReadBytes(ours), ReadBytes(theirs));
        }
    }
    const JpegHeaderInfo turned = Header(dir + "/ours.jpg");
    EXPECT_EQ(turned.width, 59 + 144 % 16);
    EXPECT_EQ(turned.height, 29);
}

// A turn of a 4:4:4 file moves every block: the pixels of the result are the source's, turned (within
// the decoder's rounding, whose passes run over rows and columns in the other order).
TEST(JpegLossless, TurnMovesThePixelsExactly) {
    const std::string dir = TempDir();
    const std::string source = WriteJpeg("square.jpg", 48, 32, 3);
    const std::string out = dir + "/turned.jpg";
    std::string error;
    ASSERT_TRUE(LosslessRotate(source, out, 0, true, JpegSettings(), &error)) << error;
    const HDIB before = JpegLoad(source, nullptr), after = JpegLoad(out, nullptr);
    ASSERT_EQ(DibWidth(after), 32);
    ASSERT_EQ(DibHeight(after), 48);
    // Clockwise: the source's top-left pixel is now top-right; rows count from the bottom.
    for (const auto& [x, y] : {std::pair {0, 0}, {5, 17}, {47, 31}, {20, 3}})
        EXPECT_TRUE(Near(PixelAt(after, y, 47 - x), PixelAt(before, x, y))) << x << "," << y;
}

// A camera file's EXIF comes along: a turn sets orientation 1 and swaps the pixel size; kind 3 turns
// as the orientation says, and does nothing to a file that is already upright.
TEST(JpegLossless, ExifFollowsTheTurn) {
    const std::string dir = TempDir();
    const std::string source = WriteJpeg("camera.jpg", 160, 96);
    const HDIB picture = Picture(160, 96);
    ASSERT_TRUE(ExifFromTemplate(nullptr, source, ExifTemplateChoice::Plain, JpegSettings(), &picture));
    const std::vector<uint8_t> upright = ReadBytes(source);

    const std::string same = dir + "/same.jpg";
    std::string error;
    ASSERT_TRUE(LosslessRotate(source, same, 3, true, JpegSettings(), &error)) << error;
    EXPECT_EQ(ReadBytes(same), upright);

    ASSERT_TRUE(ExifSetOrientation(source, 1));  // choice 1: orientation 6, turn 90° clockwise to view
    const std::vector<uint8_t> oldThumbnail = ExifThumbnailBytes(ExifReadSegment(source));
    const std::string out = dir + "/auto.jpg";
    ASSERT_TRUE(LosslessRotate(source, out, 3, true, JpegSettings(), &error)) << error;
    ExifFileState state;
    ASSERT_EQ(ExifFileOp(out, ExifFileMode::ReadOrientation, state), kExifDone);
    EXPECT_EQ(state.orientation, 1);
    EXPECT_EQ(Header(out).width, 96);
    EXPECT_EQ(Header(out).height, 160);
    const std::string tags = Shell("exiftool -s3 -ExifImageWidth -ExifImageHeight " + out);
    if (!tags.empty()) {
        EXPECT_EQ(tags, "96\n160\n");
    }
    const std::vector<uint8_t> thumbnail = ExifThumbnailBytes(ExifReadSegment(out));
    ASSERT_FALSE(thumbnail.empty());
    EXPECT_NE(thumbnail, oldThumbnail);
    const HDIB small = JpegLoadMemory(thumbnail.data(), thumbnail.size(), nullptr);
    EXPECT_GT(DibHeight(small), DibWidth(small));  // the thumbnail turned with the picture

    // Without the markers, the result has no EXIF at all.
    ASSERT_TRUE(LosslessRotate(source, out, 0, false, JpegSettings(), &error)) << error;
    EXPECT_TRUE(ExifReadSegment(out).empty());
}

TEST(JpegLossless, SplitTakesTheHalvesOnTheGrid) {
    const std::string dir = TempDir();
    EXPECT_EQ(SplitHalvesOf(1000).start, 512);
    EXPECT_EQ(SplitHalvesOf(1000).width, 488);
    EXPECT_EQ(SplitHalvesOf(2000).start, 1008);
    EXPECT_EQ(SplitHalvesOf(2000).width, 992);

    // A progressive side-by-side file gives sequential halves, each the matching part of the source.
    const std::string plain = WriteJpeg("sbs.jpg", 1000, 40, 3);
    if (!HaveJpegtran()) GTEST_SKIP() << "no jpegtran";
    const std::string source = dir + "/sbs_progressive.jpg";
    Shell("jpegtran -progressive -copy all -outfile " + source + " " + plain);
    ASSERT_TRUE(Header(source).progressive);
    const std::string first = dir + "/first.jpg", second = dir + "/second.jpg";
    std::string error;
    ASSERT_TRUE(LosslessSplit(source, first, second, false, true, JpegSettings(), &error)) << error;
    const HDIB whole = JpegLoad(plain, nullptr), left = JpegLoad(first, nullptr), right = JpegLoad(second, nullptr);
    ASSERT_EQ(DibWidth(left), 488);
    ASSERT_EQ(DibWidth(right), 488);
    EXPECT_FALSE(Header(first).progressive);
    EXPECT_FALSE(Header(second).progressive);
    for (const int x : {0, 100, 487})
        for (const int y : {0, 39}) {
            EXPECT_EQ(PixelAt(left, x, y), PixelAt(whole, x, y));
            EXPECT_EQ(PixelAt(right, x, y), PixelAt(whole, 512 + x, y));
        }
    // Swapped, the right half goes to the first file.
    ASSERT_TRUE(LosslessSplit(source, first, second, true, true, JpegSettings(), &error)) << error;
    EXPECT_EQ(PixelAt(JpegLoad(first, nullptr), 3, 3), PixelAt(whole, 515, 3));
}

TEST(JpegLossless, JoinPutsTheImagesSideBySide) {
    const std::string dir = TempDir();
    if (!HaveJpegtran()) GTEST_SKIP() << "no jpegtran";
    const std::string a = WriteJpeg("a.jpg", 200, 120, 3), b = WriteJpeg("b.jpg", 210, 110, 3);
    const std::string out = dir + "/joined.jpg";
    std::string error;
    // The same width for both (a pair): 192 = 200 rounded down to a multiple of 16, the smaller of 192
    // and 208; the smaller height.
    ASSERT_TRUE(LosslessJoin(out, a, b, false, true, true, dir, &error)) << error;
    EXPECT_EQ(Header(out).width, 384);
    EXPECT_EQ(Header(out).height, 110);
    const HDIB left = JpegLoad(a, nullptr), right = JpegLoad(b, nullptr), joined = JpegLoad(out, nullptr);
    // Rows count from the bottom: the joined image keeps the top 110 rows of the taller one.
    for (const int x : {0, 77, 191})
        for (const int y : {0, 50, 109}) {
            EXPECT_EQ(PixelAt(joined, x, y), PixelAt(left, x, y + 10)) << x << "," << y;
            EXPECT_EQ(PixelAt(joined, 192 + x, y), PixelAt(right, x, y)) << x << "," << y;
        }
    // Each its own width: 192 + 208; swapped, b comes first.
    ASSERT_TRUE(LosslessJoin(out, a, b, true, false, false, dir, &error)) << error;
    EXPECT_EQ(Header(out).width, 400);
    EXPECT_EQ(PixelAt(JpegLoad(out, nullptr), 5, 5), PixelAt(right, 5, 5));
    // The work folder is left as it was.
    EXPECT_FALSE(Exists(dir + "/MT000.JPG"));
    EXPECT_FALSE(Exists(dir + "/MT002.JPG"));
}

TEST(JpegLossless, JoinRefusesDifferentSampling) {
    const std::string dir = TempDir();
    const std::string a = WriteJpeg("s420.jpg", 64, 32, 0), b = WriteJpeg("s444.jpg", 64, 32, 3);
    const std::string out = dir + "/never.jpg";
    std::string error;
    EXPECT_FALSE(LosslessJoin(out, a, b, false, true, true, dir, &error));
    EXPECT_NE(error.find("sampled differently"), std::string::npos);
    EXPECT_FALSE(Exists(out));
}

// Damaged or foreign input and impossible requests fail with a reason and write nothing.
TEST(JpegLossless, BadInputFailsCleanly) {
    const std::string dir = TempDir();
    const std::vector<uint8_t> good = ReadBytes(WriteJpeg("good.jpg", 64, 48));
    const std::vector<std::vector<uint8_t>> inputs = {
        {},
        {0xFF, 0xD8},
        {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0},
        std::vector<uint8_t>(good.begin(), good.begin() + 200),  // ends inside the headers
    };
    for (const std::vector<uint8_t>& input : inputs) {
        LosslessRequest request;
        request.op = LosslessOp::Rotate90;
        std::string error;
        EXPECT_TRUE(JpegTransformBytes(input.data(), input.size(), request, JpegSettings(), &error).empty());
        EXPECT_FALSE(error.empty());
    }
    LosslessRequest crop;
    crop.op = LosslessOp::Crop;
    for (const auto& [x, y, w, h] : {std::array {0, 0, 65, 10}, {60, 0, 8, 8}, {0, 0, 0, 8}, {-1, 0, 8, 8}}) {
        crop.x = x, crop.y = y, crop.width = w, crop.height = h;
        std::string error;
        EXPECT_TRUE(JpegTransformBytes(good.data(), good.size(), crop, JpegSettings(), &error).empty());
        EXPECT_NE(error.find("inside"), std::string::npos) << error;
    }
    const std::string out = dir + "/none.jpg";
    std::string error;
    EXPECT_FALSE(LosslessRotate(dir + "/missing.jpg", out, 0, true, JpegSettings(), &error));
    EXPECT_FALSE(Exists(out));
    // Damaged scan data still turns, as jpegtran would: the header is whole.
    std::vector<uint8_t> damaged = good;
    damaged.resize(good.size() - 40);
    LosslessRequest request;
    request.op = LosslessOp::Rotate180;
    EXPECT_FALSE(JpegTransformBytes(damaged.data(), damaged.size(), request, JpegSettings(), &error).empty());
}

}  // namespace
}  // namespace orv
