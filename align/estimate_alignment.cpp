/*
 * Turns control points into alignment corrections. EstimateAlignment levels the pairs vertically,
 * then searches the rotation, size and perspective-turn differences one at a time over candidate
 * tenths (Search, with Split sharing each value between the sides) and applies each at once to a
 * working copy. After each stage it rebuilds that copy from the points as read with the totals and
 * narrows the accepted set with RejectOutliers, until the mean vertical error stops changing or
 * ten passes are done. HorizontalOffset then picks the stereo-window offset from the sorted
 * disparities. EstimateToValues turns the totals into per-side warp values, trying nearby totals
 * through SideMove and Residual as the warps would move the points.
 */
#include "align/estimate_alignment.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <numbers>
#include <optional>
#include <tuple>

#include "base/job_context.h"
#include "base/progress.h"
#include "image/parallel.h"

namespace orv {

namespace {

// Half the horizontal angle of view of a 35 mm lens, in radians.
constexpr double kHalfFov = 0.4747295565424572;
// Angles here are whole tenths of a degree; this turns one tenth into radians.
constexpr double kTenthToRadian = std::numbers::pi / 1800;

// Truncation toward zero of a real number that may be out of range: points come from files.
int64_t Trunc(double v) {
    // NaN gives 0. The clamp keeps the conversion defined for infinities and huge values, and the
    // conversion drops the fraction toward zero, so -2.7 becomes -2.
    if (std::isnan(v)) return 0;
    return int64_t(std::clamp(v, -1e15, 1e15));
}

// The limit on |Y - y| in pixels, which RejectOutliers lowers by 10 per stage. A first full try
// that is not precise allows 25, 15, then 5; a quick run allows 25, 27 or 29 by its level.
int VerticalLimit(const AlignmentRun& run, bool precise) {
    if (run.attempt <= 0) return 25 + 2 * std::clamp(run.quickLevel, 0, 2);
    switch (run.attempt) {
    case 1: return precise ? 22 : 25;
    case 2: return precise ? 23 : 26;
    case 3: return precise ? 25 : 30;
    default: return 40;
    }
}

// Only accepted points count. None gives nothing, which Level turns into a failed estimate.
std::optional<double> MeanVertical(const std::vector<ControlPoint>& points) {
    double sum = 0;
    int n = 0;
    for (const ControlPoint& p : points)
        if (!p.rejected) {
            sum += p.Y - p.y;
            ++n;
        }
    if (n == 0) return std::nullopt;
    return sum / n;
}

int Accepted(const std::vector<ControlPoint>& points) {
    return int(std::count_if(points.begin(), points.end(), [](const ControlPoint& p) { return !p.rejected; }));
}

// Lines the sides up vertically on average: false when no point is accepted.
bool Level(std::vector<ControlPoint>& points, double& shift) {
    // Afterwards the accepted points' mean Y - y is zero. The amount taken off is added to
    // `shift`, so verticalShift totals every levelling.
    const std::optional<double> v = MeanVertical(points);
    if (!v) return false;
    for (ControlPoint& p : points) p.Y -= *v;
    shift += *v;
    return true;
}

// A difference rho between the sides as the value of each: half to the left one, the rest to the
// right one with the other sign; all to the right one in a series.
std::pair<int, int> Split(int rho, bool referenceMode) {
    if (referenceMode) return {0, -rho};
    // Division truncates toward zero, and a - b is always rho: 5 gives {2, -3}, -5 gives {-2, 3}.
    // In a series the left value stays 0, and 0 - (-rho) is rho too.
    const int a = rho / 2;
    return {a, a - rho};
}

// The candidate rho = k - 100 (k < count) whose cost over the accepted points is the smallest, the
// first on ties. The costs of the candidates are summed apart, so the cores share them.
template <class Cost>
int Search(int count, bool referenceMode, const Cost& cost) {
    // Room for 201 candidates, rho -100 to 100. SearchSize asks only 200, so its rho stops at 99.
    std::array<double, 201> costs{};
    constexpr int kChunks = 4;
    ParallelTasks(kChunks, [&](int chunk) {
        // With count 201 the chunks take k from 0 to 50, 50 to 100, 100 to 150 and 150 to 201. The
        // tasks never write the same slot, and together they cover every candidate.
        for (int k = chunk * count / kChunks; k < (chunk + 1) * count / kChunks; ++k) {
            const auto [a, b] = Split(k - 100, referenceMode);
            costs[size_t(k)] = cost(a, b);
        }
    });
    double best = 1e16;
    int winner = 0;
    // The strict less-than keeps the first of equal costs, which is the lowest rho.
    for (int k = 0; k < count; ++k)
        if (costs[size_t(k)] < best) {
            best = costs[size_t(k)];
            winner = k;
        }
    return winner - 100;
}

// Each side turns about the centre by its own angle with the same formulas, so only the difference
// of the two angles changes how the rows meet.
void Rotate(std::vector<ControlPoint>& points, std::pair<int, int> sides) {
    const auto [a, b] = sides;
    const double ca = std::cos(a * kTenthToRadian), sa = std::sin(a * kTenthToRadian);
    const double cb = std::cos(b * kTenthToRadian), sb = std::sin(b * kTenthToRadian);
    for (ControlPoint& p : points) {
        const double x = p.x * ca - p.y * sa, y = p.y * ca + p.x * sa;
        const double X = p.X * cb - p.Y * sb, Y = p.Y * cb + p.X * sb;
        p.x = x, p.y = y, p.X = X, p.Y = Y;
    }
}

void Scale(std::vector<ControlPoint>& points, std::pair<int, int> sides) {
    const auto [a, b] = sides;
    for (ControlPoint& p : points) {
        // Sizes are tenths of a per cent: a = 5 multiplies by 1.005.
        p.x = p.x * (1000 + a) / 1000.0;
        p.y = p.y * (1000 + a) / 1000.0;
        p.X = p.X * (1000 + b) / 1000.0;
        p.Y = p.Y * (1000 + b) / 1000.0;
    }
}

// The turn about the vertical axis; with `horizontal`, about the horizontal one (x and y exchanged).
void Turn(std::vector<ControlPoint>& points, int a, int b, int W, int H, bool horizontal) {
    // For the horizontal axis the turn is built on an image H wide and W high and fed (y, x), so
    // its first mapped coordinate is the new y.
    const PerspectiveTurn left = horizontal ? PerspectiveTurn(a, H, W) : PerspectiveTurn(a, W, H);
    const PerspectiveTurn right = horizontal ? PerspectiveTurn(b, H, W) : PerspectiveTurn(b, W, H);
    for (ControlPoint& p : points) {
        if (horizontal) {
            std::tie(p.y, p.x) = left.Map(p.y, p.x);
            std::tie(p.Y, p.X) = right.Map(p.Y, p.X);
        } else {
            std::tie(p.x, p.y) = left.Map(p.x, p.y);
            std::tie(p.X, p.Y) = right.Map(p.X, p.Y);
        }
    }
}

// The accepted points packed for the searches.
struct Packed {
    // Built once per search, holding only the accepted points; the parallel cost calls only read
    // it.
    std::vector<double> x, y, X, Y;
    explicit Packed(const std::vector<ControlPoint>& points) {
        for (const ControlPoint& p : points)
            if (!p.rejected) {
                x.push_back(p.x);
                y.push_back(p.y);
                X.push_back(p.X);
                Y.push_back(p.Y);
            }
    }
    size_t size() const { return x.size(); }
};

int SearchRotation(const std::vector<ControlPoint>& points, bool referenceMode) {
    const Packed q(points);
    // The cost sums |difference| of the rotated vertical coordinates only, since rows are what
    // must agree. Candidates span ±10 degrees.
    return Search(201, referenceMode, [&](int a, int b) {
        const double ca = std::cos(a * kTenthToRadian), sa = std::sin(a * kTenthToRadian);
        const double cb = std::cos(b * kTenthToRadian), sb = std::sin(b * kTenthToRadian);
        double sum = 0;
        for (size_t i = 0; i < q.size(); ++i) sum += std::abs((q.Y[i] * cb + q.X[i] * sb) - (q.y[i] * ca + q.x[i] * sa));
        return sum;
    });
}

int SearchSize(const std::vector<ControlPoint>& points, bool referenceMode) {
    const Packed q(points);
    // Candidates run from -100 to 99 tenths of a per cent. Only vertical positions, scaled about
    // the centre, are compared.
    return Search(200, referenceMode, [&](int a, int b) {
        double sum = 0;
        for (size_t i = 0; i < q.size(); ++i) sum += std::abs(q.Y[i] * (1000 + b) / 1000.0 - q.y[i] * (1000 + a) / 1000.0);
        return sum;
    });
}

int SearchTurn(const std::vector<ControlPoint>& points, bool referenceMode, int W, int H, bool horizontal) {
    const Packed q(points);
    return Search(201, referenceMode, [&](int a, int b) {
        const PerspectiveTurn left = horizontal ? PerspectiveTurn(a, H, W) : PerspectiveTurn(a, W, H);
        const PerspectiveTurn right = horizontal ? PerspectiveTurn(b, H, W) : PerspectiveTurn(b, W, H);
        double sum = 0;
        for (size_t i = 0; i < q.size(); ++i) {
            // The coordinate across the axis of the turn, which the sides must share.
            const double l = horizontal ? left.Map(q.y[i], q.x[i]).first : left.Map(q.x[i], q.y[i]).second;
            const double r = horizontal ? right.Map(q.Y[i], q.X[i]).first : right.Map(q.X[i], q.Y[i]).second;
            sum += std::abs(r - l);
        }
        return sum;
    });
}

// The cut of the disparity tail of one sign: the last bin kept.
int TailCut(const std::array<int, 100>& bins, int points) {
    const int total = std::max(points, 1);
    // With fewer than 11 points only bin 0 is kept.
    if (points < 11) return 0;
    int left = total;
    // `left` counts the points beyond bin i, including those past bin 99. The cut falls before the
    // first bin with fewer than 3 points once fewer than half lie beyond it. Example: 20 points in
    // bins 8, 6, 2; at i = 2 left is 4, and 2 < 3 and 8 < 20, so the cut is 1. At i = 0 the test
    // cannot pass with 11 or more points, so the cut is never -1.
    for (int i = 0; i < 100; ++i) {
        left -= bins[size_t(i)];
        if (bins[size_t(i)] < 3 && 2 * left < total) return i - 1;
    }
    return 99;
}

void RejectOutliers(std::vector<ControlPoint>& points, int W, int stage, int limit) {
    // Every mark is set afresh here from the vertical test, so earlier marks, including the
    // initial rejection's, are replaced.
    for (ControlPoint& p : points) p.rejected = std::abs(p.Y - p.y) > limit - 10 * stage;
    // Disparity bins are q pixels wide, at least 5; W = 4000 gives 40. Points are binned by |X -
    // x| truncated, with positive and negative disparities kept apart.
    const int64_t q = std::max(5, W / 100);
    auto bin = [q](const ControlPoint& p) { return Trunc(std::abs(p.X - p.x)) / q; };
    std::array<int, 100> bins[2] = {};
    int counts[2] = {0, 0};
    for (const ControlPoint& p : points) {
        if (p.rejected) continue;
        const int sign = p.X - p.x >= 0 ? 0 : 1;
        const int64_t b = bin(p);
        // Points past bin 99 still count toward their sign's total, so they weigh on TailCut's
        // halves. They are always rejected below, since no cut exceeds 99.
        if (b < 100) ++bins[sign][size_t(b)];
        ++counts[sign];
    }
    const int cuts[2] = {TailCut(bins[0], counts[0]), TailCut(bins[1], counts[1])};
    // Applies to every point; one already rejected stays rejected.
    for (ControlPoint& p : points)
        if (bin(p) > cuts[p.X - p.x >= 0 ? 0 : 1]) p.rejected = true;
}

}  // namespace

WorkingSize WorkingSizeFor(const AlignmentRun& run, bool precise) {
    // Quick runs use 300, 400 or 500 pixels by level; precise full tries raise the ratio toward
    // 0.9.
    if (run.attempt <= 0) return {300 + 100 * std::clamp(run.quickLevel, 0, 2), 0.6};
    switch (run.attempt) {
    case 1: return {precise ? 1600 : 600, 0.6};
    case 2: return {precise ? 1600 : 700, precise ? 0.7 : 0.6};
    case 3: return {precise ? 1600 : 800, precise ? 0.8 : 0.7};
    default: return {1600, 0.9};
    }
}

std::pair<int, int> WorkingDimensions(int W, int H, int S) {
    if (W <= 0 || H <= 0) return {0, 0};
    // The 64-bit product avoids overflow. For example, 4000 x 3000 with S = 600 gives 600 x 450,
    // with the shorter side truncated; non-positive sizes give 0 x 0.
    if (W > H) return {S, int(int64_t(S) * H / W)};
    return {int(int64_t(S) * W / H), S};
}

// For example, 4000 x 3000 with S = 600 gives 6.667, which takes working-copy positions back to
// full size; S ≤ 0 gives 1.
float WorkingFactor(int W, int H, int S) { return S > 0 ? float(W > H ? W : H) / float(S) : 1.0f; }

void InitialRejection(std::vector<ControlPoint>& points, int W, int H) {
    // Bins of at least one pixel: a tiny image must not divide by zero.
    const double bx = std::max(1, W / 10), by = std::max(1, H / 20);
    // Disparity bins -10..9 cover roughly ±W and vertical bins -20..19 roughly ±H. Points outside
    // count in no bin but are still judged below.
    std::array<int, 20> across{};
    std::array<int, 40> down{};
    // Truncation toward zero makes bin 0 span (-b, b), twice as wide as the others: with W = 4000,
    // disparities from -399 to 399 all land in bin 0.
    auto binX = [&](const ControlPoint& p) { return Trunc((p.X - p.x) / bx); };
    auto binY = [&](const ControlPoint& p) { return Trunc((p.Y - p.y) / by); };
    for (ControlPoint& p : points) {
        p.rejected = false;
        const int64_t h = binX(p), v = binY(p);
        if (h >= -10 && h <= 9) ++across[size_t(h + 10)];
        if (v >= -20 && v <= 19) ++down[size_t(v + 20)];
    }
    // The centre of the first window of five bins holding the most points.
    auto centre = [](const auto& bins, int first, int last, int offset) {
        int best = -1, at = first;
        // Centres run so that c ± 2 stays in range. Since best starts at -1, the first window wins
        // when every bin is empty.
        for (int c = first; c <= last; ++c) {
            int sum = 0;
            for (int i = c - 2; i <= c + 2; ++i) sum += bins[size_t(i + offset)];
            if (sum > best) {
                best = sum;
                at = c;
            }
        }
        return at;
    };
    const int ch = centre(across, -8, 7, 10), cv = centre(down, -18, 17, 20);
    // A point is rejected when either of its bins lies three or more from the winning centre.
    for (ControlPoint& p : points)
        if (std::abs(binX(p) - ch) > 2 || std::abs(binY(p) - cv) > 2) p.rejected = true;
}

// H_ is at least 1 because Map divides by it. F_ is the focal length in pixels at which the half
// width fills kHalfFov.
PerspectiveTurn::PerspectiveTurn(int angle, int W, int H) : w_(W / 2), h_(H / 2), H_(std::max(H, 1)) {
    const double theta = angle * kTenthToRadian;
    cos_ = std::cos(theta);
    sin_ = std::sin(theta);
    F_ = w_ / std::tan(kHalfFov);
    const int64_t T = Trunc(1024 * std::tan(kHalfFov));  // 526
    // Cosine and sine are held in 1/1024 steps. eL and eR follow F - w sin and F + w sin, the
    // denominators Map uses at the left and right edges (x = -w and x = w).
    const int64_t kc = Trunc(1024 * cos_), ks = Trunc(1024 * sin_);
    const int64_t w = w_, h = h_;
    const int64_t D = (w << 20) / T;
    const int64_t eL = (D - w * ks) * T / 1024, eR = (D + w * ks) * T / 1024;
    // A picture a pixel wide, or a turn that leaves none: the heights stay as they are.
    if (eL <= 0 || eR <= 0) return;
    const int64_t gL = 1024 * w * w * kc / eL, gR = 1024 * w * w * kc / eR;
    const int64_t hL = (int64_t(1) << 20) * h * w / eL, hR = (int64_t(1) << 20) * h * w / eR;
    if (gL + gR == 0) return;
    // m_ is the slope of E across the columns in Map. At angle 0, hL equals hR, so m_ is 0 and K_
    // comes to about 16384 * h_, a vertical scale of about 1.
    m_ = 1024 * (hL - hR) / (gL + gR);
    const int64_t n = (gL - 1024 * w) * m_ / 1024;
    K_ = 16 * (hL - n);
}

std::pair<double, double> PerspectiveTurn::Map(double x, double y) const {
    if (K_ == 0) return {x, y};
    // The point on the turned plane, projected through the focal length F_. p then holds the
    // column from the left edge in 1/1024 pixel.
    const double turned = F_ * x * cos_ / (F_ + x * sin_);
    const int64_t p = Trunc(1024 * (w_ + turned));
    // E changes linearly with the column, and r is about E / h_. So each row is scaled about the
    // middle row by about E / (16384 * h_), stretching columns on one side of the turn and
    // squeezing the other.
    const int64_t E = K_ - m_ * p / 64;
    const int64_t r = 2 * E / H_;
    return {p / 1024.0 - w_, (double(Trunc(double(r) * (y + h_))) + 16384.0 * h_ - double(E)) / 16384.0 - h_};
}

double HorizontalOffset(const std::vector<ControlPoint>& points, int W, int H, const AutoAlignSettings& settings,
                        int* nearFarRange, double* meanVerticalError) {
    // Gathers the disparities X - x and the summed |Y - y| of the accepted points.
    std::vector<double> d;
    double error = 0;
    for (const ControlPoint& p : points)
        if (!p.rejected) {
            d.push_back(p.X - p.x);
            error += std::abs(p.Y - p.y);
        }
    // With no accepted point, both out-parameters are left unwritten.
    if (d.empty()) return 0;
    std::sort(d.begin(), d.end());
    const size_t n = d.size();
    double A = d.front(), B = d.back();
    // Over 50 points, A and B are the means of the second to sixth values from each end, so one
    // stray pair does not set them. Window mode 4 keeps the true extremes.
    if (n > 50 && settings.windowMode != 4) {
        A = (d[1] + d[2] + d[3] + d[4] + d[5]) / 5;
        B = (d[n - 6] + d[n - 5] + d[n - 4] + d[n - 3] + d[n - 2]) / 5;
    }
    const int range = int(std::abs(Trunc(B - A)));
    if (nearFarRange) *nearFarRange = range;
    if (meanVerticalError) *meanVerticalError = error / double(n);

    double result = 0;
    if (settings.inputType == 2) {
        // Far points are in the upper part of most pictures: the group whose disparities stay closer to
        // A tells which end is far.
        const int quarter = H / 4;
        // Group 0 takes points more than H / 4 from the centre on the larger-y side, group 1 those
        // on the smaller-y side; the middle half is skipped.
        double sums[2] = {0, 0};
        int counts[2] = {0, 0};
        for (const ControlPoint& p : points) {
            if (p.rejected) continue;
            const int g = p.y > quarter ? 0 : p.y < -quarter ? 1 : -1;
            if (g < 0) continue;
            sums[g] += std::abs(p.X - p.x - A);
            ++counts[g];
        }
        bool decided = false;
        if (counts[0] > 0 && counts[1] > 0) {
            const double m1 = sums[0] / counts[0], m2 = sums[1] / counts[1];
            const double larger = std::max(m1, m2), smaller = std::min(m1, m2);
            // One group's mean distance from A must exceed 1.6 times the other's; the group nearer
            // A picks A or B. When both means are 0 the ratio is NaN and the test fails; when only
            // one is 0 it passes.
            if (10 * larger / smaller > 16) {
                result = m1 < m2 ? A : B;
                decided = true;
            }
        }
        if (!decided) {
            // Otherwise the end with more disparities in its half of [A, B] wins, and a tie gives
            // B.
            const auto nearA =
                std::count_if(d.begin(), d.end(), [&](double v) { return v - A < (B - A) / 2; });
            result = nearA > ptrdiff_t(n) - nearA ? A : B;
        }
    } else {
        const bool crossed = settings.inputType == 1;
        // L is 4% of the width. P turns deviation in tenths of a per cent into whole pixels: 30
        // with W = 4000 gives 120.
        const int L = W / 25;
        const double P = double(int64_t(settings.deviation) * W / 1000);
        switch (settings.windowMode) {
        case 0: result = crossed ? B : A; break;
        // Mode 1 moves L inward from the end when the range exceeds L. For example, A = -50, B =
        // 150 and L = 160 with a parallel pair give B - L = -10; a range of L or less keeps A.
        case 1: result = crossed ? (range > L ? A + L : B) : (range > L ? B - L : A); break;
        case 2: result = 0; break;
        case 3: result = crossed ? A + P : B - P; break;
        case 4: result = crossed ? A + settings.farSpacing : B - settings.farSpacing; break;
        default: result = crossed ? B : A; break;
        }
    }
    return double(Trunc(result));
}

AlignmentEstimate EstimateAlignment(const std::vector<ControlPoint>& points, int W, int H,
                                    const AutoAlignSettings& settings, const AlignmentRun& run) {
    AlignmentEstimate e;
    std::vector<ControlPoint> pts = points;
    // Shift-only settings and quick runs search no rotation, size or turn; only the levelling
    // runs.
    const bool searches = !settings.shiftOnly && run.attempt != 0;
    const bool ref = run.referenceMode;
    const int limit = VerticalLimit(run, settings.precise);
    int64_t previousKey = -1;
    // Up to ten passes of three stages; each stage has five rounds of searches whose results are
    // applied at once to pts and added to the totals.
    for (int pass = 0; pass < 10; ++pass) {
        for (int stage = 0; stage < 3; ++stage) {
            if (!Level(pts, e.verticalShift)) return {};
            for (int step = 0; step < 5; ++step) {
                // Progress restarts each pass, 7 per step over 15 steps, 0 to 98.
                ReportProgress(kReading, 7 * (stage * 5 + step));
                if (StopRequested()) return {};
                if (!searches) continue;
                const int rotation = SearchRotation(pts, ref);
                Rotate(pts, Split(rotation, ref));
                e.rotation += rotation;
                const int size = SearchSize(pts, ref);
                Scale(pts, Split(size, ref));
                e.size += size;
                // In a series the horizontal turn is never searched, so its totals stay 0.
                if (!ref) {
                    const auto [a, b] = Split(SearchTurn(pts, ref, W, H, true), ref);
                    Turn(pts, a, b, W, H, true);
                    e.perspectiveHLeft += a;
                    e.perspectiveHRight += b;
                }
                const auto [a, b] = Split(SearchTurn(pts, ref, W, H, false), ref);
                Turn(pts, a, b, W, H, false);
                e.perspectiveVLeft += a;
                e.perspectiveVRight += b;
            }
            if (!Level(pts, e.verticalShift)) return {};
            // The totals applied afresh to the points as read, so that the searches' roundings do not
            // add up.
            pts = points;
            if (searches) {
                // Example: two rounds that each found rotation 5 applied {2, -3} twice, left 4 and
                // right -6; the rebuild applies Split(10) = {5, -5}. Both keep the difference of
                // 10.
                Rotate(pts, Split(e.rotation, ref));
                Scale(pts, Split(e.size, ref));
                Turn(pts, e.perspectiveVLeft, e.perspectiveVRight, W, H, false);
                Turn(pts, e.perspectiveHLeft, e.perspectiveHRight, W, H, true);
            }
            // The total shift is taken off after the warps, leaving the next stage's first Level
            // only the remainder.
            for (ControlPoint& p : pts) p.Y -= e.verticalShift;
            RejectOutliers(pts, W, stage, limit);
        }
        const int accepted = Accepted(pts);
        // When no point is left accepted, the whole estimate fails.
        if (accepted == 0) return {};
        double error = 0;
        for (const ControlPoint& p : pts)
            if (!p.rejected) error += std::abs(p.Y - p.y);
        // The key is the mean |Y - y| in 1/10000 pixel. Two passes in a row with the same nonzero
        // key end the loop; a key of 0 never does, so a perfect fit runs all ten passes.
        const int64_t key = Trunc(error / accepted * 10000);
        if (key == previousKey && key != 0) break;
        previousKey = key;
    }
    if (!Level(pts, e.verticalShift)) return {};
    e.horizontalOffset = HorizontalOffset(pts, W, H, settings, &e.nearFarRange, &e.meanVerticalError);
    e.matchedCount = Accepted(pts);
    // e.points keeps the positions as given with only the final marks; current holds the corrected
    // positions.
    e.points = points;
    for (size_t i = 0; i < pts.size(); ++i) e.points[i].rejected = pts[i].rejected;
    e.current = std::move(pts);
    return e;
}

namespace {

// What a side's warps do to a point of the picture (centred), as the searches' model puts it: the turn
// with the warp's own sine and cosine (cut to 1/1024, so the picture also grows a little), then the
// size to whole columns and rows.
struct SideMove {
    SideMove(const SideAlignment& side, int W, int H)
        : sx(WarpSizeScale(W, side.size)), sy(WarpSizeScale(H, side.size)) {
        const auto [si, ci] = WarpTurnSineCosine(side.rotation);
        // Dividing by the squared length gives (c, s) a length of 1024 divided by the length of
        // (si, ci).
        const double k = 1024 / double(si * si + ci * ci);
        c = k * double(ci);
        s = k * double(si);
    }
    std::pair<double, double> Map(double x, double y) const {
        // The turn first, then each axis scaled on its own.
        return {sx * (x * c - y * s), sy * (y * c + x * s)};
    }
    double sx, sy, c = 1, s = 0;
};

// The mean vertical difference the accepted points keep with these values, and the vertical offset
// that gives it.
std::pair<double, int> Residual(const AlignmentEstimate& e, const AlignmentValues& v, int W, int H) {
    const SideMove left(v.left, W, H), right(v.right, W, H);
    std::vector<ControlPoint> pts;
    for (const ControlPoint& p : e.points)
        if (!p.rejected) {
            ControlPoint q = p;
            std::tie(q.x, q.y) = left.Map(p.x, p.y);
            std::tie(q.X, q.Y) = right.Map(p.X, p.Y);
            pts.push_back(q);
        }
    // With no accepted point the cost is 0 and the offset passed in is kept.
    if (pts.empty()) return {0, v.offsetY};
    // The perspectiveV values hold negated totals, so negating again applies the estimate's own
    // vertical turns, then the horizontal ones, in the order EstimateAlignment rebuilds.
    Turn(pts, -v.left.perspectiveV, -v.right.perspectiveV, W, H, false);
    Turn(pts, e.perspectiveHLeft, e.perspectiveHRight, W, H, true);
    // The right picture ends up lower than the left by Y - y and by what its size step drops it more.
    const double drop = WarpSizeCentreDrop(H, v.right.size) - WarpSizeCentreDrop(H, v.left.size);
    std::vector<double> d;
    d.reserve(pts.size());
    for (const ControlPoint& p : pts) d.push_back(p.Y - p.y + drop);
    std::vector<double> sorted = d;
    // The median, the upper one for even counts, rounded gives the offset, and the cost is
    // measured from it. For example, d of 0.4, 0.6 and 1.7 give a median of 0.6, rounded to 1, a
    // cost of (0.6 + 0.4 + 0.7) / 3 ≈ 0.57 and offset -1.
    std::nth_element(sorted.begin(), sorted.begin() + ptrdiff_t(sorted.size() / 2), sorted.end());
    // The clamp keeps the later conversion to int in range.
    const double whole = std::round(std::clamp(sorted[sorted.size() / 2], -1e9, 1e9));
    double sum = 0;
    for (const double x : d) sum += std::abs(x - whole);
    return {sum / double(d.size()), -int(whole)};
}

}  // namespace

AlignmentValues EstimateToValues(const AlignmentEstimate& e, const AutoAlignSettings& settings,
                                 const AlignmentRun& run, int W, int H) {
    // Outside a series the odd tenth of rotation goes to the left: m = 5 gives left 3 and right
    // -2. For size, s = 7 with share 0 gives 3 and -4, and sizeShare moves both sides alike,
    // keeping the difference. In a series the right side takes all and sizeShare is unused.
    auto shares = [&](int m, int s, int sizeShare) {
        AlignmentValues v;
        if (run.referenceMode) {
            v.right.rotation = -m;
            v.right.size = -s;
        } else {
            v.left.rotation = m - m / 2;
            v.right.rotation = -(m / 2);
            v.left.size = s / 2 + sizeShare;
            v.right.size = v.left.size - s;
        }
        // The vertical perspective is stored negated and the horizontal as found.
        v.left.perspectiveV = -e.perspectiveVLeft;
        v.right.perspectiveV = -e.perspectiveVRight;
        v.left.perspectiveH = e.perspectiveHLeft;
        v.right.perspectiveH = e.perspectiveHRight;
        return v;
    };
    AlignmentValues v = shares(e.rotation, e.size, 0);
    const double drop = WarpSizeCentreDrop(H, v.right.size) - WarpSizeCentreDrop(H, v.left.size);
    // A first offset from the shift and the sides' size drops, rounded to the nearest pixel;
    // Residual replaces it whenever it runs.
    v.offsetY = -int(std::lround(std::clamp(e.verticalShift + drop, -1e9, 1e9)));
    if (!e.points.empty() && W > 0 && H > 0) {
        auto [best, offsetY] = Residual(e, v, W, H);
        v.offsetY = offsetY;
        // 3 rotations × 5 sizes × 3 shares make 45 trials, 15 in a series. The middle trial equals
        // the starting values, so it never replaces them.
        for (int dm = -1; dm <= 1; ++dm)
            for (int ds = -2; ds <= 2; ++ds)
                for (int share = run.referenceMode ? 0 : -1; share <= (run.referenceMode ? 0 : 1); ++share) {
                    AlignmentValues c = shares(e.rotation + dm, e.size + ds, share);
                    const auto [cost, y] = Residual(e, c, W, H);
                    // A clear gain only: the values found stay on near ties.
                    if (cost < best - 0.01) {
                        best = cost;
                        v = c;
                        v.offsetY = y;
                    }
                }
    }
    // Truncated toward zero to whole pixels.
    v.offsetX = int(Trunc(e.horizontalOffset));
    v.focalLength = 35;
    // Both sides get the same barrel, clamped to -900..900, and 0 unless the barrel was corrected
    // before.
    const int barrel = settings.barrelBefore ? std::clamp(settings.barrelAmount, -900, 900) : 0;
    v.left.barrel = v.right.barrel = barrel;
    return v;
}

}  // namespace orv
