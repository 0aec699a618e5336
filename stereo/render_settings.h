// Everything a composition or a save reads besides the pair: one value, built from the settings once
// per job (a batch copies it when it starts), so that no core module reads the settings store.
#pragma once

#include <cstdint>

#include "formats/jpeg/jpeg_save.h"
#include "image/warp.h"
#include "stereo/anaglyph.h"
#include "stereo/compose.h"

namespace orv {

struct RenderSettings {
    AnaglyphSettings anaglyph;      // kinds, gammas, contrasts, matrix and ghost values
    int holobladeAngle = 20;        // tenths of a degree, 0..100
    bool holobladePreview = false;
    uint32_t background = 0;        // 0xRRGGBB behind tilted halves
    WarpSettings warp;              // the alignment warps and the wallpaper behind them
    int jpegQuality = 70;           // "nQuality", 1..99
    JpegSettings jpeg;              // sampling, RGB anaglyphs, the camera template kind
};

// The composers' context: the anaglyph tables built from the settings, the Holoblade values, the
// background and the warp settings.
ComposeContext ComposeContextFor(const RenderSettings& settings);

}  // namespace orv
