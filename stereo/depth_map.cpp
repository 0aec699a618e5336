/*
 * Builds a grey depth image from a stereo pair. DepthMap checks that both images are 24-bit and of
 * one size, looks up the matcher by name in the shared module "depth", lets it write one grey byte
 * per pixel, and copies each byte into all three channels of a new image. MakeDepthPair first cuts
 * the pair side by side by the offsets, splits that in halves, and swaps in the left half and its
 * map.
 */
#include "stereo/depth_map.h"

#include <cstdio>
#include <vector>

#include "base/job_context.h"
#include "base/progress.h"
#include "base/shared_module.h"
#include "image/transform.h"
#include "stereo/compose.h"
#include "stereo/depth_matcher.h"

namespace orv {

HDIB DepthMap(const HDIB& right, const HDIB& left) {
    const int w = DibWidth(left), h = DibHeight(left);
    if (!left || !right || DibBitCount(left) != 24 || DibBitCount(right) != 24 || DibWidth(right) != w ||
        DibHeight(right) != h)
        return {};
    ReportProgress(kReading, 2);
    std::string error;
    const auto depthMap =
        reinterpret_cast<OrvelleDepthMapFunction>(SharedModuleFunction("depth", "OrvelleDepthMap", &error));
    if (!depthMap) {
        std::fprintf(stderr, "orvelle: the depth matcher cannot be loaded: %s\n", error.c_str());
        return {};
    }
    // Rows as stored in both images: matching along the rows does not mind their order.
    std::vector<uint8_t> grey;
    try {
        // resize can throw bad_alloc; catching it turns a buffer too large for memory into an
        // empty result.
        grey.resize(size_t(w) * size_t(h));
    } catch (const std::bad_alloc&) {
        return {};
    }
    // Both the stopped and the failed results give empty.
    if (depthMap(DibBits(right), DibBits(left), w, h, DibRowBytes(w, 24), grey.data(),
                 [] { return int(StopRequested()); }) != kOrvelleDepthDone)
        return {};
    HDIB out = DibCreate(w, h, 24);
    if (!out) return {};
    for (int y = 0; y < h; ++y) {
        // The grey buffer's rows are w bytes apart, not padded like DIB rows.
        const uint8_t* s = grey.data() + size_t(y) * size_t(w);
        uint8_t* d = DibRow(out, y);
        for (int x = 0; x < w; ++x) d[3 * x] = d[3 * x + 1] = d[3 * x + 2] = s[x];
    }
    return out;
}

bool MakeDepthPair(HDIB& left, HDIB& right, int offsetX, int offsetY, bool panorama) {
    const HDIB composed = ComposeOutput(left, right, StereoMode::SideBySide, offsetX, offsetY, panorama);
    if (!composed) return false;
    const int half = DibWidth(composed) / 2, h = DibHeight(composed);
    HDIB newLeft = ImageCropRect(composed, 0, 0, half, h);
    const HDIB r = ImageCropRect(composed, half, 0, 2 * half, h);
    HDIB depth = DepthMap(r, newLeft);
    if (!newLeft || !depth) return false;
    // Assigned only once both images exist, so any failure leaves the caller's pair untouched.
    left = std::move(newLeft);
    right = std::move(depth);
    return true;
}

}  // namespace orv
