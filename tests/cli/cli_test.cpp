// orvelle-cli as a script uses it: files in, files out, exit status and messages.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "image/bmp.h"
#include "test_images.h"

namespace orv {
namespace {

using test::PixelAt;
using test::Tag;

struct CliRun {
    int status = -1;
    std::string output;  // stdout and stderr together
};

std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

CliRun Cli(const std::string& args) {
    CliRun run;
    FILE* p = popen((Quote(ORVELLE_CLI) + " " + args + " 2>&1").c_str(), "r");
    std::array<char, 4096> buffer;
    while (size_t n = fread(buffer.data(), 1, buffer.size(), p)) run.output.append(buffer.data(), n);
    const int status = pclose(p);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

class OrvelleCli : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = test::TempDir();
        ASSERT_TRUE(BmpSave(nullptr, Path("l.bmp"), test::MakeImage(400, 30, [](int x, int y) { return Tag(0, x, y); })));
        ASSERT_TRUE(BmpSave(nullptr, Path("r.bmp"), test::MakeImage(400, 30, [](int x, int y) { return Tag(1, x, y); })));
    }
    std::string Path(const std::string& name) const { return dir_ + "/" + name; }
    std::string Q(const std::string& name) const { return Quote(Path(name)); }
    std::string dir_;
};

TEST_F(OrvelleCli, SideBySideWithAnOffset) {
    const CliRun run = Cli(Q("l.bmp") + " " + Q("r.bmp") + " --mode 0 --offset 25,0 -o " + Q("out.bmp"));
    ASSERT_EQ(run.status, 0) << run.output;
    const HDIB out = BmpLoad(Path("out.bmp"));
    ASSERT_TRUE(out);
    ASSERT_EQ(DibWidth(out), 750);  // two halves of 375 columns
    ASSERT_EQ(DibHeight(out), 30);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 750; ++x)
            ASSERT_EQ(PixelAt(out, x, y), x < 375 ? Tag(0, x, y) : Tag(1, x - 375 + 25, y)) << x << "," << y;
}

TEST_F(OrvelleCli, OverUnderByNameAndSwapped) {
    CliRun run = Cli(Q("l.bmp") + " " + Q("r.bmp") + " --mode OverUnder -o " + Q("ou.bmp"));
    ASSERT_EQ(run.status, 0) << run.output;
    HDIB out = BmpLoad(Path("ou.bmp"));
    ASSERT_EQ(DibHeight(out), 60);
    EXPECT_EQ(PixelAt(out, 7, 59), Tag(0, 7, 29));  // left image on top
    EXPECT_EQ(PixelAt(out, 7, 0), Tag(1, 7, 0));

    // Swapped: the right file is shown as the left image, with the offset kept on the same scene parts.
    run = Cli(Q("l.bmp") + " " + Q("r.bmp") + " --mode 5 --offset 25,0 --swap -o " + Q("swapped.bmp"));
    ASSERT_EQ(run.status, 0) << run.output;
    out = BmpLoad(Path("swapped.bmp"));
    ASSERT_EQ(DibWidth(out), 375);
    EXPECT_EQ(PixelAt(out, 0, 59), Tag(1, 25, 29));
    EXPECT_EQ(PixelAt(out, 0, 0), Tag(0, 0, 0));
}

TEST_F(OrvelleCli, ImagesOfDifferentSizesAreCentredOnOneCanvas) {
    ASSERT_TRUE(BmpSave(nullptr, Path("small.bmp"), test::MakeImage(380, 20, [](int x, int y) { return Tag(1, x, y); })));
    const CliRun run = Cli(Q("l.bmp") + " " + Q("small.bmp") + " -o " + Q("centred.bmp"));
    ASSERT_EQ(run.status, 0) << run.output;
    const HDIB out = BmpLoad(Path("centred.bmp"));
    ASSERT_EQ(DibWidth(out), 800);
    ASSERT_EQ(DibHeight(out), 30);
    EXPECT_EQ(PixelAt(out, 400 + 9, 5), 0u);  // the black frame around the smaller image
    EXPECT_EQ(PixelAt(out, 400 + 10, 5), Tag(1, 0, 0));
    EXPECT_EQ(PixelAt(out, 400 + 10, 25), 0u);
}

TEST_F(OrvelleCli, OneImageIsCopied) {
    const CliRun run = Cli(Q("l.bmp") + " -o " + Q("one.bmp"));
    ASSERT_EQ(run.status, 0) << run.output;
    const HDIB out = BmpLoad(Path("one.bmp"));
    ASSERT_EQ(DibWidth(out), 400);
    EXPECT_EQ(PixelAt(out, 399, 29), Tag(0, 399, 29));
}

TEST_F(OrvelleCli, ExitStatusAndMessages) {
    {
        std::ofstream(Path("bad13.bmp"), std::ios::binary)
            << std::string("BM\x3a\0\0\0\0\0\0\0\x36\0\0\0\x0d\0\0\0", 18) << std::string(40, '\1');
        std::ofstream(Path("short.bmp"), std::ios::binary) << std::string("BM\x46\0\0\0", 6);
        // A 40-byte header claiming 70000 x 1 pixels, with 12 bytes of data.
        std::string huge(66, '\0');
        huge[0] = 'B';
        huge[1] = 'M';
        huge[10] = 54;
        huge[14] = 40;
        WriteLE32(reinterpret_cast<uint8_t*>(huge.data()) + 18, 70000);
        huge[22] = 1;
        huge[26] = 1;
        huge[28] = 24;
        std::ofstream(Path("huge.bmp"), std::ios::binary) << huge;
    }
    struct Case {
        std::string args;
        int status;
        std::string message;  // part of what it prints
    };
    const Case cases[] = {
        {Q("missing.bmp") + " " + Q("r.bmp") + " -o " + Q("x.bmp"), 1, Path("missing.bmp")},
        {Q("bad13.bmp") + " " + Q("r.bmp") + " -o " + Q("x.bmp"), 1, Path("bad13.bmp")},
        {Q("short.bmp") + " -o " + Q("x.bmp"), 1, Path("short.bmp")},
        {Q("huge.bmp") + " -o " + Q("x.bmp"), 1, Path("huge.bmp")},
        {Q("l.bmp") + " " + Q("r.bmp") + " -o " + Q("no/such/dir/x.bmp"), 1, Path("no/such/dir/x.bmp")},
        {Q("l.bmp") + " " + Q("r.bmp"), 2, "-o OUT"},
        {Q("l.bmp") + " " + Q("r.bmp") + " --mode 12 -o " + Q("x.bmp"), 2, "unknown mode"},
        {Q("l.bmp") + " " + Q("r.bmp") + " --offset 3 -o " + Q("x.bmp"), 2, "--offset"},
        {Q("l.bmp") + " " + Q("r.bmp") + " --frobnicate -o " + Q("x.bmp"), 2, "unknown option"},
        {Q("l.bmp") + " " + Q("r.bmp") + " -o " + Q("x.xyz"), 2, "x.xyz"},
        {Q("l.bmp") + " --rotate 45 -o " + Q("x.bmp"), 2, "--rotate"},
        {Q("l.bmp") + " --orient 9 -o " + Q("x.bmp"), 2, "--orient"},
        {Q("l.bmp") + " --resize 0x5 -o " + Q("x.bmp"), 2, "--resize"},
        {Q("l.bmp") + " --resize 50 -o " + Q("x.bmp"), 2, "--resize"},
        {Q("l.bmp") + " --adjust-left 1,2,3 -o " + Q("x.bmp"), 2, "--adjust-left"},
        {Q("l.bmp") + " --adjust-right 901,0,0,0,0 -o " + Q("x.bmp"), 2, "--adjust-right"},
        {Q("l.bmp") + " --focal 2 -o " + Q("x.bmp"), 2, "--focal"},
        {Q("l.bmp") + " " + Q("r.bmp") + " --mode 21 --anaglyph dubois -o " + Q("x.bmp"), 2, "anaglyph"},
        {Q("l.bmp") + " " + Q("r.bmp") + " --anaglyph purple -o " + Q("x.bmp"), 2, "purple"},
        {Q("l.bmp") + " " + Q("r.bmp") + " --mode 5 --anaglyph 2 -o " + Q("x.bmp"), 2, "anaglyph"},
        {Q("l.bmp") + " " + Q("r.bmp") + " --gamma-left 0 -o " + Q("x.bmp"), 2, "--gamma-left"},
        {Q("l.bmp") + " " + Q("r.bmp") + " --contrast-right 101 -o " + Q("x.bmp"), 2, "--contrast-right"},
        {Q("l.bmp") + " " + Q("r.bmp") + " --matrix 1,2,3 -o " + Q("x.bmp"), 2, "--matrix"},
        {Q("l.bmp") + " " + Q("r.bmp") + " --ghost 1,2,3,300 -o " + Q("x.bmp"), 2, "--ghost"},
        {"a b c -o " + Q("x.bmp"), 2, "Usage"},
        {"--help", 0, "Usage: orvelle-cli"},
        {"--version", 0, "orvelle-cli "},
    };
    for (const Case& c : cases) {
        const CliRun run = Cli(c.args);
        EXPECT_EQ(run.status, c.status) << c.args << "\n" << run.output;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << c.args << "\n" << run.output;
    }
}

HDIB LoadOk(const std::string& path) {
    HDIB image = BmpLoad(path);
    EXPECT_TRUE(image) << path;
    return image;
}

TEST_F(OrvelleCli, TurnsAndResizesEachImage) {
    ASSERT_EQ(Cli(Q("l.bmp") + " --orient 6 -o " + Q("o6.bmp")).status, 0);
    ASSERT_EQ(Cli(Q("l.bmp") + " --rotate 90 -o " + Q("r90.bmp")).status, 0);
    const HDIB o6 = LoadOk(Path("o6.bmp")), r90 = LoadOk(Path("r90.bmp"));
    ASSERT_EQ(DibWidth(o6), 30);
    ASSERT_EQ(DibHeight(o6), 400);
    // A quarter turn clockwise: the source's top-left corner goes to the top-right.
    EXPECT_EQ(PixelAt(o6, 29, 399), Tag(0, 0, 29));
    EXPECT_EQ(PixelAt(o6, 0, 0), Tag(0, 399, 0));
    ASSERT_EQ(DibTotalSize(o6), DibTotalSize(r90));
    EXPECT_EQ(std::memcmp(o6.Data(), r90.Data(), DibTotalSize(o6)), 0);

    ASSERT_EQ(Cli(Q("l.bmp") + " --rotate 180 -o " + Q("r180.bmp")).status, 0);
    EXPECT_EQ(PixelAt(LoadOk(Path("r180.bmp")), 0, 0), Tag(0, 399, 29));

    ASSERT_EQ(Cli(Q("l.bmp") + " " + Q("r.bmp") + " --resize 50% -o " + Q("half.bmp")).status, 0);
    const HDIB half = LoadOk(Path("half.bmp"));
    EXPECT_EQ(DibWidth(half), 400);  // two halves of 200
    EXPECT_EQ(DibHeight(half), 15);
    ASSERT_EQ(Cli(Q("l.bmp") + " --resize 800x60 -o " + Q("big.bmp")).status, 0);
    EXPECT_EQ(DibWidth(LoadOk(Path("big.bmp"))), 800);
}

TEST_F(OrvelleCli, AlignmentValuesWarpEachSide) {
    ASSERT_EQ(Cli(Q("l.bmp") + " " + Q("r.bmp") + " -o " + Q("plain.bmp")).status, 0);
    const CliRun run = Cli(Q("l.bmp") + " " + Q("r.bmp") + " --adjust-right 20,0,0,0,0 -o " + Q("turned.bmp"));
    ASSERT_EQ(run.status, 0) << run.output;
    const HDIB plain = LoadOk(Path("plain.bmp")), turned = LoadOk(Path("turned.bmp"));
    ASSERT_EQ(DibWidth(turned), 800);
    ASSERT_EQ(DibHeight(turned), 30);
    int leftDiffers = 0, rightDiffers = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 800; ++x)
            (x < 400 ? leftDiffers : rightDiffers) += PixelAt(plain, x, y) != PixelAt(turned, x, y);
    EXPECT_EQ(leftDiffers, 0);  // a side without values is left exactly as it was
    EXPECT_GT(rightDiffers, 1000);

    // The turn leaves black corners; auto-crop cuts both sides to the part that is filled.
    ASSERT_EQ(Cli(Q("l.bmp") + " " + Q("r.bmp") + " --adjust-right 20,0,0,0,0 --auto-crop -o " + Q("cut.bmp")).status, 0);
    const HDIB cut = LoadOk(Path("cut.bmp"));
    EXPECT_LT(DibWidth(cut), 800);
    EXPECT_LT(DibHeight(cut), 30);
    EXPECT_NE(PixelAt(cut, DibWidth(cut) - 1, 0), 0u);

    // Canvas growth from the other side's horizontal perspective keeps both sides the same size.
    ASSERT_EQ(Cli(Q("l.bmp") + " " + Q("r.bmp") + " --adjust-left 0,0,0,30,0 --canvas-growth 10 -o " + Q("grown.bmp")).status, 0);
    EXPECT_EQ(DibHeight(LoadOk(Path("grown.bmp"))), 60);
}

TEST_F(OrvelleCli, AnaglyphsByNameOrNumberWithTheirSettings) {
    const auto uniform = [&](const char* name, uint32_t colour) {
        ASSERT_TRUE(BmpSave(nullptr, Path(name), test::MakeImage(20, 12, [colour](int, int) { return colour; })));
    };
    uniform("white.bmp", 0xFFFFFF);
    uniform("black.bmp", 0x000000);
    uniform("red.bmp", 0xFF0000);
    const struct {
        std::string args;
        uint32_t pixel;
    } cases[] = {
        // Dubois: a white left and a black right pixel give pure red (the red sum 288.9 is limited).
        {Q("white.bmp") + " " + Q("black.bmp") + " --mode 22 --anaglyph 6", 0xFF0000},
        {Q("white.bmp") + " " + Q("black.bmp") + " --anaglyph dubois", 0xFF0000},
        // Grey red/cyan: red = grey of the left pixel (76 for pure red), green and blue from the right.
        {Q("red.bmp") + " " + Q("white.bmp") + " --anaglyph red-cyan", 0x4CFFFF},
        {Q("red.bmp") + " " + Q("white.bmp") + " --mode 21 --anaglyph 0", 0x4CFFFF},
        // Gamma 2.0 on the left: 255 x (76/255)^0.5 = 139.
        {Q("red.bmp") + " " + Q("white.bmp") + " --anaglyph red-cyan --gamma-left 200", 0x8BFFFF},
        // Colour anaglyph: the left image's red, the right image's green and blue.
        {Q("red.bmp") + " " + Q("black.bmp") + " --anaglyph colour", 0xFF0000},
        // Red/blue grey pair: no green.
        {Q("white.bmp") + " " + Q("white.bmp") + " --mode 21 --anaglyph 2", 0xFF00FF},
    };
    for (const auto& c : cases) {
        const CliRun run = Cli(c.args + " --settings " + Q("none.conf") + " -o " + Q("ana.bmp"));
        ASSERT_EQ(run.status, 0) << c.args << "\n" << run.output;
        const HDIB out = BmpLoad(Path("ana.bmp"));
        ASSERT_EQ(DibWidth(out), 20) << c.args;
        EXPECT_EQ(PixelAt(out, 7, 5), c.pixel) << c.args;
    }
}

TEST_F(OrvelleCli, EveryArrangementByNumber) {
    for (int mode : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 15, 16, 20, 21, 22, 23, 24, 26, 27, 28, 29, 99}) {
        const CliRun run = Cli(Q("l.bmp") + " " + Q("r.bmp") + " --mode " + std::to_string(mode) + " -o " + Q("m.bmp"));
        ASSERT_EQ(run.status, 0) << mode << "\n" << run.output;
        const int width = DibWidth(LoadOk(Path("m.bmp")));
        const int expected = mode <= 4 || mode == 10 ? 800 : mode == 99 ? 1200 : 400;
        EXPECT_EQ(width, expected) << mode;
    }
}

TEST_F(OrvelleCli, WritesAndReadsEveryFormatByItsExtension) {
    for (const char* name : {"out.jpg", "out.tif", "out.png", "out.bmp"}) {
        const CliRun run = Cli(Q("l.bmp") + " " + Q("r.bmp") + " --quality 95 -o " + Q(name));
        ASSERT_EQ(run.status, 0) << name << "\n" << run.output;
        // orvelle-cli reads its own output back as one image, whatever the format.
        const CliRun again = Cli(Q(name) + " -o " + Q(std::string(name) + ".bmp"));
        ASSERT_EQ(again.status, 0) << name << "\n" << again.output;
        const HDIB back = BmpLoad(Path(std::string(name) + ".bmp"));
        ASSERT_EQ(DibWidth(back), 800) << name;
        const uint32_t want = Tag(0, 200, 15), got = PixelAt(back, 200, 15);
        for (int shift : {0, 8, 16})  // JPEG is lossy; the others are exact
            EXPECT_NEAR(int(got >> shift & 255), int(want >> shift & 255), std::string(name) == "out.jpg" ? 12 : 0) << name;
    }
    const CliRun sized = Cli(Q("l.bmp") + " " + Q("r.bmp") + " --target-size 9K -o " + Q("small.jpg"));
    ASSERT_EQ(sized.status, 0) << sized.output;
    EXPECT_NE(sized.output.find("written at quality"), std::string::npos);
    EXPECT_LE(std::filesystem::file_size(Path("small.jpg")), 9u * 1024);
}

// The picture keeps the EXIF data of its left image; --exif shows them as the properties view does.
TEST_F(OrvelleCli, JpegKeepsTheLeftImagesExif) {
    const std::string corpus = std::string(ORVELLE_SOURCE_DIR) + "/../shared/corpus/exif/";
    if (!std::filesystem::exists(corpus + "exiftool-Canon1DmkIII.jpg")) GTEST_SKIP() << "no corpus beside the source tree";
    const std::string canon = Quote(corpus + "exiftool-Canon1DmkIII.jpg"), nikon = Quote(corpus + "exiftool-Nikon.jpg");
    const auto maker = [&](const std::string& name) {
        const CliRun run = Cli("--exif " + Q(name));
        EXPECT_EQ(run.status, 0) << run.output;
        const size_t at = run.output.find("010f\tMaker\t");
        return at == std::string::npos ? std::string() : run.output.substr(at + 11, run.output.find('\r', at) - at - 11);
    };
    ASSERT_EQ(Cli(canon + " " + nikon + " -o " + Q("pair.jpg")).status, 0);
    EXPECT_EQ(maker("pair.jpg"), "Canon");
    ASSERT_EQ(Cli(canon + " " + nikon + " --swap -o " + Q("swapped.jpg")).status, 0);
    EXPECT_EQ(maker("swapped.jpg"), "NIKON");
    // A file holding both images gives the EXIF of the image that ends up on the left.
    for (const char* container : {"pair.mpo", "pair.das"}) {
        ASSERT_EQ(Cli(canon + " " + nikon + " -o " + Q(container)).status, 0) << container;
        ASSERT_EQ(Cli(Q(container) + " -o " + Q("from.jpg")).status, 0) << container;
        EXPECT_EQ(maker("from.jpg"), "Canon") << container;
        ASSERT_EQ(Cli(Q(container) + " --swap -o " + Q("from.jpg")).status, 0) << container;
        EXPECT_EQ(maker("from.jpg"), "NIKON") << container;
    }
    // A picture made from files without EXIF gets the program's own.
    ASSERT_EQ(Cli(Q("l.bmp") + " " + Q("r.bmp") + " -o " + Q("own.jpg")).status, 0);
    EXPECT_EQ(maker("own.jpg"), "Kestrel");
    const CliRun text = Cli("--exif " + Q("pair.jpg"));
    EXPECT_NE(text.output.find("General\tOriginal Image Width\t16 pixel (16 pixel)\r\n"), std::string::npos) << text.output;
    EXPECT_NE(text.output.find("829a\tExposureTime\t1/125 seconds\r\n"), std::string::npos);
    EXPECT_EQ(Cli("--exif").status, 2);
}

// One file holding both images: by what the user says, or by what the file says; and the two-image
// outputs by their extension.
TEST_F(OrvelleCli, StereoFilesInAndOut) {
    // Over/under by number: the left image is the top half.
    ASSERT_TRUE(BmpSave(nullptr, Path("ou.bmp"), test::MakeImage(40, 60, [](int x, int y) { return Tag(y < 30, x, y); })));
    CliRun run = Cli(Q("ou.bmp") + " --input-format 1 -o " + Q("ou_sbs.bmp"));
    ASSERT_EQ(run.status, 0) << run.output;
    HDIB out = BmpLoad(Path("ou_sbs.bmp"));
    ASSERT_TRUE(out);
    EXPECT_EQ(DibWidth(out), 80);
    EXPECT_EQ(DibHeight(out), 30);
    EXPECT_EQ(PixelAt(out, 0, 0), Tag(0, 0, 30));   // bottom row of the top half
    EXPECT_EQ(PixelAt(out, 40, 0), Tag(1, 0, 0));   // bottom row of the bottom half
    EXPECT_EQ(Cli(Q("ou.bmp") + " --input-format 9x -o " + Q("x.bmp")).status, 2);

    // Two files into a multi-picture file, split again, and into a DAS container read back as a pair.
    ASSERT_EQ(Cli(Q("l.bmp") + " " + Q("r.bmp") + " --offset 20,0 -o " + Q("pair.mpo")).status, 0);
    EXPECT_EQ(Cli(Q("l.bmp") + " -o " + Q("one.mpo")).status, 2);
    run = Cli(Q("pair.mpo") + " --split -o " + Q("frames.jpg"));
    ASSERT_EQ(run.status, 0) << run.output;
    for (const char* name : {"frames_l.jpg", "frames_r.jpg"}) {
        ASSERT_EQ(Cli(Q(name) + " -o " + Q(std::string(name) + ".bmp")).status, 0);
        EXPECT_EQ(DibWidth(BmpLoad(Path(std::string(name) + ".bmp"))), 380) << name;
    }
    // The MPO opens as its pair by content, whatever its name; the alignment was applied when writing.
    std::filesystem::copy_file(Path("pair.mpo"), Path("pair.jpg"));
    ASSERT_EQ(Cli(Q("pair.jpg") + " -o " + Q("again.bmp")).status, 0);
    EXPECT_EQ(DibWidth(BmpLoad(Path("again.bmp"))), 760);
    ASSERT_EQ(Cli(Q("l.bmp") + " " + Q("r.bmp") + " --offset 20,0 -o " + Q("pair.das")).status, 0);
    ASSERT_EQ(Cli(Q("pair.das") + " -o " + Q("das.bmp")).status, 0);
    out = BmpLoad(Path("das.bmp"));
    ASSERT_TRUE(out);
    EXPECT_EQ(DibWidth(out), 760);  // the container kept the files and the offset
    EXPECT_EQ(PixelAt(out, 380, 10), Tag(1, 20, 10));
    EXPECT_EQ(Cli(Q("l.bmp") + " " + Q("r.bmp") + " -o " + Q("pair.jps")).status, 0);
    EXPECT_EQ(Cli(Q("l.bmp") + " --split").status, 1);
}

TEST_F(OrvelleCli, DemoMakesASamplePairAndPictures) {
    const CliRun run = Cli("--demo " + Q("demo"));
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find(Path("demo") + "/side_by_side.bmp"), std::string::npos);
    const HDIB sbs = BmpLoad(Path("demo/side_by_side.bmp"));
    ASSERT_TRUE(sbs);
    EXPECT_EQ(DibWidth(sbs), 2 * (1200 - 12));
}

// Another program reads what orvelle-cli writes; skipped where Pillow is not installed.
TEST_F(OrvelleCli, PillowReadsTheWrittenPicture) {
    if (std::system("/usr/bin/python3 -c 'import PIL' 2>/dev/null") != 0) GTEST_SKIP() << "no Pillow";
    ASSERT_EQ(Cli(Q("l.bmp") + " " + Q("r.bmp") + " --offset 25,3 -o " + Q("out.bmp")).status, 0);
    const std::string script = "from PIL import Image; im = Image.open('" + Path("out.bmp") +
                               "'); print(im.format, im.size, im.getpixel((0, 0)), im.getpixel((375, 26)))";
    FILE* p = popen(("/usr/bin/python3 -c " + Quote(script)).c_str(), "r");
    std::array<char, 256> buffer{};
    const size_t n = fread(buffer.data(), 1, buffer.size() - 1, p);
    pclose(p);
    // Pillow counts rows from the top: its (0, 0) is the top row of the left cut, left pixel (0, 26);
    // its (375, 26) the bottom row of the right cut, which starts at right pixel (25, 3).
    const uint32_t topLeft = Tag(0, 0, 26), rightTop = Tag(1, 25, 3);
    char expected[128];
    std::snprintf(expected, sizeof expected, "BMP (750, 27) (%u, %u, %u) (%u, %u, %u)", topLeft >> 16,
                  topLeft >> 8 & 255, topLeft & 255, rightTop >> 16, rightTop >> 8 & 255, rightTop & 255);
    EXPECT_EQ(std::string(buffer.data(), n), std::string(expected) + "\n");
}

}  // namespace
}  // namespace orv
