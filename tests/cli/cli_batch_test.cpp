// orvelle-cli --batch: folders of pairs in, a folder of pictures out, the log on stdout.
#include <gtest/gtest.h>

#include <filesystem>

#include "batch/recipe_file.h"
#include "cli/cli_run.h"
#include "image/bmp.h"
#include "test_images.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using test::Cli;
using test::CliRun;
using test::Quote;

class CliBatch : public ::testing::Test {
protected:
    // A folder "in" with a pair of side files (a_l.bmp, a_r.bmp) and a multi-picture file of the pair.
    void SetUp() override {
        dir_ = test::TempDir();
        fs::create_directory(Path("in"));
        for (int side = 0; side < 2; ++side)
            ASSERT_TRUE(BmpSave(nullptr, Path(side ? "in/a_r.bmp" : "in/a_l.bmp"),
                                test::MakeImage(32, 24, [side](int x, int y) { return test::Tag(side, x, y); })));
        const CliRun run = Cli(Q("in/a_l.bmp") + " " + Q("in/a_r.bmp") + " -o " + Q("in/scene.mpo"));
        ASSERT_EQ(run.status, 0) << run.output;
    }
    std::string Path(const std::string& name) const { return dir_ + "/" + name; }
    std::string Q(const std::string& name) const { return Quote(Path(name)); }
    std::string dir_;
};

// Every pair of a folder, side files and a multi-picture file alike, with the options of one pair.
TEST_F(CliBatch, ConvertsAFolderOfPairsAsOnePairIsConverted) {
    const std::string options = " --mode 22 --anaglyph dubois --offset 2,0";
    ASSERT_EQ(Cli(Q("in/a_l.bmp") + " " + Q("in/a_r.bmp") + options + " -o " + Q("one.bmp")).status, 0);
    ASSERT_EQ(Cli(Q("in/scene.mpo") + options + " -o " + Q("mpo.bmp")).status, 0);
    for (const char* jobs : {"1", "2"}) {
        const std::string out = std::string("out") + jobs;
        const CliRun run = Cli("--batch " + Q("in") + options + " --format bmp --jobs " + jobs + " -o " + Q(out));
        ASSERT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(test::ReadBytes(Path(out + "/a_l.bmp")), test::ReadBytes(Path("one.bmp")));
        EXPECT_EQ(test::ReadBytes(Path(out + "/scene.bmp")), test::ReadBytes(Path("mpo.bmp")));
        EXPECT_EQ(run.output.find("Input:Auto-> Output:colour-anaglyph [BMP]\n\n"), 0u) << run.output;
        EXPECT_NE(run.output.find("\"1/2 Entrée(" + Path("in/a_l.bmp") + ")\"->Sortie(" + Path(out + "/a_l.bmp") + ")\n"),
                  std::string::npos) << run.output;
        EXPECT_NE(run.output.find("\"2/2 Entrée(" + Path("in/scene.mpo") + ")\""), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find('\r'), std::string::npos);
    }
}

// A damaged input is named with its reason, the others are written, and the status is 1; an output
// that exists is left unless --replace is given.
TEST_F(CliBatch, FailuresAreNamedAndTheRestWritten) {
    std::vector<uint8_t> bytes = test::ReadBytes(Path("in/scene.mpo"));
    bytes.resize(bytes.size() / 4);
    test::WriteBytes(Path("in/broken.mpo"), bytes);
    CliRun run = Cli("--batch " + Q("in") + " -o " + Q("out"));
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("orvelle-cli: cannot read " + Path("in/broken.mpo")), std::string::npos) << run.output;
    EXPECT_TRUE(fs::exists(Path("out/a_l.jpg")));
    EXPECT_TRUE(fs::exists(Path("out/scene.jpg")));
    EXPECT_FALSE(fs::exists(Path("out/broken.jpg")));

    fs::remove(Path("in/broken.mpo"));
    run = Cli("--batch " + Q("in/a_l.bmp") + " -o " + Q("out"));
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("a_l.jpg exists"), std::string::npos) << run.output;
    EXPECT_EQ(Cli("--batch " + Q("in/a_r.bmp") + " " + Q("in/scene.mpo") + " --replace -o " + Q("out")).status, 0);
}

TEST_F(CliBatch, UsageErrors) {
    test::WriteBytes(Path("file"), {1});
    for (const std::string& args : {"--batch -o " + Q("out"), "--batch " + Q("in"), "--batch " + Q("in") + " -o " + Q("file"),
                                   "--batch " + Q("in") + " -o " + Q("file/sub"), "--batch " + Q("in") + " --jobs 0 -o " + Q("out"),
                                   "--batch " + Q("in") + " --jobs 9 -o " + Q("out"), "--batch " + Q("in") + " --jobs x -o " + Q("out"),
                                   "--batch " + Q("in") + " --format doc -o " + Q("out"),
                                   "--batch " + Q("in") + " --split -o " + Q("out"),
                                   "--align-series middle " + Q("in") + " -o " + Q("out"),
                                   "--align-series first " + Q("in/a_l.bmp") + " -o " + Q("out"),
                                   "--align-series first " + Q("in") + " --format mpo -o " + Q("out"),
                                   "--align-series first " + Q("in") + " --mode sbs -o " + Q("out"),
                                   Q("in/a_l.bmp") + " " + Q("in/a_r.bmp") + " --jobs 2 -o " + Q("x.jpg")}) {
        const CliRun run = Cli(args);
        EXPECT_EQ(run.status, 2) << args << "\n" << run.output;
    }
    EXPECT_FALSE(fs::exists(Path("out")));
}

// A saved recipe gives the arrangement, the format, the prefix and the output folder; the command
// line wins over it.
TEST_F(CliBatch, RecipeGivesWhatTheCommandLineLeaves) {
    ASSERT_EQ(Cli(Q("in/a_l.bmp") + " " + Q("in/a_r.bmp") + " --mode 22 --anaglyph dubois -o " + Q("one.bmp")).status, 0);
    Recipe recipe;
    recipe.OutputFileType = 15;  // Dubois anaglyph
    recipe.OutputFileExt = kOutputBmp;
    recipe.FilePrefix = "3d_";
    recipe.OutputFolder = Path("from-recipe");
    ASSERT_TRUE(SaveRecipe(Path("dubois.mcv"), recipe));
    CliRun run = Cli("--batch " + Q("in/a_l.bmp") + " --recipe " + Q("dubois.mcv"));
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(test::ReadBytes(Path("from-recipe/3d_a_l.bmp")), test::ReadBytes(Path("one.bmp")));
    EXPECT_EQ(run.output.find("Input:Auto-> Output:Anaglyphe Dubois [BMP]"), 0u) << run.output;

    run = Cli("--batch " + Q("in/a_l.bmp") + " --recipe " + Q("dubois.mcv") + " --mode 0 --format png -o " + Q("out"));
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(fs::exists(Path("out/3d_a_l.png")));

    // The recipe's own steps: each side turned upside down, then cut to 10 x 8 pixels.
    recipe.OutputFileType = 0;
    recipe.InputOrientation_L = recipe.InputOrientation_R = 2;
    recipe.Crop = 1;
    recipe.CropLeft = 2;
    recipe.CropTop = 1;
    recipe.CropRight = 12;
    recipe.CropBottom = 9;
    ASSERT_TRUE(SaveRecipe(Path("cut.mcv"), recipe));
    run = Cli("--batch " + Q("in/a_l.bmp") + " --recipe " + Q("cut.mcv") + " -o " + Q("cut"));
    ASSERT_EQ(run.status, 0) << run.output;
    const HDIB cut = BmpLoad(Path("cut/3d_a_l.bmp"));
    ASSERT_TRUE(cut);
    ASSERT_EQ(DibWidth(cut), 20);
    ASSERT_EQ(DibHeight(cut), 8);
    // The top row of the result is row 1 of the turned left image, the original's row 22 from the top
    // (1 from the bottom); its first column is the turned image's column 2, the original's 29.
    EXPECT_EQ(test::PixelAt(cut, 0, 7), test::Tag(0, 29, 1));
    EXPECT_EQ(test::PixelAt(cut, 10, 7), test::Tag(1, 29, 1));

    test::WriteBytes(Path("bad.mcv"), {'x'});
    run = Cli("--batch " + Q("in") + " --recipe " + Q("bad.mcv") + " -o " + Q("out"));
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("cannot read recipe"), std::string::npos) << run.output;
}

// A series lined up from the shell: three shots of a scene, moved by whole pixels, come out the same
// size, and the one-by-one alignment from the middle shot leaves that one only cut.
TEST_F(CliBatch, ASeriesIsLinedUpFromTheShell) {
    fs::create_directory(Path("series"));
    const std::pair<int, int> moves[] = {{-6, 2}, {0, 0}, {9, -4}};
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(BmpSave(nullptr, Path("series/f" + std::to_string(i) + ".bmp"),
                            test::DiscScene(600, 400, moves[i].first, moves[i].second)));
    const CliRun run = Cli("--align-series one-by-one " + Q("series") + " --format bmp --prefix s_ -o " + Q("out"));
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output.rfind("Input:Images Multiples-> Output:Ajustement auto rotation (une par une) [BMP]", 0), 0u)
        << run.output;
    const HDIB middle = BmpLoad(Path("out/s_f1.bmp"));
    ASSERT_TRUE(middle);
    EXPECT_NEAR(DibWidth(middle), 585, 3);  // 15 columns and 6 rows less
    EXPECT_NEAR(DibHeight(middle), 394, 3);
    for (const char* name : {"out/s_f0.bmp", "out/s_f2.bmp"}) {
        const HDIB image = BmpLoad(Path(name));
        ASSERT_TRUE(image) << name;
        EXPECT_EQ(DibWidth(image), DibWidth(middle));
        EXPECT_EQ(DibHeight(image), DibHeight(middle));
    }
    EXPECT_FALSE(fs::exists(Path("out/s_f0.csv")));  // the report is the first-image alignment's
}

}  // namespace
}  // namespace orv
