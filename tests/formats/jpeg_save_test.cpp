#include "formats/jpeg/jpeg_save.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "base/job_context.h"
#include "base/progress.h"
#include "base/prompt.h"
#include "test_images.h"

namespace orv {
namespace {

using Bytes = std::vector<uint8_t>;

// ----- reading the results back ------------------------------------------------------------------

struct Decoded {
    bool ok = false;
    int width = 0, height = 0, components = 0;
    J_COLOR_SPACE fileSpace = JCS_UNKNOWN;
    bool jfif = false, adobe = false;
    int adobeTransform = -1;
    Bytes pixels;  // top row first, `components` bytes a pixel (RGB for colour files)
};

struct DecodeTrap {
    jpeg_error_mgr manager;
    std::jmp_buf back;
};
[[noreturn]] void DecodeJumpBack(j_common_ptr c) { std::longjmp(reinterpret_cast<DecodeTrap*>(c->err)->back, 1); }

struct DecodeJob {
    jpeg_decompress_struct cinfo{};
    DecodeTrap trap{};
    Decoded result;
};

void DecodeBody(DecodeJob& job, const Bytes& jpeg) {
    jpeg_decompress_struct& c = job.cinfo;
    jpeg_mem_src(&c, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&c, TRUE);
    Decoded& d = job.result;
    d.fileSpace = c.jpeg_color_space;
    d.jfif = c.saw_JFIF_marker;
    d.adobe = c.saw_Adobe_marker;
    if (d.adobe) d.adobeTransform = c.Adobe_transform;
    c.out_color_space = c.num_components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_start_decompress(&c);
    d.width = int(c.output_width);
    d.height = int(c.output_height);
    d.components = c.output_components;
    d.pixels.resize(size_t(d.width) * size_t(d.height) * size_t(d.components));
    while (c.output_scanline < c.output_height) {
        JSAMPROW row = d.pixels.data() + size_t(c.output_scanline) * size_t(d.width) * size_t(d.components);
        jpeg_read_scanlines(&c, &row, 1);
    }
    jpeg_finish_decompress(&c);
    d.ok = true;
}

bool DecodeInto(DecodeJob& job, const Bytes& jpeg) {
    job.cinfo.err = jpeg_std_error(&job.trap.manager);
    job.trap.manager.error_exit = DecodeJumpBack;
    if (setjmp(job.trap.back)) {
        jpeg_destroy_decompress(&job.cinfo);
        return false;
    }
    jpeg_create_decompress(&job.cinfo);
    DecodeBody(job, jpeg);
    jpeg_destroy_decompress(&job.cinfo);
    return true;
}

Decoded Decode(const Bytes& jpeg) {
    auto job = std::make_unique<DecodeJob>();
    if (!DecodeInto(*job, jpeg)) return {};
    return job->result;
}

// The frame header of a baseline file: size and each component's id and sampling factors.
struct Frame {
    bool found = false;
    int width = 0, height = 0;
    std::vector<int> ids, h, v;
};

Frame ReadSof0(const Bytes& b) {
    Frame f;
    for (size_t i = 2; i + 4 <= b.size();) {
        if (b[i] != 0xFF) return f;
        const int marker = b[i + 1];
        const size_t length = size_t(b[i + 2]) << 8 | b[i + 3];
        if (marker == 0xC0 && i + 2 + length <= b.size()) {
            const uint8_t* p = b.data() + i + 4;
            f.height = p[1] << 8 | p[2];
            f.width = p[3] << 8 | p[4];
            for (int c = 0; c < p[5]; ++c) {
                f.ids.push_back(p[6 + 3 * c]);
                f.h.push_back(p[7 + 3 * c] >> 4);
                f.v.push_back(p[7 + 3 * c] & 15);
            }
            f.found = true;
            return f;
        }
        if (marker == 0xDA) return f;
        i += 2 + length;
    }
    return f;
}

Bytes ReadFile(const std::string& path) { return test::ReadBytes(path); }

std::vector<std::string> FolderEntries(const std::string& dir) {
    std::vector<std::string> names;
    DIR* d = opendir(dir.c_str());
    while (dirent* e = d ? readdir(d) : nullptr)
        if (e->d_name[0] != '.') names.push_back(e->d_name);
    if (d) closedir(d);
    return names;
}

using test::RecordingPrompt;

class RecordingSink : public ProgressSink {
public:
    void Progress(int direction, int percent) override { calls.push_back({direction, percent}); }
    std::vector<std::pair<int, int>> calls;
};

// ----- test images --------------------------------------------------------------------------------

// Smooth colours that survive compression closely; odd sizes so rows are padded and MCUs partial.
HDIB Gradient(int w, int h) {
    return test::MakeImage(w, h, [w, h](int x, int y) {
        const uint32_t r = uint32_t(x * 255 / (w - 1)), g = uint32_t(y * 255 / (h - 1));
        const uint32_t b = uint32_t(255 - (x + y) * 127 / (w + h));
        return r << 16 | g << 8 | b;
    });
}

// Busy content whose size grows with the quality, step by step above the lowest qualities.
HDIB Noise(int w, int h) {
    return test::MakeImage(w, h, [](int x, int y) {
        uint32_t v = uint32_t(x) * 73856093u ^ uint32_t(y) * 19349663u;
        v ^= v >> 13;
        v *= 0x5bd1e995u;
        return ((v ^ v >> 15) & 0x7F7F7F) | uint32_t(((x / 4 + y / 4) & 1) * 0x404040);
    });
}

uint8_t ProgramGrey(uint32_t rgb) {
    return uint8_t((299 * (rgb >> 16 & 255) + 587 * (rgb >> 8 & 255) + 114 * (rgb & 255)) / 1000);
}

// Largest difference between a decoded file and the image, channel by channel.
int MaxDifference(const HDIB& image, const Decoded& d) {
    int worst = 0;
    for (int y = 0; y < d.height; ++y)
        for (int x = 0; x < d.width; ++x) {
            const uint32_t rgb = test::PixelAt(image, x, d.height - 1 - y);
            const uint8_t* p = d.pixels.data() + (size_t(y) * size_t(d.width) + size_t(x)) * size_t(d.components);
            if (d.components == 1) {
                worst = std::max(worst, std::abs(int(p[0]) - int(ProgramGrey(rgb))));
            } else {
                worst = std::max({worst, std::abs(int(p[0]) - int(rgb >> 16 & 255)),
                                  std::abs(int(p[1]) - int(rgb >> 8 & 255)), std::abs(int(p[2]) - int(rgb & 255))});
            }
        }
    return worst;
}

// ----- encoding ------------------------------------------------------------------------------------

TEST(JpegEncode, DecodesBackToTheImage) {
    const HDIB image = Gradient(37, 23);
    JpegSettings full;
    full.subsampling = 3;

    const Decoded colour = Decode(JpegEncode(image, JpegKind::Colour, 98, full));
    ASSERT_TRUE(colour.ok);
    EXPECT_EQ(colour.width, 37);
    EXPECT_EQ(colour.height, 23);
    EXPECT_EQ(colour.components, 3);
    EXPECT_EQ(colour.fileSpace, JCS_YCbCr);
    EXPECT_TRUE(colour.jfif);
    EXPECT_LE(MaxDifference(image, colour), 6);

    // Default 2x2 subsampling on smooth colours still stays close.
    const Decoded halved = Decode(JpegEncode(image, JpegKind::Colour, 95, JpegSettings{}));
    ASSERT_TRUE(halved.ok);
    EXPECT_LE(MaxDifference(image, halved), 12);

    // Swapped red and blue would be far off; one-pixel strips are the smallest frames.
    for (const auto& [w, h] : {std::pair{1, 9}, std::pair{9, 1}}) {
        const HDIB strip = test::MakeImage(w, h, [](int x, int y) { return (x + y) % 2 ? 0xFF2000u : 0x0020FFu; });
        const Decoded d = Decode(JpegEncode(strip, JpegKind::Colour, 100, full));
        ASSERT_TRUE(d.ok);
        EXPECT_EQ(d.width, w);
        EXPECT_EQ(d.height, h);
        EXPECT_LE(MaxDifference(strip, d), 12);
    }
}

TEST(JpegEncode, GreyKindStoresTheProgramsGrey) {
    const HDIB image = Gradient(29, 17);
    const Bytes jpeg = JpegEncode(image, JpegKind::Grey, 100, JpegSettings{});
    const Frame frame = ReadSof0(jpeg);
    ASSERT_TRUE(frame.found);
    EXPECT_EQ(frame.ids.size(), 1u);
    const Decoded d = Decode(jpeg);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.fileSpace, JCS_GRAYSCALE);
    EXPECT_EQ(d.components, 1);
    EXPECT_EQ(d.width, 29);
    EXPECT_EQ(d.height, 17);
    EXPECT_LE(MaxDifference(image, d), 2);  // against the truncated 0.299 R + 0.587 G + 0.114 B

    // A flat colour makes the truncation visible: 299*10 + 587*200 + 114*90 = 130 660 -> 130, not 131.
    const HDIB flat = test::MakeImage(16, 16, [](int, int) { return 0x0AC85Au; });
    const Decoded f = Decode(JpegEncode(flat, JpegKind::Grey, 100, JpegSettings{}));
    ASSERT_TRUE(f.ok);
    EXPECT_EQ(f.pixels[0], 130);
    EXPECT_EQ(f.pixels[16 * 16 - 1], 130);
}

TEST(JpegEncode, SamplingFactorsFollowTheSettings) {
    const HDIB image = Gradient(40, 24);
    struct Case {
        int subsampling, h, v;
    };
    // 1 is one horizontal by two vertical; anything outside 0..3 is the default 2x2.
    for (const Case& c : {Case{0, 2, 2}, Case{1, 1, 2}, Case{2, 2, 1}, Case{3, 1, 1}, Case{7, 2, 2}, Case{-1, 2, 2}}) {
        SCOPED_TRACE(c.subsampling);
        JpegSettings s;
        s.subsampling = c.subsampling;
        const Bytes jpeg = JpegEncode(image, JpegKind::Colour, 90, s);
        const Frame f = ReadSof0(jpeg);  // a baseline frame, so the tables are baseline-compatible
        ASSERT_TRUE(f.found);
        EXPECT_EQ(f.width, 40);
        EXPECT_EQ(f.height, 24);
        ASSERT_EQ(f.ids.size(), 3u);
        EXPECT_EQ(f.h[0], c.h);
        EXPECT_EQ(f.v[0], c.v);
        for (int i = 1; i < 3; ++i) {
            EXPECT_EQ(f.h[size_t(i)], 1);
            EXPECT_EQ(f.v[size_t(i)], 1);
        }
        EXPECT_TRUE(Decode(jpeg).ok);
    }
}

TEST(JpegEncode, AnaglyphKindKeepsFullColour) {
    const HDIB image = Gradient(33, 21);
    JpegSettings s;  // the caller's 2x2 does not apply to anaglyphs

    // Without "NoghostRGB": YCbCr, no subsampling.
    const Bytes ycc = JpegEncode(image, JpegKind::AnaglyphColour, 95, s);
    const Frame yf = ReadSof0(ycc);
    ASSERT_TRUE(yf.found);
    EXPECT_EQ(yf.ids, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(yf.h, (std::vector<int>{1, 1, 1}));
    EXPECT_EQ(yf.v, (std::vector<int>{1, 1, 1}));
    const Decoded yd = Decode(ycc);
    ASSERT_TRUE(yd.ok);
    EXPECT_EQ(yd.fileSpace, JCS_YCbCr);
    EXPECT_TRUE(yd.jfif);
    EXPECT_LE(MaxDifference(image, yd), 8);

    // With it: RGB stored as such, marked by an Adobe segment with transform 0 and no JFIF.
    s.noGhostRgb = true;
    const Bytes rgb = JpegEncode(image, JpegKind::AnaglyphColour, 95, s);
    const Frame rf = ReadSof0(rgb);
    ASSERT_TRUE(rf.found);
    EXPECT_EQ(rf.ids, (std::vector<int>{'R', 'G', 'B'}));
    EXPECT_EQ(rf.h, (std::vector<int>{1, 1, 1}));
    EXPECT_EQ(rf.v, (std::vector<int>{1, 1, 1}));
    const Decoded rd = Decode(rgb);
    ASSERT_TRUE(rd.ok);
    EXPECT_EQ(rd.fileSpace, JCS_RGB);
    EXPECT_FALSE(rd.jfif);
    EXPECT_TRUE(rd.adobe);
    EXPECT_EQ(rd.adobeTransform, 0);
    EXPECT_LE(MaxDifference(image, rd), 8);

    // The setting only concerns anaglyphs: a colour file from the same settings is YCbCr, 2x2.
    const Frame cf = ReadSof0(JpegEncode(image, JpegKind::Colour, 95, s));
    ASSERT_TRUE(cf.found);
    EXPECT_EQ(cf.ids, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(cf.h[0], 2);
    EXPECT_EQ(cf.v[0], 2);
}

TEST(JpegEncode, QualityIsClampedAndOrdersTheSizes) {
    const HDIB image = Noise(64, 48);
    const JpegSettings s;
    EXPECT_EQ(JpegEncode(image, JpegKind::Colour, 0, s), JpegEncode(image, JpegKind::Colour, 1, s));
    EXPECT_EQ(JpegEncode(image, JpegKind::Colour, -20, s), JpegEncode(image, JpegKind::Colour, 1, s));
    EXPECT_EQ(JpegEncode(image, JpegKind::Colour, 250, s), JpegEncode(image, JpegKind::Colour, 100, s));
    EXPECT_LT(JpegEncode(image, JpegKind::Colour, 10, s).size(), JpegEncode(image, JpegKind::Colour, 50, s).size());
    EXPECT_LT(JpegEncode(image, JpegKind::Colour, 50, s).size(), JpegEncode(image, JpegKind::Colour, 95, s).size());
    // Quality 100 with baseline tables still gives a baseline (SOF0) file.
    EXPECT_TRUE(ReadSof0(JpegEncode(image, JpegKind::Colour, 100, s)).found);
}

TEST(JpegEncode, RefusesWhatItCannotEncode) {
    const JpegSettings s;
    EXPECT_TRUE(JpegEncode(HDIB(), JpegKind::Colour, 90, s).empty());
    const HDIB paletted = DibCreate(8, 8, 8);
    EXPECT_TRUE(JpegEncode(paletted, JpegKind::Colour, 90, s).empty());
    const HDIB image = Gradient(8, 8);
    EXPECT_TRUE(JpegEncode(image, static_cast<JpegKind>(5), 90, s).empty());
    // Wider than a JPEG frame can be: the library's fatal error comes back as a failure.
    const HDIB wide = DibCreate(65535, 1, 24);
    ASSERT_TRUE(wide);
    EXPECT_TRUE(JpegEncode(wide, JpegKind::Colour, 90, s).empty());
    RecordingPrompt prompt;
    const std::string dir = test::TempDir();
    EXPECT_FALSE(JpegSave(&prompt, dir + "/wide.jpg", wide, JpegKind::Colour, 90, s));
    EXPECT_TRUE(FolderEntries(dir).empty());
}

TEST(JpegPrepareRows, GivesTopDownRgbWithoutPadding) {
    const HDIB image = test::MakeImage(3, 2, [](int x, int y) { return test::Tag(1, x, y); });
    const Bytes rows = JpegPrepareRows(image);
    ASSERT_EQ(rows.size(), 18u);  // the stored rows are 12 bytes: the padding is gone
    for (int row = 0; row < 2; ++row)
        for (int x = 0; x < 3; ++x) {
            const uint32_t rgb = test::Tag(1, x, 1 - row);
            const uint8_t* p = rows.data() + row * 9 + x * 3;
            EXPECT_EQ(p[0], rgb >> 16 & 255);
            EXPECT_EQ(p[1], rgb >> 8 & 255);
            EXPECT_EQ(p[2], rgb & 255);
        }
    EXPECT_TRUE(JpegPrepareRows(DibCreate(4, 4, 8)).empty());
    EXPECT_TRUE(JpegPrepareRows(HDIB()).empty());
}

// ----- files ----------------------------------------------------------------------------------------

TEST(JpegSave, WritesTheEncodedBytesAndReportsProgress) {
    const std::string dir = test::TempDir();
    const HDIB image = Noise(50, 250);
    const JpegSettings s;
    RecordingSink sink;
    {
        ProgressScope scope(&sink);
        ASSERT_TRUE(JpegSave(nullptr, dir + "/a.jpg", image, JpegKind::Colour, 85, s));
        EXPECT_FALSE(sink.calls.empty());
        const size_t saveCalls = sink.calls.size();
        (void)JpegEncode(image, JpegKind::Colour, 85, s);  // in memory: no readout
        EXPECT_EQ(sink.calls.size(), saveCalls);
    }
    EXPECT_EQ(ReadFile(dir + "/a.jpg"), JpegEncode(image, JpegKind::Colour, 85, s));
    // Every per cent once, rising, as writing goes; 250 rows reach every step from 1 to 100.
    ASSERT_EQ(sink.calls.size(), 100u);
    for (size_t i = 0; i < sink.calls.size(); ++i) {
        EXPECT_EQ(sink.calls[i].first, kWriting);
        EXPECT_EQ(sink.calls[i].second, int(i) + 1);
    }
    // A short image skips percentages but still rises to 100.
    sink.calls.clear();
    {
        ProgressScope scope(&sink);
        ASSERT_TRUE(JpegSave(nullptr, dir + "/b.jpg", Gradient(8, 3), JpegKind::Grey, 85, s));
    }
    ASSERT_EQ(sink.calls.size(), 3u);
    EXPECT_EQ(sink.calls[0].second, 33);
    EXPECT_EQ(sink.calls[1].second, 66);
    EXPECT_EQ(sink.calls[2].second, 100);
}

TEST(JpegSave, FailureLeavesTheOldFileWhole) {
    const std::string dir = test::TempDir();
    const HDIB image = Gradient(16, 16);
    const JpegSettings s;
    RecordingPrompt prompt;

    const std::string missing = dir + "/no/such/folder.jpg";
    EXPECT_FALSE(JpegSave(&prompt, missing, image, JpegKind::Colour, 90, s));
    ASSERT_EQ(prompt.texts.size(), 1u);
    EXPECT_EQ(prompt.texts[0], "Impossible d'ouvrir l'image");
    EXPECT_EQ(prompt.captions[0], missing);

    const std::string locked = dir + "/locked.jpg";
    { std::ofstream(locked) << "old"; }
    chmod(locked.c_str(), 0444);
    EXPECT_FALSE(JpegSave(&prompt, locked, image, JpegKind::Colour, 90, s));
    ASSERT_EQ(prompt.texts.size(), 2u);
    EXPECT_EQ(prompt.captions[1], locked);
    EXPECT_EQ(ReadFile(locked), (Bytes{'o', 'l', 'd'}));

    // Replacing a file keeps its permissions and leaves nothing else in the folder.
    const std::string kept = dir + "/kept.jpg";
    { std::ofstream(kept) << "old"; }
    chmod(kept.c_str(), 0640);
    ASSERT_TRUE(JpegSave(&prompt, kept, image, JpegKind::Colour, 90, s));
    struct stat st {};
    stat(kept.c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_TRUE(Decode(ReadFile(kept)).ok);
    EXPECT_EQ(FolderEntries(dir).size(), 2u);  // locked.jpg and kept.jpg

    // Nothing to encode: no file, no box.
    EXPECT_FALSE(JpegSave(&prompt, dir + "/empty.jpg", HDIB(), JpegKind::Colour, 90, s));
    EXPECT_EQ(prompt.texts.size(), 2u);
    EXPECT_EQ(FolderEntries(dir).size(), 2u);
}

// A save stopped part-way, once the encoder's buffer has grown, leaves the old file as it was (and frees
// what it had encoded once: the library's own memory destination would have had it freed twice).
TEST(JpegSave, AStoppedSaveLeavesTheOldFile) {
    const std::string dir = test::TempDir();
    const std::string path = dir + "/kept.jpg";
    { std::ofstream(path) << "old"; }
    struct StopHalfway : ProgressSink {
        StopToken stop;
        void Progress(int, int percent) override {
            if (percent >= 50) stop.Request();
        }
    } sink;
    JobContext context;
    context.stop = sink.stop;
    context.progress = &sink;
    {
        const JobScope scope(context);
        EXPECT_FALSE(JpegSave(nullptr, path, Noise(600, 600), JpegKind::Colour, 95, JpegSettings()));
    }
    EXPECT_EQ(ReadFile(path), (Bytes{'o', 'l', 'd'}));
    EXPECT_EQ(FolderEntries(dir).size(), 1u);
}

// ----- size limit ---------------------------------------------------------------------------------

TEST(JpegSaveToSize, WritesTheLargestQualityThatFits) {
    const std::string dir = test::TempDir();
    const HDIB image = Noise(96, 64);
    const JpegSettings s;
    std::vector<size_t> sizes(101);
    for (int q = 1; q <= 100; ++q) sizes[size_t(q)] = JpegEncode(image, JpegKind::Colour, q, s).size();

    for (int target : {12, 23, 50, 61, 77, 90, 97}) {
        SCOPED_TRACE(target);
        const uint64_t limit = (sizes[size_t(target)] + sizes[size_t(target) + 1]) / 2;
        const std::string path = dir + "/limited.jpg";
        int used = -1;
        RecordingSink sink;
        {
            ProgressScope scope(&sink);
            ASSERT_TRUE(JpegSaveToSize(nullptr, path, image, JpegKind::Colour, limit, s, &used));
        }
        EXPECT_TRUE(sink.calls.empty());  // trials are silent
        const Bytes file = ReadFile(path);
        EXPECT_LE(file.size(), limit);
        ASSERT_GE(used, 1);
        ASSERT_LT(used, 100);
        EXPECT_EQ(file, JpegEncode(image, JpegKind::Colour, used, s));
        // The search ends where one step up no longer fits.
        EXPECT_GT(sizes[size_t(used) + 1], limit);
        // On this image the sizes rise with the quality, so the search finds the very quality aimed at.
        EXPECT_EQ(used, target);
        EXPECT_EQ(FolderEntries(dir), std::vector<std::string>{"limited.jpg"});  // no trial files
    }
}

TEST(JpegSaveToSize, EdgesOfTheSearch) {
    const std::string dir = test::TempDir();
    const HDIB image = Noise(48, 40);
    const JpegSettings s;

    // Everything fits: the halving steps stop at 99 before ever trying 100.
    int used = 0;
    ASSERT_TRUE(JpegSaveToSize(nullptr, dir + "/big.jpg", image, JpegKind::Colour, 1u << 30, s, &used));
    EXPECT_EQ(used, 99);
    EXPECT_EQ(ReadFile(dir + "/big.jpg"), JpegEncode(image, JpegKind::Colour, 99, s));

    // Nothing fits: the file is written at quality 1 all the same, larger than the limit.
    used = 0;
    RecordingSink sink;
    {
        ProgressScope scope(&sink);
        ASSERT_TRUE(JpegSaveToSize(nullptr, dir + "/small.jpg", image, JpegKind::Grey, 10, s, &used));
    }
    EXPECT_EQ(used, 1);
    const Bytes small = ReadFile(dir + "/small.jpg");
    EXPECT_GT(small.size(), 10u);
    EXPECT_EQ(small, JpegEncode(image, JpegKind::Grey, 1, s));
    ASSERT_FALSE(sink.calls.empty());  // that last encoding is the real file and shows its progress
    EXPECT_EQ(sink.calls.back().second, 100);

    // The quality is not required back.
    EXPECT_TRUE(JpegSaveToSize(nullptr, dir + "/anon.jpg", image, JpegKind::Colour, 5000, s, nullptr));

    EXPECT_EQ(FolderEntries(dir).size(), 3u);
}

TEST(JpegSaveToSize, FailureLeavesTheOldFileWhole) {
    const std::string dir = test::TempDir();
    const HDIB image = Gradient(16, 16);
    const JpegSettings s;
    RecordingPrompt prompt;
    int used = -7;

    EXPECT_FALSE(JpegSaveToSize(&prompt, dir + "/no/such/x.jpg", image, JpegKind::Colour, 4000, s, &used));
    ASSERT_EQ(prompt.texts.size(), 1u);
    EXPECT_EQ(prompt.texts[0], "Impossible d'ouvrir l'image");
    EXPECT_EQ(prompt.captions[0], dir + "/no/such/x.jpg");
    EXPECT_EQ(used, -7);

    const std::string locked = dir + "/locked.jpg";
    { std::ofstream(locked) << "old"; }
    chmod(locked.c_str(), 0444);
    EXPECT_FALSE(JpegSaveToSize(&prompt, locked, image, JpegKind::Colour, 4000, s, &used));
    EXPECT_EQ(prompt.texts.size(), 2u);
    EXPECT_EQ(ReadFile(locked), (Bytes{'o', 'l', 'd'}));

    // The encoder's own failure: the box of a failed save, captioned "Erreur".
    const HDIB wide = DibCreate(65535, 1, 24);
    EXPECT_FALSE(JpegSaveToSize(&prompt, dir + "/wide.jpg", wide, JpegKind::Colour, 4000, s, &used));
    ASSERT_EQ(prompt.texts.size(), 3u);
    EXPECT_EQ(prompt.texts[2], "Impossible d'enregistrer l'image");
    EXPECT_EQ(prompt.captions[2], "Erreur");
    EXPECT_EQ(FolderEntries(dir), std::vector<std::string>{"locked.jpg"});
}

// ----- an independent reader ---------------------------------------------------------------------

TEST(JpegSave, PillowOpensEveryKind) {
    if (std::system("/usr/bin/python3 -c 'import PIL' >/dev/null 2>&1") != 0) GTEST_SKIP() << "no Pillow";
    const std::string dir = test::TempDir();
    const HDIB image = Gradient(45, 31);
    struct Case {
        const char* name;
        JpegKind kind;
        int subsampling;
        bool noGhost;
        // size, mode, Pillow's sampling code (-1 for grey and 1x2), luminance sampling factors, Adobe transform
        const char* expected;
    };
    const Case cases[] = {
        {"grey.jpg", JpegKind::Grey, 0, false, "45 31 L -1 1x1 None"},
        {"colour0.jpg", JpegKind::Colour, 0, false, "45 31 RGB 2 2x2 None"},
        {"colour1.jpg", JpegKind::Colour, 1, false, "45 31 RGB -1 1x2 None"},
        {"colour2.jpg", JpegKind::Colour, 2, false, "45 31 RGB 1 2x1 None"},
        {"colour3.jpg", JpegKind::Colour, 3, false, "45 31 RGB 0 1x1 None"},
        {"anaglyph.jpg", JpegKind::AnaglyphColour, 0, false, "45 31 RGB 0 1x1 None"},
        // Stored in RGB: the Adobe segment says "no transform", so readers do not take it for YCbCr.
        {"anaglyph_rgb.jpg", JpegKind::AnaglyphColour, 0, true, "45 31 RGB 0 1x1 0"},
    };
    std::string script = "from PIL import Image, JpegImagePlugin\n"
                         "import sys\n"
                         "for p in sys.argv[1:]:\n"
                         "    im = Image.open(p); im.load()\n"
                         "    print(im.size[0], im.size[1], im.mode, JpegImagePlugin.get_sampling(im),\n"
                         "          '%dx%d' % im.layer[0][1:3], im.info.get('adobe_transform'))\n";
    { std::ofstream(dir + "/check.py") << script; }
    std::string command = "/usr/bin/python3 " + dir + "/check.py";
    for (const Case& c : cases) {
        JpegSettings s;
        s.subsampling = c.subsampling;
        s.noGhostRgb = c.noGhost;
        ASSERT_TRUE(JpegSave(nullptr, dir + "/" + c.name, image, c.kind, 90, s));
        command += " " + dir + "/" + c.name;
    }
    command += " > " + dir + "/out.txt 2>&1";
    const int status = std::system(command.c_str());
    const Bytes output = ReadFile(dir + "/out.txt");
    ASSERT_EQ(status, 0) << std::string(output.begin(), output.end());
    std::ifstream out(dir + "/out.txt");
    for (const Case& c : cases) {
        std::string line;
        std::getline(out, line);
        EXPECT_EQ(line, c.expected) << c.name;
    }
}

}  // namespace
}  // namespace orv
