// Estimating the alignment of a pair from its control points: the rotation, size and perspective
// differences between the sides, the vertical shift and the horizontal offset that places the scene
// against the stereo window. Works on points only; the images are warped afterwards with the values.
#pragma once

#include <utility>
#include <vector>

#include "align/alignment_file.h"
#include "align/control_points.h"

namespace orv {

// The settings of automatic alignment, as the preferences keep them.
struct AutoAlignSettings {
    int inputType = 0;       // 0 parallel pair, 1 crossed pair, 2 decided from the points
    bool shiftOnly = false;  // only the two offsets
    bool precise = false;    // larger working images and other limits
    bool noCache = false;    // no cache file is written
    bool barrelBefore = false;
    int barrelAmount = 100;  // -900..900, the unit of the barrel value
    int windowMode = 1;      // 0..4: how the scene meets the stereo window
    int deviation = 30;      // tenths of a per cent of the image width, 0..500 (windowMode 3)
    int farSpacing = 100;    // pixels (windowMode 4)
};

// Which try of which kind this run is.
struct AlignmentRun {
    int attempt = 1;             // 0: a quick alignment, offsets only; 1, 2, ... the tries of a full one
    int quickLevel = 0;          // 0..2: which try of the quick alignment
    bool referenceMode = false;  // a series: the left image is the reference and is never corrected
};

// The longer side S of the grey working copies and the match ratio of the run.
struct WorkingSize {
    int longerSide = 0;
    double ratio = 0;
};
WorkingSize WorkingSizeFor(const AlignmentRun& run, bool precise);
// The working copies' size for an image of W x H, and the factor back to full-size pixels.
std::pair<int, int> WorkingDimensions(int W, int H, int longerSide);
float WorkingFactor(int W, int H, int longerSide);

// Rejects the points whose disparity or vertical difference lies more than two bins away from the
// five adjacent bins that hold the most points (bins of W / 10 and H / 20 pixels).
void InitialRejection(std::vector<ControlPoint>& points, int W, int H);

// The turn of the image plane by `angle` tenths of a degree about its vertical centre line, seen with
// a 35 mm lens, in the fixed point the warps use: Map takes a point centred on an image of W x H to
// where the turned image shows it. The turn about the horizontal axis is the same with x and y, and W
// and H, exchanged. An angle of 0 is not quite the identity.
class PerspectiveTurn {
public:
    PerspectiveTurn(int angle, int W, int H);
    std::pair<double, double> Map(double x, double y) const;

private:
    int w_, h_, H_;
    double F_, cos_, sin_;
    long long m_ = 0, K_ = 0;
};

struct AlignmentEstimate {
    // Totals found: rotation and size differences between the sides (tenths of a degree and of a per
    // cent), each side's vertical and horizontal perspective, and the vertical shift in pixels.
    int rotation = 0, size = 0;
    int perspectiveVLeft = 0, perspectiveVRight = 0, perspectiveHLeft = 0, perspectiveHRight = 0;
    double verticalShift = 0;
    double horizontalOffset = 0;
    int matchedCount = 0;            // points still accepted at the end
    int nearFarRange = 0;            // pixels between the near and the far points' disparities
    double meanVerticalError = 0;    // mean |Y - y| of the accepted points after correction
    std::vector<ControlPoint> points;   // the points as given, marked as the last rejection left them
    std::vector<ControlPoint> current;  // the same as the corrections and the levelling left them
};

// Estimates the corrections from the points of a control-point file as read (centred), after the
// initial rejection marked in `points`. Searches one value at a time over 201 candidates, rejecting
// outliers between passes. No accepted point at any stage ends the run with nothing matched.
AlignmentEstimate EstimateAlignment(const std::vector<ControlPoint>& points, int W, int H,
                                    const AutoAlignSettings& settings, const AlignmentRun& run);

// The horizontal offset of the accepted points by the window rule of the settings, with the range of
// disparities and the mean vertical error. Needs at least one accepted point.
double HorizontalOffset(const std::vector<ControlPoint>& points, int W, int H, const AutoAlignSettings& settings,
                        int* nearFarRange, double* meanVerticalError);

// The alignment values an estimate gives for pictures W x H: the differences shared between the sides
// (all to the right one in a series), the offsets, a 35 mm lens, and the barrel corrected before when it
// was. The vertical offset is the shift to the nearest pixel: cut toward zero, it would leave up to a
// pixel of vertical disparity in every pair.
//
// The searches model a turn and a size exactly; the warps do neither: a turn's sine and cosine are cut
// to 1/1024, a size to whole rows and columns, and the size step moves the middle by up to half a row
// (WarpSizeCentreDrop), which a whole-pixel offset cannot make up. So the totals next to those found,
// and the shares of the size difference next to the even one, are tried on the accepted points as the
// warps will move them, with the offset they then need; the values that leave the smallest mean
// vertical difference are kept.
AlignmentValues EstimateToValues(const AlignmentEstimate& e, const AutoAlignSettings& settings,
                                 const AlignmentRun& run, int W, int H);

}  // namespace orv
