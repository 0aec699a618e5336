/*
 * Checks two images and a crop against what the composers need, and returns a PairCut that points
 * at both images and holds the size left after cutting.
 */
#include "stereo/pair_cut.h"

namespace orv {

std::optional<PairCut> MakePairCut(const HDIB& left, const HDIB& right, const SideCrop& crop) {
    if (DibBitCount(left) != 24 || DibBitCount(right) != 24) return std::nullopt;
    const int W = DibWidth(left);
    const int H = DibHeight(left);
    if (DibWidth(right) < W || DibHeight(right) < H) return std::nullopt;
    if (crop.leftSkipX < 0 || crop.leftSkipY < 0 || crop.rightSkipX < 0 || crop.rightSkipY < 0) return std::nullopt;
    // Computed in 64 bits so that large skips cannot overflow; W = 100 with skips 60 and 50 gives
    // -10, and no cut.
    const int64_t w = int64_t(W) - crop.leftSkipX - crop.rightSkipX;
    const int64_t h = int64_t(H) - crop.leftSkipY - crop.rightSkipY;
    if (w < 1 || h < 1) return std::nullopt;
    PairCut cut;
    cut.left = &left;
    cut.right = &right;
    cut.crop = crop;
    cut.width = int(w);
    cut.height = int(h);
    return cut;
}

}  // namespace orv
