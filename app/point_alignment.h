// The alignment mode: corresponding points clicked in the left and the right image, one pair giving the
// offsets, two pairs also the rotation and size that level and match the lines between them.
#pragma once

#include <optional>

#include "align/apply_alignment.h"

namespace orv {

struct ImagePoint {
    int x = 0, y = 0;
    bool operator==(const ImagePoint&) const = default;
};

// The clicks so far. `mode` is 31 (waiting for the first click), 32 (one point in the first pane), 33
// (two points in the first pane), 34 (and one in the other pane); 0 when the mode has ended.
struct PointPicking {
    int mode = 31;
    int firstPane = 0;  // 1 the left image, 2 the right one
    ImagePoint first[3], second[3];  // by pane: the first and the second point
};

// What a finished picking asks for.
struct PickedPoints {
    int pairs = 0;        // 1 or 2
    int referencePane = 0;  // the pane clicked first: its image stays as it is
    bool shared = false;  // Shift at the last click: both images take half of the correction
    ImagePoint l1, l2, r1, r2;
};

// One click at `p` in `pane` (1 or 2). The picking's mode moves on; the result when it is complete.
// A click in the first pane in modes 33 and 34 ends the mode (mode 0) with nothing to apply.
std::optional<PickedPoints> PickPoint(PointPicking& picking, int pane, ImagePoint p, bool shift);

// Where a point of an image of width x height goes when the image is turned by the side's rotation and
// scaled by its size about its centre.
ImagePoint TurnedPoint(ImagePoint p, const SideAlignment& side, int width, int height);
// The point that TurnedPoint takes to `p` (to the pixel).
ImagePoint UnturnedPoint(ImagePoint p, const SideAlignment& side, int width, int height);

// The correction two pairs of points ask for: each side's rotation and size (the other values 0), and
// the change of the offsets after the corrected first points, for images of width x height.
struct PointCorrection {
    SideAlignment left, right;
    int dx = 0, dy = 0;  // added to offsetX and offsetY
};
PointCorrection CorrectionFromPoints(const PickedPoints& points, int width, int height);

}  // namespace orv
