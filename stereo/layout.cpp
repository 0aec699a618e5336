#include "stereo/layout.h"

#include <cstring>

#include "image/parallel.h"
#include "stereo/pair_cut.h"

namespace orv {

HDIB ComposeSideBySide(const HDIB& left, const HDIB& right, const SideCrop& crop) {
    const auto cut = MakePairCut(left, right, crop);
    if (!cut) return {};
    HDIB out = DibCreate(2 * cut->width, cut->height, 24);
    if (!out) return {};
    const size_t half = 3 * size_t(cut->width);
    ParallelRows(cut->height, 2 * cut->width, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            uint8_t* row = DibRow(out, y);
            std::memcpy(row, cut->LeftRow(y), half);
            std::memcpy(row + half, cut->RightRow(y), half);
        }
    });
    return out;
}

HDIB ComposeOverUnder(const HDIB& left, const HDIB& right, const SideCrop& crop) {
    const auto cut = MakePairCut(left, right, crop);
    if (!cut) return {};
    const int h = cut->height;
    HDIB out = DibCreate(cut->width, 2 * h, 24);
    if (!out) return {};
    const size_t bytes = 3 * size_t(cut->width);
    // Rows count from the bottom: the lower half holds the right image, the upper half the left.
    ParallelRows(h, 2 * cut->width, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            std::memcpy(DibRow(out, y), cut->RightRow(y), bytes);
            std::memcpy(DibRow(out, h + y), cut->LeftRow(y), bytes);
        }
    });
    return out;
}

HDIB ComposeSingle(const HDIB& left, const HDIB& right, const SideCrop& crop, SingleSide side) {
    const auto cut = MakePairCut(left, right, crop);
    if (!cut) return {};
    HDIB out = DibCreate(cut->width, cut->height, 24);
    if (!out) return {};
    const size_t bytes = 3 * size_t(cut->width);
    ParallelRows(cut->height, cut->width, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y)
            std::memcpy(DibRow(out, y), side == SingleSide::Left ? cut->LeftRow(y) : cut->RightRow(y), bytes);
    });
    return out;
}

HDIB CopyImage(const HDIB& image) {
    return DibDuplicate(image);
}

}  // namespace orv
