// Multi-picture files: the MPF segments and their index, the file layout the writer gives, reading the
// pair and the camera parallax back, damaged and non-stereo files, and splitting. The camera files of
// the shared corpus are used when present, and exiftool and Pillow read what the writer makes when they
// are installed.
#include "formats/stereo_files/mpo.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "formats/exif/exif_edit.h"
#include "formats/exif/exif_reader.h"
#include "formats/exif/exif_templates.h"
#include "formats/jpeg/jpeg_load.h"
#include "formats/jpeg/jpeg_rewrite.h"
#include "formats/jpeg/jpeg_save.h"
#include "formats/jpeg/jpeg_segments.h"
#include "formats/stereo_files/mpf.h"
#include "image/scale.h"
#include "image/transform.h"
#include "test_images.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

fs::path Corpus() { return test::CorpusDir(); }

using test::Shell;

Bytes ReadFile(const fs::path& path) { return test::ReadBytes(path.string()); }
void WriteFile(const fs::path& path, const Bytes& bytes) { test::WriteBytes(path.string(), bytes); }

// Reads the little-endian 32-bit word at byte `at`; the damage cases use it to take the stored
// second-image offset before moving it by a few bytes.
uint32_t LE32(const Bytes& b, size_t at) { return ReadLE32(b.data() + at); }

// A smooth picture that tells the two sides apart and survives JPEG coding.
HDIB Picture(int w, int h, int side) {
    // The red level, 200 for side 1 and 40 for side 0, tells the halves apart everywhere. Green
    // ramps across x and blue down y, so a half placed wrongly by even a few pixels no longer
    // matches. For w = 64 and x = 32, green is 32 * 255 / 64 = 127.
    return test::MakeImage(w, h, [&](int x, int y) {
        return uint32_t(side ? 200 : 40) << 16 | uint32_t(x * 255 / w) << 8 | uint32_t(y * 255 / h);
    });
}

// Quality 90 with default settings; `side` only picks the red level, so left and right coded
// frames differ in every pixel.
Bytes Encode(int w, int h, int side) { return JpegEncode(Picture(w, h, side), JpegKind::Colour, 90, JpegSettings{}); }

// `jpeg` with a template's EXIF segment (patched by `patch`), compacted as the writer's frames are.
Bytes WithTemplate(const Bytes& jpeg, ExifTemplateId id, const std::function<void(Bytes&)>& patch = {}) {
    // A 16 x 12 thumbnail keeps the EXIF segment, and so the built MPO files, small.
    const Bytes thumbnail = Encode(16, 12, 0);
    const HDIB image = JpegLoadMemory(jpeg.data(), jpeg.size(), nullptr);
    // The template gets the decoded frame's own width and height and a fixed date, so its
    // dimensions agree with the pixels it is put in front of.
    Bytes segment = ExifBuildFromTemplate(id, "2020:01:02 03:04:05", DibWidth(image), DibHeight(image), thumbnail);
    EXPECT_FALSE(segment.empty());
    // The patch runs on the raw segment, marker and length included, before it is put into the
    // frame; offsets such as k3dsParallaxAt or the TIFF start at +10 count from the segment's
    // first byte.
    if (patch) patch(segment);
    Bytes withExif, frame;
    // PutExif inserts the segment, then Compact turns the result into the compacted form the
    // writer's frames have; the second call reads the output of the first, so the order matters.
    EXPECT_EQ(JpegRewriteBytes(jpeg.data(), jpeg.size(), JpegRewriteMode::PutExif, segment, withExif), kRewriteOk);
    EXPECT_EQ(JpegRewriteBytes(withExif.data(), withExif.size(), JpegRewriteMode::Compact, {}, frame), kRewriteOk);
    return frame;
}

// EXPECT rather than ASSERT, so a failed build is reported while the caller goes on with whatever
// `mpo` holds.
Bytes Build(const Bytes& left, const Bytes& right) {
    Bytes mpo;
    EXPECT_TRUE(MpoBuild(left, right, mpo));
    return mpo;
}

// Markers of the header segments, with "MPF" and "EXIF" for the APP segments that hold them.
std::vector<std::string> Layout(const uint8_t* jpeg, size_t size) {
    // The walk stops at the first scan, so the list ends with DA and nothing from the coded data
    // or a later image appears.
    const JpegSegmentList list = JpegWalkSegments(jpeg, size, JpegWalkStop::AtFirstScan);
    std::vector<std::string> names;
    for (const JpegSegment& s : list.segments) {
        // At most four bytes are taken, so segments shorter than the names compared below still
        // give a valid string.
        const std::string head(reinterpret_cast<const char*>(jpeg + s.dataOffset), size_t(std::min<uint64_t>(s.dataLength, 4)));
        char hex[8];
        // Only the marker's second byte is printed: SOI shows as "D8", an ICC profile's APP2 as
        // "E2".
        std::snprintf(hex, sizeof hex, "%02X", s.marker);
        if (s.marker == 0xE1 && head == "Exif") names.push_back("EXIF");
        else if (s.marker == 0xE2 && head == std::string("MPF\0", 4)) names.push_back("MPF");
        else names.push_back(hex);
    }
    return names;
}

bool SamePixels(const HDIB& a, const HDIB& b) {
    // A missing image or a size mismatch counts as different, so a failed decode fails the check
    // instead of comparing nothing.
    if (!a || !b || DibWidth(a) != DibWidth(b) || DibHeight(a) != DibHeight(b)) return false;
    // Three bytes per pixel: only a row's pixel bytes are compared, not any row padding after
    // them.
    const size_t row = size_t(DibWidth(a)) * 3;
    for (int y = 0; y < DibHeight(a); ++y)
        if (std::memcmp(DibRow(a, y), DibRow(b, y), row) != 0) return false;
    return true;
}

// The part [left, left + w) x [top, top + h) of a 24-bit image, rows counted from the top.
HDIB Part(const HDIB& image, int left, int top, int w, int h) { return ImageCropRect(image, left, top, left + w, top + h); }

// Byte strings searched for in files.
const std::string kSoiMark("\xFF\xD8\xFF", 3), kMpfMark("MPF\0", 4), k3dsMark("do 3DS");

// Gives the first match at or after `from`, or bytes.size() when there is none, so callers compare
// the result with the size. `from` must not be past the end.
size_t Find(const Bytes& bytes, const std::string& text, size_t from = 0) {
    const Bytes what(text.begin(), text.end());
    return size_t(std::search(bytes.begin() + ptrdiff_t(from), bytes.end(), what.begin(), what.end()) - bytes.begin());
}

// Every channel must be exactly zero; it is used only on the canvas borders the loader fills,
// never on decoded JPEG pixels.
bool AllBlack(const HDIB& image) {
    for (int y = 0; y < DibHeight(image); ++y)
        for (int x = 0; x < DibWidth(image); ++x)
            if (test::PixelAt(image, x, y) != 0) return false;
    return true;
}

// ----- the MPF segments ---------------------------------------------------------------------------

// Values of the first IFD after the index (or of the only IFD), as the TIFF reader finds them.
struct Attributes {
    // Both are read with ExifUnsigned and default to 0 when the tag is absent.
    uint32_t individual = 0, baseViewpoint = 0;
    // Numerator and denominator of a signed rational, kept apart so the test sees the stored
    // words, e.g. 22 and 10 for 2.2.
    int32_t convergence[2] = {0, 0};
    // Unsigned rational, numerator then denominator; 77 and 1000 is what exiftool prints as 0.077.
    uint32_t baseline[2] = {0, 0};
    std::string version;
};

// The view starts 8 bytes into the segment, past the marker, the length and "MPF\0", so TIFF
// offsets count from the MP header. With an index, the chain holds the index IFD and then the
// attribute IFD; without one, a single IFD plays both parts.
Attributes ReadAttributes(const Bytes& segment, bool afterIndex) {
    TiffView view;
    EXPECT_TRUE(TiffOpen(segment.data() + 8, segment.size() - 8, view));
    std::vector<ExifIfd> chain = ExifReadChain(view, view.firstIfd);
    EXPECT_EQ(chain.size(), afterIndex ? 2u : 1u);
    Attributes a;
    if (chain.empty()) return a;
    const ExifIfd& ifd = chain.back();
    // The version is taken from the chain's first IFD, the values from its last; in the second
    // segment both are the same IFD.
    if (const ExifEntry* e = ExifFind(chain.front(), kMpfTagVersion))
        a.version.assign(reinterpret_cast<const char*>(view.data + e->valueOffset), e->count);
    if (const ExifEntry* e = ExifFind(ifd, kMpfTagIndividualNumber)) a.individual = ExifUnsigned(view, *e).value_or(0);
    if (const ExifEntry* e = ExifFind(ifd, kMpfTagBaseViewpoint)) a.baseViewpoint = ExifUnsigned(view, *e).value_or(0);
    if (const ExifEntry* e = ExifFind(ifd, kMpfTagConvergenceAngle)) {
        EXPECT_EQ(e->type, kExifSRational);
        // The two raw words are read and cast to int32_t, so a negative numerator keeps its sign.
        a.convergence[0] = int32_t(view.U32(e->valueOffset));
        a.convergence[1] = int32_t(view.U32(e->valueOffset + 4));
    }
    if (const ExifEntry* e = ExifFind(ifd, kMpfTagBaselineLength)) {
        const std::optional<ExifRationalValue> r = ExifRational(view, *e);
        if (r) a.baseline[0] = r->numerator, a.baseline[1] = r->denominator;
    }
    return a;
}

TEST(MpfSegments, HoldTheIndexAndAttributesOfAStereoPair) {
    // The arguments are the first image's size, the second image's size and the second image's
    // start. Nothing is rebased here, so entry 1's offset is the start as given, 3000.
    const Bytes first = MpfFirstSegment(1000, 2000, 3000);
    ASSERT_EQ(first.size(), kMpfFirstSegmentSize);
    EXPECT_TRUE(MpfSegmentWellFormed(first.data(), first.size()));
    uint64_t header = 0;
    // Data offset 4 skips the marker and length; `header` comes back as 8, the MP header's place
    // after "MPF\0" within the segment.
    const std::optional<MpfIndex> index = MpfReadIndex(first.data(), 4, first.size() - 4, &header);
    ASSERT_TRUE(index);
    EXPECT_EQ(header, 8u);
    EXPECT_FALSE(index->bigEndian);
    EXPECT_EQ(index->numberOfImages, 2u);
    ASSERT_EQ(index->entries.size(), 2u);
    EXPECT_EQ(index->entries[0].attribute, 0x20020002u);
    EXPECT_EQ(index->entries[0].size, 1000u);
    EXPECT_EQ(index->entries[0].offset, 0u);
    EXPECT_EQ(index->entries[1].attribute, 0x00020002u);
    EXPECT_EQ(index->entries[1].size, 2000u);
    EXPECT_EQ(index->entries[1].offset, 3000u);
    const Attributes a = ReadAttributes(first, true);
    EXPECT_EQ(a.version, "0100");
    EXPECT_EQ(a.individual, 1u);
    EXPECT_EQ(a.baseViewpoint, 1u);
    EXPECT_EQ(a.convergence[0], 0);
    EXPECT_EQ(a.convergence[1], 1);
    EXPECT_EQ(a.baseline[0], 77u);
    EXPECT_EQ(a.baseline[1], 1000u);
    // Everything from byte 160 to kMpfFirstSegmentSize is zero: the segment has a fixed size, and
    // its content does not fill it.
    EXPECT_TRUE(std::all_of(first.begin() + 160, first.end(), [](uint8_t b) { return b == 0; }));

    const Bytes second = MpfSecondSegment();
    ASSERT_EQ(second.size(), kMpfSecondSegmentSize);
    EXPECT_TRUE(MpfSegmentWellFormed(second.data(), second.size()));
    // The second segment carries attributes only, so reading an index from it must fail rather
    // than give an empty one.
    EXPECT_FALSE(MpfReadIndex(second.data(), 4, second.size() - 4));  // attributes only, no index
    const Attributes b = ReadAttributes(second, false);
    EXPECT_EQ(b.version, "0100");
    EXPECT_EQ(b.individual, 2u);
    EXPECT_EQ(b.baseViewpoint, 1u);
    EXPECT_EQ(b.convergence[0], 22);
    EXPECT_EQ(b.convergence[1], 10);
    EXPECT_EQ(b.baseline[0], 77u);
    EXPECT_EQ(b.baseline[1], 1000u);
}

TEST(MpfSegments, RebasingAndRefusals) {
    // The segment is taken to sit at file offset 100, so its MP header is at 108, and the stored
    // offset becomes 5000 - 108 = 4892.
    Bytes segment = MpfFirstSegment(10, 20, 5000);
    ASSERT_TRUE(MpfRebaseOffsets(segment, 100));
    const std::optional<MpfIndex> index = MpfReadIndex(segment.data(), 4, segment.size() - 4);
    ASSERT_TRUE(index);
    EXPECT_EQ(index->entries[0].offset, 0u);  // the first image stays at 0
    EXPECT_EQ(index->entries[1].offset, 5000u - 108u);

    // A start before the MP header cannot be stored as an offset from it.
    Bytes before = MpfFirstSegment(10, 20, 107);
    const Bytes untouched = before;
    EXPECT_FALSE(MpfRebaseOffsets(before, 100));
    EXPECT_EQ(before, untouched);
    Bytes second = MpfSecondSegment();
    EXPECT_FALSE(MpfRebaseOffsets(second, 0));  // no index to rebase

    // Byte 3 is the length's low byte, byte 8 the first byte of the MP header's byte-order mark,
    // and byte 1 the marker itself (APP1 instead of APP2).
    Bytes badLength = MpfSecondSegment(), badOrder = MpfSecondSegment(), notApp2 = MpfSecondSegment();
    badLength[3] += 1;
    badOrder[8] = ' ';
    notApp2[1] = 0xE1;
    for (const Bytes* b : {&badLength, &badOrder, &notApp2}) EXPECT_FALSE(MpfSegmentWellFormed(b->data(), b->size()));
    // A damaged byte order also stops the index reader, not only the well-formedness check.
    EXPECT_FALSE(MpfReadIndex(badOrder.data(), 4, badOrder.size() - 4));

    // These three attributes count as stereo views, with or without the 0x20000000 flag bit that
    // the first entry of a written file carries.
    for (uint32_t a : {0x20020002u, 0x00020002u, 0x00020003u}) EXPECT_TRUE(MpfIsStereoView(a)) << std::hex << a;
    // Primary images with a gain map, large thumbnails, panoramas, and disparity images not in JPEG.
    for (uint32_t a : {0x00030000u, 0x80030000u, 0x00000000u, 0x40010002u, 0x00010001u, 0x00020001u, 0x01020002u})
        EXPECT_FALSE(MpfIsStereoView(a)) << std::hex << a;
}

// The segments the program writes are the ones a stereo camera wrote into this file, byte for byte,
// once the three sizes and offsets are those of the file.
TEST(MpfSegments, MatchTheCameraFileOfTheCorpus) {
    // `at` is the file offset of the segment's marker; the MP header is 8 bytes on, so the second
    // image starts at at + 8 + its stored offset, 2240 in this file.
    const fs::path path = Corpus() / "mpo" / "ignore_frame_size.mpo";
    if (!fs::exists(path)) GTEST_SKIP() << test::kNoCorpus;
    const Bytes file = ReadFile(path);
    const JpegSegmentList list = JpegWalkSegments(file.data(), file.size(), JpegWalkStop::AtFirstScan);
    const JpegSegment* mpf = JpegFindSegment(list, file.data(), 0xE2, "MPF", 4);
    ASSERT_NE(mpf, nullptr);
    const std::optional<MpfIndex> index = MpfReadIndex(file.data(), mpf->dataOffset, mpf->dataLength);
    ASSERT_TRUE(index);
    ASSERT_EQ(index->entries.size(), 2u);
    const uint64_t at = mpf->offset;
    const uint32_t secondStart = uint32_t(at + 8 + index->entries[1].offset);
    EXPECT_EQ(secondStart, 2240u);
    // The writer's segment is built with the camera's two sizes and the absolute start, then
    // rebased to where the camera put its segment. It must then equal the camera's bytes exactly.
    Bytes ours = MpfFirstSegment(index->entries[0].size, index->entries[1].size, secondStart);
    ASSERT_TRUE(MpfRebaseOffsets(ours, at));
    EXPECT_EQ(ours, Bytes(file.begin() + ptrdiff_t(at), file.begin() + ptrdiff_t(at + kMpfFirstSegmentSize)));

    // The second walk runs on a pointer into the file, so its offsets are relative to secondStart;
    // at2 turns them back into file offsets.
    const JpegSegmentList second = JpegWalkSegments(file.data() + secondStart, file.size() - secondStart,
                                                    JpegWalkStop::AtFirstScan);
    const JpegSegment* mpf2 = JpegFindSegment(second, file.data() + secondStart, 0xE2, "MPF", 4);
    ASSERT_NE(mpf2, nullptr);
    const size_t at2 = size_t(secondStart + mpf2->offset);
    EXPECT_EQ(MpfSecondSegment(), Bytes(file.begin() + ptrdiff_t(at2), file.begin() + ptrdiff_t(at2 + kMpfSecondSegmentSize)));
}

// The index of a file whose MPF segment uses the flags and types a stereo file does not, read as
// exiftool reads it (its stored output for this file).
TEST(MpfSegments, IndexReadsAsExiftoolReadsIt) {
    const fs::path path = Corpus() / "mpo-edge" / "exiftool-ExifTool.jpg";
    const fs::path expected = Corpus() / "expected" / "exiftool" / "ExifTool_2.out";
    if (!fs::exists(path) || !fs::exists(expected)) GTEST_SKIP() << test::kNoCorpus;
    // Lines look like "[MPF, <group>, ...] ... - <name>: <value>". The key is the group and the
    // name joined by a space, the value is what follows ": ".
    std::map<std::string, std::string> peer;  // "MPImage2 MP Image Start" -> "5945405"
    std::ifstream lines(expected);
    for (std::string line; std::getline(lines, line);) {
        // rfind with position 0 is a prefix test: only MPF lines are kept.
        if (line.rfind("[MPF, ", 0) != 0) continue;
        const size_t group = line.find(", ") + 2, groupEnd = line.find(',', group);
        const size_t name = line.find(" - ") + 3, colon = line.find(": ", name);
        peer[line.substr(group, groupEnd - group) + " " + line.substr(name, colon - name)] = line.substr(colon + 2);
    }
    ASSERT_EQ(peer["MPF0 Number Of Images"], "2");

    const Bytes file = ReadFile(path);
    const JpegSegmentList list = JpegWalkSegments(file.data(), file.size(), JpegWalkStop::AtFirstScan);
    const JpegSegment* mpf = JpegFindSegment(list, file.data(), 0xE2, "MPF", 4);
    ASSERT_NE(mpf, nullptr);
    uint64_t header = 0;
    const std::optional<MpfIndex> index = MpfReadIndex(file.data(), mpf->dataOffset, mpf->dataLength, &header);
    ASSERT_TRUE(index);
    EXPECT_EQ(std::to_string(index->numberOfImages), peer["MPF0 Number Of Images"]);
    ASSERT_EQ(index->entries.size(), 2u);
    // The flag bits are the top five (mask 0xF8000000). map::at throws for a text missing here,
    // which gtest reports as a failure of this test.
    const std::map<std::string, uint32_t> flags = {{"Dependent parent image", 0x80000000u},
                                                   {"Dependent child image", 0x40000000u}};
    const std::map<std::string, uint32_t> types = {{"Baseline MP Primary Image", kMpfTypePrimary},
                                                   {"Large Thumbnail (full HD equivalent)", kMpfTypeLargeThumbnailFullHd}};
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const MpfEntry& e = index->entries[i];
        const std::string image = "MPImage" + std::to_string(i + 1) + " ";
        EXPECT_EQ(e.attribute & 0xF8000000u, flags.at(peer[image + "MP Image Flags"]));
        EXPECT_EQ(e.attribute & kMpfFormatMask, 0u);
        EXPECT_EQ(peer[image + "MP Image Format"], "JPEG");
        EXPECT_EQ(e.attribute & kMpfTypeMask, types.at(peer[image + "MP Image Type"]));
        EXPECT_EQ(std::to_string(e.size), peer[image + "MP Image Length"]);
        // exiftool gives the start in the file: the offset from the MP header, 0 for the first image.
        EXPECT_EQ(std::to_string(e.offset ? header + e.offset : 0), peer[image + "MP Image Start"]);
        EXPECT_EQ(std::to_string(e.dependent1), peer[image + "Dependent Image 1 Entry Number"]);
        EXPECT_EQ(std::to_string(e.dependent2), peer[image + "Dependent Image 2 Entry Number"]);
        // Neither a primary image nor a large thumbnail is a stereo view, which is why MpoLoad
        // gives no pair for this file.
        EXPECT_FALSE(MpfIsStereoView(e.attribute));
    }
}

// ----- the layout of a built file -----------------------------------------------------------------

// A frame of exactly `size` bytes (at least 64): SOI, EXIF, the tables, a scan of filler bytes, EOI.
// The layout does not depend on the picture, so none is coded.
Bytes FrameOfSize(size_t size) {
    // SOI; an 18-byte APP1 ("Exif\0\0" and a big-endian TIFF header pointing at offset 8); a
    // 4-byte DQT; SOF0 for one 8 x 8 component; SOS. That is 49 bytes in all, which is why `size`
    // must be well above that.
    Bytes f = {0xFF, 0xD8, 0xFF, 0xE1, 0x00, 0x10, 'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42, 0, 0, 0, 8,
               0xFF, 0xDB, 0x00, 0x04, 0, 0, 0xFF, 0xC0, 0x00, 0x0B, 8, 0, 8, 0, 8, 1, 1, 0x11, 0,
               0xFF, 0xDA, 0x00, 0x08, 1, 1, 0, 0, 63, 0};
    // The filler byte 0x5A is never 0xFF, so no marker can appear inside the fake scan; the EOI
    // makes the frame exactly `size` bytes.
    f.resize(size - 2, 0x5A);
    f.push_back(0xFF);
    f.push_back(0xD9);
    return f;
}

// Only the byte layout is checked here, so FrameOfSize frames with no real picture are enough;
// MpoFindFrames must then find the same boundaries the index states.
TEST(MpoBuild, LaysOutTheFramesAsTheCamerasDo) {
    struct Case {
        size_t left, right;
        // The slot in these cases follows floor((left + 223) / 16) * 16: 64 gives 287 / 16 * 16 =
        // 272, and 1000001 gives 1000224.
        uint64_t slot;  // where the second image starts
    };
    // The second image starts on a multiple of 16 after 16 to 31 zero bytes.
    const Case cases[] = {
        {1000000, 70000, 1000208},  // 16 zero bytes
        {1000001, 70000, 1000224},  // 31
        {1000015, 333, 1000224},    // 17
        {64, 64, 272},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.left);
        const Bytes left = FrameOfSize(c.left), right = FrameOfSize(c.right);
        const Bytes mpo = Build(left, right);
        // The second frame grows by its MPF segment only; nothing follows it.
        ASSERT_EQ(mpo.size(), c.slot + c.right + kMpfSecondSegmentSize);

        // The first image: its SOI and EXIF, the MPF segment, the rest of it; then zeros up to the slot.
        const size_t insertAt = 2 + 18;
        // insertAt = 20 is the SOI (2) plus the 18-byte EXIF segment (marker 2, length 16). The
        // MPF segment goes in right after EXIF, and the input bytes before and after it must be
        // unchanged.
        EXPECT_TRUE(std::equal(left.begin(), left.begin() + insertAt, mpo.begin()));
        EXPECT_TRUE(std::equal(left.begin() + insertAt, left.end(), mpo.begin() + ptrdiff_t(insertAt + kMpfFirstSegmentSize)));
        const size_t firstEnd = c.left + kMpfFirstSegmentSize;
        // firstEnd is the first frame grown by its MPF segment; only zeros may fill the gap up to
        // the slot.
        EXPECT_TRUE(std::all_of(mpo.begin() + ptrdiff_t(firstEnd), mpo.begin() + ptrdiff_t(c.slot), [](uint8_t b) { return b == 0; }));
        EXPECT_GE(c.slot - firstEnd, 16u);
        EXPECT_LE(c.slot - firstEnd, 31u);
        // The second frame gets EXIF first and MPF after it, and keeps its tables and scan after
        // them.
        EXPECT_EQ(Layout(mpo.data() + c.slot, mpo.size() - c.slot), (std::vector<std::string>{"D8", "EXIF", "MPF", "DB", "C0", "DA"}));

        // The index: the first image's slot, the second image's size and its offset from the MP header.
        const std::optional<MpfIndex> index = MpfReadIndex(mpo.data(), insertAt + 4, kMpfFirstSegmentSize - 4);
        ASSERT_TRUE(index);
        // The first entry's size runs to the slot, padding included, while MpoFindFrames reports
        // the frame's end without it (firstEnd).
        EXPECT_EQ(index->entries[0].size, c.slot);
        EXPECT_EQ(index->entries[1].size, c.right + kMpfSecondSegmentSize);
        // The MP header sits 8 bytes into the segment, at insertAt + 8, and the second offset
        // counts from there.
        EXPECT_EQ(index->entries[1].offset, c.slot - (insertAt + 8));

        const std::optional<MpoFrames> frames = MpoFindFrames(mpo.data(), mpo.size());
        ASSERT_TRUE(frames);
        EXPECT_EQ(frames->firstSize, firstEnd);
        EXPECT_EQ(frames->secondOffset, c.slot);
        EXPECT_EQ(frames->secondSize, c.right + kMpfSecondSegmentSize);
    }
}

TEST(MpoBuild, RefusesFramesItCannotMark) {
    const Bytes good = FrameOfSize(200);
    // The frame without its EXIF segment: the SOI, then the good frame from byte 20 on, the end of
    // its 18-byte APP1.
    Bytes noApp1 = {0xFF, 0xD8};
    noApp1.insert(noApp1.end(), good.begin() + 20, good.end());  // the same frame without its EXIF
    Bytes alreadyMpo;
    // A frame that already carries an MPF segment, made by the rewrite mode the writer uses for
    // its second image.
    ASSERT_EQ(JpegRewriteBytes(good.data(), good.size(), JpegRewriteMode::MpoSecond, MpfSecondSegment(), alreadyMpo),
              kRewriteOk);
    // The output starts non-empty, so each refusal must clear it and not just leave it alone.
    Bytes out = {1, 2, 3};
    for (const Bytes* bad : {&noApp1, &alreadyMpo}) {
        // Each bad frame is refused in either position of the pair.
        EXPECT_FALSE(MpoBuild(good, *bad, out));
        EXPECT_FALSE(MpoBuild(*bad, good, out));
        EXPECT_TRUE(out.empty());
    }
}

// ----- reading the camera files -------------------------------------------------------------------

// The two halves of a pair image.
void ExpectHalves(const HDIB& pair, const HDIB& left, const HDIB& right) {
    // The pair is two halves of equal width, so DibWidth / 2 is where the right image starts.
    ASSERT_TRUE(pair);
    const int w = DibWidth(pair) / 2, h = DibHeight(pair);
    EXPECT_TRUE(SamePixels(Part(pair, 0, 0, w, h), left));
    EXPECT_TRUE(SamePixels(Part(pair, w, 0, w, h), right));
}

TEST(MpoLoad, CorpusStereoFilesOpenAsTheirPairsWithTheCameraParallax) {
    struct Case {
        const char* name;
        uint64_t firstEnd, secondStart;
        int width, height;
        bool found;
        int offsetX;
    };
    // The 3DS files: trunc(parallax x -2), e.g. -44.798187 gives 89. The other camera records none.
    const Case cases[] = {
        {"mpo/sugarshack.mpo", 60007, 60008, 640, 480, true, 89},
        {"mpo/frozenpond.mpo", 82451, 82452, 640, 480, true, 86},
        {"mpo/ignore_frame_size.mpo", 2217, 2240, 64, 64, false, 0},
        // Damaged indexes: the first IFD two bytes on (the entry offset stale), and an offset past the
        // end. The second image still follows the first with its own MPF segment.
        {"mpo-edge/sugarshack_ifd_offset.mpo", 60009, 60010, 640, 480, true, 89},
        {"mpo-edge/sugarshack_no_data.mpo", 60007, 60008, 640, 480, true, 89},
    };
    // The cases read both the mpo and mpo-edge folders, but only the first is checked for here.
    if (!fs::is_directory(Corpus() / "mpo")) GTEST_SKIP() << test::kNoCorpus;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes file = ReadFile(Corpus() / c.name);
        MpoParallax parallax;
        // A stale value in offsetY must be set back to 0, even for the file where no parallax is
        // found.
        parallax.offsetY = 7;
        const HDIB pair = MpoLoad(nullptr, (Corpus() / c.name).string(), &parallax);
        ASSERT_TRUE(pair);
        EXPECT_EQ(DibWidth(pair), 2 * c.width);
        EXPECT_EQ(DibHeight(pair), c.height);
        EXPECT_EQ(parallax.found, c.found);
        EXPECT_EQ(parallax.offsetX, c.offsetX);
        EXPECT_EQ(parallax.offsetY, 0);
        // The halves are checked against the frames decoded directly from the file: the first from
        // 0 to firstEnd, the second from secondStart to the end.
        ExpectHalves(pair, JpegLoadMemory(file.data(), size_t(c.firstEnd), nullptr),
                     JpegLoadMemory(file.data() + c.secondStart, size_t(file.size() - c.secondStart), nullptr));
    }
}

// Files with MPF data that are no stereo pair, damaged ones, and several JPEG images one after the other
// without MPF: no pair; the caller then opens them as plain JPEG files where they are whole ones.
TEST(MpoLoad, CorpusFilesThatAreNoStereoPairGiveNothing) {
    struct Case {
        const char* name;
        bool plainJpeg;  // what the caller falls back to opens
    };
    const Case cases[] = {
        {"mpo-edge/frame_size.mpo", true},                  // a primary image and its gain map
        {"mpo-edge/ultrahdr_full.jpg", true},               // the same, sizes in the index wrong
        {"mpo-edge/ultrahdr.jpg", false},                   // cut inside the first image
        {"mpo-edge/exiftool-ExifTool.jpg", true},           // a large thumbnail, data stripped
        {"mpo-edge/sugarshack_bad_mpo_header.jpg", true},   // MPF byte order damaged
        {"mpo-edge/sugarshack_frame_size.mpo", true},       // the second image's header claims more than its data
        {"multi/billcosta-03-cat-stack.jpg", true},
        {"multi/billcosta-LIF-3DL_Dream_Blob_Fish.jpg", true},
    };
    if (!fs::is_directory(Corpus() / "mpo-edge")) GTEST_SKIP() << test::kNoCorpus;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = (Corpus() / c.name).string();
        MpoParallax parallax;
        // The pointer is passed, so found must also be left false for files that give no pair.
        EXPECT_FALSE(MpoLoad(nullptr, path, &parallax));
        EXPECT_FALSE(parallax.found);
        // Only where the file's start is a whole JPEG image; the cut file fails both ways.
        if (c.plainJpeg) {
            EXPECT_TRUE(JpegLoad(path, nullptr));
        }
    }
    const Bytes gainMap = ReadFile(Corpus() / "mpo-edge" / "frame_size.mpo");
    // Finding the frames fails as well, not only the load: a primary image with a gain map has no
    // two stereo views.
    EXPECT_FALSE(MpoFindFrames(gainMap.data(), gainMap.size()));
}

// The written file's layout is the console's: in both images the EXIF segment first, then the MPF
// segment; the same kinds of image in the index.
TEST(MpoLoad, WrittenLayoutMatchesTheConsoleFile) {
    const fs::path path = Corpus() / "mpo" / "sugarshack.mpo";
    if (!fs::exists(path)) GTEST_SKIP() << test::kNoCorpus;
    // The built pair uses the 3DS templates, so it is compared with the console's own file under
    // the same checks.
    const Bytes console = ReadFile(path);
    const Bytes ours = Build(WithTemplate(Encode(64, 48, 0), ExifTemplateId::N3dsLeft),
                             WithTemplate(Encode(64, 48, 1), ExifTemplateId::N3dsRight));
    for (const Bytes* file : {&console, &ours}) {
        const std::optional<MpoFrames> frames = MpoFindFrames(file->data(), file->size());
        ASSERT_TRUE(frames);
        // Both the first frame at 0 and the second frame at secondOffset must begin SOI, EXIF,
        // MPF.
        for (uint64_t at : {uint64_t(0), frames->secondOffset}) {
            const std::vector<std::string> layout = Layout(file->data() + at, size_t(file->size() - at));
            ASSERT_GE(layout.size(), 3u);
            EXPECT_EQ(std::vector<std::string>(layout.begin(), layout.begin() + 3), (std::vector<std::string>{"D8", "EXIF", "MPF"}));
        }
        const JpegSegmentList list = JpegWalkSegments(file->data(), file->size(), JpegWalkStop::AtFirstScan);
        const JpegSegment* mpf = JpegFindSegment(list, file->data(), 0xE2, "MPF", 4);
        const std::optional<MpfIndex> index = MpfReadIndex(file->data(), mpf->dataOffset, mpf->dataLength);
        ASSERT_TRUE(index);
        // The written index must use the same attributes as the console's: the first entry with
        // the 0x20000000 flag, the second without it.
        EXPECT_EQ(index->entries[0].attribute, 0x20020002u);
        EXPECT_EQ(index->entries[1].attribute, 0x00020002u);
        EXPECT_EQ(index->entries[0].offset, 0u);
    }
}

// ----- the camera parallax ------------------------------------------------------------------------

// The 3DS template's camera block holds the parallax float 514 bytes into the segment.
constexpr size_t k3dsParallaxAt = 514;

Bytes Mpo3ds(float parallax, const std::function<void(Bytes&)>& more = {}) {
    // The float's bits are written little-endian at k3dsParallaxAt, then `more` may change the
    // segment further. Only the left template is patched, so the values checked come from the
    // first image's segment.
    const auto patch = [&](Bytes& segment) {
        uint32_t bits;
        std::memcpy(&bits, &parallax, 4);
        WriteLE32(segment.data() + k3dsParallaxAt, bits);
        if (more) more(segment);
    };
    return Build(WithTemplate(Encode(64, 48, 0), ExifTemplateId::N3dsLeft, patch),
                 WithTemplate(Encode(64, 48, 1), ExifTemplateId::N3dsRight));
}

TEST(MpoParallax, NintendoFloatDoubledNegatedAndLimited) {
    struct Case {
        float value;
        bool found;
        int offsetX;
    };
    const float inf = std::numeric_limits<float>::infinity();
    // The expected offsetX is trunc(value * -2), toward zero, within ±150. For example, -44.798187
    // gives 89.596 and so 89; 10.75 gives -21.5 and so -21, not -22; 100 gives -200, limited to
    // -150; 30000 is limited the same way. 1e30, -infinity and NaN leave found false and offsetX
    // 0.
    const Case cases[] = {
        {-44.798187255859375f, true, 89}, {10.75f, true, -21}, {0.0f, true, 0},
        {100.0f, true, -150},             {-100.0f, true, 150}, {30000.0f, true, -150},
        // Values no picture could use are damage: ignored, not turned into an integer.
        {1e30f, false, 0}, {-inf, false, 0}, {std::nanf(""), false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        const Bytes mpo = Mpo3ds(c.value);
        MpoParallax parallax;
        // A rejected parallax does not stop the pair from loading.
        ASSERT_TRUE(MpoLoadMemory(mpo.data(), mpo.size(), &parallax));
        EXPECT_EQ(parallax.found, c.found);
        EXPECT_EQ(parallax.offsetX, c.offsetX);
        EXPECT_EQ(parallax.offsetY, 0);
    }
}

// Where the 3DS template's camera block entry (tag 0x1101) keeps its byte count.
size_t CameraBlockCountAt(const Bytes& segment) {
    TiffView view;
    // The TIFF data starts 10 bytes into the APP1 segment: the marker, the length and the six
    // bytes "Exif\0\0".
    EXPECT_TRUE(TiffOpen(segment.data() + 10, segment.size() - 10, view));
    const std::vector<ExifIfd> chain = ExifReadChain(view, view.firstIfd);
    ExifIfd exif, note;
    // chain[0] is IFD0; 0x8769 points to the EXIF IFD. Inside it, the value of the maker note tag
    // 0x927C is read as an IFD of its own.
    EXPECT_TRUE(ExifReadIfd(view, ExifUnsigned(view, *ExifFind(chain[0], 0x8769)).value_or(0), exif));
    const ExifEntry* maker = ExifFind(exif, 0x927C);
    EXPECT_TRUE(maker && ExifReadIfd(view, uint32_t(maker->valueOffset), note));
    const ExifEntry* block = ExifFind(note, 0x1101);
    EXPECT_NE(block, nullptr);
    // entryOffset counts from the TIFF start; + 4 skips the tag and type to reach the count, + 10
    // turns it back into a segment offset. 0 is returned when the entry is missing.
    return block ? size_t(block->entryOffset + 4 + 10) : 0;
}

TEST(MpoParallax, NintendoBlockTooShortOrNotTheConsole) {
    // A camera block that ends before the float: nothing is read past it.
    const Bytes shortBlock = Mpo3ds(-44.8f, [](Bytes& segment) {
        // All four bytes of the count are overwritten, so the block's length no longer reaches the
        // float at k3dsParallaxAt.
        const size_t at = CameraBlockCountAt(segment);
        segment[at] = segment[at + 1] = segment[at + 2] = 0;
        segment[at + 3] = 0x2A;
    });
    // Another model name: the same bytes are no parallax.
    const Bytes otherModel = Mpo3ds(-44.8f, [](Bytes& segment) {
        // The model text is found in the segment itself; changing its first byte changes the model
        // name while the float stays in place.
        const size_t at = Find(segment, k3dsMark);
        ASSERT_LT(at, segment.size());
        segment[at] = 'X';
    });
    for (const Bytes* mpo : {&shortBlock, &otherModel}) {
        MpoParallax parallax;
        ASSERT_TRUE(MpoLoadMemory(mpo->data(), mpo->size(), &parallax));
        EXPECT_FALSE(parallax.found);
        EXPECT_EQ(parallax.offsetX, 0);
    }
    // Where the frames are not found at all, neither is a parallax.
    const Bytes whole = Mpo3ds(-44.8f);
    // Cuts inside the first frame's headers, just past the parallax float, and at half the file.
    // Each must fail, and the preset found must be reset to false.
    for (size_t cut : {size_t(100), size_t(520), whole.size() / 2}) {
        MpoParallax parallax;
        parallax.found = true;
        EXPECT_FALSE(MpoLoadMemory(whole.data(), cut, &parallax));
        EXPECT_FALSE(parallax.found);
    }
}

// The Fujifilm right template's two parallax values, 0/3648 and 0/2736: where they are in the segment.
std::vector<size_t> FujiParallaxAt(const Bytes& segment) {
    // The little-endian rationals 0/3648 and 0/2736 as stored in the template.
    const uint8_t x[8] = {0, 0, 0, 0, 0x40, 0x0E, 0, 0}, y[8] = {0, 0, 0, 0, 0xB0, 0x0A, 0, 0};
    std::vector<size_t> at;
    for (const uint8_t* v : {x, y}) {
        const auto it = std::search(segment.begin(), segment.end(), v, v + 8);
        EXPECT_NE(it, segment.end());
        // Each pattern must occur once only, so the patch can only land on the parallax values.
        EXPECT_EQ(std::search(it + 1, segment.end(), v, v + 8), segment.end());
        at.push_back(size_t(it - segment.begin()));
    }
    return at;
}

TEST(MpoParallax, FujifilmPerCentOfTheSecondImage) {
    struct Case {
        int32_t x[2], y[2];
        bool found;
        int offsetX, offsetY;
    };
    constexpr int32_t kMin = std::numeric_limits<int32_t>::min(), kMax = std::numeric_limits<int32_t>::max();
    // The second image is 100 x 60: offsetX = trunc(100 * x * -0.01), offsetY = trunc(60 * y * 0.01).
    const Case cases[] = {
        {{0, 3648}, {0, 2736}, true, 0, 0},
        {{-3125, 1000}, {550, 100}, true, 3, 3},
        {{50, 1}, {-26, 1}, true, -50, -15},
        {{kMin, 1}, {kMax, 1}, true, 100, 60},  // at most the whole image
        {{kMin, -1}, {kMin, -1}, true, -100, 60},
        {{1, 0}, {0, 1}, false, 0, 0},  // a zero denominator
        {{0, 1}, {5, 0}, false, 0, 0},
    };
    // The second image is 100 x 60. Worked cases: x = -3125/1000 gives 100 * -3.125 * -0.01 =
    // 3.125, so 3; y = 550/100 gives 60 * 5.5 * 0.01 = 3.3, so 3; y = -26 gives -15.6, truncated
    // to -15. The expected -100 for kMin/-1 needs that quotient to come out positive, not wrapped.
    // A zero denominator in either value gives no parallax at all, even when the other value is
    // valid.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x[0] << "/" << c.x[1] << " " << c.y[0] << "/" << c.y[1]);
        const auto patch = [&](Bytes& segment) {
            const std::vector<size_t> at = FujiParallaxAt(segment);
            // Where a pattern is missing, FujiParallaxAt has already reported it, and the frame is
            // left as the template made it.
            if (at.size() != 2) return;
            WriteLE32(segment.data() + at[0], uint32_t(c.x[0]));
            WriteLE32(segment.data() + at[0] + 4, uint32_t(c.x[1]));
            WriteLE32(segment.data() + at[1], uint32_t(c.y[0]));
            WriteLE32(segment.data() + at[1] + 4, uint32_t(c.y[1]));
        };
        const Bytes mpo = Build(WithTemplate(Encode(100, 60, 0), ExifTemplateId::FujiLeft),
                                WithTemplate(Encode(100, 60, 1), ExifTemplateId::FujiRight, patch));
        MpoParallax parallax;
        ASSERT_TRUE(MpoLoadMemory(mpo.data(), mpo.size(), &parallax));
        EXPECT_EQ(parallax.found, c.found);
        EXPECT_EQ(parallax.offsetX, c.offsetX);
        EXPECT_EQ(parallax.offsetY, c.offsetY);
    }
    // Frames with the program's own EXIF record no parallax.
    const Bytes plain = Build(WithTemplate(Encode(100, 60, 0), ExifTemplateId::Plain),
                              WithTemplate(Encode(100, 60, 1), ExifTemplateId::Plain));
    MpoParallax parallax;
    ASSERT_TRUE(MpoLoadMemory(plain.data(), plain.size(), &parallax));
    EXPECT_FALSE(parallax.found);
}

// ----- orientation and sizes ----------------------------------------------------------------------

TEST(MpoLoad, TheSecondImageIsTurnedAsTheFirst) {
    struct Case {
        int first, second;  // EXIF orientations of the two images
    };
    // A portrait pair from a camera whose second image has no orientation of its own (1), one where
    // both have it, and images that disagree: the first image's orientation rules.
    const Case cases[] = {{6, 1}, {6, 6}, {8, 3}, {1, 6}, {3, 1}};
    // The stored images are decoded once; each case turns copies of them.
    const Bytes leftJpeg = Encode(40, 24, 0), rightJpeg = Encode(40, 24, 1);
    const HDIB leftStored = JpegLoadMemory(leftJpeg.data(), leftJpeg.size(), nullptr);
    const HDIB rightStored = JpegLoadMemory(rightJpeg.data(), rightJpeg.size(), nullptr);
    const auto turned = [](const HDIB& image, int orientation) {
        // Orientation 1 needs no turn, so the image is only duplicated.
        return orientation == 1 ? DibDuplicate(image) : ImageOrient(image, orientation);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.first << " " << c.second);
        // The orientations are patched into each Plain segment before insertion, and each patch
        // must succeed or the case stops.
        const Bytes mpo = Build(
            WithTemplate(leftJpeg, ExifTemplateId::Plain, [&](Bytes& s) { ASSERT_TRUE(ExifPatchOrientation(s, c.first)); }),
            WithTemplate(rightJpeg, ExifTemplateId::Plain, [&](Bytes& s) { ASSERT_TRUE(ExifPatchOrientation(s, c.second)); }));
        const HDIB pair = MpoLoadMemory(mpo.data(), mpo.size(), nullptr);
        // Orientations 5 to 8 swap width and height: 40 x 24 frames become 24 x 40, and the pair
        // is 48 x 40 instead of 80 x 24.
        const bool portrait = c.first >= 5;
        ASSERT_TRUE(pair);
        EXPECT_EQ(DibWidth(pair), portrait ? 48 : 80);
        EXPECT_EQ(DibHeight(pair), portrait ? 40 : 24);
        // Both halves are expected turned by the first image's orientation. In {1, 6} the right
        // one stays as stored; in {8, 3} it is turned by 8.
        ExpectHalves(pair, turned(leftStored, c.first), turned(rightStored, c.first));
    }
}

TEST(MpoLoad, ImagesOfDifferentSizesAreCentredOnOneCanvas) {
    const Bytes leftJpeg = Encode(40, 30, 0), rightJpeg = Encode(48, 20, 1);
    const Bytes mpo = Build(WithTemplate(leftJpeg, ExifTemplateId::Plain), WithTemplate(rightJpeg, ExifTemplateId::Plain));
    const HDIB pair = MpoLoadMemory(mpo.data(), mpo.size(), nullptr);
    ASSERT_TRUE(pair);
    // Each half takes the larger width and height, 48 x 30, so the canvas is 96 x 30.
    ASSERT_EQ(DibWidth(pair), 96);
    ASSERT_EQ(DibHeight(pair), 30);
    // The left image 4 pixels in from each side, the right one 5 rows down from the top and up from the bottom.
    EXPECT_TRUE(SamePixels(Part(pair, 4, 0, 40, 30), JpegLoadMemory(leftJpeg.data(), leftJpeg.size(), nullptr)));
    EXPECT_TRUE(SamePixels(Part(pair, 48, 5, 48, 20), JpegLoadMemory(rightJpeg.data(), rightJpeg.size(), nullptr)));
    for (const HDIB& border : {Part(pair, 0, 0, 4, 30), Part(pair, 44, 0, 4, 30), Part(pair, 48, 0, 48, 5), Part(pair, 48, 25, 48, 5)})
        EXPECT_TRUE(AllBlack(border));
}

// ----- damaged files ------------------------------------------------------------------------------

// A small MPO whose first image has an EXIF thumbnail (a JPEG image inside the first image).
struct Sample {
    // Members start in the order written, so left and right exist before mpo is built from them.
    Bytes left = WithTemplate(Encode(64, 48, 0), ExifTemplateId::Plain);
    Bytes right = WithTemplate(Encode(64, 48, 1), ExifTemplateId::Plain);
    Bytes mpo = Build(left, right);
    // Filled in by the constructor, from the built file.
    size_t segment = 0;  // the first image's MPF segment, then its index entries
    size_t entries = 0;
    // The same placement MpoBuild gives: for a 64-byte frame, 287 / 16 * 16 = 272, as in
    // LaysOutTheFramesAsTheCamerasDo.
    size_t slot = (left.size() + 223) / 16 * 16;

    Sample() {
        const JpegSegmentList list = JpegWalkSegments(mpo.data(), mpo.size(), JpegWalkStop::AtFirstScan);
        // The offset of the first MPF segment's marker in the built file; the walk stops at the
        // first scan, so the second image's segment is not found.
        segment = size_t(JpegFindSegment(list, mpo.data(), 0xE2, "MPF", 4)->offset);
        // The MP header is at segment + 8, and the index IFD 8 bytes after it, at segment + 16.
        // Its 2-byte count, three 12-byte entries and 4-byte next-IFD offset end at 16 + 2 + 36 +
        // 4 = 58, where the 16-byte image entries begin.
        entries = segment + 58;
    }
};

TEST(MpoLoad, DamagedIndexesGiveThePairOrNothingNeverAWrongOne) {
    const Sample sample;
    const HDIB left = JpegLoadMemory(sample.left.data(), sample.left.size(), nullptr);
    const HDIB right = JpegLoadMemory(sample.right.data(), sample.right.size(), nullptr);
    const size_t header = sample.segment + 8;
    // Searching from byte 4 skips the file's own SOI and finds the EXIF thumbnail's, which must
    // lie inside the first image.
    const size_t thumbnail = Find(sample.mpo, kSoiMark, 4);
    ASSERT_LT(thumbnail, sample.slot);
    struct Case {
        const char* what;
        std::function<void(Bytes&)> damage;
        bool pair;
    };
    // Offsets used below: entries (first attribute), entries + 16 (second attribute), entries + 24
    // (second offset), segment + 38 (number of images), segment + 46 (the MP entry tag's count),
    // segment + 12 (first IFD offset) and header (byte order). A damaged offset may still give the
    // pair, because the second image follows the first with its own MPF segment. It never gives
    // the thumbnail or the padding as a second image.
    const Case cases[] = {
        {"as built", [](Bytes&) {}, true},
        {"second offset past the end", [&](Bytes& b) { WriteLE32(b.data() + sample.entries + 24, 0xFFFFFFF0u); }, true},
        {"second offset at the EXIF thumbnail",
         [&](Bytes& b) { WriteLE32(b.data() + sample.entries + 24, uint32_t(thumbnail - header)); }, true},
        {"second offset into the padding", [&](Bytes& b) { WriteLE32(b.data() + sample.entries + 24, LE32(b, sample.entries + 24) - 5); }, true},
        {"entry count too large", [&](Bytes& b) { WriteLE32(b.data() + sample.segment + 46, 0xFFFFFFF0u); }, true},
        {"first IFD past the end", [&](Bytes& b) { WriteLE32(b.data() + sample.segment + 12, 0xFFFFFFF0u); }, true},
        {"one image", [&](Bytes& b) { WriteLE32(b.data() + sample.segment + 38, 1); }, false},
        {"second is a large thumbnail", [&](Bytes& b) { WriteLE32(b.data() + sample.entries + 16, 0x40010002u); }, false},
        {"first is a primary image", [&](Bytes& b) { WriteLE32(b.data() + sample.entries, 0x00030000u); }, false},
        {"byte order damaged", [&](Bytes& b) { b[header] = ' '; }, false},
        {"second offset stale and no MPF in the second image",
         [&](Bytes& b) {
             // A stale offset alone would still be recovered from the second image's MPF segment,
             // so the first MPF mark after the slot is broken as well.
             WriteLE32(b.data() + sample.entries + 24, 1);
             b.at(Find(b, kMpfMark, sample.slot)) = 'X';
         },
         false},
        {"garbage instead of padding",
         [&](Bytes& b) {
             // A non-zero byte just before the slot means the bytes between the images are no
             // longer zero padding, and the stale offset cannot be replaced by a search.
             WriteLE32(b.data() + sample.entries + 24, 1);
             b[sample.slot - 1] = 0x55;
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case damages its own copy, so the damages never add up.
        Bytes mpo = sample.mpo;
        c.damage(mpo);
        const HDIB pair = MpoLoadMemory(mpo.data(), mpo.size(), nullptr);
        EXPECT_EQ(bool(pair), c.pair);
        // A pair, where one comes, must be the undamaged one.
        if (pair) ExpectHalves(pair, left, right);
    }
}

TEST(MpoLoad, CutFilesNeverReadPastTheirEnd) {
    // Cut everywhere (under the address sanitizer this is where an over-read would show).
    const Sample sample;
    // Every seventh length from 0 up to one byte short of the whole file.
    for (size_t cut = 0; cut < sample.mpo.size(); cut += 7) {
        Bytes part(sample.mpo.begin(), sample.mpo.begin() + ptrdiff_t(cut));
        // shrink_to_fit asks for the storage to end at the cut, so an over-read runs off the
        // buffer where the sanitizer can see it.
        part.shrink_to_fit();
        MpoParallax parallax;
        const HDIB pair = MpoLoadMemory(part.data(), part.size(), &parallax);
        if (pair) {
            // Any pair from a cut file must be whole: two 64-wide halves.
            EXPECT_EQ(DibWidth(pair), 128);
        }
        const std::optional<MpoFrames> frames = MpoFindFrames(part.data(), part.size());
        if (frames) {
            // Frames that are found must end within the bytes given.
            EXPECT_LE(frames->secondOffset + frames->secondSize, cut);
        }
        // No split image may be longer than the bytes given.
        for (const Bytes& image : MpoSplitImages(part.data(), part.size())) EXPECT_LE(image.size(), cut);
    }
    // The whole first image and the second's headers, but not its pixels: no pair.
    Bytes cut(sample.mpo.begin(), sample.mpo.begin() + ptrdiff_t(sample.slot + 700));
    // 700 bytes past the slot hold the second image's headers but not all its coded data, so there
    // is no pair.
    EXPECT_FALSE(MpoLoadMemory(cut.data(), cut.size(), nullptr));
}

TEST(MpoLoad, JpegImagesOneAfterTheOtherWithoutMpfAreNoPair) {
    const Bytes a = Encode(32, 32, 0), b = Encode(32, 32, 1);
    Bytes both = a;
    both.insert(both.end(), b.begin(), b.end());
    // Two whole JPEG files joined with nothing between them: no MPF segment ties them, so there
    // are no frames and no pair.
    EXPECT_FALSE(MpoFindFrames(both.data(), both.size()));
    EXPECT_FALSE(MpoLoadMemory(both.data(), both.size(), nullptr));
    EXPECT_EQ(MpoSplitImages(both.data(), both.size()).size(), 2u);  // they split all the same
}

// ----- writing files ------------------------------------------------------------------------------

class MpoFiles : public ::testing::Test {
protected:
    // Each test gets a fresh folder.
    void SetUp() override { dir_ = test::TempDir(); }
    void TearDown() override {
        std::error_code ignored;
        // The error_code overload does not throw, so a failed removal cannot end the test run.
        fs::remove_all(dir_, ignored);
    }
    std::string Path(const std::string& name) const { return dir_ + "/" + name; }
    // Names beginning with "settings.conf" are left out; rfind at position 0 is a prefix test.
    std::set<std::string> Files() const {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_))
            if (e.path().filename().string().rfind("settings.conf", 0) != 0) names.insert(e.path().filename().string());
        return names;
    }
    // Writes the two inputs with fixed times (the template's date comes from them).
    void WriteInputs(const Bytes& left, const Bytes& right) {
        // Both inputs are written, then their access and change-of-content times set to kTime.
        WriteFile(Path("l.jpg"), left);
        WriteFile(Path("r.jpg"), right);
        for (const char* name : {"l.jpg", "r.jpg"}) {
            const struct timespec times[2] = {{kTime, 0}, {kTime, 0}};
            // An ASSERT in a void helper only leaves the helper; the test goes on afterwards.
            ASSERT_EQ(utimensat(AT_FDCWD, Path(name).c_str(), times, 0), 0);
        }
    }
    // Seconds since the epoch; the expected template date is computed from it.
    static constexpr time_t kTime = 1300000000;
    std::string dir_;
};

// Gives the text of an IFD0 tag, or an empty string where there is no EXIF, no such tag or no
// value inside the view.
std::string ExifText(const uint8_t* jpeg, size_t size, uint16_t tag) {
    TiffView view;
    if (!ExifFindInJpeg(jpeg, size, view)) return {};
    // The limit of 1 reads IFD0 only, where the model and date tags are kept.
    const std::vector<ExifIfd> chain = ExifReadChain(view, view.firstIfd, 1);
    const ExifEntry* e = chain.empty() ? nullptr : ExifFind(chain[0], tag);
    if (!e || !e->valueInside) return {};
    std::string text(reinterpret_cast<const char*>(view.data + e->valueOffset), size_t(e->valueBytes));
    // The text ends at the first NUL, so padded ASCII values compare with plain strings.
    return text.substr(0, text.find('\0'));
}

TEST_F(MpoFiles, WritesThePairWithTheCameraTemplatesAndReadsItBack) {
    const Bytes leftJpeg = Encode(64, 48, 0), rightJpeg = Encode(64, 48, 1);
    WriteInputs(leftJpeg, rightJpeg);
    std::tm local {};
    const time_t t = kTime;
    // The expected date is kTime in the local time zone, so the test holds in whatever zone it
    // runs.
    localtime_r(&t, &local);
    struct Kind {
        bool nintendo;
        const char* model;
    };
    // The same inputs are used for both templates; out.mpo is written over the second time.
    for (const Kind& kind : {Kind{false, "FinePix REAL3D W1"}, Kind{true, "Nintendo 3DS"}}) {
        SCOPED_TRACE(kind.model);
        MpoWriteOptions options;
        options.jpeg.nintendoTemplates = kind.nintendo;
        test::RecordingPrompt prompt;
        ASSERT_TRUE(MpoWrite(&prompt, Path("out.mpo"), Path("l.jpg"), Path("r.jpg"), options));
        // No message was shown.
        EXPECT_TRUE(prompt.texts.empty());
        // Only the output is new, with no work files left beside it.
        EXPECT_EQ(Files(), (std::set<std::string>{"l.jpg", "r.jpg", "out.mpo"}));
        EXPECT_EQ(ReadFile(Path("l.jpg")), leftJpeg);  // the inputs are only read

        const Bytes mpo = ReadFile(Path("out.mpo"));
        const std::optional<MpoFrames> frames = MpoFindFrames(mpo.data(), mpo.size());
        ASSERT_TRUE(frames);
        for (uint64_t at : {uint64_t(0), frames->secondOffset}) {
            const std::vector<std::string> layout = Layout(mpo.data() + at, size_t(mpo.size() - at));
            EXPECT_EQ(std::vector<std::string>(layout.begin(), layout.begin() + 3), (std::vector<std::string>{"D8", "EXIF", "MPF"}));
            // 0x0110 is the model and 0x0132 the date and time, read from IFD0 of each frame.
            EXPECT_EQ(ExifText(mpo.data() + at, size_t(mpo.size() - at), 0x0110), kind.model);
            EXPECT_EQ(ExifText(mpo.data() + at, size_t(mpo.size() - at), 0x0132), ExifDateText(local));
        }
        // The camera's own reading of its templates: a parallax of 0.
        MpoParallax parallax;
        // A stale value in offsetX must be overwritten with the parallax read from the templates.
        parallax.offsetX = 5;
        const HDIB pair = MpoLoad(nullptr, Path("out.mpo"), &parallax);
        EXPECT_TRUE(parallax.found);
        EXPECT_EQ(parallax.offsetX, 0);
        EXPECT_EQ(parallax.offsetY, 0);
        // The coded data are copied: the pixels are the inputs' own.
        ExpectHalves(pair, JpegLoadMemory(leftJpeg.data(), leftJpeg.size(), nullptr),
                     JpegLoadMemory(rightJpeg.data(), rightJpeg.size(), nullptr));
    }
}

TEST_F(MpoFiles, AnInputWithItsOwnExifKeepsItWithANewThumbnail) {
    // A stored 80 x 40 picture shown turned (orientation 6), with a large old thumbnail.
    const Bytes stored = Encode(80, 40, 0);
    // A noise picture, so its JPEG thumbnail at quality 95 is large and the new thumbnail can be
    // checked as no larger.
    const HDIB noisy = test::MakeImage(160, 120, [](int x, int y) { return uint32_t((x * 7919 + y * 104729) * 2654435761u) & 0xFFFFFF; });
    const Bytes oldThumbnail = JpegEncode(noisy, JpegKind::Colour, 95, JpegSettings{});
    // The stored size, 80 x 40, goes into the template, and orientation 6 is patched in after it.
    Bytes segment = ExifBuildFromTemplate(ExifTemplateId::Plain, "2019:05:06 07:08:09", 80, 40, oldThumbnail);
    ASSERT_TRUE(ExifPatchOrientation(segment, 6));
    Bytes left;
    ASSERT_EQ(JpegRewriteBytes(stored.data(), stored.size(), JpegRewriteMode::PutExif, segment, left), kRewriteOk);
    WriteInputs(left, Encode(80, 40, 1));

    // Default options and no prompt.
    ASSERT_TRUE(MpoWrite(nullptr, Path("out.mpo"), Path("l.jpg"), Path("r.jpg")));
    const Bytes mpo = ReadFile(Path("out.mpo"));
    const std::optional<MpoFrames> frames = MpoFindFrames(mpo.data(), mpo.size());
    ASSERT_TRUE(frames);
    // Only the first frame's bytes are searched, so this is the first image's EXIF segment.
    const Bytes frameSegment = ExifSegmentOf(mpo.data(), size_t(frames->firstSize));
    // The date is kept from the input's own EXIF, not taken from the file time.
    EXPECT_EQ(ExifText(mpo.data(), size_t(frames->firstSize), 0x0132), "2019:05:06 07:08:09");
    TiffView view;
    ASSERT_TRUE(ExifFindInJpeg(mpo.data(), size_t(frames->firstSize), view));
    EXPECT_EQ(ExifReadBasics(view).orientation, 6);  // the pixels are copied: their orientation stays

    // The new thumbnail: no larger than the old, in the cameras' 160 x 120 layout, stored as the main
    // image is (the 2:1 picture between black bands above and below).
    const Bytes thumbnail = ExifThumbnailBytes(frameSegment);
    ASSERT_FALSE(thumbnail.empty());
    EXPECT_NE(thumbnail, oldThumbnail);
    EXPECT_LE(thumbnail.size(), oldThumbnail.size());
    const HDIB small = JpegLoadMemory(thumbnail.data(), thumbnail.size(), nullptr);
    ASSERT_EQ(DibWidth(small), 160);
    ASSERT_EQ(DibHeight(small), 120);
    const auto dark = [&](int x, int top) {
        // Each channel below 16 counts as dark, which allows for JPEG noise; 119 - top turns a row
        // counted from the top into the index PixelAt takes.
        const uint32_t p = test::PixelAt(small, x, 119 - top);
        return (p >> 16 & 0xFF) < 16 && (p >> 8 & 0xFF) < 16 && (p & 0xFF) < 16;
    };
    EXPECT_TRUE(dark(80, 5));
    EXPECT_TRUE(dark(80, 114));
    EXPECT_FALSE(dark(5, 60));

    // Read back, both images are turned as the first one says.
    const HDIB pair = MpoLoad(nullptr, Path("out.mpo"), nullptr);
    ASSERT_TRUE(pair);
    // Orientation 6 turns each 80 x 40 image into 40 x 80, so the pair is 80 x 80.
    EXPECT_EQ(DibWidth(pair), 80);
    EXPECT_EQ(DibHeight(pair), 80);
}

TEST_F(MpoFiles, AnInputThatIsItselfAnMpoGivesOnlyItsFirstImage) {
    const Bytes a = Encode(48, 32, 0), b = Encode(48, 32, 1);
    const Bytes mpoInput = Build(WithTemplate(a, ExifTemplateId::Plain), WithTemplate(b, ExifTemplateId::Plain));
    // The left input is itself an MPO of a and b; the right input is b.
    WriteInputs(mpoInput, b);
    ASSERT_TRUE(MpoWrite(nullptr, Path("out.mpo"), Path("l.jpg"), Path("r.jpg")));
    const Bytes mpo = ReadFile(Path("out.mpo"));
    const std::optional<MpoFrames> frames = MpoFindFrames(mpo.data(), mpo.size());
    ASSERT_TRUE(frames);
    // Only a is taken from that file, so the output has one gap of 16 to 31 zero bytes and splits
    // into two images.
    EXPECT_GE(frames->secondOffset - frames->firstSize, 16u);
    EXPECT_LE(frames->secondOffset - frames->firstSize, 31u);
    EXPECT_EQ(MpoSplitImages(mpo.data(), mpo.size()).size(), 2u);
    ExpectHalves(MpoLoadMemory(mpo.data(), mpo.size(), nullptr), JpegLoadMemory(a.data(), a.size(), nullptr),
                 JpegLoadMemory(b.data(), b.size(), nullptr));
}

TEST_F(MpoFiles, RemadeInputsFitTheCameraSize) {
    // 3700 is wider than the camera size checked below, so both inputs are remade.
    WriteInputs(Encode(3700, 100, 0), Encode(3700, 100, 1));
    MpoWriteOptions options;
    options.remakeInputs = true;
    ASSERT_TRUE(MpoWrite(nullptr, Path("out.mpo"), Path("l.jpg"), Path("r.jpg"), options));
    const Bytes mpo = ReadFile(Path("out.mpo"));
    const std::optional<MpoFrames> frames = MpoFindFrames(mpo.data(), mpo.size());
    ASSERT_TRUE(frames);
    for (uint64_t at : {uint64_t(0), frames->secondOffset}) {
        const JpegSegmentList list = JpegWalkSegments(mpo.data() + at, size_t(mpo.size() - at), JpegWalkStop::AtFirstScan);
        const std::optional<JpegFrame> frame = JpegReadFrame(list, mpo.data() + at);
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->width, 3648);
        // 100 * 3648 / 3700 = 98.6, truncated to 98.
        EXPECT_EQ(frame->height, 98);  // 100 x 3648 / 3700
        // The remade frames still carry a model tag in their EXIF.
        EXPECT_FALSE(ExifText(mpo.data() + at, size_t(mpo.size() - at), 0x0110).empty());
    }
}

TEST_F(MpoFiles, AFailureLeavesTheOldFileAndNoWorkFiles) {
    WriteInputs(Encode(32, 32, 0), Encode(32, 32, 1));
    const Bytes old = {'o', 'l', 'd'};
    WriteFile(Path("out.mpo"), old);
    const std::set<std::string> before = Files();

    test::RecordingPrompt prompt;
    // A missing input gives exactly one message, with the missing path as its caption.
    EXPECT_FALSE(MpoWrite(&prompt, Path("out.mpo"), Path("l.jpg"), Path("missing.jpg")));
    ASSERT_EQ(prompt.texts.size(), 1u);
    EXPECT_EQ(prompt.texts[0], "Impossible d'ouvrir l'image");
    EXPECT_EQ(prompt.captions[0], Path("missing.jpg"));
    // A file that is no JPEG also fails; it is removed before the folder is compared.
    WriteFile(Path("text.jpg"), Bytes{'n', 'o', 't', ' ', 'j', 'p', 'e', 'g'});
    EXPECT_FALSE(MpoWrite(&prompt, Path("out.mpo"), Path("text.jpg"), Path("r.jpg")));
    fs::remove(Path("text.jpg"));
    // The old output keeps its bytes and no extra file remains.
    EXPECT_EQ(ReadFile(Path("out.mpo")), old);
    EXPECT_EQ(Files(), before);

    // A target the user may not write stays as it is.
    chmod(Path("out.mpo").c_str(), 0444);
    prompt.texts.clear();
    EXPECT_FALSE(MpoWrite(&prompt, Path("out.mpo"), Path("l.jpg"), Path("r.jpg")));
    EXPECT_EQ(ReadFile(Path("out.mpo")), old);
    EXPECT_EQ(Files(), before);
    ASSERT_FALSE(prompt.texts.empty());
    // A target that cannot be written gives the same text as an unreadable input.
    EXPECT_EQ(prompt.texts.back(), "Impossible d'ouvrir l'image");
}

// exiftool and Pillow, when installed, read the file as the cameras' own.
TEST_F(MpoFiles, ThirdPartyReadersSeeTheStereoPair) {
    // std::system returns 0 when the command succeeds, so each tool is checked on its own.
    const bool exiftool = std::system("exiftool -ver >/dev/null 2>&1") == 0;
    const bool pillow = std::system("/usr/bin/python3 -c 'import PIL' >/dev/null 2>&1") == 0;
    if (!exiftool && !pillow) GTEST_SKIP() << "neither exiftool nor Pillow";
    WriteInputs(Encode(64, 48, 0), Encode(64, 48, 1));
    MpoWriteOptions options;
    options.jpeg.nintendoTemplates = true;
    ASSERT_TRUE(MpoWrite(nullptr, Path("out.mpo"), Path("l.jpg"), Path("r.jpg"), options));
    const Bytes mpo = ReadFile(Path("out.mpo"));
    const std::optional<MpoFrames> frames = MpoFindFrames(mpo.data(), mpo.size());
    ASSERT_TRUE(frames);
    // The bytes from secondOffset to the end are the second frame, kept for exiftool's own reading
    // of it.
    const Bytes second(mpo.begin() + ptrdiff_t(frames->secondOffset), mpo.end());
    WriteFile(Path("second.jpg"), second);

    if (exiftool) {
        std::map<std::string, std::string> tags;
        // -a keeps repeated tags, -G1 puts the group in brackets before each name, -n prints
        // numbers instead of texts.
        std::istringstream lines(Shell("exiftool -a -G1 -n -MPF:all '" + Path("out.mpo") + "'"));
        for (std::string line; std::getline(lines, line);) {
            const size_t colon = line.find(" : ");
            if (colon == std::string::npos) continue;
            std::string name = line.substr(0, colon);
            // Trailing spaces are cut and runs of spaces collapsed to one, so keys read like
            // "[MPF0] MPF Version".
            name.erase(name.find_last_not_of(' ') + 1);
            name.erase(std::unique(name.begin(), name.end(), [](char a, char b) { return a == ' ' && b == ' '; }), name.end());
            tags[name] = line.substr(colon + 3);
        }
        // Image 1's length is the whole span up to the second image, padding included, as with
        // entries[0].size == slot. The convergence and baseline are the first segment's 0/1 and
        // 77/1000.
        const std::map<std::string, std::string> expected = {
            {"[MPF0] MPF Version", "0100"},
            {"[MPF0] Number Of Images", "2"},
            {"[MPImage1] MP Image Flags", "4"},  // representative image
            {"[MPImage1] MP Image Type", "131074"},  // multi-frame disparity
            {"[MPImage1] MP Image Length", std::to_string(frames->secondOffset)},
            {"[MPImage1] MP Image Start", "0"},
            {"[MPImage2] MP Image Flags", "0"},
            {"[MPImage2] MP Image Type", "131074"},
            {"[MPImage2] MP Image Length", std::to_string(second.size())},
            {"[MPImage2] MP Image Start", std::to_string(frames->secondOffset)},
            {"[MPF0] MP Individual Num", "1"},
            {"[MPF0] Base Viewpoint Num", "1"},
            {"[MPF0] Convergence Angle", "0"},
            {"[MPF0] Baseline Length", "0.077"},
        };
        for (const auto& [name, value] : expected) EXPECT_EQ(tags[name], value) << name;
        // -b writes the second image's bytes as exiftool finds them; they must be exactly the
        // second frame.
        EXPECT_EQ(Shell("exiftool -b -MPImage2 '" + Path("out.mpo") + "'"), std::string(second.begin(), second.end()));
        // The second image's own MPF segment.
        const std::string own = Shell("exiftool -a -G1 -n -MPF:all '" + Path("second.jpg") + "'");
        // The names are padded to a fixed column in exiftool's output. 2.2 is the second segment's
        // 22/10.
        EXPECT_NE(own.find("MP Individual Num               : 2"), std::string::npos) << own;
        EXPECT_NE(own.find("Convergence Angle               : 2.2"), std::string::npos) << own;
    }
    if (pillow) {
        // The script compares the first frame's pixels with l.jpg, seeks to frame 1 and compares
        // it with r.jpg, and checks the two frames differ. It prints "MPO 2 True True True" only
        // when all of this holds.
        const std::string script =
            "from PIL import Image\n"
            "im = Image.open('" + Path("out.mpo") + "')\n"
            "first = list(im.convert('RGB').getdata())\n"
            "n = im.n_frames\n"
            "im.seek(1)\n"
            "right = list(im.convert('RGB').getdata())\n"
            "print(im.format, n, first == list(Image.open('" + Path("l.jpg") + "').convert('RGB').getdata()),\n"
            "      right == list(Image.open('" + Path("r.jpg") + "').convert('RGB').getdata()), right != first)\n";
        WriteFile(Path("check.py"), Bytes(script.begin(), script.end()));
        EXPECT_EQ(Shell("/usr/bin/python3 '" + Path("check.py") + "'"), "MPO 2 True True True\n");
    }
}

// ----- splitting ----------------------------------------------------------------------------------

TEST_F(MpoFiles, SplitGivesTheFramesWithoutTheirMpfSegments) {
    // An ICC profile is APP2 as well: it stays.
    Bytes right = WithTemplate(Encode(64, 48, 1), ExifTemplateId::Plain);
    // An 18-byte APP2 segment: the marker, length 16, "ICC_PROFILE\0" and two bytes.
    const Bytes icc = {0xFF, 0xE2, 0x00, 0x10, 'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0, 1, 1};
    // segments[0] is the SOI and segments[1] the EXIF; 2 for the SOI plus 4 for the marker and
    // length, plus the EXIF data, is where that segment ends.
    const size_t afterExif = 2 + size_t(JpegWalkSegments(right.data(), right.size(), JpegWalkStop::AtFirstScan).segments[1].dataLength) + 4;
    right.insert(right.begin() + ptrdiff_t(afterExif), icc.begin(), icc.end());
    const Bytes left = WithTemplate(Encode(64, 48, 0), ExifTemplateId::Plain);
    WriteFile(Path("in.mpo"), Build(left, right));

    // Split must give back exactly the frames handed to Build: MPF segments and padding out, the
    // ICC APP2 kept.
    ASSERT_TRUE(MpoSplit(Path("in.mpo"), Path("a.jpg"), Path("b.jpg")));
    EXPECT_EQ(ReadFile(Path("a.jpg")), left);
    EXPECT_EQ(ReadFile(Path("b.jpg")), right);
}

TEST_F(MpoFiles, SplitTheCameraFileDecodesLikeItsFrames) {
    const fs::path path = Corpus() / "mpo" / "sugarshack.mpo";
    if (!fs::exists(path)) GTEST_SKIP() << test::kNoCorpus;
    const Bytes file = ReadFile(path);
    ASSERT_TRUE(MpoSplit(path.string(), Path("l.jpg"), Path("r.jpg")));
    const Bytes l = ReadFile(Path("l.jpg")), r = ReadFile(Path("r.jpg"));
    // 60007 is where the first frame ends in this file (see the corpus cases above).
    EXPECT_EQ(l.size(), 60007u - 160u);  // the MPF segment (158 + 2 bytes) out
    EXPECT_EQ(Layout(l.data(), l.size()), (std::vector<std::string>{"D8", "EXIF", "C0", "DB", "C4", "DA"}));
    EXPECT_EQ(Layout(r.data(), r.size()), (std::vector<std::string>{"D8", "EXIF", "C0", "DB", "C4", "DA"}));
    // Removing a segment must not change the decoded pixels of either frame.
    EXPECT_TRUE(SamePixels(JpegLoad(Path("l.jpg"), nullptr), JpegLoadMemory(file.data(), 60007, nullptr)));
    EXPECT_TRUE(SamePixels(JpegLoad(Path("r.jpg"), nullptr), JpegLoadMemory(file.data() + 60008, file.size() - 60008, nullptr)));
}

TEST_F(MpoFiles, SplitNamesFurtherImagesAfterTheSecondOutput) {
    std::vector<Bytes> images;
    for (int i = 0; i < 3; ++i) images.push_back(WithTemplate(Encode(64, 48, i & 1), ExifTemplateId::Plain));
    Bytes file = Build(images[0], images[1]);
    file.insert(file.end(), 5, 0);
    // A third image after 5 zero bytes, as a file with further images would have it.
    file.insert(file.end(), images[2].begin(), images[2].end());
    // Trailing data: a tiny JPEG image and some bytes, less than 1000 in all.
    const Bytes tiny = {0xFF, 0xD8, 0xFF, 0xFE, 0x00, 0x04, 'h', 'i', 0xFF, 0xD9};
    file.insert(file.end(), tiny.begin(), tiny.end());
    // The trailing tiny JPEG and 900 bytes are not written out: the expected set below has no
    // fourth image.
    file.insert(file.end(), 900, 0x11);
    WriteFile(Path("three.mpo"), file);
    ASSERT_TRUE(MpoSplit(Path("three.mpo"), Path("l.jpg"), Path("r.jpg")));
    // Further images are named from the second output's stem: "r.jpg" gives "rs01.jpg".
    EXPECT_EQ(Files(), (std::set<std::string>{"three.mpo", "l.jpg", "r.jpg", "rs01.jpg"}));
    EXPECT_EQ(ReadFile(Path("rs01.jpg")), images[2]);
    for (const char* name : {"l.jpg", "r.jpg", "rs01.jpg"}) {
        const Bytes out = ReadFile(Path(name));
        const std::vector<std::string> layout = Layout(out.data(), out.size());
        EXPECT_EQ(std::count(layout.begin(), layout.end(), "MPF"), 0) << name;
    }

    // A name without an extension, in a folder whose name has a dot.
    fs::create_directory(Path("a.b"));
    ASSERT_TRUE(MpoSplit(Path("three.mpo"), Path("a.b/left"), Path("a.b/right")));
    // The extension is looked for in the file name only, so the dot in "a.b" is kept and "right"
    // gives "rights01.jpg".
    EXPECT_TRUE(fs::exists(Path("a.b/rights01.jpg")));
}

TEST_F(MpoFiles, SplitNeedsTwoWholeImages) {
    const Bytes one = WithTemplate(Encode(64, 48, 0), ExifTemplateId::Plain);
    const Bytes mpo = Build(one, one);
    WriteFile(Path("one.jpg"), one);
    // The last 3 bytes are cut, so the second image is no longer whole.
    WriteFile(Path("cut.mpo"), Bytes(mpo.begin(), mpo.end() - 3));
    const std::set<std::string> before = Files();
    for (const char* name : {"one.jpg", "cut.mpo", "missing.mpo"}) {
        EXPECT_FALSE(MpoSplit(Path(name), Path("l.jpg"), Path("r.jpg"))) << name;
        // Each refusal writes no file at all.
        EXPECT_EQ(Files(), before);
    }
    WriteFile(Path("whole.mpo"), mpo);
    // An output in a folder that does not exist also fails.
    EXPECT_FALSE(MpoSplit(Path("whole.mpo"), Path("no/such/l.jpg"), Path("r.jpg")));
}

TEST_F(MpoFiles, SplitTheCorpusFileOfFiveImages) {
    const fs::path path = Corpus() / "multi" / "billcosta-03-cat-stack.jpg";
    if (!fs::exists(path)) GTEST_SKIP() << test::kNoCorpus;
    ASSERT_TRUE(MpoSplit(path.string(), Path("l.jpg"), Path("r.jpg")));
    const Bytes file = ReadFile(path);
    // The start of each of the five images, then the file's end, bounding the last image.
    const uint64_t starts[] = {0, 201618, 374374, 517556, 707251, file.size()};
    const char* names[] = {"l.jpg", "r.jpg", "rs01.jpg", "rs02.jpg", "rs03.jpg"};
    for (int i = 0; i < 5; ++i) {
        const Bytes out = ReadFile(Path(names[i]));
        // No MPF in this file: each image as it is, up to its end.
        ASSERT_LE(out.size(), starts[i + 1] - starts[i]) << names[i];
        EXPECT_TRUE(std::equal(out.begin(), out.end(), file.begin() + ptrdiff_t(starts[i]))) << names[i];
        EXPECT_TRUE(JpegLoad(Path(names[i]), nullptr)) << names[i];
    }
}

}  // namespace
}  // namespace orv
