// The conversion job run in the process, as the desktop program and the batch run it.
#include "batch/convert_job.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "batch/frame_3ds.h"
#include "formats/jpeg/jpeg_save.h"
#include "image/bmp.h"
#include "test_images.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using test::Tag;

class ConvertJobs : public ::testing::Test {
protected:
    void SetUp() override { dir_ = test::TempDir(); }
    std::string Path(const std::string& name) const { return dir_ + "/" + name; }

    // A pair of camera-like JPEG files of w x h.
    void WritePair(int w, int h) {
        for (int side = 0; side < 2; ++side) {
            const HDIB image = test::MakeImage(w, h, [side](int x, int y) {
                return uint32_t((x * 7 + y * 3 + side * 40) & 0xFF) << 16 | uint32_t((x ^ y) & 0xFF) << 8 | uint32_t(side * 200);
            });
            ASSERT_TRUE(JpegSave(nullptr, Path(side ? "r.jpg" : "l.jpg"), image, JpegKind::Colour, 90, JpegSettings()));
        }
    }

    ConvertJob Job(const std::string& output, StereoMode mode) const {
        ConvertJob job;
        job.inputs = {Path("l.jpg"), Path("r.jpg")};
        job.mode = mode;
        job.offsetX = 12;
        job.offsetY = 3;
        job.render.anaglyph.colourKind = ColourAnaglyphKind::Dubois;
        job.save.path = Path(output);
        job.save.quality = 90;
        job.save.date = 1700000000;  // the EXIF the program makes is dated, the same for every run
        return job;
    }

    std::string dir_;
};

// Jobs on two workers of one thread each give the bytes they give one after the other.
TEST_F(ConvertJobs, TwoJobsAtOnceGiveTheBytesOfOneAfterTheOther) {
    WritePair(1600, 1200);
    const struct {
        const char* name;
        StereoMode mode;
    } outputs[] = {{"sbs.jpg", StereoMode::SideBySide}, {"dubois.jpg", StereoMode::ColourAnaglyph},
                   {"rows.bmp", StereoMode::RowInterlace}, {"pair.mpo", StereoMode::SideBySide}};
    JobContext whole;  // every core
    std::vector<std::vector<uint8_t>> alone;
    for (const auto& o : outputs) {
        const JobResult r = RunConvertJob(Job(std::string("alone-") + o.name, o.mode), whole);
        ASSERT_EQ(r.status, JobStatus::Done) << r.error;
        alone.push_back(test::ReadBytes(Path(std::string("alone-") + o.name)));
    }
    JobContext one[2];
    one[0].threads = one[1].threads = 1;
    for (size_t i = 0; i < std::size(outputs); ++i) {
        JobResult results[2];
        std::thread workers[2];
        for (int w = 0; w < 2; ++w)
            workers[w] = std::thread([&, w] {
                results[w] = RunConvertJob(Job(std::to_string(w) + outputs[i].name, outputs[i].mode), one[w]);
            });
        for (auto& t : workers) t.join();
        for (int w = 0; w < 2; ++w) {
            ASSERT_EQ(results[w].status, JobStatus::Done) << results[w].error;
            EXPECT_EQ(test::ReadBytes(Path(std::to_string(w) + outputs[i].name)), alone[i]) << outputs[i].name;
        }
    }
}

// A stop request ends a 24-megapixel job, whatever stage it is in, and nothing is written.
TEST_F(ConvertJobs, AStoppedJobWritesNothing) {
    WritePair(6000, 4000);
    for (const int delayMs : {0, 30, 120}) {
        for (const char* output : {"stopped.jpg", "stopped.mpo"}) {
            SCOPED_TRACE(std::string(output) + " after " + std::to_string(delayMs) + " ms");
            JobContext context;
            JobResult result;
            std::thread worker([&] { result = RunConvertJob(Job(output, StereoMode::ColourAnaglyph), context); });
            std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
            context.stop.Request();
            worker.join();
            EXPECT_EQ(result.status, JobStatus::Stopped) << result.error;
            EXPECT_TRUE(result.written.empty());
            EXPECT_FALSE(fs::exists(Path(output)));
        }
    }
    // Nothing is left beside the output either: no half-written file.
    for (const auto& entry : fs::directory_iterator(dir_))
        EXPECT_TRUE(entry.path().filename() == "l.jpg" || entry.path().filename() == "r.jpg") << entry.path();
}

// A job reports what it refuses and why, without writing.
TEST_F(ConvertJobs, RefusalsAndFailuresSayWhy) {
    WritePair(64, 48);
    ConvertJob same = Job("l.jpg", StereoMode::SideBySide);
    JobResult r = RunConvertJob(same, JobContext());
    EXPECT_EQ(r.status, JobStatus::Refused);
    EXPECT_NE(r.error.find("refusing to write over an input"), std::string::npos) << r.error;
    ConvertJob missing = Job("x.jpg", StereoMode::SideBySide);
    missing.inputs[1] = Path("gone.jpg");
    r = RunConvertJob(missing, JobContext());
    EXPECT_EQ(r.status, JobStatus::FileError);
    EXPECT_EQ(r.error, "cannot read " + Path("gone.jpg") + ": no such file");
    EXPECT_FALSE(fs::exists(Path("x.jpg")));
}

TEST(Frame3ds, TheImageFitsInsideTheBorder) {
    EXPECT_EQ(Fit3ds(1000, 1000, 10), std::make_pair(460, 460));
    EXPECT_EQ(Fit3ds(1600, 1200, 0), std::make_pair(640, 480));
    // Wider than 4:3: the width reaches the box first.
    EXPECT_EQ(Fit3ds(2000, 500, 20), std::make_pair(600, 150));
}

}  // namespace
}  // namespace orv
