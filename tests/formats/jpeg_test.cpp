// JPEG and JPEG 2000 reading, the segment walker and the EXIF reader. The files are made here with
// libjpeg's and OpenJPEG's encoders; the camera files of the shared corpus are used when present.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include <jpeglib.h>
#include <openjpeg.h>

#include "formats/exif/exif_reader.h"
#include "formats/jpeg/jpeg_load.h"
#include "formats/jpeg/jpeg_save.h"
#include "formats/raster/jpeg2000_load.h"
#include "formats/jpeg/jpeg_segments.h"
#include "base/progress.h"
#include "test_images.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Reads the whole file as binary. A path that cannot be opened gives an empty vector, which
// callers treat like an unreadable file. The extra parentheses around the first iterator keep the
// line from parsing as a function declaration.
Bytes ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Creates or truncates the file and writes the bytes as they are. An open or write failure is not
// reported, so a later load of the path simply fails.
void WriteBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// ---------------------------------------------------------------------------------------------
// Making JPEG files

struct JpegRecipe {
    int width = 64;
    int height = 48;
    int components = 3;              // 1 grey, 3 RGB, 4 CMYK (stored inverted, as Adobe does)
    J_COLOR_SPACE stored = JCS_UNKNOWN;  // the file's colour space when not the library's choice (YCCK)
    int quality = 95;
    bool fullChroma = false;         // 4:4:4 instead of 4:2:0
    // Turns on libjpeg's standard progressive scan script. EncodeJpeg applies it after the colour
    // space and sampling are fixed.
    bool progressive = false;
    // Arithmetic entropy coding in place of Huffman coding. The coefficients stay the same, which
    // is why the variants test expects identical pixels.
    bool arithmetic = false;
    // Restart interval in rows of MCUs, handed to restart_in_rows. 0 writes no DRI segment and no
    // RST markers in the scan.
    int restartRows = 0;
    // Sample values of pixel (x, y from the top), one byte per component.
    std::function<void(int, int, uint8_t*)> pixel = [](int x, int y, uint8_t* p) {
        // The default content: red rises with x, green with y, and blue runs along the
        // anti-diagonal. At the default 64 x 48 none of them wraps: red tops at 189, green at 235,
        // and blue stays in 81..191. The loader tests can therefore compare against the same
        // formula.
        p[0] = uint8_t(x * 3);
        p[1] = uint8_t(y * 5);
        p[2] = uint8_t(128 + x - y);
    };
    std::vector<std::pair<int, Bytes>> markers;  // APPn / COM segments written after the frame starts
};

// Encodes a recipe into an in-memory JPEG with libjpeg. The error manager keeps libjpeg's default
// exit handler, so an encoder error ends the test process instead of returning, and every recipe
// must be valid.
Bytes EncodeJpeg(const JpegRecipe& s) {
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    // jpeg_mem_dest lets the library allocate and grow the output buffer. out and outSize only
    // hold the finished file after jpeg_finish_compress, and the buffer is released with free
    // below.
    jpeg_mem_dest(&c, &out, &outSize);
    c.image_width = JDIMENSION(s.width);
    c.image_height = JDIMENSION(s.height);
    c.input_components = s.components;
    // One component is grey, three are RGB, and any other count is CMYK. The recipe's samples are
    // taken as they are, so CMYK patches must already be inverted.
    c.in_color_space = s.components == 1 ? JCS_GRAYSCALE : s.components == 3 ? JCS_RGB : JCS_CMYK;
    // jpeg_set_defaults reads in_color_space, so it must come after it; it picks the stored space
    // from it (YCbCr for RGB). jpeg_set_colorspace then overrides that choice, for instance to
    // YCCK, and resets every component's sampling factors. That is why fullChroma is applied after
    // both.
    jpeg_set_defaults(&c);
    if (s.stored != JCS_UNKNOWN) jpeg_set_colorspace(&c, s.stored);
    // TRUE forces baseline quantisation values. Even quality 100 therefore yields an SOF0 frame
    // header, which JpegReadFrame and the damage tests look for.
    jpeg_set_quality(&c, s.quality, TRUE);
    // Makes every component 1x1, i.e. 4:4:4. Without it the defaults give luma 2x2 and chroma 1x1,
    // i.e. 4:2:0 with MCUs 16 pixels high.
    if (s.fullChroma)
        for (int i = 0; i < c.num_components; ++i) c.comp_info[i].h_samp_factor = c.comp_info[i].v_samp_factor = 1;
    // Must follow the colour space and sampling settings, since the scan script is built from the
    // current component count.
    if (s.progressive) jpeg_simple_progression(&c);
    c.arith_code = s.arithmetic ? TRUE : FALSE;
    // restart_in_rows counts rows of MCUs. With 4:2:0 one such row is 16 pixel rows, so a 64-row
    // image gets four intervals separated by three RST markers.
    c.restart_in_rows = s.restartRows;
    // TRUE writes a full set of tables. Extra markers may only be written between
    // jpeg_start_compress and the first scanline. They therefore land after the headers it writes
    // (SOI and, by default, the JFIF APP0) and before the quantisation tables, as the segment test
    // expects.
    jpeg_start_compress(&c, TRUE);
    for (const auto& [marker, data] : s.markers) jpeg_write_marker(&c, marker, data.data(), unsigned(data.size()));
    // One row buffer is reused for every scanline. The pixel callback fills `components` bytes per
    // pixel, with x from the left and y from the top.
    std::vector<uint8_t> row(size_t(s.width) * size_t(s.components));
    for (int y = 0; y < s.height; ++y) {
        for (int x = 0; x < s.width; ++x) s.pixel(x, y, row.data() + size_t(x) * size_t(s.components));
        JSAMPROW p = row.data();
        jpeg_write_scanlines(&c, &p, 1);
    }
    jpeg_finish_compress(&c);
    // The bytes are copied out before free, since after jpeg_finish_compress the malloc'd buffer
    // belongs to the caller.
    Bytes file(out, out + outSize);
    std::free(out);
    jpeg_destroy_compress(&c);
    return file;
}

// Pixel (x, y from the top) as 0xRRGGBB.
uint32_t TopDown(const HDIB& image, int x, int y) { return test::PixelAt(image, x, DibHeight(image) - 1 - y); }

int ChannelDiff(uint32_t a, uint32_t b) {
    int worst = 0;
    // Compares the three low bytes one by one and keeps the largest gap; the top byte is ignored.
    // Example: 0x102030 against 0x0F2235 gives gaps of 1 (red), 2 (green) and 5 (blue), so the
    // result is 5.
    for (int shift = 0; shift < 24; shift += 8)
        worst = std::max(worst, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
    return worst;
}

// The largest difference of any channel between the image and the expected colours (x, y from the top).
int WorstDiff(const HDIB& image, const std::function<uint32_t(int, int)>& expected) {
    int worst = 0;
    // Walks every pixel in top-down coordinates, the same ones the recipes' pixel callbacks use,
    // so an expected function can reuse a recipe's formula as it stands.
    for (int y = 0; y < DibHeight(image); ++y)
        for (int x = 0; x < DibWidth(image); ++x) worst = std::max(worst, ChannelDiff(TopDown(image, x, y), expected(x, y)));
    return worst;
}

bool SamePixels(const HDIB& a, const HDIB& b) {
    // Fails first on a size or depth mismatch. It then compares only width times bytes per pixel
    // of each row, so the padding that ends each stored row plays no part: 64 pixels at 24 bits
    // compare 192 bytes a row.
    if (DibWidth(a) != DibWidth(b) || DibHeight(a) != DibHeight(b) || DibBitCount(a) != DibBitCount(b)) return false;
    const size_t row = size_t(DibWidth(a)) * size_t(DibBitCount(a) / 8);
    for (int y = 0; y < DibHeight(a); ++y)
        if (std::memcmp(DibRow(a, y), DibRow(b, y), row) != 0) return false;
    return true;
}

// The bytes of the string without a terminating zero, used as COM and APP payloads.
Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// ---------------------------------------------------------------------------------------------
// Making EXIF segments

struct ExifRecipe {
    // Chooses the 'MM' byte order over 'II' for every value MakeExif writes.
    bool bigEndian = false;
    int orientation = 0;  // 0: no orientation entry
    Bytes thumbnail;      // empty: no IFD1
    // Damage.
    uint32_t ifd0Offset = 8;
    // IFD0's next pointer names IFD0 itself, a loop of one.
    bool ifd0PointsToItself = false;
    // IFD1's next pointer goes back to IFD0, a loop of two.
    bool ifd1PointsBackToIfd0 = false;
    // Added to the true thumbnail length when it is stored, so a value of 1 claims one byte more
    // than is there.
    int64_t thumbnailLengthExtra = 0;
    bool orientationAsLongOutside = false;  // a LONG orientation whose value offset leaves the data
};

// The payload of an APP1 segment: "Exif\0\0" and a TIFF structure with IFD0 and, for a thumbnail, IFD1.
Bytes MakeExif(const ExifRecipe& s) {
    // t holds the TIFF structure, and every offset inside it counts from its first byte, the
    // byte-order mark. put16 and put32 grow t to fit, so fields can be written in any order.
    Bytes t(8);
    auto put16 = [&](size_t at, uint32_t v) {
        if (t.size() < at + 2) t.resize(at + 2);
        if (s.bigEndian) { t[at] = uint8_t(v >> 8); t[at + 1] = uint8_t(v); }
        else { t[at] = uint8_t(v); t[at + 1] = uint8_t(v >> 8); }
    };
    auto put32 = [&](size_t at, uint32_t v) {
        if (t.size() < at + 4) t.resize(at + 4);
        for (int i = 0; i < 4; ++i) t[at + size_t(i)] = uint8_t(v >> (s.bigEndian ? 24 - 8 * i : 8 * i));
    };
    // 'II' or 'MM', then the magic 42 and IFD0's offset: the 8-byte TIFF header that TiffOpen
    // checks.
    t[0] = t[1] = s.bigEndian ? 'M' : 'I';
    put16(2, 42);
    put32(4, s.ifd0Offset);
    const size_t ifd0 = 8;
    // Orientation 0 writes an IFD0 with no entries at all, not an entry whose value is 0.
    const int entries0 = s.orientation ? 1 : 0;
    put16(ifd0, uint32_t(entries0));
    if (s.orientation) {
        if (s.orientationAsLongOutside) {
            // Two LONGs need 8 bytes, so the entry holds an offset, here far past the data.
            put16(ifd0 + 2, kExifTagOrientation); put16(ifd0 + 4, kExifLong); put32(ifd0 + 6, 2); put32(ifd0 + 10, 0x10000);
        } else {
            // A single SHORT fits the entry's 4-byte value field, so the orientation is stored
            // inline at ifd0 + 10 with no offset.
            put16(ifd0 + 2, kExifTagOrientation); put16(ifd0 + 4, kExifShort); put32(ifd0 + 6, 1); put16(ifd0 + 10, uint32_t(s.orientation));
        }
    }
    // IFD0's next pointer follows its 2-byte count and 12 bytes per entry. With an orientation it
    // sits at 8 + 2 + 12 = 22, and IFD1 starts right after it, at 26.
    const size_t next0 = ifd0 + 2 + 12 * size_t(entries0);
    const size_t ifd1 = next0 + 4;
    put32(next0, s.ifd0PointsToItself ? uint32_t(ifd0) : s.thumbnail.empty() ? 0 : uint32_t(ifd1));
    if (!s.thumbnail.empty()) {
        // The thumbnail bytes start after IFD1's count, its three 12-byte entries and its next
        // pointer. That is 26 + 2 + 36 + 4 = 68 when IFD0 has an orientation, and 14 + 42 = 56
        // when it has none.
        const size_t data = ifd1 + 2 + 3 * 12 + 4;
        put16(ifd1, 3);
        // The reader test reads entry 0x0103 back as the compression, value 6. The offset and
        // length entries that follow are what ExifReadBasics uses to find the thumbnail.
        put16(ifd1 + 2, 0x0103); put16(ifd1 + 4, kExifShort); put32(ifd1 + 6, 1); put16(ifd1 + 10, 6);
        put16(ifd1 + 14, kExifTagThumbnailOffset); put16(ifd1 + 16, kExifLong); put32(ifd1 + 18, 1);
        put32(ifd1 + 22, uint32_t(data));
        put16(ifd1 + 26, kExifTagThumbnailLength); put16(ifd1 + 28, kExifLong); put32(ifd1 + 30, 1);
        // Through thumbnailLengthExtra the length may overstate the bytes present, while the
        // offset always points at their real start.
        put32(ifd1 + 34, uint32_t(int64_t(s.thumbnail.size()) + s.thumbnailLengthExtra));
        put32(ifd1 + 38, s.ifd1PointsBackToIfd0 ? uint32_t(ifd0) : 0);
        // At this point t already ends exactly at data, so the thumbnail is appended at the offset
        // recorded above.
        t.resize(data);
        t.insert(t.end(), s.thumbnail.begin(), s.thumbnail.end());
    }
    Bytes payload(6 + t.size());
    // The literal "Exif\0" holds six bytes counting its implicit terminator. Copying six therefore
    // writes the whole "Exif\0\0" prefix that OpenExif skips.
    std::memcpy(payload.data(), "Exif\0", 6);
    std::copy(t.begin(), t.end(), payload.begin() + 6);
    return payload;
}

// Keeps only the reading percentages; any writing progress reported in the same scope is dropped.
class RecordingSink : public ProgressSink {
public:
    void Progress(int direction, int percent) override {
        if (direction == kReading) values.push_back(percent);
    }
    std::vector<int> values;
};

// ---------------------------------------------------------------------------------------------
// The segment walker

TEST(JpegSegments, ListsTheMarkersOfAFileInOrder) {
    JpegRecipe recipe;
    recipe.restartRows = 1;  // restart markers inside the scan are scan data, not segments
    recipe.markers = {{JPEG_COM, Text("hello")}};
    // Encodes the default 64 x 48 image with one restart interval per block row and a comment
    // segment.
    const Bytes file = EncodeJpeg(recipe);
    const JpegSegmentList all = JpegWalkSegments(file.data(), file.size(), JpegWalkStop::AtEndOfImage);
    ASSERT_EQ(all.end, JpegWalkEnd::EndOfImage);
    EXPECT_EQ(all.endOffset, file.size());
    std::vector<uint8_t> markers;
    for (const JpegSegment& s : all.segments) markers.push_back(s.marker);
    // Expected in the order libjpeg writes them: the JFIF APP0, then the comment written right
    // after jpeg_start_compress. Next come the two 0xDB quantisation tables (luma, chroma), the
    // frame, four Huffman tables, the 0xDD restart interval, and finally the scan and EOI.
    const std::vector<uint8_t> expected = {kJpegSoi, kJpegApp0, kJpegCom, 0xDB, 0xDB, kJpegSof0, kJpegDht, kJpegDht,
                                           kJpegDht, kJpegDht, 0xDD, kJpegSos, kJpegEoi};
    EXPECT_EQ(markers, expected);
    // Returns a pointer into the list for the first COM. Its data offset and length exclude the
    // marker and the two length bytes, so the slice is exactly the comment text.
    const JpegSegment* com = JpegFindSegment(all, file.data(), kJpegCom);
    ASSERT_NE(com, nullptr);
    EXPECT_EQ(std::string(file.begin() + long(com->dataOffset), file.begin() + long(com->dataOffset + com->dataLength)),
              "hello");
    // The scan is second to last, just before EOI.
    const JpegSegment& sos = all.segments[all.segments.size() - 2];
    EXPECT_EQ(sos.scanEnd, file.size() - 2);  // the scan runs up to EOI, over its restart markers

    // Stopping at the first scan leaves the entropy-coded data unwalked. endOffset is where the
    // scan header ends and the coded data starts, which the restart test later uses to locate the
    // scan.
    const JpegSegmentList head = JpegWalkSegments(file.data(), file.size(), JpegWalkStop::AtFirstScan);
    EXPECT_EQ(head.end, JpegWalkEnd::StartOfScan);
    EXPECT_EQ(head.segments.back().marker, kJpegSos);
    EXPECT_EQ(head.endOffset, sos.dataOffset + sos.dataLength);

    // The frame is read from the shortened list: the headers before the scan are enough.
    const std::optional<JpegFrame> frame = JpegReadFrame(head, file.data());
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->width, 64);
    EXPECT_EQ(frame->height, 48);
    EXPECT_EQ(frame->components, 3);
    EXPECT_EQ(frame->precision, 8);
}

TEST(JpegSegments, FillBytesStandaloneMarkersAndDamage) {
    // SOI, fill bytes, a COM of 2 bytes, TEM, a stray RST, EOI.
    const Bytes good = {0xFF, 0xD8, 0xFF, 0xFF, 0xFF, 0xFE, 0x00, 0x04, 'h', 'i', 0xFF, 0x01, 0xFF, 0xD3, 0xFF, 0xD9};
    // The fill bytes at 2 and 3 are skipped, and the COM's length of 4 covers its two length bytes
    // and "hi". TEM (0x01) and RST3 (0xD3) stand alone without a length, yet are listed. SOI, COM,
    // TEM, RST and EOI make five.
    JpegSegmentList list = JpegWalkSegments(good.data(), good.size(), JpegWalkStop::AtEndOfImage);
    ASSERT_EQ(list.end, JpegWalkEnd::EndOfImage);
    ASSERT_EQ(list.segments.size(), 5u);
    EXPECT_EQ(list.segments[1].marker, kJpegCom);
    EXPECT_EQ(list.segments[1].offset, 4u);  // the 0xFF right before the marker byte
    EXPECT_EQ(list.segments[1].dataOffset, 8u);
    EXPECT_EQ(list.segments[1].dataLength, 2u);
    EXPECT_EQ(list.segments[2].marker, 0x01);
    EXPECT_EQ(list.segments[3].marker, 0xD3);

    struct Case {
        const char* name;
        Bytes bytes;
        JpegWalkEnd end;
        size_t kept;  // segments found before the walk stopped
    };
    // Each damage gives a walk end and the number of segments kept before it. A length of 16 with
    // one byte left is Truncated after SOI, and a length of 1 is Damaged. The stray 0x12 after a
    // complete COM is Damaged with SOI and COM kept. A scan that runs out over a stuffed zero and
    // an RST0 is Truncated after SOI and SOS.
    const Case cases[] = {
        {"not a JPEG", {0x89, 'P', 'N', 'G'}, JpegWalkEnd::NotJpeg, 0},
        {"empty", {}, JpegWalkEnd::NotJpeg, 0},
        {"length past the end", {0xFF, 0xD8, 0xFF, 0xFE, 0x00, 0x10, 'x'}, JpegWalkEnd::Truncated, 1},
        {"length below 2", {0xFF, 0xD8, 0xFF, 0xFE, 0x00, 0x01, 0xFF, 0xD9}, JpegWalkEnd::Damaged, 1},
        {"garbage between segments", {0xFF, 0xD8, 0xFF, 0xFE, 0x00, 0x02, 0x12, 0xFF, 0xD9}, JpegWalkEnd::Damaged, 2},
        {"stuffed zero outside a scan", {0xFF, 0xD8, 0xFF, 0x00}, JpegWalkEnd::Damaged, 1},
        {"ends in fill bytes", {0xFF, 0xD8, 0xFF, 0xFF}, JpegWalkEnd::Truncated, 1},
        {"ends inside a length", {0xFF, 0xD8, 0xFF, 0xE1, 0x00}, JpegWalkEnd::Truncated, 1},
        {"scan without end", {0xFF, 0xD8, 0xFF, 0xDA, 0x00, 0x02, 1, 2, 0xFF, 0x00, 0xFF, 0xD0, 3}, JpegWalkEnd::Truncated, 2},
        {"largest length", {0xFF, 0xD8, 0xFF, 0xE1, 0xFF, 0xFF}, JpegWalkEnd::Truncated, 1},
    };
    for (const Case& c : cases) {
        list = JpegWalkSegments(c.bytes.data(), c.bytes.size(), JpegWalkStop::AtEndOfImage);
        EXPECT_EQ(list.end, c.end) << c.name;
        EXPECT_EQ(list.segments.size(), c.kept) << c.name;
        // Whatever the damage, no kept segment may describe data beyond the buffer.
        for (const JpegSegment& s : list.segments) EXPECT_LE(s.dataOffset + s.dataLength, c.bytes.size()) << c.name;
    }
    // A frame header too short to hold a size is not read.
    const Bytes shortSof = {0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x05, 8, 0, 1, 0xFF, 0xD9};
    list = JpegWalkSegments(shortSof.data(), shortSof.size(), JpegWalkStop::AtEndOfImage);
    EXPECT_FALSE(JpegReadFrame(list, shortSof.data()));
}

// ---------------------------------------------------------------------------------------------
// The EXIF reader

TiffView OpenExif(const Bytes& payload) {
    // TiffOpen gets the payload past its 6-byte "Exif\0\0" prefix. The EXPECT reports a failed
    // open, but the view is returned all the same.
    TiffView view;
    EXPECT_TRUE(TiffOpen(payload.data() + 6, payload.size() - 6, view));
    return view;
}

TEST(ExifReader, ReadsOrientationAndThumbnailInBothByteOrders) {
    // Runs once with 'II' and once with 'MM', so every multi-byte read goes through both byte
    // orders.
    for (const bool big : {false, true}) {
        ExifRecipe s;
        s.bigEndian = big;
        s.orientation = 6;
        s.thumbnail = Bytes(100, 0xAB);
        const Bytes payload = MakeExif(s);
        const TiffView view = OpenExif(payload);
        EXPECT_EQ(view.bigEndian, big);
        const ExifBasics basics = ExifReadBasics(view);
        EXPECT_EQ(basics.orientation, 6);
        EXPECT_EQ(basics.thumbnailLength, 100u);
        // Has checks that the whole 100-byte run lies inside the data before it is indexed.
        ASSERT_TRUE(view.Has(basics.thumbnailOffset, 100));
        EXPECT_EQ(view.data[basics.thumbnailOffset], 0xAB);

        // IFD0 and then IFD1, the thumbnail's directory.
        const std::vector<ExifIfd> chain = ExifReadChain(view, view.firstIfd);
        ASSERT_EQ(chain.size(), 2u);
        const ExifEntry* compression = ExifFind(chain[1], 0x0103);
        ASSERT_NE(compression, nullptr);
        EXPECT_EQ(ExifUnsigned(view, *compression), 6u);
        // The entry holds one value, so index 1 gives an empty result instead of reading past it.
        EXPECT_FALSE(ExifUnsigned(view, *compression, 1)) << "index past the count";
        EXPECT_FALSE(ExifRational(view, *compression)) << "not a rational";
        // The first entry starts right after the IFD's 2-byte count.
        EXPECT_EQ(compression->entryOffset, chain[1].offset + 2u);
    }
}

TEST(ExifReader, TypedValuesOutsideTheInlineField) {
    // IFD0 with a RATIONAL (XResolution 72/1) and three SHORTs (BitsPerSample), both stored past the IFD.
    Bytes t = {'I', 'I', 42, 0, 8, 0, 0, 0, 2, 0,
               0x1A, 0x01, 5, 0, 1, 0, 0, 0, 38, 0, 0, 0,
               0x02, 0x01, 3, 0, 3, 0, 0, 0, 46, 0, 0, 0,
               0, 0, 0, 0,
               72, 0, 0, 0, 1, 0, 0, 0,
               8, 0, 9, 0, 10, 0};
    // The layout: 'II', 42, and IFD0 at 8 with two entries and a zero next pointer at 34. The
    // entries are a RATIONAL (type 5) whose 8 bytes sit at 38 and three SHORTs (type 3) whose 6
    // bytes sit at 46. Neither fits the 4-byte field, and the whole structure is 52 bytes.
    TiffView view;
    ASSERT_TRUE(TiffOpen(t.data(), t.size(), view));
    ExifIfd ifd;
    ASSERT_TRUE(ExifReadIfd(view, view.firstIfd, ifd));
    ASSERT_EQ(ifd.entries.size(), 2u);
    const std::optional<ExifRationalValue> r = ExifRational(view, ifd.entries[0]);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->numerator, 72u);
    EXPECT_EQ(r->denominator, 1u);
    // Index 2 is the third SHORT, 10; index 3 lies past the count of 3.
    EXPECT_EQ(ExifUnsigned(view, ifd.entries[1], 2), 10u);
    EXPECT_FALSE(ExifUnsigned(view, ifd.entries[1], 3));
    // The same structure cut before the shorts: the value is no longer inside, so it is not read.
    TiffView cut;
    // At 50 bytes the SHORTs at 46..51 no longer fit, while the RATIONAL at 38..45 still does.
    // Only the second entry loses its value.
    ASSERT_TRUE(TiffOpen(t.data(), t.size() - 2, cut));
    ASSERT_TRUE(ExifReadIfd(cut, cut.firstIfd, ifd));
    EXPECT_FALSE(ifd.entries[1].valueInside);
    EXPECT_FALSE(ExifUnsigned(cut, ifd.entries[1], 0));
    EXPECT_TRUE(ExifRational(cut, ifd.entries[0]));
}

TEST(ExifReader, DamagedStructuresAreReadNoFurtherThanTheyHold) {
    {
        ExifRecipe s;  // IFD1's next pointer goes back to IFD0
        s.orientation = 3;
        s.thumbnail = Bytes(10, 1);
        s.ifd1PointsBackToIfd0 = true;
        const Bytes payload = MakeExif(s);
        const TiffView view = OpenExif(payload);
        // The walk stops at an IFD it has already read, so the loop back to IFD0 still leaves two
        // IFDs and IFD0's orientation.
        EXPECT_EQ(ExifReadChain(view, view.firstIfd).size(), 2u);
        EXPECT_EQ(ExifReadBasics(view).orientation, 3);
    }
    {
        ExifRecipe s;  // IFD0 names itself as the next one
        s.orientation = 8;
        s.ifd0PointsToItself = true;
        const Bytes payload = MakeExif(s);
        const TiffView view = OpenExif(payload);
        // The same stop: a self-reference leaves one IFD, and its orientation is still read.
        EXPECT_EQ(ExifReadChain(view, view.firstIfd).size(), 1u);
        EXPECT_EQ(ExifReadBasics(view).orientation, 8);
    }
    {
        // A chain of many distinct IFDs stops at the cap.
        Bytes t = {'I', 'I', 42, 0, 8, 0, 0, 0};
        // Each IFD is empty: a zero count and a next pointer to the byte right after its own 6
        // bytes, so the IFD at 8 points to 14. All 40 are distinct, so only the cap can end the
        // walk.
        for (int i = 0; i < 40; ++i) {
            const uint32_t next = uint32_t(t.size() + 6);
            t.insert(t.end(), {0, 0, uint8_t(next), uint8_t(next >> 8), 0, 0});
        }
        TiffView view;
        ASSERT_TRUE(TiffOpen(t.data(), t.size(), view));
        EXPECT_EQ(ExifReadChain(view, view.firstIfd).size(), kExifMaxChain);
    }
    {
        ExifRecipe s;  // IFD0 offset outside the segment
        s.orientation = 6;
        // A pointer far beyond the data gives no IFDs, and ExifReadBasics falls back to
        // orientation 0.
        s.ifd0Offset = 0xFFFFFFF0u;
        const Bytes payload = MakeExif(s);
        const TiffView view = OpenExif(payload);
        EXPECT_TRUE(ExifReadChain(view, view.firstIfd).empty());
        EXPECT_EQ(ExifReadBasics(view).orientation, 0);
    }
    {
        ExifRecipe s;  // entry count larger than the data
        s.orientation = 6;
        Bytes payload = MakeExif(s);
        // IFD0's entry count, little-endian by default, becomes 0x7FFF. That is 32767 entries of
        // 12 bytes, far more than the segment holds, so the IFD is refused as a whole and its
        // orientation is lost.
        payload[6 + 8] = 0xFF;
        payload[6 + 9] = 0x7F;
        const TiffView view = OpenExif(payload);
        ExifIfd ifd;
        EXPECT_FALSE(ExifReadIfd(view, view.firstIfd, ifd));
        EXPECT_EQ(ExifReadBasics(view).orientation, 0);
    }
    {
        ExifRecipe s;  // thumbnail length past the end
        s.thumbnail = Bytes(50, 1);
        // The length claims 51 of the 50 bytes, and the thumbnail is reported as absent (length
        // 0), not cut short.
        s.thumbnailLengthExtra = 1;
        const Bytes payload = MakeExif(s);
        EXPECT_EQ(ExifReadBasics(OpenExif(payload)).thumbnailLength, 0u);
    }
    {
        ExifRecipe s;  // orientation value offset far outside, and an out-of-range orientation
        s.orientation = 6;
        // Two LONGs at offset 0x10000 lie outside the data, so the value is not read and the
        // orientation stays 0.
        s.orientationAsLongOutside = true;
        EXPECT_EQ(ExifReadBasics(OpenExif(MakeExif(s))).orientation, 0);
        s.orientationAsLongOutside = false;
        // Orientation values run from 1 to 8; 9 is refused and reported as 0.
        s.orientation = 9;
        EXPECT_EQ(ExifReadBasics(OpenExif(MakeExif(s))).orientation, 0);
    }
    TiffView view;
    // Mixed 'I' and 'M' is neither byte order.
    const Bytes notTiff = {'I', 'M', 42, 0, 8, 0, 0, 0};
    EXPECT_FALSE(TiffOpen(notTiff.data(), notTiff.size(), view));
    const Bytes wrongMagic = {'I', 'I', 43, 0, 8, 0, 0, 0};
    EXPECT_FALSE(TiffOpen(wrongMagic.data(), wrongMagic.size(), view));
    EXPECT_FALSE(TiffOpen(wrongMagic.data(), 7, view));
}

TEST(ExifReader, FindsTheSegmentInAJpeg) {
    ExifRecipe s;
    s.orientation = 5;
    JpegRecipe recipe;
    // The first APP1 carries a namespace string instead of EXIF data. The search must pass over an
    // APP1 without the EXIF prefix and take the second one.
    recipe.markers = {{JPEG_APP0 + 1, Text("http://ns.adobe.com/xap/1.0/")}, {JPEG_APP0 + 1, MakeExif(s)}};
    const Bytes file = EncodeJpeg(recipe);
    TiffView view;
    ASSERT_TRUE(ExifFindInJpeg(file.data(), file.size(), view));
    EXPECT_EQ(ExifReadBasics(view).orientation, 5);
    // A file with no APP1 at all gives no view.
    const Bytes plain = EncodeJpeg(JpegRecipe());
    EXPECT_FALSE(ExifFindInJpeg(plain.data(), plain.size(), view));
}

// ---------------------------------------------------------------------------------------------
// Full-size JPEG reading

// The most memory this process has had in use, in bytes.
uint64_t PeakMemory() {
    // ru_maxrss is the peak since the process started, so it also counts earlier tests. On Linux
    // it is in kilobytes, hence the factor of 1024.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return uint64_t(usage.ru_maxrss) * 1024;
}

// What a reader may fill for a file of a few hundred bytes, whatever size it claims.
constexpr uint64_t kSmallFileMemory = uint64_t(1) << 30;

TEST(JpegLoad, ColourGreyAndCmykGiveBottomUpBgrPixels) {
    {
        JpegRecipe s;  // smooth colour at the highest quality, every chroma sample kept
        s.quality = 100;
        s.fullChroma = true;
        const Bytes file = EncodeJpeg(s);
        LoadInfo info;
        // Set beforehand so the test shows that a load clears a comment the file does not have.
        info.comment = "stale";
        const HDIB image = JpegLoadMemory(file.data(), file.size(), &info);
        ASSERT_TRUE(image);
        EXPECT_EQ(DibBitCount(image), 24);
        EXPECT_EQ(DibWidth(image), 64);
        EXPECT_EQ(DibHeight(image), 48);
        EXPECT_LE(WorstDiff(image, [](int x, int y) {
                      // The recipe's default formula, packed as 0xRRGGBB.
                      return uint32_t(x * 3) << 16 | uint32_t(y * 5) << 8 | uint32_t(128 + x - y);
                  }),
                  4);
        EXPECT_EQ(info.fileType, FileTypeCode::Jpeg);
        EXPECT_EQ(info.sourceBits, 24);
        EXPECT_EQ(info.sourceWidth, 64);
        EXPECT_EQ(info.sourceHeight, 48);
        EXPECT_EQ(info.comment, "");
        EXPECT_EQ(info.exifOrientation, 0);
    }
    {
        JpegRecipe s;
        s.components = 1;
        s.quality = 100;
        // Grey from 0 to 2 * 63 + 47 = 173, so it never wraps.
        s.pixel = [](int x, int y, uint8_t* p) { p[0] = uint8_t(2 * x + y); };
        const Bytes file = EncodeJpeg(s);
        const HDIB image = JpegLoadMemory(file.data(), file.size(), nullptr);
        ASSERT_TRUE(image);
        EXPECT_EQ(DibBitCount(image), 24);
        int worst = 0;
        for (int y = 0; y < 48; ++y) {
            for (int x = 0; x < 64; ++x) {
                const uint32_t px = TopDown(image, x, y);
                // A grey file loads as 24 bits with three equal channels.
                ASSERT_EQ(px & 0xFF, (px >> 8) & 0xFF);
                ASSERT_EQ(px & 0xFF, px >> 16);
                worst = std::max(worst, std::abs(int(px & 0xFF) - (2 * x + y)));
            }
        }
        EXPECT_LE(worst, 1);
    }
    // CMYK, stored inverted, in flat 16 x 16 patches so that the codec adds almost nothing: each channel
    // gives 255 - min(255, (255 - v) + (255 - k) / 3), for a plain CMYK file and one stored as YCCK.
    const uint8_t patches[4][4] = {{255, 255, 255, 255}, {200, 100, 30, 180}, {10, 250, 128, 0}, {90, 60, 220, 240}};
    // Each 16-pixel-wide band of the 64 x 16 image is one flat patch. Patch {200, 100, 30, 180}
    // has (255 - 180) / 3 = 25 and gives 255 - 80 = 175, 255 - 180 = 75 and 255 - 250 = 5. Patch
    // {10, 250, 128, 0} clamps its first channel and gives 0, 165 and 43.
    for (const J_COLOR_SPACE stored : {JCS_CMYK, JCS_YCCK}) {
        JpegRecipe s;
        s.components = 4;
        s.stored = stored;
        s.quality = 100;
        s.width = 64;
        s.height = 16;
        // x / 16 picks the patch, from 0 to 3.
        s.pixel = [&](int x, int, uint8_t* p) { std::memcpy(p, patches[x / 16], 4); };
        const Bytes file = EncodeJpeg(s);
        const HDIB image = JpegLoadMemory(file.data(), file.size(), nullptr);
        ASSERT_TRUE(image) << stored;
        for (int i = 0; i < 4; ++i) {
            const uint8_t* v = patches[i];
            const auto channel = [&](int c) { return uint32_t(255 - std::min(255, (255 - v[c]) + (255 - v[3]) / 3)); };
            const uint32_t expected = channel(0) << 16 | channel(1) << 8 | channel(2);
            // The centre of each patch, 8 pixels from its edges, where the decoded patch is flat.
            EXPECT_LE(ChannelDiff(TopDown(image, 16 * i + 8, 8), expected), 2) << "patch " << i << ", space " << stored;
        }
    }
}

TEST(JpegLoad, ProgressiveArithmeticAndRestartFilesDecodeAlike) {
    JpegRecipe s;
    s.width = 77;  // not a multiple of the block size
    s.height = 53;
    const Bytes baseline = EncodeJpeg(s);
    // The baseline decoding is the reference that every variant must match exactly.
    const HDIB reference = JpegLoadMemory(baseline.data(), baseline.size(), nullptr);
    ASSERT_TRUE(reference);
    struct Variant {
        const char* name;
        std::function<void(JpegRecipe&)> change;
    };
    const Variant variants[] = {
        {"progressive", [](JpegRecipe& v) { v.progressive = true; }},
        {"arithmetic", [](JpegRecipe& v) { v.arithmetic = true; }},
        {"restart markers", [](JpegRecipe& v) { v.restartRows = 1; }},
    };
    for (const Variant& v : variants) {
        JpegRecipe other = s;
        v.change(other);
        const Bytes file = EncodeJpeg(other);
        // Guards that the change actually altered the bytes, so the pixel match below means
        // something.
        EXPECT_NE(file, baseline) << v.name;
        // The same coefficients in another arrangement decode to the same pixels.
        EXPECT_TRUE(SamePixels(JpegLoadMemory(file.data(), file.size(), nullptr), reference)) << v.name;
    }
}

TEST(JpegLoad, CommentIsKeptToTwoHundredFiftyFiveBytes) {
    struct Case {
        const char* name;
        Bytes com;
        std::string expected;
    };
    std::string longText;
    // 300 letters cycling through a to z, so the cut at 255 ends on a known letter.
    for (int i = 0; i < 300; ++i) longText.push_back(char('a' + i % 26));
    const Case cases[] = {
        {"short", Text("Made with care"), "Made with care"},
        {"300 bytes", Text(longText), longText.substr(0, 255)},
        {"ended by a zero byte", Bytes{'a', 'b', 0, 'c'}, "ab"},
    };
    for (const Case& c : cases) {
        JpegRecipe s;
        // Two comments in each file; only the first is kept.
        s.markers = {{JPEG_COM, c.com}, {JPEG_COM, Text("second")}};
        const Bytes file = EncodeJpeg(s);
        LoadInfo info;
        ASSERT_TRUE(JpegLoadMemory(file.data(), file.size(), &info)) << c.name;
        EXPECT_EQ(info.comment, c.expected) << c.name;
        int w = 0, h = 0;
        // Thumbnail mode reports the same comment as a full load.
        ASSERT_TRUE(JpegLoadMemory(file.data(), file.size(), &info, JpegMode::Thumbnail, &w, &h)) << c.name;
        EXPECT_EQ(info.comment, c.expected) << c.name;
    }
}

TEST(JpegLoad, TurnsTheImageUprightByItsExifOrientation) {
    for (const int orientation : {1, 3, 6, 8}) {
        ExifRecipe e;
        // Only orientation 6 is written big-endian, so both byte orders are covered.
        e.bigEndian = orientation == 6;
        e.orientation = orientation;
        JpegRecipe s;
        s.markers = {{JPEG_APP0 + 1, MakeExif(e)}};
        const Bytes file = EncodeJpeg(s);
        LoadInfo info;
        const HDIB image = JpegLoadMemory(file.data(), file.size(), &info);
        ASSERT_TRUE(image);
        EXPECT_EQ(info.exifOrientation, orientation);
        // Quarter turns (6, 8) exchange width and height.
        EXPECT_EQ(DibWidth(image), orientation >= 5 ? 48 : 64);
        EXPECT_EQ(DibHeight(image), orientation >= 5 ? 64 : 48);
        // sourceWidth follows the turned image, not the frame header.
        EXPECT_EQ(info.sourceWidth, DibWidth(image));
    }
}

TEST(JpegLoad, ReportsProgressAsItGrows) {
    JpegRecipe s;
    // 300 rows give the loader enough steps to report at least ten values.
    s.height = 300;
    s.width = 40;
    const Bytes file = EncodeJpeg(s);
    RecordingSink sink;
    {
        ProgressScope scope(&sink);
        ASSERT_TRUE(JpegLoadMemory(file.data(), file.size(), nullptr));
    }
    ASSERT_GE(sink.values.size(), 10u);
    EXPECT_TRUE(std::is_sorted(sink.values.begin(), sink.values.end()));
    // Sorted and with no two equal neighbours means strictly rising.
    EXPECT_EQ(std::adjacent_find(sink.values.begin(), sink.values.end()), sink.values.end()) << "each value once";
    EXPECT_EQ(sink.values.back(), 100);
}

TEST(JpegLoad, FileAndMemoryAgree) {
    const std::string dir = test::TempDir();
    const Bytes file = EncodeJpeg(JpegRecipe());
    WriteBytes(dir + "/a.jpg", file);
    WriteBytes(dir + "/named.png", file);  // the name plays no part
    // Starts as a BMP would and holds nothing else.
    WriteBytes(dir + "/not.jpg", Bytes{'B', 'M', 0, 0, 0, 0});
    WriteBytes(dir + "/empty.jpg", Bytes{});
    const HDIB memory = JpegLoadMemory(file.data(), file.size(), nullptr);
    LoadInfo info;
    EXPECT_TRUE(SamePixels(JpegLoad(dir + "/a.jpg", &info), memory));
    EXPECT_EQ(info.fileType, FileTypeCode::Jpeg);
    EXPECT_TRUE(SamePixels(JpegLoad(dir + "/named.png", nullptr), memory));
    // A file that is not a JPEG, an empty file, a missing file and an empty path. fileType is set
    // to Gif first, so the test sees each failure reset it to None.
    for (const char* name : {"/not.jpg", "/empty.jpg", "/missing.jpg", ""}) {
        info.fileType = FileTypeCode::Gif;
        EXPECT_FALSE(JpegLoad(dir + name, &info)) << name;
        EXPECT_EQ(info.fileType, FileTypeCode::None) << name;
    }
    EXPECT_FALSE(JpegLoad(dir, nullptr)) << "a folder";
    fs::remove_all(dir);
}

// ---------------------------------------------------------------------------------------------
// Thumbnails

TEST(JpegThumbnail, FitsTheImageInto160By160) {
    struct Case {
        int width, height, thumbWidth, thumbHeight;
    };
    // Each size is fitted into 160 x 160 keeping its proportions: 4000 x 3000 becomes 160 x 120
    // and 1 x 5000 becomes 1 x 160. An image already inside the box, 100 x 50, is not enlarged.
    // 161 x 161, just over it, drops to 160 x 160.
    const Case cases[] = {{4000, 3000, 160, 120}, {3000, 4000, 120, 160}, {100, 50, 100, 50},
                          {1, 5000, 1, 160},      {5000, 1, 160, 1},      {161, 161, 160, 160}};
    for (const Case& c : cases) {
        JpegRecipe s;
        s.width = c.width;
        s.height = c.height;
        s.components = 1;
        s.quality = 50;
        // A grey checkerboard of 200-pixel squares, so the scaled image has content at every size.
        s.pixel = [](int x, int y, uint8_t* p) { p[0] = uint8_t((x / 200 + y / 200) % 2 ? 200 : 40); };
        const Bytes file = EncodeJpeg(s);
        int w = -1, h = -1;
        LoadInfo info;
        const HDIB thumb = JpegLoadMemory(file.data(), file.size(), &info, JpegMode::Thumbnail, &w, &h);
        ASSERT_TRUE(thumb) << c.width << "x" << c.height;
        EXPECT_EQ(DibWidth(thumb), c.thumbWidth) << c.width << "x" << c.height;
        EXPECT_EQ(DibHeight(thumb), c.thumbHeight) << c.width << "x" << c.height;
        // w and h give the source size even though the returned image is the thumbnail.
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, c.height);
        EXPECT_EQ(info.sourceWidth, c.thumbWidth) << "the size of the image returned";
    }
}

TEST(JpegThumbnail, EachPixelIsTheAverageOfItsBlock) {
    // 180 x 90 is decoded at full size: thumbnail column j takes the source columns x with
    // x * 160 / 180 == j (one or two of them), rows likewise, and each pixel is their rounded average.
    JpegRecipe s;
    s.width = 180;
    s.height = 90;
    s.pixel = [](int x, int y, uint8_t* p) {
        // Red goes 20, 230, 230 across each group of three columns. A thumbnail column built from
        // one source column therefore differs clearly from one built from two, and a block edge
        // off by one would show.
        p[0] = (x % 3) ? 230 : 20;
        p[1] = uint8_t(y * 2);
        p[2] = uint8_t((x * y) & 0xFF);
    };
    const Bytes small = EncodeJpeg(s);
    const HDIB full = JpegLoadMemory(small.data(), small.size(), nullptr);
    const HDIB thumb = JpegLoadMemory(small.data(), small.size(), nullptr, JpegMode::Thumbnail);
    ASSERT_TRUE(full);
    ASSERT_TRUE(thumb);
    ASSERT_EQ(DibWidth(thumb), 160);
    ASSERT_EQ(DibHeight(thumb), 80);
    // For tx = 0, columns 0 and 1 both map to 0 (1 * 160 / 180 is 0). tx = 1 gets column 2 alone,
    // as 3 * 160 / 180 is already 2. Rows map the same way with 80 / 90.
    const auto blockAverage = [&](int tx, int ty) {
        int sum[3] = {}, n = 0;
        for (int y = 0; y < 90; ++y) {
            if (y * 80 / 90 != ty) continue;
            for (int x = 0; x < 180; ++x) {
                if (x * 160 / 180 != tx) continue;
                const uint32_t px = TopDown(full, x, y);
                sum[0] += int(px >> 16);
                sum[1] += int((px >> 8) & 0xFF);
                sum[2] += int(px & 0xFF);
                ++n;
            }
        }
        // Each sum is rounded to the nearest value, halves up: (sum + n / 2) / n.
        return uint32_t((sum[0] + n / 2) / n) << 16 | uint32_t((sum[1] + n / 2) / n) << 8 | uint32_t((sum[2] + n / 2) / n);
    };
    // At this size the thumbnail must be exactly these averages, with no tolerance.
    EXPECT_EQ(WorstDiff(thumb, blockAverage), 0);

    // A large image is decoded at a reduced scale first, which moves block edges by a few source
    // pixels: on smooth content the result stays close to the block averages of the full image.
    JpegRecipe big;
    big.width = 2000;
    big.height = 1000;
    // Red and green rise slowly (x / 8 and y / 4 both reach 249), while blue alternates in
    // 250-pixel stripes.
    big.pixel = [](int x, int y, uint8_t* p) {
        p[0] = uint8_t(x / 8);
        p[1] = uint8_t(y / 4);
        p[2] = (x / 250) % 2 ? 200 : 60;
    };
    const Bytes large = EncodeJpeg(big);
    const HDIB bigFull = JpegLoadMemory(large.data(), large.size(), nullptr);
    const HDIB bigThumb = JpegLoadMemory(large.data(), large.size(), nullptr, JpegMode::Thumbnail);
    ASSERT_TRUE(bigFull);
    ASSERT_TRUE(bigThumb);
    ASSERT_EQ(DibWidth(bigThumb), 160);
    ASSERT_EQ(DibHeight(bigThumb), 80);
    int worst = 0;
    // Each thumbnail column covers 12.5 source columns, so a 250-pixel stripe spans 20 thumbnail
    // columns and its edges fall in columns 0 and 19 of each 20.
    for (int ty = 0; ty < 80; ++ty) {
        for (int tx = 0; tx < 160; ++tx) {
            if (tx % 20 == 0 || tx % 20 == 19) continue;  // columns that straddle a blue stripe edge
            int64_t sum[3] = {}, n = 0;
            // Block bounds are truncated: rows 0..11 for ty = 0 and 12..24 for ty = 1, so a block
            // has 12 or 13 rows, and likewise columns. This mean is truncated, not rounded.
            for (int y = ty * 1000 / 80; y < (ty + 1) * 1000 / 80; ++y)
                for (int x = tx * 2000 / 160; x < (tx + 1) * 2000 / 160; ++x, ++n) {
                    const uint32_t px = TopDown(bigFull, x, y);
                    sum[0] += px >> 16;
                    sum[1] += (px >> 8) & 0xFF;
                    sum[2] += px & 0xFF;
                }
            const uint32_t average = uint32_t(sum[0] / n) << 16 | uint32_t(sum[1] / n) << 8 | uint32_t(sum[2] / n);
            worst = std::max(worst, ChannelDiff(TopDown(bigThumb, tx, ty), average));
        }
    }
    EXPECT_LE(worst, 4);
}

// A 400 x 300 red image carrying a blue thumbnail in its EXIF data.
Bytes RedWithBlueThumbnail(ExifRecipe e, int thumbWidth = 160, int thumbHeight = 120) {
    JpegRecipe thumb;
    thumb.width = thumbWidth;
    thumb.height = thumbHeight;
    thumb.pixel = [](int, int, uint8_t* p) { p[0] = 0; p[1] = 0; p[2] = 255; };
    // Kept when the caller supplies thumbnail bytes of its own, such as a run that is no JPEG or a
    // cut file.
    if (e.thumbnail.empty()) e.thumbnail = EncodeJpeg(thumb);
    JpegRecipe main;
    main.width = 400;
    main.height = 300;
    main.pixel = [](int, int, uint8_t* p) { p[0] = 255; p[1] = 0; p[2] = 0; };
    // The thumbnail file has no COM, so a comment of "main" can only come from the main file's
    // headers.
    main.markers = {{JPEG_APP0 + 1, MakeExif(e)}, {JPEG_COM, Text("main")}};
    return EncodeJpeg(main);
}

TEST(JpegThumbnail, TakesTheExifThumbnailAndTheMainImageSize) {
    ExifRecipe e;
    e.orientation = 1;
    const Bytes file = RedWithBlueThumbnail(e);
    int w = 0, h = 0;
    LoadInfo info;
    const HDIB thumb = JpegLoadMemory(file.data(), file.size(), &info, JpegMode::Thumbnail, &w, &h);
    ASSERT_TRUE(thumb);
    EXPECT_EQ(DibWidth(thumb), 160);
    EXPECT_EQ(DibHeight(thumb), 120);
    // Blue at the centre shows the EXIF thumbnail was used, since the main image is red.
    EXPECT_LE(ChannelDiff(TopDown(thumb, 80, 60), 0x0000FF), 4) << "the thumbnail, not the red main image";
    EXPECT_EQ(w, 400);
    EXPECT_EQ(h, 300);
    EXPECT_EQ(info.comment, "main");
    EXPECT_EQ(info.exifOrientation, 1);

    // The full image ignores the thumbnail.
    const HDIB full = JpegLoadMemory(file.data(), file.size(), &info, JpegMode::Full, &w, &h);
    ASSERT_TRUE(full);
    EXPECT_EQ(DibWidth(full), 400);
    EXPECT_LE(ChannelDiff(TopDown(full, 200, 150), 0xFF0000), 4);
    EXPECT_EQ(w, 400);
    EXPECT_EQ(h, 300);

    // A thumbnail larger than 160 x 160 is fitted like any image.
    const Bytes big = RedWithBlueThumbnail(ExifRecipe(), 320, 240);
    const HDIB fitted = JpegLoadMemory(big.data(), big.size(), nullptr, JpegMode::Thumbnail);
    ASSERT_TRUE(fitted);
    EXPECT_EQ(DibWidth(fitted), 160);
    EXPECT_EQ(DibHeight(fitted), 120);
    EXPECT_LE(ChannelDiff(TopDown(fitted, 80, 60), 0x0000FF), 4);
}

TEST(JpegThumbnail, UnusableExifThumbnailsFallBackToTheMainImage) {
    struct Case {
        const char* name;
        ExifRecipe exif;
        int orientation;
    };
    std::vector<Case> cases;
    {
        ExifRecipe e;
        // The stored length runs 1000 bytes past the data, so the thumbnail is refused, though
        // IFD0's orientation is still read.
        e.thumbnailLengthExtra = 1000;
        e.orientation = 3;
        cases.push_back({"length past the end", e, 3});
    }
    {
        ExifRecipe e;
        // With IFD0 unreachable nothing is read, orientation included.
        e.ifd0Offset = 0x7FFFFFFF;
        e.orientation = 3;
        cases.push_back({"IFD offset outside the segment", e, 0});
    }
    {
        ExifRecipe e;
        e.ifd1PointsBackToIfd0 = true;
        // The chain loops and the 300 bytes are no JPEG, yet IFD0's orientation 2 survives.
        e.thumbnail = Bytes(300, 0x55);  // not a JPEG
        e.orientation = 2;
        cases.push_back({"looping chain and a thumbnail that is not a JPEG", e, 2});
    }
    {
        ExifRecipe e;
        e.thumbnail = RedWithBlueThumbnail(ExifRecipe());
        // The thumbnail is a whole file of its own, cut to a third. The recipe itself keeps
        // orientation 0.
        e.thumbnail.resize(e.thumbnail.size() / 3);  // cut inside the scan
        cases.push_back({"cut thumbnail", e, 0});
    }
    for (const Case& c : cases) {
        const Bytes file = RedWithBlueThumbnail(c.exif);
        int w = 0, h = 0;
        LoadInfo info;
        const HDIB thumb = JpegLoadMemory(file.data(), file.size(), &info, JpegMode::Thumbnail, &w, &h);
        ASSERT_TRUE(thumb) << c.name;
        EXPECT_EQ(DibWidth(thumb), 160) << c.name;
        EXPECT_EQ(DibHeight(thumb), 120) << c.name;
        // Red at the centre: the 400 x 300 main image scaled to 160 x 120.
        EXPECT_LE(ChannelDiff(TopDown(thumb, 80, 60), 0xFF0000), 4) << c.name << ": the scaled main image";
        EXPECT_EQ(w, 400) << c.name;
        EXPECT_EQ(h, 300) << c.name;
        EXPECT_EQ(info.exifOrientation, c.orientation) << c.name;
        // The full image of the same file loads too.
        EXPECT_TRUE(JpegLoadMemory(file.data(), file.size(), nullptr)) << c.name;
    }
    // A good thumbnail in a file whose main image is damaged gives nothing: its size is not known.
    Bytes broken = RedWithBlueThumbnail(ExifRecipe());
    const JpegSegmentList list = JpegWalkSegments(broken.data(), broken.size(), JpegWalkStop::AtFirstScan);
    // Only the main image's frame header is reached, since the thumbnail lies inside the APP1
    // payload, which the walk does not enter.
    for (const JpegSegment& s : list.segments)
        if (JpegIsStartOfFrame(s.marker)) broken[s.dataOffset] = 12;  // 12-bit samples
    EXPECT_FALSE(JpegLoadMemory(broken.data(), broken.size(), nullptr, JpegMode::Thumbnail));
}

// ---------------------------------------------------------------------------------------------
// Damaged JPEG files

// The file with the frame header's size replaced.
Bytes WithFrameSize(Bytes file, int width, int height) {
    // Rewrites each frame header before the first scan: after the precision byte come the height
    // and then the width, two big-endian bytes each. The file is taken by value, so the caller's
    // copy stays whole.
    const JpegSegmentList list = JpegWalkSegments(file.data(), file.size(), JpegWalkStop::AtFirstScan);
    for (const JpegSegment& s : list.segments) {
        if (!JpegIsStartOfFrame(s.marker)) continue;
        uint8_t* p = file.data() + s.dataOffset;
        p[1] = uint8_t(height >> 8); p[2] = uint8_t(height);
        p[3] = uint8_t(width >> 8); p[4] = uint8_t(width);
    }
    return file;
}

TEST(JpegLoad, CutFilesGiveNothingUnlessOnlyTheEndIsMissing) {
    JpegRecipe s;
    s.width = 120;
    s.height = 160;  // ten rows of blocks
    s.pixel = [](int x, int y, uint8_t* p) {
        p[0] = uint8_t(x * 7 + y * 3);
        p[1] = uint8_t(x * y);
        p[2] = uint8_t((x ^ y) * 5);
    };
    const Bytes file = EncodeJpeg(s);
    ASSERT_GT(file.size(), 2000u);
    // Cuts every 150 bytes, from 0 up to the full size.
    for (size_t cut = 0; cut < file.size(); cut += 150) {
        const HDIB image = JpegLoadMemory(file.data(), cut, nullptr);
        // Below three quarters of the file a load must fail. Beyond that it may fail or succeed,
        // but a success must have the full size.
        if (cut < file.size() * 3 / 4) {
            EXPECT_FALSE(image) << "cut at " << cut << " of " << file.size();
        } else if (image) {
            EXPECT_EQ(DibWidth(image), 120);
            EXPECT_EQ(DibHeight(image), 160);
        }
        // A thumbnail may not come from a file cut before its half.
        EXPECT_FALSE(JpegLoadMemory(file.data(), cut, nullptr, JpegMode::Thumbnail) && cut < file.size() / 2)
            << "cut at " << cut;
    }
    // Without its end marker the image is whole.
    const HDIB whole = JpegLoadMemory(file.data(), file.size(), nullptr);
    // Dropping only the final EOI's two bytes still gives identical pixels.
    EXPECT_TRUE(SamePixels(JpegLoadMemory(file.data(), file.size() - 2, nullptr), whole));

    JpegRecipe p = s;
    p.progressive = true;
    const Bytes progressive = EncodeJpeg(p);
    // A cut progressive file may load from its early scans; only the size is checked then.
    for (size_t cut = 0; cut < progressive.size(); cut += 150) {
        const HDIB image = JpegLoadMemory(progressive.data(), cut, nullptr);
        if (image) {
            EXPECT_EQ(DibWidth(image), 120);
            EXPECT_EQ(DibHeight(image), 160);
        }
    }
    // The whole progressive file, less its EOI, matches the baseline decoding exactly.
    EXPECT_TRUE(SamePixels(JpegLoadMemory(progressive.data(), progressive.size() - 2, nullptr), whole));
}

TEST(JpegLoad, DamagedRestartIntervalsLoadButAnEarlyEndDoesNot) {
    JpegRecipe s;
    s.width = 64;
    s.height = 64;
    s.restartRows = 1;  // one interval per row of blocks
    const Bytes file = EncodeJpeg(s);
    const HDIB reference = JpegLoadMemory(file.data(), file.size(), nullptr);
    ASSERT_TRUE(reference);
    const JpegSegmentList list = JpegWalkSegments(file.data(), file.size(), JpegWalkStop::AtFirstScan);
    // The end of the walk is the start of the entropy-coded data.
    const size_t scan = size_t(list.endOffset);
    // Searches the scan data for the first RST0, the end of the first restart interval.
    size_t rst0 = scan;
    while (rst0 + 1 < file.size() && !(file[rst0] == 0xFF && file[rst0 + 1] == 0xD0)) ++rst0;
    // The first interval must end within the first half of the file, or the search went astray.
    ASSERT_LT(rst0 - scan, file.size() / 2);

    // The first interval loses bytes: the decoder picks up again at its restart marker, and the rows
    // after it are as they were (but the first, whose colours are smoothed with the row above).
    Bytes shortInterval = file;
    // Removes the 20 bytes right before RST0, the tail of the first interval.
    shortInterval.erase(shortInterval.begin() + long(rst0) - 20, shortInterval.begin() + long(rst0));
    const HDIB damaged = JpegLoadMemory(shortInterval.data(), shortInterval.size(), nullptr);
    ASSERT_TRUE(damaged);
    // 47 rows are compared: the 64, less the 16 rows of the damaged interval (one row of 4:2:0
    // blocks), less the one row smoothed with it. Each row compares 64 pixels of 3 bytes.
    for (int y = 0; y < 47; ++y) EXPECT_EQ(std::memcmp(DibRow(damaged, y), DibRow(reference, y), 64 * 3), 0) << y;

    // Without a restart interval, a restart marker ends the scan data: nothing, even for a frame
    // header that claims 9776 x 65279 pixels.
    JpegRecipe plainRecipe = s;
    plainRecipe.restartRows = 0;
    const Bytes plain = EncodeJpeg(plainRecipe);
    const size_t plainScan = size_t(JpegWalkSegments(plain.data(), plain.size(), JpegWalkStop::AtFirstScan).endOffset);
    Bytes early = plain;
    const uint8_t rst[] = {0xFF, 0xD0};
    // Ten bytes into the scan data, where a file without a restart interval has no place for an
    // RST.
    early.insert(early.begin() + long(plainScan) + 10, rst, rst + 2);
    EXPECT_FALSE(JpegLoadMemory(early.data(), early.size(), nullptr));
    // The claim covers 9776 * 65279 = 638 167 504 pixels, about 1.9 GB at 3 bytes each, while the
    // data still ends early.
    const Bytes claim = WithFrameSize(early, 9776, 65279);
    EXPECT_FALSE(JpegLoadMemory(claim.data(), claim.size(), nullptr));
    EXPECT_FALSE(JpegLoadMemory(claim.data(), claim.size(), nullptr, JpegMode::Thumbnail));
    // The peak must stay below kSmallFileMemory, far under what the claim would fill.
    EXPECT_LT(PeakMemory(), kSmallFileMemory);
}

TEST(JpegLoad, DamagedHeadersGiveNothing) {
    const Bytes good = EncodeJpeg(JpegRecipe());
    const JpegSegmentList list = JpegWalkSegments(good.data(), good.size(), JpegWalkStop::AtFirstScan);
    // Returns a copy of the first segment with the marker, or an empty segment after flagging the
    // test.
    const auto first = [&](uint8_t marker) {
        for (const JpegSegment& s : list.segments)
            if (s.marker == marker) return s;
        ADD_FAILURE() << "no marker " << int(marker);
        return JpegSegment();
    };
    struct Case {
        const char* name;
        std::function<void(Bytes&)> damage;
    };
    // offset points at a segment's 0xFF, so offset + 2 and + 3 are its two length bytes, and
    // dataOffset is its first data byte. In the frame header that byte is the precision and + 5
    // the component count. In the scan header, + 2 is the first component's table selector.
    const Case cases[] = {
        {"table length past the end", [&](Bytes& b) { b[first(0xDB).offset + 2] = 0xFF; }},
        {"frame header length 1", [&](Bytes& b) { b[first(kJpegSof0).offset + 2] = 0; b[first(kJpegSof0).offset + 3] = 1; }},
        {"frame header length short of the components",
         [&](Bytes& b) { b[first(kJpegSof0).offset + 3] = uint8_t(b[first(kJpegSof0).offset + 3] - 3); }},
        {"scan header naming a missing table", [&](Bytes& b) { b[first(kJpegSos).dataOffset + 2] = 0x33; }},
        {"12-bit samples", [&](Bytes& b) { b[first(kJpegSof0).dataOffset] = 12; }},
        {"two components", [&](Bytes& b) { b[first(kJpegSof0).dataOffset + 5] = 2; }},
        {"width 0", [&](Bytes& b) { b = WithFrameSize(b, 0, 48); }},
        {"no frame before the scan", [&](Bytes& b) { b[first(kJpegSof0).offset + 1] = 0xEF; }},
        {"garbage after SOI", [&](Bytes& b) { std::fill(b.begin() + 2, b.end(), 0x5A); }},
        {"only SOI and EOI", [&](Bytes& b) { b = {0xFF, 0xD8, 0xFF, 0xD9}; }},
    };
    // 0x33 selects DC and AC table 3, which the file never defines. 0xEF turns the SOF0 marker
    // into an APP15, so the scan arrives with no frame. Lowering the length by 3 drops the last
    // component's three bytes. Every case must also fail in thumbnail mode.
    for (const Case& c : cases) {
        Bytes file = good;
        c.damage(file);
        LoadInfo info;
        EXPECT_FALSE(JpegLoadMemory(file.data(), file.size(), &info)) << c.name;
        EXPECT_EQ(info.fileType, FileTypeCode::None) << c.name;
        EXPECT_FALSE(JpegLoadMemory(file.data(), file.size(), nullptr, JpegMode::Thumbnail)) << c.name;
    }
    // A null buffer of size 0 and a single byte are both refused.
    EXPECT_FALSE(JpegLoadMemory(nullptr, 0, nullptr));
    EXPECT_FALSE(JpegLoadMemory(good.data(), 1, nullptr));
}

TEST(JpegLoad, HugeClaimedSizesAreRefusedBeforeAnyPixelIsDecoded) {
    // A few hundred bytes that claim gigapixels: refused by the size checks, or (under the pixel cap)
    // stopped at the first missing row, without filling gigabytes.
    JpegRecipe s;
    s.width = 16;
    s.height = 16;
    const Bytes small = EncodeJpeg(s);
    // Each claimed size is written into a 16 x 16 file, baseline and progressive. 65535 x 65535 at
    // 3 bytes a pixel would need about 12.9 GB.
    for (const auto& [w, h] : {std::pair{65535, 65535}, {60000, 60000}, {65535, 1}, {30000, 30000}}) {
        for (const bool progressive : {false, true}) {
            JpegRecipe p = s;
            p.progressive = progressive;
            const Bytes file = WithFrameSize(EncodeJpeg(p), w, h);
            // The claim does not grow the file: it stays under 2000 bytes.
            ASSERT_LT(file.size(), 2000u);
            int fw = 0, fh = 0;
            EXPECT_FALSE(JpegLoadMemory(file.data(), file.size(), nullptr)) << w << "x" << h;
            EXPECT_FALSE(JpegLoadMemory(file.data(), file.size(), nullptr, JpegMode::Thumbnail, &fw, &fh)) << w << "x" << h;
            EXPECT_LT(PeakMemory(), kSmallFileMemory) << w << "x" << h;
        }
    }
    // The untouched 16 x 16 file still loads, so the failures come from the claims alone.
    EXPECT_TRUE(JpegLoadMemory(small.data(), small.size(), nullptr));
}

// ---------------------------------------------------------------------------------------------
// JPEG 2000

struct J2kComponent {
    // Sub-sampling of this component's grid against the image grid; 2 halves a side, rounding up.
    int dx = 1, dy = 1;
    int precision = 8;
    bool isSigned = false;
    std::function<int(int, int)> value;  // sample at (x, y from the top) of the component's grid
};

// user is a (buffer, position) pair. Writes land at the position and grow the buffer, so the
// stream acts as a file the encoder can seek back into.
OPJ_SIZE_T WriteToVector(void* buffer, OPJ_SIZE_T n, void* user) {
    auto* sink = static_cast<std::pair<Bytes, size_t>*>(user);
    Bytes& out = sink->first;
    if (out.size() < sink->second + n) out.resize(sink->second + n);
    std::memcpy(out.data() + sink->second, buffer, n);
    sink->second += n;
    return n;
}
OPJ_OFF_T SkipInVector(OPJ_OFF_T n, void* user) {
    auto* sink = static_cast<std::pair<Bytes, size_t>*>(user);
    // Skipping forward past the end grows the buffer with zeros, so a later write or seek finds it
    // there.
    sink->second = size_t(OPJ_OFF_T(sink->second) + n);
    if (sink->first.size() < sink->second) sink->first.resize(sink->second);
    return n;
}
OPJ_BOOL SeekInVector(OPJ_OFF_T at, void* user) {
    auto* sink = static_cast<std::pair<Bytes, size_t>*>(user);
    // An absolute position, as in a file; it never fails.
    sink->second = size_t(at);
    if (sink->first.size() < sink->second) sink->first.resize(sink->second);
    return OPJ_TRUE;
}

// A lossless JPEG 2000 file (code stream or JP2) of width x height made with OpenJPEG's encoder.
Bytes EncodeJ2k(int width, int height, const std::vector<J2kComponent>& comps, bool jp2 = false) {
    // Builds an OpenJPEG image of the components, encodes it losslessly and returns the written
    // bytes. A failed encode is reported through EXPECT and still returns whatever was written.
    std::vector<opj_image_cmptparm_t> parms(comps.size());
    int smallest = std::min(width, height);
    for (size_t i = 0; i < comps.size(); ++i) {
        opj_image_cmptparm_t& p = parms[i];
        std::memset(&p, 0, sizeof p);
        p.dx = OPJ_UINT32(comps[i].dx);
        p.dy = OPJ_UINT32(comps[i].dy);
        // Ceiling division: width 37 with dx 2 gives 19 samples.
        p.w = OPJ_UINT32((width + comps[i].dx - 1) / comps[i].dx);
        p.h = OPJ_UINT32((height + comps[i].dy - 1) / comps[i].dy);
        p.prec = OPJ_UINT32(comps[i].precision);
        p.sgnd = comps[i].isSigned ? 1 : 0;
        // The smallest side of the image or of any component grid bounds the number of resolution
        // levels below.
        smallest = std::min({smallest, int(p.w), int(p.h)});
    }
    // Three components are marked sRGB and any other count grey.
    opj_image_t* image = opj_image_create(OPJ_UINT32(comps.size()), parms.data(),
                                          comps.size() == 3 ? OPJ_CLRSPC_SRGB : OPJ_CLRSPC_GRAY);
    // The reference grid's extent, over which the component grids are laid with their dx and dy.
    image->x1 = OPJ_UINT32(width);
    image->y1 = OPJ_UINT32(height);
    // Row-major samples, with x and y on the component's own grid.
    for (size_t i = 0; i < comps.size(); ++i)
        for (OPJ_UINT32 y = 0; y < image->comps[i].h; ++y)
            for (OPJ_UINT32 x = 0; x < image->comps[i].w; ++x)
                image->comps[i].data[y * image->comps[i].w + x] = comps[i].value(int(x), int(y));
    opj_cparameters_t params;
    opj_set_default_encoder_parameters(&params);
    params.tcp_numlayers = 1;
    params.tcp_rates[0] = 0;  // lossless
    params.cp_disto_alloc = 1;
    // Up to 6 resolutions, fewer when the smallest side can no longer be halved. A side of 10
    // gives 4 (10 >> 3 = 1, 10 >> 4 = 0), and a side of 16 gives 5.
    int resolutions = 1;
    while (resolutions < 6 && (smallest >> resolutions) >= 1) ++resolutions;
    params.numresolution = resolutions;
    const bool sameSize = std::all_of(comps.begin(), comps.end(), [](const J2kComponent& c) { return c.dx == 1 && c.dy == 1; });
    // The colour transform applies only to three full-size components; sub-sampled or other counts
    // are stored as they are.
    params.tcp_mct = comps.size() == 3 && sameSize ? 1 : 0;
    opj_codec_t* codec = opj_create_compress(jp2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K);
    opj_setup_encoder(codec, &params, image);
    std::pair<Bytes, size_t> sink;
    // A 64 KiB buffer; OPJ_FALSE makes it an output stream.
    opj_stream_t* stream = opj_stream_create(1 << 16, OPJ_FALSE);
    // No free function: the sink lives on this function's stack.
    opj_stream_set_user_data(stream, &sink, nullptr);
    opj_stream_set_write_function(stream, WriteToVector);
    opj_stream_set_skip_function(stream, SkipInVector);
    opj_stream_set_seek_function(stream, SeekInVector);
    // Stops at the first step that fails.
    const bool ok = opj_start_compress(codec, image, stream) && opj_encode(codec, stream) && opj_end_compress(codec, stream);
    opj_stream_destroy(stream);
    opj_destroy_codec(codec);
    opj_image_destroy(image);
    EXPECT_TRUE(ok);
    return sink.first;
}

J2kComponent Plane(std::function<int(int, int)> value, int precision = 8, bool isSigned = false) {
    // A full-size component, with dx = dy = 1.
    J2kComponent c;
    c.value = std::move(value);
    c.precision = precision;
    c.isSigned = isSigned;
    return c;
}

// Reads the 32-bit horizontal resolution at byte 24 of the bitmap's info header. Byte 28 holds the
// vertical one, and bytes 32 and 36 the counts of used and important colours.
int ResolutionX(const HDIB& image) { return int(ReadLE32(image.Data() + 24)); }

TEST(Jpeg2000Load, ThreeLikeComponentsGiveColour) {
    const auto r = [](int x, int y) { return (x * 9 + y) & 0xFF; };
    const auto g = [](int, int y) { return (y * 7) & 0xFF; };
    const auto b = [](int x, int y) { return (x ^ y) & 0xFF; };
    for (const bool jp2 : {false, true}) {
        // 37 x 21 is odd in both directions.
        const Bytes file = EncodeJ2k(37, 21, {Plane(r), Plane(g), Plane(b)}, jp2);
        LoadInfo info;
        // The kind chooses the decoder: a raw code stream or a JP2 file.
        const HDIB image = Jpeg2000LoadMemory(file.data(), file.size(), jp2 ? Jpeg2000Kind::Jp2 : Jpeg2000Kind::Codestream, &info);
        ASSERT_TRUE(image) << jp2;
        EXPECT_EQ(DibBitCount(image), 24);
        // Lossless, so the loaded pixels are exactly the planes' values.
        EXPECT_EQ(WorstDiff(image, [&](int x, int y) { return uint32_t(r(x, y) << 16 | g(x, y) << 8 | b(x, y)); }), 0);
        EXPECT_EQ(ResolutionX(image), 7834);
        EXPECT_EQ(ReadLE32(image.Data() + 28), 7834u);
        EXPECT_EQ(info.fileType, FileTypeCode::Jpeg);
        EXPECT_EQ(info.sourceBits, 24);
        EXPECT_EQ(info.sourceWidth, 37);
        EXPECT_EQ(info.sourceHeight, 21);
        // The other kind does not read it.
        EXPECT_FALSE(Jpeg2000LoadMemory(file.data(), file.size(), jp2 ? Jpeg2000Kind::Codestream : Jpeg2000Kind::Jp2, &info));
        EXPECT_EQ(info.fileType, FileTypeCode::None);
    }
}

TEST(Jpeg2000Load, OtherComponentLayoutsGiveTheGreyOfTheFirst) {
    const auto v = [](int x, int y) { return (x * 11 + y * 3) & 0xFF; };
    // A component on a half-size grid, so together with a full-size first component the three are
    // unlike.
    J2kComponent half = Plane([](int, int) { return 9; });
    half.dx = half.dy = 2;
    struct Case {
        const char* name;
        std::vector<J2kComponent> comps;
    };
    // None of these is three like components, so each loads as 8-bit grey with a 256-entry
    // palette, taken from the first component alone.
    const Case cases[] = {
        {"one component", {Plane(v)}},
        {"sub-sampled colour", {Plane(v), half, half}},
        {"different precisions", {Plane(v), Plane(v, 10), Plane(v)}},
        {"four components", {Plane(v), Plane(v), Plane(v), Plane(v)}},
        {"two components", {Plane(v), Plane(v)}},
    };
    for (const Case& c : cases) {
        const Bytes file = EncodeJ2k(30, 20, c.comps);
        LoadInfo info;
        const HDIB image = Jpeg2000LoadMemory(file.data(), file.size(), Jpeg2000Kind::Codestream, &info);
        ASSERT_TRUE(image) << c.name;
        EXPECT_EQ(DibBitCount(image), 8) << c.name;
        EXPECT_EQ(DibColourCount(image), 256) << c.name;
        EXPECT_EQ(ReadLE32(image.Data() + 32), 256u) << c.name;
        EXPECT_EQ(ReadLE32(image.Data() + 36), 256u) << c.name;
        EXPECT_EQ(ResolutionX(image), 7834) << c.name;
        EXPECT_EQ(info.sourceBits, 8) << c.name;
        const HDIB colour = DibTo24Bit(image);
        // Widened to 24 bits, every channel holds the first plane's value.
        EXPECT_EQ(WorstDiff(colour, [&](int x, int y) { return uint32_t(v(x, y)) * 0x010101u; }), 0) << c.name;
    }
}

TEST(Jpeg2000Load, DeepSignedAndShallowSamplesBecomeEightBits) {
    struct Case {
        const char* name;
        int precision;
        bool isSigned;
        std::function<int(int, int)> value;
        std::function<int(int)> expected;
    };
    // Deep samples keep their top 8 bits, so a 12-bit 0xABC gives 0xAB. Signed samples move up by
    // half their range, so -32768 gives 0. Shallow samples are stretched over 0..255: a 4-bit 15
    // gives 255, as does a 1-bit 1.
    const Case cases[] = {
        {"12 bits keep their top 8", 12, false, [](int x, int y) { return (x * 97 + y * 13) & 0xFFF; },
         [](int v) { return v >> 4; }},
        {"16 bits", 16, false, [](int x, int y) { return (x * 2011 + y * 977) & 0xFFFF; }, [](int v) { return v >> 8; }},
        {"signed 16 bits move up by half their range", 16, true,
         [](int x, int y) { return ((x * 2011 + y * 977) & 0xFFFF) - 32768; }, [](int v) { return (v + 32768) >> 8; }},
        {"signed 8 bits", 8, true, [](int x, int y) { return ((x * 17 + y) & 0xFF) - 128; }, [](int v) { return v + 128; }},
        {"4 bits are stretched", 4, false, [](int x, int y) { return (x + y) & 15; }, [](int v) { return v * 17; }},
        {"1 bit", 1, false, [](int x, int y) { return (x + y) & 1; }, [](int v) { return v * 255; }},
    };
    for (const Case& c : cases) {
        for (const int comps : {1, 3}) {
            // The same plane once or three times. Three like planes load as colour with equal
            // channels; one loads as 8-bit grey and is widened for comparison.
            std::vector<J2kComponent> planes(size_t(comps), Plane(c.value, c.precision, c.isSigned));
            const Bytes file = EncodeJ2k(40, 24, planes);
            const HDIB image = Jpeg2000LoadMemory(file.data(), file.size(), Jpeg2000Kind::Codestream, nullptr);
            ASSERT_TRUE(image) << c.name;
            const HDIB colour = comps == 3 ? DibDuplicate(image) : DibTo24Bit(image);
            EXPECT_EQ(WorstDiff(colour, [&](int x, int y) { return uint32_t(c.expected(c.value(x, y))) * 0x010101u; }), 0)
                << c.name << ", " << comps << " components";
        }
    }
}

// The code stream with the SIZ marker's image and tile sizes replaced.
Bytes WithImageSize(Bytes file, uint32_t width, uint32_t height) {
    // Writes big-endian 32-bit values. SIZ follows the 2-byte SOC: its marker is at 2, length and
    // capabilities at 4 and 6, image width and height at 8 and 12, offsets at 16 and 20, and tile
    // width and height at 24 and 28. Tile size equals image size, so the image stays one tile.
    auto put = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) file[at + size_t(i)] = uint8_t(v >> (24 - 8 * i));
    };
    EXPECT_EQ(file[2], 0xFF);
    EXPECT_EQ(file[3], 0x51);
    put(8, width);
    put(12, height);
    put(24, width);
    put(28, height);
    return file;
}

TEST(Jpeg2000Load, DamagedAndHugeFilesGiveNothing) {
    const auto v = [](int x, int y) { return (x * 5 + y * 3) & 0xFF; };
    const Bytes file = EncodeJ2k(48, 32, {Plane(v), Plane(v), Plane(v)});
    // Cuts every 37 bytes. A cut file may load or not, but a success must have the full size.
    for (size_t cut = 0; cut < file.size(); cut += 37) {
        const HDIB image = Jpeg2000LoadMemory(file.data(), cut, Jpeg2000Kind::Codestream, nullptr);
        if (image) {
            EXPECT_EQ(DibWidth(image), 48);
            EXPECT_EQ(DibHeight(image), 32);
        }
    }
    // Each size claims far more than the 48 x 32 data holds; 60000 x 60000 at 3 bytes a pixel
    // would need 10.8 GB.
    for (const auto& [w, h] : {std::pair{60000u, 60000u}, {65536u, 16u}, {16u, 70000u}, {40000u, 40000u}, {30000u, 30000u}}) {
        const Bytes huge = WithImageSize(file, w, h);
        EXPECT_FALSE(Jpeg2000LoadMemory(huge.data(), huge.size(), Jpeg2000Kind::Codestream, nullptr)) << w << "x" << h;
        EXPECT_LT(PeakMemory(), kSmallFileMemory) << w << "x" << h;
    }
    EXPECT_FALSE(Jpeg2000LoadMemory(file.data(), file.size(), Jpeg2000Kind::Jpt, nullptr)) << "OpenJPEG has no JPT decoder";
    // A null buffer is refused.
    EXPECT_FALSE(Jpeg2000LoadMemory(nullptr, 0, Jpeg2000Kind::Codestream, nullptr));
    const Bytes jpeg = EncodeJpeg(JpegRecipe());
    // JPEG bytes are read as neither kind.
    EXPECT_FALSE(Jpeg2000LoadMemory(jpeg.data(), jpeg.size(), Jpeg2000Kind::Codestream, nullptr));
    EXPECT_FALSE(Jpeg2000LoadMemory(jpeg.data(), jpeg.size(), Jpeg2000Kind::Jp2, nullptr));
}

TEST(Jpeg2000Load, TheNameChoosesTheKindAndProgressHasFourSteps) {
    const std::string dir = test::TempDir();
    const auto v = [](int x, int y) { return (x + y) & 0xFF; };
    const Bytes stream = EncodeJ2k(16, 16, {Plane(v)});
    const Bytes jp2 = EncodeJ2k(16, 16, {Plane(v)}, true);
    struct Case {
        const char* name;
        const Bytes* bytes;
        bool loads;
    };
    // The extension picks the kind in any letter case, and the content must agree: a code stream
    // named .jp2 or a JP2 named .j2k does not load. .jpg and .jpt are refused. The bare name
    // "j2k", with no dot, loads as a code stream.
    const Case cases[] = {
        {"a.j2k", &stream, true}, {"b.J2K", &stream, true}, {"c.jp2", &jp2, true},  {"d.Jp2", &jp2, true},
        {"e.jp2", &stream, false}, {"f.j2k", &jp2, false}, {"g.jpg", &stream, false}, {"h.jpt", &stream, false},
        {"j2k", &stream, true},
    };
    for (const Case& c : cases) {
        WriteBytes(dir + "/" + c.name, *c.bytes);
        EXPECT_EQ(bool(Jpeg2000Load(dir + "/" + c.name, nullptr)), c.loads) << c.name;
    }
    EXPECT_FALSE(Jpeg2000Load(dir + "/missing.j2k", nullptr));
    // A two-character path that names no file.
    EXPECT_FALSE(Jpeg2000Load("k2", nullptr));
    RecordingSink sink;
    {
        ProgressScope scope(&sink);
        ASSERT_TRUE(Jpeg2000Load(dir + "/a.j2k", nullptr));
    }
    // Four reports in fixed steps, whatever the image size.
    EXPECT_EQ(sink.values, (std::vector<int>{0, 20, 80, 100}));
    fs::remove_all(dir);
}

// ---------------------------------------------------------------------------------------------
// Camera files of the shared corpus

using test::CorpusDir;

std::vector<std::string> CorpusFiles(const std::vector<std::string>& folders) {
    // Folders absent from the corpus are passed over. Only regular files ending exactly in .jpg,
    // .jps or .mpo are taken, sorted so failures come in the same order every run.
    std::vector<std::string> files;
    for (const std::string& folder : folders) {
        const fs::path dir = fs::path(CorpusDir()) / folder;
        if (!fs::is_directory(dir)) continue;
        for (const auto& e : fs::directory_iterator(dir)) {
            const std::string ext = e.path().extension().string();
            if (e.is_regular_file() && (ext == ".jpg" || ext == ".jps" || ext == ".mpo")) files.push_back(e.path().string());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

TEST(JpegCorpus, CameraFilesLoadWithTheSizeOfTheirFrameHeader) {
    const std::vector<std::string> files = CorpusFiles({"exif", "jps", "mpo", "pairs"});
    if (files.empty()) GTEST_SKIP() << test::kNoCorpus;
    for (const std::string& path : files) {
        const Bytes bytes = ReadBytes(path);
        const JpegSegmentList list = JpegWalkSegments(bytes.data(), bytes.size(), JpegWalkStop::AtEndOfImage);
        // A camera file must walk cleanly to its EOI.
        EXPECT_EQ(list.end, JpegWalkEnd::EndOfImage) << path;
        const std::optional<JpegFrame> frame = JpegReadFrame(list, bytes.data());
        ASSERT_TRUE(frame) << path;
        LoadInfo info;
        const HDIB image = JpegLoad(path, &info);
        ASSERT_TRUE(image) << path;
        // Turned upright: orientations 5 to 8 exchange the frame's width and height.
        const bool turned = info.exifOrientation >= 5 && info.exifOrientation <= 8;
        EXPECT_EQ(DibWidth(image), turned ? frame->height : frame->width) << path;
        EXPECT_EQ(DibHeight(image), turned ? frame->width : frame->height) << path;
        int w = 0, h = 0;
        const HDIB thumb = JpegLoad(path, nullptr, JpegMode::Thumbnail, &w, &h);
        ASSERT_TRUE(thumb) << path;
        EXPECT_LE(std::max(DibWidth(thumb), DibHeight(thumb)), 160) << path;
        // The reported size is the frame's, unturned, even when the image is turned.
        EXPECT_EQ(w, frame->width) << path;
        EXPECT_EQ(h, frame->height) << path;
    }
}

TEST(JpegCorpus, OrientationsAndCommentsOfKnownFiles) {
    if (!fs::is_directory(CorpusDir())) GTEST_SKIP() << test::kNoCorpus;
    struct Case {
        const char* file;
        int orientation;
        const char* comment;  // null: not checked
    };
    const Case cases[] = {
        {"exif/pillow-hopper.jpg", 0, "File written by Adobe Photoshop\xA8 4.0"},
        {"exif/pillow-hopper_orientation_2.jpg", 2, nullptr}, {"exif/pillow-hopper_orientation_3.jpg", 3, nullptr},
        {"exif/pillow-hopper_orientation_4.jpg", 4, nullptr}, {"exif/pillow-hopper_orientation_5.jpg", 5, nullptr},
        {"exif/pillow-hopper_orientation_6.jpg", 6, nullptr}, {"exif/pillow-hopper_orientation_7.jpg", 7, nullptr},
        {"exif/pillow-hopper_orientation_8.jpg", 8, nullptr}, {"exif/exiftool-Pentax.jpg", 8, nullptr},
        {"exif/pillow-empty_gps_ifd.jpg", 6, nullptr},        {"exif/mde-Samsung_GT-I9000.jpg", 6, nullptr},
        {"jps/exiftool-ExifTool.jps", 0, ""},  // its text is in the APP3 stereo header, not a comment
        {"mpo-edge/exiftool-ExifTool.jpg", 1, "a comment"},
    };
    // Each file is loaded in full; the comment is compared only where the case gives one.
    for (const Case& c : cases) {
        LoadInfo info;
        const HDIB image = JpegLoad(CorpusDir() + "/" + c.file, &info);
        ASSERT_TRUE(image) << c.file;
        EXPECT_EQ(info.exifOrientation, c.orientation) << c.file;
        if (c.comment) {
            EXPECT_EQ(info.comment, c.comment) << c.file;
        }
    }
}

TEST(JpegCorpus, DamagedCameraFilesGiveCleanResults) {
    const std::vector<std::string> files = CorpusFiles({"exif-edge", "mpo-edge", "multi"});
    if (files.empty()) GTEST_SKIP() << test::kNoCorpus;
    for (const std::string& path : files) {
        const Bytes bytes = ReadBytes(path);
        const JpegSegmentList list = JpegWalkSegments(bytes.data(), bytes.size(), JpegWalkStop::AtEndOfImage);
        const std::optional<JpegFrame> frame = JpegReadFrame(list, bytes.data());
        for (const JpegMode mode : {JpegMode::Full, JpegMode::Thumbnail}) {
            int w = 0, h = 0;
            const HDIB image = JpegLoadMemory(bytes.data(), bytes.size(), nullptr, mode, &w, &h);
            // A damaged file may fail in either mode. Only a loaded image is checked, against its
            // frame header, which must then be readable.
            if (!image) continue;
            ASSERT_TRUE(frame) << path;
            EXPECT_EQ(w, frame->width) << path;
            EXPECT_EQ(h, frame->height) << path;
            if (mode == JpegMode::Full) {
                // Only the full image's width can be compared, since a thumbnail is smaller.
                EXPECT_EQ(DibWidth(image), frame->width) << path;
            }
        }
    }
    // Metadata-only files have no image; the file with a cut IFD0 table still loads.
    EXPECT_FALSE(JpegLoad(CorpusDir() + "/exif-edge/libexif-canon_makernote_variant_1.jpg", nullptr));
    LoadInfo info;
    const HDIB grey = JpegLoad(CorpusDir() + "/exif-edge/pillow-hopper_bad_exif.jpg", &info);
    ASSERT_TRUE(grey);
    EXPECT_EQ(DibWidth(grey), 500);
    EXPECT_EQ(info.exifOrientation, 0);
}

// Pixels of a PPM or PGM file as 0xRRGGBB, top row first.
bool ReadNetpbm(const std::string& path, int& width, int& height, std::vector<uint32_t>& pixels) {
    const Bytes b = ReadBytes(path);
    // Only binary P5 (grey) and P6 (colour) files are read.
    if (b.size() < 2 || b[0] != 'P' || (b[1] != '5' && b[1] != '6')) return false;
    const int channels = b[1] == '6' ? 3 : 1;
    size_t pos = 2;
    int numbers[3] = {};
    // Width, height and maximum value, each after optional white space; comment lines are not
    // handled.
    for (int& n : numbers) {
        while (pos < b.size() && std::isspace(b[pos])) ++pos;
        while (pos < b.size() && std::isdigit(b[pos])) n = n * 10 + (b[pos++] - '0');
    }
    ++pos;  // one white-space byte before the samples
    width = numbers[0];
    height = numbers[1];
    // Only 8-bit samples, with enough bytes for every pixel.
    if (numbers[2] != 255 || b.size() - pos < size_t(width) * size_t(height) * size_t(channels)) return false;
    pixels.resize(size_t(width) * size_t(height));
    for (size_t i = 0; i < pixels.size(); ++i) {
        const uint8_t* p = b.data() + pos + i * size_t(channels);
        // Grey is spread over the three channels by multiplying with 0x010101.
        pixels[i] = channels == 3 ? uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2] : uint32_t(p[0]) * 0x010101u;
    }
    return true;
}

TEST(JpegCorpus, PixelsMatchDjpegExactly) {
    if (!fs::is_directory(CorpusDir())) GTEST_SKIP() << test::kNoCorpus;
    // Skipped when djpeg cannot be run.
    if (std::system("djpeg -version </dev/null >/dev/null 2>&1") != 0) GTEST_SKIP() << "no djpeg";
    const std::string dir = test::TempDir();
    const char* files[] = {
        "pairs/aloeL.jpg",                    // baseline 4:2:0
        "pairs/niebert-bench_left_small.jpg",  // progressive 4:4:4
        "exif/mde-Panasonic_DMC-LC40.jpg",     // 4:2:2 stored vertically
        "exif-edge/pillow-hopper_bad_exif.jpg",  // grey
        "mpo/sugarshack.mpo",                 // the first image of two
    };
    for (const char* file : files) {
        const std::string source = CorpusDir() + "/" + file;
        const std::string ppm = dir + "/out.pnm";
        // djpeg ends with status 2 after warnings (extraneous bytes in one of these files).
        const int status = std::system(("djpeg -ppm -outfile '" + ppm + "' '" + source + "' 2>/dev/null").c_str());
        // Being stopped by a signal, or ending with any other status, fails the case.
        ASSERT_TRUE(WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 2)) << file;
        int w = 0, h = 0;
        std::vector<uint32_t> expected;
        ASSERT_TRUE(ReadNetpbm(ppm, w, h, expected)) << file;
        const HDIB image = JpegLoad(source, nullptr);
        ASSERT_TRUE(image) << file;
        ASSERT_EQ(DibWidth(image), w) << file;
        ASSERT_EQ(DibHeight(image), h) << file;
        size_t differing = 0;
        // Counts every differing pixel; the loader must match djpeg exactly.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) differing += TopDown(image, x, y) != expected[size_t(y) * size_t(w) + size_t(x)];
        EXPECT_EQ(differing, 0u) << file;
    }
    fs::remove_all(dir);
}

}  // namespace
}  // namespace orv

namespace orv {
namespace {

// The first picture of a large photograph: the smallest of the decoder's eighths that still covers
// the size asked, and the whole image when nothing smaller does.
TEST(JpegLoadCovering, SmallestScaleThatCoversTheView) {
    const std::string dir = test::TempDir();
    // Three flat areas: red on the left, and green and blue on the right halves split by y. The
    // scaled picture can then be checked by colour alone.
    const HDIB image = test::MakeImage(200, 120, [](int x, int y) { return x < 100 ? 0xC02020u : (y < 60 ? 0x20C020u : 0x2020C0u); });
    ASSERT_TRUE(JpegSave(nullptr, dir + "/big.jpg", image, JpegKind::Colour, 95, JpegSettings{}));
    // Scales come in eighths of 200 x 120: 25 x 15, 50 x 30, and so on up to 175 x 105 and 200 x
    // 120. 50 x 30 is met exactly by 2/8. 60 x 30 needs 3/8, 75 x 45. 10 x 100 is bound by its
    // height, first reached at 7/8 with 105. 1000 x 1000 is beyond every scale, so the whole image
    // comes back.
    const struct {
        int width, height, wantW, wantH;
    } cases[] = {{50, 30, 50, 30}, {60, 30, 75, 45}, {10, 100, 175, 105}, {1000, 1000, 200, 120}};
    for (const auto& c : cases) {
        int fullW = 0, fullH = 0;
        const HDIB small = JpegLoadCovering(dir + "/big.jpg", c.width, c.height, nullptr, &fullW, &fullH);
        EXPECT_EQ(DibWidth(small), c.wantW) << c.width << "x" << c.height;
        EXPECT_EQ(DibHeight(small), c.wantH) << c.width << "x" << c.height;
        // The full size is reported whatever scale was chosen.
        EXPECT_EQ(fullW, 200);
        EXPECT_EQ(fullH, 120);
        // The picture is the photograph's, only smaller: its parts keep their colours (the top right
        // blue, the bottom right green; PixelAt counts rows from the bottom).
        const uint32_t topRight = test::PixelAt(small, DibWidth(small) * 3 / 4, DibHeight(small) * 3 / 4);
        const uint32_t bottomRight = test::PixelAt(small, DibWidth(small) * 3 / 4, DibHeight(small) / 4);
        EXPECT_GT(topRight & 0xFF, 0x90u);
        EXPECT_LT(topRight >> 16 & 0xFF, 0x50u);
        EXPECT_GT(bottomRight >> 8 & 0xFF, 0x90u);
    }
    // A missing file gives nothing.
    EXPECT_FALSE(JpegLoadCovering(dir + "/missing.jpg", 10, 10));
}

}  // namespace
}  // namespace orv
