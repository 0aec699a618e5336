#include "align/refine_points.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "image/parallel.h"

namespace orv {
namespace {

constexpr int kRadius = 7;
constexpr int kSide = 2 * kRadius + 1;
constexpr int kCount = kSide * kSide;
// Below this correlation the best place is as likely a look-alike as the same detail.
constexpr double kMinScore = 0.8;
// A patch whose grey levels spread less than this (standard deviation) has nothing to place it by.
constexpr double kMinSpread = 2.0;

// Whether the patch about (x, y), with `margin` pixels more on each side, lies in the picture.
bool Inside(const HDIB& grey, int x, int y, int margin = 0) {
    const int r = kRadius + margin;
    return x - r >= 0 && y - r >= 0 && x + r < DibWidth(grey) && y + r < DibHeight(grey);
}

// The correlation of the zero-mean left patch `a` (of length `norm`) with the right patch at (x, y).
double Score(const HDIB& grey, int x, int y, const std::array<float, kCount>& a, double norm) {
    double sum = 0, squares = 0, product = 0;
    for (int r = 0; r < kSide; ++r) {
        const uint8_t* row = DibRow(grey, y - kRadius + r) + (x - kRadius);
        const float* left = a.data() + r * kSide;
        for (int c = 0; c < kSide; ++c) {
            const double b = row[c];
            sum += b;
            squares += b * b;
            product += left[c] * b;
        }
    }
    const double spread = squares - sum * sum / kCount;
    return spread > 0 ? product / (norm * std::sqrt(spread)) : -1;
}

// The peak of the quadratic through the 3 x 3 scores around the best one (`s(dx, dy)`), as an offset
// from it; a detail's peak is often a slanted ridge, which two separate parabolas would misplace.
template <class Scores>
bool PeakOffset(const Scores& s, double& ox, double& oy) {
    const double centre = s(0, 0);
    const double gx = (s(1, 0) - s(-1, 0)) / 2, gy = (s(0, 1) - s(0, -1)) / 2;
    const double hxx = s(1, 0) + s(-1, 0) - 2 * centre, hyy = s(0, 1) + s(0, -1) - 2 * centre;
    const double hxy = (s(1, 1) - s(-1, 1) - s(1, -1) + s(-1, -1)) / 4;
    const double d = hxx * hyy - hxy * hxy;
    if (!(hxx < 0 && d > 0)) return false;  // not a peak
    ox = -(hyy * gx - hxy * gy) / d;
    oy = -(hxx * gy - hxy * gx) / d;
    return std::abs(ox) <= 1 && std::abs(oy) <= 1;
}

// Gauss-Newton steps from (rx, ry) to where the right picture, sampled bilinearly and matched to the
// left patch in level and contrast, equals the left patch about (lx, ly) best. The steps use the left
// patch's gradients, so its structure tensor is worked out once; a patch along one edge only, whose
// place along the edge is unknown, is refused.
bool Track(const HDIB& leftGrey, const HDIB& rightGrey, int lx, int ly, double& rx, double& ry) {
    std::array<double, kCount> v{}, gx{}, gy{};
    double mean = 0, hxx = 0, hxy = 0, hyy = 0;
    for (int r = 0; r < kSide; ++r) {
        const uint8_t* above = DibRow(leftGrey, ly - kRadius + r - 1) + lx - kRadius;
        const uint8_t* row = DibRow(leftGrey, ly - kRadius + r) + lx - kRadius;
        const uint8_t* below = DibRow(leftGrey, ly - kRadius + r + 1) + lx - kRadius;
        for (int c = 0; c < kSide; ++c) {
            const size_t i = size_t(r * kSide + c);
            mean += v[i] = row[c];
            gx[i] = (row[c + 1] - row[c - 1]) / 2.0;
            gy[i] = (below[c] - above[c]) / 2.0;
            hxx += gx[i] * gx[i], hxy += gx[i] * gy[i], hyy += gy[i] * gy[i];
        }
    }
    mean /= kCount;
    double spread = 0;
    for (double& x : v) {
        x -= mean;
        spread += x * x;
    }
    const double smallest = (hxx + hyy) / 2 - std::sqrt((hxx - hyy) * (hxx - hyy) / 4 + hxy * hxy);
    if (!(smallest > kCount * 1.0)) return false;
    const double det = hxx * hyy - hxy * hxy;
    for (int step = 0; step < 10; ++step) {
        const int x0 = int(std::floor(rx)), y0 = int(std::floor(ry));
        if (!Inside(rightGrey, x0, y0, 1)) return false;
        const double fx = rx - x0, fy = ry - y0;
        std::array<double, kCount> s{};
        double sum = 0, squares = 0;
        for (int r = 0; r < kSide; ++r) {
            const uint8_t* top = DibRow(rightGrey, y0 - kRadius + r) + x0 - kRadius;
            const uint8_t* bottom = DibRow(rightGrey, y0 - kRadius + r + 1) + x0 - kRadius;
            for (int c = 0; c < kSide; ++c) {
                const double t = top[c] + fx * (top[c + 1] - top[c]);
                const double b = bottom[c] + fx * (bottom[c + 1] - bottom[c]);
                const double value = t + fy * (b - t);
                s[size_t(r * kSide + c)] = value;
                sum += value, squares += value * value;
            }
        }
        const double rightSpread = squares - sum * sum / kCount;
        if (!(rightSpread > 0)) return false;
        const double gain = std::sqrt(spread / rightSpread), rightMean = sum / kCount;
        double bx = 0, by = 0;
        for (size_t i = 0; i < size_t(kCount); ++i) {
            const double e = (s[i] - rightMean) * gain - v[i];
            bx += gx[i] * e, by += gy[i] * e;
        }
        const double dx = -(hyy * bx - hxy * by) / det, dy = -(hxx * by - hxy * bx) / det;
        rx += dx, ry += dy;
        if (std::abs(dx) < 0.005 && std::abs(dy) < 0.005) return true;
    }
    return false;
}

void Refine(const HDIB& leftGrey, const HDIB& rightGrey, double scale, int reach, int W, int H, ControlPoint& p) {
    const double gx = (p.x + W / 2.0) * scale, gy = (p.y + H / 2.0) * scale;
    const double gX = (p.X + W / 2.0) * scale, gY = (p.Y + H / 2.0) * scale;
    if (!std::isfinite(gx + gy + gX + gY)) return;
    const int lx = int(std::lround(gx)), ly = int(std::lround(gy));
    // Where the right point of the rounded left one would be.
    const int ex = int(std::lround(gX + lx - gx)), ey = int(std::lround(gY + ly - gy));
    if (!Inside(leftGrey, lx, ly) || !Inside(rightGrey, ex - reach - 1, ey - reach - 1) ||
        !Inside(rightGrey, ex + reach + 1, ey + reach + 1))
        return;

    std::array<float, kCount> a{};
    double mean = 0;
    for (int r = 0; r < kSide; ++r)
        for (int c = 0; c < kSide; ++c) mean += (a[size_t(r * kSide + c)] = DibRow(leftGrey, ly - kRadius + r)[lx - kRadius + c]);
    mean /= kCount;
    double norm = 0;
    for (float& v : a) {
        v = float(v - mean);
        norm += double(v) * v;
    }
    if (norm < kMinSpread * kMinSpread * kCount) return;
    norm = std::sqrt(norm);

    // Scores one step beyond the search too, for the quadratic at its edge.
    const int side = 2 * reach + 3;
    std::vector<double> scores(size_t(side * side));
    const auto at = [&](int dx, int dy) -> double& { return scores[size_t((dy + reach + 1) * side + dx + reach + 1)]; };
    int bestX = 0, bestY = 0;
    double best = -2;
    for (int dy = -reach - 1; dy <= reach + 1; ++dy)
        for (int dx = -reach - 1; dx <= reach + 1; ++dx) {
            const double s = at(dx, dy) = Score(rightGrey, ex + dx, ey + dy, a, norm);
            if (std::abs(dx) <= reach && std::abs(dy) <= reach && s > best) best = s, bestX = dx, bestY = dy;
        }
    if (best < kMinScore || std::abs(bestX) == reach || std::abs(bestY) == reach) return;
    double ox = 0, oy = 0;
    if (!PeakOffset([&](int dx, int dy) { return at(bestX + dx, bestY + dy); }, ox, oy)) return;
    // The correlation's peak is only near the true place (a sharp detail's peak is not a quadratic):
    // the last fraction of a pixel comes from matching the patches themselves.
    const double startX = ex + bestX + ox, startY = ey + bestY + oy;
    double rx = startX, ry = startY;
    if (!Inside(leftGrey, lx, ly, 1) || !Track(leftGrey, rightGrey, lx, ly, rx, ry) || std::abs(rx - startX) > 1 ||
        std::abs(ry - startY) > 1)
        return;
    p.x = lx / scale - W / 2.0;
    p.y = ly / scale - H / 2.0;
    p.X = rx / scale - W / 2.0;
    p.Y = ry / scale - H / 2.0;
}

}  // namespace

void RefineControlPoints(const HDIB& leftGrey, const HDIB& rightGrey, double scale, int reach, int W, int H,
                         std::vector<ControlPoint>& points) {
    if (!leftGrey || !rightGrey || DibBitCount(leftGrey) != 8 || DibBitCount(rightGrey) != 8 || scale <= 0 ||
        reach < 1)
        return;
    const int perPoint = (2 * reach + 3) * (2 * reach + 3) * kCount;
    ParallelRows(int(points.size()), perPoint, [&](int first, int end) {
        for (int i = first; i < end; ++i) Refine(leftGrey, rightGrey, scale, reach, W, H, points[size_t(i)]);
    });
}

}  // namespace orv
