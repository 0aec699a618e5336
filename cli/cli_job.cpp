#include "cli/cli_job.h"

#include <algorithm>

#include "platform/render_settings_store.h"
#include "platform/settings_store.h"

namespace orv {

namespace {

// The settings the job renders with: the stored ones, with what the command line and its alignment
// values change.
RenderSettings RenderSettingsFor(const CliOptions& o, const AlignmentValues& alignment) {
    RenderSettings r = RenderSettingsFrom(LoadAppSettings());
    AnaglyphSettings& s = r.anaglyph;
    if (!o.anaglyph.empty()) {
        const auto choice = ResolveAnaglyph(o.anaglyph, o.mode);
        if (choice && choice->mode == StereoMode::GreyAnaglyph) s.greyColours = GreyAnaglyphColours(choice->value);
        if (choice && choice->mode == StereoMode::ColourAnaglyph) s.colourKind = ColourAnaglyphKind(choice->value);
    }
    s.leftGamma = o.leftGamma.value_or(s.leftGamma);
    s.rightGamma = o.rightGamma.value_or(s.rightGamma);
    s.leftContrast = o.leftContrast.value_or(s.leftContrast);
    s.rightContrast = o.rightContrast.value_or(s.rightContrast);
    if (o.matrix) s.matrix = *o.matrix;
    if (o.ghost) {
        std::copy_n(o.ghost->begin(), 4, s.ghost.begin());
        s.ghostBase = (*o.ghost)[4];
    }
    s.Validate();
    r.warp.halfFov = HalfFovFromFocalLength(alignment.focalLength);
    r.warp.canvasGrowth = alignment.canvasGrowth;
    r.warp.reversePerspective = alignment.reversePerspective;
    r.warp.batchRunning = true;  // no wallpaper behind pictures made from the command line
    return r;
}

}  // namespace

ConvertJob JobFor(const CliOptions& o, const AlignmentValues& alignment) {
    ConvertJob job;
    job.inputs = o.inputs;
    job.inputFormat = o.inputFormat;
    job.orient = o.orient;
    job.rotate = o.rotate;
    job.resizeWidth = o.resizeWidth;
    job.resizeHeight = o.resizeHeight;
    job.resizePercent = o.resizePercent;
    job.sharpen = o.sharpen;
    if (o.edges) job.edges = o.edgeThreshold.value_or(LoadAppSettings().Int("nEdgedtc", 16));
    // A side of neutral values from a file is left out, so that the images stay as untouched as
    // without the file (a multi-picture output then keeps the sources' own bytes).
    if (o.adjustLeft || !alignment.left.IsNeutral()) job.adjustLeft = alignment.left;
    if (o.adjustRight || !alignment.right.IsNeutral()) job.adjustRight = alignment.right;
    job.autoCrop = o.autoCrop;
    job.offsetX = alignment.offsetX;
    job.offsetY = alignment.offsetY;
    job.autoAlign = o.autoAlign;
    job.swap = o.swap;
    job.panorama = o.panorama;
    job.mode = o.mode;
    job.render = RenderSettingsFor(o, alignment);
    job.save.path = o.output;
    job.save.quality = o.quality;
    job.save.targetSize = o.targetSize;
    job.save.tiffCompression = o.tiffCompression;
    job.save.stripMetadata = o.stripMetadata;
    job.save.grey = o.grey;
    job.save.frames3ds = o.frames3ds;
    job.save.colours = o.colours;
    const int interval = LoadAppSettings().Int("nAniint", 10);
    job.save.gifDelay = interval >= 10 && interval <= 600 ? interval : 10;
    job.leftRightFiles = o.leftRightFiles;
    job.depthMap = !o.depthMap.empty();
    job.depthMapPath = o.depthMap;
    if (o.sampling) job.render.jpeg.subsampling = *o.sampling;
    if (o.rgbAnaglyph) job.render.jpeg.noGhostRgb = true;
    if (o.mpoKind) job.render.jpeg.nintendoTemplates = *o.mpoKind == 1;
    if (o.frames3ds >= 0) job.render.jpeg.nintendoTemplates = true;
    return job;
}

}  // namespace orv
