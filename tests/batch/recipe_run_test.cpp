// Runs made from a recipe: which items, named how, with which header; and a job file's run.
#include "batch/recipe_run.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "base/strings.h"
#include "formats/jpeg/jpeg_save.h"
#include "test_images.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

// Checks how a recipe, an input folder and a list of file names become a batch run: how the files
// pair into items, the output extension, prefix and folder, the log header, and which recipes are
// refused. It also checks that a saved job file becomes a run over the later pairs of its files.
// Inputs reduces a run to its items' input lists, so a whole pairing can be compared in one
// expectation.
std::vector<std::vector<std::string>> Inputs(const BatchRun& run) {
    std::vector<std::vector<std::string>> inputs;
    for (const BatchItem& item : run.items) inputs.push_back(item.inputs);
    return inputs;
}

// Base recipe of separate left and right files, output as Dubois anaglyph JPGs with a prefix; each
// test changes only the fields it needs.
Recipe SeparateFiles() {
    Recipe r;
    r.InputFileType = kInputSeparateFiles;
    r.OutputFileType = 15;  // Dubois
    r.OutputFileExt = kOutputJpg;
    r.OutputFolder = "/out";
    r.FilePrefix = "ana_";
    return r;
}

// Sorting ignores case, so the names go A, b, c, D, e and pair two by two; the fifth file, e.jpg,
// has no partner and its item gets an empty second path.
TEST(RecipeRuns, SeparateFilesPairTwoByTwoInSortedOrderAndALastFileAloneFailsToRead) {
    std::string error;
    const std::optional<BatchRun> run =
        RecipeBatchRun(SeparateFiles(), RenderSettings(), "/in", {"c.jpg", "A.jpg", "b.jpg", "e.jpg", "D.jpg"},
                       PairBy::Name, std::nullopt, &error);
    ASSERT_TRUE(run) << error;
    EXPECT_EQ(Inputs(*run), (std::vector<std::vector<std::string>>{
                                {"/in/A.jpg", "/in/b.jpg"}, {"/in/c.jpg", "/in/D.jpg"}, {"/in/e.jpg", ""}}));
    EXPECT_EQ(run->extension, ".jpg");
    EXPECT_EQ(run->prefix, "ana_");
    EXPECT_EQ(run->outputFolder, "/out");
    EXPECT_EQ(run->header, "Input:Indépendant (G/D)-> Output:Anaglyphe Dubois [JPG]\r\n\r\n");
    // The output name is folder, then prefix, then the stem of the item's first input, then the
    // extension: "/out" + "ana_" + "c" + ".jpg" gives "/out/ana_c.jpg".
    EXPECT_EQ(BatchOutputName(run->outputFolder, run->prefix, run->items[1].inputs[0], run->extension), "/out/ana_c.jpg");
}

TEST(RecipeRuns, FormatsArrangementsAndTheirFallbacks) {
    struct Case {
        int inputType, arrangement, format;
        const char* extension;
        const char* header;
    };
    const Case cases[] = {
        // DAS keeps two files as they are: JPG for a file that holds the pair.
        {kInputSideBySide, 0, kOutputDas, ".jpg", "Input:Côte-à-Côte-> Output:Côte-à-Côte [JPG]\r\n\r\n"},
        {kInputSeparateFiles, 0, kOutputDas, ".das", "Input:Indépendant (G/D)-> Output:DAS [DAS]\r\n\r\n"},
        // An MPO holds the two images.
        {kInputOverUnder, 15, kOutputMpo, ".mpo", "Input:Dessus-Dessous-> Output:Indépendant (G/D) [MPO]\r\n\r\n"},
        {kInputLeftRightLeft, 20, kOutputTiff, ".tif", "Input:GDG-> Output:Entrelacé (lignes) [TIFF]\r\n\r\n"},
    };
    // Each case changes input type, arrangement and format on a fresh recipe; the side-by-side DAS
    // case expects a .jpg extension and a Côte-à-Côte output arrangement instead of DAS.
    for (const Case& c : cases) {
        Recipe r;
        r.InputFileType = c.inputType;
        r.OutputFileType = c.arrangement;
        r.OutputFileExt = c.format;
        r.OutputFolder = "/out";
        const std::optional<BatchRun> run = RecipeBatchRun(r, RenderSettings(), "/in", {"a.jpg", "b.jpg"}, PairBy::Name,
                                                           std::nullopt, nullptr);
        ASSERT_TRUE(run);
        EXPECT_EQ(run->extension, c.extension) << c.header;
        EXPECT_EQ(run->header, c.header);
        EXPECT_EQ(run->job.leftRightFiles, false) << c.header;  // MPO: no "_l"/"_r" files either
        // Two names make one item when the views are separate files, but two items for the other
        // input types, where one file holds both views.
        EXPECT_EQ(run->items.size(), c.inputType == kInputSeparateFiles ? 1u : 2u) << c.header;
    }
}

// Three refusals: resizing with a zero width, whose error names the field; an empty file list; an
// empty output folder. Each yields no run.
TEST(RecipeRuns, ARecipeThatCannotRunIsRefusedWithItsReason) {
    Recipe r = SeparateFiles();
    r.Resize = 1;
    r.ResizeWidth = 0;
    r.ResizeHeight = 600;
    std::string error;
    EXPECT_FALSE(RecipeBatchRun(r, RenderSettings(), "/in", {"a.jpg", "b.jpg"}, PairBy::Name, std::nullopt, &error));
    EXPECT_NE(error.find("ResizeWidth"), std::string::npos) << error;
    r = SeparateFiles();
    EXPECT_FALSE(RecipeBatchRun(r, RenderSettings(), "/in", {}, PairBy::Name, std::nullopt, &error));
    r.OutputFolder.clear();
    EXPECT_FALSE(RecipeBatchRun(r, RenderSettings(), "/in", {"a.jpg", "b.jpg"}, PairBy::Name, std::nullopt, &error));
}

TEST(RecipeRuns, AJobFileRunsTheSecondHalfOfItsInputs) {
    const std::string dir = test::TempDir();
    RecipeJob job;
    job.recipe = SeparateFiles();
    job.recipe.OutputFolder = dir + "/out";
    job.szProcessFolder = dir;
    job.nIAll = 0;
    // Six separate files: three pairs, the first process takes one, this one the other two.
    job.files = {"f.jpg", "e.jpg", "d.jpg", "c.jpg", "b.jpg", "a.jpg"};
    ASSERT_TRUE(SaveRecipeJob(dir + "/multi.2nd", job));
    std::string error;
    const std::optional<BatchRun> run = JobFileBatchRun(dir + "/multi.2nd", RenderSettings(), &error, nullptr);
    ASSERT_TRUE(run) << error;
    // Sorted, the six names form the pairs (a,b), (c,d) and (e,f); this run keeps the last two.
    EXPECT_EQ(Inputs(*run), (std::vector<std::vector<std::string>>{{dir + "/c.jpg", dir + "/d.jpg"},
                                                                    {dir + "/e.jpg", dir + "/f.jpg"}}));
    EXPECT_EQ(run->outputFolder, dir + "/out");

    // A job file with a [Data] section but none of the job's keys is refused with an error text,
    // and so is a path that does not exist.
    test::WriteBytes(dir + "/bad.2nd", {'[', 'D', 'a', 't', 'a', ']', '\n', 'x', '=', '1', '\n'});
    EXPECT_FALSE(JobFileBatchRun(dir + "/bad.2nd", RenderSettings(), &error, nullptr));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(JobFileBatchRun(dir + "/missing.2nd", RenderSettings(), &error, nullptr));
}

}  // namespace
}  // namespace orv
