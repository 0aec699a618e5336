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
    if (seriesJob) return {kOutputBmp, kOutputJpg, kOutputJps, kOutputPng, kOutputTiff};
    std::vector<int> formats = {kOutputBmp, kOutputJpg, kOutputJps, kOutputPng, kOutputTiff, kOutputGif, kOutputMpo};
    if (inputType == kInputSeparateFiles || listMode) formats.push_back(kOutputDas);
    return formats;
}

Recipe PanelRules(Recipe recipe, bool listMode) {
    if (recipe.InputFileType != kInputSeparateFiles) recipe.RightImageFolderOn = 0;
    const std::vector<int> formats = FormatChoices(recipe.InputFileType, listMode);
    if (std::find(formats.begin(), formats.end(), recipe.OutputFileExt) == formats.end()) recipe.OutputFileExt = kOutputJpg;
    if (recipe.OutputFileExt == kOutputMpo) recipe.OutputFileType = kArrangementSeparateFiles;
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

int RunJobFileWithoutWindow(const std::string& path, std::ostream& out, std::ostream& err) {
    std::string error;
    std::vector<std::string> dropped;
    const std::optional<BatchRun> run = JobFileBatchRun(path, RenderSettingsFrom(LoadAppSettings()), &error, &dropped);
    for (const std::string& name : dropped) err << "orvelle: " << path << ": input name left out: " << name << "\n";
    if (!run) {
        err << "orvelle: cannot run the job " << path << ": " << error << "\n";
        return 2;
    }
    const std::optional<std::string> temp = MakeTempFolder();
    JobContext context;
    if (temp) context.workFolder = *temp;
    const BatchOutcome outcome = RunBatch(*run, context, [&](std::string text) {
        text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
        out << text << std::flush;
    });
    if (temp) RemoveTempFolder(*temp);
    for (size_t i = 0; i < outcome.items.size(); ++i) {
        const BatchItemResult& r = outcome.items[i];
        if (r.status != BatchItemStatus::Done && r.status != BatchItemStatus::Stopped)
            err << "orvelle: " << run->items[i].inputs[0] << ": " << r.reason << "\n";
    }
    return outcome.Failed() || outcome.stopped ? 1 : 0;
}

}  // namespace orv
