/*
 * Runs a command-line batch conversion. RunCliBatch loads an optional recipe, and ApplyRecipe
 * fills only the options the command line left unset. Folders are then expanded into their images
 * and the output folder is checked or made. The files go either to the series aligner or, paired
 * into items, to RunBatch. Log text goes to standard output and each failed item goes to standard
 * error; the exit status is 0, kFileError or kUsageError.
 */
#include "cli/cli_batch.h"

#include <algorithm>
#include <filesystem>
#include <iostream>

#include "base/paths.h"
#include "base/strings.h"
#include "batch/batch_inputs.h"
#include "batch/batch_run.h"
#include "batch/recipe_file.h"
#include "batch/recipe_steps.h"
#include "batch/series_align.h"
#include "cli/cli_job.h"

namespace orv {

namespace {

namespace fs = std::filesystem;

// Exit statuses: kFileError when a recipe cannot be read or any item fails or the run is stopped,
// kUsageError when the command line or output folder cannot be used.
constexpr int kFileError = 1;
constexpr int kUsageError = 2;

// The extension of each output format of a recipe, by its number.
constexpr const char* kRecipeFormats[] = {"bmp", "jpg", "jps", "png", "tif", "gif", "mpo", "das"};

// Returns `status` unchanged so that callers can print and return in one statement.
int Fail(int status, const std::string& message) {
    std::cerr << "orvelle-cli: " << message << "\n";
    return status;
}

// The files given, with each folder replaced by the images in it (sorted without regard to case).
std::vector<std::string> InputFiles(const std::vector<std::string>& inputs) {
    std::vector<std::string> files;
    for (const std::string& input : inputs) {
        std::error_code error;
        if (!fs::is_directory(input, error)) {
            files.push_back(input);  // one that cannot be read is reported with the others
            continue;
        }
        // Trailing slashes are dropped so each joined path has one separator; a bare "/" keeps its
        // slash because the loop stops at length 1.
        std::string folder = input;
        while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
        for (const std::string& name : FolderInputs(folder)) files.push_back(folder + "/" + name);
    }
    return files;
}

// The format as the log's header names it: "JPG".
std::string FormatName(std::string extension) {
    // Upper-cases byte by byte, so "jpg" becomes "JPG".
    std::transform(extension.begin(), extension.end(), extension.begin(), [](char c) { return char(std::toupper(c)); });
    return extension;
}

void PrintLog(std::string text) {
    // Removes carriage returns from the run's log text; the flush shows each piece as soon as it
    // is printed.
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    std::cout << text << std::flush;
}

// `inputs` is indexed together with `outcome.items`, so it needs one name per item, in the same
// order.
void ReportFailures(const BatchOutcome& outcome, const std::vector<std::string>& inputs) {
    for (size_t i = 0; i < outcome.items.size(); ++i) {
        const BatchItemResult& r = outcome.items[i];
        if (r.status == BatchItemStatus::Done || r.status == BatchItemStatus::Stopped) continue;
        // Most reasons name the file already.
        const std::string& input = inputs[i];
        // The input is prefixed only when the reason lacks it: for input a.jpg, the reason "cannot
        // read a.jpg" prints as is.
        std::cerr << "orvelle-cli: " << (r.reason.find(input) == std::string::npos ? input + ": " : "") << r.reason << "\n";
    }
}

// --align-series: the files are one series, lined up and each written alone.
int RunCliSeries(const CliOptions& o, std::vector<std::string> files, const AlignmentValues& alignment,
                 const JobContext& context) {
    // Orders by file name alone, ignoring case and folder, so IMG_2.jpg comes before img_3.jpg;
    // stable, so equal names keep the order given.
    std::stable_sort(files.begin(), files.end(), [](const std::string& a, const std::string& b) {
        return LessIgnoreCase(fs::path(a).filename().string(), fs::path(b).filename().string());
    });
    const ConvertJob job = JobFor(o, alignment);
    SeriesAlignRun run;
    // Any value other than "first" gives a chain; "one-by-one-mean" also sets fromMean.
    run.kind = o.alignSeries == "first" ? SeriesAlignKind::FirstImage : SeriesAlignKind::Chain;
    run.fromMean = o.alignSeries == "one-by-one-mean";
    run.inputs = files;
    run.outputFolder = o.output;
    run.prefix = o.prefix;
    const std::string format = o.format.empty() ? "jpg" : o.format;
    run.extension = "." + format;
    run.replace = o.replace;
    // Only ApplyRecipe's option changes reach a series; the recipe's processing steps are not
    // added here.
    run.settings = o.autoAlign.value_or(AutoAlignSettings());
    run.save = job.save;
    run.render = job.render;
    run.header = SeriesAlignHeader(run.kind, FormatName(format));
    const BatchOutcome outcome = RunSeriesAlign(run, context, PrintLog);
    ReportFailures(outcome, run.inputs);
    return outcome.Failed() || outcome.stopped ? kFileError : 0;
}

}  // namespace

// Takes the recipe's arrangement only when neither a mode nor an anaglyph was given and the type
// maps to a composer. If the composer has both a grey and a colour anaglyph, the colour one wins
// because it is set second.
void ApplyRecipe(const Recipe& recipe, CliOptions& o) {
    const std::optional<ArrangementComposer> composer = ComposerForArrangement(recipe.OutputFileType);
    if (!o.mode && o.anaglyph.empty() && composer) {
        o.mode = composer->mode;
        if (composer->grey) o.anaglyph = std::to_string(int(*composer->grey));
        if (composer->colour) o.anaglyph = std::to_string(int(*composer->colour));
        o.leftRightFiles = o.leftRightFiles || recipe.OutputFileType == kArrangementSeparateFiles;
    }
    // An out-of-range format number leaves the format empty, which later means jpg.
    if (o.format.empty() && recipe.OutputFileExt >= 0 && recipe.OutputFileExt < int(std::size(kRecipeFormats)))
        o.format = kRecipeFormats[recipe.OutputFileExt];
    // Target size and quality form one group: the recipe fills it only if the command line set
    // neither, and its target size, when on and positive, takes precedence over its quality.
    if (!o.quality && !o.targetSize) {
        if (recipe.TargetSizeOn && recipe.TargetSize > 0) o.targetSize = uint64_t(recipe.TargetSize);
        else if (recipe.JpegQuality >= 1 && recipe.JpegQuality <= 100) o.quality = recipe.JpegQuality;
    }
    if (!o.tiffCompression && recipe.TiffComp >= 0 && recipe.TiffComp <= 3) o.tiffCompression = recipe.TiffComp;
    // Either source can turn the swap on; the recipe cannot turn it off.
    o.swap = o.swap || recipe.Swap;
    if (o.prefix.empty()) o.prefix = recipe.FilePrefix;
    if (o.output.empty()) o.output = recipe.OutputFolder;
}

// The recipe's own steps, in the recipe's order, where the command line gave none of its own: the
// turns of each side, the alignment, crop, resize, gamma, sharpening, colours and My3D picture.
void AddRecipeSteps(const ConvertJob& recipe, const CliOptions& o, ConvertJob& job) {
    // Turns always come from the recipe.
    job.orientLeft = recipe.orientLeft;
    job.orientRight = recipe.orientRight;
    // Alignment is one group: any alignment from the command line keeps all of it and skips the
    // recipe's whole group.
    const bool aligned = job.adjustLeft || job.adjustRight || job.offsetX || job.offsetY || job.autoAlign;
    if (!aligned) {
        job.adjustLeft = recipe.adjustLeft;
        job.adjustRight = recipe.adjustRight;
        job.offsetX = recipe.offsetX;
        job.offsetY = recipe.offsetY;
        job.autoAlign = recipe.autoAlign;
        job.alignOrFail = recipe.alignOrFail;
        // Auto-crop is ORed, so a command-line auto-crop survives.
        job.autoCrop = job.autoCrop || recipe.autoCrop;
    }
    job.crop = recipe.crop;
    // The resize values are also one group, skipped if the command line gave a width or a
    // percentage.
    if (!o.resizeWidth && !o.resizePercent) {
        job.resize = recipe.resize;
        job.fitWithinWidth = recipe.fitWithinWidth;
        job.fitWithinHeight = recipe.fitWithinHeight;
    }
    job.gammaLeft = recipe.gammaLeft;
    job.gammaRight = recipe.gammaRight;
    if (!o.sharpen) job.sharpenAligned = recipe.sharpenAligned;
    job.cutToOffsets = recipe.cutToOffsets;
    if (!o.mode) job.my3d = recipe.my3d;
    if (!o.colours) job.save.colours = recipe.save.colours;
    if (!o.stripMetadata) job.save.stripMetadata = recipe.save.stripMetadata;
}

int RunCliBatch(CliOptions o, const AlignmentValues& alignment, const JobContext& context) {
    std::string arrangement;  // the recipe's name of it, when the recipe chose it
    std::optional<Recipe> recipe;
    if (!o.recipe.empty()) {
        std::string error;
        recipe = LoadRecipe(o.recipe, Recipe(), &error);
        if (!recipe) return Fail(kFileError, "cannot read recipe " + o.recipe + ": " + error);
        const std::optional<ArrangementComposer> composer = ComposerForArrangement(recipe->OutputFileType);
        // Read before ApplyRecipe, which sets o.mode; afterwards the condition would no longer
        // hold.
        if (!o.mode && o.anaglyph.empty() && composer) arrangement = LoadResString(composer->textId);
        ApplyRecipe(*recipe, o);
    }
    // Checked after the recipe, which may supply the output folder.
    if (o.output.empty()) return Fail(kUsageError, "no output folder (-o FOLDER)\nsee 'orvelle-cli --help'");
    const std::vector<std::string> files = InputFiles(o.inputs);
    if (files.empty()) return Fail(kUsageError, "no images to convert in the folders given");
    if (!o.alignSeries.empty() && files.size() < 2)
        return Fail(kUsageError, "--align-series takes a series of at least two images");
    std::error_code error;
    // Errors here are ignored; the is_directory check below decides.
    fs::create_directories(o.output, error);
    if (!fs::is_directory(o.output, error))
        return Fail(kUsageError, "cannot use " + o.output + " as the output folder: it is not a folder, and none can be made");

    if (!o.alignSeries.empty()) return RunCliSeries(o, files, alignment, context);

    BatchRun run;
    // With --input-format each file holds a pair as it says; else files pair by their side letters.
    if (o.inputFormat)
        for (const std::string& file : files) run.items.push_back({{file}});
    else
        run.items = PairBySideLetter(files);
    run.job = JobFor(o, alignment);
    // The recipe's job is built with the command line's render settings, then merged into the
    // command-line job.
    if (recipe) AddRecipeSteps(JobForRecipe(*recipe, run.job.render), o, run.job);
    run.outputFolder = o.output;
    run.prefix = o.prefix;
    const std::string format = o.format.empty() ? "jpg" : o.format;
    run.extension = "." + format;
    run.replace = o.replace;
    // Two workers when --jobs is absent or zero.
    run.workers = o.jobs ? o.jobs : 2;
    // Without an input format the header says "Auto". The arrangement shown is the recipe's name
    // for it, else the mode, which defaults to side by side.
    run.header = BatchHeader(o.inputFormat ? std::string(StereoFormatName(*o.inputFormat)) : "Auto",
                             arrangement.empty() ? StereoModeHyphenated(o.mode.value_or(StereoMode::SideBySide)) : arrangement,
                             FormatName(format));
    const BatchOutcome outcome = RunBatch(run, context, PrintLog);
    std::vector<std::string> inputs;
    // Each item is reported under its first input file.
    for (const BatchItem& item : run.items) inputs.push_back(item.inputs[0]);
    ReportFailures(outcome, inputs);
    return outcome.Failed() || outcome.stopped ? kFileError : 0;
}

}  // namespace orv
