// Resizing and formatting the aligned pair: the rules of the two commands without their dialogs. Both
// work on the images already cut to the aligned overlap, and give images whose offsets are 0.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "image/dib.h"

namespace orv {

// The size an image of w x h takes inside a box of bw x bh keeping its proportions.
std::pair<int, int> FitBox(int w, int h, int bw, int bh);

// "Redimensionner": kept for the run.
struct ResizeSettings {
    int width = 0, height = 0;  // 0: the aligned size
    int aspect = 0;             // 0 as typed, 1 kept, 2 kept with borders
    bool resample = false;      // "Re-échantillonner"
};
// The other side of the size when the proportions are kept (mode 1): from X, or from Y with `fromY`.
int KeptSide(int typed, int alignedW, int alignedH, bool fromY);
// The size the images are scaled to: X x Y, or in mode 2 the cut image fitted into X x Y.
std::pair<int, int> ResizeTarget(const ResizeSettings& s, int w, int h);
// Both cut images resized (the right one may be empty); in mode 2 each centred on an X x Y canvas.
// `viewResample` is the view's own choice of method when the box is not ticked. Nothing on failure.
std::optional<std::pair<HDIB, HDIB>> ResizePair(const HDIB& left, const HDIB& right, const ResizeSettings& s,
                                                bool viewResample);

// "Formatage" ("format": nine tab-ended numbers).
struct FormatSettings {
    bool startText = false;
    int canvasWidth = 0, canvasHeight = 0;  // 0: the aligned size
    int boxLeft = 0, boxTop = 0, boxWidth = 0, boxHeight = 0;
    uint32_t colour = 0;  // 0x00BBGGRR, as the setting keeps it
    int shift = 0;        // the floating window: the left image this far right, the right one left
};
FormatSettings ParseFormatSettings(const std::string& text);
std::string FormatSettingsText(const FormatSettings& s);
// The zero sizes replaced by the aligned size.
FormatSettings WithAlignedSize(FormatSettings s, int alignedW, int alignedH);

// A canvas of the settings' size and colour with `image` drawn 1:1 at (boxLeft + shift + (boxWidth -
// w) / 2, boxTop + (boxHeight - h) / 2) from its top-left corner, cut at the edges. Empty on failure.
HDIB PlaceOnCanvas(const HDIB& image, const FormatSettings& s, int shift);
// Both cut images fitted into the box and placed, the left one shifted by +shift and the right one by
// -shift (one image: no shift). Nothing on failure.
std::optional<std::pair<HDIB, HDIB>> FormatPair(const HDIB& left, const HDIB& right, const FormatSettings& s);
// The dialog's preview: the formatted pair as a red/cyan anaglyph (red from the left canvas, green
// and blue from the right), or the one image's canvas.
HDIB FormatPreview(const HDIB& left, const HDIB& right, const FormatSettings& s);

}  // namespace orv
