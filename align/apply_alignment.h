// Applying alignment values to one image of the pair, as the easy adjustment applies them: all the
// geometric corrections of the side folded into one chain of warps, and the image read through it once.
#pragma once

#include "image/dib.h"
#include "image/warp.h"

namespace orv {

// The values of one side. Angles in tenths of a degree; `size` in tenths of a per cent (the image is
// scaled by (1000 + size) / 1000 about its centre); `barrel` in the units of the barrel warp.
struct SideAlignment {
    int rotation = 0;
    int size = 0;
    int perspectiveV = 0;
    int perspectiveH = 0;
    int barrel = 0;
    int perspectiveShift = 0;

    bool IsNeutral() const { return rotation == 0 && size == 0 && perspectiveV == 0 && perspectiveH == 0 && barrel == 0; }
};

struct AlignedSide {
    HDIB image;
    WarpRect valid;  // the part of the result with picture behind every pixel
};

// Half the horizontal angle of view, in tenths of a degree, of a lens of `focalLength` millimetres on
// a 36 mm-wide frame (truncated).
int HalfFovFromFocalLength(int focalLength);

// Warps a 24-bit image by the side's values. `otherPerspectiveH` is the other side's horizontal
// perspective, so that both sides grow their canvas alike. Empty when a step fails (the caller
// keeps the image it had).
AlignedSide AlignSide(const HDIB& image, const SideAlignment& side, int otherPerspectiveH, const WarpSettings& s);
// The chain of warps AlignSide applies, for a part of its result alone (WarpChainWindow).
WarpChain SideChain(const SideAlignment& side, int otherPerspectiveH);

}  // namespace orv
