#include "stereo/depth_matcher.h"

#include <algorithm>
#include <array>
#include <new>
#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace {

// The search range: from 16 pixels in front of the window to 63 behind it, a multiple of 16 wide as the
// matcher needs (the disparity of right-image points to the right of their partners is positive).
constexpr int kMinDisparity = -16;
constexpr int kDisparities = 80;
constexpr int kBlockSize = 5;
// A depth level counts when at least this many pixels hold it; lone levels are noise.
constexpr int kLevelPixels = 100;

cv::Mat GreyOf(const uint8_t* bgr, int w, int h, size_t rowBytes) {
    const cv::Mat image(h, w, CV_8UC3, const_cast<uint8_t*>(bgr), rowBytes);
    cv::Mat grey;
    cv::cvtColor(image, grey, cv::COLOR_BGR2GRAY);
    return grey;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int OrvelleDepthMap(const uint8_t* right, const uint8_t* left, int w,
                                                                      int h, size_t rowBytes, uint8_t* grey,
                                                                      int (*stopRequested)()) {
    try {
        cv::Mat levels(h, w, CV_8U, cv::Scalar(0));
        // Too narrow for the search range: nothing can be matched, a black map.
        if (w > kDisparities + kBlockSize && h >= kBlockSize) {
            const cv::Mat greyLeft = GreyOf(left, w, h, rowBytes), greyRight = GreyOf(right, w, h, rowBytes);
            if (stopRequested()) return kOrvelleDepthStopped;
            // The right image is the matcher's reference, so the map lines up with it in the way the
            // matcher's left image would; the near-bright inversion below turns it into depth.
            const cv::Ptr<cv::StereoSGBM> matcher = cv::StereoSGBM::create(
                kMinDisparity, kDisparities, kBlockSize, 8 * kBlockSize * kBlockSize, 32 * kBlockSize * kBlockSize,
                /*disp12MaxDiff*/ 1, /*preFilterCap*/ 63, /*uniquenessRatio*/ 10, /*speckleWindowSize*/ 100,
                /*speckleRange*/ 2, cv::StereoSGBM::MODE_SGBM_3WAY);
            cv::Mat disparity;
            matcher->compute(greyRight, greyLeft, disparity);
            if (stopRequested()) return kOrvelleDepthStopped;
            // Levels 1..80 for matched pixels (whole pixels of disparity), 0 for the unmatched.
            for (int y = 0; y < h; ++y) {
                const int16_t* d = disparity.ptr<int16_t>(y);
                uint8_t* l = levels.ptr<uint8_t>(y);
                for (int x = 0; x < w; ++x)
                    if (d[x] >= kMinDisparity * 16) l[x] = uint8_t((d[x] >> 4) - kMinDisparity + 1);
            }
        }
        // The levels that at least kLevelPixels pixels hold give the range stretched to 0..255.
        std::array<int, 256> histogram {};
        const auto count = [&] {
            histogram.fill(0);
            for (int y = 0; y < h; ++y) {
                const uint8_t* l = levels.ptr<uint8_t>(y);
                for (int x = 0; x < w; ++x) ++histogram[l[x]];
            }
        };
        count();
        // The nearest well-populated level becomes level 1, so that the nearest details come out white
        // wherever the pair put its window; stray nearer pixels join it.
        int nearest = 1;
        while (nearest < 255 && histogram[nearest] < kLevelPixels) ++nearest;
        if (nearest > 1 && nearest < 255) {
            for (int y = 0; y < h; ++y) {
                uint8_t* l = levels.ptr<uint8_t>(y);
                for (int x = 0; x < w; ++x)
                    if (l[x]) l[x] = uint8_t(std::max(1, l[x] - nearest + 1));
            }
            count();
        }
        int lo = 255, hi = 0;
        for (int v = 0; v < 128; ++v)
            if (histogram[v] >= kLevelPixels) {
                lo = std::min(lo, v);
                hi = std::max(hi, v);
            }
        cv::Mat stretched(h, w, CV_8U, grey, size_t(w));
        stretched = cv::Scalar(0);
        if (hi > lo) {
            const double scale = 255.0 / (hi - lo);
            cv::convertScaleAbs(levels, stretched, scale, -lo * scale);
            // Far details have the largest disparity: inverted, near is bright; unmatched stays black.
            for (int y = 0; y < h; ++y) {
                uint8_t* s = stretched.ptr<uint8_t>(y);
                for (int x = 0; x < w; ++x)
                    if (s[x]) s[x] = uint8_t(255 - s[x]);
            }
        }
        return kOrvelleDepthDone;
    } catch (const cv::Exception&) {
        return kOrvelleDepthFailed;
    } catch (const std::bad_alloc&) {
        return kOrvelleDepthFailed;
    }
}
