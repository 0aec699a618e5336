#include "align/apply_alignment.h"

#include <cmath>
#include <numbers>

#include "image/transform.h"

namespace orv {

int HalfFovFromFocalLength(int focalLength) {
    if (focalLength <= 0) return 899;
    return int(std::floor(std::atan(18.0 / focalLength) * 1800 / std::numbers::pi));
}

AlignedSide AlignSide(const HDIB& image, const SideAlignment& side, int otherPerspectiveH, const WarpSettings& s) {
    const int w = DibWidth(image);
    const int h = DibHeight(image);
    if (DibBitCount(image) != 24) return {};
    const int size = side.size;
    const int scaledW = int(int64_t(w) * (1000 + size) / 1000);
    const int scaledH = int(int64_t(h) * (1000 + size) / 1000);
    if (scaledW < 1 || scaledH < 1) return {};

    // Shrinking comes first: the smaller picture is padded back to the full size, then warped. The
    // chain starts from the identity without storing it.
    WarpGrid grid;
    if (size < 0) {
        grid = WarpScaleFromIdentity(w, h, scaledW, scaledH);
        if (grid) grid = WarpPad(grid, w, h);
        if (grid)
            grid = WarpCompose(grid, side.barrel, side.rotation, side.perspectiveV, side.perspectiveH, otherPerspectiveH,
                               0, 0, side.perspectiveShift, s);
    } else {
        grid = WarpComposeFromIdentity(w, h, side.barrel, side.rotation, side.perspectiveV, side.perspectiveH,
                                       otherPerspectiveH, 0, 0, side.perspectiveShift, s);
    }
    if (!grid) return {};
    // Growing comes last: the warped grid is stretched and the centre of the result kept. The
    // stretch is of the warped grid's own size, which is taller than the image when the canvas grew:
    // stretching it to the image's size would squash the picture.
    const int warpedW = grid.Width();
    const int warpedH = grid.Height();
    if (size > 0) {
        grid = WarpScale(grid, int(int64_t(warpedW) * (1000 + size) / 1000), int(int64_t(warpedH) * (1000 + size) / 1000));
        if (!grid) return {};
    }
    AlignedSide result;
    result.valid = WarpBounds(grid, image);
    result.image = WarpApply(grid, image, s);
    if (!result.image) return {};
    if (size > 0) {
        const int left = (grid.Width() - warpedW) / 2;
        const int top = (grid.Height() - warpedH) / 2;
        result.image = ImageCropRect(result.image, left, top, left + warpedW, top + warpedH);
        result.valid.left = std::max(result.valid.left - left, 0);
        result.valid.top = std::max(result.valid.top - top, 0);
        result.valid.right = std::min(result.valid.right - left, warpedW - 1);
        result.valid.bottom = std::min(result.valid.bottom - top, warpedH - 1);
        if (!result.image) return {};
    }
    return result;
}

}  // namespace orv
