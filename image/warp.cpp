#include "image/warp.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <numbers>
#include <optional>
#include <tuple>
#include <type_traits>
#include <variant>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#define ORV_WARP_AVX2 1
#else
#define ORV_WARP_AVX2 0
#endif

#include "image/parallel.h"
#include "image/product_table.h"
#include "image/transform.h"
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

// A window on a grid in memory: the entries from column col0 and row row0 on, `stride` int32s a row.
// A whole grid is the window from (0, 0); a chain made in blocks keeps only what the next step reads.
// The offsets are 64-bit, as are GridSink's sizes: entries are written through int32_t pointers, and
// ints beside them would have to be read again after every write.
template <class Entry>
struct GridWindow {
    Entry* entries = nullptr;
    size_t stride = 0;
    int64_t col0 = 0;
    int64_t row0 = 0;
    Entry* At(int64_t col, int64_t row) const { return entries + stride * size_t(row - row0) + 2 * size_t(col - col0); }
};

#if ORV_WARP_AVX2
// GridSink's blend of n grid entries, four at a time: entry k reads the two entries at in[k] and the two
// `stride` int32s above, with weights fx[k] and fy[k] out of 256, and goes to out[k]. Each entry's x and
// y sit side by side in a 64-bit lane, as in the grid. Where all sixteen numbers of four entries lie in
// 0..2^23 - 1 (the positions inside pictures up to 8191 pixels a side), every difference blended stays
// below 2^23, so the 32-bit products are exact and the results are those of the scalar blend; such
// entries are never the sentinel, which is negative, and neither is what they blend to. Other groups
// of four, and the last n % 4 entries, are left to `scalar(k)`.
//
// The batch is long so that the weights, written one by one just before, are read back from the cache
// rather than from stores still in flight, which a wide load cannot take.
template <class Scalar>
[[gnu::target("avx2")]] void BlendBatch(int n, int32_t* const out[], const int32_t* const in[], size_t stride,
                                        const int32_t fx[], const int32_t fy[], Scalar scalar) {
    const __m256i outside = _mm256_set1_epi32(int32_t(0xFF800000u));
    const __m256i pairs = _mm256_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3);
    int k = 0;
    for (; k + 4 <= n; k += 4) {
        auto entry = [&](int m, size_t offset) {
            long long v;
            std::memcpy(&v, in[k + m] + offset, 8);
            return v;
        };
        const __m256i e00 = _mm256_setr_epi64x(entry(0, 0), entry(1, 0), entry(2, 0), entry(3, 0));
        const __m256i e10 = _mm256_setr_epi64x(entry(0, 2), entry(1, 2), entry(2, 2), entry(3, 2));
        const __m256i e01 =
            _mm256_setr_epi64x(entry(0, stride), entry(1, stride), entry(2, stride), entry(3, stride));
        const __m256i e11 = _mm256_setr_epi64x(entry(0, stride + 2), entry(1, stride + 2), entry(2, stride + 2),
                                               entry(3, stride + 2));
        const __m256i all = _mm256_or_si256(_mm256_or_si256(e00, e10), _mm256_or_si256(e01, e11));
        if (!_mm256_testz_si256(all, outside)) {
            for (int m = 0; m < 4; ++m) scalar(k + m);
            continue;
        }
        const __m256i wx = _mm256_permutevar8x32_epi32(
            _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(fx + k))), pairs);
        const __m256i wy = _mm256_permutevar8x32_epi32(
            _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(fy + k))), pairs);
        const __m256i lower =
            _mm256_add_epi32(e00, _mm256_srai_epi32(_mm256_mullo_epi32(wx, _mm256_sub_epi32(e10, e00)), 8));
        const __m256i upper =
            _mm256_add_epi32(e01, _mm256_srai_epi32(_mm256_mullo_epi32(wx, _mm256_sub_epi32(e11, e01)), 8));
        const __m256i result =
            _mm256_add_epi32(lower, _mm256_srai_epi32(_mm256_mullo_epi32(wy, _mm256_sub_epi32(upper, lower)), 8));
        const __m128i low = _mm256_castsi256_si128(result);
        const __m128i high = _mm256_extracti128_si256(result, 1);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out[k]), low);
        _mm_storeh_pd(reinterpret_cast<double*>(out[k + 1]), _mm_castsi128_pd(low));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out[k + 2]), high);
        _mm_storeh_pd(reinterpret_cast<double*>(out[k + 3]), _mm_castsi128_pd(high));
    }
    for (; k < n; ++k) scalar(k);
}

std::atomic<bool> gVectorKernels{true};

bool UseVectorKernels() {
    static const bool hasAvx2 = __builtin_cpu_supports("avx2");
    return hasAvx2 && gVectorKernels.load(std::memory_order_relaxed);
}
#endif

// Samples the grid a warp reads at a position with `xBits`/`yBits` fractional bits.
template <bool kIdentity>
class GridSink {
public:
    // `in` holds the entries of the inWidth x inHeight grid that the positions reach (nothing for the
    // identity); `out` takes those of the new outWidth x outHeight grid.
    GridSink(int inWidth, int inHeight, GridWindow<const int32_t> in, bool checkSentinel, int outWidth, int outHeight,
             GridWindow<int32_t> out)
        : in_(in), inWidth_(inWidth), inHeight_(inHeight), innerCols_(uint64_t(std::max(inWidth - 2, 0))),
          innerRows_(uint64_t(std::max(inHeight - 2, 0))), out_(out), outWidth_(outWidth), outHeight_(outHeight),
          checkSentinel_(!kIdentity && checkSentinel), inSentinelX_(WarpSentinel(inWidth, inHeight).first),
          inSentinelY_(WarpSentinel(inWidth, inHeight).second), outSentinelX_(WarpSentinel(outWidth, outHeight).first),
          outSentinelY_(WarpSentinel(outWidth, outHeight).second) {}

    int Width() const { return int(outWidth_); }
    int Height() const { return int(outHeight_); }
    // Whether the new grid may hold no-source sentinels.
    bool WroteSentinel() const { return wroteSentinel_; }
    // Whether an entry blended from four others came out equal to the sentinel by chance. WroteSentinel()
    // leaves such entries out, so whether the next step tests for it depends on the rest of the grid.
    bool BlendedSentinel() const { return blendedSentinel_; }

    // Inlined into each map's row loop, where the fractional bits are constants.
    [[gnu::always_inline]] void Put(int j, int i, int64_t X, int xBits, int64_t Y, int yBits) {
        int32_t* e = out_.At(j, i);
        const int64_t col = X >> xBits;
        const int64_t row = Y >> yBits;
        // Unsigned comparisons: a column or row below the range wraps to beyond it.
        if (uint64_t(col - 1) < innerCols_ && uint64_t(row - 1) < innerRows_) {
            const int64_t fx = (X >> (xBits - 8)) & 255;
            const int64_t fy = (Y >> (yBits - 8)) & 255;
            if constexpr (kIdentity) {
                // Interpolating (col, row) x 1024 and its neighbours gives this exactly.
                e[0] = int32_t(col * 1024 + 4 * fx);
                e[1] = int32_t(row * 1024 + 4 * fy);
                return;
            }
            const int32_t* e0 = in_.At(col, row);
#if ORV_WARP_AVX2
            if (vector_) {
                // A batch at a time; Flush() blends those left over.
                waitingOut_[waiting_] = e;
                waitingIn_[waiting_] = e0;
                waitingFx_[waiting_] = int32_t(fx);
                waitingFy_[waiting_] = int32_t(fy);
                if (++waiting_ == kBatch) Flush();
                return;
            }
#endif
            BlendEntry(e, e0, fx, fy);
        } else if (uint64_t(col) < uint64_t(inWidth_) && uint64_t(row) < uint64_t(inHeight_)) {
            if constexpr (kIdentity) {
                e[0] = int32_t(col * 1024);
                e[1] = int32_t(row * 1024);
                return;
            }
            const int32_t* src = in_.At(col, row);
            if (checkSentinel_ && IsInSentinel(src[0], src[1])) {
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

    void NoSource(int j, int i) { NoSourceAt(out_.At(j, i)); }

#if ORV_WARP_AVX2
    // Put() of the identity for columns j..j+3 of row i, positions X and Y with 10 fractional bits in
    // 32-bit lanes. When all four lie inside the border, Put() would store each coordinate with its
    // last two bits cleared; otherwise the four go through Put().
    void PutFourIdentity(int j, int i, __m128i X, __m128i Y) requires kIdentity {
        const __m128i one = _mm_set1_epi32(1);
        const __m128i col = _mm_srai_epi32(X, 10);
        const __m128i row = _mm_srai_epi32(Y, 10);
        // 1 <= col <= innerCols_ and 1 <= row <= innerRows_; the limits are below 2^16.
        const __m128i outside = _mm_or_si128(
            _mm_or_si128(_mm_cmplt_epi32(col, one), _mm_cmpgt_epi32(col, _mm_set1_epi32(int32_t(innerCols_)))),
            _mm_or_si128(_mm_cmplt_epi32(row, one), _mm_cmpgt_epi32(row, _mm_set1_epi32(int32_t(innerRows_)))));
        if (_mm_movemask_epi8(outside) != 0) {
            alignas(16) int32_t x[4], y[4];
            _mm_store_si128(reinterpret_cast<__m128i*>(x), X);
            _mm_store_si128(reinterpret_cast<__m128i*>(y), Y);
            for (int k = 0; k < 4; ++k) Put(j + k, i, x[k], 10, y[k], 10);
            return;
        }
        const __m128i keep = _mm_set1_epi32(~3);
        const __m128i x = _mm_and_si128(X, keep);
        const __m128i y = _mm_and_si128(Y, keep);
        int32_t* e = out_.At(j, i);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(e), _mm_unpacklo_epi32(x, y));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(e + 4), _mm_unpackhi_epi32(x, y));
    }
#endif

    // Writes the entries still waiting to be blended: call after the last Put().
    void Flush() {
#if ORV_WARP_AVX2
        BlendBatch(waiting_, waitingOut_, waitingIn_, in_.stride, waitingFx_, waitingFy_,
                   [this](int k) { BlendEntry(waitingOut_[k], waitingIn_[k], waitingFx_[k], waitingFy_[k]); });
        waiting_ = 0;
#endif
    }

private:
    void NoSourceAt(int32_t* e) {
        e[0] = int32_t(outSentinelX_);
        e[1] = int32_t(outSentinelY_);
        wroteSentinel_ = true;
    }

    // The entry at e blended from the four at e0 and above it.
    void BlendEntry(int32_t* e, const int32_t* e0, int64_t fx, int64_t fy) {
        // All eight numbers first: the entry written below could otherwise be one of them.
        const int32_t* e1 = e0 + in_.stride;
        const int64_t x00 = e0[0], y00 = e0[1], x10 = e0[2], y10 = e0[3];
        const int64_t x01 = e1[0], y01 = e1[1], x11 = e1[2], y11 = e1[3];
        // A padded grid's no-source entries must not be blended with real ones: the mixture
        // would land inside the picture and show pixels from elsewhere along the seam.
        if (checkSentinel_ && (IsInSentinel(x00, y00) || IsInSentinel(x10, y10) || IsInSentinel(x01, y01) ||
                               IsInSentinel(x11, y11))) {
            NoSourceAt(e);
            return;
        }
        const int32_t x = Saturate(Blend(x00, x10, x01, x11, fx, fy));
        const int32_t y = Saturate(Blend(y00, y10, y01, y11, fx, fy));
        e[0] = x;
        e[1] = y;
        if (x == outSentinelX_ && y == outSentinelY_) blendedSentinel_ = true;
    }

#if ORV_WARP_AVX2
    static constexpr int kBatch = 64;
    bool vector_ = !kIdentity && UseVectorKernels();
    int waiting_ = 0;
    int32_t* waitingOut_[kBatch];
    const int32_t* waitingIn_[kBatch];
    int32_t waitingFx_[kBatch], waitingFy_[kBatch];
#endif

    bool IsInSentinel(int64_t x, int64_t y) const { return x == inSentinelX_ && y == inSentinelY_; }
    // The bilinear blend of four entries' coordinate with weights fx and fy out of 256: ((256 - f)a +
    // fb) >> 8 computed as a + (f(b - a) >> 8), the same with one product less. 64 bits: entries
    // reach 65535 x 1024 and their differences twice that.
    static int64_t Blend(int64_t e00, int64_t e10, int64_t e01, int64_t e11, int64_t fx, int64_t fy) {
        const int64_t lower = e00 + ((fx * (e10 - e00)) >> 8);
        const int64_t upper = e01 + ((fx * (e11 - e01)) >> 8);
        return lower + ((fy * (upper - lower)) >> 8);
    }
    // An entry copied or cut to a whole pixel can equal the new grid's sentinel by chance.
    void NoteSentinel(const int32_t* e) {
        if (e[0] == outSentinelX_ && e[1] == outSentinelY_) wroteSentinel_ = true;
    }

    GridWindow<const int32_t> in_;
    int64_t inWidth_, inHeight_;
    uint64_t innerCols_, innerRows_;  // the columns and rows from 1 whose right and upper neighbours exist
    GridWindow<int32_t> out_;
    int64_t outWidth_, outHeight_;
    bool checkSentinel_;
    int64_t inSentinelX_, inSentinelY_, outSentinelX_, outSentinelY_;
    bool wroteSentinel_ = false;
    bool blendedSentinel_ = false;
};

#if defined(__SSE2__)
// v x w / 255 (integer division) in each 16-bit lane, for v and w up to 255, as the product table
// holds it: (x + 1 + (x >> 8)) >> 8 is x / 255 for every x up to 255 x 255.
__m128i Products(__m128i v, __m128i w) {
    const __m128i x = _mm_mullo_epi16(v, w);
    return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(x, _mm_set1_epi16(1)), _mm_srli_epi16(x, 8)), 8);
}

// ImageSampler's blend of four pixels inside the border, the three channels at once: the pixel at p00
// and its right neighbour, the same `stride` bytes up, weights fx and fy. The same sums of the same
// products, wrapped to a byte as there.
[[gnu::always_inline]] inline void BlendInside(const uint8_t* p00, size_t stride, int fx, int fy, uint8_t* out) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i byte = _mm_set1_epi16(255);
    // Lanes 0-2: a pixel times 255 - fx; lanes 3-5: its right neighbour times fx.
    const __m128i fxs = _mm_set1_epi16(int16_t(fx));
    const __m128i wx = _mm_or_si128(_mm_and_si128(_mm_sub_epi16(byte, fxs), _mm_setr_epi16(-1, -1, -1, 0, 0, 0, 0, 0)),
                                    _mm_and_si128(fxs, _mm_setr_epi16(0, 0, 0, -1, -1, -1, 0, 0)));
    const __m128i below = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p00));
    const __m128i above = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p00 + stride));
    const __m128i b = Products(_mm_unpacklo_epi8(below, zero), wx);
    const __m128i a = Products(_mm_unpacklo_epi8(above, zero), wx);
    const __m128i lower = _mm_and_si128(_mm_add_epi16(b, _mm_srli_si128(b, 6)), byte);
    const __m128i upper = _mm_and_si128(_mm_add_epi16(a, _mm_srli_si128(a, 6)), byte);
    // Lanes 0-2: lower times 255 - fy; lanes 4-6: upper times fy.
    const __m128i fys = _mm_set1_epi16(int16_t(fy));
    const __m128i wy = _mm_unpacklo_epi64(_mm_sub_epi16(byte, fys), fys);
    const __m128i p = Products(_mm_unpacklo_epi64(lower, upper), wy);
    const __m128i sum = _mm_and_si128(_mm_add_epi16(p, _mm_srli_si128(p, 8)), byte);
    const uint32_t bytes = uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(sum, zero)));
    std::memcpy(out, &bytes, 3);  // x86 is little-endian: the three channels in order
}
#endif

// Bilinear reading of a 24-bit image at a 10-bit position. The last column and row are sampled too
// (their missing neighbour repeats them), so an identity warp reproduces the whole image and agrees
// with the rectangle WarpBounds reports. With `blackBorder`, the source's outermost pixels read as
// black, which fades the picture out at its edge without touching the caller's image.
class ImageSampler {
public:
    ImageSampler(const HDIB& source, bool blackBorder)
        : t_(ProductTable()), w_(DibWidth(source)), h_(DibHeight(source)),
          innerCols_(uint64_t(std::max(w_ - 3, 0))), innerRows_(uint64_t(std::max(h_ - 3, 0))),
          stride_(DibRowBytes(w_, 24)), bits_(DibBits(source)), blackBorder_(blackBorder) {}

    // False when the position has no source (the output keeps its background).
    bool Sample(int64_t x, int64_t y, uint8_t* out) const {
        // Unsigned comparisons: a negative position wraps to beyond every limit.
        const int64_t col = x >> 10;
        const int64_t row = y >> 10;
        if (uint64_t(col) >= uint64_t(w_) || uint64_t(row) >= uint64_t(h_)) return false;
        const size_t fx = size_t(x >> 2) & 255;
        const size_t fy = size_t(y & 1023) / 4;
        const uint8_t *p00, *p10, *p01, *p11;
        if (uint64_t(col - 1) < innerCols_ && uint64_t(row - 1) < innerRows_) {
            // All four pixels inside the border: the common case.
            p00 = bits_ + stride_ * size_t(row) + 3 * size_t(col);
#if defined(__SSE2__)
            BlendInside(p00, stride_, int(fx), int(fy), out);
            return true;
#endif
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
        // Columns of the product table for the four weights: right[v * 256] is v x fx / 255.
        const uint8_t* const right = t_ + fx;
        const uint8_t* const left = t_ + 255 - fx;
        const uint8_t* const up = t_ + fy;
        const uint8_t* const down = t_ + 255 - fy;
        for (int c = 0; c < 3; ++c) {
            const uint8_t lower = uint8_t(right[p10[c] * 256] + left[p00[c] * 256]);
            const uint8_t upper = uint8_t(right[p11[c] * 256] + left[p01[c] * 256]);
            out[c] = uint8_t(down[lower * 256] + up[upper * 256]);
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
    // The columns and rows from 1 whose right and upper neighbours are inside the border.
    uint64_t innerCols_, innerRows_;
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

// ---- The mappings, shared by the grid warps, the image warps and the banded chain ----
//
// Each gives a sink the source positions of the points of output row i, columns [j0, j1): Put() with
// the position in fixed point, or NoSource(). A position depends on its point alone, so any block of
// the output can be made by itself. Reach() gives a sink points whose positions enclose those of every
// point of the block [j0, j1) x [i0, i1), which tells which entries of the grid before the block reads.

// For maps whose positions move linearly along each row: the first and last point of every row.
template <class Map, class Sink>
void RowEnds(const Map& map, Sink& sink, int i0, int i1, int j0, int j1) {
    for (int i = i0; i < i1; ++i) {
        map.Row(sink, i, j0, j0 + 1);
        map.Row(sink, i, j1 - 1, j1);
    }
}

struct RotateMap {
    RotateMap(int wg, int hg, int wo, int ho, int angle) : wg(wg), hg(hg), wo(wo), ho(ho) {
        std::tie(si, ci) = WarpTurnSineCosine(angle);
    }
    int Width() const { return wo; }
    int Height() const { return ho; }
    template <class Sink>
    void Row(Sink& sink, int i, int j0, int j1) const {
        int64_t x = 1024 * int64_t(wg / 2) + ci * (j0 - wo / 2) - si * (i - ho / 2);
        int64_t y = 1024 * int64_t(hg / 2) + si * (j0 - wo / 2) + ci * (i - ho / 2);
        for (int j = j0; j < j1; ++j, x += ci, y += si) sink.Put(j, i, x, 10, y, 10);
    }
    template <class Sink>
    void Reach(Sink& sink, int i0, int i1, int j0, int j1) const {
        RowEnds(*this, sink, i0, i1, j0, j1);
    }

    int wg, hg, wo, ho;
    int64_t si = 0, ci = 0;
};

struct BarrelMap {
    BarrelMap(int wg, int hg, int value) : wg(wg), hg(hg) {
        // Values come from files too: beyond +-900 the normalisation can reach zero.
        const int a = std::clamp(value, -900, 900);
        cx = (wg - 1) / 2.0;
        cy = (hg - 1) / 2.0;
        const double m = std::min(cx, cy);
        const double r2 = cx * cx + cy * cy;
        const double k = a / 3000.0;
        const double norm = r2 == 0 ? 1 : a >= 0 ? 1 - k * m * m / r2 : 1 - k;  // r2 = 0: one pixel
        // Reciprocals instead of two divisions per entry: positions move by far less than the 1/1024
        // pixel the grid can hold.
        kOverR2 = r2 > 0 ? k / r2 : 0;
        invNorm = 1 / norm;
    }
    int Width() const { return wg; }
    int Height() const { return hg; }
    template <class Sink>
    void Row(Sink& sink, int i, int j0, int j1) const {
        const double dy = i - cy;
        const double dy2 = dy * dy;
        int j = j0;
#if ORV_WARP_AVX2
        if constexpr (std::is_same_v<Sink, GridSink<true>>) {
            if (UseVectorKernels()) j = IdentityRowFour(sink, i, j0, j1);
        }
#endif
        for (; j < j1; ++j) {
            const double dx = j - cx;
            // |f| stays below 2 for barrel values within +-900, so the casts cannot overflow.
            const double f = (1 - kOverR2 * (dx * dx + dy2)) * invNorm;
            sink.Put(j, i, int64_t(1024 * (cx + dx * f)), 10, int64_t(1024 * (cy + dy * f)), 10);
        }
    }
    // Positions bend along rows and columns: every point.
    template <class Sink>
    void Reach(Sink& sink, int i0, int i1, int j0, int j1) const {
        for (int i = i0; i < i1; ++i) Row(sink, i, j0, j1);
    }

#if ORV_WARP_AVX2
    // Row() on the identity for whole groups of four columns, with the same operations in the same order
    // on four doubles at once; returns the first column left. The positions stay far inside 32 bits
    // (|f| < 2), where truncating to 32 bits is truncating to 64.
    [[gnu::target("avx2")]] int IdentityRowFour(GridSink<true>& sink, int i, int j0, int j1) const {
        const double dy = i - cy;
        const __m256d dy2 = _mm256_set1_pd(dy * dy);
        const __m256d one = _mm256_set1_pd(1), k = _mm256_set1_pd(kOverR2), inv = _mm256_set1_pd(invNorm);
        const __m256d scale = _mm256_set1_pd(1024), centreX = _mm256_set1_pd(cx), centreY = _mm256_set1_pd(cy);
        const __m256d dys = _mm256_set1_pd(dy);
        int j = j0;
        for (; j + 4 <= j1; j += 4) {
            const __m256d dx = _mm256_sub_pd(_mm256_setr_pd(j, j + 1, j + 2, j + 3), centreX);
            const __m256d f = _mm256_mul_pd(
                _mm256_sub_pd(one, _mm256_mul_pd(k, _mm256_add_pd(_mm256_mul_pd(dx, dx), dy2))), inv);
            const __m128i X = _mm256_cvttpd_epi32(_mm256_mul_pd(scale, _mm256_add_pd(centreX, _mm256_mul_pd(dx, f))));
            const __m128i Y = _mm256_cvttpd_epi32(_mm256_mul_pd(scale, _mm256_add_pd(centreY, _mm256_mul_pd(dys, f))));
            sink.PutFourIdentity(j, i, X, Y);
        }
        return j;
    }
#endif

    int wg, hg;
    double cx = 0, cy = 0, kOverR2 = 0, invNorm = 1;
};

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
struct PerspectiveVMap {
    // Nothing when the turn leaves no picture.
    static std::optional<PerspectiveVMap> Make(int wg, int hg, int wo, int ho, int angle, bool reverse, int halfFov) {
        const int w = wg / 2;
        const int h = hg / 2;
        const auto p = MakeProjection(angle, halfFov, w, h);
        if (!p) return std::nullopt;
        PerspectiveVMap map;
        map.ho = ho;
        // Each column's source column, first row and row step, computed once.
        map.columns.resize(static_cast<size_t>(wo));
        for (int k = 0; k < wo; ++k) {
            Column& c = map.columns[size_t(k)];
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
        return map;
    }
    int Width() const { return int(columns.size()); }
    int Height() const { return ho; }
    template <class Sink>
    void Row(Sink& sink, int i, int j0, int j1) const {
        for (int k = j0; k < j1; ++k) {
            const Column& c = columns[size_t(k)];
            if (c.valid) sink.Put(k, i, c.x, 10, c.y0 + i * c.step, 14);
            else sink.NoSource(k, i);
        }
    }
    // Positions move linearly down each column: the first and last row.
    template <class Sink>
    void Reach(Sink& sink, int i0, int i1, int j0, int j1) const {
        Row(sink, i0, j0, j1);
        Row(sink, i1 - 1, j0, j1);
    }

    struct Column {
        bool valid = false;
        int64_t x = 0, y0 = 0, step = 0;
    };
    std::vector<Column> columns;
    int ho = 0;
};

// Output size of the horizontal perspective: taller by the canvas growth, or wider in reverse.
std::pair<int, int> PerspectiveHSize(int wo, int ho, const WarpSettings& s) {
    const int growth = std::clamp(s.canvasGrowth, 0, 20);
    if (s.reversePerspective) return {int(int64_t(wo) * (10 + growth) / 10), ho};
    return {wo, int(int64_t(ho) * (10 + growth) / 10)};
}

// Horizontal axis: rows move by the projection, each row's width changes linearly, and every row is
// shifted sideways by shift/256 pixel per row. The output has the grown size outW x outH.
struct PerspectiveHMap {
    // Nothing when the turn leaves no picture.
    static std::optional<PerspectiveHMap> Make(int wg, int hg, int angle, int wo, int ho, int shift,
                                               const WarpSettings& s) {
        PerspectiveHMap map;
        map.w = wg / 2;
        map.h = hg / 2;
        map.wo = wo;
        std::tie(map.outW, map.outH) = PerspectiveHSize(wo, ho, s);
        map.reverse = s.reversePerspective;
        map.sh = shift;
        map.extra = map.reverse ? map.outW - wo : (map.outH - ho) / 2;
        if (angle == 0) {
            // No turn: the canvas only grows, and the rows are placed exactly (the projection's
            // truncations would otherwise shift the picture by a column).
            map.flatStep = int64_t(wg) * 16384 / wo;
            return map;
        }
        map.p = MakeProjection(angle, s.halfFov, map.h, map.w);
        if (!map.p) return std::nullopt;
        return map;
    }
    int Width() const { return outW; }
    int Height() const { return outH; }
    template <class Sink>
    void Row(Sink& sink, int r, int q0, int q1) const {
        int64_t y, x, step;
        if (!p) {
            step = flatStep;
            y = 1024 * int64_t(reverse ? r : r - extra);
            x = reverse ? 64 * sh * r - extra * step / 2 : sh * (y >> 4);
        } else if (!reverse) {
            const double pr = r - extra - h;
            const double denom = h + p->t * pr * p->sn;
            if (denom <= 0) {
                for (int q = q0; q < q1; ++q) sink.NoSource(q, r);
                return;
            }
            y = Trunc(1024 * (h + h * pr * p->cs / denom));
            const int64_t hw = p->base - p->slope * y * 16 / 1024;
            step = 2 * hw / wo;
            x = 16384 * int64_t(w) + sh * (y >> 4) - hw;
        } else {
            const double denom = h * p->cs + p->sn * p->t * (h - r);
            const int64_t gr = p->g0 - int64_t(r) * p->slope;
            if (denom <= 0 || gr <= 0) {
                for (int q = q0; q < q1; ++q) sink.NoSource(q, r);
                return;
            }
            y = 1024 * Trunc(h + h * double(r - h) / denom);
            const int64_t hw = (int64_t(w) * w << 24) / gr;
            step = 2 * hw / wo;
            x = 16384 * int64_t(w) + 64 * sh * r - extra * step / 2 - hw;
        }
        x += q0 * step;
        for (int q = q0; q < q1; ++q, x += step) sink.Put(q, r, x, 14, y, 10);
    }
    template <class Sink>
    void Reach(Sink& sink, int i0, int i1, int j0, int j1) const {
        RowEnds(*this, sink, i0, i1, j0, j1);
    }

    int w = 0, h = 0, wo = 0, outW = 0, outH = 0, extra = 0;
    bool reverse = false;
    int64_t sh = 0, flatStep = 0;
    std::optional<PerspectiveProjection> p;  // nothing: no turn
};

// The same warp stretched to width x height.
struct ScaleMap {
    ScaleMap(int wg, int hg, int width, int height)
        : width(width), height(height), stepX(int64_t(wg) * 16384 / width), stepY(int64_t(hg) * 16384 / height) {}
    int Width() const { return width; }
    int Height() const { return height; }
    template <class Sink>
    void Row(Sink& sink, int i, int j0, int j1) const {
        for (int j = j0; j < j1; ++j) sink.Put(j, i, j * stepX, 14, i * stepY, 14);
    }
    template <class Sink>
    void Reach(Sink& sink, int i0, int i1, int j0, int j1) const {
        RowEnds(*this, sink, i0, i1, j0, j1);
    }

    int width, height;
    int64_t stepX, stepY;
};

// Runs a map over the whole output of an image sink, a band of rows per core.
template <class Sink, class Map>
void RunMap(Sink& sink, const Map& map) {
    const int wo = sink.Width();
    ParallelRows(sink.Height(), wo, [&](int i0, int i1) {
        BandProgress progress(i0, i1);
        for (int i = i0; i < i1; ++i) {
            map.Row(sink, i, 0, wo);
            progress.Done(i - i0);
        }
    });
}

// Output size of a warp: 0 x 0 means the input's size.
std::pair<int, int> OutputSize(int wo, int ho, int w, int h) {
    if (wo == 0 && ho == 0) return {w, h};
    return {wo, ho};
}

bool ValidSize(int w, int h) { return w >= 1 && h >= 1 && w <= kDibMaxSide && h <= kDibMaxSide; }

bool CanWarp(const GridRef& in, int wo, int ho) { return in.Valid() && ValidSize(wo, ho); }

// A new grid of the map's size, each position read from `in` through the sampling rule. Each band of
// rows has a sink of its own.
template <class Map>
WarpGrid GridWarp(const GridRef& in, const Map& map) {
    WarpGrid out = WarpGridCreate(map.Width(), map.Height());
    if (!out) return {};
    std::atomic<bool> wroteSentinel{false};
    auto run = [&](auto makeSink) {
        ParallelRows(out.Height(), out.Width(), [&](int i0, int i1) {
            auto sink = makeSink();
            BandProgress progress(i0, i1);
            for (int i = i0; i < i1; ++i) {
                map.Row(sink, i, 0, out.Width());
                progress.Done(i - i0);
            }
            sink.Flush();
            if (sink.WroteSentinel()) wroteSentinel = true;
        });
    };
    const GridWindow<int32_t> whole{out.Row(0), 2 * size_t(out.Width()), 0, 0};
    if (in.grid) {
        run([&] {
            return GridSink<false>(in.width, in.height, {in.grid->Row(0), 2 * size_t(in.width), 0, 0},
                                   in.grid->MayHoldSentinel(), out.Width(), out.Height(), whole);
        });
    } else {
        run([&] { return GridSink<true>(in.width, in.height, {}, false, out.Width(), out.Height(), whole); });
    }
    out.SetMayHoldSentinel(wroteSentinel);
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

// Which coordinates of a grid entry have a source, bit 0 for x and bit 1 for y: 0 <= x < xEnd, the
// source's width x 1024 (a negative entry wraps to beyond any end), and the same for y.
int SourceSides(const int32_t* e, uint32_t xEnd, uint32_t yEnd) {
    return int(uint32_t(e[0]) < xEnd) | int(uint32_t(e[1]) < yEnd) << 1;
}

// WarpBounds over a grid of wg x hg given as sides(j, i): the SourceSides of each entry.
template <class Sides>
WarpRect BoundsOf(int wg, int hg, const Sides& sides) {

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
            if (sides(j, r.lower) != 3 || sides(j, r.upper) != 3) return false;
        for (int i = r.lower; i < r.upper; ++i)
            if (sides(r.left, i) != 3 || sides(r.right, i) != 3) return false;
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
                const int b = sides(j, i);
                xOut |= (b & 1) == 0;
                yOut |= (b & 2) == 0;
            }
            side += inward * (int(xOut) + int(yOut));
            stop |= xOut || yOut;
        };
        auto checkColumn = [&](int j, int& side, bool& stop, int inward) {
            bool xOut = false, yOut = false;
            for (int i = r.lower; i < r.upper; ++i) {
                const int b = sides(j, i);
                xOut |= (b & 1) == 0;
                yOut |= (b & 2) == 0;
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


}  // namespace

void SetWarpVectorKernels(bool enabled) {
#if ORV_WARP_AVX2
    gVectorKernels = enabled;
#else
    (void)enabled;
#endif
}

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
    const auto [wo, ho] = OutputSize(outWidth, outHeight, in.width, in.height);
    if (!CanWarp(in, wo, ho)) return {};
    return GridWarp(in, RotateMap(in.width, in.height, wo, ho, angle));
}

WarpGrid BarrelGrid(const GridRef& in, int value) {
    if (!CanWarp(in, in.width, in.height)) return {};
    return GridWarp(in, BarrelMap(in.width, in.height, value));
}

WarpGrid PerspectiveVGrid(const GridRef& in, int angle, int outWidth, int outHeight, const WarpSettings& s) {
    const auto [wo, ho] = OutputSize(outWidth, outHeight, in.width, in.height);
    if (!CanWarp(in, wo, ho)) return {};
    const auto map = PerspectiveVMap::Make(in.width, in.height, wo, ho, angle, s.reversePerspective, s.halfFov);
    if (!map) return {};
    return GridWarp(in, *map);
}

WarpGrid PerspectiveHGrid(const GridRef& in, int angle, int outWidth, int outHeight, int shift,
                          const WarpSettings& s) {
    const auto [wo, ho] = OutputSize(outWidth, outHeight, in.width, in.height);
    if (!ValidSize(wo, ho)) return {};
    const auto [grownW, grownH] = PerspectiveHSize(wo, ho, s);
    if (!CanWarp(in, grownW, grownH)) return {};
    const auto map = PerspectiveHMap::Make(in.width, in.height, angle, wo, ho, shift, s);
    if (!map) return {};
    return GridWarp(in, *map);
}

WarpGrid ScaleGrid(const GridRef& in, int width, int height) {
    if (!CanWarp(in, width, height)) return {};
    return GridWarp(in, ScaleMap(in.width, in.height, width, height));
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
    if (!grid || !source) return {};
    const uint32_t xEnd = uint32_t(DibWidth(source)) * 1024;
    const uint32_t yEnd = uint32_t(DibHeight(source)) * 1024;
    return BoundsOf(grid.Width(), grid.Height(),
                    [&](int j, int i) { return SourceSides(grid.Row(i) + 2 * size_t(j), xEnd, yEnd); });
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

namespace {

// ImageFillBackground for an image whose top-left corner lies at (left, top) of the tiled area.
bool FillBackground(HDIB& image, const WarpSettings& s, int left, int top) {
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
    // Rows are stored bottom-up in both images.
    const int ww = DibWidth(wall), wh = DibHeight(wall);
    for (int y = 0; y < h; ++y) {
        const int fromTop = top + h - 1 - y;
        const uint8_t* src = DibRow(wall, wh - 1 - fromTop % wh);
        uint8_t* dst = DibRow(image, y);
        for (int x = 0; x < w; ++x) std::copy_n(src + 3 * ((left + x) % ww), 3, dst + 3 * x);
    }
    return true;
}

}  // namespace

bool ImageFillBackground(HDIB& image, const WarpSettings& s) { return FillBackground(image, s, 0, 0); }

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
        RunMap(sink, BarrelMap(w, h, value));
        return true;
    });
}

HDIB ImageWarpRotate(const HDIB& image, int angle, int outWidth, int outHeight, const WarpSettings& s) {
    const int w = DibWidth(image), h = DibHeight(image);
    // Plain ints, not a structured binding: the lambda below captures them.
    const int wo = OutputSize(outWidth, outHeight, w, h).first;
    const int ho = OutputSize(outWidth, outHeight, w, h).second;
    return ImageWarp(image, wo, ho, true, true, &s, [&](ImageSink& sink) {
        RunMap(sink, RotateMap(w, h, wo, ho, angle));
        return true;
    });
}

HDIB ImageWarpPerspectiveV(const HDIB& image, int angle, int outWidth, int outHeight, const WarpSettings& s) {
    const int w = DibWidth(image), h = DibHeight(image);
    const int wo = OutputSize(outWidth, outHeight, w, h).first;
    const int ho = OutputSize(outWidth, outHeight, w, h).second;
    return ImageWarp(image, wo, ho, true, true, &s, [&](ImageSink& sink) {
        const auto map = PerspectiveVMap::Make(w, h, wo, ho, angle, s.reversePerspective, s.halfFov);
        if (map) RunMap(sink, *map);
        return map.has_value();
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
        const auto map = PerspectiveHMap::Make(w, h, angle, wo, ho, shift, s);
        if (map) RunMap(sink, *map);
        return map.has_value();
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

// ---- One side's chain of warps, a block at a time ----

namespace {

// WarpPad of the step before: its grid centred among no-source entries.
struct PadStep {
    int width, height;            // the padded size
    int left, lower;              // where the inner grid starts, rows counted from the bottom
    int innerWidth, innerHeight;  // the inner grid's size
    int Width() const { return width; }
    int Height() const { return height; }
};

using ChainStep = std::variant<ScaleMap, PadStep, BarrelMap, RotateMap, PerspectiveVMap, PerspectiveHMap>;

std::pair<int, int> StepSize(const ChainStep& step) {
    return std::visit([](const auto& s) { return std::pair{s.Width(), s.Height()}; }, step);
}

// The steps of a chain from the identity of identityWidth x identityHeight, and the size of the grid
// they make; without steps and size when one would fail.
struct ChainSteps {
    int identityWidth = 0, identityHeight = 0;
    std::vector<ChainStep> steps;
    int width = 0, height = 0;

    explicit operator bool() const { return width > 0; }
    ChainSteps Then(ChainStep step) const {
        ChainSteps next = *this;
        std::tie(next.width, next.height) = StepSize(step);
        next.steps.push_back(std::move(step));
        return next;
    }
};

// ComposeChain's steps for a chain made a block at a time: each adds its map where the grid warp would
// succeed.
struct StepOps {
    const WarpSettings& s;
    ChainSteps Barrel(const ChainSteps& c, int v) const { return c.Then(BarrelMap(c.width, c.height, v)); }
    ChainSteps Rotate(const ChainSteps& c, int a, int wo, int ho) const {
        const auto [w, h] = OutputSize(wo, ho, c.width, c.height);
        if (!ValidSize(w, h)) return {};
        return c.Then(RotateMap(c.width, c.height, w, h, a));
    }
    ChainSteps PerspectiveV(const ChainSteps& c, int a, int wo, int ho) const {
        const auto [w, h] = OutputSize(wo, ho, c.width, c.height);
        if (!ValidSize(w, h)) return {};
        auto map = PerspectiveVMap::Make(c.width, c.height, w, h, a, s.reversePerspective, s.halfFov);
        if (!map) return {};
        return c.Then(std::move(*map));
    }
    ChainSteps PerspectiveH(const ChainSteps& c, int a, int wo, int ho, int shift) const {
        const auto [w, h] = OutputSize(wo, ho, c.width, c.height);
        if (!ValidSize(w, h)) return {};
        const auto [grownW, grownH] = PerspectiveHSize(w, h, s);
        if (!ValidSize(grownW, grownH)) return {};
        auto map = PerspectiveHMap::Make(c.width, c.height, a, w, h, shift, s);
        if (!map) return {};
        return c.Then(std::move(*map));
    }
};

// Output positions [j0, j1) x [i0, i1).
struct Block {
    int j0 = 0, j1 = 0, i0 = 0, i1 = 0;
    bool Empty() const { return j0 >= j1 || i0 >= i1; }
};

// Takes positions and keeps the extent of their whole pixels.
class ReachSink {
public:
    void Put(int, int, int64_t X, int xBits, int64_t Y, int yBits) {
        colMin_ = std::min(colMin_, X >> xBits);
        colMax_ = std::max(colMax_, X >> xBits);
        rowMin_ = std::min(rowMin_, Y >> yBits);
        rowMax_ = std::max(rowMax_, Y >> yBits);
    }
    void NoSource(int, int) {}
    // The block of a width x height grid that holds every position given and its right and upper
    // neighbours: all that the sampling rule may read for them.
    Block Within(int width, int height) const {
        if (colMin_ > colMax_) return {};
        auto limit = [](int64_t v, int size) { return int(std::clamp<int64_t>(v, 0, size)); };
        return {limit(colMin_, width), limit(colMax_ + 2, width), limit(rowMin_, height), limit(rowMax_ + 2, height)};
    }

private:
    int64_t colMin_ = std::numeric_limits<int64_t>::max(), colMax_ = std::numeric_limits<int64_t>::min();
    int64_t rowMin_ = std::numeric_limits<int64_t>::max(), rowMax_ = std::numeric_limits<int64_t>::min();
};

// Makes a chain's grid a block at a time. Each step fills a buffer of its own with the block of its grid
// that the step after reads, so nothing of full size is kept. One per thread.
class ChainBlocks {
public:
    explicit ChainBlocks(const ChainSteps& chain) : chain_(chain), buffers_(chain.steps.size()) {}

    // The entries of the chain's grid over the block.
    GridWindow<const int32_t> Fill(const Block& block) { return Fill(chain_.steps.size() - 1, block); }
    // Whether a grid before the last held a blended entry equal to its sentinel (GridSink's
    // BlendedSentinel): only the whole grids then tell whether a step tests for it.
    bool BlendedSentinel() const { return blended_; }

private:
    GridWindow<const int32_t> Fill(size_t k, const Block& b) {
        Buffer& buffer = buffers_[k];
        const size_t stride = 2 * size_t(b.j1 - b.j0);
        const size_t size = stride * size_t(b.i1 - b.i0);
        if (buffer.size < size) buffer = {std::make_unique_for_overwrite<int32_t[]>(size), size};
        const GridWindow<int32_t> out{buffer.entries.get(), stride, b.j0, b.i0};
        // Plain names rather than a structured binding: the lambda below captures them.
        const std::pair<int, int> inSize =
            k == 0 ? std::pair{chain_.identityWidth, chain_.identityHeight} : StepSize(chain_.steps[k - 1]);
        const int inWidth = inSize.first, inHeight = inSize.second;
        std::visit(
            [&](const auto& step) {
                using Step = std::decay_t<decltype(step)>;
                if constexpr (std::is_same_v<Step, PadStep>) {
                    FillPad(k, step, b, out);
                } else if (k == 0) {
                    GridSink<true> sink(inWidth, inHeight, {}, false, step.Width(), step.Height(), out);
                    for (int i = b.i0; i < b.i1; ++i) step.Row(sink, i, b.j0, b.j1);
                } else {
                    ReachSink reach;
                    step.Reach(reach, b.i0, b.i1, b.j0, b.j1);
                    const Block need = reach.Within(inWidth, inHeight);
                    const GridWindow<const int32_t> in = need.Empty() ? GridWindow<const int32_t>{} : Fill(k - 1, need);
                    // Tests for the sentinel as if the grid before may hold it: the same entries as the
                    // grid chain makes unless a blended entry equals the sentinel by chance.
                    GridSink<false> sink(inWidth, inHeight, in, true, step.Width(), step.Height(), out);
                    for (int i = b.i0; i < b.i1; ++i) step.Row(sink, i, b.j0, b.j1);
                    sink.Flush();
                    if (k + 1 < chain_.steps.size() && sink.BlendedSentinel()) blended_ = true;
                }
            },
            chain_.steps[k]);
        return {buffer.entries.get(), stride, b.j0, b.i0};
    }

    // The shrunk identity before a pad holds no sentinel, so WarpPad's conversion of them changes nothing.
    void FillPad(size_t k, const PadStep& pad, const Block& b, const GridWindow<int32_t>& out) {
        const int left = pad.left, lower = pad.lower;
        const Block inner{std::max(b.j0, left) - left, std::min(b.j1, left + pad.innerWidth) - left,
                          std::max(b.i0, lower) - lower, std::min(b.i1, lower + pad.innerHeight) - lower};
        const GridWindow<const int32_t> in = inner.Empty() ? GridWindow<const int32_t>{} : Fill(k - 1, inner);
        const auto sentinel = WarpSentinel(pad.width, pad.height);
        for (int i = b.i0; i < b.i1; ++i) {
            const bool rowInside = i - lower >= inner.i0 && i - lower < inner.i1;
            for (int j = b.j0; j < b.j1; ++j) {
                int32_t* e = out.At(j, i);
                if (rowInside && j - left >= inner.j0 && j - left < inner.j1) {
                    const int32_t* src = in.At(j - left, i - lower);
                    e[0] = src[0];
                    e[1] = src[1];
                } else {
                    e[0] = sentinel.first;
                    e[1] = sentinel.second;
                }
            }
        }
    }

    // Entries left unset until a step writes them.
    struct Buffer {
        std::unique_ptr<int32_t[]> entries;
        size_t size = 0;
    };
    const ChainSteps& chain_;
    std::vector<Buffer> buffers_;
    bool blended_ = false;
};

// Samples the source at the block's entries into the pixels of `image` it covers (the image's bottom-left
// pixel is grid entry (left, lower)), and notes the SourceSides of every entry in `sides` (when given),
// four to a byte, for the bounds.
void PlaceBlock(GridWindow<const int32_t> entries, const Block& b, const ImageSampler& sampler, HDIB& image, int left,
                int lower, uint8_t* sides, size_t sidesStride, uint32_t xEnd, uint32_t yEnd) {
    const int width = DibWidth(image), height = DibHeight(image);
    const int x0 = std::clamp(b.j0 - left, 0, width);
    const int x1 = std::clamp(b.j1 - left, 0, width);
    for (int i = b.i0; i < b.i1; ++i) {
        const int32_t* e = entries.At(b.j0, i);
        if (sides) {
            uint8_t* sideRow = sides + sidesStride * size_t(i);
            for (int j = b.j0; j < b.j1; ++j, e += 2)
                sideRow[j >> 2] |= uint8_t(SourceSides(e, xEnd, yEnd) << (2 * (j & 3)));
        }
        const int y = i - lower;
        if (y < 0 || y >= height) continue;
        e = entries.At(x0 + left, i);
        uint8_t* out = DibRow(image, y);
        for (int x = x0; x < x1; ++x, e += 2) sampler.Sample(e[0], e[1], out + 3 * size_t(x));
    }
}

// Blocks of 32 x 256 positions: the buffers of a few steps stay in the cache.
constexpr int kBandRows = 32;
constexpr int kBandColumns = 256;

}  // namespace

namespace {

// A chain's steps and where its result lies in the last grid: all of it, or the middle of a stretched
// one (from the left, and from the lowest grid row).
struct PlannedChain {
    ChainSteps chain;
    int warpedW = 0, warpedH = 0;
    int left = 0, top = 0, lower = 0;
};

// The steps of WarpChainApplyWithGrids, each failing where its grid warp would.
std::optional<PlannedChain> PlanChain(int w, int h, const WarpChain& c, const WarpSettings& s) {
    const int scaledW = int(int64_t(w) * (1000 + c.size) / 1000);
    const int scaledH = int(int64_t(h) * (1000 + c.size) / 1000);
    if (scaledW < 1 || scaledH < 1) return std::nullopt;
    PlannedChain p;
    p.chain = ChainSteps{w, h, {}, w, h};
    if (c.size < 0)
        p.chain = p.chain.Then(ScaleMap(w, h, scaledW, scaledH))
                      .Then(PadStep{w, h, (w - scaledW) / 2, (h - scaledH) / 2, scaledW, scaledH});
    p.chain = ComposeChain<ChainSteps>(p.chain, c.barrel, c.rotation, c.perspectiveV, c.perspectiveH,
                                       c.otherPerspectiveH, 0, 0, c.shift, s, StepOps{s});
    if (!p.chain) return std::nullopt;
    p.warpedW = p.chain.width;
    p.warpedH = p.chain.height;
    if (c.size > 0) {
        const int grownW = int(int64_t(p.warpedW) * (1000 + c.size) / 1000);
        const int grownH = int(int64_t(p.warpedH) * (1000 + c.size) / 1000);
        if (!ValidSize(grownW, grownH)) return std::nullopt;
        p.chain = p.chain.Then(ScaleMap(p.warpedW, p.warpedH, grownW, grownH));
    }
    p.left = (p.chain.width - p.warpedW) / 2;
    p.top = (p.chain.height - p.warpedH) / 2;
    p.lower = p.chain.height - p.top - p.warpedH;
    return p;
}

// Runs the blocks of the chain's grid within `area` on the cores, sampling the source into `image`
// (whose bottom-left pixel is grid entry (imageLeft, imageLower)). True when a step blended an entry
// into the sentinel, which only the whole grids decide.
bool RunBlocks(const PlannedChain& p, const HDIB& source, const Block& area, HDIB& image, int imageLeft,
               int imageLower, uint8_t* sides, size_t sidesStride, int rows, int columns) {
    const ImageSampler sampler(source, false);
    const uint32_t xEnd = uint32_t(DibWidth(source)) * 1024, yEnd = uint32_t(DibHeight(source)) * 1024;
    std::atomic<bool> blended{false};
    ParallelRows(area.i1 - area.i0, area.j1 - area.j0, [&](int r0, int r1) {
        ChainBlocks blocks(p.chain);
        BandProgress progress(r0, r1);
        for (int i0 = area.i0 + r0, i1; i0 < area.i0 + r1; i0 = i1) {
            i1 = int(std::min<int64_t>(int64_t(i0) + rows, area.i0 + r1));
            for (int j0 = area.j0, j1; j0 < area.j1; j0 = j1) {
                j1 = int(std::min<int64_t>(int64_t(j0) + columns, area.j1));
                const Block block{j0, j1, i0, i1};
                PlaceBlock(blocks.Fill(block), block, sampler, image, imageLeft, imageLower, sides, sidesStride,
                           xEnd, yEnd);
            }
            progress.Done(i1 - 1 - area.i0 - r0);
        }
        if (blocks.BlendedSentinel()) blended = true;
    });
    return blended;
}

}  // namespace

WarpedImage WarpChainApply(const HDIB& source, const WarpChain& c, const WarpSettings& s, int bandRows,
                           int bandColumns) {
    if (DibBitCount(source) != 24) return {};
    const std::optional<PlannedChain> plan = PlanChain(DibWidth(source), DibHeight(source), c, s);
    if (!plan) return {};
    const ChainSteps& chain = plan->chain;
    WarpedImage result;
    result.image = DibCreate(plan->warpedW, plan->warpedH, 24);
    if (!result.image) return {};
    if (!s.batchRunning) FillBackground(result.image, s, plan->left, plan->top);
    // The SourceSides of every grid entry, four to a byte, for the bounds.
    const size_t sidesStride = (size_t(chain.width) + 3) / 4;
    std::vector<uint8_t> sides(sidesStride * size_t(chain.height));
    if (RunBlocks(*plan, source, {0, chain.width, 0, chain.height}, result.image, plan->left, plan->lower,
                  sides.data(), sidesStride, bandRows > 0 ? bandRows : kBandRows,
                  bandColumns > 0 ? bandColumns : kBandColumns))
        return WarpChainApplyWithGrids(source, c, s);

    result.valid = BoundsOf(chain.width, chain.height, [&](int j, int i) {
        return (sides[sidesStride * size_t(i) + size_t(j / 4)] >> (2 * (j % 4))) & 3;
    });
    if (c.size > 0) {
        result.valid.left = std::max(result.valid.left - plan->left, 0);
        result.valid.top = std::max(result.valid.top - plan->top, 0);
        result.valid.right = std::min(result.valid.right - plan->left, plan->warpedW - 1);
        result.valid.bottom = std::min(result.valid.bottom - plan->top, plan->warpedH - 1);
    }
    return result;
}

std::optional<std::pair<int, int>> WarpChainSize(int width, int height, const WarpChain& c, const WarpSettings& s) {
    if (!ValidSize(width, height)) return std::nullopt;
    const std::optional<PlannedChain> plan = PlanChain(width, height, c, s);
    if (!plan) return std::nullopt;
    return std::pair{plan->warpedW, plan->warpedH};
}

HDIB WarpChainWindow(const HDIB& source, const WarpChain& c, const WarpSettings& s, int x, int y, int width,
                     int height) {
    if (DibBitCount(source) != 24 || !ValidSize(width, height)) return {};
    const std::optional<PlannedChain> plan = PlanChain(DibWidth(source), DibHeight(source), c, s);
    if (!plan) return {};
    HDIB window = DibCreate(width, height, 24);
    if (!window) return {};
    // The window's part of the result, in grid entries.
    const Block area{plan->left + std::clamp(x, 0, plan->warpedW), plan->left + std::clamp(x + width, 0, plan->warpedW),
                     plan->lower + std::clamp(y, 0, plan->warpedH), plan->lower + std::clamp(y + height, 0, plan->warpedH)};
    if (area.Empty()) return window;
    if (RunBlocks(*plan, source, area, window, plan->left + x, plan->lower + y, nullptr, 0, kBandRows, kBandColumns)) {
        WarpSettings black = s;
        black.batchRunning = true;
        const WarpedImage whole = WarpChainApplyWithGrids(source, c, black);
        if (!whole.image) return {};
        for (int row = std::max(y, 0); row < std::min(y + height, plan->warpedH); ++row)
            std::memcpy(DibRow(window, row - y) + 3 * size_t(area.j0 - plan->left - x),
                        DibRow(whole.image, row) + 3 * size_t(area.j0 - plan->left), 3 * size_t(area.j1 - area.j0));
    }
    return window;
}

std::pair<int64_t, int64_t> WarpTurnSineCosine(int angle) {
    const double theta = angle * kTenthToRadian;
    return {Trunc(1024 * std::sin(theta)), Trunc(1024 * std::cos(theta))};
}

namespace {

// The size step's new length for a side `length` long, and ScaleMap's step over it (source pixels
// per new pixel); nothing when the step does not run.
std::optional<std::pair<int64_t, double>> SizeStep(int length, int size) {
    const int64_t scaled = int64_t(length) * (1000 + size) / 1000;
    if (size == 0 || length < 1 || scaled < 1) return std::nullopt;
    return std::pair{scaled, double(int64_t(length) * 16384 / scaled) / 16384};
}

}  // namespace

double WarpSizeScale(int length, int size) {
    const auto step = SizeStep(length, size);
    return step ? 1 / step->second : 1.0;
}

double WarpSizeCentreDrop(int height, int size) {
    const auto sizeStep = SizeStep(height, size);
    if (!sizeStep) return 0;
    const auto [scaled, step] = *sizeStep;
    // Grid rows count from the bottom. Row r of the result reads source row (r + first) x step: ScaleMap's
    // step, with the middle kept of a stretched grid or the shrunk one padded in the middle.
    const int64_t first = size > 0 ? scaled - (scaled - height) / 2 - height : -((height - scaled) / 2);
    const double middle = (height - 1) / 2.0;
    // The source's middle row shows at row middle / step - first: that far above the middle.
    return -(middle / step - double(first) - middle);
}

WarpedImage WarpChainApplyWithGrids(const HDIB& source, const WarpChain& c, const WarpSettings& s) {
    const int w = DibWidth(source);
    const int h = DibHeight(source);
    if (DibBitCount(source) != 24) return {};
    const int size = c.size;
    const int scaledW = int(int64_t(w) * (1000 + size) / 1000);
    const int scaledH = int(int64_t(h) * (1000 + size) / 1000);
    if (scaledW < 1 || scaledH < 1) return {};

    // Shrinking comes first: the smaller picture is padded back to the full size, then warped. The
    // chain starts from the identity without storing it.
    WarpGrid grid;
    if (size < 0) {
        grid = WarpScaleFromIdentity(w, h, scaledW, scaledH);
        if (grid) grid = WarpPad(grid, w, h);
        if (grid)
            grid = WarpCompose(grid, c.barrel, c.rotation, c.perspectiveV, c.perspectiveH, c.otherPerspectiveH, 0, 0,
                               c.shift, s);
    } else {
        grid = WarpComposeFromIdentity(w, h, c.barrel, c.rotation, c.perspectiveV, c.perspectiveH, c.otherPerspectiveH,
                                       0, 0, c.shift, s);
    }
    if (!grid) return {};
    // Growing comes last: the warped grid is stretched and the centre of the result kept. The stretch
    // is of the warped grid's own size, which is taller than the image when the canvas grew: stretching
    // it to the image's size would squash the picture.
    const int warpedW = grid.Width();
    const int warpedH = grid.Height();
    if (size > 0) {
        grid = WarpScale(grid, int(int64_t(warpedW) * (1000 + size) / 1000),
                         int(int64_t(warpedH) * (1000 + size) / 1000));
        if (!grid) return {};
    }
    WarpedImage result;
    result.valid = WarpBounds(grid, source);
    result.image = WarpApply(grid, source, s);
    if (!result.image) return {};
    if (size > 0) {
        const int left = (grid.Width() - warpedW) / 2;
        const int top = (grid.Height() - warpedH) / 2;
        result.image = ImageCropRect(result.image, left, top, left + warpedW, top + warpedH);
        result.valid.left = std::max(result.valid.left - left, 0);
        result.valid.top = std::max(result.valid.top - top, 0);
        result.valid.right = std::min(result.valid.right - left, warpedW - 1);
        result.valid.bottom = std::min(result.valid.bottom - top, warpedH - 1);
        if (!result.image) return {};
    }
    return result;
}

}  // namespace orv
