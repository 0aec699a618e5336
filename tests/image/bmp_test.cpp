/*
 * Tests the BMP reader and writer. BuildBmp assembles a file byte by byte from a BmpParts value,
 * so each case can change one field of a valid file. ExpectPicture requires a 24-bit image with a
 * 40-byte header and compares it, top row first, against the image's bottom-up rows. The cases
 * cover bit depths, header sizes, compressions and row orders; damaged or unsupported files that
 * must load as nothing; clipping of run-length data; saving, including permissions and the old
 * file kept on failure; progress reports; and agreement with Pillow on the seed files when Python
 * has it.
 */
#include "image/bmp.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <climits>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <vector>

#include "base/progress.h"
#include "base/prompt.h"
#include "test_images.h"

namespace orv {
namespace {

using Bytes = std::vector<uint8_t>;

// What goes into a hand-made BMP file.
struct BmpParts {
    char magic[2] = {'B', 'M'};
    // A value of 12 writes 16-bit width and height fields; 40 or more writes 32-bit ones and the
    // compression. Any other value writes only the size, leaving the rest of the header zero.
    uint32_t headerSize = 40;
    int32_t width = 1;
    int32_t height = 1;
    uint16_t bits = 24;
    uint32_t compression = 0;
    // Written only for headers of 40 bytes or more.
    uint32_t coloursUsed = 0;
    std::vector<uint32_t> palette;  // 0xRRGGBB
    std::vector<uint32_t> masks;    // written after a 40-byte header
    size_t gap = 0;                 // bytes between the table and the pixels
    Bytes pixels;                   // as stored in the file
    // When empty, the file gets the real offset of the pixels, which is past the gap.
    std::optional<uint32_t> pixelOffset;
};

void Put32(Bytes& b, size_t at, uint32_t v) { WriteLE32(b.data() + at, v); }
void Put16(Bytes& b, size_t at, uint16_t v) { WriteLE16(b.data() + at, v); }

// The layout is a 14-byte file header, the info header zero-filled to headerSize, the masks, the
// palette, the gap, then the pixels. The file size is written last. For a default 1x1 image with 4
// pixel bytes: 14 + 40 = 54, so the pixel offset is 54 and the size is 58.
Bytes BuildBmp(const BmpParts& s) {
    Bytes b(14 + s.headerSize);
    b[0] = uint8_t(s.magic[0]);
    b[1] = uint8_t(s.magic[1]);
    Put32(b, 14, s.headerSize);
    if (s.headerSize == 12) {
        // The core header holds 16-bit fields, so larger values are truncated.
        Put16(b, 18, uint16_t(s.width));
        Put16(b, 20, uint16_t(s.height));
        Put16(b, 22, 1);
        Put16(b, 24, s.bits);
    } else if (s.headerSize >= 40) {
        // A negative height is stored as its two's-complement bit pattern, which is how top-down
        // files are written.
        Put32(b, 18, uint32_t(s.width));
        Put32(b, 22, uint32_t(s.height));
        Put16(b, 26, 1);
        Put16(b, 28, s.bits);
        Put32(b, 30, s.compression);
        Put32(b, 46, s.coloursUsed);
    }
    for (uint32_t m : s.masks) {
        b.resize(b.size() + 4);
        Put32(b, b.size() - 4, m);
    }
    // Entries are stored blue, green, red. A fourth zero byte follows each one, except in the
    // 12-byte core header.
    for (uint32_t c : s.palette) {
        b.push_back(uint8_t(c));
        b.push_back(uint8_t(c >> 8));
        b.push_back(uint8_t(c >> 16));
        if (s.headerSize != 12) b.push_back(0);
    }
    // The gap bytes are 0xEE, so a reader that ignored the offset would load wrong pixels.
    b.resize(b.size() + s.gap, 0xEE);
    Put32(b, 10, s.pixelOffset.value_or(uint32_t(b.size())));
    b.insert(b.end(), s.pixels.begin(), s.pixels.end());
    Put32(b, 2, uint32_t(b.size()));
    return b;
}

// Expected pixels, top row first, as 0xRRGGBB.
using Picture = std::vector<std::vector<uint32_t>>;

// Image rows are bottom-up, so row `top` from the top is image row h - 1 - top. A failed ASSERT
// returns only from this helper, not from the test.
void ExpectPicture(const HDIB& image, const Picture& expected, const std::string& what) {
    ASSERT_TRUE(image) << what;
    ASSERT_EQ(DibBitCount(image), 24) << what;
    ASSERT_EQ(DibHeaderSize(image), 40) << what;
    const int h = int(expected.size());
    ASSERT_EQ(DibHeight(image), h) << what;
    ASSERT_EQ(DibWidth(image), int(expected[0].size())) << what;
    for (int top = 0; top < h; ++top)
        for (int x = 0; x < DibWidth(image); ++x)
            EXPECT_EQ(test::PixelAt(image, x, h - 1 - top), expected[size_t(top)][size_t(x)])
                << what << " at column " << x << ", row " << top << " from the top";
}

TEST(BmpLoad, EveryVariantGivesUprightTwentyFourBitPixels) {
    struct Case {
        const char* name;
        BmpParts parts;
        Picture expected;
    };
    std::vector<Case> cases;
    {
        BmpParts s;  // rows bottom-up: 101 then 010
        s.width = 3; s.height = 2; s.bits = 1;
        s.palette = {0x000000, 0xFFFFFF};
        // Each row is padded to 4 bytes. The bottom row 0xA0 has bits 1,0,1, giving white, black,
        // white; the top row 0x40 has bits 0,1,0.
        s.pixels = {0xA0, 0, 0, 0, 0x40, 0, 0, 0};
        cases.push_back({"1-bit", s, {{0x000000, 0xFFFFFF, 0x000000}, {0xFFFFFF, 0x000000, 0xFFFFFF}}});
    }
    {
        BmpParts s;
        s.width = 3; s.height = 2; s.bits = 4;
        for (uint32_t i = 0; i < 16; ++i) s.palette.push_back(0x010203 * i);
        // Entry i is 0x010203 * i. The bottom row 0x12 0x30 gives indices 1, 2, 3. The top row
        // 0xF0 0xE0 gives 15, 0, 14, so its first pixel is 0x0F1E2D.
        s.pixels = {0x12, 0x30, 0, 0, 0xF0, 0xE0, 0, 0};
        cases.push_back({"4-bit", s, {{0x0F1E2D, 0, 0x0E1C2A}, {0x010203, 0x020406, 0x030609}}});
    }
    {
        BmpParts s;  // a short table: 3 entries named by coloursUsed
        s.width = 2; s.height = 2; s.bits = 8; s.coloursUsed = 3;
        s.palette = {0x112233, 0x445566, 0x778899};
        // Two index bytes per row, padded to 4. The bottom row is indices 0 then 1; the top row is
        // 2 then 0.
        s.pixels = {0, 1, 0, 0, 2, 0, 0, 0};
        cases.push_back({"8-bit", s, {{0x778899, 0x112233}, {0x112233, 0x445566}}});
    }
    {
        BmpParts s;  // negative height: the first row in the file is the top row
        s.width = 2; s.height = -2;
        // Each row is 2 x 3 bytes plus 2 padding bytes. Bytes come as blue, green, red, so 01 02
        // 03 reads as 0x030201.
        s.pixels = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0, 0, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0, 0};
        cases.push_back({"24-bit top-down", s, {{0x030201, 0x060504}, {0x131211, 0x161514}}});
    }
    {
        BmpParts s;  // 12-byte core header, 3-byte table entries
        s.headerSize = 12; s.width = 2; s.height = 1; s.bits = 1;
        s.palette = {0x102030, 0x405060};
        // Bits 0 and 1 of 0x40 pick the first and second 3-byte entries.
        s.pixels = {0x40, 0, 0, 0};
        cases.push_back({"core header", s, {{0x102030, 0x405060}}});
    }
    {
        BmpParts s;
        s.headerSize = 124; s.width = 1; s.height = 1;
        // Everything after the first 40 bytes of the 124-byte header is zero.
        s.pixels = {0x33, 0x22, 0x11, 0};
        cases.push_back({"V5 header", s, {{0x112233}}});
    }
    {
        BmpParts s;  // plain 16 bits are 5-5-5
        s.width = 2; s.height = 1; s.bits = 16;
        // The little-endian value 0x7C00 is full red and 0x03E0 is full green; each 5-bit field
        // expands to 0xFF.
        s.pixels = {0x00, 0x7C, 0xE0, 0x03};
        cases.push_back({"16-bit 555", s, {{0xFF0000, 0x00FF00}}});
    }
    {
        BmpParts s;  // bit masks after a 40-byte header
        s.width = 3; s.height = 1; s.bits = 16; s.compression = 3;
        s.masks = {0xF800, 0x07E0, 0x001F};
        // The third pixel, 0x0010, has blue 16 of a possible 31, which gives 0x84.
        s.pixels = {0x00, 0xF8, 0xE0, 0x07, 0x10, 0x00, 0, 0};
        cases.push_back({"16-bit 565", s, {{0xFF0000, 0x00FF00, 0x000084}}});
    }
    {
        BmpParts s;
        s.width = 1; s.height = 1; s.bits = 32;
        // The fourth byte, 0x99, must not reach the pixel.
        s.pixels = {0x10, 0x20, 0x30, 0x99};
        cases.push_back({"32-bit", s, {{0x302010}}});
    }
    {
        BmpParts s;  // bottom: run of three 1s, end of line; top: literal 2 1 2, end of bitmap
        s.width = 4; s.height = 2; s.bits = 8; s.compression = 1; s.coloursUsed = 3;
        s.palette = {0x000000, 0xFF0000, 0x00FF00};
        // The groups are (3,1) for a run of three index-1 pixels, (0,0) for end of line, (0,3)
        // with 2,1,2 and a pad byte for a literal, and (0,1) for end of bitmap. The fourth column
        // is never written and stays 0.
        s.pixels = {3, 1, 0, 0, 0, 3, 2, 1, 2, 0, 0, 1};
        cases.push_back({"RLE8", s, {{0x00FF00, 0xFF0000, 0x00FF00, 0}, {0xFF0000, 0xFF0000, 0xFF0000, 0}}});
    }
    {
        BmpParts s;  // runs and literals of nibbles
        s.width = 6; s.height = 1; s.bits = 4; s.compression = 2;
        for (uint32_t i = 0; i < 16; ++i) s.palette.push_back(i);
        // (4,0x12) alternates the nibbles 1,2 four times. (0,3) gives the literal nibbles 5,6,7,
        // and the 7 falls past the 6-pixel row. Entry i is colour i, so the expected values equal
        // the indices.
        s.pixels = {4, 0x12, 0, 3, 0x56, 0x70, 0, 1};
        cases.push_back({"RLE4", s, {{1, 2, 1, 2, 5, 6}}});
    }
    {
        BmpParts s;  // "MB" magic and a gap after the table
        s.magic[0] = 'M'; s.magic[1] = 'B';
        s.gap = 6;
        s.pixels = {0xAA, 0xBB, 0xCC, 0};
        cases.push_back({"MB magic with a gap", s, {{0xCCBBAA}}});
    }
    for (const Case& c : cases) {
        const Bytes file = BuildBmp(c.parts);
        ExpectPicture(BmpLoadMemory(file.data(), file.size()), c.expected, c.name);
    }
}

TEST(BmpLoad, DamagedOrUnsupportedFilesGiveNothing) {
    // A 4x4 24-bit image: 12 bytes per row with no padding, 48 bytes in all.
    const BmpParts good = [] {
        BmpParts s;
        s.width = 4; s.height = 4;
        s.pixels.assign(48, 0x80);
        return s;
    }();
    struct Case {
        const char* name;
        // `change` edits the parts before building and `damage` edits the built bytes; either may
        // be null.
        std::function<void(BmpParts&)> change;
        std::function<void(Bytes&)> damage;
    };
    const Case cases[] = {
        {"wrong magic", [](BmpParts& s) { s.magic[1] = 'X'; }, nullptr},
        {"header size 13", [](BmpParts& s) { s.headerSize = 13; }, nullptr},
        {"header size 15", [](BmpParts& s) { s.headerSize = 15; }, nullptr},
        {"header size 11", [](BmpParts& s) { s.headerSize = 11; }, nullptr},
        {"header size past the file", nullptr, [](Bytes& b) { Put32(b, 14, 0xFFFFFF00u); }},
        {"width 0", [](BmpParts& s) { s.width = 0; }, nullptr},
        {"width 65536", [](BmpParts& s) { s.width = 65536; }, nullptr},
        {"height 0", [](BmpParts& s) { s.height = 0; }, nullptr},
        {"height -70000", [](BmpParts& s) { s.height = -70000; }, nullptr},
        {"height INT_MIN", [](BmpParts& s) { s.height = INT_MIN; }, nullptr},
        {"2 bits", [](BmpParts& s) { s.bits = 2; }, nullptr},
        {"unknown compression", [](BmpParts& s) { s.compression = 9; }, nullptr},
        {"RLE8 on 24 bits", [](BmpParts& s) { s.compression = 1; }, nullptr},
        {"300 colours", [](BmpParts& s) { s.bits = 8; s.coloursUsed = 300; }, nullptr},
        {"table past the file", [](BmpParts& s) { s.bits = 8; s.pixels.clear(); }, nullptr},
        {"pixel offset past the file", [](BmpParts& s) { s.pixelOffset = 100000; }, nullptr},
        {"rows cut short", [](BmpParts& s) { s.pixels.resize(30); }, nullptr},
        {"top-down rows cut short", [](BmpParts& s) { s.height = -4; s.pixels.resize(47); }, nullptr},
        {"16-bit rows cut short", [](BmpParts& s) { s.bits = 16; s.pixels.resize(31); }, nullptr},
        {"65535 x 65535 claimed by 48 bytes", [](BmpParts& s) { s.width = 65535; s.height = 65535; }, nullptr},
        {"run-length data too short for its size",
         [](BmpParts& s) { s.bits = 8; s.compression = 1; s.coloursUsed = 1; s.palette = {0}; s.width = 60000; s.height = 60000; },
         nullptr},
        {"file header only", nullptr, [](Bytes& b) { b.resize(14); }},
        {"nothing", nullptr, [](Bytes& b) { b.clear(); }},
    };
    // Each case starts from a fresh copy of `good`, so exactly one thing is wrong in each file.
    for (const Case& c : cases) {
        BmpParts s = good;
        if (c.change) c.change(s);
        Bytes file = BuildBmp(s);
        if (c.damage) c.damage(file);
        EXPECT_FALSE(BmpLoadMemory(file.data(), file.size())) << c.name;
    }
}

// The loader must keep what fits and still return an image, not fail.
TEST(BmpLoad, RunsThatLeaveTheImageAreClipped) {
    BmpParts s;
    s.width = 3; s.height = 2; s.bits = 8; s.compression = 1; s.coloursUsed = 2;
    s.palette = {0x000000, 0xFFFFFF};
    // A run of 200 on a 3-pixel row, a move far up and right, a literal run cut by the end of data.
    s.pixels = {200, 1, 0, 2, 250, 250, 2, 1, 0, 9, 1};
    const Bytes file = BuildBmp(s);
    ExpectPicture(BmpLoadMemory(file.data(), file.size()), {{0, 0, 0}, {0xFFFFFF, 0xFFFFFF, 0xFFFFFF}}, "clipped");
}

TEST(BmpLoad, FileAndMemoryAgreeAndMissingFileFails) {
    const std::string dir = test::TempDir();
    const HDIB image = test::MakeImage(5, 3, [](int x, int y) { return test::Tag(1, x, y); });
    ASSERT_TRUE(BmpSave(nullptr, dir + "/a.bmp", image));
    const HDIB loaded = BmpLoad(dir + "/a.bmp");
    ASSERT_TRUE(loaded);
    EXPECT_EQ(DibTotalSize(loaded), DibTotalSize(image));
    // The comparison over DibTotalSize covers the header as well as the pixels.
    EXPECT_EQ(std::memcmp(loaded.Data(), image.Data(), DibTotalSize(image)), 0);
    EXPECT_FALSE(BmpLoad(dir + "/missing.bmp"));
    EXPECT_FALSE(BmpLoad(dir));  // a folder
}

using test::RecordingPrompt;

Bytes ReadFile(const std::string& path) { return test::ReadBytes(path); }

TEST(BmpSave, WritesTheFileHeaderAndThePackedImage) {
    const std::string dir = test::TempDir();
    HDIB image = test::MakeImage(2, 2, [](int x, int y) { return test::Tag(0, x, y) | 0x800000; });
    ASSERT_TRUE(BmpSave(nullptr, dir + "/two.bmp", image));
    const Bytes file = ReadFile(dir + "/two.bmp");
    // Each row is 6 bytes padded to 8, so 16 pixel bytes; 14 + 40 + 16 = 70.
    ASSERT_EQ(file.size(), 70u);
    EXPECT_EQ(file[0], 'B');
    EXPECT_EQ(file[1], 'M');
    EXPECT_EQ(ReadLE32(file.data() + 2), 70u);
    EXPECT_EQ(ReadLE32(file.data() + 6), 0u);
    EXPECT_EQ(ReadLE32(file.data() + 10), 54u);
    // The 56 bytes after the file header are the image's own header and pixels, unchanged.
    EXPECT_EQ(std::memcmp(file.data() + 14, image.Data(), 56), 0);
}

TEST(BmpSave, FailureLeavesTheOldFileWhole) {
    const std::string dir = test::TempDir();
    const HDIB image = test::MakeImage(3, 3, [](int, int) { return 0x123456; });
    RecordingPrompt prompt;

    // The prompt gets one message, whose caption is the path that failed.
    EXPECT_FALSE(BmpSave(&prompt, dir + "/no/such/folder.bmp", image));
    ASSERT_EQ(prompt.texts.size(), 1u);
    EXPECT_EQ(prompt.texts[0], "Impossible d'ouvrir l'image");
    EXPECT_EQ(prompt.captions[0], dir + "/no/such/folder.bmp");

    const std::string locked = dir + "/locked.bmp";
    { std::ofstream(locked) << "old"; }
    chmod(locked.c_str(), 0444);
    EXPECT_FALSE(BmpSave(&prompt, locked, image));
    EXPECT_EQ(prompt.texts.size(), 2u);
    // The failed save left the read-only file's old content in place.
    EXPECT_EQ(ReadFile(locked), (Bytes{'o', 'l', 'd'}));

    // A replaced file takes the new content, keeps its permissions and leaves no temporary file.
    const std::string kept = dir + "/kept.bmp";
    { std::ofstream(kept) << "old"; }
    chmod(kept.c_str(), 0640);
    ASSERT_TRUE(BmpSave(&prompt, kept, image));
    struct stat st {};
    stat(kept.c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_TRUE(BmpLoad(kept));
    int entries = 0;
    DIR* d = opendir(dir.c_str());
    while (dirent* e = readdir(d)) entries += e->d_name[0] != '.';
    closedir(d);
    EXPECT_EQ(entries, 2);  // locked.bmp and kept.bmp

    // An empty image is refused.
    EXPECT_FALSE(BmpSave(&prompt, dir + "/empty.bmp", HDIB()));
}

class RecordingSink : public ProgressSink {
public:
    // Records each report in order as a (direction, percent) pair.
    void Progress(int direction, int percent) override { calls.push_back({direction, percent}); }
    std::vector<std::pair<int, int>> calls;
};

TEST(BmpSaveLoad, ReportProgressInOrder) {
    const std::string dir = test::TempDir();
    // 1500 x 1000 x 3 bytes is 4.5 MB, enough for several progress steps.
    const HDIB image = DibCreate(1500, 1000, 24);  // 4.5 MB: several pieces
    RecordingSink sink;
    ProgressScope scope(&sink);
    ASSERT_TRUE(BmpSave(nullptr, dir + "/big.bmp", image));
    ASSERT_GE(sink.calls.size(), 4u);
    for (size_t i = 0; i < sink.calls.size(); ++i) {
        EXPECT_EQ(sink.calls[i].first, kWriting);
        if (i) {
            // Within a save, the percentage never goes down.
            EXPECT_GE(sink.calls[i].second, sink.calls[i - 1].second);
        }
    }
    sink.calls.clear();
    ASSERT_TRUE(BmpLoad(dir + "/big.bmp"));
    ASSERT_FALSE(sink.calls.empty());
    // The load's last report must be reading at 100.
    EXPECT_EQ(sink.calls.back(), std::make_pair(int(kReading), 100));
}

}  // namespace
}  // namespace orv

namespace orv {
namespace {

// Every seed file of the fuzz target that Pillow reads gives the same pixels here.
TEST(BmpLoad, AgreesWithPillowOnTheSeedFiles) {
    // The test is skipped when python3 cannot import PIL.
    if (std::system("/usr/bin/python3 -c 'import PIL' 2>/dev/null") != 0) GTEST_SKIP() << "no Pillow";
    const std::string seeds = std::string(ORVELLE_SOURCE_DIR) + "/fuzz/seeds/bmp";
    // For each file Pillow opens, the script prints one line: the name, the width, the height,
    // then every pixel as six hex digits RRGGBB, top row first. Files Pillow rejects are left out.
    // The script holds no double quotes, since it is passed inside them.
    const std::string script =
        "import glob, os\n"
        "from PIL import Image\n"
        "for f in sorted(glob.glob('" + seeds + "/*.bmp')):\n"
        "    try:\n"
        "        im = Image.open(f).convert('RGB')\n"
        "    except Exception:\n"
        "        continue\n"
        "    print(os.path.basename(f), im.size[0], im.size[1], *['%06x' % (r << 16 | g << 8 | b) for r, g, b in im.getdata()])\n";
    FILE* p = popen(("/usr/bin/python3 -c \"" + script + "\"").c_str(), "r");
    std::string text;
    char buffer[4096];
    while (size_t n = fread(buffer, 1, sizeof buffer, p)) text.append(buffer, n);
    pclose(p);
    int compared = 0;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        std::istringstream line(text.substr(start, end - start));
        // A final line with no newline still ends the loop.
        start = end == std::string::npos ? text.size() : end + 1;
        std::string name;
        int w = 0, h = 0;
        line >> name >> w >> h;
        const HDIB image = BmpLoad(seeds + "/" + name);
        ASSERT_TRUE(image) << name;
        ASSERT_EQ(DibWidth(image), w) << name;
        ASSERT_EQ(DibHeight(image), h) << name;
        for (int top = 0; top < h; ++top)
            for (int x = 0; x < w; ++x) {
                std::string hex;
                line >> hex;
                // Pillow lists rows top first, while the image stores them bottom-up.
                EXPECT_EQ(test::PixelAt(image, x, h - 1 - top), std::stoul(hex, nullptr, 16))
                    << name << " at " << x << "," << top;
            }
        ++compared;
    }
    // Requiring at least 10 comparisons keeps a failed script run, with no output, from passing.
    EXPECT_GE(compared, 10);
}

}  // namespace
}  // namespace orv
