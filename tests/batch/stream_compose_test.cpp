// Pictures made a few rows at a time against the same pictures composed from whole images.
#include "batch/stream_compose.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "base/job_context.h"
#include "batch/convert_job.h"
#include "formats/exif/exif_commands.h"
#include "formats/exif/exif_edit.h"
#include "formats/jpeg/jpeg_load.h"
#include "formats/jpeg/jpeg_metadata.h"
#include "image/scale.h"
#include "stereo/pair_document.h"
#include "test_images.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

// Colours that differ in every channel from pixel to pixel and between the sides, so that a row or
// column taken from the wrong place shows.
uint32_t Busy(int side, int x, int y) {
    const uint32_t r = uint32_t(x * 5 + y * 3 + side * 90) & 0xFF;
    const uint32_t g = uint32_t((x ^ (y * 7)) + side * 31) & 0xFF;
    const uint32_t b = uint32_t(x * y / 7 + side * 150) & 0xFF;
    return r << 16 | g << 8 | b;
}

struct JpegPair {
    std::vector<uint8_t> bytes[2];
    HDIB images[2];  // as the whole-image path decodes them
};

JpegPair MakePair(int w, int h, int subsampling) {
    JpegPair pair;
    JpegSettings s;
    s.subsampling = subsampling;
    for (int side = 0; side < 2; ++side) {
        const HDIB image = test::MakeImage(w, h, [side](int x, int y) { return Busy(side, x, y); });
        pair.bytes[side] = JpegEncode(image, JpegKind::Colour, 92, s);
        pair.images[side] = JpegLoadMemory(pair.bytes[side].data(), pair.bytes[side].size(), nullptr);
    }
    return pair;
}

bool SamePixels(const HDIB& a, const HDIB& b) {
    if (!a || !b || DibWidth(a) != DibWidth(b) || DibHeight(a) != DibHeight(b)) return false;
    for (int y = 0; y < DibHeight(a); ++y)
        if (std::memcmp(DibRow(a, y), DibRow(b, y), 3 * size_t(DibWidth(a))) != 0) return false;
    return true;
}

HDIB Decoded(const std::vector<uint8_t>& jpeg) { return JpegLoadMemory(jpeg.data(), jpeg.size(), nullptr); }
HDIB Decoded(const StreamedPicture& picture) { return Decoded(JpegJoinStrips(picture.strips, picture.height)); }

// A file written a few rows at a time has restart markers (a DRI segment); one encoded whole has none.
bool Streamed(const std::vector<uint8_t>& jpeg) {
    const uint8_t dri[] = {0xFF, 0xDD, 0x00, 0x04};
    return std::search(jpeg.begin(), jpeg.end(), std::begin(dri), std::end(dri)) != jpeg.end();
}

// Bands of 128 rows: the small pictures of these tests then have four strips of two bands or so, the
// last strip a sliver.
class StreamCompose : public ::testing::Test {
protected:
    void SetUp() override { SetStreamBandRows(128); }
    void TearDown() override { SetStreamBandRows(0); }
};

StreamedPicture Streamed(const JpegPair& pair, StereoMode mode, int offsetX, int offsetY, int threads,
                         const StreamOutput& output, const ComposeContext& compose = ComposeContext()) {
    JobContext context;
    context.threads = threads;
    const JobScope scope(context);
    return ComposeStreamed({pair.bytes[0].data(), pair.bytes[0].size()}, {pair.bytes[1].data(), pair.bytes[1].size()},
                           DibWidth(pair.images[0]), DibHeight(pair.images[0]), mode, offsetX, offsetY, compose, output);
}

// Every arrangement that streams, at odd sizes and offsets either way: the picture is the whole-image
// composition encoded alike, pixel for pixel; its preview is what the EXIF thumbnail samples of that
// picture; one thread and four give the same bytes.
TEST_F(StreamCompose, EveryArrangementIsTheWholeImageCompositionPixelForPixel) {
    const JpegPair pair = MakePair(1003, 771, 0);
    ComposeContext compose;
    AnaglyphSettings dubois;
    dubois.colourKind = ColourAnaglyphKind::Dubois;
    compose.anaglyph = BuildAnaglyphTables(dubois);
    const StereoMode modes[] = {
        StereoMode::SideBySide,         StereoMode::SideBySideMirrorRight, StereoMode::SideBySideMirrorLeft,
        StereoMode::SideBySideMirrorBoth, StereoMode::Iz3d,                StereoMode::AdjustmentView,
        StereoMode::HalfWidthSideBySide, StereoMode::OverUnder,            StereoMode::RowInterlace,
        StereoMode::ColumnInterlace,    StereoMode::GreyAnaglyph,          StereoMode::ColourAnaglyph,
        StereoMode::SharpLcd,           StereoMode::DlpCheckerboard,       StereoMode::TripleLeftRightLeft,
        StereoMode::LeftOnly,           StereoMode::RightOnly,             StereoMode::Alternate,
    };
    const struct {
        int x, y;
    } offsets[] = {{0, 0}, {7, -3}, {-12, 6}};
    for (const StereoMode mode : modes) {
        ASSERT_TRUE(StreamsInBands(mode));
        for (const auto& offset : offsets) {
            SCOPED_TRACE(StereoModeHyphenated(mode) + " offset " + std::to_string(offset.x) + "," + std::to_string(offset.y));
            StreamOutput output;
            output.kind = mode == StereoMode::ColourAnaglyph ? JpegKind::AnaglyphColour : JpegKind::Colour;
            output.quality = 85;
            const StreamedPicture alone = Streamed(pair, mode, offset.x, offset.y, 1, output, compose);
            ASSERT_EQ(alone.failure, StreamedPicture::Failure::None);
            const HDIB whole = ComposeOutput(pair.images[0], pair.images[1], mode, offset.x, offset.y, false, compose);
            ASSERT_TRUE(whole);
            EXPECT_EQ(alone.width, DibWidth(whole));
            EXPECT_EQ(alone.height, DibHeight(whole));
            EXPECT_TRUE(SamePixels(Decoded(alone), Decoded(JpegEncode(whole, output.kind, 85, JpegSettings()))));
            int sw = 0, sh = 0;
            ASSERT_TRUE(ExifThumbnailSampleSize(DibWidth(whole), DibHeight(whole), &sw, &sh));
            EXPECT_TRUE(SamePixels(alone.preview, ImageScale(whole, sw, sh, SideCrop{}, false)));
            const StreamedPicture threaded = Streamed(pair, mode, offset.x, offset.y, 4, output, compose);
            EXPECT_EQ(JpegJoinStrips(threaded.strips, threaded.height), JpegJoinStrips(alone.strips, alone.height));
        }
    }
}

// Chroma subsampled vertically and across, and a grey picture: the strips join where the blocks do.
TEST_F(StreamCompose, SubsampledAndGreyPicturesJoinTheirStrips) {
    const JpegPair pair = MakePair(901, 1283, 1);
    for (const auto& [kind, subsampling] : {std::pair{JpegKind::Colour, 0}, std::pair{JpegKind::Colour, 1},
                                            std::pair{JpegKind::Colour, 2}, std::pair{JpegKind::Grey, 0}}) {
        SCOPED_TRACE(subsampling);
        StreamOutput output;
        output.kind = kind;
        output.settings.subsampling = subsampling;
        const StreamedPicture picture = Streamed(pair, StereoMode::RowInterlace, 3, 5, 2, output);
        ASSERT_EQ(picture.failure, StreamedPicture::Failure::None);
        const HDIB whole = ComposeOutput(pair.images[0], pair.images[1], StereoMode::RowInterlace, 3, 5, false);
        EXPECT_TRUE(SamePixels(Decoded(picture), Decoded(JpegEncode(whole, kind, 90, output.settings))));
    }
}

TEST_F(StreamCompose, DamagedSidesFailAndOthersAreLeftToTheWholeImagePath) {
    JpegPair pair = MakePair(1003, 771, 0);
    const std::vector<uint8_t> whole = pair.bytes[1];
    for (const int threads : {1, 2}) {
        // The right file cut short halfway through its rows: the whole decode fails there too.
        pair.bytes[1] = whole;
        pair.bytes[1].resize(whole.size() / 2);
        EXPECT_EQ(Streamed(pair, StereoMode::SideBySide, 0, 0, threads, {}).failure, StreamedPicture::Failure::Right);
        // A file of another size than the pair's is not streamed.
        pair.bytes[1] = MakePair(1000, 771, 0).bytes[1];
        EXPECT_EQ(Streamed(pair, StereoMode::SideBySide, 0, 0, threads, {}).failure,
                  StreamedPicture::Failure::NotStreamable);
    }
    EXPECT_FALSE(StreamsInBands(StereoMode::OverUnderMirrorBottom));
    EXPECT_FALSE(StreamsInBands(StereoMode::HalfHeightOverUnder));
    EXPECT_FALSE(StreamsInBands(StereoMode::Holoblade));
}

TEST_F(StreamCompose, AStoppedJobStopsEveryThread) {
    const JpegPair pair = MakePair(1003, 771, 0);
    for (const int threads : {1, 2}) {
        // The stop comes from the progress readout, once the first band of the picture is encoded.
        struct StopHalfway : ProgressSink {
            StopToken stop;
            void Progress(int, int percent) override {
                if (percent > 0) stop.Request();
            }
        } sink;
        JobContext context;
        context.threads = threads;
        context.stop = sink.stop;
        context.progress = &sink;
        const JobScope scope(context);
        const StreamedPicture picture =
            ComposeStreamed({pair.bytes[0].data(), pair.bytes[0].size()}, {pair.bytes[1].data(), pair.bytes[1].size()},
                            1003, 771, StereoMode::SideBySide, 0, 0, ComposeContext(), {});
        EXPECT_EQ(picture.failure, StreamedPicture::Failure::Stopped);
        EXPECT_TRUE(picture.strips.empty());
    }
}

class StreamedJobs : public ::testing::Test {
protected:
    void SetUp() override { dir_ = test::TempDir(); }
    std::string Path(const std::string& name) const { return dir_ + "/" + name; }
    std::string dir_;
};

// The job streams two camera JPEGs: the picture and the EXIF (size, thumbnail) are those the
// whole-image path writes, the XMP packet of the left file is carried, and a JPS gets its header.
TEST_F(StreamedJobs, TheFileHasThePictureAndMetadataOfTheWholeImagePath) {
    const JpegPair pair = MakePair(1003, 771, 0);
    // The left file carries an EXIF segment with a thumbnail and an XMP packet, as a camera's would.
    const std::vector<uint8_t> exif =
        ExifTemplateSegment(nullptr, "l.jpg", ExifTemplateChoice::Plain, pair.images[0], 1003, 771, JpegSettings(), 1600000000);
    ASSERT_FALSE(exif.empty());
    std::vector<uint8_t> metadata = exif;
    const std::string xmp = std::string("http://ns.adobe.com/xap/1.0/") + '\0' +
                            "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
                            "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description rdf:about=\"\" "
                            "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:creator><rdf:Seq><rdf:li>Ada</rdf:li>"
                            "</rdf:Seq></dc:creator></rdf:Description></rdf:RDF></x:xmpmeta>";
    metadata.insert(metadata.end(), {0xFF, 0xE1, uint8_t((xmp.size() + 2) >> 8), uint8_t(xmp.size() + 2)});
    metadata.insert(metadata.end(), xmp.begin(), xmp.end());
    test::WriteBytes(Path("l.jpg"), JpegEncode(pair.images[0], JpegKind::Colour, 92, JpegSettings(), &metadata));
    test::WriteBytes(Path("r.jpg"), pair.bytes[1]);
    const HDIB left = JpegLoad(Path("l.jpg"), nullptr);
    const std::vector<uint8_t> leftBytes = test::ReadBytes(Path("l.jpg"));

    for (const auto& [name, mode] : {std::pair{"dubois.jpg", StereoMode::ColourAnaglyph},
                                     std::pair{"pair.jps", StereoMode::SideBySide}}) {
        SCOPED_TRACE(name);
        ConvertJob job;
        job.inputs = {Path("l.jpg"), Path("r.jpg")};
        job.mode = mode;
        job.offsetX = -9;
        job.offsetY = 4;
        job.render.anaglyph.colourKind = ColourAnaglyphKind::Dubois;
        job.save.path = Path(name);
        job.save.quality = 88;
        job.save.date = 1700000000;
        const JobResult result = RunConvertJob(job, JobContext());
        ASSERT_EQ(result.status, JobStatus::Done) << result.error;
        const std::vector<uint8_t> written = test::ReadBytes(job.save.path);
        EXPECT_TRUE(Streamed(written));

        const HDIB whole = ComposeOutput(left, pair.images[1], mode, -9, 4, false, ComposeContextFor(job.render));
        const JpegKind kind = mode == StereoMode::ColourAnaglyph ? JpegKind::AnaglyphColour : JpegKind::Colour;
        EXPECT_TRUE(SamePixels(Decoded(written), Decoded(JpegEncode(whole, kind, 88, JpegSettings()))));
        const std::vector<uint8_t> head = JpegHead(leftBytes.data(), leftBytes.size());
        const std::vector<uint8_t> expected = ExifSegmentFromSource(
            nullptr, name, whole, ExifSegmentOf(head.data(), head.size()), JpegSettings(), job.save.date);
        EXPECT_EQ(ExifSegmentOf(written.data(), written.size()), expected);
        const std::vector<uint8_t> carried = JpegCarriedSegments(head.data(), head.size(), kind);
        ASSERT_FALSE(carried.empty());
        EXPECT_NE(std::search(written.begin(), written.end(), carried.begin(), carried.end()), written.end());
        if (mode == StereoMode::SideBySide) {
            const std::string jps = "_JPSJPS_";
            EXPECT_NE(std::search(written.begin(), written.end(), jps.begin(), jps.end()), written.end());
        }
    }
}

TEST_F(StreamedJobs, ADamagedOrStoppedPairWritesNothing) {
    const JpegPair pair = MakePair(1003, 771, 0);
    test::WriteBytes(Path("l.jpg"), pair.bytes[0]);
    std::vector<uint8_t> cut = pair.bytes[1];
    cut.resize(cut.size() * 2 / 3);
    test::WriteBytes(Path("r.jpg"), cut);
    ConvertJob job;
    job.inputs = {Path("l.jpg"), Path("r.jpg")};
    job.mode = StereoMode::RowInterlace;
    job.save.path = Path("out.jpg");
    const JobResult damaged = RunConvertJob(job, JobContext());
    EXPECT_EQ(damaged.status, JobStatus::FileError);
    EXPECT_NE(damaged.error.find("cannot read " + Path("r.jpg")), std::string::npos) << damaged.error;

    test::WriteBytes(Path("r.jpg"), pair.bytes[1]);
    JobContext stopped;
    stopped.stop.Request();
    EXPECT_EQ(RunConvertJob(job, stopped).status, JobStatus::Stopped);
    EXPECT_FALSE(fs::exists(job.save.path));
    for (const auto& entry : fs::directory_iterator(dir_))
        EXPECT_TRUE(entry.path().filename() == "l.jpg" || entry.path().filename() == "r.jpg") << entry.path();
}

// A camera's multi-picture file with its recorded parallax streams to the picture of the pair it opens to
// (side by side: the anaglyph of two 640 x 480 frames is too small to be worth streaming).
TEST_F(StreamedJobs, ACameraMultiPictureFileGivesThePictureOfThePairItOpensTo) {
    const std::string mpo = test::CorpusDir() + "/mpo/sugarshack.mpo";
    if (!fs::exists(mpo)) GTEST_SKIP() << test::kNoCorpus;
    ConvertJob job;
    job.inputs = {mpo};
    job.mode = StereoMode::SideBySide;
    job.save.path = Path("pair.jpg");
    job.save.quality = 90;
    ASSERT_EQ(RunConvertJob(job, JobContext()).status, JobStatus::Done);
    PairDocument doc;
    ASSERT_EQ(OpenPairDocument({mpo}, std::nullopt, doc, nullptr), OpenResult::Opened);
    ASSERT_NE(doc.alignment.offsetX, 0);  // the camera's parallax
    const HDIB whole = ComposeOutput(doc.left.image, doc.right.image, StereoMode::SideBySide, doc.alignment.offsetX,
                                     doc.alignment.offsetY, false);
    const std::vector<uint8_t> written = test::ReadBytes(job.save.path);
    EXPECT_TRUE(Streamed(written));
    EXPECT_TRUE(SamePixels(Decoded(written), Decoded(JpegEncode(whole, JpegKind::Colour, 90, JpegSettings()))));
}

}  // namespace
}  // namespace orv
