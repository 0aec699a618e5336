// orvelle-cli as a script uses it: files in, files out, exit status and messages.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "align/alignment_file.h"
#include "formats/image_load.h"
#include "formats/jpeg/jpeg_load.h"
#include "formats/raster/gif_load.h"
#include "formats/jpeg/jpeg_save.h"
#include "formats/stereo_files/mpo.h"
#include "image/bmp.h"
#include "image/filters.h"
#include "cli/cli_run.h"
#include "http_test_server.h"
#include "test_images.h"

namespace orv {
namespace {

using test::PixelAt;
using test::Tag;
using test::Cli;
using test::CliRun;
using test::Quote;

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

// --pair-of finds the other image by its side letter, whichever of the two is named; a name without
// a side letter, or a partner that is not there, is an error that says so.
TEST_F(OrvelleCli, PairOfFindsThePartnerBySideLetter) {
    for (const char* named : {"l.bmp", "r.bmp"}) {
        const CliRun run = Cli("--pair-of " + Q(named) + " --mode 0 -o " + Q("pair.bmp"));
        ASSERT_EQ(run.status, 0) << run.output;
        const HDIB out = BmpLoad(Path("pair.bmp"));
        ASSERT_EQ(DibWidth(out), 800);
        EXPECT_EQ(PixelAt(out, 3, 4), Tag(0, 3, 4)) << named;      // the l file on the left
        EXPECT_EQ(PixelAt(out, 403, 4), Tag(1, 3, 4)) << named;    // the r file on the right
    }
    ASSERT_TRUE(BmpSave(nullptr, Path("alone.bmp"), test::MakeImage(4, 4, [](int, int) { return 0u; })));
    CliRun run = Cli("--pair-of " + Q("alone.bmp") + " -o " + Q("x.bmp"));
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.output.find("no side letter"), std::string::npos) << run.output;
    ASSERT_TRUE(BmpSave(nullptr, Path("solo_l.bmp"), test::MakeImage(4, 4, [](int, int) { return 0u; })));
    run = Cli("--pair-of " + Q("solo_l.bmp") + " -o " + Q("x.bmp"));
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("solo_r.bmp"), std::string::npos) << run.output;
}

// A web address of a right image brings its left partner when the server has it; a 404 partner leaves
// the image alone, and a missing image is an error that names the address.
TEST_F(OrvelleCli, WebAddressesAreDownloadedWithTheirPartner) {
    const auto bytes = [&](const char* name) {
        const std::vector<uint8_t> b = test::ReadBytes(Path(name));
        return std::string(b.begin(), b.end());
    };
    {
        test::HttpTestServer server({{200, {}, bytes("r.bmp")}, {200, {}, bytes("l.bmp")}});
        const CliRun run = Cli(server.Url("/x_r.bmp") + " --mode 0 -o " + Q("web.bmp"));
        ASSERT_EQ(run.status, 0) << run.output;
        const HDIB out = BmpLoad(Path("web.bmp"));
        ASSERT_EQ(DibWidth(out), 800);
        EXPECT_EQ(PixelAt(out, 3, 4), Tag(0, 3, 4));    // the partner, x_l, on the left
        EXPECT_EQ(PixelAt(out, 403, 4), Tag(1, 3, 4));
        EXPECT_EQ(server.Requests().at(1).target, "/x_l.bmp");
    }
    {
        test::HttpTestServer server({{200, {}, bytes("r.bmp")}, {404, {}, "none"}});
        const CliRun run = Cli(server.Url("/x_r.bmp") + " -o " + Q("alone.bmp"));
        ASSERT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(DibWidth(BmpLoad(Path("alone.bmp"))), 400);
    }
    test::HttpTestServer server({{404, {}, "none"}});
    const CliRun run = Cli(server.Url("/gone.jpg") + " -o " + Q("gone.bmp"));
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("cannot download " + server.Url("/gone.jpg") + " (HTTP 404)"), std::string::npos) << run.output;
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
        {Q("l.bmp") + " " + Q("r.bmp") + " --window-mode 5 -o " + Q("x.bmp"), 2, "--window-mode"},
        {Q("l.bmp") + " " + Q("r.bmp") + " --window-mode 3 -o " + Q("x.bmp"), 2, "--window-mode"},
        {Q("l.bmp") + " " + Q("r.bmp") + " --window-mode 1,4 -o " + Q("x.bmp"), 2, "--window-mode"},
        {"a b c -o " + Q("x.bmp"), 2, "see 'orvelle-cli --help'"},
        {"--help", 0, "Usage: orvelle-cli"},
        {"--version", 0, "orvelle-cli "},
    };
    for (const Case& c : cases) {
        const CliRun run = Cli(c.args);
        EXPECT_EQ(run.status, c.status) << c.args << "\n" << run.output;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << c.args << "\n" << run.output;
    }
}

std::string FileNameOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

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

// An alignment file gives the offsets and both sides' values, as --offset and --adjust-left would;
// what the command line gives itself takes the place of the file's, before or after it.
TEST_F(OrvelleCli, AlignmentFileGivesTheOffsetsAndTheSides) {
    std::ofstream(Path("rig.alv"), std::ios::binary)
        << "[Data]\r\nAlignmentValueFile=1\r\nRotation_L=20\r\nPosition_H=-25\r\nN_Position_V=3\r\n";
    const std::string pair = Q("l.bmp") + " " + Q("r.bmp");
    ASSERT_EQ(Cli(pair + " --load-alignment " + Q("rig.alv") + " -o " + Q("file.bmp")).status, 0);
    ASSERT_EQ(Cli(pair + " --offset 25,3 --adjust-left 20,0,0,0,0 -o " + Q("flags.bmp")).status, 0);
    const HDIB file = LoadOk(Path("file.bmp"));
    EXPECT_EQ(DibWidth(file), 750);
    EXPECT_EQ(DibHeight(file), 27);
    EXPECT_EQ(test::ReadBytes(Path("file.bmp")), test::ReadBytes(Path("flags.bmp")));

    ASSERT_EQ(Cli(pair + " --offset 10,0 --load-alignment " + Q("rig.alv") + " -o " + Q("mixed.bmp")).status, 0);
    ASSERT_EQ(Cli(pair + " --offset 10,0 --adjust-left 20,0,0,0,0 -o " + Q("mixed_flags.bmp")).status, 0);
    EXPECT_EQ(DibWidth(LoadOk(Path("mixed.bmp"))), 780);
    EXPECT_EQ(test::ReadBytes(Path("mixed.bmp")), test::ReadBytes(Path("mixed_flags.bmp")));
}

// --save-alignment writes the values the command applied, with or without a picture to make.
TEST_F(OrvelleCli, SaveAlignmentWritesWhatWasApplied) {
    std::ofstream(Path("old.alv"), std::ios::binary)
        << "[Data]\nEasy Adjustment=5,*,0,0,-25,3,0,0,0,0,50,0,0,2,1,0,7\n";
    const CliRun run = Cli(Q("l.bmp") + " " + Q("r.bmp") + " --load-alignment " + Q("old.alv") +
                           " --adjust-right 0,10,0,0,0 --focal 28 -o " + Q("out.bmp") + " --save-alignment " +
                           Q("saved.alv"));
    ASSERT_EQ(run.status, 0) << run.output;
    std::string error;
    const std::optional<AlignmentValues> saved = LoadAlignmentValues(Path("saved.alv"), AlignmentValues(), &error);
    ASSERT_TRUE(saved) << error;
    AlignmentValues applied;
    applied.left.rotation = 5;
    applied.right.size = 10;
    applied.offsetX = 25;
    applied.offsetY = 3;
    applied.focalLength = 28;
    applied.canvasGrowth = 2;
    applied.reversePerspective = true;
    EXPECT_TRUE(*saved == applied);

    // Without -o and images only the file is written: here the older list in the program's own form.
    ASSERT_EQ(Cli("--load-alignment " + Q("old.alv") + " --save-alignment " + Q("converted.alv")).status, 0);
    const std::optional<AlignmentValues> converted =
        LoadAlignmentValues(Path("converted.alv"), AlignmentValues(), &error);
    ASSERT_TRUE(converted) << error;
    EXPECT_EQ(converted->right.barrel, 7);
    EXPECT_EQ(converted->focalLength, 50);
}

// --auto-align finds the move between the sides and applies it; what it found is printed and saved.
TEST_F(OrvelleCli, AutoAlignFindsTheMoveOfTheRightImage) {
    ASSERT_TRUE(BmpSave(nullptr, Path("scene_l.bmp"), test::DiscScene(600, 400)));
    ASSERT_TRUE(BmpSave(nullptr, Path("scene_r.bmp"), test::DiscScene(600, 400, 12, 5)));
    const std::string pair = Q("scene_l.bmp") + " " + Q("scene_r.bmp");
    const CliRun run = Cli(pair + " --auto-align --print-alignment --mode 0 -o " + Q("aligned.bmp") +
                           " --save-alignment " + Q("found.alv"));
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("Matched points="), std::string::npos) << run.output;
    std::string error;
    const std::optional<AlignmentValues> found = LoadAlignmentValues(Path("found.alv"), AlignmentValues(), &error);
    ASSERT_TRUE(found) << error;
    EXPECT_NEAR(found->offsetX, 12, 2);
    EXPECT_NEAR(found->offsetY, -5, 1);
    EXPECT_NE(run.output.find("Position_H=" + std::to_string(-found->offsetX) + "\n"), std::string::npos);
    // The same as composing with the values found.
    ASSERT_EQ(Cli(pair + " --load-alignment " + Q("found.alv") + " --mode 0 -o " + Q("loaded.bmp")).status, 0);
    EXPECT_EQ(test::ReadBytes(Path("aligned.bmp")), test::ReadBytes(Path("loaded.bmp")));

    // A pair without detail is left as it was, with a warning.
    const CliRun plain = Cli(Q("l.bmp") + " " + Q("r.bmp") + " --auto-align --offset 25,0 -o " + Q("plain.bmp"));
    EXPECT_EQ(plain.status, 0) << plain.output;
    EXPECT_NE(plain.output.find("too few"), std::string::npos) << plain.output;
    ASSERT_EQ(Cli(Q("l.bmp") + " " + Q("r.bmp") + " --offset 25,0 -o " + Q("given.bmp")).status, 0);
    EXPECT_EQ(test::ReadBytes(Path("plain.bmp")), test::ReadBytes(Path("given.bmp")));
}

TEST_F(OrvelleCli, AnUnusableAlignmentFileIsAnError) {
    std::ofstream(Path("bad.alv"), std::ios::binary) << "[Data]\r\nAlignmentValueFile=1\r\nRotation_L=12a\r\n";
    std::ofstream(Path("plain.alv"), std::ios::binary) << "[Data]\r\nRotation_L=12\r\n";
    const std::pair<std::string, std::string> cases[] = {
        {"bad.alv", "cannot read alignment file " + Path("bad.alv") + ": Rotation_L: '12a' is not a whole number"},
        {"plain.alv", "not an alignment value file"},
        {"missing.alv", "no such file"},
    };
    for (const auto& [file, reason] : cases) {
        const CliRun run = Cli(Q("l.bmp") + " " + Q("r.bmp") + " --load-alignment " + Q(file) + " -o " + Q("x.bmp"));
        EXPECT_EQ(run.status, 1) << run.output;
        EXPECT_NE(run.output.find(reason), std::string::npos) << run.output;
        EXPECT_FALSE(std::filesystem::exists(Path("x.bmp")));
    }
    const CliRun run = Cli(Q("l.bmp") + " --save-alignment " + Q("x.alv"));
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.output.find("-o OUT"), std::string::npos) << run.output;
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
    const std::string corpus = test::CorpusDir() + "/exif/";
    if (!std::filesystem::exists(corpus + "exiftool-Canon1DmkIII.jpg")) GTEST_SKIP() << test::kNoCorpus;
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
    EXPECT_EQ(Cli(Q("l.bmp") + " -o " + Q("one.mpo")).status, 1);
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

// What a script's author reads when a file cannot be used: a reason of its own for each case, in
// English, and a usage error in one line.
TEST_F(OrvelleCli, FailuresSayWhyInEnglish) {
    test::WriteBytes(Path("empty.jpg"), {});
    test::WriteBytes(Path("text.jpg"), {'h', 'e', 'l', 'l', 'o'});
    const std::vector<uint8_t> jpeg = JpegEncode(test::MakeImage(64, 64, [](int x, int y) { return Tag(0, x, y); }),
                                                 JpegKind::Colour, 90, JpegSettings());
    test::WriteBytes(Path("cut.jpg"), std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + ptrdiff_t(jpeg.size() * 2 / 3)));
    std::filesystem::create_directory(Path("folder.d"));
    std::filesystem::create_directory(Path("taken.bmp"));
    struct Case {
        std::string args;
        int status;
        std::string reason;
    };
    const Case cases[] = {
        {Q("missing.jpg") + " -o " + Q("x.bmp"), 1, "cannot read " + Path("missing.jpg") + ": no such file"},
        {Q("folder.d") + " -o " + Q("x.bmp"), 1, "it is a folder"},
        {Q("empty.jpg") + " -o " + Q("x.bmp"), 1, "the file is empty"},
        {Q("cut.jpg") + " -o " + Q("x.bmp"), 1, "the file is truncated"},
        {Q("text.jpg") + " -o " + Q("x.bmp"), 1, "not an image this program reads"},
        {Q("l.bmp") + " -o " + Q("no/such/x.jpg"), 1, "cannot write " + Path("no/such/x.jpg") + ": the folder"},
        {Q("l.bmp") + " -o " + Q("no/such/x.tif"), 1, "does not exist"},
        {Q("l.bmp") + " -o " + Q("taken.bmp"), 1, "it is a folder"},
        {Q("l.bmp") + " --mode 21 -o " + Q("x.bmp"), 1, "holds one image, not a stereo pair"},
        {Q("l.bmp") + " --mode nonsense -o " + Q("x.bmp"), 2, "unknown mode 'nonsense'\nsee 'orvelle-cli --help'\n"},
    };
    for (const Case& c : cases) {
        const CliRun run = Cli(c.args);
        EXPECT_EQ(run.status, c.status) << c.args << "\n" << run.output;
        EXPECT_NE(run.output.find(c.reason), std::string::npos) << c.args << "\n" << run.output;
        // Neither the desktop program's French boxes nor a library's own words reach the terminal.
        for (const char* foreign : {"Impossible", "Can not", "Usage:"})
            EXPECT_EQ(run.output.find(foreign), std::string::npos) << c.args << "\n" << run.output;
    }
}

// A camera original is never replaced: an output that is an input, by any name, is refused.
TEST_F(OrvelleCli, AnOutputThatIsAnInputIsRefused) {
    const std::vector<uint8_t> before = test::ReadBytes(Path("l.bmp"));
    std::filesystem::create_symlink(Path("l.bmp"), Path("alias.bmp"));
    std::filesystem::create_hard_link(Path("r.bmp"), Path("hard.bmp"));
    ASSERT_EQ(Cli(Q("l.bmp") + " " + Q("r.bmp") + " -o " + Q("pair.mpo")).status, 0);
    std::filesystem::copy_file(Path("pair.mpo"), Path("frames_l.jpg"));
    const std::vector<uint8_t> mpo = test::ReadBytes(Path("frames_l.jpg"));
    const std::string cases[] = {
        Q("l.bmp") + " -o " + Q("l.bmp"),
        Q("l.bmp") + " " + Q("r.bmp") + " -o " + Q("alias.bmp"),
        Q("l.bmp") + " " + Q("r.bmp") + " -o " + Q("hard.bmp"),
        Q("frames_l.jpg") + " --split -o " + Q("frames"),
    };
    for (const std::string& args : cases) {
        const CliRun run = Cli(args);
        EXPECT_EQ(run.status, 2) << args << "\n" << run.output;
        EXPECT_NE(run.output.find("refusing to write over an input"), std::string::npos) << run.output;
    }
    EXPECT_EQ(test::ReadBytes(Path("l.bmp")), before);
    EXPECT_EQ(test::ReadBytes(Path("frames_l.jpg")), mpo);
    EXPECT_FALSE(std::filesystem::exists(Path("frames_r.jpg")));
    // The same folder by another path is no input.
    EXPECT_EQ(Cli("./l.bmp -o ./copy.bmp", dir_).status, 0);
}

// --split names its files after -o (or the input) less its extension; a dot in a folder's name is no
// extension, and images after the second are named in the listing.
TEST_F(OrvelleCli, SplitNamesItsFilesAfterTheOutput) {
    ASSERT_EQ(Cli(Q("l.bmp") + " " + Q("r.bmp") + " -o " + Q("pair.mpo")).status, 0);
    std::filesystem::copy_file(Path("pair.mpo"), Path("noextension"));
    std::filesystem::create_directory(Path("sub.d"));
    const struct {
        std::string args;
        std::string left, right;  // relative to the test folder
    } cases[] = {
        {"pair.mpo --split -o out", "out_l.jpg", "out_r.jpg"},
        {"pair.mpo --split -o ./dotted", "dotted_l.jpg", "dotted_r.jpg"},
        {"pair.mpo --split -o sub.d/out", "sub.d/out_l.jpg", "sub.d/out_r.jpg"},
        {"pair.mpo --split -o sub.d/named.jpg", "sub.d/named_l.jpg", "sub.d/named_r.jpg"},
        {"noextension --split", "noextension_l.jpg", "noextension_r.jpg"},
    };
    for (const auto& c : cases) {
        const CliRun run = Cli(c.args, dir_);
        EXPECT_EQ(run.status, 0) << c.args << "\n" << run.output;
        EXPECT_TRUE(std::filesystem::exists(Path(c.left))) << c.args << "\n" << run.output;
        EXPECT_TRUE(std::filesystem::exists(Path(c.right))) << c.args;
    }
    EXPECT_FALSE(std::filesystem::exists(Path("._l.jpg")));
    EXPECT_FALSE(std::filesystem::exists(Path("sub.d_l.jpg")));

    const std::string stack = test::CorpusDir() + "/multi/billcosta-03-cat-stack.jpg";
    if (!std::filesystem::exists(stack)) GTEST_SKIP() << test::kNoCorpus;
    const CliRun run = Cli(Quote(stack) + " --split -o cats", dir_);
    ASSERT_EQ(run.status, 0) << run.output;
    for (const char* name : {"cats_l.jpg", "cats_r.jpg", "cats_rs01.jpg", "cats_rs02.jpg", "cats_rs03.jpg"}) {
        EXPECT_TRUE(std::filesystem::exists(Path(name))) << name;
        EXPECT_NE(run.output.find(std::string("Wrote ") + name), std::string::npos) << run.output;
    }
    EXPECT_NE(run.output.find("holds 5 images"), std::string::npos) << run.output;
}

// Names of arrangements, anaglyphs and input layouts are taken in any case, with or without hyphens.
TEST_F(OrvelleCli, NamesAreTakenInAnyStyle) {
    const auto bytesOf = [&](const std::string& args, const std::string& out) {
        const CliRun run = Cli(args + " -o " + Q(out));
        EXPECT_EQ(run.status, 0) << args << "\n" << run.output;
        return test::ReadBytes(Path(out));
    };
    const std::string pair = Q("l.bmp") + " " + Q("r.bmp");
    const std::vector<uint8_t> byNumber = bytesOf(pair + " --mode 1", "n.bmp");
    for (const char* name : {"side-by-side-mirror-right", "SideBySideMirrorRight", "SIDE_BY_SIDE_MIRROR_RIGHT"})
        EXPECT_EQ(bytesOf(pair + " --mode " + name, "m.bmp"), byNumber) << name;
    const std::vector<uint8_t> dubois = bytesOf(pair + " --anaglyph 6", "a.bmp");
    for (const char* name : {"dubois", "Dubois", "DUBOIS"}) EXPECT_EQ(bytesOf(pair + " --anaglyph " + name, "b.bmp"), dubois) << name;
    const std::vector<uint8_t> halves = bytesOf(Q("l.bmp") + " --input-format 0", "h.bmp");
    for (const char* name : {"side-by-side", "SideBySide", "sidebyside"})
        EXPECT_EQ(bytesOf(Q("l.bmp") + " --input-format " + name, "i.bmp"), halves) << name;

    const std::string help = Cli("--help").output;
    EXPECT_NE(help.find("1 side-by-side-mirror-right"), std::string::npos);
    EXPECT_EQ(help.find("SideBySideMirrorRight"), std::string::npos);
}

// TGA files, which the program writes, are read back, by their content whatever their names.
TEST_F(OrvelleCli, TgaFilesItWroteReadBack) {
    ASSERT_EQ(Cli(Q("l.bmp") + " -o " + Q("picture.tga")).status, 0);
    std::filesystem::copy_file(Path("picture.tga"), Path("picture.dat"));
    for (const char* name : {"picture.tga", "picture.dat"}) {
        const CliRun run = Cli(Q(name) + " -o " + Q(std::string(name) + ".bmp"));
        ASSERT_EQ(run.status, 0) << name << "\n" << run.output;
        const HDIB back = LoadOk(Path(std::string(name) + ".bmp"));
        ASSERT_EQ(DibWidth(back), 400);
        EXPECT_EQ(PixelAt(back, 7, 3), Tag(0, 7, 3));
        EXPECT_EQ(PixelAt(back, 399, 29), Tag(0, 399, 29));
    }
}

// Values that cannot give a useful picture are refused or warned about, never carried out silently.
TEST_F(OrvelleCli, AbsurdValuesAreCaught) {
    const std::string pair = Q("l.bmp") + " " + Q("r.bmp");
    CliRun run = Cli(pair + " --offset 390,0 -o " + Q("sliver.bmp"));
    EXPECT_EQ(run.status, 2) << run.output;
    EXPECT_NE(run.output.find("leaves 10 x 30 pixels"), std::string::npos) << run.output;
    EXPECT_FALSE(std::filesystem::exists(Path("sliver.bmp")));
    run = Cli(pair + " --offset 0,-20 -o " + Q("low.bmp"));
    EXPECT_EQ(run.status, 2) << run.output;

    run = Cli(pair + " --offset 250,0 -o " + Q("narrow.bmp"));
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("warning: the offset 250,0 keeps only 150 x 30 pixels"), std::string::npos) << run.output;
    // A panorama wraps around: no part is cut.
    run = Cli(pair + " --panorama --offset 390,0 -o " + Q("wrapped.bmp"));
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output.find("warning"), std::string::npos) << run.output;

    run = Cli(pair + " --target-size 300 -o " + Q("tiny.jpg"));
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("even at quality 1"), std::string::npos) << run.output;

    run = Cli(Q("l.bmp") + " --resize 65535x65535 -o " + Q("vast.bmp"));
    EXPECT_EQ(run.status, 2) << run.output;
    EXPECT_NE(run.output.find("--resize asks for 65535 x 65535 pixels"), std::string::npos) << run.output;
}

// A written picture keeps its left source's ICC profile, IPTC and XMP as readers see them, in a JPEG
// and in both frames of an MPO; --strip-metadata leaves all of it out.
TEST_F(OrvelleCli, PicturesKeepTheSourcesMetadata) {
    if (std::system("exiftool -ver >/dev/null 2>&1") != 0) GTEST_SKIP() << "no exiftool";
    const std::string corpus = test::CorpusDir() + "/";
    if (!std::filesystem::exists(corpus + "pairs/niebert-bench_left_small.jpg")) GTEST_SKIP() << test::kNoCorpus;
    const auto tags = [](const std::string& file) {
        return test::Shell("exiftool -a -G1 -s -ICC_Profile:all -IPTC:all -XMP:all " + Quote(file));
    };
    for (const char* name : {"exif/mde-Nikon_D5000.jpg", "exif/exiftool-GPS.jpg", "pairs/niebert-bench_left_small.jpg"}) {
        const std::string out = Path(FileNameOf(name));
        ASSERT_EQ(Cli(Quote(corpus + name) + " -o " + Quote(out)).status, 0) << name;
        const std::string before = tags(corpus + name);
        EXPECT_GT(before.size(), 100u) << name;
        EXPECT_EQ(tags(out), before) << name;
    }
    const std::string left = Quote(corpus + "pairs/niebert-bench_left_small.jpg");
    const std::string right = Quote(corpus + "pairs/niebert-bench_right_small.jpg");
    ASSERT_EQ(Cli(left + " " + right + " -o " + Q("bench.mpo")).status, 0);
    ASSERT_EQ(Cli(Q("bench.mpo") + " --split -o " + Q("frames")).status, 0);
    EXPECT_EQ(tags(Path("frames_l.jpg")), tags(corpus + "pairs/niebert-bench_left_small.jpg"));
    EXPECT_EQ(tags(Path("frames_r.jpg")), tags(corpus + "pairs/niebert-bench_right_small.jpg"));

    ASSERT_EQ(Cli(left + " " + right + " --strip-metadata -o " + Q("stripped.jpg")).status, 0);
    EXPECT_EQ(tags(Path("stripped.jpg")), "");
    EXPECT_EQ(test::Shell("exiftool -s -s -s -Make " + Q("stripped.jpg")), "Kestrel\n");  // the program's own EXIF
}

// --exif shows what a photographer reads off the file: GPS positions whole, the frames of an MPO and
// the parallax its camera recorded.
TEST_F(OrvelleCli, ExifShowsPositionsAndTheFramesOfAnMpo) {
    const std::string corpus = test::CorpusDir() + "/";
    if (!std::filesystem::exists(corpus + "mpo/sugarshack.mpo")) GTEST_SKIP() << test::kNoCorpus;
    const CliRun nikon = Cli("--exif " + Quote(corpus + "exif/mde-Nikon_D5000.jpg"));
    ASSERT_EQ(nikon.status, 0) << nikon.output;
    EXPECT_NE(nikon.output.find("48 deg 53 ' 19.41 \""), std::string::npos) << nikon.output;
    const CliRun mpo = Cli("--exif " + Quote(corpus + "mpo/sugarshack.mpo"));
    ASSERT_EQ(mpo.status, 0) << mpo.output;
    EXPECT_NE(mpo.output.find("MP Entry 2 Offset\t53990 (starts at byte 60008)\r\n"), std::string::npos) << mpo.output;
    EXPECT_NE(mpo.output.find("Parallax X\t89 pixel\r\n"), std::string::npos) << mpo.output;
}

// The mean of one colour channel over an image.
double MeanRed(const HDIB& image) {
    double sum = 0;
    for (int y = 0; y < DibHeight(image); ++y)
        for (int x = 0; x < DibWidth(image); ++x) sum += PixelAt(image, x, y) >> 16;
    return sum / (double(DibWidth(image)) * DibHeight(image));
}

// A JPS file opens the way its header says, or without one by the format's convention (the right
// view in the left half); a JPS the program writes says what it holds, and reopens as the same pair.
TEST_F(OrvelleCli, JpsFilesOpenTheRightWayRound) {
    // A bright left view and a dark right one tell the views apart through JPEG's losses.
    ASSERT_TRUE(BmpSave(nullptr, Path("bright.bmp"), test::MakeImage(64, 48, [](int x, int y) { return 0xC8C8C8u + uint32_t((x + y) % 8); })));
    ASSERT_TRUE(BmpSave(nullptr, Path("dark.bmp"), test::MakeImage(64, 48, [](int x, int y) { return 0x282828u + uint32_t((x * y) % 8); })));
    for (const char* mode : {"side-by-side", "over-under", "half-width-side-by-side", "half-height-over-under",
                             "row-interlace"}) {
        const std::string jps = std::string(mode) + ".jps";
        CliRun run = Cli(Q("bright.bmp") + " " + Q("dark.bmp") + " --quality 95 --mode " + mode + " -o " + Q(jps));
        ASSERT_EQ(run.status, 0) << mode << "\n" << run.output;
        run = Cli(Q(jps) + " --mode left-only -o " + Q(jps + ".l.bmp"));
        ASSERT_EQ(run.status, 0) << mode << "\n" << run.output;
        const HDIB left = LoadOk(Path(jps + ".l.bmp"));
        EXPECT_EQ(DibWidth(left), 64) << mode;
        EXPECT_EQ(DibHeight(left), 48) << mode;
        EXPECT_GT(MeanRed(left), 150) << mode;  // the bright view, on the left
    }
    // Arrangements a JPS header has no words for are written without one, with a warning.
    const CliRun mirrored = Cli(Q("bright.bmp") + " " + Q("dark.bmp") + " --mode 1 -o " + Q("mirrored.jps"));
    EXPECT_EQ(mirrored.status, 0);
    EXPECT_NE(mirrored.output.find("warning"), std::string::npos) << mirrored.output;

    if (std::system("exiftool -ver >/dev/null 2>&1") == 0) {
        const std::string tags = test::Shell("exiftool -s -JPS:all " + Q("over-under.jps"));
        EXPECT_NE(tags.find("JPSLayout                       : Over Under"), std::string::npos) << tags;
        EXPECT_NE(tags.find("JPSFlags                        : Left field first"), std::string::npos) << tags;
        EXPECT_NE(tags.find("JPSType                         : Stereo"), std::string::npos) << tags;
    }

    const std::string corpus = test::CorpusDir() + "/jps/";
    if (!std::filesystem::exists(corpus + "billcosta-02-super-mario.jps")) GTEST_SKIP() << test::kNoCorpus;
    // Over/under by its header: two 8 x 4 views side by side.
    ASSERT_EQ(Cli(Quote(corpus + "exiftool-ExifTool.jps") + " -o " + Q("tiny.bmp")).status, 0);
    const HDIB tiny = LoadOk(Path("tiny.bmp"));
    EXPECT_EQ(DibWidth(tiny), 16);
    EXPECT_EQ(DibHeight(tiny), 4);
    // No header: the left view is the right half, as with the halves exchanged by hand.
    const std::string mario = Quote(corpus + "billcosta-02-super-mario.jps");
    ASSERT_EQ(Cli(mario + " --mode left-only -o " + Q("mario.bmp")).status, 0);
    ASSERT_EQ(Cli(mario + " --input-format side-by-side --swap --mode left-only -o " + Q("swapped.bmp")).status, 0);
    ASSERT_EQ(Cli(mario + " --input-format side-by-side --mode left-only -o " + Q("halves.bmp")).status, 0);
    EXPECT_EQ(test::ReadBytes(Path("mario.bmp")), test::ReadBytes(Path("swapped.bmp")));
    EXPECT_NE(test::ReadBytes(Path("mario.bmp")), test::ReadBytes(Path("halves.bmp")));
    // --swap still exchanges them.
    ASSERT_EQ(Cli(mario + " --swap --mode left-only -o " + Q("again.bmp")).status, 0);
    EXPECT_EQ(test::ReadBytes(Path("again.bmp")), test::ReadBytes(Path("halves.bmp")));
}

// A camera MPO whose recorded parallax was applied opens as the same aligned pair after any number of
// re-saves: the written frames record no parallax of their own.
TEST_F(OrvelleCli, MpoResavesKeepThePicture) {
    const std::string camera = test::CorpusDir() + "/mpo/sugarshack.mpo";
    if (!std::filesystem::exists(camera)) GTEST_SKIP() << test::kNoCorpus;
    std::string from = Quote(camera);
    for (const char* name : {"a.mpo", "b.mpo", "c.mpo", "d.mpo"}) {
        ASSERT_EQ(Cli(from + " --quality 95 -o " + Q(name)).status, 0) << name;
        const CliRun run = Cli(Q(name) + " -o " + Q(std::string(name) + ".bmp"));
        ASSERT_EQ(run.status, 0) << name << "\n" << run.output;
        const HDIB picture = LoadOk(Path(std::string(name) + ".bmp"));
        EXPECT_EQ(DibWidth(picture), 2 * (640 - 89)) << name;  // the camera's 89 pixels, cut once
        EXPECT_EQ(DibHeight(picture), 480) << name;
        from = Q(name);
    }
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

// The left and the right image as two files: each aligned by the offset, or the halves of a mirrored
// arrangement's picture.
TEST_F(OrvelleCli, LeftAndRightFilesForEveryArrangement) {
    CliRun run = Cli(Q("l.bmp") + " " + Q("r.bmp") + " --left-right --offset 25,0 -o " + Q("out.bmp"));
    ASSERT_EQ(run.status, 0) << run.output;
    const HDIB left = BmpLoad(Path("out_l.bmp")), right = BmpLoad(Path("out_r.bmp"));
    ASSERT_TRUE(left && right);
    ASSERT_EQ(DibWidth(left), 375);
    ASSERT_EQ(DibWidth(right), 375);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 375; ++x) {
            ASSERT_EQ(PixelAt(left, x, y), Tag(0, x, y)) << x << "," << y;
            ASSERT_EQ(PixelAt(right, x, y), Tag(1, x + 25, y)) << x << "," << y;
        }
    EXPECT_FALSE(std::filesystem::exists(Path("out.bmp")));

    run = Cli(Q("l.bmp") + " " + Q("r.bmp") + " --left-right --mode 6 -o " + Q("ou.png"));
    ASSERT_EQ(run.status, 0) << run.output;
    const HDIB top = BmpLoad(Path("ou_l.png"));
    EXPECT_FALSE(top);  // a PNG, not a BMP
    EXPECT_TRUE(std::filesystem::exists(Path("ou_l.png")) && std::filesystem::exists(Path("ou_r.png")));

    run = Cli(Q("l.bmp") + " " + Q("r.bmp") + " --left-right -o " + Q("pair.mpo"));
    EXPECT_NE(run.status, 0);
    run = Cli(Q("l.bmp") + " " + Q("r.bmp") + " --left-right -o " + Q("l.bmp"));  // l_l.bmp, l_r.bmp: allowed
    EXPECT_EQ(run.status, 0) << run.output;
}

// A 3DS multi-picture file: each frame 640 x 480, the image fitted inside the border on black.
TEST_F(OrvelleCli, ThreeDsFramesForAnMpo) {
    const CliRun run = Cli(Q("l.bmp") + " " + Q("r.bmp") + " --3ds-frames 10 -o " + Q("out.mpo"));
    ASSERT_EQ(run.status, 0) << run.output;
    std::ifstream in(Path("out.mpo"), std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::vector<std::vector<uint8_t>> frames = MpoSplitImages(bytes.data(), bytes.size());
    ASSERT_EQ(frames.size(), 2u);
    for (const auto& frame : frames) {
        const HDIB image = JpegLoadMemory(frame.data(), frame.size(), nullptr);
        ASSERT_EQ(DibWidth(image), 640);
        ASSERT_EQ(DibHeight(image), 480);
        // 400 x 30 fits as 620 x 46: black above and below, picture in the middle.
        const auto sum = [](uint32_t c) { return (c & 0xFF) + (c >> 8 & 0xFF) + (c >> 16 & 0xFF); };
        EXPECT_LT(sum(PixelAt(image, 320, 20)), 12u);
        EXPECT_GT(sum(PixelAt(image, 320, 240)), 12u);
    }
}

// The JPEG's frame header as a reader sees it, walking the segments (an EXIF thumbnail has its own):
// each component's sampling factors.
std::vector<uint8_t> FrameSampling(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t i = 2;
    while (i + 4 <= bytes.size() && bytes[i] == 0xFF) {
        const uint8_t marker = bytes[i + 1];
        const size_t length = size_t(bytes[i + 2]) << 8 | bytes[i + 3];
        if (marker >= 0xC0 && marker <= 0xC2 && i + 10 < bytes.size()) {
            std::vector<uint8_t> factors;
            for (size_t c = 0; c < bytes[i + 9] && i + 11 + 3 * c < bytes.size(); ++c) factors.push_back(bytes[i + 11 + 3 * c]);
            return factors;
        }
        i += 2 + length;
    }
    return {};
}

TEST_F(OrvelleCli, JpegSamplingAndGreyStorage) {
    const std::string pair = Q("l.bmp") + " " + Q("r.bmp") + " ";
    ASSERT_EQ(Cli(pair + "-o " + Q("standard.jpg")).status, 0);
    EXPECT_EQ(FrameSampling(Path("standard.jpg")), (std::vector<uint8_t>{0x22, 0x11, 0x11}));
    ASSERT_EQ(Cli(pair + "--sampling vertical -o " + Q("vertical.jpg")).status, 0);
    EXPECT_EQ(FrameSampling(Path("vertical.jpg")), (std::vector<uint8_t>{0x12, 0x11, 0x11}));
    ASSERT_EQ(Cli(pair + "--sampling none -o " + Q("none.jpg")).status, 0);
    EXPECT_EQ(FrameSampling(Path("none.jpg")), (std::vector<uint8_t>{0x11, 0x11, 0x11}));
    ASSERT_EQ(Cli(pair + "--grey -o " + Q("grey.jpg")).status, 0);
    EXPECT_EQ(FrameSampling(Path("grey.jpg")), (std::vector<uint8_t>{0x11}));
    EXPECT_NE(Cli(pair + "--sampling 4:2:0 -o " + Q("x.jpg")).status, 0);
}

// Sharpening and edges are changes to each image, before the picture is composed.
TEST_F(OrvelleCli, SharpenAndEdgesEachImage) {
    const std::string pair = Q("l.bmp") + " " + Q("r.bmp") + " ";
    CliRun run = Cli(pair + "--sharpen 64 --mode 26 -o " + Q("sharp.bmp"));
    ASSERT_EQ(run.status, 0) << run.output;
    const HDIB sharp = BmpLoad(Path("sharp.bmp"));
    const HDIB expected = ImageSharpen(BmpLoad(Path("l.bmp")), 64);
    ASSERT_TRUE(sharp && expected);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 400; ++x) ASSERT_EQ(PixelAt(sharp, x, y), PixelAt(expected, x, y)) << x << "," << y;

    run = Cli(pair + "--edges --edge-threshold 3 -o " + Q("edges.bmp"));
    ASSERT_EQ(run.status, 0) << run.output;
    const HDIB edges = BmpLoad(Path("edges.bmp"));
    ASSERT_TRUE(edges);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < DibWidth(edges); ++x) {
            const uint32_t p = PixelAt(edges, x, y);
            ASSERT_TRUE(p == 0 || p == 0xFFFFFF) << x << "," << y;
        }
    EXPECT_EQ(Cli(pair + "--sharpen 65 -o " + Q("x.bmp")).status, 2);
    EXPECT_EQ(Cli(pair + "--edge-threshold -1 -o " + Q("x.bmp")).status, 2);
}

// The lossless operations write what jpegtran writes, name the split's halves after the output,
// and refuse what they cannot do without touching a file.
TEST_F(OrvelleCli, LosslessJpegOperations) {
    JpegSettings s;
    s.subsampling = 3;
    ASSERT_TRUE(JpegSave(nullptr, Path("photo.jpg"), test::MakeImage(203, 61, [](int x, int y) { return Tag(0, x, y); }),
                         JpegKind::Colour, 90, s));
    CliRun run = Cli(Q("photo.jpg") + " --lossless-rotate 270 --strip-metadata -o " + Q("turned.jpg"));
    ASSERT_EQ(run.status, 0) << run.output;
    const bool jpegtran = std::system("jpegtran -version >/dev/null 2>&1") == 0;
    if (jpegtran) {
        test::Shell("jpegtran -copy none -trim -rotate 270 -outfile " + Q("theirs.jpg") + " " + Q("photo.jpg"));
        EXPECT_EQ(test::ReadBytes(Path("turned.jpg")), test::ReadBytes(Path("theirs.jpg")));
    }
    const struct {
        std::string args;
        int width, height;
    } cases[] = {
        {"--lossless-rotate 90", 56, 203},   // the partial MCU row that would become a left column is dropped
        {"--lossless-flip h", 200, 61},      // and the partial column that would move to the left edge
        {"--lossless-flip vertical", 203, 56},
        {"--lossless-crop 20x10+9+3", 21, 13},  // the corner moves back to the 8-pixel grid
    };
    for (const auto& c : cases) {
        run = Cli(Q("photo.jpg") + " " + c.args + " -o " + Q("op.jpg"));
        ASSERT_EQ(run.status, 0) << c.args << ": " << run.output;
        const HDIB out = JpegLoad(Path("op.jpg"), nullptr);
        EXPECT_EQ(DibWidth(out), c.width) << c.args;
        EXPECT_EQ(DibHeight(out), c.height) << c.args;
    }
    run = Cli(Q("photo.jpg") + " --lossless-split -o " + Q("half.jpg"));
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("half_r.jpg"), std::string::npos) << run.output;
    EXPECT_EQ(DibWidth(JpegLoad(Path("half_l.jpg"), nullptr)), 91);  // 203 - 112
    EXPECT_EQ(DibWidth(JpegLoad(Path("half_r.jpg"), nullptr)), 91);
    if (jpegtran) {
        run = Cli(Q("half_l.jpg") + " " + Q("half_r.jpg") + " --lossless-join -o " + Q("joined.jpg"));
        ASSERT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(DibWidth(JpegLoad(Path("joined.jpg"), nullptr)), 160);  // 80 + 80 on the 16-pixel grid
    }

    const struct {
        std::string args, message;
        int status;
    } errors[] = {
        {"--lossless-crop 300x10+0+0 -o " + Q("e.jpg"), "does not lie inside the 203 x 61 image", 1},
        {"--lossless-crop 30x10 -o " + Q("e.jpg"), "takes WxH+X+Y", 2},
        {"--lossless-rotate 45 -o " + Q("e.jpg"), "takes 90, 180, 270 or auto", 2},
        {"--lossless-rotate 90 --lossless-flip h -o " + Q("e.jpg"), "one lossless operation at a time", 2},
        {"--lossless-rotate 90 -o " + Q("photo.jpg"), "refusing to write over an input", 2},
        {"--lossless-rotate 90", "no output file", 2},
    };
    for (const auto& e : errors) {
        run = Cli(Q("photo.jpg") + " " + e.args);
        EXPECT_EQ(run.status, e.status) << e.args << ": " << run.output;
        EXPECT_NE(run.output.find(e.message), std::string::npos) << e.args << ": " << run.output;
    }
    run = Cli(Q("l.bmp") + " --lossless-flip h -o " + Q("e.jpg"));
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_FALSE(std::filesystem::exists(Path("e.jpg")));
}

// --depth-map writes the map of the aligned overlap alone; with -o, the left image and the map as a pair.
TEST_F(OrvelleCli, DepthMapBesideTheLeftImage) {
    const std::string pair = Q("l.bmp") + " " + Q("r.bmp") + " --offset 20,0 ";
    CliRun run = Cli(pair + "--depth-map " + Q("depth.bmp"));
    ASSERT_EQ(run.status, 0) << run.output;
    const HDIB depth = BmpLoad(Path("depth.bmp"));
    ASSERT_TRUE(depth);
    EXPECT_EQ(DibWidth(depth), 380);
    EXPECT_EQ(DibHeight(depth), 30);
    run = Cli(pair + "--depth-map " + Q("depth2.bmp") + " -o " + Q("both.bmp"));
    ASSERT_EQ(run.status, 0) << run.output;
    const HDIB both = BmpLoad(Path("both.bmp"));
    ASSERT_EQ(DibWidth(both), 760);
    EXPECT_EQ(PixelAt(both, 5, 5), Tag(0, 5, 5));
    EXPECT_EQ(PixelAt(both, 380 + 7, 9), PixelAt(depth, 7, 9));
    EXPECT_EQ(Cli(pair + "--depth-map " + Q("depth.xyz")).status, 2);
}

// Palette outputs: --colours reduces BMP, PNG and TIFF pictures; a GIF is always reduced; the
// animated GIF holds the two aligned images as frames of one palette.
TEST_F(OrvelleCli, PaletteOutputsAndTheAnimatedPair) {
    const std::string pair = Q("l.bmp") + " " + Q("r.bmp") + " ";
    CliRun run = Cli(pair + "--colours 4 -o " + Q("four.bmp"));
    ASSERT_EQ(run.status, 0) << run.output;
    const std::vector<uint8_t> bmp = test::ReadBytes(Path("four.bmp"));
    ASSERT_GT(bmp.size(), 54u);
    EXPECT_EQ(bmp[28], 4);  // biBitCount: 4 bits a pixel
    for (const char* name : {"few.png", "few.tif"}) {
        run = Cli(pair + "--colours 2 -o " + Q(name));
        ASSERT_EQ(run.status, 0) << run.output;
        LoadInfo info;
        ASSERT_TRUE(ImageLoad(Path(name), &info)) << name;
        EXPECT_EQ(info.sourceBits, 1) << name;
    }
    run = Cli(pair + "--offset 20,0 -o " + Q("sbs.gif"));
    ASSERT_EQ(run.status, 0) << run.output;
    LoadInfo info;
    const HDIB gif = GifLoad(Path("sbs.gif"), &info);
    EXPECT_EQ(DibWidth(gif), 760);
    EXPECT_EQ(DibBitCount(gif), 8);

    run = Cli(pair + "--offset 20,0 --animated-gif " + Q("wiggle.gif"));
    ASSERT_EQ(run.status, 0) << run.output;
    HDIB first, second;
    ASSERT_EQ(GifLoadTwoFrames(Path("wiggle.gif"), first, second, nullptr), 2);
    EXPECT_EQ(DibWidth(first), 380);
    EXPECT_EQ(DibWidth(second), 380);
    if (std::system("/usr/bin/python3 -c 'import PIL' >/dev/null 2>&1") == 0) {
        const std::string seen = test::Shell("/usr/bin/python3 -c \"from PIL import Image; im = Image.open('" +
                                             Path("wiggle.gif") + "'); print(im.n_frames, im.info['loop'], im.info['duration'])\"");
        EXPECT_EQ(seen, "2 0 100\n");
    }
    EXPECT_EQ(Cli(pair + "--colours 1 -o " + Q("x.png")).status, 2);
    EXPECT_EQ(Cli(pair + "--animated-gif " + Q("x.png")).status, 2);
    // One image has no pair to animate.
    EXPECT_EQ(Cli(Q("l.bmp") + " --animated-gif " + Q("one.gif")).status, 1);
}

}  // namespace
}  // namespace orv
