// Geometry without resampling: crops, the centred canvas, quarter turns, the EXIF orientations and
// the small grey image that automatic alignment works on. Each returns a new image (empty on failure)
// and leaves the source alone.
#pragma once

#include "image/dib.h"
#include "image/side_crop.h"

namespace orv {

// The rectangle [left, right) x [top, bottom), counted from the top-left corner, at the source's depth
// with its colour table (1, 4, 8 or 24 bits). Parts of the rectangle outside the source stay black
// (index 0 below 24 bits). Empty when right <= left or bottom <= top.
HDIB ImageCropRect(const HDIB& image, int left, int top, int right, int bottom);

// The cut that ImageScale would take (`crop` skips, origin from the right-image skips when
// `rightOrigin`), unscaled, as a 24-bit image. Empty when a skip is negative or the cut is empty.
HDIB ImageCropMargins(const HDIB& image, const SideCrop& crop, bool rightOrigin);

// A black 24-bit canvas of canvasWidth x canvasHeight with the image drawn at
// ((canvasWidth - W) / 2, (canvasHeight - H) / 2) from the top-left corner; a canvas smaller than the
// image cuts it about equally on both sides.
HDIB ImageCentreOnCanvas(const HDIB& image, int canvasWidth, int canvasHeight);

// Two 24-bit images of one height side by side in one image of their summed width (the first on the
// left); empty when they differ in height or depth, or the result would be too wide.
HDIB ImageJoinSideBySide(const HDIB& left, const HDIB& right);

// A quarter turn, clockwise or counter-clockwise: H x W, same depth (1, 4, 8 or 24 bits) and colour table.
HDIB ImageRotate90(const HDIB& image, bool clockwise);

// Turns a 24-bit image stored with EXIF orientation `orientation` (2..8) upright. Empty for 1 (already
// upright), any other value, or other depths: callers then keep the source.
//   2 mirror left/right            5 transpose (mirror about the main diagonal)
//   3 half turn                    6 quarter turn clockwise
//   4 mirror top/bottom            7 mirror about the anti-diagonal
//                                  8 quarter turn counter-clockwise
HDIB ImageOrient(const HDIB& image, int orientation);

// An 8-bit width x height grey image with a 256-level grey colour table, nearest pixel with 10-bit
// steps, grey = truncate(0.299 R + 0.587 G + 0.114 B). Upside down relative to the source, as automatic
// alignment expects: the top output row comes from the bottom source row.
HDIB ImageGreyScaled(const HDIB& image, int width, int height);

}  // namespace orv
