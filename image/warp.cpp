#include "image/warp.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <limits>
#include <numbers>
#include <optional>
#include <vector>

#include "image/parallel.h"
#include "image/product_table.h"
#include "base/progress.h"

namespace orv {

namespace {

constexpr double kTenthToRadian = std::numbers::pi / 1800.0;

int32_t Saturate(int64_t v) {
    return int32_t(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// Truncation toward zero that never leaves the 64-bit range (NaN gives 0). Positions are saturated
// to 32 bits where they are stored.
int64_t Trunc(double v) {
    if (std::isnan(v)) return 0;
    constexpr double kLimit = 4.0e18;
    return int64_t(std::clamp(v, -kLimit, kLimit));
}

// Reports progress from the calling thread's band only: worker threads have no sink, and the first
// band's share is a fair measure of the whole.
class BandProgress {
public:
    BandProgress(int first, int end) : first_(first), count_(end - first) {}
    void Done(int index) {
        if (first_ != 0 || count_ < 2) return;
        const int percent = int(int64_t(index) * 100 / (count_ - 1));
        if (percent > last_) {
            last_ = percent;
            ReportProgress(kReading, percent);
        }
    }

private:
    int first_, count_;
    int last_ = -1;
};

// ---- Where positions go: into a new grid (the common sampling rule) or into a new image ----

// The grid a warp reads: a real grid, or (grid null) the identity of width x height, whose entries
// follow from their place and need not be stored.
struct GridRef {
    GridRef(const WarpGrid& g) : grid(&g), width(g.Width()), height(g.Height()) {}  // NOLINT: converts
    GridRef(int w, int h) : width(w), height(h) {}
    bool Valid() const { return width >= 1 && height >= 1 && (grid == nullptr || static_cast<bool>(*grid)); }
    const WarpGrid* grid = nullptr;
    int width = 0;
    int height = 0;
};

// Samples the grid a warp reads at a position with `xBits`/`yBits` fractional bits.
template <bool kIdentity>
class GridSink {
public:
    GridSink(const GridRef& in, WarpGrid& out)
        : in_(kIdentity ? nullptr : in.grid->Row(0)), inWidth_(in.width), inHeight_(in.height),
          inStride_(2 * size_t(in.width)), out_(out.Row(0)), outStride_(2 * size_t(out.Width())),
          outWidth_(out.Width()), outHeight_(out.Height()), checkSentinel_(!kIdentity && in.grid->MayHoldSentinel()),
          inSentinel_(WarpSentinel(in.width, in.height)), outSentinel_(WarpSentinel(out.Width(), out.Height())) {}

    int Width() const { return outWidth_; }
    int Height() const { return outHeight_; }
    // Whether the new grid may hold no-source sentinels.
    bool WroteSentinel() const { return wroteSentinel_.load(std::memory_order_relaxed); }

    void Put(int j, int i, int64_t X, int xBits, int64_t Y, int yBits) {
        int32_t* e = out_ + outStride_ * size_t(i) + 2 * size_t(j);
        const int64_t col = X >> xBits;
        const int64_t row = Y >> yBits;
        if (col >= 1 && col <= inWidth_ - 2 && row >= 1 && row <= inHeight_ - 2) {
            const int64_t fx = (X >> (xBits - 8)) & 255;
            const int64_t fy = (Y >> (yBits - 8)) & 255;
            if constexpr (kIdentity) {
                // Interpolating (col, row) x 1024 and its neighbours gives this exactly.
                e[0] = int32_t(col * 1024 + 4 * fx);
                e[1] = int32_t(row * 1024 + 4 * fy);
                return;
            }
            const int32_t* e00 = in_ + inStride_ * size_t(row) + 2 * size_t(col);
            const int32_t* e01 = e00 + inStride_;
            const int32_t* e10 = e00 + 2;
            const int32_t* e11 = e01 + 2;
            // A padded grid's no-source entries must not be blended with real ones: the mixture
            // would land inside the picture and show pixels from elsewhere along the seam.
            if (checkSentinel_ &&
                (IsInSentinel(e00) || IsInSentinel(e10) || IsInSentinel(e01) || IsInSentinel(e11))) {
                NoSource(j, i);
                return;
            }
            for (int c = 0; c < 2; ++c) {
                // 64-bit products: entries reach 65535 x 1024, times 256 overflows 32 bits.
                const int64_t lower = (fx * e10[c] + (256 - fx) * e00[c]) >> 8;
                const int64_t upper = (fx * e11[c] + (256 - fx) * e01[c]) >> 8;
                e[c] = Saturate((fy * upper + (256 - fy) * lower) >> 8);
            }
        } else if (col >= 0 && col < inWidth_ && row >= 0 && row < inHeight_) {
            if constexpr (kIdentity) {
                e[0] = int32_t(col * 1024);
                e[1] = int32_t(row * 1024);
                return;
            }
            const int32_t* src = in_ + inStride_ * size_t(row) + 2 * size_t(col);
            if (checkSentinel_ && IsInSentinel(src)) {
                NoSource(j, i);
            } else {
                e[0] = src[0];
                e[1] = src[1];
                NoteSentinel(e);
            }
        } else {
            e[0] = Saturate(col * 1024);
            e[1] = Saturate(row * 1024);
            NoteSentinel(e);
        }
    }

    void NoSource(int j, int i) {
        int32_t* e = out_ + outStride_ * size_t(i) + 2 * size_t(j);
        e[0] = outSentinel_.first;
        e[1] = outSentinel_.second;
        wroteSentinel_.store(true, std::memory_order_relaxed);
    }

private:
    bool IsInSentinel(const int32_t* e) const { return e[0] == inSentinel_.first && e[1] == inSentinel_.second; }
    // An entry copied or cut to a whole pixel can equal the new grid's sentinel by chance.
    void NoteSentinel(const int32_t* e) {
        if (e[0] == outSentinel_.first && e[1] == outSentinel_.second) wroteSentinel_.store(true, std::memory_order_relaxed);
    }

    const int32_t* in_;
    int inWidth_, inHeight_;
    size_t inStride_;
    int32_t* out_;
    size_t outStride_;
    int outWidth_, outHeight_;
    bool checkSentinel_;
    std::pair<int32_t, int32_t> inSentinel_, outSentinel_;
    std::atomic<bool> wroteSentinel_{false};
};

// Bilinear reading of a 24-bit image at a 10-bit position. The last column and row are sampled too
// (their missing neighbour repeats them), so an identity warp reproduces the whole image and agrees
// with the rectangle WarpBounds reports. With `blackBorder`, the source's outermost pixels read as
// black, which fades the picture out at its edge without touching the caller's image.
class ImageSampler {
public:
    ImageSampler(const HDIB& source, bool blackBorder)
        : t_(ProductTable()), w_(DibWidth(source)), h_(DibHeight(source)),
          stride_(DibRowBytes(w_, 24)), bits_(DibBits(source)), blackBorder_(blackBorder) {}

    // False when the position has no source (the output keeps its background).
    bool Sample(int64_t x, int64_t y, uint8_t* out) const {
        if (x < 0 || y < 0) return false;
        const int64_t col = x >> 10;
        const int64_t row = y >> 10;
        if (col >= w_ || row >= h_) return false;
        const size_t fx = size_t(x >> 2) & 255;
        const size_t fy = size_t(y & 1023) / 4;
        const uint8_t *p00, *p10, *p01, *p11;
        if (col >= 1 && col + 1 <= w_ - 2 && row >= 1 && row + 1 <= h_ - 2) {
            // All four pixels inside the border: the common case.
            p00 = bits_ + stride_ * size_t(row) + 3 * size_t(col);
            p10 = p00 + 3;
            p01 = p00 + stride_;
            p11 = p01 + 3;
        } else {
            const int col1 = int(std::min<int64_t>(col + 1, w_ - 1));
            const int row1 = int(std::min<int64_t>(row + 1, h_ - 1));
            p00 = Pixel(int(col), int(row));
            p10 = Pixel(col1, int(row));
            p01 = Pixel(int(col), row1);
            p11 = Pixel(col1, row1);
        }
        const uint8_t* t = t_;
        for (int c = 0; c < 3; ++c) {
            const uint8_t lower = uint8_t(t[p10[c] * 256 + fx] + t[p00[c] * 256 + 255 - fx]);
            const uint8_t upper = uint8_t(t[p11[c] * 256 + fx] + t[p01[c] * 256 + 255 - fx]);
            out[c] = uint8_t(t[lower * 256 + 255 - fy] + t[upper * 256 + fy]);
        }
        return true;
    }

private:
    const uint8_t* Pixel(int col, int row) const {
        static const uint8_t kBlack[3] = {0, 0, 0};
        if (blackBorder_ && (col == 0 || row == 0 || col == w_ - 1 || row == h_ - 1)) return kBlack;
        return bits_ + stride_ * size_t(row) + 3 * size_t(col);
    }

    const uint8_t* t_;
    int w_, h_;
    size_t stride_;
    const uint8_t* bits_;
    bool blackBorder_;
};

// Writes warped pixels straight into a new image.
class ImageSink {
public:
    ImageSink(const HDIB& source, HDIB& out, bool blackBorder) : sampler_(source, blackBorder), out_(out) {}
    int Width() const { return DibWidth(out_); }
    int Height() const { return DibHeight(out_); }
    void Put(int j, int i, int64_t X, int xBits, int64_t Y, int yBits) {
        sampler_.Sample(X >> (xBits - 10), Y >> (yBits - 10), DibRow(out_, i) + 3 * size_t(j));
    }
    void NoSource(int, int) {}

private:
    ImageSampler sampler_;
    HDIB& out_;
};

// ---- The mappings, shared by the grid warps and the image warps ----

template <class Sink>
void RunRotate(Sink& sink, int wg, int hg, int angle) {
    const double theta = angle * kTenthToRadian;
    const int64_t si = Trunc(1024 * std::sin(theta));
    const int64_t ci = Trunc(1024 * std::cos(theta));
    const int wo = sink.Width();
    const int ho = sink.Height();
    ParallelRows(ho, wo, [&](int i0, int i1) {
        BandProgress progress(i0, i1);
        for (int i = i0; i < i1; ++i) {
            int64_t x = 1024 * int64_t(wg / 2) + ci * (0 - wo / 2) - si * (i - ho / 2);
            int64_t y = 1024 * int64_t(hg / 2) + si * (0 - wo / 2) + ci * (i - ho / 2);
            for (int j = 0; j < wo; ++j, x += ci, y += si) sink.Put(j, i, x, 10, y, 10);
            progress.Done(i - i0);
        }
    });
}

template <class Sink>
void RunBarrel(Sink& sink, int wg, int hg, int value) {
    // Values come from files too: beyond +-900 the normalisation can reach zero.
    const int a = std::clamp(value, -900, 900);
    const double cx = (wg - 1) / 2.0;
    const double cy = (hg - 1) / 2.0;
    const double m = std::min(cx, cy);
    const double r2 = cx * cx + cy * cy;
    const double k = a / 3000.0;
    const double norm = r2 == 0 ? 1 : a >= 0 ? 1 - k * m * m / r2 : 1 - k;  // r2 = 0: one pixel
    // Reciprocals instead of two divisions per entry: positions move by far less than the 1/1024
    // pixel the grid can hold.
    const double kOverR2 = r2 > 0 ? k / r2 : 0;
    const double invNorm = 1 / norm;
    ParallelRows(hg, wg, [&](int i0, int i1) {
        BandProgress progress(i0, i1);
        for (int i = i0; i < i1; ++i) {
            const double dy = i - cy;
            const double dy2 = dy * dy;
            for (int j = 0; j < wg; ++j) {
                const double dx = j - cx;
                // |f| stays below 2 for barrel values within +-900, so the casts cannot overflow.
                const double f = (1 - kOverR2 * (dx * dx + dy2)) * invNorm;
                sink.Put(j, i, int64_t(1024 * (cx + dx * f)), 10, int64_t(1024 * (cy + dy * f)), 10);
            }
            progress.Done(i - i0);
        }
    });
}

// Angles are limited to -89.9..89.9 degrees, and further so that the projection's pole stays well
// outside the picture (|sin| x tan(halfFov) <= 0.95); the angle of view to 1..89.9 degrees.
std::optional<PerspectiveProjection> MakeProjection(int angle, int halfFov, int along, int across) {
    if (along < 1 || across < 1) return std::nullopt;
    const double t = std::tan(std::clamp(halfFov, 10, 899) * kTenthToRadian);
    int a = std::clamp(angle, -899, 899);
    if (t > 0.95) {
        const int limit = int(std::asin(0.95 / t) / kTenthToRadian);
        a = std::clamp(a, -limit, limit);
    }
    return MakePerspectiveProjection(t, a, along, across);
}

// Vertical axis: columns move by the projection, each column's height changes linearly.
template <class Sink>
bool RunPerspectiveV(Sink& sink, int wg, int hg, int angle, bool reverse, int halfFov) {
    const int w = wg / 2;
    const int h = hg / 2;
    const auto p = MakeProjection(angle, halfFov, w, h);
    if (!p) return false;
    const int wo = sink.Width();
    const int ho = sink.Height();
    // Each column's source column, first row and row step, computed once; the grid is then written
    // row by row, which keeps the writes in order.
    struct Column {
        bool valid;
        int64_t x, y0, step;
    };
    std::vector<Column> columns(static_cast<size_t>(wo));
    for (int k = 0; k < wo; ++k) {
        Column& c = columns[size_t(k)];
        int64_t hh;
        if (!reverse) {
            const double a = k - w;
            const double denom = w + p->t * a * p->sn;
            c.valid = denom > 0;
            if (!c.valid) continue;
            c.x = Trunc(1024 * (w + w * a * p->cs / denom));
            hh = p->base - p->slope * c.x * 16 / 1024;
        } else {
            const double denom = w * p->cs + p->sn * p->t * (w - k);
            const int64_t gk = p->g0 - int64_t(k) * p->slope;
            c.valid = denom > 0 && gk > 0;
            if (!c.valid) continue;
            c.x = 1024 * Trunc(w + w * double(k - w) / denom);
            hh = (int64_t(h) * h << 24) / gk;
        }
        c.step = 2 * hh / ho;
        c.y0 = 16384 * int64_t(h) - hh;
    }
    ParallelRows(ho, wo, [&](int i0, int i1) {
        BandProgress progress(i0, i1);
        for (int i = i0; i < i1; ++i) {
            for (int k = 0; k < wo; ++k) {
                const Column& c = columns[size_t(k)];
                if (c.valid) sink.Put(k, i, c.x, 10, c.y0 + i * c.step, 14);
                else sink.NoSource(k, i);
            }
            progress.Done(i - i0);
        }
    });
    return true;
}

// Output size of the horizontal perspective: taller by the canvas growth, or wider in reverse.
std::pair<int, int> PerspectiveHSize(int wo, int ho, const WarpSettings& s) {
    const int growth = std::clamp(s.canvasGrowth, 0, 20);
    if (s.reversePerspective) return {int(int64_t(wo) * (10 + growth) / 10), ho};
    return {wo, int(int64_t(ho) * (10 + growth) / 10)};
}

// Horizontal axis: rows move by the projection, each row's width changes linearly, and every row
// is shifted sideways by shift/256 pixel per row. The sink has the grown size.
template <class Sink>
bool RunPerspectiveH(Sink& sink, int wg, int hg, int angle, int wo, int ho, int shift, const WarpSettings& s) {
    const int w = wg / 2;
    const int h = hg / 2;
    const bool reverse = s.reversePerspective;
    const int outW = sink.Width();
    const int outH = sink.Height();
    const int64_t sh = shift;
    if (angle == 0) {
        // No turn: the canvas only grows, and the rows are placed exactly (the projection's
        // truncations would otherwise shift the picture by a column).
        const int64_t step = int64_t(wg) * 16384 / wo;
        const int extra = reverse ? outW - wo : (outH - ho) / 2;
        ParallelRows(outH, outW, [&](int r0, int r1) {
            BandProgress progress(r0, r1);
            for (int r = r0; r < r1; ++r) {
                const int64_t y = 1024 * int64_t(reverse ? r : r - extra);
                int64_t x = reverse ? 64 * sh * r - extra * step / 2 : sh * (y >> 4);
                for (int q = 0; q < outW; ++q, x += step) sink.Put(q, r, x, 14, y, 10);
                progress.Done(r - r0);
            }
        });
        return true;
    }
    const auto p = MakeProjection(angle, s.halfFov, h, w);
    if (!p) return false;
    const int extra = reverse ? outW - wo : (outH - ho) / 2;
    ParallelRows(outH, outW, [&](int r0, int r1) {
        BandProgress progress(r0, r1);
        for (int r = r0; r < r1; ++r) {
            int64_t y, hw, x;
            int64_t step;
            if (!reverse) {
                const double pr = r - extra - h;
                const double denom = h + p->t * pr * p->sn;
                if (denom <= 0) {
                    for (int q = 0; q < outW; ++q) sink.NoSource(q, r);
                    continue;
                }
                y = Trunc(1024 * (h + h * pr * p->cs / denom));
                hw = p->base - p->slope * y * 16 / 1024;
                step = 2 * hw / wo;
                x = 16384 * int64_t(w) + sh * (y >> 4) - hw;
            } else {
                const double denom = h * p->cs + p->sn * p->t * (h - r);
                const int64_t gr = p->g0 - int64_t(r) * p->slope;
                if (denom <= 0 || gr <= 0) {
                    for (int q = 0; q < outW; ++q) sink.NoSource(q, r);
                    continue;
                }
                y = 1024 * Trunc(h + h * double(r - h) / denom);
                hw = (int64_t(w) * w << 24) / gr;
                step = 2 * hw / wo;
                x = 16384 * int64_t(w) + 64 * sh * r - extra * step / 2 - hw;
            }
            for (int q = 0; q < outW; ++q, x += step) sink.Put(q, r, x, 14, y, 10);
            progress.Done(r - r0);
        }
    });
    return true;
}

// Output size of a warp: 0 x 0 means the input's size.
std::pair<int, int> OutputSize(int wo, int ho, int w, int h) {
    if (wo == 0 && ho == 0) return {w, h};
    return {wo, ho};
}

bool ValidSize(int w, int h) { return w >= 1 && h >= 1 && w <= kDibMaxSide && h <= kDibMaxSide; }

template <class Run>
WarpGrid GridWarp(const GridRef& in, int wo, int ho, Run run) {
    if (!in.Valid() || !ValidSize(wo, ho)) return {};
    WarpGrid out = WarpGridCreate(wo, ho);
    if (!out) return {};
    auto go = [&](auto& sink) {
        if (!run(sink)) return false;
        out.SetMayHoldSentinel(sink.WroteSentinel());
        return true;
    };
    bool ok;
    if (in.grid) {
        GridSink<false> sink(in, out);
        ok = go(sink);
    } else {
        GridSink<true> sink(in, out);
        ok = go(sink);
    }
    if (!ok) return {};
    return out;
}

// Image warps: a new image of the output size with its background, then the mapping.
template <class Run>
HDIB ImageWarp(const HDIB& source, int wo, int ho, bool wallpaper, bool blackBorder, const WarpSettings* s,
               Run run) {
    if (DibBitCount(source) != 24 || !ValidSize(wo, ho)) return {};
    HDIB out = DibCreate(wo, ho, 24);
    if (!out) return {};
    if (wallpaper && s) ImageFillBackground(out, *s);
    ImageSink sink(source, out, blackBorder);
    if (!run(sink)) return {};
    return out;
}

// The chain and its shortcuts, for grids and for images alike.
template <class T, class In, class Ops>
T ComposeChain(const In& input, int barrel, int rotation, int pv, int ph, int oph, int wo, int ho, int shift,
               const WarpSettings& s, const Ops& ops) {
    const bool growth = s.canvasGrowth != 0;
    const bool rest = rotation != 0 || pv != 0 || ph != 0 || oph != 0;
    if (barrel != 0 && !rest) return ops.Barrel(input, barrel);
    if (barrel == 0) {
        if (!rest || (pv == 0 && ph == 0 && oph == 0)) return ops.Rotate(input, rotation, wo, ho);
        if (rotation == 0 && pv != 0 && ph == 0 && oph == 0) return ops.PerspectiveV(input, pv, wo, ho);
        if (rotation == 0 && pv == 0 && ph != 0) return ops.PerspectiveH(input, ph, wo, ho, shift);
    }
    T current;
    if (barrel != 0) {
        current = ops.Barrel(input, barrel);
        if (current) current = ops.Rotate(current, rotation, wo, ho);
    } else {
        current = ops.Rotate(input, rotation, wo, ho);
    }
    if (current && pv != 0) current = ops.PerspectiveV(current, pv, wo, ho);
    if (current && (ph != 0 || oph != 0 || growth)) current = ops.PerspectiveH(current, ph, wo, ho, shift);
    return current;
}

}  // namespace

WarpGrid WarpGridCreate(int width, int height) {
    if (!ValidSize(width, height)) return {};
    WarpGrid grid;
    grid.block_ = HDIB::Allocate(size_t(width) * size_t(height) * 8, 0);
    if (!grid.block_) return {};
    grid.width_ = width;
    grid.height_ = height;
    grid.entries_ = reinterpret_cast<int32_t*>(grid.block_.Data());
    return grid;
}

void WarpGridIdentity(WarpGrid& grid) {
    grid.SetMayHoldSentinel(false);
    ParallelRows(grid.Height(), grid.Width(), [&](int i0, int i1) {
        for (int i = i0; i < i1; ++i) {
            int32_t* e = grid.Row(i);
            for (int j = 0; j < grid.Width(); ++j) {
                e[2 * j] = j * 1024;
                e[2 * j + 1] = i * 1024;
            }
        }
    });
}

namespace {

WarpGrid RotateGrid(const GridRef& in, int angle, int outWidth, int outHeight) {
    // Plain ints, not a structured binding: lambdas below capture them.
    const int wo = OutputSize(outWidth, outHeight, in.width, in.height).first;
    const int ho = OutputSize(outWidth, outHeight, in.width, in.height).second;
    return GridWarp(in, wo, ho, [&](auto& sink) {
        RunRotate(sink, in.width, in.height, angle);
        return true;
    });
}

WarpGrid BarrelGrid(const GridRef& in, int value) {
    return GridWarp(in, in.width, in.height, [&](auto& sink) {
        RunBarrel(sink, in.width, in.height, value);
        return true;
    });
}

WarpGrid PerspectiveVGrid(const GridRef& in, int angle, int outWidth, int outHeight, const WarpSettings& s) {
    // Plain ints, not a structured binding: lambdas below capture them.
    const int wo = OutputSize(outWidth, outHeight, in.width, in.height).first;
    const int ho = OutputSize(outWidth, outHeight, in.width, in.height).second;
    return GridWarp(in, wo, ho, [&](auto& sink) {
        return RunPerspectiveV(sink, in.width, in.height, angle, s.reversePerspective, s.halfFov);
    });
}

WarpGrid PerspectiveHGrid(const GridRef& in, int angle, int outWidth, int outHeight, int shift,
                          const WarpSettings& s) {
    // Plain ints, not a structured binding: lambdas below capture them.
    const int wo = OutputSize(outWidth, outHeight, in.width, in.height).first;
    const int ho = OutputSize(outWidth, outHeight, in.width, in.height).second;
    if (!ValidSize(wo, ho)) return {};
    const auto grown = PerspectiveHSize(wo, ho, s);
    return GridWarp(in, grown.first, grown.second, [&](auto& sink) {
        return RunPerspectiveH(sink, in.width, in.height, angle, wo, ho, shift, s);
    });
}

WarpGrid ScaleGrid(const GridRef& in, int width, int height) {
    return GridWarp(in, width, height, [&](auto& sink) {
        const int64_t stepX = int64_t(in.width) * 16384 / width;
        const int64_t stepY = int64_t(in.height) * 16384 / height;
        ParallelRows(height, width, [&](int i0, int i1) {
            BandProgress progress(i0, i1);
            for (int i = i0; i < i1; ++i) {
                for (int j = 0; j < width; ++j) sink.Put(j, i, j * stepX, 14, i * stepY, 14);
                progress.Done(i - i0);
            }
        });
        return true;
    });
}

struct GridOps {
    const WarpSettings& s;
    WarpGrid Barrel(const GridRef& g, int v) const { return BarrelGrid(g, v); }
    WarpGrid Rotate(const GridRef& g, int a, int wo, int ho) const { return RotateGrid(g, a, wo, ho); }
    WarpGrid PerspectiveV(const GridRef& g, int a, int wo, int ho) const { return PerspectiveVGrid(g, a, wo, ho, s); }
    WarpGrid PerspectiveH(const GridRef& g, int a, int wo, int ho, int shift) const {
        return PerspectiveHGrid(g, a, wo, ho, shift, s);
    }
};

struct ImageOps {
    const WarpSettings& s;
    HDIB Barrel(const HDIB& i, int v) const { return ImageWarpBarrel(i, v); }
    HDIB Rotate(const HDIB& i, int a, int wo, int ho) const { return ImageWarpRotate(i, a, wo, ho, s); }
    HDIB PerspectiveV(const HDIB& i, int a, int wo, int ho) const { return ImageWarpPerspectiveV(i, a, wo, ho, s); }
    HDIB PerspectiveH(const HDIB& i, int a, int wo, int ho, int shift) const {
        return ImageWarpPerspectiveH(i, a, wo, ho, shift, s);
    }
};

}  // namespace

WarpGrid WarpRotate(const WarpGrid& grid, int angle, int outWidth, int outHeight) {
    return RotateGrid(grid, angle, outWidth, outHeight);
}

WarpGrid WarpBarrel(const WarpGrid& grid, int value) { return BarrelGrid(grid, value); }

WarpGrid WarpPerspectiveV(const WarpGrid& grid, int angle, int outWidth, int outHeight, const WarpSettings& s) {
    return PerspectiveVGrid(grid, angle, outWidth, outHeight, s);
}

WarpGrid WarpPerspectiveH(const WarpGrid& grid, int angle, int outWidth, int outHeight, int shift,
                          const WarpSettings& s) {
    return PerspectiveHGrid(grid, angle, outWidth, outHeight, shift, s);
}

WarpGrid WarpCompose(const WarpGrid& grid, int barrel, int rotation, int perspectiveV, int perspectiveH,
                     int otherPerspectiveH, int outWidth, int outHeight, int shift, const WarpSettings& s) {
    return ComposeChain<WarpGrid>(GridRef(grid), barrel, rotation, perspectiveV, perspectiveH, otherPerspectiveH,
                                  outWidth, outHeight, shift, s, GridOps{s});
}

WarpGrid WarpComposeFromIdentity(int width, int height, int barrel, int rotation, int perspectiveV,
                                 int perspectiveH, int otherPerspectiveH, int outWidth, int outHeight, int shift,
                                 const WarpSettings& s) {
    if (!ValidSize(width, height)) return {};
    return ComposeChain<WarpGrid>(GridRef(width, height), barrel, rotation, perspectiveV, perspectiveH,
                                  otherPerspectiveH, outWidth, outHeight, shift, s, GridOps{s});
}

WarpGrid WarpScaleFromIdentity(int width, int height, int newWidth, int newHeight) {
    if (!ValidSize(width, height)) return {};
    return ScaleGrid(GridRef(width, height), newWidth, newHeight);
}

WarpGrid WarpScale(const WarpGrid& grid, int width, int height) { return ScaleGrid(grid, width, height); }

WarpGrid WarpPad(const WarpGrid& grid, int width, int height) {
    if (!grid || width < grid.Width() || height < grid.Height()) return {};
    WarpGrid out = WarpGridCreate(width, height);
    if (!out) return {};
    const auto sentinel = WarpSentinel(width, height);
    const int top = (height - grid.Height()) / 2;
    const int left = (width - grid.Width()) / 2;
    ParallelRows(height, width, [&](int i0, int i1) {
        for (int i = i0; i < i1; ++i) {
            int32_t* e = out.Row(i);
            for (int j = 0; j < width; ++j) {
                e[2 * j] = sentinel.first;
                e[2 * j + 1] = sentinel.second;
            }
            if (i < top || i >= top + grid.Height()) continue;
            const int32_t* src = grid.Row(i - top);
            int32_t* dst = e + 2 * size_t(left);
            std::copy_n(src, 2 * size_t(grid.Width()), dst);
            if (!grid.MayHoldSentinel()) continue;
            // The old grid's own no-source entries become the new grid's.
            const auto old = WarpSentinel(grid.Width(), grid.Height());
            for (int j = 0; j < grid.Width(); ++j)
                if (dst[2 * j] == old.first && dst[2 * j + 1] == old.second) {
                    dst[2 * j] = sentinel.first;
                    dst[2 * j + 1] = sentinel.second;
                }
        }
    });
    out.SetMayHoldSentinel(width > grid.Width() || height > grid.Height() || grid.MayHoldSentinel());
    return out;
}

HDIB WarpApply(const WarpGrid& grid, const HDIB& source, const WarpSettings& s) {
    if (!grid || DibBitCount(source) != 24) return {};
    HDIB out = DibCreate(grid.Width(), grid.Height(), 24);
    if (!out) return {};
    if (!s.batchRunning) ImageFillBackground(out, s);
    const ImageSampler sampler(source, false);
    ParallelRows(grid.Height(), grid.Width(), [&](int i0, int i1) {
        BandProgress progress(i0, i1);
        for (int i = i0; i < i1; ++i) {
            const int32_t* e = grid.Row(i);
            uint8_t* row = DibRow(out, i);
            for (int j = 0; j < grid.Width(); ++j) sampler.Sample(e[2 * j], e[2 * j + 1], row + 3 * j);
            progress.Done(i - i0);
        }
    });
    return out;
}

WarpRect WarpBounds(const WarpGrid& grid, const HDIB& source) {
    const int wg = grid.Width();
    const int hg = grid.Height();
    if (!grid || !source) return {};
    const int64_t ws = DibWidth(source);
    const int64_t hs = DibHeight(source);
    auto xInside = [&](const int32_t* e) { return e[0] >= 0 && (e[0] >> 10) < ws; };
    auto yInside = [&](const int32_t* e) { return e[1] >= 0 && (e[1] >> 10) < hs; };
    auto entry = [&](int j, int i) { return grid.Row(i) + 2 * size_t(j); };
    auto inside = [&](int j, int i) { return xInside(entry(j, i)) && yInside(entry(j, i)); };

    struct Rect {
        int left, right, lower, upper;
    };
    auto centred = [&](int p) {
        const int cw = int(int64_t(wg) * p / 100);
        const int ch = int(int64_t(hg) * p / 100);
        Rect r;
        r.left = (wg - cw) / 2;
        r.right = std::min(r.left + cw, wg - 1);
        r.lower = (hg - ch) / 2;
        r.upper = std::min(r.lower + ch, hg - 1);
        return r;
    };
    auto edgesInside = [&](const Rect& r) {
        for (int j = r.left; j < r.right; ++j)
            if (!inside(j, r.lower) || !inside(j, r.upper)) return false;
        for (int i = r.lower; i < r.upper; ++i)
            if (!inside(r.left, i) || !inside(r.right, i)) return false;
        return true;
    };

    int e = 99;
    for (int p = 50; p <= 99; ++p) {
        if (!edgesInside(centred(p))) {
            e = p - 1;
            break;
        }
    }
    Rect r = centred(e);
    // Grow side by side until each side meets a position without a source or the grid's edge. A side
    // steps back at most once for x and once for y per round, so a slanted edge cannot push it past
    // the opposite side.
    bool stopLeft = false, stopRight = false, stopLower = false, stopUpper = false;
    for (int round = 0; round < wg + hg + 4 && !(stopLeft && stopRight && stopLower && stopUpper); ++round) {
        if (!stopLeft && --r.left < 0) r.left = 0, stopLeft = true;
        if (!stopRight && ++r.right > wg - 1) r.right = wg - 1, stopRight = true;
        if (!stopLower && --r.lower < 0) r.lower = 0, stopLower = true;
        if (!stopUpper && ++r.upper > hg - 1) r.upper = hg - 1, stopUpper = true;
        auto checkRow = [&](int i, int& side, bool& stop, int inward) {
            bool xOut = false, yOut = false;
            for (int j = r.left; j < r.right; ++j) {
                xOut |= !xInside(entry(j, i));
                yOut |= !yInside(entry(j, i));
            }
            side += inward * (int(xOut) + int(yOut));
            stop |= xOut || yOut;
        };
        auto checkColumn = [&](int j, int& side, bool& stop, int inward) {
            bool xOut = false, yOut = false;
            for (int i = r.lower; i < r.upper; ++i) {
                xOut |= !xInside(entry(j, i));
                yOut |= !yInside(entry(j, i));
            }
            side += inward * (int(xOut) + int(yOut));
            stop |= xOut || yOut;
        };
        checkRow(r.lower, r.lower, stopLower, +1);
        checkRow(r.upper, r.upper, stopUpper, -1);
        checkColumn(r.left, r.left, stopLeft, +1);
        checkColumn(r.right, r.right, stopRight, -1);
        if (r.left > r.right) r.left = r.right = (r.left + r.right) / 2;
        if (r.lower > r.upper) r.lower = r.upper = (r.lower + r.upper) / 2;
    }
    return WarpRect{r.left, hg - 1 - r.upper, r.right, hg - 1 - r.lower};
}

std::pair<int32_t, int32_t> PointRotate(const HDIB& image, int angle, int x, int y, int size) {
    const double theta = angle * kTenthToRadian;
    const double sn = std::sin(theta), cs = std::cos(theta);
    const double m = (1000 + size) / 1000.0;
    const int hw = DibWidth(image) / 2;
    const int hh = DibHeight(image) / 2;
    return {Saturate(Trunc(m * (cs * (x - hw) - sn * (y - hh)) + hw)),
            Saturate(Trunc(m * (cs * (y - hh) + sn * (x - hw)) + hh))};
}

bool ImageFillBackground(HDIB& image, const WarpSettings& s) {
    if (DibBitCount(image) != 24 || s.wallpaperFolder.empty()) return false;
    std::string found;
    for (const char* name : {"wall.gif", "wall.png", "wall.jpg"}) {
        const std::filesystem::path path = std::filesystem::path(s.wallpaperFolder) / name;
        std::error_code ec;
        if (std::filesystem::exists(path, ec) && !std::filesystem::is_directory(path, ec)) {
            found = path.string();
            break;
        }
    }
    if (found.empty()) return false;
    const HDIB wall = s.loadImage ? s.loadImage(found) : HDIB();
    const int w = DibWidth(image), h = DibHeight(image);
    if (DibBitCount(wall) != 24) {
        std::fill_n(DibBits(image), DibRowBytes(w, 24) * size_t(h), uint8_t(0));
        return true;
    }
    // Tiled from the top-left corner: rows are stored bottom-up in both images.
    const int ww = DibWidth(wall), wh = DibHeight(wall);
    for (int y = 0; y < h; ++y) {
        const int top = h - 1 - y;
        const uint8_t* src = DibRow(wall, wh - 1 - top % wh);
        uint8_t* dst = DibRow(image, y);
        for (int x = 0; x < w; ++x) std::copy_n(src + 3 * (x % ww), 3, dst + 3 * x);
    }
    return true;
}

void ImageClearBorder(HDIB& image) {
    if (DibBitCount(image) != 24) return;
    const int w = DibWidth(image), h = DibHeight(image);
    std::fill_n(DibRow(image, 0), 3 * size_t(w), uint8_t(0));
    std::fill_n(DibRow(image, h - 1), 3 * size_t(w), uint8_t(0));
    for (int y = 0; y < h; ++y) {
        std::fill_n(DibRow(image, y), 3, uint8_t(0));
        std::fill_n(DibRow(image, y) + 3 * size_t(w - 1), 3, uint8_t(0));
    }
}

HDIB ImageWarpCompose(const HDIB& image, int barrel, int rotation, int perspectiveV, int perspectiveH,
                      int otherPerspectiveH, int outWidth, int outHeight, int shift, const WarpSettings& s) {
    return ComposeChain<HDIB>(image, barrel, rotation, perspectiveV, perspectiveH, otherPerspectiveH, outWidth,
                              outHeight, shift, s, ImageOps{s});
}

HDIB ImageWarpBarrel(const HDIB& image, int value) {
    const int w = DibWidth(image), h = DibHeight(image);
    return ImageWarp(image, w, h, false, false, nullptr, [&](ImageSink& sink) {
        RunBarrel(sink, w, h, value);
        return true;
    });
}

HDIB ImageWarpRotate(const HDIB& image, int angle, int outWidth, int outHeight, const WarpSettings& s) {
    const int w = DibWidth(image), h = DibHeight(image);
    const int wo = OutputSize(outWidth, outHeight, w, h).first;
    const int ho = OutputSize(outWidth, outHeight, w, h).second;
    return ImageWarp(image, wo, ho, true, true, &s, [&](ImageSink& sink) {
        RunRotate(sink, w, h, angle);
        return true;
    });
}

HDIB ImageWarpPerspectiveV(const HDIB& image, int angle, int outWidth, int outHeight, const WarpSettings& s) {
    const int w = DibWidth(image), h = DibHeight(image);
    const int wo = OutputSize(outWidth, outHeight, w, h).first;
    const int ho = OutputSize(outWidth, outHeight, w, h).second;
    return ImageWarp(image, wo, ho, true, true, &s, [&](ImageSink& sink) {
        return RunPerspectiveV(sink, w, h, angle, s.reversePerspective, s.halfFov);
    });
}

HDIB ImageWarpPerspectiveH(const HDIB& image, int angle, int outWidth, int outHeight, int shift,
                           const WarpSettings& s) {
    const int w = DibWidth(image), h = DibHeight(image);
    const int wo = OutputSize(outWidth, outHeight, w, h).first;
    const int ho = OutputSize(outWidth, outHeight, w, h).second;
    if (!ValidSize(wo, ho)) return {};
    const auto grown = PerspectiveHSize(wo, ho, s);
    return ImageWarp(image, grown.first, grown.second, true, true, &s, [&](ImageSink& sink) {
        return RunPerspectiveH(sink, w, h, angle, wo, ho, shift, s);
    });
}

std::optional<PerspectiveProjection> MakePerspectiveProjection(double t, int angle, int along, int across) {
    PerspectiveProjection p;
    const double theta = angle * kTenthToRadian;
    p.sn = std::sin(theta);
    p.cs = std::cos(theta);
    p.t = t;
    const int64_t si = Trunc(1024 * p.sn);
    const int64_t ci = Trunc(1024 * p.cs);
    const int64_t ti = Trunc(1024 * t);
    if (along < 1 || across < 0 || ti <= 0) return std::nullopt;
    const int64_t w = along;
    const int64_t f = w * (int64_t(1) << 20) / ti;
    const int64_t d1 = ti * (f - si * w) / 1024;
    const int64_t d2 = ti * (f + si * w) / 1024;
    if (d1 <= 0 || d2 <= 0) return std::nullopt;
    const int64_t e1 = 1024 * ci * w * w / d1;
    const int64_t e2 = 1024 * ci * w * w / d2;
    if (e1 + e2 <= 0) return std::nullopt;
    const int64_t h1 = (int64_t(1) << 20) * w * across / d1;
    const int64_t h2 = (int64_t(1) << 20) * w * across / d2;
    p.slope = 1024 * (h1 - h2) / (e1 + e2);
    p.g0 = h1 - (e1 - 1024 * w) * p.slope / 1024;
    p.base = 16 * p.g0;
    return p;
}

}  // namespace orv
