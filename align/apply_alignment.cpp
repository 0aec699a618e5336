/*
 * Folds one side's corrections into a single warp chain and reads the image through it once;
 * AlignSide and SideChain build the same chain, so a window of the result matches the whole.
 */
#include "align/apply_alignment.h"

#include <cmath>
#include <numbers>
#include <utility>

namespace orv {

int HalfFovFromFocalLength(int focalLength) {
    // Nonpositive lengths give 899, just under 90 degrees.
    if (focalLength <= 0) return 899;
    // 18 is half the 36 mm frame. For 35 mm, atan(18 / 35) is about 0.4750 rad, or 272.16 tenths
    // of a degree, which becomes 272.
    return int(std::floor(std::atan(18.0 / focalLength) * 1800 / std::numbers::pi));
}

WarpChain SideChain(const SideAlignment& side, int otherPerspectiveH) {
    return {.size = side.size,
            .barrel = side.barrel,
            .rotation = side.rotation,
            .perspectiveV = side.perspectiveV,
            .perspectiveH = side.perspectiveH,
            .otherPerspectiveH = otherPerspectiveH,
            .shift = side.perspectiveShift};
}

AlignedSide AlignSide(const HDIB& image, const SideAlignment& side, int otherPerspectiveH, const WarpSettings& s) {
    WarpedImage warped = WarpChainApply(image, SideChain(side, otherPerspectiveH), s);
    return {std::move(warped.image), warped.valid};
}

}  // namespace orv
