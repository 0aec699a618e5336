// The multi-conversion panel's rules, and a job file run without a window.
#include "app/multi_conversion.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "batch/recipe_file.h"
#include "formats/jpeg/jpeg_save.h"
#include "test_images.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

// FormatChoices lists the output formats in a fixed order, and vector equality checks that order
// too. DAS joins the seven only for separate files or when the second argument is true. A true
// third argument leaves just the first five.
TEST(MultiConversionPanel, FormatsOfferedByInputType) {
    const std::vector<int> seven = {kOutputBmp, kOutputJpg, kOutputJps, kOutputPng, kOutputTiff, kOutputGif, kOutputMpo};
    std::vector<int> eight = seven;
    eight.push_back(kOutputDas);
    EXPECT_EQ(FormatChoices(kInputSideBySide, false), seven);
    EXPECT_EQ(FormatChoices(kInputSeparateFiles, false), eight);
    EXPECT_EQ(FormatChoices(kInputSideBySide, true), eight);
    EXPECT_EQ(FormatChoices(kInputSeparateFiles, false, true),
              (std::vector<int>{kOutputBmp, kOutputJpg, kOutputJps, kOutputPng, kOutputTiff}));
}

TEST(MultiConversionPanel, RulesAfterAChange) {
    Recipe r;
    r.InputFileType = kInputSeparateFiles;
    r.RightImageFolderOn = 1;
    r.OutputFileExt = kOutputDas;
    // PanelRules keeps this arrangement while the output is JPG; only the MPO case below replaces
    // it.
    r.OutputFileType = 15;
    // Leaving separate files: no right folder, and DAS becomes JPG.
    r.InputFileType = kInputSideBySide;
    // Leaving separate files clears the right-folder switch and turns the DAS output into JPG in
    // the recipe PanelRules returns.
    Recipe after = PanelRules(r, false);
    EXPECT_EQ(after.RightImageFolderOn, 0);
    EXPECT_EQ(after.OutputFileExt, kOutputJpg);
    EXPECT_EQ(after.OutputFileType, 15);
    // An MPO holds the two images: the arrangement follows, and no other may be chosen.
    r.OutputFileExt = kOutputMpo;
    after = PanelRules(r, false);
    EXPECT_EQ(after.OutputFileType, kArrangementSeparateFiles);
    // Once MPO is the output, ArrangementAllowed refuses 15 and accepts separate files. With PNG
    // the same 15 is allowed again.
    EXPECT_FALSE(ArrangementAllowed(after, 15));
    EXPECT_TRUE(ArrangementAllowed(after, kArrangementSeparateFiles));
    r.OutputFileExt = kOutputPng;
    EXPECT_TRUE(ArrangementAllowed(PanelRules(r, false), 15));
}

TEST(MultiConversionPanel, Texts) {
    // The example prefixes the fixed sample name img001.jpg, and the leading space is part of the
    // expected text.
    EXPECT_EQ(PrefixExample("ana_"), " img001.jpg ---> ana_img001.jpg");
    // Both texts are compared whole, French wording and spacing included: with 60 and 600 the
    // expected count is 10, and the width text pairs millimetres with points.
    EXPECT_EQ(LenticularViewsText(60, 600), "Vous pouvez utiliser 10 images aux max.");
    EXPECT_EQ(LenticularWidthText(400, 600), "(Env. 101 mm / 2400 points)");
    Recipe r;
    r.OutputFileExt = kOutputTiff;
    r.OutputFolder = "/photos/sortie";
    // The question fills in the file count, the upper-case format name and the output folder, each
    // in brackets.
    EXPECT_EQ(StartQuestion(12, r),
              "ORV va convertir les [12] fichiers sélectionnés [TIFF] et les enregistrer dans le dossier "
              "[/photos/sortie]. Voulez-vous commencer la conversion ?");
}

// Four files are listed but only p2 and p3 are converted, and the progress line counts p3 as 2 of
// 2. The run therefore covers the second half of the list. The exit code is 0 when every file
// converts, 1 when an input fails, and 2 when the file is no job.
TEST(MultiConversionJobFile, RunsTheSecondHalfWithoutAWindow) {
    const std::string dir = test::TempDir();
    RecipeJob job;
    job.recipe.InputFileType = kInputSideBySide;
    job.recipe.OutputFileType = 15;
    job.recipe.OutputFileExt = kOutputJpg;
    job.recipe.OutputFolder = dir + "/out";
    job.szProcessFolder = dir;
    for (int i = 0; i < 4; ++i) {
        const std::string name = "p" + std::to_string(i) + ".jpg";
        const HDIB image = test::MakeImage(16, 8, [=](int x, int y) { return uint32_t(x * 9 + y * 5 + i * 30) * 0x010101u; });
        ASSERT_TRUE(JpegSave(nullptr, dir + "/" + name, image, JpegKind::Colour, 90, JpegSettings()));
        job.files.push_back(name);
    }
    // The output folder is made before the run, so the outputs have a folder to land in.
    fs::create_directory(dir + "/out");
    ASSERT_TRUE(SaveRecipeJob(dir + "/multi.2nd", job));
    std::ostringstream out, err;
    // On failure the error stream's text is printed with the assertion.
    EXPECT_EQ(RunJobFileWithoutWindow(dir + "/multi.2nd", out, err), 0) << err.str();
    EXPECT_FALSE(fs::exists(dir + "/out/p0.jpg"));
    EXPECT_FALSE(fs::exists(dir + "/out/p1.jpg"));
    EXPECT_TRUE(fs::exists(dir + "/out/p2.jpg"));
    EXPECT_TRUE(fs::exists(dir + "/out/p3.jpg"));
    EXPECT_NE(out.str().find("Input:Côte-à-Côte-> Output:Anaglyphe Dubois [JPG]"), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("\"2/2 Entrée(" + dir + "/p3.jpg)\""), std::string::npos) << out.str();
    // Progress lines end with a bare newline, never a carriage return.
    EXPECT_EQ(out.str().find('\r'), std::string::npos);

    // A damaged input fails alone; a file that is no job is refused.
    test::WriteBytes(dir + "/p3.jpg", {0xFF, 0xD8, 0xFF, 0xDB, 0x00});
    // The earlier outputs are removed so the second run's results can be told apart; p3 now holds
    // only five bytes of a JPEG start.
    fs::remove(dir + "/out/p2.jpg");
    fs::remove(dir + "/out/p3.jpg");
    std::ostringstream out2, err2;
    EXPECT_EQ(RunJobFileWithoutWindow(dir + "/multi.2nd", out2, err2), 1);
    // The damaged p3 does not stop p2 from being written, yet the exit code is still 1 and the
    // error stream names p3.
    EXPECT_TRUE(fs::exists(dir + "/out/p2.jpg"));
    EXPECT_FALSE(fs::exists(dir + "/out/p3.jpg"));
    EXPECT_NE(err2.str().find("p3.jpg"), std::string::npos) << err2.str();
    test::WriteBytes(dir + "/none.2nd", {'x'});
    std::ostringstream out3, err3;
    // A one-byte file is refused as a job with code 2, and the message names that file.
    EXPECT_EQ(RunJobFileWithoutWindow(dir + "/none.2nd", out3, err3), 2);
    EXPECT_NE(err3.str().find("none.2nd"), std::string::npos);
}

}  // namespace
}  // namespace orv
