#include "batch/recipe_steps.h"

#include <algorithm>

#include "align/auto_align_settings.h"
#include "image/colour_reduce.h"

namespace orv {

namespace {

// The largest size a multi-picture file of the recipe holds, as stereo cameras write it.
constexpr int kMpoMaxWidth = 3648, kMpoMaxHeight = 2736;

// InputOrientation 1..5 as ImageOrient's value: a quarter turn clockwise (as "Rotation à droite"), a
// half turn, a quarter turn counter-clockwise, a left/right mirror, a top/bottom mirror; 0 for the rest.
int OrientationOf(int inputOrientation) {
    constexpr int kOrient[] = {0, 6, 3, 8, 2, 4};
    return inputOrientation >= 0 && inputOrientation < int(std::size(kOrient)) ? kOrient[inputOrientation] : 0;
}

std::optional<StereoFormat> InputFormatOf(int inputFileType) {
    switch (inputFileType) {
    case kInputSideBySide: return StereoFormat::SideBySide;
    case kInputOverUnder: return StereoFormat::OverUnder;
    case kInputInterlaced: return StereoFormat::Interlaced;
    case kInputAnaglyph: return StereoFormat::AnaglyphColour;
    case kInputLeftRightLeft: return StereoFormat::LeftRightLeft;
    default: return std::nullopt;  // separate files: each is one side
    }
}

// One side's fixed alignment values: the warp's and the size's only when their steps are on, each
// brought into the range an alignment file allows.
SideAlignment SideValues(const ValueAlignSteps& steps, int rotation, int barrel, int perspectiveV, int perspectiveH,
                         int size) {
    SideAlignment side;
    if (steps.warp) {
        side.rotation = std::clamp(rotation, -900, 900);
        side.barrel = std::clamp(barrel, -900, 900);
        side.perspectiveV = std::clamp(perspectiveV, -900, 900);
        side.perspectiveH = std::clamp(perspectiveH, -900, 900);
    }
    if (steps.size) side.size = std::clamp(size - 1000, -1000, 1000);
    return side;
}

// The resize, or without one the reduction of a multi-picture file's images to the largest size stereo
// cameras write.
void AddSizeSteps(const Recipe& recipe, ConvertJob& job) {
    if (recipe.Resize && recipe.ResizeWidth > 0 && recipe.ResizeHeight > 0) {
        ResizeStep resize{recipe.ResizeWidth, recipe.ResizeHeight, ResizeForm::Fit};
        if (recipe.Absolute && recipe.Absolute1 == 0) resize.form = ResizeForm::CropAndStretch;
        if (recipe.Absolute && recipe.Absolute1 == 1) resize.form = ResizeForm::FitOnCanvas;
        if (recipe.Absolute && recipe.Absolute1 == 2) resize.form = ResizeForm::Stretch;
        job.resize = resize;
    } else if (!recipe.Resize && recipe.OutputFileExt == kOutputMpo) {
        job.fitWithinWidth = kMpoMaxWidth;
        job.fitWithinHeight = kMpoMaxHeight;
    }
}

}  // namespace

AutoAlignSettings RecipeAutoAlignSettings(const Recipe& recipe) {
    StoredAutoAlign stored;
    stored.inputType = recipe.AutoAlignArrange;
    stored.noCache = recipe.AutoAlignReport;
    stored.barrel = recipe.AutoAlignBarrel;
    stored.deviation = recipe.AutoAlignDeviation;
    return AutoAlignSettingsFrom(stored);
}

ConvertJob JobForRecipe(const Recipe& recipe, const RenderSettings& base) {
    ConvertJob job;
    job.render = base;
    job.render.warp.batchRunning = true;
    job.inputFormat = InputFormatOf(recipe.InputFileType);
    if (const std::optional<ArrangementComposer> composer = ComposerForArrangement(recipe.OutputFileType)) {
        job.mode = composer->mode;
        if (composer->grey) job.render.anaglyph.greyColours = *composer->grey;
        if (composer->colour) job.render.anaglyph.colourKind = *composer->colour;
    }
    // The two-image files hold the left and the right image whatever the arrangement.
    const bool twoImageFile = recipe.OutputFileExt == kOutputMpo || recipe.OutputFileExt == kOutputDas;
    job.leftRightFiles = recipe.OutputFileType == kArrangementSeparateFiles && !twoImageFile;
    job.my3d = recipe.OutputFileType == kArrangementMy3d;

    if (recipe.TargetSizeOn && recipe.TargetSize > 0) job.save.targetSize = uint64_t(recipe.TargetSize);
    else job.save.quality = std::clamp(recipe.JpegQuality, 1, 100);
    job.save.noGhosts = recipe.NoCompressionGhosting;
    job.save.stripMetadata = !recipe.AddThumbnail;
    job.save.colours = recipe.ColorDepth >= 1 && recipe.ColorDepth <= 8 ? PaletteSize(recipe.ColorDepth) : 0;
    job.save.tiffCompression = std::clamp(recipe.TiffComp, 0, 3);
    // A DAS file keeps the two source files as they are: no step changes them.
    if (recipe.OutputFileExt == kOutputDas) return job;

    job.orientLeft = OrientationOf(recipe.InputOrientation_L);
    job.orientRight = OrientationOf(recipe.InputOrientation_R);
    if (recipe.AutoAlignment) {
        job.autoAlign = RecipeAutoAlignSettings(recipe);
        job.alignOrFail = true;  // a pair that cannot be aligned is skipped, not written unaligned
    } else {
        const ValueAlignSteps steps = ValueAlignStepsOf(recipe);
        const SideAlignment left = SideValues(steps, recipe.Rotation_L, recipe.Barrel_L, recipe.PerspectiveV_L,
                                              recipe.PerspectiveH_L, recipe.Size_L);
        const SideAlignment right = SideValues(steps, recipe.Rotation_R, recipe.Barrel_R, recipe.PerspectiveV_R,
                                               recipe.PerspectiveH_R, recipe.Size_R);
        if (!left.IsNeutral()) job.adjustLeft = left;
        if (!right.IsNeutral()) job.adjustRight = right;
        if (steps.position) {
            job.offsetX = -recipe.Position_H;
            job.offsetY = -recipe.Position_V;
        }
    }
    job.autoCrop = recipe.AutoCrop;
    if (recipe.Crop) job.crop = PixelRect{recipe.CropLeft, recipe.CropTop, recipe.CropRight, recipe.CropBottom};
    // AutoColorAdjustment, SaveBorders, AddText and AddLogo have no step yet: the recipe keeps them.
    AddSizeSteps(recipe, job);
    if (recipe.GammaOn) {
        job.gammaLeft = std::clamp(recipe.Gamma_L, 1, 500);
        job.gammaRight = std::clamp(recipe.Gamma_R, 1, 500);
    }
    if (recipe.SharpenOn) job.sharpenAligned = std::clamp(recipe.Sharpen, 0, 64);
    job.swap = recipe.Swap;
    // The steps see the pair as it is shown, and a file's own offsets go with the images as they turn
    // and warp; without any such step the offsets are applied as the picture is made, which gives the
    // same picture.
    job.cutToOffsets = job.orientLeft || job.orientRight || job.adjustLeft || job.adjustRight || job.crop ||
                       job.resize || job.fitWithinWidth || job.gammaLeft != 100 || job.gammaRight != 100 ||
                       job.sharpenAligned;
    return job;
}

}  // namespace orv
