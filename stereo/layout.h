// Arrangements of the pair that are not anaglyphs. Each takes the two images and the crop and returns
// a new 24-bit image, or an empty one when an input is missing or the result would not fit.
#pragma once

#include "image/dib.h"
#include "image/side_crop.h"

namespace orv {

// 2W' x H': the cut left image, then the cut right image.
HDIB ComposeSideBySide(const HDIB& left, const HDIB& right, const SideCrop& crop);
// W' x 2H': the cut left image above the cut right image.
HDIB ComposeOverUnder(const HDIB& left, const HDIB& right, const SideCrop& crop);

enum class SingleSide { Left = 0, Right = 1 };
// W' x H': one cut image.
HDIB ComposeSingle(const HDIB& left, const HDIB& right, const SideCrop& crop, SingleSide side);

// A copy of one whole image.
HDIB CopyImage(const HDIB& image);

}  // namespace orv
