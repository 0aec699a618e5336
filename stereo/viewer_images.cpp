// Fixed-size images for two hand-held stereo viewers, made from a side-by-side image: the two halves
// scaled into the viewer's slots and placed on a canvas.
#include <algorithm>
#include <cstring>

#include "image/scale.h"
#include "image/transform.h"
#include "stereo/layout.h"

namespace orv {

namespace {

// My3D: a 960 x 640 canvas with a 452-column slot on each side, the right one 508 columns on.
constexpr int kMy3dWidth = 960, kMy3dHeight = 640, kMy3dSlot = 452, kMy3dRightSlot = 508;
// 3DShot: pictures of 1080 x 808 on a 3052 x 860 pane, two panes on a 3600 x 2400 sheet.
constexpr int kShotWidth = 1080, kShotHeight = 808;
constexpr int kPaneWidth = 3052, kPaneHeight = 860;
constexpr int kSheetWidth = 3600, kSheetHeight = 2400;

void PutImage(HDIB& canvas, const HDIB& image, int x, int y) {
    HDIB store;
    const HDIB* src = &image;
    if (DibBitCount(image) != 24) {
        store = DibTo24Bit(image);
        src = &store;
    }
    if (DibBitCount(*src) != 24) return;
    const int cw = DibWidth(canvas), ch = DibHeight(canvas);
    const int iw = DibWidth(*src), ih = DibHeight(*src);
    // Only the part on the canvas; 64-bit so that far-off corners cannot wrap.
    const int64_t x0 = std::max<int64_t>(x, 0), x1 = std::min<int64_t>(int64_t(x) + iw, cw);
    const int64_t y0 = std::max<int64_t>(y, 0), y1 = std::min<int64_t>(int64_t(y) + ih, ch);
    if (x0 >= x1) return;
    for (int64_t top = y0; top < y1; ++top) {
        const uint8_t* s = DibRow(*src, int(ih - 1 - (top - y))) + 3 * size_t(x0 - x);
        uint8_t* d = DibRow(canvas, int(ch - 1 - top)) + 3 * size_t(x0);
        std::memcpy(d, s, 3 * size_t(x1 - x0));
    }
}

}  // namespace

HDIB PlaceTwoImages(int width, int height, bool framedWhite, const HDIB& first, int x1, int y1, const HDIB& second,
                    int x2, int y2) {
    HDIB canvas = DibCreate(width, height, 24);
    if (!canvas) return {};
    if (framedWhite) {
        // White inside a one-pixel black outline.
        const size_t inner = 3 * size_t(std::max(width - 2, 0));
        for (int y = 1; y + 1 < height; ++y) std::memset(DibRow(canvas, y) + 3, 0xFF, inner);
    }
    PutImage(canvas, first, x1, y1);
    PutImage(canvas, second, x2, y2);
    return canvas;
}

HDIB ComposeMy3dViewer(const HDIB& sideBySide) {
    const int wi = DibWidth(sideBySide), hi = DibHeight(sideBySide);
    const int e = wi / 2;
    if (e < 1 || hi < 1) return {};
    // Each half as large as fits a 452 x 640 slot, keeping its shape (at least one pixel).
    int w = kMy3dSlot;
    int h = int(int64_t(hi) * kMy3dSlot / e);
    if (h >= kMy3dHeight) {
        h = kMy3dHeight;
        w = int(int64_t(e) * kMy3dHeight / hi);
    }
    w = std::max(w, 1);
    h = std::max(h, 1);
    const HDIB left = ImageResize(ImageCropRect(sideBySide, 0, 0, e, hi), w, h);
    const HDIB right = ImageResize(ImageCropRect(sideBySide, e, 0, 2 * e, hi), w, h);
    if (!left || !right) return {};
    const int x = (kMy3dSlot - w) / 2, y = (kMy3dHeight - h) / 2;
    return PlaceTwoImages(kMy3dWidth, kMy3dHeight, false, left, x, y, right, x + kMy3dRightSlot, y);
}

ViewerCut Shot3dPaneCut(int width, int height) {
    const int64_t e = width / 2;
    const int64_t hi = height;
    if (e < 1 || hi < 1) return {};
    if (hi * kShotWidth / e <= kShotHeight) {
        // Wider than 1080 : 808: the middle columns, never more than the half holds.
        const int64_t a = std::min(hi * kShotWidth / kShotHeight, e);
        const int64_t f = std::max<int64_t>((e - a) / 2, 0);
        return {int(f), 0, int(f + a), int(hi)};
    }
    // Taller: the middle rows.
    const int64_t g = e * kShotHeight / kShotWidth;
    const int64_t t = (hi - g) / 2;
    return {0, int(t), int(e), int(t + g)};
}

HDIB Compose3dShotPane(const HDIB& sideBySide) {
    const int wi = DibWidth(sideBySide), hi = DibHeight(sideBySide);
    const int e = wi / 2;
    if (e < 1 || hi < 1) return {};
    const ViewerCut c = Shot3dPaneCut(wi, hi);
    HDIB left = ImageCropRect(sideBySide, c.left, c.top, c.right, c.bottom);
    HDIB right = ImageCropRect(sideBySide, e + c.left, c.top, e + c.right, c.bottom);
    // A picture that cannot be scaled is placed as cut.
    if (HDIB scaled = ImageResize(left, kShotWidth, kShotHeight)) left = std::move(scaled);
    if (HDIB scaled = ImageResize(right, kShotWidth, kShotHeight)) right = std::move(scaled);
    return PlaceTwoImages(kPaneWidth, kPaneHeight, true, left, 352, 26, right, 1620, 26);
}

HDIB Compose3dShotSheet(const HDIB& first, const HDIB& second) {
    return PlaceTwoImages(kSheetWidth, kSheetHeight, false, first, 0, 340, second, 0, 1200);
}

}  // namespace orv
