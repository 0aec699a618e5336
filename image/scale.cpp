#include "image/scale.h"

#include <cstring>
#include <vector>

#include "image/parallel.h"

namespace orv {

namespace {

// Source column (or row) of every output position for a nearest-pixel walk from `origin` with a
// 10-bit fixed-point step, wrapped into [0, size) when `wrap` is set.
std::vector<int> NearestIndices(int origin, int count, int64_t step, int size, bool wrap) {
    std::vector<int> index(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        int64_t p = (int64_t(origin) * 1024 + int64_t(i) * step) >> 10;
        if (wrap) p %= size;
        index[size_t(i)] = int(p);
    }
    return index;
}

HDIB Gather(const HDIB& image, const std::vector<int>& cols, const std::vector<int>& rows) {
    const int w = int(cols.size());
    const int h = int(rows.size());
    HDIB out = DibCreate(w, h, 24);
    if (!out) return {};
    std::vector<int> byteCols(cols.size());
    for (size_t i = 0; i < cols.size(); ++i) byteCols[i] = 3 * cols[i];
    ParallelRows(h, w, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const uint8_t* src = DibRow(image, rows[size_t(y)]);
            uint8_t* dst = DibRow(out, y);
            for (int x = 0; x < w; ++x) std::memcpy(dst + 3 * x, src + byteCols[size_t(x)], 3);
        }
    });
    return out;
}

}  // namespace

HDIB ImageScale(const HDIB& image, int targetWidth, int targetHeight, const SideCrop& crop, bool rightOrigin) {
    if (DibBitCount(image) != 24) return {};
    const int W = DibWidth(image);
    const int H = DibHeight(image);
    const int64_t cutW = int64_t(W) - crop.rightSkipX - crop.leftSkipX;
    const int64_t cutH = int64_t(H) - crop.rightSkipY - crop.leftSkipY;
    const int originX = rightOrigin ? crop.rightSkipX : crop.leftSkipX;
    const int originY = rightOrigin ? crop.rightSkipY : crop.leftSkipY;
    if (cutW < 1 || cutH < 1 || originX < 0 || originY < 0 || targetWidth < 1 || targetHeight < 1) return {};
    const int outW = int(double(cutW) * targetWidth / W);
    const int outH = int(double(cutH) * targetHeight / H);
    if (outW < 1 || outH < 1 || outW > kDibMaxSide || outH > kDibMaxSide) return {};
    const int64_t stepX = cutW * 1024 / outW;
    const int64_t stepY = cutH * 1024 / outH;
    return Gather(image, NearestIndices(originX, outW, stepX, W, false),
                  NearestIndices(originY, outH, stepY, H, false));
}

HDIB ImageScalePanorama(const HDIB& image, int targetWidth, int targetHeight, const SideCrop& crop,
                        bool rightOrigin) {
    if (DibBitCount(image) != 24) return {};
    const int W = DibWidth(image);
    const int H = DibHeight(image);
    if (targetWidth < 1 || targetHeight < 1 || targetWidth > kDibMaxSide || targetHeight > kDibMaxSide) return {};
    auto wrapped = [](int64_t skip, int size) { return int(((skip % size) + size) % size); };
    const int originX = wrapped(rightOrigin ? crop.rightSkipX : crop.leftSkipX, W);
    const int originY = wrapped(rightOrigin ? crop.rightSkipY : crop.leftSkipY, H);
    const int64_t stepX = int64_t(W) * 1024 / targetWidth;
    const int64_t stepY = int64_t(H) * 1024 / targetHeight;
    return Gather(image, NearestIndices(originX, targetWidth, stepX, W, true),
                  NearestIndices(originY, targetHeight, stepY, H, true));
}

}  // namespace orv
