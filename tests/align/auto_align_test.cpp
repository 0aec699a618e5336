// One run of automatic alignment on a synthetic pair whose right image is the left one moved: the
// offsets found, and the cache file beside the left image, used, replaced or left alone.
#include "align/auto_align.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "image/bmp.h"
#include "test_images.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

class AutoAlignTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = test::TempDir();
        work_ = dir_ + "/work";
        fs::create_directory(work_);
        left_ = test::DiscScene(600, 400);
        right_ = test::DiscScene(600, 400, 12, 5);
        leftPath_ = dir_ + "/pair_l.bmp";
        ASSERT_TRUE(BmpSave(nullptr, leftPath_, left_));
    }
    AutoAlignOutcome Run(bool recompute, AlignmentRun run = {}, AutoAlignSettings s = {}) {
        return AutoAlign(leftPath_, left_, right_, s, run, recompute, work_);
    }
    std::string dir_, work_, leftPath_;
    HDIB left_, right_;
};

TEST_F(AutoAlignTest, FindsTheMoveOfTheRightImageAndCachesIt) {
    const AutoAlignOutcome out = Run(true);
    EXPECT_GT(out.matchedCount, 50);
    EXPECT_FALSE(out.fromCache);
    // Every detail lies 12 pixels further right and 5 lower in the right image: the nearest disparity
    // goes to the window, and the right image moves up by 5. The nearest disparities are the mean of a
    // few of the smallest, where a match a pixel or two off counts too, and the offsets are truncated.
    EXPECT_NEAR(out.values.offsetX, 12, 2);
    EXPECT_NEAR(out.values.offsetY, -5, 1);
    EXPECT_NEAR(out.values.left.rotation, 0, 1);
    EXPECT_NEAR(out.values.right.size, 0, 2);
    EXPECT_TRUE(fs::is_empty(work_));  // the control points are gone

    const std::string cache = AlignmentCachePath(leftPath_);
    EXPECT_EQ(cache, dir_ + "/alignment/pair_l.alv");
    ASSERT_TRUE(fs::exists(cache));
    std::ifstream in(cache);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("Image_Width=600\r\nImage_Height=400\r\n"), std::string::npos);
    EXPECT_NE(text.str().find("Position_H=" + std::to_string(-out.values.offsetX) + "\r\n"), std::string::npos);

    // Used as it is unless asked to compute again.
    const AutoAlignOutcome cached = Run(false);
    EXPECT_TRUE(cached.fromCache);
    EXPECT_EQ(cached.values, out.values);

    // Offsets set by hand afterwards replace those stored, and nothing else changes.
    ASSERT_TRUE(WriteCachePosition(cache, 30, -7));
    const AutoAlignOutcome moved = Run(false);
    EXPECT_EQ(moved.values.offsetX, 30);
    EXPECT_EQ(moved.values.offsetY, -7);
    EXPECT_EQ(moved.nearFarRange, cached.nearFarRange);
    EXPECT_EQ(moved.values.left.rotation, cached.values.left.rotation);
    EXPECT_FALSE(WriteCachePosition(dir_ + "/alignment/none.alv", 1, 1));
}

TEST_F(AutoAlignTest, TheCacheIsReplacedWhenInvalidAndLeftAloneByQuickRuns) {
    const std::string cache = AlignmentCachePath(leftPath_);
    fs::create_directory(dir_ + "/alignment");
    const std::string stored = "[Data]\r\nAlignmentValueFile=1\r\nPosition_H=-40\r\nN_Position_V=3\r\n";
    std::ofstream(cache, std::ios::binary) << stored;

    // A quick run computes the offsets alone and keeps what the user stored.
    const AutoAlignOutcome quick = Run(true, {.attempt = 0, .quickLevel = 2});
    EXPECT_FALSE(quick.fromCache);
    EXPECT_NEAR(quick.values.offsetX, 12, 2);
    EXPECT_EQ(quick.values.left.rotation, 0);
    std::ifstream again(cache, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(again), {}), stored);

    const AutoAlignOutcome used = Run(false);
    EXPECT_TRUE(used.fromCache);
    EXPECT_EQ(used.values.offsetX, 40);

    // "AlignmentValueFile=0" counts as no cache: computed and written anew.
    std::ofstream(cache, std::ios::binary) << "[Data]\r\nAlignmentValueFile=0\r\nPosition_H=-40\r\n";
    const AutoAlignOutcome computed = Run(false);
    EXPECT_FALSE(computed.fromCache);
    EXPECT_NEAR(computed.values.offsetX, 12, 2);

    // With the cache switched off nothing is written.
    fs::remove(cache);
    AutoAlignSettings noCache;
    noCache.noCache = true;
    EXPECT_NEAR(Run(true, {}, noCache).values.offsetX, 12, 2);
    EXPECT_FALSE(fs::exists(cache));
}

TEST_F(AutoAlignTest, NoCacheWithoutALeftFileAndNothingMatchedWithoutDetail) {
    const AutoAlignOutcome out = AutoAlign(dir_ + "/missing.bmp", left_, right_, {}, {}, true, work_);
    EXPECT_NEAR(out.values.offsetX, 12, 2);
    EXPECT_FALSE(fs::exists(dir_ + "/alignment"));

    const HDIB flat = test::MakeImage(300, 200, [](int, int) { return 0x808080u; });
    const AutoAlignOutcome none = AutoAlign(leftPath_, flat, flat, {}, {}, true, work_);
    EXPECT_EQ(none.matchedCount, 0);
    EXPECT_EQ(none.values, AlignmentValues{});
}

}  // namespace
}  // namespace orv
