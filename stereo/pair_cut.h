// The cut parts of a pair that every composer reads: L[x, y] is left pixel (leftSkipX + x,
// leftSkipY + y), R[x, y] right pixel (rightSkipX + x, rightSkipY + y), rows from the bottom.
#pragma once

#include <optional>

#include "image/dib.h"
#include "image/side_crop.h"

namespace orv {

struct PairCut {
    const HDIB* left = nullptr;
    const HDIB* right = nullptr;
    SideCrop crop;
    int width = 0;   // W' = W - leftSkipX - rightSkipX
    int height = 0;  // H' = H - leftSkipY - rightSkipY

    const uint8_t* LeftRow(int y) const { return DibRow(*left, crop.leftSkipY + y) + 3 * size_t(crop.leftSkipX); }
    const uint8_t* RightRow(int y) const { return DibRow(*right, crop.rightSkipY + y) + 3 * size_t(crop.rightSkipX); }
};

// Checks what a composer relies on: two 24-bit images, the right one at least as large as the left
// (whose size is taken for both), non-negative skips and a cut of at least one pixel.
std::optional<PairCut> MakePairCut(const HDIB& left, const HDIB& right, const SideCrop& crop);

}  // namespace orv
