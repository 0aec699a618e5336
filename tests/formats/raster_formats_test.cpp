// The TIFF, PNG, GIF and TGA readers and writers. Files are made here: with libtiff and libpng for
// their formats, byte by byte for GIF and TGA and for damaged files. Writers are checked by reading
// their files back with our readers and with Pillow.
#include <gtest/gtest.h>
#include <png.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <tiffio.h>
#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <vector>

#include "formats/raster/gif_load.h"
#include "formats/raster/png_io.h"
#include "formats/raster/tga_io.h"
#include "formats/raster/tiff_io.h"
#include "base/progress.h"
#include "base/prompt.h"
#include "test_images.h"

namespace orv {
namespace {

using Bytes = std::vector<uint8_t>;
// Expected pixels, top row first, as 0xRRGGBB.
using Picture = std::vector<std::vector<uint32_t>>;
// Sample values of each row, top row first, all samples of a pixel together.
using Samples = std::vector<std::vector<uint32_t>>;

// The key colour that many cases pass as LoadOptions::keyColour; packed as 0xRRGGBB it is
// 0x010302, the value expected wherever a transparent table entry or a fully transparent pixel
// takes the key.
constexpr RgbColour kOverlayKey{1, 3, 2};

Bytes ReadFile(const std::string& path) { return test::ReadBytes(path); }

void WriteFile(const std::string& path, const Bytes& bytes) { test::WriteBytes(path, bytes); }

// The 24-bit pixels of any image (through its colour table), top row first.
Picture PixelsOf(const HDIB& image) {
    // Indexed images are first widened to 24 bits through their table, so pictures of any depth
    // compare with one another and with Pillow's RGB output; a 24-bit image is read in place
    // through the pointer, without a copy.
    HDIB expanded;
    const HDIB* full = &image;
    if (DibBitCount(image) != 24) {
        expanded = DibTo24Bit(image);
        full = &expanded;
    }
    Picture picture;
    // An empty image, or an empty result from DibTo24Bit, yields an empty picture, so
    // ExpectPicture then fails on the row count instead of reading pixels of nothing.
    if (!*full) return picture;
    const int h = DibHeight(*full);
    // DIB rows are stored bottom-up, so picture row top is read from row h - 1 - top: with h = 3,
    // picture row 0 comes from DIB row 2.
    for (int top = 0; top < h; ++top) {
        picture.emplace_back();
        for (int x = 0; x < DibWidth(*full); ++x) picture.back().push_back(test::PixelAt(*full, x, h - 1 - top));
    }
    return picture;
}

// The colour table of an indexed image as 0xRRGGBB.
std::vector<uint32_t> TableOf(const HDIB& image) {
    std::vector<uint32_t> table;
    // The colour table starts right after the kDibHeaderBytes header; each entry is four bytes in
    // blue, green, red order with the fourth left unread, so bytes 30 20 10 give 0x102030.
    const uint8_t* q = image.Data() + kDibHeaderBytes;
    for (int i = 0; i < DibColourCount(image); ++i)
        table.push_back(uint32_t(q[4 * i + 2]) << 16 | uint32_t(q[4 * i + 1]) << 8 | q[4 * i]);
    return table;
}

// The indices of an indexed image, top row first.
Samples IndicesOf(const HDIB& image) {
    Samples out;
    const int bits = DibBitCount(image);
    const int h = DibHeight(image);
    for (int top = 0; top < h; ++top) {
        const uint8_t* row = DibRow(image, h - 1 - top);
        out.emplace_back();
        for (int x = 0; x < DibWidth(image); ++x) {
            // Pixels are packed most significant bits first, and pixel x starts at bit x * bits of
            // the row. At 4 bits, x = 3 starts at bit 12, which is byte 1, and the shift 8 - 4 - 4
            // = 0 takes the low nibble; at 1 bit, x = 2 is byte 0 shifted right by 5. Only depths
            // that divide 8 fit this arithmetic, so callers pass indexed images only.
            const int bit = x * bits;
            out.back().push_back((row[bit / 8] >> (8 - bits - bit % 8)) & ((1 << bits) - 1));
        }
    }
    return out;
}

// The files as Pillow sees them (converted to RGB), by path; files Pillow cannot read are left out,
// and the map is empty when Pillow is missing.
std::map<std::string, Picture> PillowPictures(const std::vector<std::string>& paths) {
    std::map<std::string, Picture> pictures;
    // With no paths the interpreter is never started and the map stays empty.
    if (paths.empty()) return pictures;
    // The Python program prints one line per readable file: its path, width and height, then every
    // pixel in row-major order from the top row, as six hex digits. A file that raises on opening
    // or converting is skipped, so it is simply absent from the map.
    std::string command = "/usr/bin/python3 -c \""
                          "import sys\n"
                          "from PIL import Image\n"
                          "for f in sys.argv[1:]:\n"
                          "    try:\n"
                          "        im = Image.open(f).convert('RGB')\n"
                          "    except Exception:\n"
                          "        continue\n"
                          "    print(f, im.size[0], im.size[1], *['%06x' % (r << 16 | g << 8 | b) for r, g, b in im.getdata()])\n"
                          "\"";
    // Each path is appended inside single quotes so that the shell passes it as one argument.
    for (const std::string& p : paths) command += " '" + p + "'";
    std::istringstream lines(test::Shell(command));
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream in(line);
        std::string path;
        int w = 0, h = 0;
        // A line that does not begin with a path and two numbers is ignored, so stray output adds
        // no entry.
        if (!(in >> path >> w >> h)) continue;
        // The picture is sized from the printed width and height and filled in the order getdata
        // prints, row by row from the top: a 4 x 3 file fills three rows of four values.
        Picture picture(static_cast<size_t>(h), std::vector<uint32_t>(static_cast<size_t>(w)));
        for (auto& row : picture)
            for (auto& px : row) {
                std::string hex;
                in >> hex;
                px = uint32_t(std::stoul(hex, nullptr, 16));
            }
        // Keyed by the path exactly as it was passed in, so callers must look up the same strings
        // they gave.
        pictures[path] = picture;
    }
    return pictures;
}

// The exit status is 0 only when the interpreter runs and can import PIL; its error output is
// discarded.
bool HavePillow() { return std::system("/usr/bin/python3 -c 'import PIL' 2>/dev/null") == 0; }

void ExpectPicture(const Picture& got, const Picture& expected, const std::string& what) {
    // An ASSERT inside a helper returns only from this function, so a size mismatch stops the
    // pixel comparison here while the calling test goes on with its next check.
    ASSERT_EQ(got.size(), expected.size()) << what;
    for (size_t y = 0; y < expected.size(); ++y) {
        ASSERT_EQ(got[y].size(), expected[y].size()) << what;
        for (size_t x = 0; x < expected[y].size(); ++x)
            EXPECT_EQ(got[y][x], expected[y][x]) << what << " at column " << x << ", row " << y << " from the top";
    }
}

// Every file written opens in Pillow with the pixels expected.
void ExpectPillowSees(const std::map<std::string, Picture>& written) {
    // Without Pillow the check is skipped with a printed note rather than a failure, so the suites
    // still run where Pillow is not installed.
    if (!HavePillow()) {
        std::printf("Pillow is missing: files not checked with it\n");
        return;
    }
    std::vector<std::string> paths;
    for (const auto& [path, picture] : written) paths.push_back(path);
    // One interpreter run reads every written path at once.
    const std::map<std::string, Picture> seen = PillowPictures(paths);
    for (const auto& [path, picture] : written) {
        const auto found = seen.find(path);
        // Every written file must come back from Pillow; an absent entry means Pillow raised on
        // it, which counts as a failure.
        if (found == seen.end()) {
            ADD_FAILURE() << "Pillow could not read " << path;
            continue;
        }
        ExpectPicture(found->second, picture, "Pillow on " + path);
    }
}

// Progress sink that keeps each (direction, percent) call in order, so tests can compare the whole
// sequence; four rows reported one by one give 25, 50, 75, 100.
class RecordingSink : public ProgressSink {
public:
    void Progress(int direction, int percent) override { calls.push_back({direction, percent}); }
    std::vector<std::pair<int, int>> calls;
};

using test::RecordingPrompt;

// Entries of a folder, temporary (dot) files included.
int Entries(const std::string& dir) {
    // Counts every entry except . and .., so a folder holding only the target gives 1, and any
    // temporary file a writer left behind raises the count.
    int n = 0;
    DIR* d = opendir(dir.c_str());
    while (dirent* e = readdir(d)) n += std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0;
    closedir(d);
    return n;
}

// ================================================================================================ TIFF

struct TiffFields {
    // The defaults describe a 5 x 3 uncompressed, little-endian, 8-bit grey image with one sample
    // per pixel, stored in strips.
    int width = 5;
    int height = 3;
    int bits = 8;
    int samples = 1;
    int photometric = PHOTOMETRIC_MINISBLACK;
    int compression = COMPRESSION_NONE;
    int predictor = 0;        // 0: no tag
    int planar = PLANARCONFIG_CONTIG;
    // With three rows and two rows per strip, the default file has two strips, of two rows and of
    // one row.
    int rowsPerStrip = 2;
    int extraSample = -1;     // the ExtraSamples value of the last sample, -1 for none
    bool bigEndian = false;
    int tile = 0;             // tile side, 0 for strips
    // A palette file needs 3 x 2^bits values here; MakeTiff splits the vector into thirds.
    std::vector<uint16_t> colourMap;  // red, green, blue entries one after the other
    // One entry per image row, top first, each holding width x samples values with a pixel's
    // samples together, as Grid builds them.
    Samples rows;
};

// Packs one row of samples as the file stores it (16-bit samples in the writer's byte order, which
// libtiff takes care of).
Bytes PackRow(const std::vector<uint32_t>& samples, int bits) {
    Bytes out;
    if (bits == 16) {
        for (uint32_t v : samples) {
            const uint16_t s = uint16_t(v);
            out.resize(out.size() + 2);
            std::memcpy(out.data() + out.size() - 2, &s, 2);
        }
        return out;
    }
    // Smaller samples are packed most significant bits first through an accumulator: each sample
    // is shifted in below the older bits, and whenever 8 or more bits are pending, the 8 just
    // above the n still pending are pushed. For bits 4 and samples {1, 2, 3}, 0x12 is pushed after
    // the second sample, then 0x123 leaves 4 pending bits that the tail step pads to 0x30. Bits
    // shifted past the accumulator's top are never read again.
    uint32_t acc = 0;
    int n = 0;
    for (uint32_t v : samples) {
        acc = acc << bits | v;
        n += bits;
        while (n >= 8) {
            n -= 8;
            out.push_back(uint8_t(acc >> n));
        }
    }
    // A partial last byte is padded with zero bits on its right, so each row ends on a byte
    // boundary as TIFF rows do.
    if (n) out.push_back(uint8_t(acc << (8 - n)));
    return out;
}

// Writes the TIFF with libtiff and returns its bytes.
Bytes MakeTiff(const TiffFields& s) {
    // The handler stays off for the rest of the process, not only for this file.
    TIFFSetWarningHandler(nullptr);  // libtiff's remarks on the legacy Deflate code and such
    // Every call writes the same file, so its bytes are read back before the next call overwrites
    // it.
    const std::string path = test::TempDir() + "/made.tif";
    // In libtiff's mode string, "b" asks for a big-endian file and "l" for a little-endian one.
    TIFF* t = TIFFOpen(path.c_str(), s.bigEndian ? "wb" : "wl");
    EXPECT_TRUE(t);
    // On a failed open the case gets no bytes, so its loads fail instead of the test stopping
    // here.
    if (!t) return {};
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, uint32_t(s.width));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, uint32_t(s.height));
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, uint16_t(s.bits));
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, uint16_t(s.samples));
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, uint16_t(s.photometric));
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, uint16_t(s.planar));
    TIFFSetField(t, TIFFTAG_COMPRESSION, uint16_t(s.compression));
    // The Predictor tag is written only when asked for, so predictor 0 means the tag is absent
    // rather than written as 1.
    if (s.predictor) TIFFSetField(t, TIFFTAG_PREDICTOR, uint16_t(s.predictor));
    // A single ExtraSamples value, which describes the last sample of each pixel.
    if (s.extraSample >= 0) {
        const uint16_t extra = uint16_t(s.extraSample);
        TIFFSetField(t, TIFFTAG_EXTRASAMPLES, uint16_t(1), &extra);
    }
    // Separated photometric is marked as CMYK ink through the InkSet tag.
    if (s.photometric == PHOTOMETRIC_SEPARATED) TIFFSetField(t, TIFFTAG_INKSET, INKSET_CMYK);
    if (!s.colourMap.empty()) {
        // The flat map is split into three equal parts for libtiff's red, green and blue pointers:
        // 768 values give 256 entries per channel.
        const size_t n = s.colourMap.size() / 3;
        std::vector<uint16_t> map = s.colourMap;
        TIFFSetField(t, TIFFTAG_COLORMAP, map.data(), map.data() + n, map.data() + 2 * n);
    }
    // Tiles are square, s.tile pixels a side, and samples are copied in whole bytes, so tiled
    // cases must use 8 or 16 bits: below 8 bits, bytes is 0 and the tile buffer would be empty.
    if (s.tile) {
        TIFFSetField(t, TIFFTAG_TILEWIDTH, uint32_t(s.tile));
        TIFFSetField(t, TIFFTAG_TILELENGTH, uint32_t(s.tile));
        const int spp = s.samples;
        const int bytes = s.bits / 8;
        std::vector<uint8_t> tile(size_t(s.tile * s.tile * spp * bytes));
        // Tiles are written left to right within each tile row, and tile rows from the top; 40 x
        // 20 with tiles of 16 makes three columns by two rows, six tiles.
        for (int ty = 0; ty < s.height; ty += s.tile)
            for (int tx = 0; tx < s.width; tx += s.tile) {
                // Zeroing each tile first leaves the part outside the image, such as columns 40 to
                // 47 of the third tile column, as zero padding.
                std::fill(tile.begin(), tile.end(), 0);
                for (int y = ty; y < std::min(s.height, ty + s.tile); ++y) {
                    const Bytes row = PackRow(s.rows[size_t(y)], s.bits);
                    // Each pixel's samples are copied from their offset in the packed row to their
                    // offset in the tile; both offsets count whole pixels of spp x bytes.
                    for (int x = tx; x < std::min(s.width, tx + s.tile); ++x)
                        std::memcpy(&tile[size_t(((y - ty) * s.tile + (x - tx)) * spp * bytes)],
                                    &row[size_t(x * spp * bytes)], size_t(spp * bytes));
                }
                TIFFWriteTile(t, tile.data(), uint32_t(tx), uint32_t(ty), 0, 0);
            }
    } else {
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, uint32_t(s.rowsPerStrip));
        if (s.planar == PLANARCONFIG_SEPARATE) {
            // With separate planes each sample has a plane of its own: every row of plane 0 is
            // written before plane 1, each row holding that one sample of every pixel.
            for (int plane = 0; plane < s.samples; ++plane)
                for (int y = 0; y < s.height; ++y) {
                    std::vector<uint32_t> one;
                    for (int x = 0; x < s.width; ++x) one.push_back(s.rows[size_t(y)][size_t(x * s.samples + plane)]);
                    Bytes row = PackRow(one, s.bits);
                    TIFFWriteScanline(t, row.data(), uint32_t(y), uint16_t(plane));
                }
        } else {
            for (int y = 0; y < s.height; ++y) {
                Bytes row = PackRow(s.rows[size_t(y)], s.bits);
                // Contiguous rows are written in order, and each write must report success.
                EXPECT_EQ(TIFFWriteScanline(t, row.data(), uint32_t(y), 0), 1);
            }
        }
    }
    // Closing flushes the directory, so the file is complete, and is read back, only after it.
    TIFFClose(t);
    return ReadFile(path);
}

// Builds the rows for TiffFields or PngFields: for each pixel x of row y, value(x, y, s) is called
// for each sample s in turn, so sample s of pixel x lands at index x * samples + s.
Samples Grid(int w, int h, int samples, const std::function<uint32_t(int x, int y, int s)>& value) {
    Samples rows(static_cast<size_t>(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int s = 0; s < samples; ++s) rows[size_t(y)].push_back(value(x, y, s));
    return rows;
}

// A TIFF put together field by field, for files libtiff would not write: the pixel data at offset 8,
// the directory after it.
struct RawTag {
    uint16_t code;
    uint16_t type;  // 3 short, 4 long
    std::vector<uint32_t> values;
};

// The file is little-endian ("II", version 42) with the pixel data at offset 8 and the directory
// after it.
Bytes BuildTiff(std::vector<RawTag> tags, const Bytes& data) {
    Bytes b(8 + data.size());
    b[0] = b[1] = 'I';
    b[2] = 42;
    std::copy(data.begin(), data.end(), b.begin() + 8);
    // The directory must start on a word boundary, so odd-sized data gets one pad byte: 15 bytes
    // of data make the file 23 bytes, padded to 24.
    if (b.size() % 2) b.push_back(0);
    // Directory entries must be in ascending tag order, which callers need not keep when they add
    // tags.
    std::sort(tags.begin(), tags.end(), [](const RawTag& a, const RawTag& c) { return a.code < c.code; });
    const size_t ifd = b.size();
    WriteLE32(b.data() + 4, uint32_t(ifd));
    // Values longer than 4 bytes go after the directory, which has a 2-byte count, 12 bytes per
    // entry and a 4-byte next-directory offset. With the directory at 24 and nine tags, the first
    // such value lands at 24 + 2 + 108 + 4 = 138.
    size_t overflow = ifd + 2 + 12 * tags.size() + 4;
    Bytes extra;
    b.resize(ifd + 2);
    WriteLE16(b.data() + ifd, uint16_t(tags.size()));
    for (const RawTag& t : tags) {
        Bytes packed;
        for (uint32_t v : t.values) {
            packed.resize(packed.size() + (t.type == 3 ? 2 : 4));
            if (t.type == 3) WriteLE16(packed.data() + packed.size() - 2, uint16_t(v));
            else WriteLE32(packed.data() + packed.size() - 4, v);
        }
        uint8_t entry[12] = {};
        WriteLE16(entry, t.code);
        WriteLE16(entry + 2, t.type);
        WriteLE32(entry + 4, uint32_t(t.values.size()));
        // Values of up to 4 bytes sit in the entry itself, left-justified; longer lists are stored
        // in extra, and the entry holds their offset.
        if (packed.size() <= 4) {
            std::memcpy(entry + 8, packed.data(), packed.size());
        } else {
            WriteLE32(entry + 8, uint32_t(overflow + extra.size()));
            extra.insert(extra.end(), packed.begin(), packed.end());
        }
        b.insert(b.end(), entry, entry + 12);
    }
    // A zero next-directory offset makes this the only directory; the long values follow it.
    b.insert(b.end(), 4, 0);
    b.insert(b.end(), extra.begin(), extra.end());
    return b;
}

// An 8-bit grey image of w x h whose pixel data is `data`, with the given extra or replaced tags.
Bytes RawGreyTiff(uint32_t w, uint32_t h, const Bytes& data, std::vector<RawTag> changes = {}) {
    // Standard tag codes: width, length, 8 bits per sample, compression 1 (none), photometric 1
    // (min-is-black), strip offset 8, one sample per pixel, the whole image as one strip, and the
    // strip's byte count.
    std::vector<RawTag> tags = {{256, 4, {w}}, {257, 4, {h}}, {258, 3, {8}}, {259, 3, {1}}, {262, 3, {1}},
                                {273, 4, {8}}, {277, 3, {1}}, {278, 4, {h}}, {279, 4, {uint32_t(data.size())}}};
    // A change replaces the tag with the same code, or is added when there is none, so a case can
    // spoil one field and keep all the others.
    for (const RawTag& c : changes) {
        auto same = std::find_if(tags.begin(), tags.end(), [&](const RawTag& t) { return t.code == c.code; });
        if (same != tags.end()) *same = c;
        else tags.push_back(c);
    }
    return BuildTiff(tags, data);
}

// Builds the expected picture from colour(x, y), with y counted from the top as PixelsOf counts
// it.
Picture PictureOf(int w, int h, const std::function<uint32_t(int x, int y)>& colour) {
    Picture p(static_cast<size_t>(h), std::vector<uint32_t>(static_cast<size_t>(w)));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) p[size_t(y)][size_t(x)] = colour(x, y);
    return p;
}

// Repeats an 8-bit level in all three channels: 0x11 gives 0x111111.
uint32_t Grey(uint32_t v) { return v * 0x010101; }

TEST(TiffLoadStrips, KeepsTheDepthOfEveryLayoutItCanCopy) {
    struct Case {
        const char* name;
        TiffFields fields;
        int bits;                      // depth of the image returned
        std::vector<uint32_t> table;   // the start of its colour table
        Picture expected;
    };
    std::vector<Case> cases;
    // The grey images hold x + 2y wrapped to the depth's range, so the 1-bit ones reduce to x % 2,
    // while at 4 and 8 bits the values stay below 9 and keep x + 2y as the level.
    const auto grey = [](int bits, int photometric) {
        TiffFields s;
        s.bits = bits;
        s.photometric = photometric;
        // top is the largest sample, 2^bits - 1, so 15 at 4 bits.
        const uint32_t top = (1u << bits) - 1;
        s.rows = Grid(5, 3, 1, [top](int x, int y, int) { return uint32_t(x + 2 * y) % (top + 1); });
        return s;
    };
    cases.push_back({"1-bit min-is-black", grey(1, PHOTOMETRIC_MINISBLACK), 1, {0x000000, 0xFFFFFF},
                     PictureOf(5, 3, [](int x, int) { return x % 2 ? 0xFFFFFFu : 0u; })});
    cases.push_back({"1-bit min-is-white", grey(1, PHOTOMETRIC_MINISWHITE), 1, {0xFFFFFF, 0x000000},
                     PictureOf(5, 3, [](int x, int) { return x % 2 ? 0u : 0xFFFFFFu; })});
    // A 4-bit level v becomes 17v in the table, so levels 0 to 15 span 0 to 255: level 2 is 0x22.
    cases.push_back({"4-bit min-is-black", grey(4, PHOTOMETRIC_MINISBLACK), 4, {0x000000, 0x111111, 0x222222},
                     PictureOf(5, 3, [](int x, int y) { return Grey(17 * uint32_t(x + 2 * y)); })});
    // Min-is-white turns each level v into 255 - 17v at 4 bits, so entry 2 is 0xDDDDDD, and the
    // pixel at x 1, y 1 (level 3) shows 0xCCCCCC.
    cases.push_back({"4-bit min-is-white", grey(4, PHOTOMETRIC_MINISWHITE), 4, {0xFFFFFF, 0xEEEEEE, 0xDDDDDD},
                     PictureOf(5, 3, [](int x, int y) { return Grey(255 - 17 * uint32_t(x + 2 * y)); })});
    cases.push_back({"8-bit min-is-black", grey(8, PHOTOMETRIC_MINISBLACK), 8, {0x000000, 0x010101},
                     PictureOf(5, 3, [](int x, int y) { return Grey(uint32_t(x + 2 * y)); })});
    cases.push_back({"8-bit min-is-white", grey(8, PHOTOMETRIC_MINISWHITE), 8, {0xFFFFFF, 0xFEFEFE},
                     PictureOf(5, 3, [](int x, int y) { return Grey(255 - uint32_t(x + 2 * y)); })});
    for (bool big : {false, true}) {
        // The high byte of each sample, whatever the file's byte order.
        TiffFields s;
        s.bits = 16;
        s.bigEndian = big;
        // Each sample's low byte is 0xFF, so a reader that rounded instead of taking the high byte
        // would show one more: 0x21FF at x 2, y 1 must read as 0x21.
        s.rows = Grid(5, 3, 1, [](int x, int y, int) { return uint32_t(0x1000 * x + 0x100 * y + 0xFF); });
        cases.push_back({big ? "16-bit grey, big-endian" : "16-bit grey, little-endian", s, 8, {0x000000, 0x010101},
                         PictureOf(5, 3, [](int x, int y) { return Grey(uint32_t(0x10 * x + y)); })});
    }
    {
        TiffFields s;  // a colour map of 8-bit values is taken as it is
        s.photometric = PHOTOMETRIC_PALETTE;
        s.colourMap.resize(3 * 256);
        for (int i = 0; i < 256; ++i) {
            s.colourMap[size_t(i)] = uint16_t(i);
            s.colourMap[size_t(256 + i)] = uint16_t(255 - i);
            s.colourMap[size_t(512 + i)] = 7;
        }
        // Indices 50y + x stay between 0 and 104; entry i is (i, 255 - i, 7), so entry 1 is
        // 0x01FE07.
        s.rows = Grid(5, 3, 1, [](int x, int y, int) { return uint32_t(50 * y + x); });
        cases.push_back({"8-bit palette, 8-bit map", s, 8, {0x00FF07, 0x01FE07},
                         PictureOf(5, 3, [](int x, int y) {
                             const uint32_t i = uint32_t(50 * y + x);
                             return i << 16 | (255 - i) << 8 | 7;
                         })});
    }
    {
        // A colour map of 16-bit values keeps the high bytes, whether it was written as v x 257 or as
        // v x 256.
        TiffFields s;
        s.photometric = PHOTOMETRIC_PALETTE;
        s.bits = 4;
        s.colourMap.resize(3 * 16);
        for (int i = 0; i < 16; ++i) {
            // Red entry 2 is 17 x 2 x 256 = 0x2200 and blue entry 2 is 32 x 257 = 0x2020; with
            // green 0xFFFF their high bytes give 0x22FF20, the third table entry expected.
            s.colourMap[size_t(i)] = uint16_t(17 * i * 256);
            s.colourMap[size_t(16 + i)] = 65535;
            s.colourMap[size_t(32 + i)] = uint16_t(16 * i * 257);
        }
        s.rows = Grid(5, 3, 1, [](int x, int y, int) { return uint32_t(x + 5 * y) % 16; });
        cases.push_back({"4-bit palette, 16-bit map", s, 4, {0x00FF00, 0x11FF10, 0x22FF20},
                         PictureOf(5, 3, [](int x, int y) {
                             const uint32_t i = uint32_t(x + 5 * y) % 16;
                             return (17 * i) << 16 | 0xFF00 | 16 * i;
                         })});
    }
    {
        TiffFields s;
        s.photometric = PHOTOMETRIC_PALETTE;
        s.bits = 1;
        // Red entries {65535, 0}, green {0, 65535}, blue {0, 0}: entry 0 is pure red, entry 1 pure
        // green, and only pixels on the diagonal x == y take index 1.
        s.colourMap = {65535, 0, 0, 65535, 0, 0};
        s.rows = Grid(5, 3, 1, [](int x, int y, int) { return uint32_t(x == y); });
        cases.push_back({"1-bit palette", s, 1, {0xFF0000, 0x00FF00},
                         PictureOf(5, 3, [](int x, int y) { return x == y ? 0x00FF00u : 0xFF0000u; })});
    }
    {
        TiffFields s;
        s.samples = 3;
        s.photometric = PHOTOMETRIC_RGB;
        s.rows = Grid(5, 3, 3, [](int x, int y, int c) { return uint32_t(c == 0 ? 40 * x : c == 1 ? 70 * y : 9); });
        cases.push_back({"RGB 8", s, 24, {},
                         PictureOf(5, 3, [](int x, int y) { return uint32_t(40 * x) << 16 | uint32_t(70 * y) << 8 | 9; })});
        s.bits = 16;
        // The high bytes of the 16-bit samples are 40x (from 0x2800x + 0xFF), 70y (from 0x4600y)
        // and 9 (from 0x0901), the same picture as in the 8-bit case.
        s.rows = Grid(5, 3, 3, [](int x, int y, int c) { return uint32_t(c == 0 ? 0x2800 * x + 0xFF : c == 1 ? 0x4600 * y : 0x0901); });
        cases.push_back({"RGB 16", s, 24, {},
                         PictureOf(5, 3, [](int x, int y) { return uint32_t(40 * x) << 16 | uint32_t(70 * y) << 8 | 9; })});
    }
    {
        TiffFields s;  // the fourth sample is dropped
        s.samples = 4;
        s.photometric = PHOTOMETRIC_RGB;
        s.extraSample = EXTRASAMPLE_UNASSALPHA;
        // The samples are red 200, green 10x, blue 20y and an alpha of 60x that the expected
        // colour ignores.
        s.rows = Grid(5, 3, 4, [](int x, int y, int c) { return uint32_t(c == 0 ? 200 : c == 1 ? 10 * x : c == 2 ? 20 * y : 60 * x); });
        cases.push_back({"RGBA 8", s, 24, {},
                         PictureOf(5, 3, [](int x, int y) { return 200u << 16 | uint32_t(10 * x) << 8 | uint32_t(20 * y); })});
    }
    {
        TiffFields s;  // red = (255 - C)(255 - K) / 255, likewise green from M and blue from Y
        s.width = 2;
        s.height = 1;
        s.samples = 4;
        s.photometric = PHOTOMETRIC_SEPARATED;
        s.rows = {{0, 100, 255, 0, 10, 20, 30, 128}};
        // Traced with truncation, the first pixel (0, 100, 255, 0) gives 255, 155, 0, which is
        // 0xFF9B00; the second (10, 20, 30, 128) gives 245 x 127 / 255 = 122, 235 x 127 / 255 =
        // 117 and 225 x 127 / 255 = 112, which is 0x7A7570.
        cases.push_back({"CMYK 8", s, 24, {}, {{0xFF9B00, 0x7A7570}}});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes file = MakeTiff(c.fields);
        const std::string path = test::TempDir() + "/case.tif";
        WriteFile(path, file);
        LoadInfo info;
        // A stale comment shows whether the reader clears the fields that the file does not set.
        info.comment = "stale";
        const HDIB image = TiffLoadStrips(path, &info);
        ASSERT_TRUE(image);
        EXPECT_EQ(DibBitCount(image), c.bits);
        EXPECT_EQ(ReadLE32(image.Data() + 24), 2834u);
        EXPECT_EQ(ReadLE32(image.Data() + 28), 2834u);
        // An indexed result must carry a full table of 2^bits entries; only the first entries,
        // those the case lists, are compared.
        if (c.bits <= 8) {
            const std::vector<uint32_t> table = TableOf(image);
            ASSERT_EQ(table.size(), size_t(1) << c.bits);
            for (size_t i = 0; i < c.table.size(); ++i) EXPECT_EQ(table[i], c.table[i]) << "entry " << i;
        }
        ExpectPicture(PixelsOf(image), c.expected, "strips");
        EXPECT_EQ(info.fileType, FileTypeCode::Tiff);
        EXPECT_EQ(info.sourceBits, c.bits);
        EXPECT_EQ(info.sourceWidth, c.fields.width);
        EXPECT_EQ(info.sourceHeight, c.fields.height);
        // None of these files carries a description, so the stale comment must come back empty.
        EXPECT_EQ(info.comment, "");
        // The same bytes from memory, and through the RGBA reader, give the same pixels.
        ExpectPicture(PixelsOf(TiffLoadMemory(file.data(), file.size(), nullptr)), c.expected, "memory");
        // libtiff's RGBA reader rounds 16-bit samples and premultiplies unassociated alpha.
        if (c.fields.bits != 16 && c.fields.extraSample < 0)
            ExpectPicture(PixelsOf(TiffLoadRgba(path, nullptr)), c.expected, "RGBA reader");
    }
}

TEST(TiffLoadStrips, EveryCodecGivesTheSamePixels) {
    struct Codec {
        const char* name;
        int compression;
        int predictor;
    };
    const Codec codecs[] = {{"none", COMPRESSION_NONE, 0},
                            {"LZW", COMPRESSION_LZW, 0},
                            {"LZW with predictor", COMPRESSION_LZW, PREDICTOR_HORIZONTAL},
                            {"Deflate", COMPRESSION_DEFLATE, 0},
                            {"Deflate with predictor", COMPRESSION_DEFLATE, PREDICTOR_HORIZONTAL},
                            {"PackBits", COMPRESSION_PACKBITS, 0}};
    TiffFields rgb;
    rgb.width = 37;
    rgb.height = 11;
    rgb.samples = 3;
    rgb.photometric = PHOTOMETRIC_RGB;
    rgb.rowsPerStrip = 4;  // three strips, the last one shorter
    // Samples 7x + 13y + 50c wrap at 256, so the horizontal predictor's differences wrap too.
    rgb.rows = Grid(37, 11, 3, [](int x, int y, int c) { return uint32_t((x * 7 + y * 13 + c * 50) % 256); });
    const Picture expected = PictureOf(37, 11, [](int x, int y) {
        return uint32_t((x * 7 + y * 13) % 256) << 16 | uint32_t((x * 7 + y * 13 + 50) % 256) << 8 |
               uint32_t((x * 7 + y * 13 + 100) % 256);
    });
    // Each codec reuses the same RGB fields and the same path; only compression and predictor
    // change.
    for (const Codec& codec : codecs) {
        SCOPED_TRACE(codec.name);
        TiffFields s = rgb;
        s.compression = codec.compression;
        s.predictor = codec.predictor;
        const Bytes file = MakeTiff(s);
        const std::string path = test::TempDir() + "/codec.tif";
        WriteFile(path, file);
        ExpectPicture(PixelsOf(TiffLoadStrips(path, nullptr)), expected, "strips");
    }
    // Bilevel codecs of their own.
    TiffFields fax;
    fax.width = 40;
    fax.height = 6;
    fax.bits = 1;
    fax.photometric = PHOTOMETRIC_MINISWHITE;
    // Stripes five pixels wide that shift by one stripe on each row; in min-is-white a sample of 1
    // is black, so the expected picture maps 1 to black and 0 to white.
    fax.rows = Grid(40, 6, 1, [](int x, int y, int) { return uint32_t((x / 5 + y) % 2); });
    // The CCITT codecs take bilevel data only, so they are tried on this 1-bit image alone, read
    // from memory.
    for (int compression : {COMPRESSION_CCITTRLE, COMPRESSION_CCITTFAX3}) {
        SCOPED_TRACE(compression);
        fax.compression = compression;
        const Bytes file = MakeTiff(fax);
        ExpectPicture(PixelsOf(TiffLoadMemory(file.data(), file.size(), nullptr)),
                      PictureOf(40, 6, [](int x, int y) { return (x / 5 + y) % 2 ? 0u : 0xFFFFFFu; }), "fax");
    }
}

TEST(TiffLoadStrips, LeavesOtherLayoutsToTheRgbaReader) {
    struct Case {
        const char* name;
        TiffFields fields;
        Picture expected;
    };
    std::vector<Case> cases;
    {
        TiffFields s;  // two samples: the strip reader would copy two bytes a pixel into one
        s.samples = 2;
        s.extraSample = EXTRASAMPLE_UNASSALPHA;
        s.rows = Grid(5, 3, 2, [](int x, int y, int c) { return uint32_t(c == 0 ? 50 * x + y : 255 - 40 * y); });
        cases.push_back({"grey and alpha, 8 bits", s, PictureOf(5, 3, [](int x, int y) { return Grey(uint32_t(50 * x + y)); })});
        s.bits = 16;
        // At 16 bits the grey sample is (50x + y) x 257, whose high byte is 50x + y, and alpha is
        // full; in both cases the expected grey is the first sample alone.
        s.rows = Grid(5, 3, 2, [](int x, int y, int c) { return uint32_t(c == 0 ? (50 * x + y) * 257 : 65535); });
        cases.push_back({"grey and alpha, 16 bits", s, PictureOf(5, 3, [](int x, int y) { return Grey(uint32_t(50 * x + y)); })});
    }
    {
        TiffFields s;
        s.bits = 2;
        s.rows = Grid(5, 3, 1, [](int x, int y, int) { return uint32_t(x + y) % 4; });
        // A 2-bit level v shows as 85v, so level 3 is 255.
        cases.push_back({"2-bit grey", s, PictureOf(5, 3, [](int x, int y) { return Grey(85 * uint32_t((x + y) % 4)); })});
    }
    {
        TiffFields s;
        s.samples = 4;
        s.bits = 16;
        s.photometric = PHOTOMETRIC_RGB;
        s.extraSample = EXTRASAMPLE_ASSOCALPHA;
        // Colour samples (60c + x + y) x 257 have the high byte 60c + x + y, and an alpha of 65535
        // leaves associated values unchanged.
        s.rows = Grid(5, 3, 4, [](int x, int y, int c) { return uint32_t(c == 3 ? 65535 : (c * 60 + x + y) * 257); });
        cases.push_back({"RGBA 16", s, PictureOf(5, 3, [](int x, int y) {
                             return uint32_t(x + y) << 16 | uint32_t(60 + x + y) << 8 | uint32_t(120 + x + y);
                         })});
    }
    {
        TiffFields s;
        s.samples = 3;
        s.photometric = PHOTOMETRIC_RGB;
        s.planar = PLANARCONFIG_SEPARATE;
        s.rows = Grid(5, 3, 3, [](int x, int y, int c) { return uint32_t(c * 80 + x * 3 + y); });
        cases.push_back({"RGB in separate planes", s, PictureOf(5, 3, [](int x, int y) {
                             const uint32_t v = uint32_t(x * 3 + y);
                             return v << 16 | (80 + v) << 8 | (160 + v);
                         })});
    }
    {
        TiffFields s;
        s.width = 40;
        s.height = 20;
        s.tile = 16;
        // Levels x * 6 + y stay below 256: the largest, at x 39 and y 19, is 253.
        s.rows = Grid(40, 20, 1, [](int x, int y, int) { return uint32_t(x * 6 + y); });
        cases.push_back({"tiles", s, PictureOf(40, 20, [](int x, int y) { return Grey(uint32_t(x * 6 + y)); })});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes file = MakeTiff(c.fields);
        const std::string path = test::TempDir() + "/case.tif";
        WriteFile(path, file);
        // The strip reader must refuse each of these layouts, and the RGBA reader must then give a
        // 24-bit image.
        EXPECT_FALSE(TiffLoadStrips(path, nullptr));
        LoadInfo info;
        const HDIB image = TiffLoadRgba(path, &info);
        ASSERT_TRUE(image);
        EXPECT_EQ(DibBitCount(image), 24);
        ExpectPicture(PixelsOf(image), c.expected, "RGBA reader");
        EXPECT_EQ(info.fileType, FileTypeCode::Tiff);
        // The RGBA reader reports 24 source bits, whatever the file's own depth.
        EXPECT_EQ(info.sourceBits, 24);
        ExpectPicture(PixelsOf(TiffLoadMemory(file.data(), file.size(), nullptr)), c.expected, "memory");
    }
}

TEST(TiffLoad, DamagedOrRefusedFilesGiveNothing) {
    // Fifteen bytes, one for each pixel of the 5 x 3 grey image.
    const Bytes pixels(15, 0x80);
    const std::string dir = test::TempDir();
    TiffFields lzw;
    lzw.width = 64;
    lzw.height = 16;
    lzw.compression = COMPRESSION_LZW;
    lzw.rowsPerStrip = 16;
    // One strip of 64 x 16 LZW data, large enough for the spoiling and cutting below to land in
    // the compressed stream.
    lzw.rows = Grid(64, 16, 1, [](int x, int y, int) { return uint32_t(x * y % 256); });
    const Bytes lzwFile = MakeTiff(lzw);
    // libtiff puts the directory after the strip: find the strip to spoil it.
    const uint32_t lzwStrip = 8;
    struct Case {
        const char* name;
        Bytes file;
    };
    // Among these cases, compression 6 is old-style JPEG; 40000 x 30000 is 1.2 x 10^9 pixels, past
    // 2^30; in "strip running past the end" the offset is taken from the unchanged file, whose
    // size the replacement tag does not alter, so the 15-byte strip starts 3 bytes before the end;
    // "not a TIFF" has version 43 where BuildTiff writes 42.
    std::vector<Case> cases = {
        {"old-style JPEG", RawGreyTiff(5, 3, pixels, {{259, 3, {6}}})},
        {"width 0", RawGreyTiff(0, 3, pixels)},
        {"width 65536", RawGreyTiff(65536, 1, Bytes(65536, 1))},
        {"65535 x 65535 claimed by a few bytes", RawGreyTiff(65535, 65535, pixels)},
        {"more than 2^30 pixels", RawGreyTiff(40000, 30000, pixels, {{278, 4, {1}}})},
        {"strip offset past the end", RawGreyTiff(5, 3, pixels, {{273, 4, {100000}}})},
        {"LZW strip longer than the file", RawGreyTiff(5, 3, pixels, {{259, 3, {5}}, {279, 4, {0x7FFFFFFF}}})},
        {"strip running past the end",
         RawGreyTiff(5, 3, pixels, {{273, 4, {uint32_t(RawGreyTiff(5, 3, pixels).size() - 3)}}})},
        {"3 bits per sample", RawGreyTiff(5, 3, pixels, {{258, 3, {3}}})},
        {"LZW garbage", RawGreyTiff(5, 3, Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0x12, 0x34, 0x56, 0x78, 0, 0, 0, 0, 9, 9, 9},
                                    {{259, 3, {5}}})},
        {"not a TIFF", Bytes{'I', 'I', 43, 0, 8, 0, 0, 0}},
        {"nothing", {}},
    };
    {
        TiffFields s;  // the strip reader would take a 16-bit index's high byte; libtiff's reader refuses it
        s.bits = 16;
        s.photometric = PHOTOMETRIC_PALETTE;
        s.width = 3;
        s.height = 1;
        // A 16-bit palette needs 65536 entries per channel.
        s.colourMap.assign(3 * 65536, 65535);
        s.rows = {{0, 1, 2}};
        cases.push_back({"16-bit palette", MakeTiff(s)});
    }
    {
        Bytes spoiled = lzwFile;
        // Forty bytes from offset 8 are replaced by their offset times 37, truncated to a byte.
        for (size_t i = lzwStrip; i < lzwStrip + 40; ++i) spoiled[i] = uint8_t(i * 37);
        cases.push_back({"LZW strip overwritten", spoiled});
    }
    // libtiff writes the strip first and the directory after it.
    const size_t directory = ReadLE32(lzwFile.data() + 4);
    // The cuts fall inside the header (4), right after it (8), in the data before the directory
    // (30 and directory / 2), and inside the directory (directory + 1 and + 40).
    for (size_t cut : {size_t(4), size_t(8), size_t(30), directory / 2, directory + 1, directory + 40}) {
        cases.push_back({"truncated", Bytes(lzwFile.begin(), lzwFile.begin() + long(cut))});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + std::string(" (") + std::to_string(c.file.size()) + " bytes)");
        LoadInfo info;
        // A non-zero sourceBits shows that a refused file resets it to 0, as it resets the file
        // type to None.
        info.sourceBits = 99;
        EXPECT_FALSE(TiffLoadMemory(c.file.data(), c.file.size(), &info));
        EXPECT_EQ(info.sourceBits, 0);
        EXPECT_EQ(info.fileType, FileTypeCode::None);
        // Each bad case is also written to disk and read through both file readers, which must
        // refuse it too.
        WriteFile(dir + "/bad.tif", c.file);
        EXPECT_FALSE(TiffLoadStrips(dir + "/bad.tif", nullptr));
        EXPECT_FALSE(TiffLoadRgba(dir + "/bad.tif", nullptr));
    }
    EXPECT_FALSE(TiffLoadStrips(dir + "/missing.tif", nullptr));
    // A directory given as the path must fail as well.
    EXPECT_FALSE(TiffLoadRgba(dir, nullptr));
    EXPECT_FALSE(TiffLoadMemory(nullptr, 0, nullptr));
}

TEST(TiffLoad, ReportsProgressPerStripAndPerRow) {
    TiffFields s;
    s.width = 4;
    s.height = 4;
    // One row per strip makes four strips and one progress call for each: 25, 50, 75, 100.
    s.rowsPerStrip = 1;
    s.rows = Grid(4, 4, 1, [](int x, int, int) { return uint32_t(x); });
    const Bytes file = MakeTiff(s);
    RecordingSink sink;
    ProgressScope scope(&sink);
    ASSERT_TRUE(TiffLoadMemory(file.data(), file.size(), nullptr));
    EXPECT_EQ(sink.calls, (std::vector<std::pair<int, int>>{{kReading, 25}, {kReading, 50}, {kReading, 75}, {kReading, 100}}));
    sink.calls.clear();
    s.samples = 2;  // to the RGBA reader: one call per row
    s.rows = Grid(4, 4, 2, [](int x, int, int) { return uint32_t(x); });
    const Bytes two = MakeTiff(s);
    ASSERT_TRUE(TiffLoadMemory(two.data(), two.size(), nullptr));
    // With four rows, the RGBA path's calls per row give the same four steps, in the reading
    // direction.
    EXPECT_EQ(sink.calls, (std::vector<std::pair<int, int>>{{kReading, 25}, {kReading, 50}, {kReading, 75}, {kReading, 100}}));
}

// Images of each depth the writers take, with known tables and pixels.
HDIB IndexedImage(int w, int h, int bits, const std::vector<uint32_t>& table, const std::function<int(int, int)>& index) {
    // Index bits are ORed into the rows, so any bits already set in a new image's rows would mix
    // with them.
    HDIB image = DibCreate(w, h, bits);
    uint8_t* q = image.Data() + kDibHeaderBytes;
    // Table entries are written blue, green, red, as TableOf reads them; the fourth byte of each
    // entry is left as DibCreate made it.
    for (size_t i = 0; i < table.size(); ++i) {
        q[4 * i] = uint8_t(table[i]);
        q[4 * i + 1] = uint8_t(table[i] >> 8);
        q[4 * i + 2] = uint8_t(table[i] >> 16);
    }
    for (int top = 0; top < h; ++top) {
        // Rows are counted from the top here, so index(x, top) lands in DIB row h - 1 - top.
        uint8_t* row = DibRow(image, h - 1 - top);
        for (int x = 0; x < w; ++x) {
            const int bit = x * bits;
            // Each index is shifted into place most significant bits first, as IndicesOf reads it:
            // at 4 bits, pixel 1 fills the low nibble of byte 0.
            row[bit / 8] |= uint8_t(index(x, top) << (8 - bits - bit % 8));
        }
    }
    return image;
}

struct WriterCase {
    std::string name;
    HDIB image;
};

std::vector<WriterCase> WriterImages() {
    std::vector<WriterCase> cases;
    // This first image's table is exactly black then white, the one case that TiffSave writes as
    // min-is-black.
    cases.push_back({"1-bit black and white", IndexedImage(13, 5, 1, {0x000000, 0xFFFFFF}, [](int x, int y) { return (x + y) % 3 == 0; })});
    cases.push_back({"1-bit coloured", IndexedImage(13, 5, 1, {0x204060, 0xF0E0D0}, [](int x, int y) { return (x * y) % 2; })});
    std::vector<uint32_t> sixteen;
    for (uint32_t i = 0; i < 16; ++i) sixteen.push_back(i * 0x100F07);
    cases.push_back({"4-bit", IndexedImage(11, 4, 4, sixteen, [](int x, int y) { return (x + 3 * y) % 16; })});
    std::vector<uint32_t> many;
    // The top 24 bits of each product serve as colour i, spreading 256 entries over the colour
    // range to test a full table.
    for (uint32_t i = 0; i < 256; ++i) many.push_back((i * 0x9E3779B1u) >> 8);
    cases.push_back({"8-bit", IndexedImage(9, 7, 8, many, [](int x, int y) { return (x * 29 + y * 31) % 256; })});
    cases.push_back({"24-bit", test::MakeImage(17, 6, [](int x, int y) { return test::Tag(1, x, y) ^ 0x5A3C00; })});
    return cases;
}

TEST(TiffSave, EveryDepthAndCodecReadsBackTheSame) {
    const std::string dir = test::TempDir();
    std::map<std::string, Picture> written;
    for (const WriterCase& c : WriterImages()) {
        // Kinds 0 to 3 are none, PackBits, Deflate and LZW, in the order of the codes array below;
        // kind 4 is checked to be refused at the end.
        for (int kind = 0; kind <= 3; ++kind) {
            SCOPED_TRACE(c.name + ", compression kind " + std::to_string(kind));
            // written.size() grows by one with each saved file, so each case gets its own name and
            // Pillow later sees all of them.
            const std::string path = dir + "/out" + std::to_string(written.size()) + ".tif";
            ASSERT_TRUE(TiffSave(c.image, path, kind));
            const HDIB back = TiffLoadStrips(path, nullptr);
            ASSERT_TRUE(back);
            const int bits = DibBitCount(c.image);
            EXPECT_EQ(DibBitCount(back), bits);
            if (bits <= 8) {
                // Indexed images must keep their indices and table exactly, not only the colours
                // they show.
                EXPECT_EQ(IndicesOf(back), IndicesOf(c.image));
                EXPECT_EQ(TableOf(back), TableOf(c.image));
            }
            const Picture expected = PixelsOf(c.image);
            ExpectPicture(PixelsOf(back), expected, "read back");

            // The tags as libtiff reads them.
            TIFF* t = TIFFOpen(path.c_str(), "r");
            ASSERT_TRUE(t);
            uint16_t compression = 0, photometric = 0, spp = 0, bps = 0, planar = 0, orientation = 0, predictor = 0;
            TIFFGetField(t, TIFFTAG_COMPRESSION, &compression);
            TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &photometric);
            TIFFGetField(t, TIFFTAG_SAMPLESPERPIXEL, &spp);
            TIFFGetField(t, TIFFTAG_BITSPERSAMPLE, &bps);
            TIFFGetField(t, TIFFTAG_PLANARCONFIG, &planar);
            TIFFGetField(t, TIFFTAG_ORIENTATION, &orientation);
            const bool hasPredictor = TIFFGetField(t, TIFFTAG_PREDICTOR, &predictor) == 1;
            const uint16_t codes[] = {COMPRESSION_NONE, COMPRESSION_PACKBITS, COMPRESSION_DEFLATE, COMPRESSION_LZW};
            EXPECT_EQ(compression, codes[kind]);
            // 24-bit images go out as three 8-bit samples, indexed ones as one sample of their own
            // depth.
            EXPECT_EQ(spp, bits == 24 ? 3 : 1);
            EXPECT_EQ(bps, bits == 24 ? 8 : bits);
            EXPECT_EQ(planar, PLANARCONFIG_CONTIG);
            EXPECT_EQ(orientation, ORIENTATION_TOPLEFT);
            // Only the 1-bit image whose table is black then white is written as min-is-black;
            // every other indexed image keeps a palette.
            const uint16_t wantPhotometric = bits == 24 ? PHOTOMETRIC_RGB
                                             : c.name == "1-bit black and white" ? PHOTOMETRIC_MINISBLACK
                                                                                   : PHOTOMETRIC_PALETTE;
            EXPECT_EQ(photometric, wantPhotometric);
            // Deflate and LZW files carry a Predictor tag, horizontal for 24-bit images and none
            // for indexed ones; PackBits and uncompressed files carry no tag at all.
            if (kind == 2 || kind == 3) {
                EXPECT_TRUE(hasPredictor);
                EXPECT_EQ(predictor, bits == 24 ? PREDICTOR_HORIZONTAL : PREDICTOR_NONE);
            } else {
                EXPECT_FALSE(hasPredictor);
            }
            if (photometric == PHOTOMETRIC_PALETTE) {
                uint16_t *r = nullptr, *g = nullptr, *b = nullptr;
                ASSERT_TRUE(TIFFGetField(t, TIFFTAG_COLORMAP, &r, &g, &b));
                const std::vector<uint32_t> table = TableOf(c.image);
                for (size_t i = 0; i < table.size(); ++i) {
                    // Each 8-bit channel is widened by 257, so high and low bytes match: 0x20
                    // becomes 0x2020.
                    EXPECT_EQ(r[i], (table[i] >> 16) * 257);
                    EXPECT_EQ(g[i], (table[i] >> 8 & 255) * 257);
                    EXPECT_EQ(b[i], (table[i] & 255) * 257);
                }
            }
            TIFFClose(t);
            written[path] = expected;
        }
    }
    ExpectPillowSees(written);
    // Kind 4 lies past the four known codecs and must be refused, as must an empty image.
    EXPECT_FALSE(TiffSave(WriterImages()[0].image, dir + "/bad-kind.tif", 4));
    EXPECT_FALSE(TiffSave(HDIB(), dir + "/empty.tif", 0));
}

TEST(TiffSave, ReportsProgressPerRow) {
    const std::string dir = test::TempDir();
    const HDIB image = test::MakeImage(8, 4, [](int x, int) { return uint32_t(x); });
    RecordingSink sink;
    ProgressScope scope(&sink);
    // Kind 3 (LZW) on four rows gives one writing call per row.
    ASSERT_TRUE(TiffSave(image, dir + "/p.tif", 3));
    EXPECT_EQ(sink.calls, (std::vector<std::pair<int, int>>{{kWriting, 25}, {kWriting, 50}, {kWriting, 75}, {kWriting, 100}}));
}

// ================================================================================================ PNG

struct PngFields {
    int width = 5;
    int height = 3;
    int depth = 8;
    int colourType = PNG_COLOR_TYPE_RGB;
    bool interlaced = false;
    std::vector<RgbColour> palette;
    std::vector<uint8_t> alphas;           // tRNS of a palette file
    // libpng's png_color_16 holds index, red, green, blue and grey in that order, so {0, 100, 0,
    // 0, 0} keys red 100 and {0, 0, 0, 0, 60} keys grey 60.
    std::optional<png_color_16> key;       // tRNS of a grey or RGB file
    double gamma = 0;                      // gAMA, 0 for none
    Samples rows;                          // samples, all of a pixel together
};

// libpng's write callback: the io pointer set by png_set_write_fn is the output vector, and each
// piece of output is appended to it.
void AppendToBytes(png_structp png, png_bytep data, size_t n) {
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + n);
}

// Written by libpng. Rows are packed here: most significant bits first, 16-bit samples big-endian.
Bytes MakePng(const PngFields& s) {
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // Rows are all packed before any pointer is taken, so growing packed cannot move the buffers
    // that the pointers refer to.
    std::vector<Bytes> packed;
    for (const auto& row : s.rows) {
        if (s.depth == 16) {
            Bytes b;
            for (uint32_t v : row) {
                b.push_back(uint8_t(v >> 8));
                b.push_back(uint8_t(v));
            }
            packed.push_back(b);
        } else {
            // Below 16 bits rows are packed as PackRow does, most significant bits first, the
            // order PNG uses.
            packed.push_back(PackRow(row, s.depth));
        }
    }
    std::vector<png_bytep> pointers;
    for (Bytes& b : packed) pointers.push_back(b.data());
    // libpng jumps back here on any error after this point; the case is then failed and gets no
    // bytes.
    if (setjmp(png_jmpbuf(png))) {
        ADD_FAILURE() << "libpng refused the test file";
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, AppendToBytes, nullptr);
    png_set_check_for_invalid_index(png, 0);  // files with indices past the palette are wanted too
    png_set_IHDR(png, info, png_uint_32(s.width), png_uint_32(s.height), s.depth, s.colourType,
                 s.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!s.palette.empty()) {
        std::vector<png_color> colours;
        for (RgbColour c : s.palette) colours.push_back({c.red, c.green, c.blue});
        png_set_PLTE(png, info, colours.data(), int(colours.size()));
    }
    // One tRNS chunk carries either the per-entry alphas of a palette file or the key colour of a
    // grey or RGB file.
    if (!s.alphas.empty() || s.key) {
        png_color_16 key = s.key.value_or(png_color_16{});
        png_set_tRNS(png, info, s.alphas.empty() ? nullptr : s.alphas.data(), int(s.alphas.size()),
                     s.key ? &key : nullptr);
    }
    // gAMA is written only for a positive gamma.
    if (s.gamma > 0) png_set_gAMA(png, info, s.gamma);
    png_write_info(png, info);
    // png_write_image writes every row and, for an interlaced file, makes the Adam7 passes itself
    // from the full rows.
    png_write_image(png, pointers.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

// The chunks of a PNG file in order: type and body.
std::vector<std::pair<std::string, Bytes>> Chunks(const Bytes& file) {
    std::vector<std::pair<std::string, Bytes>> chunks;
    // Chunks start after the 8-byte signature; each has a 4-byte big-endian length, a 4-byte type,
    // the body and a 4-byte check sum, so it takes 12 + length bytes.
    size_t at = 8;
    while (at + 12 <= file.size()) {
        const size_t length = size_t(file[at]) << 24 | size_t(file[at + 1]) << 16 | size_t(file[at + 2]) << 8 | file[at + 3];
        // A chunk running past the end stops the walk; check sums are not verified here.
        if (at + 12 + length > file.size()) break;
        chunks.push_back({std::string(file.begin() + long(at) + 4, file.begin() + long(at) + 8),
                          Bytes(file.begin() + long(at) + 8, file.begin() + long(at + 8 + length))});
        at += 12 + length;
    }
    return chunks;
}

std::optional<Bytes> ChunkBody(const Bytes& file, const std::string& type) {
    // The first chunk of the type wins; later ones of that type are never looked at.
    for (const auto& [t, body] : Chunks(file))
        if (t == type) return body;
    return std::nullopt;
}

std::vector<RgbColour> GreyPalette(int n) {
    std::vector<RgbColour> p;
    // Entry i is (7i, 200 - 3i, 13i), so entry 1 is 0x07C50D.
    for (int i = 0; i < n; ++i) p.push_back({uint8_t(i * 7), uint8_t(200 - i * 3), uint8_t(i * 13)});
    return p;
}

TEST(PngLoad, PaletteAndGreyFilesKeepAColourTable) {
    struct Case {
        const char* name;
        PngFields fields;
        int bits;
        std::vector<uint32_t> table;  // the start of the colour table
        Picture expected;
    };
    std::vector<Case> cases;
    // The images hold x + 3y wrapped to the depth's range, 7 x 3 by default.
    const auto indexed = [](int colourType, int depth, std::vector<RgbColour> palette, int w = 7, int h = 3) {
        PngFields s;
        s.width = w;
        s.height = h;
        s.colourType = colourType;
        s.depth = depth;
        s.palette = std::move(palette);
        const uint32_t levels = depth == 16 ? 65536 : 1u << depth;
        s.rows = Grid(w, h, 1, [levels](int x, int y, int) { return uint32_t(x + 3 * y) % levels; });
        return s;
    };
    const std::vector<RgbColour> two = {{10, 20, 30}, {200, 100, 50}};
    cases.push_back({"1-bit palette", indexed(PNG_COLOR_TYPE_PALETTE, 1, two), 1, {0x0A141E, 0xC86432},
                     PictureOf(7, 3, [](int x, int y) { return (x + 3 * y) % 2 ? 0xC86432u : 0x0A141Eu; })});
    const std::vector<RgbColour> four = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {9, 9, 9}};
    // A 2-bit palette file comes back as a 4-bit image whose 16 entries are the four from the file
    // followed by twelve black ones.
    cases.push_back({"2-bit palette", indexed(PNG_COLOR_TYPE_PALETTE, 2, four), 4,
                     {0xFF0000, 0x00FF00, 0x0000FF, 0x090909, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
                     PictureOf(7, 3, [](int x, int y) {
                         const uint32_t c[] = {0xFF0000, 0x00FF00, 0x0000FF, 0x090909};
                         return c[(x + 3 * y) % 4];
                     })});
    const std::vector<RgbColour> sixteen = GreyPalette(16);
    cases.push_back({"4-bit palette", indexed(PNG_COLOR_TYPE_PALETTE, 4, sixteen), 4, {0x00C800, 0x07C50D},
                     PictureOf(7, 3, [](int x, int y) {
                         const uint32_t i = uint32_t(x + 3 * y) % 16;
                         return (7 * i) << 16 | (200 - 3 * i) << 8 | 13 * i;
                     })});
    {
        // A palette of five colours: indices past it have black entries.
        PngFields s = indexed(PNG_COLOR_TYPE_PALETTE, 8, GreyPalette(5));
        // Indices reach 6 + 2 x 3 = 12, so most pixels of the lower rows point past the palette
        // and show black; MakePng lets such files through by switching off libpng's index check.
        cases.push_back({"8-bit palette of five colours", s, 8, {0x00C800, 0x07C50D, 0x0EC21A, 0x15BF27, 0x1CBC34, 0, 0},
                         PictureOf(7, 3, [](int x, int y) {
                             const uint32_t i = uint32_t(x + 3 * y);
                             return i < 5 ? (7 * i) << 16 | (200 - 3 * i) << 8 | 13 * i : 0u;
                         })});
    }
    cases.push_back({"1-bit grey", indexed(PNG_COLOR_TYPE_GRAY, 1, {}), 1, {0x000000, 0xFFFFFF},
                     PictureOf(7, 3, [](int x, int y) { return (x + 3 * y) % 2 ? 0xFFFFFFu : 0u; })});
    // 2-bit grey also becomes a 4-bit image: levels 0 to 3 are 85 apart, and entries from 4 on are
    // black.
    cases.push_back({"2-bit grey", indexed(PNG_COLOR_TYPE_GRAY, 2, {}), 4, {0x000000, 0x555555, 0xAAAAAA, 0xFFFFFF, 0},
                     PictureOf(7, 3, [](int x, int y) { return Grey(85 * uint32_t((x + 3 * y) % 4)); })});
    cases.push_back({"4-bit grey", indexed(PNG_COLOR_TYPE_GRAY, 4, {}), 4, {0x000000, 0x111111, 0x222222},
                     PictureOf(7, 3, [](int x, int y) { return Grey(17 * uint32_t((x + 3 * y) % 16)); })});
    cases.push_back({"8-bit grey", indexed(PNG_COLOR_TYPE_GRAY, 8, {}), 8, {0x000000, 0x010101, 0x020202},
                     PictureOf(7, 3, [](int x, int y) { return Grey(uint32_t(x + 3 * y)); })});
    {
        PngFields s = indexed(PNG_COLOR_TYPE_GRAY, 16, {});
        s.rows = Grid(7, 3, 1, [](int x, int y, int) { return uint32_t(0x1000 * x + 0x100 * y + 0xFF); });
        cases.push_back({"16-bit grey keeps the high byte", s, 8, {0x000000, 0x010101},
                         PictureOf(7, 3, [](int x, int y) { return Grey(uint32_t(0x10 * x + y)); })});
    }
    for (const Case& c : cases) {
        // Each case is read both plain and Adam7-interlaced; both must give the same pixels, and
        // info.interlaced must follow the file.
        for (bool interlaced : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (interlaced ? ", interlaced" : ""));
            PngFields fields = c.fields;
            fields.interlaced = interlaced;
            const Bytes file = MakePng(fields);
            LoadInfo info;
            const HDIB image = PngLoadMemory(file.data(), file.size(), &info);
            ASSERT_TRUE(image);
            ASSERT_EQ(DibBitCount(image), c.bits);
            const std::vector<uint32_t> table = TableOf(image);
            ASSERT_EQ(table.size(), size_t(1) << c.bits);
            for (size_t i = 0; i < c.table.size(); ++i) EXPECT_EQ(table[i], c.table[i]) << "entry " << i;
            ExpectPicture(PixelsOf(image), c.expected, "pixels");
            EXPECT_EQ(info.fileType, FileTypeCode::Png);
            EXPECT_EQ(info.sourceBits, c.bits);
            EXPECT_EQ(info.sourceWidth, fields.width);
            EXPECT_EQ(info.sourceHeight, fields.height);
            EXPECT_EQ(info.interlaced, interlaced);
            EXPECT_FALSE(info.transparent);
            // These files have no tRNS, so transparent stays false and the index is 1000, the
            // value that every case without transparency expects.
            EXPECT_EQ(info.transparentIndex, 1000);
        }
    }
}

TEST(PngLoad, PaletteAlphaIsCompositedIntoTheTable) {
    // Entry by entry: c a / 255 + (255 - a) key / 255, each quotient truncated on its own.
    PngFields s;
    s.width = 4;
    s.height = 1;
    s.colourType = PNG_COLOR_TYPE_PALETTE;
    s.depth = 2;
    s.palette = {{1, 200, 255}, {50, 60, 70}, {200, 200, 200}, {9, 9, 9}};
    s.alphas = {127, 0, 100};  // the fourth entry has no alpha: opaque
    s.rows = {{0, 1, 2, 3}};
    const Bytes file = MakePng(s);
    struct Keyed {
        RgbColour key;
        std::vector<uint32_t> table;
    };
    // Entry 0 over black: 200 x 127 / 255 = 99 (0x63) and 255 x 127 / 255 = 127 (0x7F), hence
    // 0x00637F. Over 1, 3, 2 the key's share 128k / 255 adds 1 to green and blue, giving 0x006480;
    // entry 2 adds 155k / 255 to 78 (0x4E), giving 0x4E4F4F. Entry 1 (alpha 0) becomes the key
    // itself, and entry 3 stays as it is.
    const Keyed keyed[] = {
        {{0, 0, 0}, {0x00637F, 0x000000, 0x4E4E4E, 0x090909}},
        {{1, 3, 2}, {0x006480, 0x010302, 0x4E4F4F, 0x090909}},
    };
    for (const Keyed& k : keyed) {
        LoadOptions options;
        options.keyColour = k.key;
        LoadInfo info;
        const HDIB image = PngLoadMemory(file.data(), file.size(), &info, options);
        ASSERT_TRUE(image);
        const std::vector<uint32_t> table = TableOf(image);
        for (size_t i = 0; i < 4; ++i) EXPECT_EQ(table[i], k.table[i]) << "entry " << i;
        // The first entry of alpha 0 is the transparent one, recorded with the file's colour.
        EXPECT_TRUE(info.transparent);
        EXPECT_EQ(info.transparentIndex, 1);
        EXPECT_EQ(info.transparentColour, (RgbColour{50, 60, 70}));
    }
}

TEST(PngLoad, TrueColourAndAlphaFiles) {
    struct Case {
        const char* name;
        PngFields fields;
        RgbColour key;
        Picture expected;
        bool transparent;
        RgbColour transparentColour;
    };
    std::vector<Case> cases;
    {
        PngFields s;
        s.rows = Grid(5, 3, 3, [](int x, int y, int c) { return uint32_t(c == 0 ? 50 * x : c == 1 ? 100 * y : 77); });
        cases.push_back({"RGB 8", s, {}, PictureOf(5, 3, [](int x, int y) { return uint32_t(50 * x) << 16 | uint32_t(100 * y) << 8 | 77; }),
                         false, {255, 255, 255}});
        s.depth = 16;
        s.rows = Grid(5, 3, 3, [](int x, int y, int c) { return uint32_t(c == 0 ? 0x3200 * x + 0xFF : c == 1 ? 0x6400 * y + 0x80 : 0x4D4D); });
        cases.push_back({"RGB 16 keeps the high bytes", s, {},
                         PictureOf(5, 3, [](int x, int y) { return uint32_t(50 * x) << 16 | uint32_t(100 * y) << 8 | 77; }),
                         false, {255, 255, 255}});
    }
    {
        // (a c + (255 - a) key + 128) / 255 per channel.
        PngFields s;
        s.width = 3;
        s.height = 1;
        s.colourType = PNG_COLOR_TYPE_RGBA;
        s.rows = {{1, 200, 255, 127, 10, 20, 30, 0, 10, 20, 30, 255}};
        // Pixel 0 (1, 200, 255 at alpha 127) over black: (127 + 128) / 255 = 1, (25400 + 128) /
        // 255 = 100, (32385 + 128) / 255 = 127, which is 0x01647F; over 1, 3, 2, green and blue
        // become 101 and 128, 0x016580. Alpha 0 shows the key, and alpha 255 the pixel's own
        // colour.
        cases.push_back({"RGBA 8 over black", s, {0, 0, 0}, {{0x01647F, 0x000000, 0x0A141E}}, false, {255, 255, 255}});
        cases.push_back({"RGBA 8 over the overlay key", s, kOverlayKey, {{0x016580, 0x010302, 0x0A141E}}, false, {255, 255, 255}});
        s.depth = 16;
        // These are the same pixels at 16 bits, with high bytes 1, 200, 255 and alpha 127; the
        // expected colours are the 8-bit case's, matching the samples' high bytes.
        s.rows = {{0x01FF, 0xC800, 0xFFFF, 0x7F00, 10, 20, 30, 0, 0x0A00, 0x1400, 0x1E00, 0xFFFF}};
        cases.push_back({"RGBA 16", s, kOverlayKey, {{0x016580, 0x010302, 0x0A141E}}, false, {255, 255, 255}});
    }
    {
        PngFields s;
        s.width = 3;
        s.height = 1;
        s.colourType = PNG_COLOR_TYPE_GRAY_ALPHA;
        // Grey 200 at alpha 100 over 1, 3, 2 gives (20000 + 155 + 128) / 255 = 79 for red and
        // (20000 + 465 + 128) / 255 = 80 for green, hence 0x4F5050.
        s.rows = {{200, 100, 200, 0, 200, 255}};
        cases.push_back({"grey and alpha", s, kOverlayKey, {{0x4F5050, 0x010302, 0xC8C8C8}}, false, {255, 255, 255}});
    }
    {
        // Pixels of the tRNS colour become the key colour.
        PngFields s;
        s.width = 3;
        s.height = 1;
        s.rows = {{100, 0, 0, 100, 0, 1, 100, 0, 0}};
        // This keys red 100, green 0, blue 0: the first and last pixels match and take the key,
        // while the middle one, with blue 1, stays.
        s.key = png_color_16{0, 100, 0, 0, 0};
        cases.push_back({"RGB with a colour key", s, kOverlayKey, {{0x010302, 0x640001, 0x010302}}, true, {100, 0, 0}});
        // At 16 bits the key is compared in full: a colour that differs in the low byte stays.
        s.depth = 16;
        s.rows = {{0x6400, 0, 0, 0x64FF, 0, 0, 0x6400, 0, 0}};
        s.key = png_color_16{0, 0x6400, 0, 0, 0};
        // The middle pixel differs from the key only in its low byte, so it is kept and shows its
        // high byte, 0x640000; the recorded transparent colour is the key's high bytes.
        cases.push_back({"RGB 16 with a colour key", s, kOverlayKey, {{0x010302, 0x640000, 0x010302}}, true, {100, 0, 0}});
    }
    for (const Case& c : cases) {
        for (bool interlaced : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (interlaced ? ", interlaced" : ""));
            PngFields fields = c.fields;
            fields.interlaced = interlaced;
            const Bytes file = MakePng(fields);
            LoadOptions options;
            options.keyColour = c.key;
            LoadInfo info;
            const HDIB image = PngLoadMemory(file.data(), file.size(), &info, options);
            ASSERT_TRUE(image);
            EXPECT_EQ(DibBitCount(image), 24);
            ExpectPicture(PixelsOf(image), c.expected, "pixels");
            EXPECT_EQ(info.sourceBits, 24);
            EXPECT_EQ(info.interlaced, interlaced);
            // Only the keyed cases report transparency; the alpha files do not, and their
            // transparent colour stays white.
            EXPECT_EQ(info.transparent, c.transparent);
            EXPECT_EQ(info.transparentColour, c.transparentColour);
        }
    }
}

TEST(PngLoad, AGreyKeyLevelIsOneTableEntry) {
    PngFields s;
    s.width = 4;
    s.height = 1;
    s.colourType = PNG_COLOR_TYPE_GRAY;
    // Level 60 matches the key and shows the key colour, while level 61 beside it keeps 0x3D3D3D.
    s.rows = {{0, 60, 61, 255}};
    s.key = png_color_16{0, 0, 0, 0, 60};
    const Bytes file = MakePng(s);
    LoadOptions options;
    options.keyColour = kOverlayKey;
    LoadInfo info;
    const HDIB image = PngLoadMemory(file.data(), file.size(), &info, options);
    ASSERT_TRUE(image);
    // The key level is one entry of the 8-bit grey table, so the image stays indexed and the
    // transparent index is the level itself.
    EXPECT_EQ(DibBitCount(image), 8);
    ExpectPicture(PixelsOf(image), {{0x000000, 0x010302, 0x3D3D3D, 0xFFFFFF}}, "pixels");
    EXPECT_TRUE(info.transparent);
    EXPECT_EQ(info.transparentIndex, 60);
    EXPECT_EQ(info.transparentColour, (RgbColour{60, 60, 60}));
}

TEST(PngLoad, AGammaChunkIsCorrectedForADisplayOfTwoPointTwo) {
    // libpng's table: 255 (v / 255)^(1 / (file gamma x 2.2)), rounded.
    const auto corrected = [](uint32_t v, double fileGamma) {
        return uint32_t(std::floor(255 * std::pow(v / 255.0, 1 / (fileGamma * 2.2)) + 0.5));
    };
    PngFields rgb;
    rgb.width = 4;
    rgb.height = 1;
    rgb.rows = {{0, 64, 128, 255, 255, 10, 200, 100, 1, 2, 3, 4}};
    PngFields palette;
    palette.width = 2;
    palette.height = 1;
    palette.colourType = PNG_COLOR_TYPE_PALETTE;
    palette.depth = 1;
    palette.palette = {{0, 64, 128}, {255, 10, 200}};
    palette.rows = {{0, 1}};
    for (double gamma : {1.0, 0.6}) {
        SCOPED_TRACE(gamma);
        rgb.gamma = palette.gamma = gamma;
        const auto colour = [&](uint32_t r, uint32_t g, uint32_t b) {
            return corrected(r, gamma) << 16 | corrected(g, gamma) << 8 | corrected(b, gamma);
        };
        const Bytes a = MakePng(rgb);
        ExpectPicture(PixelsOf(PngLoadMemory(a.data(), a.size(), nullptr)),
                      {{colour(0, 64, 128), colour(255, 255, 10), colour(200, 100, 1), colour(2, 3, 4)}}, "RGB");
        // A check of the formula: 255 x (128 / 255)^(1 / 2.2) is 186.4, and with file gamma 0.6
        // the exponent 1 / 1.32 gives 151.3.
        EXPECT_EQ(corrected(128, gamma), gamma == 1.0 ? 186u : 151u);
        const Bytes b = MakePng(palette);
        // Palette files are corrected through their table entries, to the same values as RGB
        // pixels.
        ExpectPicture(PixelsOf(PngLoadMemory(b.data(), b.size(), nullptr)), {{colour(0, 64, 128), colour(255, 10, 200)}},
                      "palette");
    }
    // A file made for this display is left as it is.
    rgb.gamma = 1 / 2.2;
    const Bytes c = MakePng(rgb);
    // A file gamma of 1 / 2.2 makes the exponent 1, so every value comes back as written.
    ExpectPicture(PixelsOf(PngLoadMemory(c.data(), c.size(), nullptr)), {{0x004080, 0xFFFF0A, 0xC86401, 0x020304}}, "2.2");
}

// A chunk with its length and check sum.
Bytes PngChunk(const char* type, const Bytes& body) {
    Bytes c(8 + body.size());
    c[0] = uint8_t(body.size() >> 24);
    c[1] = uint8_t(body.size() >> 16);
    c[2] = uint8_t(body.size() >> 8);
    c[3] = uint8_t(body.size());
    std::memcpy(c.data() + 4, type, 4);
    std::copy(body.begin(), body.end(), c.begin() + 8);
    // The check sum covers the type and the body but not the length, as PNG defines it, and is
    // appended big-endian.
    const uLong crc = crc32(crc32(0, nullptr, 0), c.data() + 4, uInt(c.size() - 4));
    for (int shift : {24, 16, 8, 0}) c.push_back(uint8_t(crc >> shift));
    return c;
}

// A valid header claiming w x h (RGB of `depth` bits), followed by one small IDAT.
Bytes PngClaiming(uint32_t w, uint32_t h, uint8_t depth = 8) {
    Bytes f = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // IHDR body: width and height big-endian, the depth, colour type 2 (RGB), then zero
    // compression, filter and interlace methods.
    Bytes ihdr = {uint8_t(w >> 24), uint8_t(w >> 16), uint8_t(w >> 8), uint8_t(w), uint8_t(h >> 24), uint8_t(h >> 16),
                  uint8_t(h >> 8), uint8_t(h), depth, 2, 0, 0, 0};
    const Bytes header = PngChunk("IHDR", ihdr);
    f.insert(f.end(), header.begin(), header.end());
    // One short IDAT body, far less than most of the claimed sizes need.
    const Bytes data = PngChunk("IDAT", {0x78, 0x9C, 0x63, 0, 0, 0, 1, 0, 1});
    f.insert(f.end(), data.begin(), data.end());
    const Bytes end = PngChunk("IEND", {});
    f.insert(f.end(), end.begin(), end.end());
    return f;
}

TEST(PngLoad, DamagedFilesGiveNothing) {
    PngFields s;
    s.width = 40;
    s.height = 30;
    s.rows = Grid(40, 30, 3, [](int x, int y, int c) { return uint32_t((x * 31 + y * 17 + c * 90) % 256); });
    const Bytes good = MakePng(s);
    ASSERT_TRUE(PngLoadMemory(good.data(), good.size(), nullptr));
    // The signature's 8 bytes plus the IHDR chunk's 12 + 13 = 25.
    const size_t idat = 8 + 25;  // the IDAT chunk follows the header
    struct Case {
        std::string name;
        Bytes file;
    };
    // Among these cases, 40000 x 30000 is 1.2 x 10^9 pixels, past 2^30, and "not a PNG" starts
    // with a GIF signature.
    std::vector<Case> cases = {
        {"width 65536", PngClaiming(65536, 1)},
        {"65535 x 65535", PngClaiming(65535, 65535)},
        {"40000 x 30000: more than 2^30 pixels", PngClaiming(40000, 30000)},
        {"width 0", PngClaiming(0, 10)},
        {"too little data for the size", PngClaiming(100, 100)},
        {"not a PNG", Bytes{'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0}},
        // A fuzzer's find: an ancillary chunk whose length claims 1.9 GB (0x73737373) in an 87-byte file,
        // which libpng would allocate before finding the file short; refused at the chunk limit.
        {"chunk claiming 1.9 GB",
         Bytes{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 0x0D, 'I', 'H', 'D', 'R', 0, 0, 0, 2, 0, 0,
               0, 1, 8, 2, 0, 0, 0, 0x7B, 0x40, 0xE8, 0xDD, 0, 0, 0, 5, 'g', 'A', 'M', 'A', 0, 1, 0x86, 0xA0,
               0x30, 0xE8, 8, 0x1C, 0, 0, 0, 0, 0, 's', 's', 's', 's', 's', 's', 's', 's', 's', 's', 's', 's',
               's', 'P', 'L', 'T', 'E', 0, 0, 0, 0x32, 0x28, 0x1E, 'd', 'P', 0x3C, 0x96, 'x', 'Z', 0xC8, 0xA0,
               'x', 0x40}},
        {"nothing", {}},
    };
    // The cuts fall inside the signature (5), right after it (8), inside IHDR (20), just before
    // IDAT, inside its data, at half the file, and 13 bytes short, which drops the 12-byte IEND
    // and the last check-sum byte of the chunk before it.
    for (size_t cut : {size_t(5), size_t(8), size_t(20), idat, idat + 30, good.size() / 2, good.size() - 13}) {
        cases.push_back({"cut to " + std::to_string(cut) + " bytes", Bytes(good.begin(), good.begin() + long(cut))});
    }
    {
        Bytes crc = good;
        // Byte 20 lies in IHDR's body, which spans bytes 16 to 28.
        crc[20] ^= 1;  // inside the header, whose check sum no longer matches
        cases.push_back({"header check sum", crc});
        Bytes garbage = good;
        // The first 32 bytes of IDAT's body are overwritten.
        for (size_t i = idat + 8; i < idat + 40; ++i) garbage[i] = uint8_t(i * 53);
        // Keep the chunk's check sum right so that the damage reaches the decompressor.
        const size_t length = size_t(garbage[idat]) << 24 | size_t(garbage[idat + 1]) << 16 | size_t(garbage[idat + 2]) << 8 |
                              garbage[idat + 3];
        // The new sum covers the type and the body, starting 4 bytes into the chunk, and is
        // written big-endian just after the body.
        const uLong sum = crc32(crc32(0, nullptr, 0), garbage.data() + idat + 4, uInt(length + 4));
        for (int k = 0; k < 4; ++k) garbage[idat + 8 + length + size_t(k)] = uint8_t(sum >> (24 - 8 * k));
        cases.push_back({"compressed data garbage", garbage});
        // Depth 3 is not allowed for RGB.
        cases.push_back({"RGB of 3 bits", PngClaiming(2, 2, 3)});
    }
    const std::string dir = test::TempDir();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoadInfo info;
        // interlaced is set beforehand so that a refused file must be seen to clear it.
        info.interlaced = true;
        EXPECT_FALSE(PngLoadMemory(c.file.data(), c.file.size(), &info));
        EXPECT_FALSE(info.interlaced);
        EXPECT_EQ(info.fileType, FileTypeCode::None);
        WriteFile(dir + "/bad.png", c.file);
        EXPECT_FALSE(PngLoad(dir + "/bad.png", nullptr));
    }
    EXPECT_FALSE(PngLoad(dir + "/missing.png", nullptr));
    EXPECT_FALSE(PngLoad(dir, nullptr));
    EXPECT_FALSE(PngLoadMemory(nullptr, 0, nullptr));
}

TEST(PngSave, WritesTheChunksOfTheLastReadAndReadsBackTheSame) {
    const std::string dir = test::TempDir();
    // One record with nothing set, and one marked as if the last image read was transparent at
    // index 1 with colour 10, 20, 30, interlaced and commented; PngSave takes the record as the
    // chunks to write.
    LoadInfo plain;
    LoadInfo marked;
    marked.transparent = true;
    marked.transparentIndex = 1;
    marked.transparentColour = {10, 20, 30};
    marked.interlaced = true;
    marked.comment = "Paire gauche";
    std::map<std::string, Picture> written;
    for (const WriterCase& c : WriterImages()) {
        // Each image is saved with no previous record, with the plain one and with the marked one.
        for (const LoadInfo* last : {static_cast<const LoadInfo*>(nullptr), static_cast<const LoadInfo*>(&plain),
                                     static_cast<const LoadInfo*>(&marked)}) {
            SCOPED_TRACE(c.name + (last == &marked ? ", after a transparent interlaced image" : ""));
            const std::string path = dir + "/out" + std::to_string(written.size()) + ".png";
            ASSERT_TRUE(PngSave(path, c.image, last));
            const Bytes file = ReadFile(path);
            const int bits = DibBitCount(c.image);
            const bool palette = bits <= 8;

            const auto header = ChunkBody(file, "IHDR");
            ASSERT_TRUE(header);
            // In IHDR's body, byte 8 is the depth, byte 9 the colour type (3 palette, 2 RGB) and
            // byte 12 the interlace method.
            EXPECT_EQ((*header)[8], palette ? bits : 8);
            EXPECT_EQ((*header)[9], palette ? 3 : 2);
            EXPECT_EQ((*header)[12], last == &marked ? 1 : 0);
            const std::vector<uint32_t> table = TableOf(c.image);
            if (palette) {
                const auto plte = ChunkBody(file, "PLTE");
                ASSERT_TRUE(plte);
                // PLTE holds three bytes per table entry, red, green, blue.
                ASSERT_EQ(plte->size(), 3 * table.size());
                for (size_t i = 0; i < table.size(); ++i)
                    EXPECT_EQ(uint32_t((*plte)[3 * i]) << 16 | uint32_t((*plte)[3 * i + 1]) << 8 | (*plte)[3 * i + 2], table[i]);
            }
            const auto trns = ChunkBody(file, "tRNS");
            if (last == &marked) {
                ASSERT_TRUE(trns);
                if (palette) {
                    ASSERT_EQ(trns->size(), table.size());
                    // A palette tRNS has one alpha per entry, 0 for the transparent entry 1 and
                    // 255 for the rest; an RGB one holds the colour as three 16-bit big-endian
                    // values.
                    for (size_t i = 0; i < table.size(); ++i) EXPECT_EQ((*trns)[i], i == 1 ? 0 : 255);
                } else {
                    EXPECT_EQ(*trns, (Bytes{0, 10, 0, 20, 0, 30}));
                }
            } else {
                EXPECT_FALSE(trns);
            }
            // White background: for a palette file, the entry nearest to white.
            const auto background = ChunkBody(file, "bKGD");
            ASSERT_TRUE(background);
            if (palette) {
                ASSERT_EQ(background->size(), 1u);
                // "Nearest to white" is checked as the largest red + green + blue sum in the
                // table; ties are allowed.
                const uint32_t chosen = table[(*background)[0]];
                for (uint32_t entry : table)
                    EXPECT_LE((entry >> 16) + (entry >> 8 & 255) + (entry & 255), (chosen >> 16) + (chosen >> 8 & 255) + (chosen & 255));
            } else {
                // The RGB background is 255 in each 16-bit channel.
                EXPECT_EQ(*background, (Bytes{0, 255, 0, 255, 0, 255}));
            }
            const auto time = ChunkBody(file, "tIME");
            ASSERT_TRUE(time);
            // tIME begins with the year as a big-endian 16-bit value.
            EXPECT_GE(int((*time)[0]) << 8 | (*time)[1], 2024);
            const auto text = ChunkBody(file, "tEXt");
            if (last == &marked) {
                ASSERT_TRUE(text);
                // The tEXt body is the keyword "Title", a NUL, then the comment: 18 bytes in all.
                EXPECT_EQ(std::string(text->begin(), text->end()), std::string("Title\0Paire gauche", 18));
            } else {
                EXPECT_FALSE(text);
            }

            // Read back with the transparency it was given.
            LoadInfo info;
            // Reading back over kOverlayKey makes a transparent entry show 0x010302.
            const HDIB back = PngLoad(path, &info, LoadOptions{kOverlayKey});
            ASSERT_TRUE(back);
            EXPECT_EQ(DibBitCount(back), bits);
            EXPECT_EQ(info.interlaced, last == &marked);
            const Picture expected = PixelsOf(c.image);
            EXPECT_EQ(info.transparent, last == &marked);
            if (palette) {
                // The transparent entry comes back as the key colour, the others as they were.
                std::vector<uint32_t> keyed = table;
                if (last == &marked) keyed[1] = 0x010302;
                EXPECT_EQ(TableOf(back), keyed);
                EXPECT_EQ(IndicesOf(back), IndicesOf(c.image));
                EXPECT_EQ(info.transparentIndex, last == &marked ? 1 : 1000);
            } else {
                ExpectPicture(PixelsOf(back), expected, "read back");  // no pixel has the key colour
            }
            written[path] = expected;
        }
    }
    ExpectPillowSees(written);
    EXPECT_FALSE(PngSave(dir + "/empty.png", HDIB()));
}

TEST(PngSave, ReportsProgressPerRowUnlessInterlaced) {
    const std::string dir = test::TempDir();
    const HDIB image = test::MakeImage(8, 4, [](int x, int) { return uint32_t(x); });
    RecordingSink sink;
    ProgressScope scope(&sink);
    ASSERT_TRUE(PngSave(dir + "/p.png", image));
    // Four rows written plainly give one call per row.
    EXPECT_EQ(sink.calls, (std::vector<std::pair<int, int>>{{kWriting, 25}, {kWriting, 50}, {kWriting, 75}, {kWriting, 100}}));
    sink.calls.clear();
    LoadInfo interlaced;
    interlaced.interlaced = true;
    ASSERT_TRUE(PngSave(dir + "/i.png", image, &interlaced));
    // An interlaced write reports no progress at all.
    EXPECT_TRUE(sink.calls.empty());
}

// ================================================================================================ GIF

// Codes packed least significant bit first, as GIF wants them.
class BitWriter {
public:
    // Each code is ORed in above the bits still pending, and whole bytes leave from the low end,
    // so codes come out least significant bit first. Put(4, 3) then Put(1, 3) leaves 0b001100
    // pending, which Finish writes as 0x0C.
    void Put(int code, int width) {
        acc_ |= uint32_t(code) << count_;
        count_ += width;
        while (count_ >= 8) {
            bytes.push_back(uint8_t(acc_));
            acc_ >>= 8;
            count_ -= 8;
        }
    }
    // A partial last byte is written as it stands, high bits zero; acc and count are reset but
    // bytes is kept, so a further Put adds to the same output.
    Bytes Finish() {
        if (count_ > 0) bytes.push_back(uint8_t(acc_));
        count_ = 0;
        acc_ = 0;
        return bytes;
    }
    Bytes bytes;

private:
    uint32_t acc_ = 0;
    int count_ = 0;
};

// A plain LZW encoder: a clear code first and, with `resetWhenFull`, whenever the dictionary is full
// (without it, the codes go on at 12 bits with the dictionary as it is).
Bytes Lzw(const std::vector<int>& pixels, int minCodeSize, bool resetWhenFull = true) {
    // For code size 2: clear is 4, end is 5, the first free code is 6, and codes start 3 bits
    // wide.
    const int clear = 1 << minCodeSize;
    const int end = clear + 1;
    // Maps (prefix code, next pixel) to the code of that string.
    std::map<std::pair<int, int>, int> dictionary;
    int width = minCodeSize + 1;
    int next = end + 1;
    BitWriter out;
    out.Put(clear, width);
    int prefix = -1;
    for (int p : pixels) {
        // The first pixel only starts a string.
        if (prefix < 0) {
            prefix = p;
            continue;
        }
        // A known string plus this pixel becomes the new prefix, extending the match.
        const auto found = dictionary.find({prefix, p});
        if (found != dictionary.end()) {
            prefix = found->second;
            continue;
        }
        // Otherwise the longest match goes out, and the string plus this pixel takes the next free
        // code.
        out.Put(prefix, width);
        if (next < 4096) {
            dictionary[{prefix, p}] = next++;
            // The width grows once the code just added equals 2^width: at code size 2, the codes
            // for pixels 1, 2, 3 go out at 3 bits, and entry 8, added with the third, raises the
            // width to 4. A decoder, whose dictionary runs one entry behind, reaches 8 after
            // reading that same third code.
            if (next > (1 << width) && width < 12) ++width;
        } else if (resetWhenFull) {
            out.Put(clear, width);
            dictionary.clear();
            next = end + 1;
            width = minCodeSize + 1;
        }
        prefix = p;
    }
    // The last string's code is flushed before the end code; empty pixels give just clear and end.
    if (prefix >= 0) out.Put(prefix, width);
    out.Put(end, width);
    return out.Finish();
}

Bytes SubBlocks(const Bytes& data) {
    Bytes out;
    // Sub-blocks hold at most 255 bytes each, with the length first; 300 bytes make blocks of 255
    // and 45 and then the zero terminator, and empty data gives the terminator alone.
    for (size_t i = 0; i < data.size(); i += 255) {
        const size_t n = std::min<size_t>(255, data.size() - i);
        out.push_back(uint8_t(n));
        out.insert(out.end(), data.begin() + long(i), data.begin() + long(i + n));
    }
    out.push_back(0);
    return out;
}

// The size field of a table of n entries (n a power of two from 2 to 256).
uint8_t TableField(size_t n) {
    // The smallest f with 2^(f + 1) >= n: 2 gives 0, 4 gives 1, 16 gives 3 and 256 gives 7. Any
    // other n rounds up, 5 to 2 (8 entries), while AppendTable still writes only the n entries
    // given.
    uint8_t f = 0;
    while ((size_t(2) << f) < n) ++f;
    return f;
}

void AppendTable(Bytes& out, const std::vector<uint32_t>& table) {
    for (uint32_t c : table) {
        // GIF tables are stored red, green, blue, unlike the DIB's blue-first entries.
        out.push_back(uint8_t(c >> 16));
        out.push_back(uint8_t(c >> 8));
        out.push_back(uint8_t(c));
    }
}

struct GifImage {
    int width = 4;
    int height = 3;
    std::vector<int> pixels;       // top row first
    std::vector<uint32_t> local;   // local colour table, none when empty
    bool interlaced = false;
    int minCodeSize = 0;           // 0: the smallest that holds the pixels, at least 2
    std::optional<Bytes> data;     // LZW data as it goes into the sub-blocks, instead of encoding the pixels
    bool resetWhenFull = true;
};

Bytes ImageBlock(const GifImage& g) {
    // Image separator 0x2C, left and top both 0, then width and height at offsets 5 and 7.
    Bytes out = {0x2C, 0, 0, 0, 0};
    out.resize(out.size() + 4);
    WriteLE16(out.data() + 5, uint16_t(g.width));
    WriteLE16(out.data() + 7, uint16_t(g.height));
    // In the packed byte, 0x80 flags a local table with its size in the low bits, and 0x40 flags
    // interlacing.
    out.push_back(uint8_t((g.local.empty() ? 0 : 0x80 | TableField(g.local.size())) | (g.interlaced ? 0x40 : 0)));
    AppendTable(out, g.local);
    int size = g.minCodeSize;
    // The minimum code size is the smallest size whose 2^size exceeds every pixel, at least 2:
    // pixels up to 7 give 3, and pixels up to 255 give 8.
    if (size == 0) {
        size = 2;
        for (int p : g.pixels)
            while ((1 << size) <= p) ++size;
    }
    out.push_back(uint8_t(size));
    std::vector<int> order = g.pixels;
    // Interlaced rows go out in four passes: every eighth row from 0, every eighth from 4, every
    // fourth from 2, then every second from 1; a height of 5 gives rows 0, 4, 2, 1, 3.
    if (g.interlaced) {
        order.clear();
        for (int pass = 0; pass < 4; ++pass) {
            const int start[] = {0, 4, 2, 1};
            const int step[] = {8, 8, 4, 2};
            for (int y = start[pass]; y < g.height; y += step[pass])
                order.insert(order.end(), g.pixels.begin() + y * g.width, g.pixels.begin() + (y + 1) * g.width);
        }
    }
    // Given data bypasses the encoder, for streams that no encoder would write.
    const Bytes sub = SubBlocks(g.data ? *g.data : Lzw(order, size, g.resetWhenFull));
    out.insert(out.end(), sub.begin(), sub.end());
    return out;
}

Bytes Control(int transparentIndex) {
    // Graphic control extension: block size 4, a flags byte whose bit 0 marks transparency, a
    // delay of 10, the transparent index and the terminator; -1 clears the flag and writes index
    // 0.
    return {0x21, 0xF9, 4, uint8_t(transparentIndex >= 0 ? 1 : 0), 10, 0, uint8_t(std::max(0, transparentIndex)), 0};
}

Bytes Extension(uint8_t label, const Bytes& data) {
    // The 0x21 introducer and the label, then the body in sub-blocks.
    Bytes out = {0x21, label};
    const Bytes sub = SubBlocks(data);
    out.insert(out.end(), sub.begin(), sub.end());
    return out;
}

Bytes Gif(const std::vector<uint32_t>& global, const std::vector<Bytes>& blocks, int screenW = 4, int screenH = 3) {
    Bytes out = {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0};
    WriteLE16(out.data() + 6, uint16_t(screenW));
    WriteLE16(out.data() + 8, uint16_t(screenH));
    // 0x80 flags a global table and 0x70 sets the colour-resolution bits; a background index and
    // aspect ratio of zero follow.
    out.push_back(uint8_t(global.empty() ? 0 : 0x80 | 0x70 | TableField(global.size())));
    out.push_back(0);
    out.push_back(0);
    AppendTable(out, global);
    for (const Bytes& b : blocks) out.insert(out.end(), b.begin(), b.end());
    // 0x3B is the trailer.
    out.push_back(0x3B);
    return out;
}

std::vector<uint32_t> Colours(int n) {
    std::vector<uint32_t> c;
    // Colour i is 0x102030 + i x 0x0B0D07, cut to 24 bits, so index 1 is 0x1B2D37.
    for (int i = 0; i < n; ++i) c.push_back(uint32_t(i * 0x0B0D07 + 0x102030) & 0xFFFFFF);
    return c;
}

std::vector<int> Pattern(int w, int h, int colours) {
    // Index (3x + 5y + xy) mod colours, row by row from the top.
    std::vector<int> p;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) p.push_back((x * 3 + y * 5 + x * y) % colours);
    return p;
}

// The picture of indices through a table; indices past it show as entry 0.
Picture Through(const std::vector<int>& pixels, int w, const std::vector<uint32_t>& table) {
    Picture p;
    for (size_t i = 0; i < pixels.size(); ++i) {
        if (i % size_t(w) == 0) p.emplace_back();
        // An index at or past the table's end shows entry 0.
        p.back().push_back(size_t(pixels[i]) < table.size() ? table[size_t(pixels[i])] : table[0]);
    }
    return p;
}

TEST(GifLoad, TheDepthFollowsTheTableTheImageUses) {
    struct Case {
        const char* name;
        std::vector<uint32_t> global;
        std::vector<uint32_t> local;
        int colours;  // of the pixels
        int bits;
    };
    // A table of 2 gives a 1-bit image, 4 or 16 a 4-bit one, and 32 or 256 an 8-bit one; a local
    // table, when present, decides instead of the global one.
    const Case cases[] = {
        {"global table of 2", Colours(2), {}, 2, 1},
        {"global table of 4", Colours(4), {}, 4, 4},
        {"global table of 16", Colours(16), {}, 16, 4},
        {"global table of 32", Colours(32), {}, 32, 8},
        {"global table of 256", Colours(256), {}, 256, 8},
        {"local table of 32 beside a global one of 2", Colours(2), Colours(32), 32, 8},
        {"local table of 2 beside a global one of 256", Colours(256), Colours(2), 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GifImage g;
        g.width = 19;
        g.height = 7;
        g.pixels = Pattern(19, 7, c.colours);
        g.local = c.local;
        const Bytes file = Gif(c.global, {ImageBlock(g)});
        LoadInfo info;
        info.comment = "stale";
        const HDIB image = GifLoadMemory(file.data(), file.size(), &info);
        ASSERT_TRUE(image);
        ASSERT_EQ(DibBitCount(image), c.bits);
        const std::vector<uint32_t>& used = c.local.empty() ? c.global : c.local;
        std::vector<uint32_t> table = used;
        // The image's table must be full for its depth: the file's entries first, then black.
        table.resize(size_t(1) << c.bits, 0);  // a full table, unused entries black
        EXPECT_EQ(TableOf(image), table);
        ExpectPicture(PixelsOf(image), Through(g.pixels, 19, used), "pixels");
        EXPECT_EQ(info.fileType, FileTypeCode::Gif);
        EXPECT_EQ(info.sourceBits, c.bits);
        EXPECT_EQ(info.sourceWidth, 19);
        EXPECT_EQ(info.sourceHeight, 7);
        EXPECT_EQ(info.comment, "");
        EXPECT_FALSE(info.transparent);
        EXPECT_EQ(info.transparentIndex, 1000);
        EXPECT_EQ(info.transparentColour, (RgbColour{255, 255, 255}));
        EXPECT_FALSE(info.interlaced);
    }
    // No table at all: a grey ramp.
    GifImage g;
    g.width = 6;
    g.height = 2;
    // With no table at all, indices read as grey levels, so 100 shows 0x646464.
    g.pixels = {0, 1, 2, 100, 200, 255, 7, 8, 9, 10, 11, 12};
    const Bytes file = Gif({}, {ImageBlock(g)});
    const HDIB image = GifLoadMemory(file.data(), file.size(), nullptr);
    ASSERT_TRUE(image);
    EXPECT_EQ(DibBitCount(image), 8);
    std::vector<uint32_t> ramp;
    for (uint32_t i = 0; i < 256; ++i) ramp.push_back(Grey(i));
    EXPECT_EQ(TableOf(image), ramp);
    ExpectPicture(PixelsOf(image), Through(g.pixels, 6, ramp), "no table");
}

TEST(GifLoad, IndicesPastTheTableReadAsEntryZero) {
    GifImage g;
    g.width = 6;
    g.height = 1;
    // Code size 3 with a table of two: indices 2, 3, 6 and 7 must read as 0.
    g.pixels = {0, 1, 2, 3, 6, 7};  // three bits of code for a table of two
    const Bytes two = Gif(Colours(2), {ImageBlock(g)});
    const HDIB image = GifLoadMemory(two.data(), two.size(), nullptr);
    ASSERT_TRUE(image);
    EXPECT_EQ(DibBitCount(image), 1);
    EXPECT_EQ(IndicesOf(image), (Samples{{0, 1, 0, 0, 0, 0}}));
    g.pixels = {4, 5, 200, 255, 3, 0};
    // Code size 8 lets indices 200 and 255 be coded; with a table of four, only index 3 survives,
    // and the rest read as 0.
    g.minCodeSize = 8;
    const Bytes four = Gif(Colours(4), {ImageBlock(g)});
    const HDIB wide = GifLoadMemory(four.data(), four.size(), nullptr);
    ASSERT_TRUE(wide);
    EXPECT_EQ(IndicesOf(wide), (Samples{{0, 0, 0, 0, 3, 0}}));
}

TEST(GifLoad, TheTransparentEntryTakesTheKeyColour) {
    GifImage g;
    g.pixels = Pattern(4, 3, 4);
    struct Case {
        const char* name;
        int index;        // -1: the control block has no transparency
        RgbColour key;
        bool transparent;
    };
    // An index past the table of four is neither marked transparent nor applied to the table.
    const Case cases[] = {
        {"index 2, default key", 2, {0, 0, 0}, true},
        {"index 2, overlay key", 2, kOverlayKey, true},
        {"index 0", 0, kOverlayKey, true},
        {"no transparency", -1, kOverlayKey, false},
        {"index past the table", 9, kOverlayKey, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes file = Gif(Colours(4), {Control(c.index), ImageBlock(g)});
        LoadInfo info;
        LoadOptions options;
        options.keyColour = c.key;
        const HDIB image = GifLoadMemory(file.data(), file.size(), &info, options);
        ASSERT_TRUE(image);
        std::vector<uint32_t> table = Colours(4);
        // The transparent entry takes the key colour in the expected table, while the pixels keep
        // their indices.
        if (c.transparent) table[size_t(c.index)] = uint32_t(c.key.red) << 16 | uint32_t(c.key.green) << 8 | c.key.blue;
        ExpectPicture(PixelsOf(image), Through(g.pixels, 4, table), "pixels");
        EXPECT_EQ(info.transparent, c.transparent);
        EXPECT_EQ(info.transparentIndex, c.transparent ? c.index : 1000);
        EXPECT_EQ(info.transparentColour, c.transparent ? c.key : (RgbColour{255, 255, 255}));
    }
}

TEST(GifLoad, InterlacedRowsGoWhereThePassesSay) {
    // Small heights leave some passes empty (height 1 fills only the first), while others end
    // passes part-way or fill them.
    for (int height : {1, 2, 3, 5, 8, 9, 11, 20}) {
        SCOPED_TRACE(height);
        GifImage g;
        g.width = 3;
        g.height = height;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < 3; ++x) g.pixels.push_back((y * 3 + x) % 16);
        g.interlaced = true;
        const Bytes file = Gif(Colours(16), {ImageBlock(g)});
        LoadInfo info;
        const HDIB image = GifLoadMemory(file.data(), file.size(), &info);
        ASSERT_TRUE(image);
        ExpectPicture(PixelsOf(image), Through(g.pixels, 3, Colours(16)), "pixels");
        EXPECT_TRUE(info.interlaced);
    }
}

TEST(GifLoad, CommentsAndOtherExtensions) {
    GifImage g;
    g.pixels = Pattern(4, 3, 4);
    const std::string long300(300, 'x');
    struct Case {
        const char* name;
        std::vector<Bytes> blocks;
        std::string comment;
    };
    const Bytes image = ImageBlock(g);
    // 0xFE is the comment label; a 300-byte comment spans sub-blocks of 255 and 45 and only the
    // first is kept; the application (0xFF) and plain-text (0x01) extensions are passed over; a
    // comment placed after the image is not taken.
    const Case cases[] = {
        {"a comment", {Extension(0xFE, Bytes{'G', 'a', 'u', 'c', 'h', 'e'}), image}, "Gauche"},
        {"a comment of 300 bytes keeps its first block",
         {Extension(0xFE, Bytes(long300.begin(), long300.end())), image}, std::string(255, 'x')},
        {"application and plain-text extensions are skipped",
         {Extension(0xFF, Bytes{'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'}), Extension(0x01, Bytes(20, 7)),
          Extension(0xFE, Bytes{'o', 'k'}), image},
         "ok"},
        {"a comment after the image is not the image's", {image, Extension(0xFE, Bytes{'n', 'o'})}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes file = Gif(Colours(4), c.blocks);
        LoadInfo info;
        const HDIB loaded = GifLoadMemory(file.data(), file.size(), &info);
        ASSERT_TRUE(loaded);
        ExpectPicture(PixelsOf(loaded), Through(g.pixels, 4, Colours(4)), "pixels");
        EXPECT_EQ(info.comment, c.comment);
    }
}

TEST(GifLoad, LongStreamsAndAFullDictionary) {
    struct Case {
        const char* name;
        int w, h, colours;
        std::function<int(int, int)> index;
        bool resetWhenFull;
    };
    // The one-colour image makes each new string one pixel longer than the last; the 150 x 120
    // noise of 256 colours is 18000 pixels, enough to fill the 4096-entry dictionary, which one
    // case clears and the other keeps at 12 bits.
    const Case cases[] = {
        {"one colour: every code repeats the last string plus one", 200, 100, 2, [](int, int) { return 1; }, true},
        {"stripes", 64, 64, 4, [](int x, int y) { return (x / 16 + y / 16) % 4; }, true},
        {"noise: the dictionary fills and is cleared", 150, 120, 256,
         [](int x, int y) { return int((uint32_t(x * 7919 + y * 104729) * 2654435761u) >> 24); }, true},
        {"noise: the dictionary fills and is kept", 150, 120, 256,
         [](int x, int y) { return int((uint32_t(x * 7919 + y * 104729) * 2654435761u) >> 24); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GifImage g;
        g.width = c.w;
        g.height = c.h;
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) g.pixels.push_back(c.index(x, y));
        g.resetWhenFull = c.resetWhenFull;
        const Bytes file = Gif(Colours(c.colours), {ImageBlock(g)});
        const HDIB image = GifLoadMemory(file.data(), file.size(), nullptr);
        ASSERT_TRUE(image);
        ExpectPicture(PixelsOf(image), Through(g.pixels, c.w, Colours(c.colours)), "pixels");
    }
}

TEST(GifLoad, DamagedDataEndsTheDecodingCleanly) {
    // Codes by hand, 2-bit pixels: clear 4, end 5, the dictionary starts at 6 with 3-bit codes.
    const auto codes = [](std::vector<std::pair<int, int>> list) {
        BitWriter w;
        for (auto [code, width] : list) w.Put(code, width);
        return w.Finish();
    };
    struct Case {
        const char* name;
        Bytes data;
        std::vector<int> decoded;  // the pixels before decoding stops; the rest stay 0
    };
    // A valid stream of the default pattern, used for the cut case.
    const Bytes full = Lzw(Pattern(4, 3, 4), 2);
    // Traces: without a clear, 1 and 2 add 6 = (1, 2), then 6 gives 1, 2 and adds 7, so the end
    // code comes at 4 bits; with no end code, 3 and 3 add 6 = (3, 3), 6 gives 3, 3, and then the
    // data runs out; a second clear empties the dictionary, so the 6 after it is unknown and only
    // 1 was decoded.
    const Case cases[] = {
        // After 1 2 3 the dictionary holds 6 and 7 and codes are 4 bits: 9 is not there yet.
        {"a code past the dictionary", codes({{4, 3}, {1, 3}, {2, 3}, {3, 3}, {9, 4}, {1, 4}}), {1, 2, 3}},
        {"a first code that is neither a clear code nor a pixel", codes({{6, 3}, {1, 3}, {2, 3}}), {}},
        {"a dictionary code right after a clear code", codes({{4, 3}, {1, 3}, {4, 3}, {6, 3}, {1, 3}}), {1}},
        {"no clear code at the start", codes({{1, 3}, {2, 3}, {6, 3}, {5, 4}}), {1, 2, 1, 2}},
        {"no end code", codes({{4, 3}, {3, 3}, {3, 3}, {6, 3}}), {3, 3, 3, 3}},
        {"the end code early", codes({{4, 3}, {2, 3}, {5, 3}, {1, 3}}), {2}},
        {"no data at all", {}, {}},
        {"the data cut in half", Bytes(full.begin(), full.begin() + long(full.size() / 2)), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GifImage g;
        g.pixels = Pattern(4, 3, 4);
        g.data = c.data;
        const Bytes file = Gif(Colours(4), {ImageBlock(g)});
        const HDIB image = GifLoadMemory(file.data(), file.size(), nullptr);
        ASSERT_TRUE(image);
        const Samples got = IndicesOf(image);
        std::vector<int> flat;
        for (const auto& row : got) flat.insert(flat.end(), row.begin(), row.end());
        // A cut stream stops wherever its half ends, so only its shape is checked: the leading
        // pixels match the full pattern and every later one is 0.
        if (std::string(c.name) == "the data cut in half") {
            // Whatever the first half held, decoded as the full file decodes it.
            const std::vector<int> pattern = Pattern(4, 3, 4);
            size_t same = 0;
            while (same < flat.size() && flat[same] == pattern[same]) ++same;
            EXPECT_GT(same, 0u);
            for (size_t i = same; i < flat.size(); ++i) EXPECT_EQ(flat[i], 0) << "pixel " << i;
            continue;
        }
        std::vector<int> expected = c.decoded;
        // The image is 4 x 3, so the expected indices are padded with 0 to 12.
        expected.resize(12, 0);
        EXPECT_EQ(flat, expected);
    }
    // Sub-blocks that run past the end of the file: the image holds what was there.
    GifImage g;
    g.width = 20;
    g.height = 10;
    g.pixels = Pattern(20, 10, 4);
    Bytes cut = Gif(Colours(4), {ImageBlock(g)});
    // Twenty bytes off the end remove the trailer, the block terminator and the end of the data;
    // the first row must still decode.
    cut.resize(cut.size() - 20);
    const HDIB image = GifLoadMemory(cut.data(), cut.size(), nullptr);
    ASSERT_TRUE(image);
    EXPECT_EQ(PixelsOf(image)[0], Through(g.pixels, 20, Colours(4))[0]);
    // A large image with no data to fill it is still read when it is small enough not to matter.
    GifImage empty;
    empty.width = 1000;
    empty.height = 1000;
    empty.data = Bytes{};
    const Bytes blank = Gif(Colours(2), {ImageBlock(empty)});
    EXPECT_TRUE(GifLoadMemory(blank.data(), blank.size(), nullptr));
}

TEST(GifLoad, DamagedOrHugeFilesGiveNothing) {
    GifImage g;
    g.pixels = Pattern(4, 3, 4);
    g.local = Colours(4);
    const Bytes good = Gif(Colours(4), {Extension(0xFE, Bytes{'c'}), ImageBlock(g)});
    ASSERT_TRUE(GifLoadMemory(good.data(), good.size(), nullptr));
    struct Case {
        std::string name;
        Bytes file;
    };
    std::vector<Case> cases;
    // Cut before the first pixel: in the header, the screen, the global table, the comment, the
    // image descriptor, the local table, before the code size.
    const size_t descriptor = 13 + 12 + 5;
    // Offsets: the 6-byte signature and the 7-byte screen descriptor make 13, the global table of
    // four adds 12 and the comment extension 5, so the image descriptor starts at 30; its 10 bytes
    // and the local table's 12 put the code size at descriptor + 22. The cuts fall in the
    // signature, the screen, the global table (20), the comment (27), the descriptor, the local
    // table, and just before the code size.
    for (size_t cut : {size_t(0), size_t(3), size_t(6), size_t(10), size_t(13), size_t(20), size_t(27), descriptor + 3,
                       descriptor + 10, descriptor + 15, descriptor + 22}) {
        cases.push_back({"cut to " + std::to_string(cut) + " bytes", Bytes(good.begin(), good.begin() + long(cut))});
    }
    const auto sized = [&](int w, int h, int screenW = 4, int screenH = 3) {
        GifImage big = g;
        big.width = w;
        big.height = h;
        return Gif(Colours(4), {ImageBlock(big)}, screenW, screenH);
    };
    cases.push_back({"width 0", sized(0, 3)});
    cases.push_back({"height 0", sized(4, 0)});
    cases.push_back({"65535 x 65535", sized(65535, 65535)});
    cases.push_back({"30000 x 30000 from a few bytes", sized(30000, 30000)});
    cases.push_back({"a logical screen of 65535 x 65535", sized(4, 3, 65535, 65535)});
    for (int size : {0, 9, 12}) {
        GifImage odd = g;
        odd.data = Bytes{0, 0};
        Bytes block = ImageBlock(odd);
        // Byte 10 + 12 of the block is the code-size byte, after the 10-byte descriptor and the
        // 12-byte local table; sizes 0, 9 and 12 must all be refused.
        block[10 + 12] = uint8_t(size);  // after the descriptor and the local table
        cases.push_back({"code size " + std::to_string(size), Gif(Colours(4), {block})});
    }
    cases.push_back({"no image before the trailer", Gif(Colours(4), {Extension(0xFE, Bytes{'c'})})});
    // 0x42 introduces neither an extension, an image nor the trailer.
    Bytes stray = Gif(Colours(4), {Bytes{0x42}, ImageBlock(g)});
    cases.push_back({"an unknown block", stray});
    // "GIF79a" is not a GIF version.
    cases.push_back({"not a GIF", Bytes{'G', 'I', 'F', '7', '9', 'a', 4, 0, 3, 0, 0, 0, 0}});
    const std::string dir = test::TempDir();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoadInfo info;
        info.comment = "stale";
        EXPECT_FALSE(GifLoadMemory(c.file.data(), c.file.size(), &info));
        EXPECT_EQ(info.comment, "");
        EXPECT_EQ(info.fileType, FileTypeCode::None);
        WriteFile(dir + "/bad.gif", c.file);
        EXPECT_FALSE(GifLoad(dir + "/bad.gif", nullptr));
        HDIB first, second;
        // The two-frame reader must return 0 and leave both outputs empty.
        EXPECT_EQ(GifLoadTwoFrames(dir + "/bad.gif", first, second, nullptr), 0);
        EXPECT_FALSE(first);
        EXPECT_FALSE(second);
    }
    EXPECT_FALSE(GifLoad(dir + "/missing.gif", nullptr));
    EXPECT_FALSE(GifLoadMemory(nullptr, 0, nullptr));
}

TEST(GifLoadTwoFrames, GivesTheFirstTwoImagesEachWithItsOwnTable) {
    const std::string dir = test::TempDir();
    GifImage left;
    left.width = 5;
    left.height = 3;
    left.pixels = Pattern(5, 3, 4);
    GifImage right;
    right.width = 6;
    right.height = 2;
    right.pixels = Pattern(6, 2, 16);
    right.local = Colours(16);
    right.interlaced = true;
    GifImage third = left;
    // An application and a comment extension, then three images, each after its own control block;
    // only the second has a transparent index, 3, and it also has its own table of 16 and is
    // interlaced. The third image must be ignored.
    const Bytes file = Gif(Colours(4),
                           {Extension(0xFF, Bytes{'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'}),
                            Extension(0xFE, Bytes{'p', 'a', 'i', 'r'}), Control(-1), ImageBlock(left), Control(3),
                            ImageBlock(right), Control(-1), ImageBlock(third)});
    WriteFile(dir + "/pair.gif", file);
    HDIB first, second;
    LoadInfo info;
    LoadOptions options;
    options.keyColour = kOverlayKey;
    ASSERT_EQ(GifLoadTwoFrames(dir + "/pair.gif", first, second, &info, options), 2);
    ASSERT_TRUE(first);
    ASSERT_TRUE(second);
    ExpectPicture(PixelsOf(first), Through(left.pixels, 5, Colours(4)), "first");
    std::vector<uint32_t> keyed = Colours(16);
    // Transparency applies to the second frame's own table, so its entry 3 takes the key.
    keyed[3] = 0x010302;
    ExpectPicture(PixelsOf(second), Through(right.pixels, 6, keyed), "second");
    // Both frames are 4-bit, from four global colours and from sixteen local ones.
    EXPECT_EQ(DibBitCount(first), 4);
    EXPECT_EQ(DibBitCount(second), 4);
    // The record describes the first image.
    EXPECT_EQ(info.sourceWidth, 5);
    EXPECT_EQ(info.comment, "pair");
    EXPECT_FALSE(info.transparent);
    EXPECT_FALSE(info.interlaced);
    EXPECT_EQ(info.fileType, FileTypeCode::Gif);

    // One image: one frame. A second image cut short: one frame.
    WriteFile(dir + "/one.gif", Gif(Colours(4), {ImageBlock(left)}));
    EXPECT_EQ(GifLoadTwoFrames(dir + "/one.gif", first, second, nullptr), 1);
    EXPECT_TRUE(first);
    EXPECT_FALSE(second);
    Bytes cut = Gif(Colours(4), {ImageBlock(left), ImageBlock(right)});
    // The second image block ends just before the one-byte trailer; the cut keeps only the first
    // six bytes of its descriptor.
    const size_t secondStart = cut.size() - 1 - ImageBlock(right).size();
    cut.resize(secondStart + 6);
    WriteFile(dir + "/cut.gif", cut);
    EXPECT_EQ(GifLoadTwoFrames(dir + "/cut.gif", first, second, nullptr), 1);
    EXPECT_FALSE(second);
    // A missing file must also clear first, which the previous call had filled.
    EXPECT_EQ(GifLoadTwoFrames(dir + "/missing.gif", first, second, &info), 0);
    EXPECT_FALSE(first);
    EXPECT_EQ(info.fileType, FileTypeCode::None);

    // The one-image reader gives the first.
    ExpectPicture(PixelsOf(GifLoad(dir + "/pair.gif", nullptr)), Through(left.pixels, 5, Colours(4)), "GifLoad");
}

// ================================================================================================ TGA

struct TgaFields {
    // Type 2 is uncompressed true-colour and type 10 run-length true-colour, the two types read
    // here; the colour-mapped and grey types are refused below.
    int type = 2;
    int mapType = 0;
    int width = 3;
    int height = 2;
    int depth = 24;
    // Bit 0x20 of the descriptor puts the origin at the top, so rows are stored top-down.
    uint8_t descriptor = 0;
    Bytes id;
    Bytes body;
};

Bytes MakeTga(const TgaFields& s) {
    // Header: ID length at 0, colour-map type at 1, image type at 2, colour-map fields and origin
    // (3 to 11) left zero, width at 12, height at 14, depth at 16, descriptor at 17; the ID field
    // and then the pixel data follow.
    Bytes b(18, 0);
    b[0] = uint8_t(s.id.size());
    b[1] = uint8_t(s.mapType);
    b[2] = uint8_t(s.type);
    WriteLE16(b.data() + 12, uint16_t(s.width));
    WriteLE16(b.data() + 14, uint16_t(s.height));
    b[16] = uint8_t(s.depth);
    b[17] = s.descriptor;
    b.insert(b.end(), s.id.begin(), s.id.end());
    b.insert(b.end(), s.body.begin(), s.body.end());
    return b;
}

// Pixels as stored: blue, green, red and, for 32 bits, an alpha byte.
Bytes Stored(const std::vector<uint32_t>& colours, int depth) {
    Bytes b;
    for (uint32_t c : colours) {
        b.push_back(uint8_t(c));
        b.push_back(uint8_t(c >> 8));
        b.push_back(uint8_t(c >> 16));
        // The fourth byte, 0x55, is an alpha that the 32-bit cases expect to be ignored: they
        // expect the same colours as at 24 bits.
        if (depth == 32) b.push_back(0x55);
    }
    return b;
}

Bytes Packet(bool run, int count, const Bytes& pixels) {
    // Packet header: the high bit marks a run, and the low seven bits hold count - 1, so counts
    // run from 1 to 128. A run is followed by one pixel to repeat, a raw packet by count pixels.
    Bytes b = {uint8_t((run ? 0x80 : 0) | (count - 1))};
    b.insert(b.end(), pixels.begin(), pixels.end());
    return b;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes b;
    for (const Bytes& p : parts) b.insert(b.end(), p.begin(), p.end());
    return b;
}

TEST(TgaLoad, UncompressedAndRunLengthFiles) {
    const std::vector<uint32_t> six = {0x102030, 0x405060, 0x708090, 0xA0B0C0, 0xD0E0F0, 0x0A0B0C};
    struct Case {
        const char* name;
        TgaFields fields;
        Picture expected;
    };
    std::vector<Case> cases;
    for (int depth : {24, 32}) {
        TgaFields s;
        s.depth = depth;
        s.body = Stored(six, depth);  // the first row in the file is the bottom one
        // Without the top-down bit, the first three stored pixels are the bottom row.
        cases.push_back({depth == 24 ? "24 bits" : "32 bits", s, {{0xA0B0C0, 0xD0E0F0, 0x0A0B0C}, {0x102030, 0x405060, 0x708090}}});
        s.descriptor = 0x20;
        cases.push_back({depth == 24 ? "24 bits top-down" : "32 bits top-down", s,
                         {{0x102030, 0x405060, 0x708090}, {0xA0B0C0, 0xD0E0F0, 0x0A0B0C}}});
    }
    {
        TgaFields s;
        s.id = Bytes(7, 'i');
        s.body = Stored(six, 24);
        cases.push_back({"an ID field", s, {{0xA0B0C0, 0xD0E0F0, 0x0A0B0C}, {0x102030, 0x405060, 0x708090}}});
    }
    for (int depth : {24, 32}) {
        // A run of four over the row end, then two raw pixels.
        TgaFields s;
        s.type = 10;
        s.depth = depth;
        // Rows fill from the bottom: the run gives the whole bottom row and the first pixel of the
        // top row, and the raw packet the rest of the top row.
        s.body = Concat({Packet(true, 4, Stored({0x112233}, depth)), Packet(false, 2, Stored({0x445566, 0x778899}, depth))});
        cases.push_back({depth == 24 ? "run-length 24 bits" : "run-length 32 bits", s,
                         {{0x112233, 0x445566, 0x778899}, {0x112233, 0x112233, 0x112233}}});
    }
    {
        // Raw pixels over the row end, a run longer than the pixels left (cut there).
        TgaFields s;
        s.type = 10;
        s.descriptor = 0x20;
        // Raw pixels 1 to 4 fill the top row and the first pixel of the next; the run of 128 is
        // used only for the two pixels left.
        s.body = Concat({Packet(false, 4, Stored({1, 2, 3, 4}, 24)), Packet(true, 128, Stored({0xFFFFFF}, 24))});
        cases.push_back({"run-length top-down, a run past the end", s, {{1, 2, 3}, {4, 0xFFFFFF, 0xFFFFFF}}});
    }
    const std::string dir = test::TempDir();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes file = MakeTga(c.fields);
        LoadInfo info;
        const HDIB image = TgaLoadMemory(file.data(), file.size(), &info);
        ASSERT_TRUE(image);
        EXPECT_EQ(DibBitCount(image), 24);
        ExpectPicture(PixelsOf(image), c.expected, "memory");
        EXPECT_EQ(info.sourceBits, 24);
        // Every case is 3 x 2.
        EXPECT_EQ(info.sourceWidth, 3);
        EXPECT_EQ(info.sourceHeight, 2);
        WriteFile(dir + "/t.tga", file);
        ExpectPicture(PixelsOf(TgaLoad(dir + "/t.tga", nullptr)), c.expected, "file");
    }
}

TEST(TgaLoad, RefusedOrDamagedFilesGiveNothing) {
    TgaFields good;
    good.body = Stored({1, 2, 3, 4, 5, 6}, 24);
    struct Case {
        const char* name;
        std::function<void(TgaFields&)> change;
        size_t cut = 0;  // bytes taken off the end
    };
    // Traces: "ID field past the end" makes 18 + 30 + 18 = 66 bytes and cuts 20, so the 30-byte ID
    // field runs past the 46 that remain; "header only" removes the 18 pixel bytes, and "half a
    // header" removes 27 of 36; "run-length data ending early" covers 384 of 400 pixels with runs,
    // then has a raw packet of 16 that holds one pixel.
    const Case cases[] = {
        {"colour-mapped", [](TgaFields& s) { s.mapType = 1; s.type = 1; }},
        {"a colour map on a true-colour file", [](TgaFields& s) { s.mapType = 1; }},
        {"grey", [](TgaFields& s) { s.type = 3; }},
        {"run-length grey", [](TgaFields& s) { s.type = 11; }},
        {"16 bits", [](TgaFields& s) { s.depth = 16; }},
        {"8 bits", [](TgaFields& s) { s.depth = 8; }},
        {"width 0", [](TgaFields& s) { s.width = 0; }},
        {"height 0", [](TgaFields& s) { s.height = 0; }},
        {"a pixel short", nullptr, 1},
        {"header only", nullptr, 18},
        {"half a header", nullptr, 27},
        {"ID field past the end", [](TgaFields& s) { s.id = Bytes(30, 0); }, 20},
        {"65535 x 65535 from a few bytes", [](TgaFields& s) { s.width = 65535; s.height = 65535; }},
        {"run-length 65535 x 65535 from a few bytes", [](TgaFields& s) { s.type = 10; s.width = 65535; s.height = 65535; }},
        {"run-length data ending early", [](TgaFields& s) {
             // 384 of 400 pixels in runs, then a raw packet of 16 with one pixel's bytes.
             s.type = 10;
             s.width = 20;
             s.height = 20;
             const Bytes run = Packet(true, 128, Stored({7}, 24));
             s.body = Concat({run, run, run, Packet(false, 16, Stored({8}, 24))});
         }},
        {"a raw packet past the end", [](TgaFields& s) { s.type = 10; s.width = 2; s.height = 1; s.body = Concat({Packet(false, 2, Stored({7}, 24))}); }},
        {"a run packet without its pixel", [](TgaFields& s) { s.type = 10; s.width = 1; s.height = 1; s.body = {0x80, 1, 2, 3}; }, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TgaFields s = good;
        if (c.change) c.change(s);
        Bytes file = MakeTga(s);
        // A cut larger than the file empties it instead of wrapping around.
        file.resize(file.size() - std::min(c.cut, file.size()));
        LoadInfo info;
        // A non-zero sourceBits shows that a refused file resets it to 0.
        info.sourceBits = 5;
        EXPECT_FALSE(TgaLoadMemory(file.data(), file.size(), &info));
        EXPECT_EQ(info.sourceBits, 0);
    }
    EXPECT_FALSE(TgaLoad(test::TempDir() + "/missing.tga", nullptr));
    EXPECT_FALSE(TgaLoadMemory(nullptr, 0, nullptr));
}

TEST(TgaSave, WritesTheHeaderAndUnpaddedRowsBottomUp) {
    const std::string dir = test::TempDir();
    // Colours 0x100000(x + 1) + 0x10y + 1: x 0 at y 0 is 0x100001, stored as blue 0x01, green
    // 0x00, red 0x10.
    const HDIB image = test::MakeImage(3, 2, [](int x, int y) { return uint32_t(0x100000 * (x + 1) + 0x10 * y + 1); });
    ASSERT_TRUE(TgaSave(nullptr, dir + "/a.tga", image));
    const Bytes file = ReadFile(dir + "/a.tga");
    // No ID, no colour map, type 2, width 3 at 12, height 2 at 14, depth 24, descriptor 0
    // (bottom-up).
    const Bytes header = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 2, 0, 24, 0};
    ASSERT_EQ(file.size(), 18u + 3 * 3 * 2);
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 18), header);
    // Bottom row first, blue, green, red, no padding.
    const Bytes rows = {0x01, 0x00, 0x10, 0x01, 0x00, 0x20, 0x01, 0x00, 0x30,
                        0x11, 0x00, 0x10, 0x11, 0x00, 0x20, 0x11, 0x00, 0x30};
    // The first nine bytes come from y 0 and the next nine from y 1, three bytes a pixel with no
    // row padding.
    EXPECT_EQ(Bytes(file.begin() + 18, file.end()), rows);
    ExpectPicture(PixelsOf(TgaLoad(dir + "/a.tga", nullptr)), PixelsOf(image), "read back");

    // Every depth goes out as 24 bits.
    std::map<std::string, Picture> written;
    for (const WriterCase& c : WriterImages()) {
        SCOPED_TRACE(c.name);
        const std::string path = dir + "/w" + std::to_string(written.size()) + ".tga";
        ASSERT_TRUE(TgaSave(nullptr, path, c.image));
        const Bytes bytes = ReadFile(path);
        EXPECT_EQ(bytes[16], 24);
        // Three bytes per pixel and unpadded rows: 17 x 6 gives 18 + 306 bytes.
        EXPECT_EQ(bytes.size(), 18 + 3 * size_t(DibWidth(c.image)) * size_t(DibHeight(c.image)));
        const Picture expected = PixelsOf(c.image);
        ExpectPicture(PixelsOf(TgaLoad(path, nullptr)), expected, "read back");
        written[path] = expected;
    }
    ExpectPillowSees(written);

    RecordingSink sink;
    ProgressScope scope(&sink);
    // A 2 x 4 image has four rows: four calls when writing, and the same four when reading back.
    ASSERT_TRUE(TgaSave(nullptr, dir + "/p.tga", test::MakeImage(2, 4, [](int, int) { return 0u; })));
    EXPECT_EQ(sink.calls, (std::vector<std::pair<int, int>>{{kWriting, 25}, {kWriting, 50}, {kWriting, 75}, {kWriting, 100}}));
    sink.calls.clear();
    ASSERT_TRUE(TgaLoad(dir + "/p.tga", nullptr));
    EXPECT_EQ(sink.calls, (std::vector<std::pair<int, int>>{{kReading, 25}, {kReading, 50}, {kReading, 75}, {kReading, 100}}));
}

// ================================================================================================ All writers

TEST(RasterWriters, AFailedWriteLeavesTheOldFileWhole) {
    const std::string dir = test::TempDir();
    // A 300 x 200 24-bit image is far larger than the 4 KB limit below, so every writer fails
    // part-way.
    const HDIB image = test::MakeImage(300, 200, [](int x, int y) { return uint32_t(x * 7919 + y * 104729) * 2654435761u >> 8; });
    const Bytes old = {'o', 'l', 'd'};
    struct Writer {
        const char* name;
        std::function<bool(Prompt*, const std::string&)> save;
    };
    // Each writer is wrapped in one signature; only TGA uses the prompt.
    const Writer writers[] = {
        {"TIFF", [&](Prompt*, const std::string& p) { return TiffSave(image, p, 0); }},
        {"PNG", [&](Prompt*, const std::string& p) { return PngSave(p, image); }},
        {"TGA", [&](Prompt* prompt, const std::string& p) { return TgaSave(prompt, p, image); }},
    };
    for (const Writer& w : writers) {
        SCOPED_TRACE(w.name);
        const std::string folder = dir + "/" + w.name;
        // Each writer gets its own folder, so Entries counts only that writer's files.
        mkdir(folder.c_str(), 0755);
        const std::string target = folder + "/target";
        WriteFile(target, old);
        {
            // The disk "fills up" after 4 KB: the write fails part-way through.
            test::FileSizeLimit limit(4096);
            EXPECT_FALSE(w.save(nullptr, target));
        }
        // The failed save must leave the old three bytes in place and no other file in the folder.
        EXPECT_EQ(ReadFile(target), old);
        EXPECT_EQ(Entries(folder), 1);  // no temporary file left behind

        // A read-only target must make the save fail and stay untouched; write permission is
        // restored afterwards so that the later save can replace it.
        chmod(target.c_str(), 0444);
        EXPECT_FALSE(w.save(nullptr, target));
        EXPECT_EQ(ReadFile(target), old);
        chmod(target.c_str(), 0644);

        // A path under folders that do not exist must fail.
        EXPECT_FALSE(w.save(nullptr, folder + "/no/such/folder/file"));
        ASSERT_TRUE(w.save(nullptr, target));
        // A successful save replaces the target and still leaves a single entry.
        EXPECT_GT(ReadFile(target).size(), 1000u);
        EXPECT_EQ(Entries(folder), 1);
    }
    // TGA tells the user when the file cannot be opened, with the path as caption.
    RecordingPrompt prompt;
    // The prompt must record exactly one message, with the path given as its caption.
    EXPECT_FALSE(TgaSave(&prompt, dir + "/no/such/folder.tga", image));
    ASSERT_EQ(prompt.texts.size(), 1u);
    EXPECT_EQ(prompt.texts[0], "Impossible d'ouvrir l'image");
    EXPECT_EQ(prompt.captions[0], dir + "/no/such/folder.tga");
}

// ================================================================================================ Seeds

// Every seed file of the fuzz targets that Pillow reads the way our readers are meant to gives the
// same pixels here.
TEST(RasterReaders, AgreeWithPillowOnTheSeedFiles) {
    if (!HavePillow()) GTEST_SKIP() << "no Pillow";
    // Files where the two are meant to differ: transparency and alpha (composited over the key colour
    // here, dropped by Pillow's conversion), gamma (corrected here), CMYK (another formula in Pillow),
    // indices past the colour table (entry 0 here), 16-bit grey (Pillow clips it rather than keep the
    // high byte), a colour map of 8-bit values (Pillow reads it as 16-bit ones).
    const std::set<std::string> differ = {
        "gif/transparent.gif",  "gif/index_past_table.gif", "gif/two_frames.gif", "png/grey8_trns.png",
        "png/grey_alpha8.png",  "png/palette2_trns.png",    "png/rgb8_trns.png",  "png/rgba8.png",
        "png/rgba16.png",       "png/rgb8_gamma.png",       "png/grey16.png",     "tiff/cmyk8.tif",
        "tiff/rgba8.tif",       "tiff/grey16.tif",          "tiff/palette4_8bit_map.tif",
    };
    // The seed files sit in one folder per format under the source tree.
    const std::string seeds = std::string(ORVELLE_SOURCE_DIR) + "/fuzz/seeds";
    std::vector<std::string> paths;
    for (const char* kind : {"tiff", "png", "gif", "tga"}) {
        DIR* d = opendir((seeds + "/" + kind).c_str());
        ASSERT_TRUE(d) << kind;
        while (dirent* e = readdir(d)) {
            const std::string name = std::string(kind) + "/" + e->d_name;
            // Names starting with a dot, . and .. included, are skipped, as are the files listed
            // in differ.
            if (e->d_name[0] != '.' && !differ.count(name)) paths.push_back(seeds + "/" + name);
        }
        closedir(d);
    }
    // Files that Pillow cannot read are absent from seen and so are never compared.
    const std::map<std::string, Picture> seen = PillowPictures(paths);
    int compared = 0;
    for (const auto& [path, picture] : seen) {
        SCOPED_TRACE(path);
        const Bytes bytes = ReadFile(path);
        HDIB image;
        // TIFF files go through the memory reader; the other formats go through their file
        // readers.
        if (path.find("/tiff/") != std::string::npos) image = TiffLoadMemory(bytes.data(), bytes.size(), nullptr);
        else if (path.find("/png/") != std::string::npos) image = PngLoad(path, nullptr);
        else if (path.find("/gif/") != std::string::npos) image = GifLoad(path, nullptr);
        else image = TgaLoad(path, nullptr);
        ASSERT_TRUE(image);
        ExpectPicture(PixelsOf(image), picture, "against Pillow");
        ++compared;
    }
    // At least 30 files must have been compared, so an emptied or unreadable seed folder fails
    // here rather than passing with nothing checked.
    EXPECT_GE(compared, 30);
}

}  // namespace
}  // namespace orv
