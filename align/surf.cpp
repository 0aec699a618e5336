#include "align/surf.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <utility>

#include "image/parallel.h"

namespace orv {

namespace {

// Sums of the pixels above and left of each corner, (W + 1) x (H + 1) entries. Kept modulo 2^32: the
// boxes summed here are far smaller than 2^31 / 255 pixels, so wrapping differences give them exactly
// whatever the image's size.
class Integral {
public:
    explicit Integral(const GreyImage& image)
        : width(image.width), height(image.height), stride_(size_t(image.width) + 1),
          sums_(stride_ * (size_t(image.height) + 1), 0) {
        for (int y = 0; y < height; ++y) {
            const uint8_t* row = image.pixels + size_t(y) * image.stride;
            const uint32_t* above = sums_.data() + size_t(y) * stride_;
            uint32_t* here = sums_.data() + size_t(y + 1) * stride_;
            uint32_t run = 0;
            for (int x = 0; x < width; ++x) {
                run += row[x];
                here[x + 1] = above[x + 1] + run;
            }
        }
    }

    // The sum over columns [x0, x1) and rows [y0, y1), which must lie inside the image.
    int Box(int x0, int y0, int x1, int y1) const {
        const uint32_t* top = sums_.data() + size_t(y0) * stride_;
        const uint32_t* bottom = sums_.data() + size_t(y1) * stride_;
        return int32_t(bottom[x1] - bottom[x0] - top[x1] + top[x0]);
    }

    // Whether Haar can be asked for wavelets of side 2 * h centred on (x, y).
    bool HaarFits(double x, double y, int h) const {
        return x >= h - 0.5 && y >= h - 0.5 && x <= width - h - 1.5 && y <= height - h - 1.5;
    }

    // The Haar wavelets of side 2 * h centred on (x, y), in pixel-centre coordinates with fractions:
    // right half less left half, lower half less upper half. They are the responses at the four
    // whole-pixel places around (x, y) blended bilinearly, which is exactly the response over the image
    // taken as constant within each pixel, so that sub-pixel moves of a point change them smoothly.
    void Haar(double x, double y, int h, float& rx, float& ry) const {
        const double fx = x + 0.5, fy = y + 0.5;  // a box from column c - h is centred on c - 0.5
        const int cx = int(std::floor(fx)), cy = int(std::floor(fy));
        const double a = fx - cx, b = fy - cy;
        // The corners the four wavelets use: columns and rows h before, at and h after the place and
        // the next one. Each wavelet is S(+h) - 2 S(0) + S(-h) over strips S of the integral.
        const int col[6] = {cx - h, cx - h + 1, cx, cx + 1, cx + h, cx + h + 1};
        const uint32_t* row[6];
        const int rows[6] = {cy - h, cy - h + 1, cy, cy + 1, cy + h, cy + h + 1};
        for (int k = 0; k < 6; ++k) row[k] = sums_.data() + size_t(rows[k]) * stride_;
        const auto down = [&](int k, int j) { return row[4 + j][col[k]] - row[j][col[k]]; };    // column strip
        const auto across = [&](int k, int i) { return row[k][col[4 + i]] - row[k][col[i]]; };  // row strip
        double sx = 0, sy = 0;
        for (int j = 0; j < 2; ++j)
            for (int i = 0; i < 2; ++i) {
                const double w = (i ? a : 1 - a) * (j ? b : 1 - b);
                sx += w * int32_t(down(4 + i, j) - 2 * down(2 + i, j) + down(i, j));
                sy += w * int32_t(across(4 + j, i) - 2 * across(2 + j, i) + across(j, i));
            }
        rx = float(sx);
        ry = float(sy);
    }

    const int width, height;

private:
    size_t stride_;
    std::vector<uint32_t> sums_;
};

// Second derivatives at pixel (x, y) by the box filters of side 3 * lobe (lobe odd), each lobe's sum
// divided by its area so that responses compare across scales.
struct Hessian {
    float dxx, dyy, dxy;
    float Determinant() const { return dxx * dyy - 0.81f * dxy * dxy; }  // 0.81: Dxy's box weight squared
};

Hessian HessianAt(const Integral& sums, int x, int y, int lobe) {
    const int half = (3 * lobe - 1) / 2;  // reach of the filter from its centre
    const int mid = (lobe - 1) / 2;       // reach of the middle lobe
    const int across = lobe - 1;          // reach of the lobes across the derivative
    const float lobeArea = float(lobe * (2 * lobe - 1));
    // Outer lobes plus middle lobe less three middle lobes: outer - 2 middle.
    const int yy = sums.Box(x - across, y - half, x + across + 1, y + half + 1) -
                   3 * sums.Box(x - across, y - mid, x + across + 1, y + mid + 1);
    const int xx = sums.Box(x - half, y - across, x + half + 1, y + across + 1) -
                   3 * sums.Box(x - mid, y - across, x + mid + 1, y + across + 1);
    const int xy = sums.Box(x + 1, y + 1, x + lobe + 1, y + lobe + 1) + sums.Box(x - lobe, y - lobe, x, y) -
                   sums.Box(x + 1, y - lobe, x + lobe + 1, y) - sums.Box(x - lobe, y + 1, x, y + lobe + 1);
    return {float(xx) / lobeArea, float(yy) / lobeArea, float(xy) / float(lobe * lobe)};
}

// Filter sides grow by 3 * 2^(o+1) per layer, from 9 (octave 0), 15 (octave 1), 27 (octave 2).
int Lobe(int octave, int layer) { return (2 << octave) * (layer + 1) + 1; }

// One octave's determinants: layers x rows x cols samples on a grid of `step` pixels. A sample is
// computed where its filter fits in the image; the rest stay 0 and are never looked at.
struct Octave {
    int step = 1, rows = 0, cols = 0, layers = 0;
    std::vector<float> det;
    // The samples where layer `layer`'s filter fits: columns [c0, c1], rows [r0, r1] (empty if c0 > c1).
    struct Range {
        int c0, c1, r0, r1;
    };
    std::vector<Range> fits;

    float At(int layer, int r, int c) const {
        return det[(size_t(layer) * size_t(rows) + size_t(r)) * size_t(cols) + size_t(c)];
    }
};

Octave ComputeOctave(const Integral& sums, int octave, int layers) {
    Octave o;
    o.step = 1 << octave;
    o.cols = (sums.width - 1) / o.step + 1;
    o.rows = (sums.height - 1) / o.step + 1;
    o.layers = layers;
    o.det.assign(size_t(layers) * size_t(o.rows) * size_t(o.cols), 0.0f);
    for (int l = 0; l < layers; ++l) {
        const int half = (3 * Lobe(octave, l) - 1) / 2;
        const auto first = [&](int reach) { return (reach + o.step - 1) / o.step; };
        o.fits.push_back(
            {first(half), (sums.width - 1 - half) / o.step, first(half), (sums.height - 1 - half) / o.step});
    }
    ParallelRows(o.rows, o.cols * layers, [&](int firstRow, int endRow) {
        for (int l = 0; l < layers; ++l) {
            const Octave::Range& fit = o.fits[size_t(l)];
            const int lobe = Lobe(octave, l);
            for (int r = std::max(firstRow, fit.r0); r < std::min(endRow, fit.r1 + 1); ++r) {
                float* row = o.det.data() + (size_t(l) * size_t(o.rows) + size_t(r)) * size_t(o.cols);
                for (int c = fit.c0; c <= fit.c1; ++c)
                    row[c] = HessianAt(sums, c * o.step, r * o.step, lobe).Determinant();
            }
        }
    });
    return o;
}

// Whether v beats its 26 neighbours. A tie goes to the later sample (in layer, row, column order), so
// that a peak falling exactly between two samples is still found, once.
bool IsLocalMaximum(const Octave& o, int l, int r, int c, float v) {
    for (int dl = -1; dl <= 1; ++dl)
        for (int dr = -1; dr <= 1; ++dr)
            for (int dc = -1; dc <= 1; ++dc) {
                const float n = o.At(l + dl, r + dr, c + dc);
                const bool earlier = dl < 0 || (dl == 0 && (dr < 0 || (dr == 0 && dc < 0)));
                if ((dl || dr || dc) && (earlier ? n > v : n >= v)) return false;
            }
    return true;
}

// Fits a quadratic to the 3 x 3 x 3 samples around (l, r, c) and gives the offset of its peak in
// (columns, rows, layers); nothing when the fit is flat or the peak lies a sample or more away.
bool InterpolatePeak(const Octave& o, int l, int r, int c, std::array<double, 3>& offset) {
    const auto v = [&](int dc, int dr, int dl) { return double(o.At(l + dl, r + dr, c + dc)); };
    const double centre = v(0, 0, 0);
    const double g[3] = {(v(1, 0, 0) - v(-1, 0, 0)) / 2, (v(0, 1, 0) - v(0, -1, 0)) / 2,
                         (v(0, 0, 1) - v(0, 0, -1)) / 2};
    const double hxx = v(1, 0, 0) + v(-1, 0, 0) - 2 * centre;
    const double hyy = v(0, 1, 0) + v(0, -1, 0) - 2 * centre;
    const double hss = v(0, 0, 1) + v(0, 0, -1) - 2 * centre;
    const double hxy = (v(1, 1, 0) - v(-1, 1, 0) - v(1, -1, 0) + v(-1, -1, 0)) / 4;
    const double hxs = (v(1, 0, 1) - v(-1, 0, 1) - v(1, 0, -1) + v(-1, 0, -1)) / 4;
    const double hys = (v(0, 1, 1) - v(0, -1, 1) - v(0, 1, -1) + v(0, -1, -1)) / 4;
    const double h[3][3] = {{hxx, hxy, hxs}, {hxy, hyy, hys}, {hxs, hys, hss}};
    // Solves h * offset = -g by Cramer's rule.
    const auto det3 = [](const double m[3][3]) {
        return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
               m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    };
    const double d = det3(h);
    if (d == 0 || !std::isfinite(d)) return false;
    for (int k = 0; k < 3; ++k) {
        double m[3][3];
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) m[i][j] = j == k ? -g[i] : h[i][j];
        offset[size_t(k)] = det3(m) / d;
        if (!(std::abs(offset[size_t(k)]) < 1)) return false;
    }
    return true;
}

// The kept points of the searched layers 1 .. layers - 2 of one octave.
void FindPoints(const Integral& sums, const Octave& o, int octave, float threshold, std::vector<SurfKeypoint>& out) {
    std::vector<std::vector<SurfKeypoint>> byRow(size_t(o.rows));
    ParallelRows(o.rows, o.cols * (o.layers - 2), [&](int firstRow, int endRow) {
        for (int l = 1; l + 1 < o.layers; ++l) {
            // The next layer's filter is the largest, so where it fits all three do.
            const Octave::Range& fit = o.fits[size_t(l) + 1];
            const int lobe = Lobe(octave, l);
            const float side = float(3 * lobe), growth = float(3 * (Lobe(octave, l + 1) - lobe));
            for (int r = std::max(firstRow, fit.r0 + 1); r < std::min(endRow, fit.r1); ++r) {
                for (int c = fit.c0 + 1; c < fit.c1; ++c) {
                    const float v = o.At(l, r, c);
                    if (!(v > threshold) || v <= 0 || !IsLocalMaximum(o, l, r, c, v)) continue;
                    std::array<double, 3> offset{};
                    if (!InterpolatePeak(o, l, r, c, offset)) continue;
                    SurfKeypoint p;
                    p.x = float((c + offset[0]) * o.step);
                    p.y = float((r + offset[1]) * o.step);
                    p.size = float(side + offset[2] * growth);
                    p.response = v;
                    const Hessian hessian = HessianAt(sums, c * o.step, r * o.step, lobe);
                    p.laplacian = hessian.dxx + hessian.dyy > 0 ? 1 : -1;
                    byRow[size_t(r)].push_back(p);
                }
            }
        }
    });
    for (const auto& row : byRow) out.insert(out.end(), row.begin(), row.end());
}

// The scale of a point: the Gaussian sigma its filter stands for (1.2 for the 9-pixel filter).
float Scale(const SurfKeypoint& p) { return 1.2f * p.size / 9.0f; }

int Round(double v) { return int(std::lround(v)); }

// The samples of the orientation search: offsets within 6 scales, with their Gaussian weights
// (sigma 2 scales).
struct OrientationSample {
    int i, j;
    float weight;
};
const std::vector<OrientationSample>& OrientationSamples() {
    static const std::vector<OrientationSample> samples = [] {
        std::vector<OrientationSample> s;
        for (int j = -6; j <= 6; ++j)
            for (int i = -6; i <= 6; ++i)
                if (i * i + j * j <= 36) s.push_back({i, j, float(std::exp(-(i * i + j * j) / 8.0))});
        return s;
    }();
    return samples;
}

// The dominant orientation in radians: the direction of the longest sum of Haar responses (side 4
// scales) whose directions fall in a 60-degree window, tried every 5 degrees. Samples whose wavelet
// leaves the image are left out.
double Orientation(const Integral& sums, const SurfKeypoint& p) {
    const float s = Scale(p);
    const int h = std::max(1, Round(2 * s));
    const std::vector<OrientationSample>& samples = OrientationSamples();
    std::vector<float> rx, ry, angle;
    rx.reserve(samples.size());
    ry.reserve(samples.size());
    angle.reserve(samples.size());
    for (const OrientationSample& sample : samples) {
        const double x = p.x + sample.i * s, y = p.y + sample.j * s;
        if (!sums.HaarFits(x, y, h)) continue;
        float gx = 0, gy = 0;
        sums.Haar(x, y, h, gx, gy);
        gx *= sample.weight;
        gy *= sample.weight;
        rx.push_back(gx);
        ry.push_back(gy);
        angle.push_back(float(std::atan2(gy, gx)));
    }
    // The samples in the order of their directions, taken twice round so that windows may wrap; the
    // window's sums come from running sums, its ends moving forward with its start.
    const size_t n = angle.size();
    std::vector<size_t> order(n);
    for (size_t k = 0; k < n; ++k) order[k] = k;
    std::sort(order.begin(), order.end(), [&](size_t u, size_t v) { return angle[u] < angle[v]; });
    constexpr double kWindow = std::numbers::pi / 3, kTurn = 2 * std::numbers::pi;
    std::vector<double> at(2 * n), sumX(2 * n + 1, 0.0), sumY(2 * n + 1, 0.0);
    for (size_t k = 0; k < 2 * n; ++k) {
        const size_t m = order[k % n];
        at[k] = angle[m] + (k < n ? 0 : kTurn);
        sumX[k + 1] = sumX[k] + rx[m];
        sumY[k + 1] = sumY[k] + ry[m];
    }
    double bestLength = -1, best = 0;
    size_t first = 0, end = 0;
    for (int k = 0; k < 72; ++k) {
        const double start = -std::numbers::pi + k * kTurn / 72;
        while (first < n && at[first] < start) ++first;
        end = std::max(end, first);
        while (end < first + n && at[end] < start + kWindow) ++end;
        const double sx = sumX[end] - sumX[first], sy = sumY[end] - sumY[first];
        if (sx * sx + sy * sy > bestLength) {
            bestLength = sx * sx + sy * sy;
            best = std::atan2(sy, sx);
        }
    }
    return best;
}

// Gaussian weights (sigma 3.3 scales) of the 20 x 20 descriptor samples, at the cell centres.
const std::array<float, 400>& DescriptorWeights() {
    static const std::array<float, 400> weights = [] {
        std::array<float, 400> w{};
        for (int b = 0; b < 20; ++b)
            for (int a = 0; a < 20; ++a) {
                const double u = a - 9.5, v = b - 9.5;
                w[size_t(b * 20 + a)] = float(std::exp(-(u * u + v * v) / (2 * 3.3 * 3.3)));
            }
        return w;
    }();
    return weights;
}

// The descriptor of a point with its orientation: a square of 20 scales turned to `theta`, 20 x 20
// samples of Haar wavelets of side 2 scales, their responses turned into the square's axes and summed
// per 5 x 5 subregion. Wavelets that would leave the image are moved back inside it.
void Describe(const Integral& sums, const SurfKeypoint& p, double theta, bool extended, float* out) {
    const int values = extended ? 8 : 4;
    std::fill(out, out + 16 * values, 0.0f);
    const double s = Scale(p);
    const int h = std::max(1, Round(s));
    const double cs = std::cos(theta), sn = std::sin(theta);
    const std::array<float, 400>& weights = DescriptorWeights();
    const bool fits = sums.width >= 2 * h + 1 && sums.height >= 2 * h + 1;
    for (int b = 0; b < 20; ++b) {
        for (int a = 0; a < 20; ++a) {
            const double u = (a - 9.5) * s, v = (b - 9.5) * s;
            float rx = 0, ry = 0;
            if (fits) {
                const double x = std::clamp(p.x + u * cs - v * sn, h - 0.5, sums.width - h - 1.5);
                const double y = std::clamp(p.y + u * sn + v * cs, h - 0.5, sums.height - h - 1.5);
                sums.Haar(x, y, h, rx, ry);
            }
            const float w = weights[size_t(b * 20 + a)];
            const float dx = w * float(rx * cs + ry * sn), dy = w * float(-rx * sn + ry * cs);
            float* cell = out + ((b / 5) * 4 + a / 5) * values;
            if (!extended) {
                cell[0] += dx;
                cell[1] += dy;
                cell[2] += std::abs(dx);
                cell[3] += std::abs(dy);
                continue;
            }
            // The extended form splits the sums along x by the sign of dy and the sums along y by
            // the sign of dx.
            float* along = cell + (dy < 0 ? 2 : 0);
            along[0] += dx;
            along[1] += std::abs(dx);
            float* across = cell + (dx < 0 ? 6 : 4);
            across[0] += dy;
            across[1] += std::abs(dy);
        }
    }
    double norm = 0;
    for (int k = 0; k < 16 * values; ++k) norm += double(out[k]) * out[k];
    if (norm > 0) {
        const float scale = float(1 / std::sqrt(norm));
        for (int k = 0; k < 16 * values; ++k) out[k] *= scale;
    }
}

}  // namespace

std::vector<SurfKeypoint> SurfDetect(const GreyImage& image, const SurfParams& params) {
    std::vector<SurfKeypoint> points;
    if (!image.pixels || image.width < 1 || image.height < 1 || params.octaveLayers < 1) return points;
    const Integral sums(image);
    const float threshold = float(params.hessianThreshold);
    for (int octave = 0; octave < std::min(params.octaves, 16); ++octave) {
        const Octave o = ComputeOctave(sums, octave, params.octaveLayers + 2);
        FindPoints(sums, o, octave, threshold, points);
    }
    // Strongest first, so that callers who keep only the first points keep the clearest ones; the
    // position breaks ties so that the order never depends on the threads.
    std::sort(points.begin(), points.end(), [](const SurfKeypoint& a, const SurfKeypoint& b) {
        return std::tie(b.response, a.y, a.x, a.size) < std::tie(a.response, b.y, b.x, b.size);
    });
    return points;
}

SurfFeatures SurfDescribe(const GreyImage& image, std::vector<SurfKeypoint> points, bool extended) {
    SurfFeatures features;
    features.descriptorLength = extended ? 128 : 64;
    features.points = std::move(points);
    features.descriptors.assign(features.points.size() * size_t(features.descriptorLength), 0.0f);
    if (!image.pixels || image.width < 1 || image.height < 1) return features;
    const Integral sums(image);
    // A point reads about as many sums as a thousand pixels' worth of work.
    ParallelRows(int(features.points.size()), 1000, [&](int first, int end) {
        for (int i = first; i < end; ++i) {
            SurfKeypoint& p = features.points[size_t(i)];
            const double theta = Orientation(sums, p);
            double degrees = theta * 180 / std::numbers::pi;
            if (degrees < 0) degrees += 360;
            p.angle = float(degrees);
            float* descriptor = features.descriptors.data() + size_t(i) * size_t(features.descriptorLength);
            Describe(sums, p, theta, extended, descriptor);
        }
    });
    return features;
}

SurfFeatures SurfExtract(const GreyImage& image, const SurfParams& params) {
    return SurfDescribe(image, SurfDetect(image, params), params.extended);
}

}  // namespace orv
