// The frames a Nintendo 3DS shows: 640 x 480 pictures. A larger image is fitted inside a border,
// sharpened a little (resizing softens it) and centred on black.
#pragma once

#include <utility>

#include "image/dib.h"

namespace orv {

// The image fitted into (640 - 2 border) x (480 - 2 border) keeping its proportions: the height
// first, the width when that would reach the box's width.
std::pair<int, int> Fit3ds(int width, int height, int border);
// The 640 x 480 frame of `image`; empty when it cannot be made.
HDIB Frame3ds(const HDIB& image, int border);

}  // namespace orv
