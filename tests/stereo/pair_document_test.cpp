// Opening a pair into the document: each file read once, and what it told kept for saving.
#include "stereo/pair_document.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "formats/exif/exif_edit.h"
#include "formats/stereo_files/mpo.h"
#include "image/bmp.h"
#include "test_images.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using test::PixelAt;
using test::Tag;

TEST(PairDocument, TwoFilesOpenAsTheirSidesAndSwapKeepsTheSceneAligned) {
    const std::string dir = test::TempDir();
    ASSERT_TRUE(BmpSave(nullptr, dir + "/l.bmp", test::MakeImage(20, 10, [](int x, int y) { return Tag(0, x, y); })));
    ASSERT_TRUE(BmpSave(nullptr, dir + "/r.bmp", test::MakeImage(20, 10, [](int x, int y) { return Tag(1, x, y); })));
    PairDocument doc;
    ASSERT_EQ(OpenPairDocument({dir + "/l.bmp", dir + "/r.bmp"}, std::nullopt, doc), OpenResult::Opened);
    ASSERT_TRUE(doc.IsPair());
    EXPECT_EQ(PixelAt(doc.left.image, 3, 4), Tag(0, 3, 4));
    EXPECT_EQ(doc.right.source.path, dir + "/r.bmp");
    EXPECT_EQ(doc.left.source.info.fileType, FileTypeCode::Bmp);
    EXPECT_TRUE(doc.left.source.jpegHead.empty());

    doc.alignment.offsetX = 7;
    doc.alignment.left.rotation = 5;
    doc.Swap();
    EXPECT_EQ(PixelAt(doc.left.image, 3, 4), Tag(1, 3, 4));
    EXPECT_EQ(doc.left.source.path, dir + "/r.bmp");
    EXPECT_EQ(doc.alignment.offsetX, -7);
    EXPECT_EQ(doc.alignment.right.rotation, 5);
    EXPECT_TRUE(doc.alignment.swapped);

    std::string failed;
    EXPECT_EQ(OpenPairDocument({dir + "/l.bmp", dir + "/gone.bmp"}, std::nullopt, doc, &failed), OpenResult::Unreadable);
    EXPECT_EQ(failed, dir + "/gone.bmp");
    EXPECT_FALSE(doc.left.image);
}

// A camera MPO: each side keeps its own frame's EXIF, read when the file was opened, so that saving
// needs the file no more; the camera's parallax becomes the document's offset.
TEST(PairDocument, AnMpoKeepsEachFramesMetadataAndTheCameraParallax) {
    const std::string camera = test::CorpusDir() + "/mpo/sugarshack.mpo";
    if (!fs::exists(camera)) GTEST_SKIP() << test::kNoCorpus;
    const std::string copy = test::TempDir() + "/camera.mpo";
    fs::copy_file(camera, copy);
    PairDocument doc;
    ASSERT_EQ(OpenPairDocument({copy}, std::nullopt, doc), OpenResult::Opened);
    fs::remove(copy);
    ASSERT_TRUE(doc.IsPair());
    EXPECT_EQ(DibWidth(doc.left.image), 640);
    EXPECT_EQ(doc.alignment.offsetX, 89);
    EXPECT_EQ(doc.left.source.frame, 0);
    EXPECT_EQ(doc.right.source.frame, 1);
    for (const DocumentSide* side : {&doc.left, &doc.right}) {
        const std::vector<uint8_t> exif = ExifSegmentOf(side->source.jpegHead.data(), side->source.jpegHead.size());
        EXPECT_GT(exif.size(), 1000u);
    }
    // The second frame's own head, not the first one's again.
    EXPECT_NE(doc.left.source.jpegHead, doc.right.source.jpegHead);
}

}  // namespace
}  // namespace orv

