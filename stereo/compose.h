// Turning the pair into an arrangement: at full resolution for saving, printing and batch work, and
// at the zoom of the view window.
#pragma once

#include "image/dib.h"
#include "stereo/stereo_mode.h"
#include "stereo/stereo_pair.h"

namespace orv {

// True when this build can compose the mode.
bool ArrangementAvailable(StereoMode mode);

// The full-resolution arranged image of a pair (left image first), cut by the offsets; empty for a
// mode without a composer, a missing image, or a result too large. Mode 25 needs no right image.
HDIB ComposeOutput(const HDIB& left, const HDIB& right, StereoMode mode, int offsetX, int offsetY, bool panorama);

// What the title shows besides the pair: the place of the pair in the current file list, and the
// slide-show interval while a slide show runs.
struct ViewContext {
    int listPosition = 0;  // counted from 0
    int listLength = 0;
    int slideIntervalTenths = -1;  // -1 when no slide show runs
};

// The display images of the pair at `zoom` per cent in `mode`, with the window title and the three
// status-bar texts.
ViewComposition ComposeView(const StereoPair& pair, int zoom, StereoMode mode, const ViewContext& context);

// As ComposeView, but for the modes composed into one image outside panorama mode it keeps the
// scaled images of `view` and only composes again: nudging an offset costs no scaling.
void RecomposeView(const StereoPair& pair, int zoom, StereoMode mode, const ViewContext& context,
                   ViewComposition& view);

}  // namespace orv
