// Turning the pair into an arrangement: at full resolution for saving, printing and batch work, and
// at the zoom of the view window.
#pragma once

#include <cstdint>
#include <string>

#include "image/dib.h"
#include "image/warp.h"
#include "stereo/anaglyph.h"
#include "stereo/stereo_mode.h"
#include "stereo/stereo_pair.h"

namespace orv {

// What the composers read besides the pair: one value, copied by whoever composes (a batch keeps its
// own), so that nothing can change while a picture is being made.
struct ComposeContext {
    AnaglyphTables anaglyph = BuildAnaglyphTables(AnaglyphSettings{});
    GhostHistograms* ghostHistograms = nullptr;  // filled by the ghost-reduced anaglyph when set
    int holobladeAngle = 20;        // tenths of a degree, 0..100
    bool holobladePreview = false;  // the Holoblade view without its tilt
    uint32_t background = 0;        // the view's background colour, 0xRRGGBB
    WarpSettings warp;              // the wallpaper behind tilted halves
};

// True when this build can compose the mode.
bool ArrangementAvailable(StereoMode mode);

// The full-resolution arranged image of a pair (left image first), cut by the offsets; empty for a
// mode without a composer, a missing image, or a result too large. Mode 25 needs no right image.
HDIB ComposeOutput(const HDIB& left, const HDIB& right, StereoMode mode, int offsetX, int offsetY, bool panorama,
                   const ComposeContext& context = ComposeContext());

// What the title shows besides the pair: the place of the pair in the current file list, and the
// slide-show interval while a slide show runs.
struct ViewContext {
    int listPosition = 0;  // counted from 0
    int listLength = 0;
    int slideIntervalTenths = -1;  // -1 when no slide show runs
    bool resample = false;   // view scaling resamples instead of taking the nearest pixel
    bool fastScale = false;  // set while the user zooms: nearest pixel until the view settles
};

// The display images of the pair at `zoom` per cent in `mode`, with the window title and the three
// status-bar texts.
// What the view composes: the two images with their titles and how they are lined up (a StereoPair,
// or the document the program works on, without copying its images).
struct ViewPair {
    const HDIB& left;
    const HDIB& right;  // empty for one image
    std::string leftTitle, rightTitle;
    int32_t offsetX = 0, offsetY = 0;
    bool panorama = false;
};
ViewPair ViewPairOf(const StereoPair& pair);

ViewComposition ComposeView(const ViewPair& pair, int zoom, StereoMode mode, const ViewContext& context,
                            const ComposeContext& compose = ComposeContext());
void RecomposeView(const ViewPair& pair, int zoom, StereoMode mode, const ViewContext& context, ViewComposition& view,
                   const ComposeContext& compose = ComposeContext());

// Whether the view of `mode` can be made a part at a time (not the tilted Holoblade halves, nor in
// panorama mode, which then compose whole).
bool ComposesInParts(StereoMode mode);

// As ComposeView, but only the part [x, x + width) x [y, y + height) (from the top) of the display
// images: the same pixels as that part of the whole, for a view that shows a little of a large
// picture. partX, partY, wholeWidth and wholeHeight say where the part lies (its start is brought to
// an even column and row); the right picture of an arrangement whose right pane scrolls the other way
// is the mirrored part, at partRightX, partRightY. Other modes and panoramas compose the whole.
ViewComposition ComposeViewPart(const ViewPair& pair, int zoom, StereoMode mode, const ViewContext& context,
                                const ComposeContext& compose, int x, int y, int width, int height);

ViewComposition ComposeView(const StereoPair& pair, int zoom, StereoMode mode, const ViewContext& context,
                            const ComposeContext& compose = ComposeContext());

// As ComposeView, but for the modes composed into one image outside panorama mode it keeps the
// scaled images of `view` and only composes again: nudging an offset costs no scaling.
void RecomposeView(const StereoPair& pair, int zoom, StereoMode mode, const ViewContext& context,
                   ViewComposition& view, const ComposeContext& compose = ComposeContext());

}  // namespace orv
