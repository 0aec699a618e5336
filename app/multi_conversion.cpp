/*
 * Holds the multi-conversion panel's rules and the container panels' mappings as plain functions
 * over a Recipe and the panel's choices. PanelRules relies on FormatChoices to decide which format
 * survives a change. ContainerOpFor, ContainerExtensions, ContainerTitle and ContainerFileTypes
 * all read the same panel and file-type index. RunJobFileWithoutWindow builds a batch run from a
 * job file and the stored settings, runs it in a temporary work folder, streams its log and turns
 * the outcome into an exit code.
 */
#include "app/multi_conversion.h"

#include <algorithm>
#include <ostream>

#include "base/job_context.h"
#include "base/strings.h"
#include "batch/recipe_run.h"
#include "platform/render_settings_store.h"
#include "platform/temp_folder.h"

namespace orv {

std::vector<int> FormatChoices(int inputType, bool listMode, bool seriesJob) {
    // Series jobs get a fixed list whatever the input type or list mode.
    if (seriesJob) return {kOutputBmp, kOutputJpg, kOutputJps, kOutputPng, kOutputTiff};
    std::vector<int> formats = {kOutputBmp, kOutputJpg, kOutputJps, kOutputPng, kOutputTiff, kOutputGif, kOutputMpo};
    // DAS is appended last, and only for separate-file input or list mode.
    if (inputType == kInputSeparateFiles || listMode) formats.push_back(kOutputDas);
    return formats;
}

Recipe PanelRules(Recipe recipe, bool listMode) {
    // Cleared first, so the right-folder setting cannot outlive a change away from separate files.
    if (recipe.InputFileType != kInputSeparateFiles) recipe.RightImageFolderOn = 0;
    const std::vector<int> formats = FormatChoices(recipe.InputFileType, listMode);
    // Checked against the list for the recipe's own input type. A format the new list lacks, such
    // as DAS after leaving separate-file input, falls back to JPG.
    if (std::find(formats.begin(), formats.end(), recipe.OutputFileExt) == formats.end()) recipe.OutputFileExt = kOutputJpg;
    // This matches ArrangementAllowed, so the arrangement never contradicts an MPO output.
    if (recipe.OutputFileExt == kOutputMpo) recipe.OutputFileType = kArrangementSeparateFiles;
    return recipe;
}

Recipe WithAutoAlignSettings(Recipe recipe, const AutoAlignSettings& settings) {
    // The settings are converted by StoredAutoAlignFrom, and its four fields are copied in; the
    // recipe's other fields are kept.
    const StoredAutoAlign stored = StoredAutoAlignFrom(settings);
    recipe.AutoAlignArrange = stored.inputType;
    recipe.AutoAlignReport = stored.noCache;
    recipe.AutoAlignBarrel = stored.barrel;
    recipe.AutoAlignDeviation = stored.deviation;
    return recipe;
}

bool ArrangementAllowed(const Recipe& recipe, int arrangement) {
    return recipe.OutputFileExt != kOutputMpo || arrangement == kArrangementSeparateFiles;
}

std::string PrefixExample(const std::string& prefix) { return " img001.jpg ---> " + prefix + "img001.jpg"; }

std::string StartQuestion(int count, const Recipe& recipe) {
    return FormatText(LoadResString(2616).c_str(), count, OutputFormatText(EffectiveOutputFormat(recipe)),
                      recipe.OutputFolder.c_str());
}

std::vector<std::pair<std::string, std::string>> ContainerFileTypes(ContainerPanel panel) {
    switch (panel) {
    case ContainerPanel::Lossless: return {{"Jpeg files", "*.jpg *.jpeg"}};
    case ContainerPanel::Das:
        return {{"Image files (JPG,BMP)", "*.jpg *.jpeg *.bmp"},
                {"BMP Files", "*.bmp"},
                {"JPEG Files", "*.jpg"},
                {"DAS Stereo files", "*.das *.ios"}};
    case ContainerPanel::Mpo: {
        // "description|pattern|description|pattern..."
        std::vector<std::pair<std::string, std::string>> types;
        const std::string text = LoadResString(2422);
        size_t at = 0;
        // Each pass takes a description up to the next bar and a pattern up to the bar after it or
        // the text's end. "A|*.a|B|*.b" gives two pairs, and a trailing description with no bar is
        // dropped.
        while (at < text.size()) {
            const size_t bar = text.find('|', at);
            if (bar == std::string::npos) break;
            size_t end = text.find('|', bar + 1);
            if (end == std::string::npos) end = text.size();
            types.push_back({text.substr(at, bar - at), text.substr(bar + 1, end - bar - 1)});
            // When the last pattern ran to the text's end, end + 1 passes the size and ends the
            // loop.
            at = end + 1;
        }
        return types;
    }
    }
    return {};
}

ContainerOp ContainerOpFor(ContainerPanel panel, int fileType, int losslessChoice) {
    switch (panel) {
    // The choice is clamped to 0..6 and cast, so it follows ContainerOp's declaration order.
    case ContainerPanel::Lossless: return ContainerOp(std::clamp(losslessChoice, 0, 6));
    case ContainerPanel::Das: return fileType == 3 ? ContainerOp::RestoreDas : ContainerOp::MakeDas;
    case ContainerPanel::Mpo:
        switch (fileType) {
        case 0: return ContainerOp::MpoFromParallel;
        case 1: return ContainerOp::MpoFromCrossed;
        case 2: return ContainerOp::MpoFromPairs;
        // Types 0..2 build an MPO; any other type restores one.
        default: return ContainerOp::RestoreMpo;
        }
    }
    return ContainerOp::Join;
}

std::vector<std::string> ContainerExtensions(ContainerPanel panel, int fileType) {
    if (panel == ContainerPanel::Das) {
        switch (fileType) {
        case 1: return {"bmp"};
        case 2: return {"jpg"};
        case 3: return {"das", "ios"};
        default: return {"jpg", "jpeg", "bmp"};
        }
    }
    if (panel == ContainerPanel::Mpo && fileType == 3) return {"mpo"};
    // An MPO job that builds reads jpg only, while the lossless panel also takes jpeg.
    return panel == ContainerPanel::Mpo ? std::vector<std::string>{"jpg"} : std::vector<std::string>{"jpg", "jpeg"};
}

bool WritesTwoFolders(ContainerOp op) {
    return op == ContainerOp::Split || op == ContainerOp::RestoreDas || op == ContainerOp::RestoreMpo;
}

bool ReadsPairs(ContainerOp op) {
    return op == ContainerOp::Join || op == ContainerOp::JoinLeftRightLeft || op == ContainerOp::MakeDas ||
           op == ContainerOp::MpoFromPairs;
}

std::string ContainerTitle(ContainerPanel panel, int fileType) {
    switch (panel) {
    case ContainerPanel::Lossless: return LoadResString(2819);
    case ContainerPanel::Das: return LoadResString(fileType == 3 ? 2816 : 2815);
    case ContainerPanel::Mpo: return LoadResString(fileType == 3 ? 2419 : 2420);
    }
    return {};
}

std::string ContainerKindWord(ContainerOp op) {
    switch (op) {
    case ContainerOp::Join: return "Side-by-side";
    case ContainerOp::Split: return "Stereo Pair";
    case ContainerOp::JoinLeftRightLeft: return "L-R-L";
    case ContainerOp::Rotate90:
    case ContainerOp::Rotate180:
    case ContainerOp::Rotate270:
    case ContainerOp::RotateByExif: return "Rotation";
    case ContainerOp::MakeDas:
    case ContainerOp::RestoreDas: return "DAS";
    default: return "MPO";
    }
}

std::string LenticularViewsText(int pitch, int dpi) {
    // Views are dpi / pitch in integer division: 600 dpi at pitch 60 gives 10. A pitch of 0 or
    // less shows 0 rather than dividing by zero.
    return FormatText(LoadResString(2438).c_str(), pitch > 0 ? dpi / pitch : 0);
}

std::string LenticularWidthText(int widthHundredths, int dpi) {
    // Millimetres are hundredths × 254 / 1000: 400 (four inches) gives 101 mm, and at 300 dpi 400
    // × 300 / 100 = 1200 dots. The 64-bit products keep large widths from overflowing before the
    // division.
    return FormatText(LoadResString(2439).c_str(), int(int64_t(widthHundredths) * 254 / 1000),
                      int(int64_t(widthHundredths) * dpi / 100));
}

int RunJobFileWithoutWindow(const std::string& path, std::ostream& out, std::ostream& err) {
    std::string error;
    std::vector<std::string> dropped;
    const std::optional<BatchRun> run = JobFileBatchRun(path, RenderSettingsFrom(LoadAppSettings()), &error, &dropped);
    // Dropped input names are reported but do not stop the job; only a job that cannot be built
    // returns 2.
    for (const std::string& name : dropped) err << "orvelle: " << path << ": input name left out: " << name << "\n";
    if (!run) {
        err << "orvelle: cannot run the job " << path << ": " << error << "\n";
        return 2;
    }
    const std::optional<std::string> temp = MakeTempFolder();
    JobContext context;
    // Without a temp folder the context keeps its default work folder and the run still goes
    // ahead.
    if (temp) context.workFolder = *temp;
    const BatchOutcome outcome = RunBatch(*run, context, [&](std::string text) {
        // Carriage returns are stripped and the stream is flushed each time, so the log appears
        // line by line as the run goes.
        text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
        out << text << std::flush;
    });
    if (temp) RemoveTempFolder(*temp);
    for (size_t i = 0; i < outcome.items.size(); ++i) {
        const BatchItemResult& r = outcome.items[i];
        // Done and Stopped items print no error line; any other item is named by its first input.
        if (r.status != BatchItemStatus::Done && r.status != BatchItemStatus::Stopped)
            err << "orvelle: " << run->items[i].inputs[0] << ": " << r.reason << "\n";
    }
    // A stopped run gives 1 even when no item failed.
    return outcome.Failed() || outcome.stopped ? 1 : 0;
}

}  // namespace orv
