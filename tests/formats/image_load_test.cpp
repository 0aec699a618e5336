#include "formats/image_load.h"
#include "formats/raster/png_io.h"
#include "formats/raster/tiff_io.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "image/bmp.h"
#include "test_images.h"

namespace orv {
namespace {

using test::PixelAt;

HDIB Picture(int w, int h) {
    return test::MakeImage(w, h, [](int x, int y) { return uint32_t(x * 40) << 16 | uint32_t(y * 30) << 8 | 0x55; });
}

std::vector<uint8_t> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(FileTypeFromName, ByExtensionAnyCase) {
    const std::pair<const char*, int> cases[] = {
        {"a.jpg", 0}, {"a.JPEG", 0}, {"a.Bmp", 1}, {"a.jps", 2}, {"a.STJ", 3}, {"a.png", 4}, {"a.tif", 5},
        {"a.TIFF", 5}, {"a.gif", 6}, {"a.mpo", 7}, {"a.das", 100}, {"a.bmi", 100}, {"noext", 100}, {"/d.jpg/x", 100},
    };
    for (const auto& [name, code] : cases) EXPECT_EQ(FileTypeFromName(name), code) << name;
}

TEST(ImageLoad, TheContentDecidesNotTheName) {
    const std::string dir = test::TempDir();
    const HDIB image = Picture(6, 5);
    // A PNG named .jpg, a TIFF named .bmp and a BMP named .png load by what they are.
    ASSERT_TRUE(PngSave(dir + "/png.jpg", image));
    ASSERT_TRUE(TiffSave(image, dir + "/tiff.bmp", 3));
    ASSERT_TRUE(BmpSave(nullptr, dir + "/bmp.png", image));
    const std::pair<const char*, FileTypeCode> cases[] = {
        {"/png.jpg", FileTypeCode::Png}, {"/tiff.bmp", FileTypeCode::Tiff}, {"/bmp.png", FileTypeCode::Bmp}};
    for (const auto& [name, type] : cases) {
        LoadInfo info;
        const HDIB loaded = ImageLoad(dir + name, &info);
        ASSERT_TRUE(loaded) << name;
        EXPECT_EQ(info.fileType, type) << name;
        EXPECT_EQ(info.sourceWidth, 6);
        EXPECT_EQ(info.sourceHeight, 5);
        EXPECT_EQ(DibBitCount(loaded), 24);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 6; ++x) ASSERT_EQ(PixelAt(loaded, x, y), PixelAt(image, x, y)) << name;
        // The same bytes through the memory chain.
        const std::vector<uint8_t> bytes = ReadAll(dir + name);
        LoadInfo memoryInfo;
        ASSERT_TRUE(ImageLoadMemory(bytes.data(), bytes.size(), &memoryInfo)) << name;
        EXPECT_EQ(memoryInfo.fileType, type) << name;
    }
}

TEST(ImageLoad, NothingLoadsNothingAndEachLoadStartsFresh) {
    const std::string dir = test::TempDir();
    { std::ofstream(dir + "/text.jpg") << "not an image at all"; }
    LoadInfo info;
    info.comment = "left over";
    info.transparent = true;
    EXPECT_FALSE(ImageLoad(dir + "/text.jpg", &info));
    EXPECT_EQ(info.fileType, FileTypeCode::None);
    EXPECT_TRUE(info.comment.empty());
    EXPECT_FALSE(info.transparent);
    EXPECT_FALSE(ImageLoad(dir + "/missing.png", &info));
    EXPECT_FALSE(ImageLoadMemory(nullptr, 0, &info));

    ASSERT_TRUE(BmpSave(nullptr, dir + "/plain.bmp", Picture(3, 3)));
    info.comment = "left over";
    ASSERT_TRUE(ImageLoad(dir + "/plain.bmp", &info));
    EXPECT_TRUE(info.comment.empty());
    EXPECT_EQ(info.sourceBits, 24);
}

// Every image file of the shared corpus that a camera or a common program made loads, with the
// size its header gives; skipped where the corpus is not beside the project.
TEST(ImageLoad, CorpusFilesLoad) {
    const std::filesystem::path corpus = std::filesystem::path(test::CorpusDir());
    if (!std::filesystem::is_directory(corpus)) GTEST_SKIP() << test::kNoCorpus;
    int loaded = 0;
    for (const char* folder : {"exif", "jps", "mpo", "pairs", "multi"}) {
        for (const auto& entry : std::filesystem::directory_iterator(corpus / folder)) {
            // Folders beside the pictures, such as the stored results of automatic alignment, are not images.
            if (!entry.is_regular_file()) continue;
            LoadInfo info;
            const HDIB image = ImageLoad(entry.path().string(), &info);
            EXPECT_TRUE(image) << entry.path();
            if (!image) continue;
            EXPECT_EQ(info.fileType, FileTypeCode::Jpeg) << entry.path();
            EXPECT_EQ(DibWidth(image), info.sourceWidth) << entry.path();
            EXPECT_GT(DibWidth(image), 0);
            ++loaded;
        }
    }
    EXPECT_GT(loaded, 30);
    // Damaged files: an image or nothing, never a crash.
    for (const char* folder : {"exif-edge", "mpo-edge"})
        for (const auto& entry : std::filesystem::directory_iterator(corpus / folder)) ImageLoad(entry.path().string(), nullptr);
}

// The same photograph stored with every EXIF orientation comes out as the same upright picture.
TEST(ImageLoad, CorpusOrientationsComeOutUpright) {
    const std::filesystem::path exif = std::filesystem::path(test::CorpusDir()) / "exif";
    if (!std::filesystem::is_directory(exif)) GTEST_SKIP() << test::kNoCorpus;
    const HDIB upright = ImageLoad((exif / "pillow-hopper.jpg").string(), nullptr);
    ASSERT_TRUE(upright);
    for (int orientation = 2; orientation <= 8; ++orientation) {
        LoadInfo info;
        const std::string name = "pillow-hopper_orientation_" + std::to_string(orientation) + ".jpg";
        const HDIB image = ImageLoad((exif / name).string(), &info);
        ASSERT_TRUE(image) << name;
        EXPECT_EQ(info.exifOrientation, orientation) << name;
        ASSERT_EQ(DibWidth(image), DibWidth(upright)) << name;
        ASSERT_EQ(DibHeight(image), DibHeight(upright)) << name;
        // Separate JPEG encodings differ a little; a wrong turn differs a lot.
        int64_t difference = 0;
        for (int y = 0; y < DibHeight(image); ++y)
            for (int x = 0; x < 3 * DibWidth(image); ++x)
                difference += std::abs(int(DibRow(image, y)[x]) - int(DibRow(upright, y)[x]));
        const double mean = double(difference) / (3.0 * DibWidth(image) * DibHeight(image));
        EXPECT_LT(mean, 6.0) << name;
    }
}

}  // namespace
}  // namespace orv
