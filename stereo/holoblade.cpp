// The Holoblade view's tilt: the forward horizontal-axis perspective turn of the alignment warps,
// with a fixed angle of view, applied to one display half on a canvas a tenth larger, fading into the
// view's background colour at the picture's edges and cut to the turned picture.
#include <algorithm>
#include <climits>
#include <cmath>
#include <mutex>
#include <numbers>
#include <optional>

#include "image/parallel.h"
#include "image/product_table.h"
#include "image/transform.h"
#include "image/warp.h"
#include "stereo/layout.h"

namespace orv {

namespace {

constexpr double kTenthToRadian = std::numbers::pi / 1800.0;
// Half the angle of view the tilt assumes, in radians (about 19.7 degrees).
constexpr double kHalfAngle = 0.34382986264288257;

// Truncation toward zero that stays within 64 bits (NaN gives 0).
int64_t Trunc(double v) {
    if (std::isnan(v)) return 0;
    constexpr double kLimit = 4.0e18;
    return int64_t(std::clamp(v, -kLimit, kLimit));
}

// The end points of the forward horizontal-axis turn, computed as the alignment warps compute them
// (same integer steps and truncations) with the tilt's tangent. `h` is half the height, `w` half the
// width; the half-width of source row Y (10-bit) is base - slope x Y x 16 / 1024 in 14-bit units.
// The tilt is the perspective turn about the horizontal axis, with the viewer's own angle of view.
std::optional<PerspectiveProjection> MakeRowProjection(int angle, int h, int w) {
    return MakePerspectiveProjection(std::tan(kHalfAngle), std::clamp(angle, -899, 899), h, w);
}

// Bilinear reading of the source through the product table. Interior positions read the source
// as if its outermost rows and columns were black; at the edges those pixels, and any beyond the
// source, are the background colour instead, so the picture fades into the view around it.
class TiltSampler {
public:
    TiltSampler(const HDIB& source, const uint8_t* background)
        : t_(ProductTable()), w_(DibWidth(source)), h_(DibHeight(source)), stride_(DibRowBytes(w_, 24)),
          bits_(DibBits(source)), background_(background) {}

    enum class Kind { Outside, Edge, Interior };

    // Position in 10-bit fixed point, rows from the bottom. Outside the picture nothing is written.
    Kind Sample(int64_t x, int64_t y, uint8_t* out) const {
        const int64_t col = x >> 10;
        const int64_t row = y >> 10;
        if (col < 0 || row < 0 || col >= w_ || row >= h_) return Kind::Outside;
        const int fx = int(x >> 2) & 255;
        const int fy = int(y & 1023) / 4;
        const int c = int(col), r = int(row);
        const bool interior = c >= 1 && c < w_ - 2 && r >= 1 && r < h_ - 1;
        const uint8_t *p00, *p10, *p01, *p11;
        if (interior) {
            static const uint8_t kBlack[3] = {0, 0, 0};
            p00 = bits_ + stride_ * size_t(r) + 3 * size_t(c);
            p10 = p00 + 3;
            const bool topBorder = r + 1 == h_ - 1;
            p01 = topBorder ? kBlack : p00 + stride_;
            p11 = topBorder ? kBlack : p01 + 3;
        } else {
            p00 = EdgePixel(c, r);
            p10 = EdgePixel(c + 1, r);
            p01 = EdgePixel(c, r + 1);
            p11 = EdgePixel(c + 1, r + 1);
        }
        const uint8_t* t = t_;
        for (int k = 0; k < 3; ++k) {
            const uint8_t lower = uint8_t(t[p10[k] * 256 + fx] + t[p00[k] * 256 + 255 - fx]);
            const uint8_t upper = uint8_t(t[p11[k] * 256 + fx] + t[p01[k] * 256 + 255 - fx]);
            out[k] = uint8_t(t[lower * 256 + 255 - fy] + t[upper * 256 + fy]);
        }
        return interior ? Kind::Interior : Kind::Edge;
    }

private:
    const uint8_t* EdgePixel(int c, int r) const {
        if (c <= 0 || r <= 0 || c >= w_ - 1 || r >= h_ - 1) return background_;
        return bits_ + stride_ * size_t(r) + 3 * size_t(c);
    }

    const uint8_t* t_;
    int w_, h_;
    size_t stride_;
    const uint8_t* bits_;
    const uint8_t* background_;
};

// Output columns and rows (from the bottom) that received an interior sample.
struct Extent {
    int c0 = INT_MAX, c1 = INT_MIN, r0 = INT_MAX, r1 = INT_MIN;
    bool Empty() const { return c0 > c1; }
    void Add(int c, int r) {
        c0 = std::min(c0, c);
        c1 = std::max(c1, c);
        r0 = std::min(r0, r);
        r1 = std::max(r1, r);
    }
    void Add(const Extent& e) {
        if (e.Empty()) return;
        Add(e.c0, e.r0);
        Add(e.c1, e.r1);
    }
};

void FillColour(HDIB& image, const uint8_t* bgr) {
    const int w = DibWidth(image), h = DibHeight(image);
    for (int x = 0; x < w; ++x) std::copy_n(bgr, 3, DibRow(image, 0) + 3 * size_t(x));
    for (int y = 1; y < h; ++y) std::copy_n(DibRow(image, 0), 3 * size_t(w), DibRow(image, y));
}

}  // namespace

HDIB HolobladeTilt(const HDIB& image, int angle, uint32_t background, const WarpSettings& warp) {
    if (DibBitCount(image) != 24) return {};
    const int W = DibWidth(image), H = DibHeight(image);
    const int outW = int(int64_t(W) * 11 / 10), outH = int(int64_t(H) * 11 / 10);
    HDIB out = DibCreate(outW, outH, 24);  // refused beyond 65535
    if (!out) return {};
    const uint8_t bgr[3] = {uint8_t(background), uint8_t(background >> 8), uint8_t(background >> 16)};
    FillColour(out, bgr);
    ImageFillBackground(out, warp);

    const int gh = (outH - H) / 2, gw = (outW - W) / 2;
    const int h = H / 2, w = W / 2;
    Extent found;
    // One pixel high, the turn has no half height to work with: the canvas stays as it is.
    if (const auto p = MakeRowProjection(angle, h, w)) {
        const TiltSampler sampler(image, bgr);
        std::mutex merge;
        // A sample costs several times a copied pixel: split smaller pictures than a copy would.
        ParallelRows(H + 2 * gh, 4 * outW, [&](int k0, int k1) {
            Extent band;
            for (int k = k0; k < k1; ++k) {
                const double pr = k - gh - h;
                const double denom = h + p->t * pr * p->sn;
                if (denom <= 0) continue;
                const int64_t y = Trunc(1024 * (h + h * pr * p->cs / denom));
                const int64_t hw = p->base - p->slope * y * 16 / 1024;
                // Spaced as for an output as wide as the source, starting gw source pixels early.
                const int64_t step = 2 * hw / W;
                int64_t x = 16384 * int64_t(w - gw) - hw;
                uint8_t* row = DibRow(out, k);
                for (int j = 0; j < W + 2 * gw; ++j, x += step)
                    if (sampler.Sample(x >> 4, y, row + 3 * size_t(j)) == TiltSampler::Kind::Interior) band.Add(j, k);
            }
            const std::lock_guard lock(merge);
            found.Add(band);
        });
    }
    // Tiny pictures give no interior sample, and then no edges to cut at.
    if (found.Empty()) return out;
    HDIB cut = ImageCropRect(out, std::max(0, found.c0 - 2), outH - found.r1, std::min(outW, found.c1 + 2),
                             outH - found.r0);
    return cut ? std::move(cut) : std::move(out);
}

}  // namespace orv
