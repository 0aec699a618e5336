// Scaling a cut of an image to a zoom, as the view does.
#pragma once

#include "image/dib.h"
#include "image/side_crop.h"

namespace orv {

// The cut part of a 24-bit image (by `crop`, from the right-image skips when `rightOrigin`, else from
// the left-image skips), scaled by targetWidth / W and targetHeight / H, nearest pixel with 10-bit
// fixed-point steps. Empty when the cut or the result would be smaller than one pixel.
HDIB ImageScale(const HDIB& image, int targetWidth, int targetHeight, const SideCrop& crop, bool rightOrigin);

// The whole image scaled to exactly targetWidth x targetHeight, its origin moved to the chosen skip
// pair with wrap-around (columns past the right edge continue from the left edge, rows past the top
// from the bottom), for 360-degree panoramas. Skips of any size wrap.
HDIB ImageScalePanorama(const HDIB& image, int targetWidth, int targetHeight, const SideCrop& crop,
                        bool rightOrigin);

}  // namespace orv
