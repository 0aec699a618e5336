// Scaling: the cut of an image at a zoom (the view and the composers), the whole image wrapped for
// 360-degree panoramas, and the explicit resize used for thumbnails and the resize command.
//
// Three methods, all fixed point so that no floating point runs per pixel:
// - nearest pixel, 10-bit steps: fast enough to recompose the view at every key press;
// - bilinear, 14-bit steps and a product table T[a][b] = a * b / 255, for enlarging;
// - area averaging, weights in 1/8192 truncated after each pass, for reducing.
// Images of 1, 4 or 8 bits are expanded to 24 bits first; every result is 24-bit.
#pragma once

#include <vector>

#include "image/dib.h"
#include "image/side_crop.h"

namespace orv {

// The cut part of an image (by `crop`, from the right-image skips when `rightOrigin`, else from the
// left-image skips; rows counted from the bottom) scaled by targetWidth / W and targetHeight / H: the
// result is truncate(cut width * targetWidth / W) x truncate(cut height * targetHeight / H).
// Without `resample`: nearest pixel. With it: bilinear when the target is larger than the whole image
// in either direction (even if the cut alone shrinks), else area averaging.
// Empty when a skip is negative or the cut or the result would be smaller than one pixel.
HDIB ImageScale(const HDIB& image, int targetWidth, int targetHeight, const SideCrop& crop, bool rightOrigin,
                bool resample = false);

// Of what ImageScale gives (24-bit images), only the columns [x, x + width) and the rows [y, y + height)
// counted from the top, made without the rest: the same pixels, for a view that shows a part of a
// large picture. Empty when the region is not inside the result.
HDIB ImageScaleRegion(const HDIB& image, int targetWidth, int targetHeight, const SideCrop& crop, bool rightOrigin,
                      bool resample, int x, int y, int width, int height);

// The whole image scaled to exactly targetWidth x targetHeight, its origin moved to the chosen skip
// pair with wrap-around (columns past the right edge continue from the left edge, rows past the top
// from the bottom), for 360-degree panoramas. Skips of any size or sign wrap. Same choice of method
// as ImageScale.
HDIB ImageScalePanorama(const HDIB& image, int targetWidth, int targetHeight, const SideCrop& crop,
                        bool rightOrigin, bool resample = false);

// A 24-bit image of exactly width x height (0 x 0 keeps the size): bilinear when either side grows,
// else area averaging. Reports reading progress per source row (area averaging) or per output row
// (bilinear). Empty for other sizes below one pixel.
HDIB ImageResize(const HDIB& image, int width, int height);

// The source indices (columns, or rows from the bottom) ImageScale takes at nearest pixel when it
// brings `size` of an uncropped image to `count`.
std::vector<int> NearestSampleIndices(int size, int count);

}  // namespace orv
