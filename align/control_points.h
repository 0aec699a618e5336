// Control points: pairs of positions, (x, y) in the left image and (X, Y) in the right one, that show
// the same detail. Automatic alignment finds them by matching SURF features of small grey copies of the
// two images, or takes them from an outside tool, always through one text file:
//
//   c x12.500000 y40.250000 X18.000000 Y39.750000
//   ...
//   Found 2 matches.
//
// Each line that begins with "c" is one pair, given by its tokens that begin with "x", "y", "X" and "Y"
// (a token runs to the next blank); other tokens and other lines are ignored, so the lines outside
// tools write ("c n0 N1 x... y... X... Y... t0") read alike.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "align/surf.h"
#include "image/dib.h"

namespace orv {

inline constexpr size_t kMaxControlPoints = 10000;    // pairs read from a file
inline constexpr size_t kMaxMatchedKeypoints = 10000;  // keypoints of each side the matcher compares

// One pair, centred on the left image: x and X less W / 2, y and Y less H / 2.
struct ControlPoint {
    bool rejected = false;
    double x = 0, y = 0;  // left image
    double X = 0, Y = 0;  // right image
};

struct PointMatch {
    int left = 0, right = 0;  // indices of the points of each side
    bool operator==(const PointMatch&) const = default;
};

// For each of the first 10000 left points in order, its nearest right point among the first 10000 of
// the same Laplacian sign, by squared distance between descriptors; the pair is kept when
// ratio * (second-nearest squared distance) > nearest squared distance. Both distances start at
// 1000000, so a point with a single candidate is kept. Several left points may keep one right point.
// Reports progress 20 + 80 * i / n as the left points are done.
std::vector<PointMatch> MatchFeatures(const SurfFeatures& left, const SurfFeatures& right, double ratio);

// The Hessian threshold to try after one that found n points in the left image: 1.5 times as high
// (truncated) for up to 20000 points, else n / 10000 (truncated) times as high.
long long NextHessianThreshold(long long threshold, size_t n);

// Finds the pairs between two 8-bit grey images (ImageGreyScaled's, top row first) and writes the
// control-point file at `outputPath`, positions multiplied by `f` to give full-size pixels. The left
// image is searched from threshold 500 up (NextHessianThreshold) until it gives at most 10000
// points; the right one with the threshold that did. The file replaces an older one only once whole.
// False, and no file, when an image is empty or not 8-bit, the job was stopped, or the file cannot
// be written.
bool SurfMatch(const HDIB& leftGrey, const HDIB& rightGrey, const std::string& outputPath, float f, double ratio);

// The file's text for these pairs: "c x%f y%f X%f Y%f" lines and "Found %d matches.", with '.' as
// the decimal point whatever the locale.
std::string ControlPointText(const SurfFeatures& left, const SurfFeatures& right,
                             const std::vector<PointMatch>& matches, float f);

// The pairs of a control-point text, centred on a left image of W x H pixels (exact halves), at most
// 10000 of them. A "c" line gives no pair unless its "x", "y" and "X" tokens come before its "Y"
// token; tokens after "Y" are ignored, and a token whose value is not a decimal number spoils the
// line. Pairs with a value that is not finite, or that lies more than 10 * max(W, H) from the centre,
// are left out. Numbers read the same under any locale.
std::vector<ControlPoint> ParseControlPoints(std::string_view text, int W, int H);

// The same for the file at `path`; nothing, with a one-line reason in *error (when given), when the
// file cannot be read or is larger than 64 MB. An empty file gives no pairs.
std::optional<std::vector<ControlPoint>> ReadControlPoints(const std::string& path, int W, int H,
                                                           std::string* error = nullptr);

}  // namespace orv
