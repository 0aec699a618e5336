// The GIF writer: the exact bytes of its blocks, its LZW codes, and its files read back by our reader,
// by Pillow and by ImageMagick.
#include "formats/raster/gif_save.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "base/progress.h"
#include "formats/raster/gif_load.h"
#include "test_images.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Entry i of every test colour table: each entry a colour of its own.
RgbColour TestColour(int i) { return {uint8_t(i), uint8_t(255 - i), uint8_t(i * 7 + 3)}; }

int IndexAt(const HDIB& image, int x, int top) {
    const uint8_t* row = DibRow(image, DibHeight(image) - 1 - top);
    switch (DibBitCount(image)) {
    case 8: return row[x];
    case 4: return (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 15;
    default: return (row[x >> 3] >> (7 - (x & 7))) & 1;
    }
}

// A palette image whose pixel (x, row counted from the top) is index(x, top), with the test colours.
HDIB Indexed(int width, int height, int bits, const std::function<int(int, int)>& index) {
    HDIB image = DibCreate(width, height, bits);
    uint8_t* quad = image.Data() + kDibHeaderBytes;
    for (int i = 0; i < (1 << bits); ++i) {
        const RgbColour c = TestColour(i);
        quad[4 * i] = c.blue;
        quad[4 * i + 1] = c.green;
        quad[4 * i + 2] = c.red;
    }
    for (int top = 0; top < height; ++top) {
        uint8_t* row = DibRow(image, height - 1 - top);
        for (int x = 0; x < width; ++x) {
            const int v = index(x, top);
            if (bits == 8) row[x] = uint8_t(v);
            else if (bits == 4) row[x >> 1] |= uint8_t(v << ((x & 1) ? 0 : 4));
            else row[x >> 3] |= uint8_t(v << (7 - (x & 7)));
        }
    }
    return image;
}

HDIB Noise(int width, int height, int bits, unsigned seed) {
    std::mt19937 random(seed);
    return Indexed(width, height, bits, [&](int, int) { return int(random() & ((1u << bits) - 1)); });
}

// What the file should show: red, green, blue of each pixel, top row first.
Bytes ExpectedRgb(const HDIB& image) {
    Bytes rgb;
    for (int top = 0; top < DibHeight(image); ++top)
        for (int x = 0; x < DibWidth(image); ++x) {
            const RgbColour c = TestColour(IndexAt(image, x, top));
            rgb.insert(rgb.end(), {c.red, c.green, c.blue});
        }
    return rgb;
}

void ExpectSameIndices(const HDIB& got, const HDIB& expected) {
    ASSERT_TRUE(got);
    ASSERT_EQ(DibWidth(got), DibWidth(expected));
    ASSERT_EQ(DibHeight(got), DibHeight(expected));
    ASSERT_EQ(DibBitCount(got), DibBitCount(expected));
    for (int top = 0; top < DibHeight(got); ++top)
        for (int x = 0; x < DibWidth(got); ++x)
            ASSERT_EQ(IndexAt(got, x, top), IndexAt(expected, x, top)) << "column " << x << ", row " << top;
}

// The colour table our reader gave, red, green, blue an entry.
std::vector<RgbColour> TableOf(const HDIB& image) {
    std::vector<RgbColour> table;
    const uint8_t* quad = image.Data() + DibHeaderSize(image);
    for (int i = 0; i < DibColourCount(image); ++i) table.push_back({quad[4 * i + 2], quad[4 * i + 1], quad[4 * i]});
    return table;
}

std::vector<RgbColour> TestTable(int bits) {
    std::vector<RgbColour> table;
    for (int i = 0; i < (1 << bits); ++i) table.push_back(TestColour(i));
    return table;
}

Bytes Slice(const Bytes& b, size_t from, size_t n) {
    return from + n <= b.size() ? Bytes(b.begin() + ptrdiff_t(from), b.begin() + ptrdiff_t(from + n)) : Bytes();
}

// Header and logical screen of a file of this size and depth, and its table of test colours.
Bytes ScreenAndTable(int width, int height, int bits) {
    Bytes b = {'G', 'I', 'F', '8', '9', 'a', uint8_t(width), uint8_t(width >> 8), uint8_t(height), uint8_t(height >> 8),
               uint8_t(bits == 1 ? 0x80 : bits == 4 ? 0xB3 : 0xF7), 0, 0};
    for (const RgbColour& c : TestTable(bits)) b.insert(b.end(), {c.red, c.green, c.blue});
    return b;
}

// Where the first image descriptor of a file starts: after the screen, its table and any extensions.
size_t DescriptorAt(const Bytes& file) {
    size_t at = 13 + (size_t(3) << ((file[10] & 7) + 1));
    while (at < file.size() && file[at] == 0x21) {
        at += 2;
        while (at < file.size() && file[at] != 0) at += file[at] + 1;
        ++at;
    }
    return at;
}

// The codes of an image data block as a reader sizes them: clear codes after the first, the widest
// code, and whether the end code is the last code of the data.
struct CodeWalk {
    int clears = 0;
    int widest = 0;
    bool endLast = false;
};

CodeWalk WalkCodes(const Bytes& file, size_t at) {
    const int size = file[at++];
    Bytes data;
    while (at < file.size() && file[at] != 0) {
        data.insert(data.end(), file.begin() + ptrdiff_t(at + 1), file.begin() + ptrdiff_t(at + 1 + file[at]));
        at += file[at] + 1;
    }
    const int clear = 1 << size;
    int width = size + 1, next = clear + 2;
    bool first = true;
    CodeWalk walk;
    for (size_t bit = 0; bit + size_t(width) <= 8 * data.size();) {
        int code = 0;
        for (int i = 0; i < width; ++i, ++bit) code |= (data[bit / 8] >> (bit % 8) & 1) << i;
        walk.widest = std::max(walk.widest, width);
        if (code == clear) {
            walk.clears += bit > size_t(size + 1);
            width = size + 1;
            next = clear + 2;
            first = true;
        } else if (code == clear + 1) {
            walk.endLast = 8 * data.size() - bit < 8;
            break;
        } else {
            // A reader adds a string from the second code after a clear on, and widens at 2^width.
            if (!first && next < 4096 && ++next == 1 << width && width < 12) ++width;
            first = false;
        }
    }
    return walk;
}

class RecordingSink : public ProgressSink {
public:
    void Progress(int direction, int percent) override { calls.push_back({direction, percent}); }
    std::vector<std::pair<int, int>> calls;
};

size_t Entries(const std::string& dir) {
    return size_t(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

// ----- the other readers --------------------------------------------------------------------------

bool HavePillow() { return std::system("/usr/bin/python3 -c 'import PIL' >/dev/null 2>&1") == 0; }
bool HaveImageMagick() {
    return std::system("command -v convert >/dev/null 2>&1 && command -v identify >/dev/null 2>&1") == 0;
}

// What Pillow sees in each file, by path: "frames loop transparency", then for each frame its size,
// duration, disposal and place. Each frame's pixels, as RGB, go to "<path>.<frame>.rgb".
std::map<std::string, std::string> PillowSees(const std::string& dir, const std::vector<std::string>& paths) {
    const std::string script = dir + "/pillow.py";
    std::ofstream(script) << "import sys\n"
                             "from PIL import Image\n"
                             "for path in sys.argv[1:]:\n"
                             "    im = Image.open(path)\n"
                             "    n = im.n_frames\n"
                             "    out = ['%d %s %s' % (n, im.info.get('loop'), im.info.get('transparency'))]\n"
                             "    for k in range(n):\n"
                             "        im.seek(k)\n"
                             "        rgb = im.convert('RGB')\n"
                             "        open('%s.%d.rgb' % (path, k), 'wb').write(rgb.tobytes())\n"
                             "        out.append('%dx%d %s %s %s' % (rgb.size[0], rgb.size[1],\n"
                             "            im.info.get('duration'), im.disposal_method, im.dispose_extent))\n"
                             "    print(path, ' | '.join(out))\n";
    std::string command = "/usr/bin/python3 " + script;
    for (const std::string& p : paths) command += " '" + p + "'";
    std::map<std::string, std::string> seen;
    std::istringstream lines(test::Shell(command));
    for (std::string line; std::getline(lines, line);) {
        const size_t space = line.find(' ');
        if (space != std::string::npos) seen[line.substr(0, space)] = line.substr(space + 1);
    }
    return seen;
}

// The pixels of every frame as ImageMagick decodes them, RGB, one frame after the other.
Bytes ImageMagickRgb(const std::string& path) {
    const std::string out = path + ".im.rgb";
    if (std::system(("convert '" + path + "' 'rgb:" + out + "' >/dev/null 2>&1").c_str()) != 0) return {};
    return test::ReadBytes(out);
}

// ===================================================================================== Exact bytes

// The screen's packed byte is 17 x depth + 111; the table has 2^depth entries; the minimum code size
// is the depth, at least 2. 259 x 2 puts a high byte into the width.
TEST(GifEncode, WritesScreenTableAndDescriptorForEachDepth) {
    for (const int bits : {1, 4, 8}) {
        SCOPED_TRACE(bits);
        const HDIB image = Indexed(259, 2, bits, [](int x, int) { return x & 1; });
        const Bytes file = GifEncode(image, nullptr, false, false, "");
        const Bytes head = ScreenAndTable(259, 2, bits);
        ASSERT_GT(file.size(), head.size() + 11);
        EXPECT_EQ(Slice(file, 0, head.size()), head);
        const Bytes descriptor = {0x2C, 0, 0, 0, 0, 0x03, 0x01, 0x02, 0x00, 0x00, uint8_t(std::max(bits, 2))};
        EXPECT_EQ(Slice(file, head.size(), 11), descriptor);
        EXPECT_EQ(Slice(file, file.size() - 5, 5), (Bytes{0x00, 0x21, 0xFE, 0x00, 0x3B}));
    }
}

// Two whole files worked out by hand.
//
// 6 x 1, 1 bit, pixels 1 0 1 0 1 0 (stored byte 0xA8): minimum code size 2, clear 4, end 5, first free
// code 6, codes of 3 bits. Clear; "1", "10" is new: code 1, "10" = 6; "0", "01" is new: code 0,
// "01" = 7; "1", "10" is known (6); "101" is new: code 6, and as the next free code is 8 = 2^3 the
// reader widens after it: "101" = 8 and the codes from here on take 4 bits; "1", "10" known (6);
// the end: code 6, end code 5. Codes 4 1 0 6 (3 bits) and 6 5 (4 bits), least significant bit first:
// 4 | 1 << 3 | 0 << 6 | 6 << 9 | 6 << 12 | 5 << 16 = 0x56C0C, bytes 0C 6C 05: data 02, one sub-block
// 03 0C 6C 05, then 00.
//
// 2 x 1, 4 bits, pixels 1 2 (stored byte 0x12, high nibble first): code size 4, clear 16, end 17,
// codes of 5 bits. Clear; "1", "12" is new: code 1, "12" = 18; the end: code 2 (next free 19, no
// widening), end 17. 16 | 1 << 5 | 2 << 10 | 17 << 15 = 0x088830, bytes 30 88 08.
TEST(GifEncode, WholeFilesWorkedOutByHand) {
    struct Case {
        int width, bits;
        std::vector<int> pixels;
        std::string comment;
        Bytes data;
    };
    const Case cases[] = {
        {6, 1, {1, 0, 1, 0, 1, 0}, "hi", {0x02, 0x03, 0x0C, 0x6C, 0x05, 0x00}},
        {2, 4, {1, 2}, "", {0x04, 0x03, 0x30, 0x88, 0x08, 0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        const HDIB image = Indexed(c.width, 1, c.bits, [&](int x, int) { return c.pixels[size_t(x)]; });
        Bytes expected = ScreenAndTable(c.width, 1, c.bits);
        expected.insert(expected.end(), {0x2C, 0, 0, 0, 0, uint8_t(c.width), 0, 1, 0, 0});
        expected.insert(expected.end(), c.data.begin(), c.data.end());
        expected.insert(expected.end(), {0x21, 0xFE});
        if (!c.comment.empty()) {
            expected.push_back(uint8_t(c.comment.size()));
            expected.insert(expected.end(), c.comment.begin(), c.comment.end());
        }
        expected.insert(expected.end(), {0x00, 0x3B});
        EXPECT_EQ(GifEncode(image, nullptr, false, false, c.comment), expected);
    }
}

// The comment extension holds one sub-block of at most 255 bytes; an empty comment is the bare
// extension.
TEST(GifEncode, CommentIsOneSubBlockOfAtMost255Bytes) {
    const HDIB image = Indexed(3, 2, 4, [](int x, int top) { return x + top; });
    const std::string text255(255, 'a'), text300 = std::string(255, 'b') + std::string(45, 'z');
    struct Case {
        std::string comment;
        Bytes tail;  // from the comment extension to the trailer
    };
    auto block = [](const std::string& text) {
        Bytes b = {0x21, 0xFE, uint8_t(text.size())};
        b.insert(b.end(), text.begin(), text.end());
        b.insert(b.end(), {0x00, 0x3B});
        return b;
    };
    const Case cases[] = {
        {"", {0x21, 0xFE, 0x00, 0x3B}},
        {"x", block("x")},
        {text255, block(text255)},
        {text300, block(text300.substr(0, 255))},
    };
    const size_t body = GifEncode(image, nullptr, false, false, "").size() - 4;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.comment.size());
        const Bytes file = GifEncode(image, nullptr, false, false, c.comment);
        ASSERT_EQ(file.size(), body + c.tail.size());
        EXPECT_EQ(Slice(file, body, c.tail.size()), c.tail);
    }
}

// ====================================================================================== Round trips

struct NoiseCase {
    const char* name;
    int width, height, bits;
    bool interlace;
    int clears;  // at least this many clear codes after the first
};

// Noise defeats the string table: 20 000 random 8-bit indices or 100 000 random 1-bit ones fill it
// (codes of 12 bits, then clears).
const NoiseCase kNoise[] = {
    {"noise8", 200, 100, 8, false, 1},
    {"noise1", 400, 250, 1, false, 2},
    {"noise4", 301, 97, 4, false, 1},
    {"noise8_interlaced", 123, 171, 8, true, 1},
};

TEST(GifEncode, NoiseFillsTheTableAndReadsBackExactly) {
    for (const NoiseCase& c : kNoise) {
        SCOPED_TRACE(c.name);
        const HDIB image = Noise(c.width, c.height, c.bits, 7u + unsigned(c.width));
        const Bytes file = GifEncode(image, nullptr, false, c.interlace, "");
        const size_t descriptor = DescriptorAt(file);
        EXPECT_EQ(file[descriptor + 9], c.interlace ? 0x40 : 0x00);
        const CodeWalk walk = WalkCodes(file, descriptor + 10);
        EXPECT_EQ(walk.widest, 12);
        EXPECT_GE(walk.clears, c.clears);
        EXPECT_TRUE(walk.endLast);

        LoadInfo info;
        const HDIB back = GifLoadMemory(file.data(), file.size(), &info);
        ExpectSameIndices(back, image);
        EXPECT_EQ(TableOf(back), TestTable(c.bits));
        EXPECT_EQ(info.interlaced, c.interlace);
    }
    // One colour: 4096 pixels go in strings of growing length, about 90 codes: no wider than the
    // first 9 bits, no clear.
    const HDIB flat = Indexed(4096, 1, 8, [](int, int) { return 9; });
    const Bytes file = GifEncode(flat, nullptr, false, false, "");
    const CodeWalk walk = WalkCodes(file, DescriptorAt(file) + 10);
    EXPECT_EQ(walk.widest, 9);
    EXPECT_EQ(walk.clears, 0);
    EXPECT_TRUE(walk.endLast);
    ExpectSameIndices(GifLoadMemory(file.data(), file.size(), nullptr), flat);
}

// Interlaced files hold the rows in four passes (every 8th row from 0, from 4, every 4th from 2,
// every 2nd from 1): heights around every pass boundary read back in place.
TEST(GifEncode, InterlacedRowsReadBackInPlace) {
    for (int height : {1, 2, 3, 4, 5, 6, 7, 8, 9, 61}) {
        SCOPED_TRACE(height);
        const HDIB image = Indexed(5, height, 8, [](int x, int top) { return top * 4 + x; });
        const Bytes file = GifEncode(image, nullptr, false, true, "");
        EXPECT_EQ(file[DescriptorAt(file) + 9], 0x40);
        ExpectSameIndices(GifLoadMemory(file.data(), file.size(), nullptr), image);
    }
}

TEST(GifEncode, TinyImagesReadBack) {
    for (const int bits : {1, 4, 8})
        for (const auto& [w, h] : {std::pair{1, 1}, std::pair{1, 7}, std::pair{33, 1}, std::pair{9, 3}}) {
            SCOPED_TRACE(std::to_string(bits) + " bits, " + std::to_string(w) + " x " + std::to_string(h));
            const HDIB image = Indexed(w, h, bits, [&](int x, int top) { return (x * 5 + top * 3 + 1) % (1 << bits); });
            const Bytes file = GifEncode(image, nullptr, false, false, "");
            ExpectSameIndices(GifLoadMemory(file.data(), file.size(), nullptr), image);
        }
}

// Every single-image case written to a file, read by Pillow and by ImageMagick.
TEST(GifSave, PillowAndImageMagickReadThePixels) {
    const bool pillow = HavePillow(), magick = HaveImageMagick();
    if (!pillow && !magick) GTEST_SKIP() << "neither Pillow nor ImageMagick";
    const std::string dir = test::TempDir();
    std::map<std::string, HDIB> written;
    for (const NoiseCase& c : kNoise)
        written[dir + "/" + c.name + ".gif"] = Noise(c.width, c.height, c.bits, 7u + unsigned(c.width));
    for (int height : {1, 2, 3, 4, 5, 6, 7, 8, 9, 61})
        written[dir + "/interlaced" + std::to_string(height) + ".gif"] =
            Indexed(5, height, 8, [](int x, int top) { return top * 4 + x; });
    written[dir + "/pattern1.gif"] = Indexed(4, 1, 1, [](int x, int) { return 1 - x % 2; });
    written[dir + "/nibbles.gif"] = Indexed(7, 3, 4, [](int x, int top) { return (x + 7 * top) % 16; });
    std::vector<std::string> paths;
    for (const auto& [path, image] : written) {
        const bool interlace = path.find("interlaced") != std::string::npos;
        ASSERT_TRUE(GifSave(path, image, nullptr, false, interlace, "note"));
        paths.push_back(path);
    }
    std::map<std::string, std::string> seen;
    if (pillow) seen = PillowSees(dir, paths);
    for (const auto& [path, image] : written) {
        SCOPED_TRACE(path);
        const std::string size = std::to_string(DibWidth(image)) + "x" + std::to_string(DibHeight(image));
        if (pillow) {
            ASSERT_EQ(seen.count(path), 1u);
            EXPECT_EQ(seen.at(path), "1 None None | " + size + " None 0 (0, 0, " + std::to_string(DibWidth(image)) +
                                         ", " + std::to_string(DibHeight(image)) + ")");
            EXPECT_EQ(test::ReadBytes(path + ".0.rgb"), ExpectedRgb(image)) << "Pillow";
        }
        if (magick) {
            EXPECT_EQ(ImageMagickRgb(path), ExpectedRgb(image)) << "ImageMagick";
        }
    }
}

// ================================================================================== Transparency

// The load record decides: only an image whose source had transparency gets the white entry, and
// only with the option is that entry written as transparent. Stale values in a record without
// transparency change nothing.
TEST(GifEncode, TransparencyFollowsTheImagesLoadRecord) {
    struct Case {
        const char* name;
        bool recorded;
        int index;
        RgbColour colour;
        bool option;
        int bits;
        int expected;  // the entry written white; -1 none
        bool control;  // a graphic control block with it as the transparent index
    };
    const RgbColour five = TestColour(5), absent{1, 2, 3};
    const Case cases[] = {
        {"index", true, 3, absent, true, 8, 3, true},
        {"colour when the index is 1000", true, 1000, five, true, 8, 5, true},
        {"colour when the index is past a 4-bit table", true, 20, five, true, 4, 5, true},
        {"colour not in the table", true, 1000, absent, true, 8, -1, false},
        {"recorded without the option", true, 3, absent, false, 8, 3, false},
        {"not recorded, stale index", false, 3, five, true, 8, -1, false},
    };
    const std::string dir = test::TempDir();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HDIB image = Indexed(6, 4, c.bits, [](int x, int top) { return x + top; });
        LoadInfo last;
        last.transparent = c.recorded;
        last.transparentIndex = c.index;
        last.transparentColour = c.colour;
        const Bytes file = GifEncode(image, &last, c.option, false, "");
        Bytes head = ScreenAndTable(6, 4, c.bits);
        if (c.expected >= 0) std::fill_n(head.begin() + 13 + 3 * c.expected, 3, 255);
        if (c.control) head.insert(head.end(), {0x21, 0xF9, 0x04, 0x01, 0x00, 0x00, uint8_t(c.expected), 0x00});
        head.push_back(0x2C);
        EXPECT_EQ(Slice(file, 0, head.size()), head);

        LoadInfo info;
        const HDIB back = GifLoadMemory(file.data(), file.size(), &info);
        ExpectSameIndices(back, image);
        EXPECT_EQ(info.transparent, c.control);
        if (c.control) {
            EXPECT_EQ(info.transparentIndex, c.expected);
        }
    }
    // No record: nothing whitened, nothing transparent.
    const HDIB image = Indexed(6, 4, 8, [](int x, int top) { return x + top; });
    const Bytes file = GifEncode(image, nullptr, true, false, "");
    EXPECT_EQ(Slice(file, 0, 13 + 768 + 1), [] { Bytes b = ScreenAndTable(6, 4, 8); b.push_back(0x2C); return b; }());

    if (!HavePillow()) GTEST_SKIP() << "no Pillow";
    LoadInfo last;
    last.transparent = true;
    last.transparentIndex = 3;
    ASSERT_TRUE(GifSave(dir + "/t.gif", image, &last, true, false, ""));
    const auto seen = PillowSees(dir, {dir + "/t.gif"});
    ASSERT_EQ(seen.count(dir + "/t.gif"), 1u);
    EXPECT_EQ(seen.at(dir + "/t.gif").substr(0, 8), "1 None 3");
}

// ===================================================================================== Animation

// The wiggle pair: NETSCAPE2.0 looping for ever, then each frame with a control block of disposal 2
// and the delay, at 0, 0 with its own size.
TEST(GifEncodeTwoFrames, WritesTheLoopAndBothFrames) {
    const HDIB left = Noise(640, 480, 8, 1), right = Noise(640, 480, 8, 2);
    const Bytes file = GifEncodeTwoFrames(left, right, 10, "pair");
    Bytes head = ScreenAndTable(640, 480, 8);
    const Bytes loop = {0x21, 0xFF, 0x0B, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0',
                        0x03, 0x01, 0x00, 0x00, 0x00};
    const Bytes frame = {0x21, 0xF9, 0x04, 0x08, 10, 0, 0, 0, 0x2C, 0, 0, 0, 0, 0x80, 0x02, 0xE0, 0x01, 0x00, 0x08};
    head.insert(head.end(), loop.begin(), loop.end());
    head.insert(head.end(), frame.begin(), frame.end());
    EXPECT_EQ(Slice(file, 0, head.size()), head);
    // The second frame's blocks follow the first frame's data.
    size_t at = head.size();
    while (file[at] != 0) at += file[at] + 1;
    EXPECT_EQ(Slice(file, at + 1, frame.size()), frame);
    const Bytes tail = {0x00, 0x21, 0xFE, 0x04, 'p', 'a', 'i', 'r', 0x00, 0x3B};
    EXPECT_EQ(Slice(file, file.size() - tail.size(), tail.size()), tail);

    HDIB first, second;
    ASSERT_EQ(GifLoadTwoFramesMemory(file.data(), file.size(), first, second, nullptr), 2);
    ExpectSameIndices(first, left);
    ExpectSameIndices(second, right);
    EXPECT_EQ(TableOf(second), TestTable(8));

    // 1 and 4 bits, both frames in the first image's table.
    for (const int bits : {1, 4}) {
        const HDIB a = Noise(31, 9, bits, 3), b = Noise(31, 9, bits, 4);
        const Bytes small = GifEncodeTwoFrames(a, b, 250, "");
        ASSERT_EQ(GifLoadTwoFramesMemory(small.data(), small.size(), first, second, nullptr), 2);
        ExpectSameIndices(first, a);
        ExpectSameIndices(second, b);
        EXPECT_EQ(Slice(small, 13 + (3 << bits) + 19 + 4, 2), (Bytes{250, 0}));
    }
}

TEST(GifSaveTwoFrames, PillowAndImageMagickSeeALoopingPair) {
    const bool pillow = HavePillow(), magick = HaveImageMagick();
    if (!pillow && !magick) GTEST_SKIP() << "neither Pillow nor ImageMagick";
    const std::string dir = test::TempDir(), path = dir + "/pair.gif";
    const HDIB left = Noise(640, 480, 8, 1), right = Noise(640, 480, 8, 2);
    ASSERT_TRUE(GifSaveTwoFrames(path, left, right, 10, "pair"));
    if (pillow) {
        const auto seen = PillowSees(dir, {path});
        ASSERT_EQ(seen.count(path), 1u);
        EXPECT_EQ(seen.at(path), "2 0 None | 640x480 100 2 (0, 0, 640, 480) | 640x480 100 2 (0, 0, 640, 480)");
        EXPECT_EQ(test::ReadBytes(path + ".0.rgb"), ExpectedRgb(left));
        EXPECT_EQ(test::ReadBytes(path + ".1.rgb"), ExpectedRgb(right));
    }
    if (magick) {
        EXPECT_EQ(test::Shell("identify -format '%n %W %H %X %Y %T %w %h|' '" + path + "'"),
                  "2 640 480 +0 +0 10 640 480|2 640 480 +0 +0 10 640 480|");
        Bytes both = ExpectedRgb(left);
        const Bytes second = ExpectedRgb(right);
        both.insert(both.end(), second.begin(), second.end());
        EXPECT_EQ(ImageMagickRgb(path), both);
    }
}

// ============================================================================ Refusals and files

TEST(GifEncode, RefusesOtherDepthsAndUnequalFrames) {
    const HDIB colour = test::MakeImage(4, 4, [](int x, int y) { return uint32_t(x * 40 + y); });
    const HDIB a = Noise(8, 6, 8, 1);
    EXPECT_TRUE(GifEncode(colour, nullptr, false, false, "").empty());
    EXPECT_TRUE(GifEncode(HDIB(), nullptr, false, false, "").empty());
    EXPECT_TRUE(GifEncodeTwoFrames(a, Noise(9, 6, 8, 2), 10, "").empty());
    EXPECT_TRUE(GifEncodeTwoFrames(a, Noise(8, 5, 8, 2), 10, "").empty());
    EXPECT_TRUE(GifEncodeTwoFrames(a, Noise(8, 6, 4, 2), 10, "").empty());
    EXPECT_TRUE(GifEncodeTwoFrames(a, colour, 10, "").empty());
    EXPECT_TRUE(GifEncodeTwoFrames(colour, colour, 10, "").empty());
    EXPECT_FALSE(GifEncodeTwoFrames(a, Noise(8, 6, 8, 2), 10, "").empty());
}

// Files are written beside the target and renamed over it: a refusal or a failure leaves an old file
// whole and nothing else behind; the file holds what the encoder gives.
TEST(GifSave, WritesTheEncodedBytesOrLeavesTheOldFileWhole) {
    const std::string dir = test::TempDir();
    const HDIB image = Noise(1200, 1000, 8, 5);  // more than a megabyte: written in pieces
    const HDIB left = Noise(64, 40, 4, 6), right = Noise(64, 40, 4, 7);
    const std::string one = dir + "/one.gif", two = dir + "/two.gif";
    ASSERT_TRUE(GifSave(one, image, nullptr, false, true, "c"));
    EXPECT_EQ(test::ReadBytes(one), GifEncode(image, nullptr, false, true, "c"));
    ASSERT_TRUE(GifSaveTwoFrames(two, left, right, 7, "d"));
    EXPECT_EQ(test::ReadBytes(two), GifEncodeTwoFrames(left, right, 7, "d"));
    EXPECT_EQ(Entries(dir), 2u);

    const Bytes oldOne = test::ReadBytes(one), oldTwo = test::ReadBytes(two);
    const HDIB colour = test::MakeImage(4, 4, [](int, int) { return 0u; });
    EXPECT_FALSE(GifSave(one, colour, nullptr, false, false, ""));
    EXPECT_FALSE(GifSaveTwoFrames(two, left, Noise(64, 41, 4, 7), 7, ""));
    {
        test::FileSizeLimit limit(4096);  // the disk "fills up" part-way through
        EXPECT_FALSE(GifSave(one, image, nullptr, false, false, ""));
        EXPECT_FALSE(GifSaveTwoFrames(two, image, image, 7, ""));
    }
    EXPECT_EQ(test::ReadBytes(one), oldOne);
    EXPECT_EQ(test::ReadBytes(two), oldTwo);
    EXPECT_EQ(Entries(dir), 2u);

    EXPECT_FALSE(GifSave(dir + "/no/such/folder/x.gif", left, nullptr, false, false, ""));
    EXPECT_FALSE(GifSaveTwoFrames(dir + "/no/such/folder/y.gif", left, right, 7, ""));
    EXPECT_FALSE(GifSave(dir + "/refused.gif", colour, nullptr, false, false, ""));
    EXPECT_EQ(Entries(dir), 2u);
}

// Saving reports each row written (both frames count for a pair); encoding in memory reports nothing.
TEST(GifSave, ReportsProgressPerRow) {
    const std::string dir = test::TempDir();
    RecordingSink sink;
    ProgressScope scope(&sink);
    const HDIB image = Noise(5, 4, 8, 1);
    ASSERT_TRUE(GifSave(dir + "/a.gif", image, nullptr, false, true, ""));
    const std::vector<std::pair<int, int>> quarters = {{kWriting, 25}, {kWriting, 50}, {kWriting, 75}, {kWriting, 100}};
    EXPECT_EQ(sink.calls, quarters);
    sink.calls.clear();
    ASSERT_TRUE(GifSaveTwoFrames(dir + "/b.gif", Noise(5, 2, 1, 1), Noise(5, 2, 1, 2), 10, ""));
    EXPECT_EQ(sink.calls, quarters);
    sink.calls.clear();
    EXPECT_FALSE(GifEncode(image, nullptr, false, false, "").empty());
    EXPECT_TRUE(sink.calls.empty());
}

}  // namespace
}  // namespace orv
