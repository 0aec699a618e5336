#include "batch/recipe_steps.h"

#include <algorithm>

namespace orv {

ConvertJob JobForRecipe(const Recipe& recipe, const RenderSettings& base) {
    ConvertJob job;
    job.render = base;
    switch (recipe.InputFileType) {
    case kInputSideBySide: job.inputFormat = StereoFormat::SideBySide; break;
    case kInputOverUnder: job.inputFormat = StereoFormat::OverUnder; break;
    case kInputInterlaced: job.inputFormat = StereoFormat::Interlaced; break;
    case kInputAnaglyph: job.inputFormat = StereoFormat::AnaglyphColour; break;
    case kInputLeftRightLeft: job.inputFormat = StereoFormat::LeftRightLeft; break;
    default: break;  // separate files: each is one side
    }
    if (const std::optional<ArrangementComposer> composer = ComposerForArrangement(recipe.OutputFileType)) {
        job.mode = composer->mode;
        if (composer->grey) job.render.anaglyph.greyColours = *composer->grey;
        if (composer->colour) job.render.anaglyph.colourKind = *composer->colour;
    }
    job.leftRightFiles = recipe.OutputFileType == kArrangementSeparateFiles && recipe.OutputFileExt != kOutputMpo;
    if (recipe.Resize && recipe.ResizeWidth > 0 && recipe.ResizeHeight > 0) {
        job.resizeWidth = recipe.ResizeWidth;
        job.resizeHeight = recipe.ResizeHeight;
    }
    if (recipe.SharpenOn) job.sharpen = std::clamp(recipe.Sharpen, 0, 64);
    job.autoCrop = recipe.AutoCrop;
    job.swap = recipe.Swap;
    job.render.warp.batchRunning = true;
    if (recipe.TargetSizeOn && recipe.TargetSize > 0) job.save.targetSize = uint64_t(recipe.TargetSize);
    else job.save.quality = std::clamp(recipe.JpegQuality, 1, 100);
    job.save.tiffCompression = recipe.TiffComp;
    job.save.stripMetadata = !recipe.AddThumbnail;
    job.save.noGhosts = recipe.NoCompressionGhosting;
    return job;
}

}  // namespace orv
