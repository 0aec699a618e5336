// The 24-bit image as screens take it: top row first, one 32-bit word per pixel (0xffRRGGBB), so that
// a window draws it with a plain copy however often it repaints.
#pragma once

#include <cstddef>
#include <cstdint>

#include "image/dib.h"

namespace orv {

// Writes `image` (24 bits) to `out`, whose rows are `stride` bytes apart; false for another depth.
bool DibToRgb32(const HDIB& image, uint8_t* out, ptrdiff_t stride);

}  // namespace orv
