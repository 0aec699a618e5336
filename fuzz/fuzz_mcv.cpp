// Multi-conversion setting and job files on arbitrary bytes: a refusal must say why on one line, a
// recipe read must hold only values a run can take and read back the same from what the writer makes
// of it, and a job's inputs must stay bare names within the count a run takes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "batch/batch_inputs.h"
#include "batch/recipe_file.h"

namespace {

bool In(int v, int least, int most) { return v >= least && v <= most; }

bool Valid(const orv::Recipe& r) {
    const int switches[] = {r.Resize,       r.Absolute,     r.AutoCrop,    r.Crop,          r.SharpenOn,
                            r.GammaOn,      r.Swap,         r.RightImageFolderOn, r.SaveBorders, r.AddLogo,
                            r.AutoAlignment, r.ValueAlignOn, r.AddText};
    for (int s : switches)
        if (!In(s, 0, 1)) return false;
    return In(r.InputFileType, 0, 5) && In(r.InputOrientation_L, 0, 5) && In(r.InputOrientation_R, 0, 5) &&
           In(r.OutputFileType, 0, orv::kArrangementCount - 1) && In(r.OutputFileExt, 0, orv::kOutputDas) &&
           In(r.Absolute1, 0, 2) && In(r.AutoColorAdjustment, 0, 2) && In(r.Sharpen, 0, 64) &&
           In(r.Gamma_L, 1, 500) && In(r.Gamma_R, 1, 500) && In(r.ColorDepth, 0, 8) && In(r.TiffComp, 0, 3) &&
           r.FilePrefix.size() <= 255 && r.FilePrefix.find('/') == std::string::npos &&
           r.text.InputText.size() <= 255 && r.text.font.FontFaceName.size() <= 255;
}

bool BareName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.size() <= orv::kMaxInputNameBytes &&
           name.find_first_of("/\\") == std::string::npos;
}

void CheckRefusal(const std::string& error) {
    if (error.empty() || error.find_first_of("\r\n") != std::string::npos) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // Values the file's groups may leave as they are.
    orv::Recipe current;
    current.JpegQuality = 55;
    current.ColorDepth = 4;
    current.border.BorderInnerSave = 7;
    current.text.InputText = "kept";

    std::string error;
    const std::optional<orv::Recipe> recipe = orv::ParseRecipe(text, current, &error);
    if (!recipe) {
        CheckRefusal(error);
    } else {
        if (!Valid(*recipe)) std::abort();
        const std::optional<orv::Recipe> again = orv::ParseRecipe(orv::RecipeText(*recipe), current, nullptr);
        if (!again || !(*again == *recipe)) std::abort();
    }

    error.clear();
    std::vector<std::string> dropped;
    const std::optional<orv::RecipeJob> job = orv::ParseRecipeJob(text, current, &error, &dropped);
    if (!job) {
        CheckRefusal(error);
        return 0;
    }
    // A job file may refuse what a setting file does not hold (its inputs), never the reverse.
    if (!recipe || !(job->recipe == *recipe) || job->files.size() > orv::kMaxBatchInputs) std::abort();
    for (const std::string& name : job->files)
        if (!BareName(name)) std::abort();
    std::vector<std::string> droppedAgain;
    const std::optional<orv::RecipeJob> again =
        orv::ParseRecipeJob(orv::RecipeJobText(*job), current, nullptr, &droppedAgain);
    if (!again || !(*again == *job) || !droppedAgain.empty()) std::abort();
    return 0;
}
