/*
 * Builds multi-conversion runs from a recipe. RecipeBatchRun settles the written format and
 * arrangement, checks the recipe, then sorts, caps and cuts the input names to a range. It pairs
 * the names into items by input type and attaches the job, the output naming and the log header.
 * SeriesBatchRun clears the recipe's pair-only steps and reuses RecipeBatchRun for single images;
 * SeriesAlignRunFor takes that run's inputs and job settings. JobFileBatchRun loads a job file and
 * hands its recipe and files to RecipeBatchRun over the range MultiLotRange gives.
 */
#include "batch/recipe_run.h"

#include <algorithm>
#include <iterator>

#include "base/paths.h"
#include "base/strings.h"
#include "batch/recipe_steps.h"

namespace orv {

namespace {

// Indexed directly by InputFileType and OutputFileExt codes; kExtensions is indexed by the same
// format code as kFormatTexts.
constexpr const char* kInputTypeTexts[] = {"Côte-à-Côte",       "Dessus-Dessous", "Entrelacé", "Anaglyphe",
                                           "Indépendant (G/D)", "GDG"};
constexpr const char* kFormatTexts[] = {"BMP", "JPG", "JPS", "PNG", "TIFF", "GIF", "MPO", "DAS"};
constexpr const char* kExtensions[] = {".bmp", ".jpg", ".jps", ".png", ".tif", ".gif", ".mpo", ".das"};

// Adds a slash only when the folder lacks one: "a" and "a/" both give "a/x.jpg"; an empty folder
// returns the name alone.
std::string InFolder(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

}  // namespace

const char* InputTypeText(int inputType) {
    return inputType >= 0 && inputType < int(std::size(kInputTypeTexts)) ? kInputTypeTexts[inputType] : "";
}

const char* OutputFormatText(int format) {
    return format >= 0 && format < int(std::size(kFormatTexts)) ? kFormatTexts[format] : "";
}

// An unknown format falls back to ".jpg", not an empty text, so output names always get an
// extension.
const char* OutputExtension(int format) {
    return format >= 0 && format < int(std::size(kExtensions)) ? kExtensions[format] : ".jpg";
}

int EffectiveOutputFormat(const Recipe& recipe) {
    // For example a side-by-side recipe asking for DAS writes JPG.
    if (recipe.OutputFileExt == kOutputDas && recipe.InputFileType != kInputSeparateFiles) return kOutputJpg;
    return recipe.OutputFileExt;
}

std::optional<BatchRun> RecipeBatchRun(const Recipe& given, const RenderSettings& base, const std::string& folder,
                                       std::vector<std::string> names, PairBy by, std::optional<InputRange> range,
                                       std::string* error) {
    const auto fail = [&](const std::string& why) -> std::optional<BatchRun> {
        if (error) *error = why;
        return std::nullopt;
    };
    Recipe recipe = given;
    // Settled before CheckRecipe so the check sees the format and arrangement actually written.
    recipe.OutputFileExt = EffectiveOutputFormat(recipe);
    // An MPO holds the two images as they are: the arrangement is the separate images.
    if (recipe.OutputFileExt == kOutputMpo) recipe.OutputFileType = kArrangementSeparateFiles;
    if (const std::string why = CheckRecipe(recipe); !why.empty()) return fail(why);
    if (recipe.OutputFolder.empty()) return fail("no output folder");

    // Sorting comes before the cap and the range, so the range's indices count in the sorted,
    // capped list.
    std::sort(names.begin(), names.end(), LessIgnoreCase);
    if (names.size() > kMaxBatchInputs) names.resize(kMaxBatchInputs);
    const InputRange part = range.value_or(InputRange{0, names.size()});
    // Keeps begin <= end <= size: with 10 names, {8, 20} gives 8..10 and {12, 3} gives 10..10, an
    // empty list that fails below.
    const size_t begin = std::min(part.begin, names.size()), end = std::clamp(part.end, begin, names.size());
    names = std::vector<std::string>(names.begin() + std::ptrdiff_t(begin), names.begin() + std::ptrdiff_t(end));

    BatchRun run;
    const bool separate = recipe.InputFileType == kInputSeparateFiles;
    if (separate && recipe.RightImageFolderOn && !recipe.RightImageFolder.empty()) {
        // A left file with no right partner gets an empty right path, so its item fails when read
        // instead of being dropped.
        for (const InputPair& pair : PairWithRightFolder(names, FolderInputs(recipe.RightImageFolder), by))
            run.items.push_back({{InFolder(folder, pair.left),
                                  pair.right.empty() ? std::string() : InFolder(recipe.RightImageFolder, pair.right)}});
    } else if (separate) {
        for (const InputPair& pair : PairTwoByTwo(names))
            run.items.push_back({{InFolder(folder, pair.left), pair.right.empty() ? std::string() : InFolder(folder, pair.right)}});
    } else {
        // Non-separate input types carry both sides in one file, so each name is one item.
        for (const std::string& name : names) run.items.push_back({{InFolder(folder, name)}});
    }
    if (run.items.empty()) return fail("no images to convert");

    run.job = JobForRecipe(recipe, base);
    run.outputFolder = recipe.OutputFolder;
    run.prefix = recipe.FilePrefix;
    run.extension = OutputExtension(recipe.OutputFileExt);
    run.workers = 2;
    const std::optional<ArrangementComposer> composer = ComposerForArrangement(recipe.OutputFileType);
    // The arrangement text is "DAS" for DAS output, the composer's resource text when the
    // arrangement has one, otherwise empty.
    run.header = BatchHeader(InputTypeText(recipe.InputFileType),
                             recipe.OutputFileExt == kOutputDas ? std::string("DAS")
                             : composer                          ? LoadResString(composer->textId)
                                                                 : std::string(),
                             OutputFormatText(recipe.OutputFileExt));
    return run;
}

std::optional<BatchRun> SeriesBatchRun(const Recipe& given, const RenderSettings& base, const std::string& folder,
                                       std::vector<std::string> names, std::string* error) {
    Recipe recipe = given;
    // GIF, MPO and DAS cannot hold one image alone here, so they become JPG.
    if (recipe.OutputFileExt > kOutputTiff) recipe.OutputFileExt = kOutputJpg;
    // Steps of a pair have no meaning for one image.
    recipe.InputFileType = kInputSideBySide;
    recipe.InputOrientation_L = recipe.InputOrientation_R = 0;
    recipe.AutoAlignment = recipe.ValueAlignOn = recipe.AutoCrop = recipe.Swap = 0;
    recipe.OutputFileType = 0;
    // With side-by-side input every name is one item, so the pairing rule has no effect; no range
    // means all names.
    std::optional<BatchRun> run = RecipeBatchRun(recipe, base, folder, std::move(names), PairBy::Name, std::nullopt, error);
    if (!run) return std::nullopt;
    // Overrides what JobForRecipe set from the forced side-by-side type, so each file is read and
    // written as one image.
    run->job.inputFormat = StereoFormat::Single;
    run->job.mode = StereoMode::SingleImage;
    run->job.cutToOffsets = false;
    run->header = BatchHeader("Images Multiples", "Image unique", OutputFormatText(recipe.OutputFileExt));
    return run;
}

std::optional<SeriesAlignRun> SeriesAlignRunFor(const Recipe& recipe, const RenderSettings& base,
                                                const std::string& folder, std::vector<std::string> names,
                                                SeriesAlignKind kind, bool fromMean, std::string* error) {
    const std::optional<BatchRun> series = SeriesBatchRun(recipe, base, folder, std::move(names), error);
    if (!series) return std::nullopt;
    SeriesAlignRun run;
    run.kind = kind;
    run.fromMean = fromMean;
    // Series items hold exactly one input, the first entry.
    for (const BatchItem& item : series->items) run.inputs.push_back(item.inputs[0]);
    run.outputFolder = series->outputFolder;
    run.prefix = series->prefix;
    run.extension = series->extension;
    run.settings = RecipeAutoAlignSettings(recipe);
    run.save = series->job.save;
    run.render = series->job.render;
    // Repeats SeriesBatchRun's format mapping, since `recipe` here is still the unchanged one.
    run.header = SeriesAlignHeader(kind, OutputFormatText(recipe.OutputFileExt > kOutputTiff ? kOutputJpg : recipe.OutputFileExt));
    return run;
}

std::optional<BatchRun> JobFileBatchRun(const std::string& path, const RenderSettings& base, std::string* error,
                                        std::vector<std::string>* dropped) {
    const std::optional<RecipeJob> job = LoadRecipeJob(path, Recipe(), error, dropped);
    if (!job) return std::nullopt;
    // nIAll 2 is refused; 1 pairs right files by position, any other value by name.
    if (job->nIAll == 2) {
        if (error) *error = "a job over a slide-show list cannot be run";
        return std::nullopt;
    }
    std::vector<std::string> names = job->files;
    std::sort(names.begin(), names.end(), LessIgnoreCase);
    const bool rightFolder = job->recipe.RightImageFolderOn && !job->recipe.RightImageFolder.empty();
    // The range is taken on the sorted list; RecipeBatchRun sorts again into the same order, and
    // its clamp absorbs a range past its input cap.
    const InputRange range = MultiLotRange(names.size(), job->recipe.InputFileType, rightFolder, true);
    return RecipeBatchRun(job->recipe, base, job->szProcessFolder, std::move(names),
                          job->nIAll == 1 ? PairBy::Position : PairBy::Name, range, error);
}

}  // namespace orv
