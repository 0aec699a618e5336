/*
 * Builds a lenticular print by resizing the first view to the print size, then overwriting narrow
 * strips of columns with each 24-bit view, resized to one column per lens. Columns that no view
 * writes, as when fewer than count views are given, keep the first view's resized picture.
 */
#include "image/lenticular.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "image/scale.h"

namespace orv {

namespace {

constexpr uint64_t kMaxPrintPixels = uint64_t(1) << 30;  // as large as a picture read from a file may be

}  // namespace

HDIB LenticularImage(const std::vector<HDIB>& views, int count, int pitch, int dpi, int widthHundredths) {
    if (views.empty() || !views[0] || count < int(views.size()) || pitch <= 0 || dpi <= 0 || widthHundredths <= 0)
        return {};
    const int64_t w = DibWidth(views[0]), h = DibHeight(views[0]);
    const int64_t outW = int64_t(dpi) * widthHundredths / 100;
    const int64_t outH = w > 0 ? outW * h / w : 0;
    // Lenses across the print: dpi 300, pitch 60 and a width of 1000 hundredths give outW 3000 and
    // 600 lenses, each 5 dots wide.
    const int64_t lenses = outW * pitch / dpi;
    if (outW < 1 || outH < 1 || lenses < 1 || outW > kDibMaxSide || outH > kDibMaxSide ||
        uint64_t(outW * outH) > kMaxPrintPixels)
        return {};
    HDIB out = ImageResize(views[0], int(outW), int(outH));
    if (!out || DibBitCount(out) != 24) return {};
    for (size_t b = 0; b < views.size(); ++b) {
        if (!views[b] || DibBitCount(views[b]) != 24) continue;
        const HDIB columns = ImageResize(views[b], int(lenses), int(outH));
        if (!columns) return {};
        // With count 5 in that example, each view gets one sub-column per lens: view 2 has first =
        // 600 / 300 = 2 and end = 900 / 300 = 3.
        const int64_t first = int64_t(dpi) * int64_t(b) / (int64_t(pitch) * count);
        const int64_t end = int64_t(dpi) * int64_t(b + 1) / (int64_t(pitch) * count);
        for (int y = 0; y < int(outH); ++y) {
            const uint8_t* from = DibRow(columns, y);
            uint8_t* to = DibRow(out, y);
            for (int64_t i = first; i < end; ++i)
                for (int64_t j = 0; j < lenses; ++j) {
                    const int64_t column = i + j * dpi / pitch;
                    // With truncated lens offsets, sub-columns under the last lenses can fall past
                    // outW; those are dropped.
                    if (column < outW) std::memcpy(to + 3 * column, from + 3 * j, 3);
                }
        }
    }
    return out;
}

}  // namespace orv
