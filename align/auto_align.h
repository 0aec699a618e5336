// One run of automatic alignment: control points found between grey copies of the pair (or a cached
// result reused), the corrections estimated from them, and the result cached beside the left image.
#pragma once

#include <string>

#include "align/estimate_alignment.h"
#include "image/dib.h"

namespace orv {

// The cache of a left image: the file of the same name with ".alv" for its extension, in the folder
// "alignment" beside it.
std::string AlignmentCachePath(const std::string& leftPath);

// The cache file's text: the alignment file of the values with a 35 mm lens, then the range of
// disparities, the image's size and the mean vertical error x 10000.
std::string AlignmentCacheText(const AlignmentValues& values, int nearFarRange, int W, int H,
                               double meanVerticalError);

// Writes the pair's offsets into an existing cache file, keeping its other values. False when the file
// cannot be read as one or cannot be written.
bool WriteCachePosition(const std::string& cachePath, int offsetX, int offsetY);

struct AutoAlignOutcome {
    AlignmentValues values;        // the corrections and offsets; all zero when nothing matched
    int matchedCount = 0;          // points accepted at the end (for a cached result, 100)
    int nearFarRange = 0;
    double meanVerticalError = 0;
    bool fromCache = false;
    // What a series adds to its table (AddToSeriesTable): the points as the run left them, the horizontal
    // offset and the vertical shift found; nothing for a stored result.
    std::vector<ControlPoint> points;
    double horizontalOffset = 0, verticalShift = 0;
};

// Aligns the pair whose left image was read from `leftPath` (empty or not an existing file: no cache
// is read or written). `workFolder` is a folder of this run's own for the control-point file. With
// `recompute` false a valid cache is used as it is; otherwise, or when the cache is not valid, it is
// deleted and the result computed. A quick run (attempt 0) neither reads nor deletes nor writes the
// cache: browsing must not destroy what a full run or the user stored there.
AutoAlignOutcome AutoAlign(const std::string& leftPath, const HDIB& left, const HDIB& right,
                           const AutoAlignSettings& settings, const AlignmentRun& run, bool recompute,
                           const std::string& workFolder);

}  // namespace orv
