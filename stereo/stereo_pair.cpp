#include "stereo/stereo_pair.h"

#include <algorithm>

#include "image/transform.h"

namespace orv {

namespace {

int64_t Limit(int64_t offset, int size) {
    // Below 10 pixels, W - 10 would change the offset's sign: such images get no offset at all.
    const int64_t limit = std::max(size - 10, 0);
    if (offset > limit) return limit;
    if (offset < -limit) return -limit;
    return offset;
}

}  // namespace

SideCrop OffsetsToCrop(int width, int height, int offsetX, int offsetY, bool panorama) {
    const int64_t x = panorama ? int64_t(offsetX) : Limit(offsetX, width);
    const int64_t y = Limit(offsetY, height);
    SideCrop crop;
    // In panorama mode the horizontal offset is unlimited and wraps; it is kept as given.
    crop.rightSkipX = int32_t(std::max<int64_t>(x, 0));
    crop.leftSkipX = x < 0 ? int32_t(std::min<int64_t>(-x, INT32_MAX)) : 0;
    crop.rightSkipY = int32_t(std::max<int64_t>(y, 0));
    crop.leftSkipY = int32_t(std::max<int64_t>(-y, 0));
    return crop;
}

bool EqualizeSides(HDIB& left, HDIB& right) {
    const int w = std::max(DibWidth(left), DibWidth(right));
    const int h = std::max(DibHeight(left), DibHeight(right));
    for (HDIB* side : {&left, &right}) {
        if (DibWidth(*side) == w && DibHeight(*side) == h) continue;
        HDIB centred = ImageCentreOnCanvas(*side, w, h);
        if (!centred) return false;
        *side = std::move(centred);
    }
    return true;
}

int AlignedWidth(int width, const SideCrop& crop, bool panorama) {
    return panorama ? width : width - crop.leftSkipX - crop.rightSkipX;
}

int AlignedHeight(int height, const SideCrop& crop) {
    return height - crop.leftSkipY - crop.rightSkipY;
}

}  // namespace orv
