// The open dialog's preview: the file as it will open, cut into its views and fitted into the box.
#include "app/open_preview.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

#include "app/open_type.h"
#include "formats/jpeg/jpeg_save.h"
#include "formats/raster/png_io.h"
#include "formats/raster/tiff_io.h"
#include "formats/stereo_files/das.h"
#include "formats/stereo_files/mpo.h"
#include "image/bmp.h"
#include "test_images.h"

namespace orv {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kRed = 0xFF0000, kBlue = 0x0000FF;

// 8 x 2: the left half red, the right half blue.
HDIB Halves() { return test::MakeImage(8, 2, [](int x, int) { return x < 4 ? kRed : kBlue; }); }
// 4 x 4: the top half red, the bottom half blue.
HDIB Stacked() { return test::MakeImage(4, 4, [](int, int y) { return y >= 2 ? kRed : kBlue; }); }

// One row of the preview (counted from the top), a letter a pixel: R red, B blue, . black, ? anything
// else. With `near`, colours within 40 of each channel count (for JPEG files).
std::string Row(const HDIB& image, int y, bool near = false) {
    std::string letters;
    for (int x = 0; x < DibWidth(image); ++x) {
        const uint32_t c = test::PixelAt(image, x, DibHeight(image) - 1 - y);
        const auto is = [&](uint32_t want) {
            if (!near) return c == want;
            for (int shift : {0, 8, 16})
                if (std::abs(int(c >> shift & 255) - int(want >> shift & 255)) > 40) return false;
            return true;
        };
        letters += is(kRed) ? 'R' : is(kBlue) ? 'B' : is(0) ? '.' : '?';
    }
    return letters;
}

// Every row of the preview is `row`.
void ExpectRows(const HDIB& image, int height, const std::string& row, bool near = false) {
    ASSERT_TRUE(image);
    ASSERT_EQ(DibWidth(image), int(row.size()));
    ASSERT_EQ(DibHeight(image), height);
    for (int y = 0; y < height; ++y) EXPECT_EQ(Row(image, y, near), row) << "row " << y;
}

// A JPEG with an (empty) EXIF segment, as the frames of an MPO need one.
Bytes Jpeg(const HDIB& image) {
    const Bytes exif = {0xFF, 0xE1, 0x00, 0x08, 'E', 'x', 'i', 'f', 0, 0};
    return JpegEncode(image, JpegKind::Colour, 95, JpegSettings{3}, &exif);
}

HDIB Solid(int w, int h, uint32_t colour) { return test::MakeImage(w, h, [=](int, int) { return colour; }); }

TEST(OpenPreview, LayoutsShowTheirViewsSideBySideWithAGap) {
    const std::string dir = test::TempDir();
    ASSERT_TRUE(BmpSave(nullptr, dir + "/halves.bmp", Halves()));
    ASSERT_TRUE(PngSave(dir + "/halves.png", Halves()));
    ASSERT_TRUE(BmpSave(nullptr, dir + "/stacked.bmp", Stacked()));
    struct Case {
        const char* file;
        int openType;
        int boxWidth, boxHeight;
        int height;
        const char* row;
    };
    // Two views of 4 x 2 in 18 x 4: twice their size, 2 black columns apart.
    const Case cases[] = {
        {"halves.bmp", 0, 18, 4, 4, "RRRRRRRR..BBBBBBBB"},
        {"halves.png", 0, 18, 4, 4, "RRRRRRRR..BBBBBBBB"},
        {"stacked.bmp", 1, 18, 4, 4, "RRRRRRRR..BBBBBBBB"},
        {"halves.bmp", 0, 40, 2, 2, "RRRR..BBBB"},       // the height decides
        {"halves.bmp", 9, 8, 4, 2, "RRRRBBBB"},          // one image, whole
        {"halves.bmp", 10, 16, 2, 2, "RRRRBBBB"},        // a plain file says nothing: one image
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " type " + std::to_string(c.openType));
        const OpenPreview preview = MakeOpenPreview(dir + "/" + c.file, c.openType, c.boxWidth, c.boxHeight);
        ExpectRows(preview.image, c.height, c.row);
    }
}

TEST(OpenPreview, KindAndSizeOfEachFormat) {
    const std::string dir = test::TempDir();
    const HDIB picture = Solid(6, 4, kRed), other = Solid(6, 4, kBlue);
    // A 1 x 1 GIF: one white pixel.
    const Bytes gif = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 255, 255, 255, 0, 0, 0,
                       ',', 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 1, 0, ';'};
    struct Case {
        const char* file;
        std::function<bool(const std::string&)> write;
        const char* kind;
        int width, height;
    };
    const Case cases[] = {
        {"a.bmp", [&](const std::string& p) { return BmpSave(nullptr, p, picture); }, "BMP File", 6, 4},
        {"a.png", [&](const std::string& p) { return PngSave(p, picture); }, "PNG File", 6, 4},
        {"a.tif", [&](const std::string& p) { return TiffSave(picture, p, 0); }, "TIFF File", 6, 4},
        {"a.gif", [&](const std::string& p) { test::WriteBytes(p, gif); return true; }, "GIF File", 1, 1},
        {"a.jpg", [&](const std::string& p) { test::WriteBytes(p, Jpeg(picture)); return true; }, "Jpeg File", 6, 4},
        {"a.jps", [&](const std::string& p) { test::WriteBytes(p, Jpeg(picture)); return true; }, "Jpeg Stereo File",
         6, 4},
        {"a.mpo",
         [&](const std::string& p) {
             Bytes mpo;
             if (!MpoBuild(Jpeg(picture), Jpeg(other), mpo)) return false;
             test::WriteBytes(p, mpo);
             return true;
         },
         "MPO File", 6, 4},
        {"a.das",
         [&](const std::string& p) {
             return DasWriteFrames(p, {Jpeg(picture), "l.jpg", 0}, {Jpeg(other), "r.jpg", 0}, 0, 0);
         },
         "DAS File", 6, 4},
        {"text.jpg", [&](const std::string& p) { test::WriteBytes(p, Bytes(100, 'x')); return true; }, "", 0, 0},
        {"missing.png", [](const std::string&) { return true; }, "", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = dir + "/" + c.file;
        ASSERT_TRUE(c.write(path));
        const OpenPreview preview = MakeOpenPreview(path, kOpenTypeAsk, 40, 30);
        EXPECT_EQ(preview.kind, c.kind);
        EXPECT_EQ(preview.width, c.width);
        EXPECT_EQ(preview.height, c.height);
        EXPECT_EQ(bool(preview.image), c.width > 0);
        EXPECT_EQ(preview.orientation, 100);
    }
}

// The views of a JPEG, both images of an MPO: colours as JPEG keeps them.
TEST(OpenPreview, JpegViewsAsTheyWillOpen) {
    const std::string dir = test::TempDir();
    const HDIB halves = test::MakeImage(32, 8, [](int x, int) { return x < 16 ? kRed : kBlue; });
    test::WriteBytes(dir + "/halves.jpg", Jpeg(halves));
    test::WriteBytes(dir + "/halves.jps", Jpeg(halves));
    Bytes mpo;
    ASSERT_TRUE(MpoBuild(Jpeg(Solid(16, 8, kRed)), Jpeg(Solid(16, 8, kBlue)), mpo));
    test::WriteBytes(dir + "/pair.mpo", mpo);
    const std::string left = std::string(16, 'R'), right = std::string(16, 'B');
    struct Case {
        const char* file;
        int openType;
        std::string row;
    };
    const Case cases[] = {
        {"halves.jpg", 0, left + ".." + right},
        {"halves.jps", 0, left + ".." + right},
        // A JPS file without a header keeps the right view in its left half.
        {"halves.jps", kOpenTypeAsk, right + ".." + left},
        {"halves.jpg", kOpenTypeSingle, left + right},  // 32 x 8 fits at its size
        // An MPO shows both its images whatever the type.
        {"pair.mpo", kOpenTypeSingle, left + ".." + right},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " type " + std::to_string(c.openType));
        const OpenPreview preview = MakeOpenPreview(dir + "/" + c.file, c.openType, 34, 8);
        ExpectRows(preview.image, 8, c.row, true);
    }
}

// A large photograph comes out at the box's size, from a decode at reduced scale.
TEST(OpenPreview, ALargeJpegIsReducedToTheBox) {
    const std::string dir = test::TempDir();
    const HDIB wide = test::MakeImage(3000, 200, [](int x, int) { return x < 1500 ? kRed : kBlue; });
    ASSERT_TRUE(JpegSave(nullptr, dir + "/wide.jpg", wide, JpegKind::Colour, 90, JpegSettings{}));
    const OpenPreview preview = MakeOpenPreview(dir + "/wide.jpg", kOpenTypeSingle, 240, 180);
    EXPECT_EQ(preview.kind, "Jpeg File");
    EXPECT_EQ(preview.width, 3000);
    EXPECT_EQ(preview.height, 200);
    ASSERT_TRUE(preview.image);
    EXPECT_EQ(DibWidth(preview.image), 240);
    EXPECT_EQ(DibHeight(preview.image), 16);
    const std::string row = Row(preview.image, 8, true);
    EXPECT_EQ(row.substr(0, 100), std::string(100, 'R'));
    EXPECT_EQ(row.substr(140), std::string(100, 'B'));
}

// Real camera files: a console's MPO, a side-by-side JPS, a turned photograph.
TEST(OpenPreview, CorpusFiles) {
    const std::string corpus = test::CorpusDir();
    if (!std::filesystem::is_directory(corpus + "/mpo")) GTEST_SKIP() << test::kNoCorpus;
    const OpenPreview mpo = MakeOpenPreview(corpus + "/mpo/sugarshack.mpo", kOpenTypeAsk, 240, 180);
    EXPECT_EQ(mpo.kind, "MPO File");
    EXPECT_EQ(mpo.width, 640);
    EXPECT_EQ(mpo.height, 480);
    // Two 4:3 frames side by side: 117 x 88 each, 5 columns apart.
    EXPECT_EQ(DibWidth(mpo.image), 239);
    EXPECT_EQ(DibHeight(mpo.image), 88);
    EXPECT_EQ(MakeOpenPreview(corpus + "/jps/billcosta-02-super-mario.jps", kOpenTypeAsk, 240, 180).kind,
              "Jpeg Stereo File");
    EXPECT_EQ(MakeOpenPreview(corpus + "/exif/pillow-hopper_orientation_6.jpg", kOpenTypeAsk, 240, 180).orientation, 6);
}

}  // namespace
}  // namespace orv
