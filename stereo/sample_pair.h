// A synthetic stereo pair of known content: a textured background with three discs at different
// depths, each disc shifted between the two views by its own disparity. Used by the demonstration,
// the benchmarks and the tests.
#pragma once

#include <utility>

#include "image/dib.h"

namespace orv {

// Left and right 24-bit images of width x height (both at least 16).
std::pair<HDIB, HDIB> MakeSamplePair(int width, int height);

}  // namespace orv
