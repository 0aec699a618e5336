// The depth matcher, in the module "depth" (liborvelle_depth.so, see base/shared_module.h): OpenCV's
// semi-global matcher and what makes a picture of its disparities. A plain C entry point, looked up by
// name.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

enum OrvelleDepthResult { kOrvelleDepthDone = 0, kOrvelleDepthStopped = 1, kOrvelleDepthFailed = 2 };

// The depth map of a pair of 24-bit BGR images of `width` x `height` pixels (`rowBytes` apart, rows in
// the same order in both) into `grey` (width x height bytes, rows in that order): near details bright,
// far ones dark, black where nothing was matched. `stopRequested` is asked between the long steps.
typedef int (*OrvelleDepthMapFunction)(const uint8_t* right, const uint8_t* left, int width, int height,
                                       size_t rowBytes, uint8_t* grey, int (*stopRequested)());
int OrvelleDepthMap(const uint8_t* right, const uint8_t* left, int width, int height, size_t rowBytes,
                    uint8_t* grey, int (*stopRequested)());
}
