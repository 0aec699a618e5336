/*
 * Resizes an image to fit the bordered 640 x 480 box, sharpens it at strength 10 and centres it on
 * a 640 x 480 canvas; Fit3ds alone computes the fitted size.
 */
#include "batch/frame_3ds.h"

#include <algorithm>
#include <cstdint>

#include "image/filters.h"
#include "image/scale.h"
#include "image/transform.h"

namespace orv {

std::pair<int, int> Fit3ds(int width, int height, int border) {
    const int boxW = std::max(1, 640 - 2 * border), boxH = std::max(1, 480 - 2 * border);
    width = std::max(width, 1), height = std::max(height, 1);
    // With 1280 x 720 and border 0, w = 853 reaches 640, so the frame's image is 640 x 360.
    int w = int(int64_t(width) * boxH / height), h = boxH;
    if (w >= boxW) {
        w = boxW;
        h = std::max(1, int(int64_t(height) * boxW / width));
    }
    return {std::max(w, 1), h};
}

HDIB Frame3ds(const HDIB& image, int border) {
    const auto [w, h] = Fit3ds(DibWidth(image), DibHeight(image), border);
    HDIB resized = ImageResize(image, w, h);
    if (!resized) return {};
    HDIB sharp = ImageSharpen(resized, 10);
    return ImageCentreOnCanvas(sharp ? sharp : resized, 640, 480);
}

}  // namespace orv
