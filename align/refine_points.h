// Sharpening matched positions. SURF finds its points on small grey copies whose nearest-pixel
// sampling drops rows and columns, so a point's full-size position can be a working pixel or more out:
// a few pixels on a 24-megapixel photo, and still a third of a pixel of vertical disparity on a small
// one. Correlating a small patch around the left point with the right image, at the size the points
// are measured in, places the right point to about a tenth of a pixel.
#pragma once

#include <vector>

#include "align/control_points.h"
#include "image/dib.h"

namespace orv {

// Moves the right point of each pair to where the patch of 15 x 15 pixels around its left point (the
// left point taken to the nearest pixel) matches best: the best zero-mean normalised correlation within
// `reach` pixels of where the pair puts it, then Gauss-Newton steps on the patches themselves to a few
// hundredths of a pixel. The greys are ImageGreyScaled's copies of the two images at `scale` times
// their size W x H; the points are centred full-size positions, as ReadControlPoints gives them. A
// pair whose patch is flat or shows one straight edge only, lies too near the border, matches nothing
// well or best at the edge of the search keeps its positions.
void RefineControlPoints(const HDIB& leftGrey, const HDIB& rightGrey, double scale, int reach, int W, int H,
                         std::vector<ControlPoint>& points);

}  // namespace orv
