#include "image/colour_reduce.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/job_context.h"
#include "base/progress.h"
#include "image/parallel.h"

namespace orv {

namespace {

using colour_detail::Working;

constexpr double kScale = 4177920.0;  // 255 * 2^14 working units per unit of tone
constexpr int kMaxBoxes = 760;
constexpr uint32_t kSmoothWeight = 8;
constexpr int kSmoothFrom = 160;  // smoothness 0..255 from which a pixel counts as smooth
constexpr int kNeutralEdge = 128;  // the edge byte of no gradient, also given to the outermost pixels

// Grid of the nearest-colour search: 40 cells a side of 2^17 units; u and v start 20 cells below 0,
// y 4 cells below.
constexpr int kGridCells = 40;
constexpr int kCellShift = 17;
constexpr double kCellDiagonal = 227023.36344966787;  // 2^17 * sqrt(3)

int32_t RoundToInt(double x) { return int32_t(std::floor(x + 0.5)); }

// 2 x 2 matrix [a b; c d] acting on (c2, c1).
struct Matrix2 {
    double a, b, c, d;
};

Matrix2 Multiply(const Matrix2& x, const Matrix2& y) {
    return {x.a * y.a + x.b * y.c, x.a * y.b + x.b * y.d, x.c * y.a + x.d * y.c, x.c * y.b + x.d * y.d};
}

// I + (s - 1) e e^T for the unit vector along (ex, ey).
Matrix2 Stretch(double ex, double ey, double s) {
    const double n = std::hypot(ex, ey);
    ex /= n;
    ey /= n;
    return {1 + (s - 1) * ex * ex, (s - 1) * ex * ey, (s - 1) * ex * ey, 1 + (s - 1) * ey * ey};
}

// The stretch of the chroma plane and its inverse.
struct ChromaStretch {
    Matrix2 forward, inverse;
};

const ChromaStretch& Chroma() {
    static const ChromaStretch m = [] {
        const Matrix2 f = Multiply(Stretch(0.3312, 0.4183, 1.25),
                                   Multiply(Stretch(-0.1687, 0.5, 1.05), Stretch(0.5, 0.0816, 0.85)));
        const double det = f.a * f.d - f.b * f.c;
        return ChromaStretch{f, {f.d / det, -f.b / det, -f.c / det, f.a / det}};
    }();
    return m;
}

const std::array<double, 256>& ToneTable() {
    static const std::array<double, 256> table = [] {
        std::array<double, 256> t{};
        for (int v = 0; v < 256; ++v) t[size_t(v)] = colour_detail::ToneCurve(v / 255.0);
        return t;
    }();
    return table;
}

// sqrt(dx^2 + dy^2) for the differences of two edge byte pairs, by |dx| * 256 + |dy|: exactly, and
// rounded down.
struct EdgeDistances {
    std::vector<double> exact;
    std::vector<uint16_t> floor;
};

const EdgeDistances& EdgeDistanceTables() {
    static const EdgeDistances tables = [] {
        EdgeDistances t{std::vector<double>(65536), std::vector<uint16_t>(65536)};
        for (int dx = 0; dx < 256; ++dx)
            for (int dy = 0; dy < 256; ++dy) {
                const double d = std::sqrt(double(dx * dx + dy * dy));
                t.exact[size_t(dx * 256 + dy)] = d;
                t.floor[size_t(dx * 256 + dy)] = uint16_t(d);
            }
        return t;
    }();
    return tables;
}

// ceil(2^32 / r) for r = 1..255: t * it >> 32 is t / r for every 0 <= t < 2^17.
const std::array<uint64_t, 256>& Reciprocals() {
    static const std::array<uint64_t, 256> table = [] {
        std::array<uint64_t, 256> t{};
        for (uint64_t r = 1; r < 256; ++r) t[r] = ((uint64_t(1) << 32) + r - 1) / r;
        return t;
    }();
    return table;
}

// floor(128 - g / r * 64) limited to 0..255, for the Sobel response g of a channel whose range in the
// neighbourhood is r (8..255): floor((128 r - 64 g) / r) with 128 r - 64 g below 2^17.
inline uint8_t EdgeByte(int g, int r, const uint64_t* reciprocal) {
    const uint64_t t = uint64_t(std::max(128 * r - 64 * g, 0));
    return uint8_t(std::min<uint64_t>((t * reciprocal[r]) >> 32, 255));
}

// Row kernels of the smoothness pass. Values are held per channel and column at 3 x + channel, so the
// neighbouring columns of a value are 3 away. Each kernel does what it can 8 or 16 values at a time
// with SSE2 and the rest one by one; both ways give the same numbers.

// Per column of three rows (above, middle, below): least and greatest value, above + 2 middle + below,
// above - below.
void ColumnStats(const uint8_t* a, const uint8_t* m, const uint8_t* b, size_t n, int16_t* lo, int16_t* hi,
                 int16_t* sum, int16_t* diff) {
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= n; i += 16) {
        const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
        const __m128i vm = _mm_loadu_si128(reinterpret_cast<const __m128i*>(m + i));
        const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
        for (size_t half = 0; half < 2; ++half) {
            const __m128i x = half ? _mm_unpackhi_epi8(va, zero) : _mm_unpacklo_epi8(va, zero);
            const __m128i y = half ? _mm_unpackhi_epi8(vm, zero) : _mm_unpacklo_epi8(vm, zero);
            const __m128i z = half ? _mm_unpackhi_epi8(vb, zero) : _mm_unpacklo_epi8(vb, zero);
            const size_t at = i + 8 * half;
            _mm_storeu_si128(reinterpret_cast<__m128i*>(lo + at), _mm_min_epi16(_mm_min_epi16(x, y), z));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(hi + at), _mm_max_epi16(_mm_max_epi16(x, y), z));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(sum + at),
                             _mm_add_epi16(_mm_add_epi16(x, z), _mm_add_epi16(y, y)));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(diff + at), _mm_sub_epi16(x, z));
        }
    }
#endif
    for (; i < n; ++i) {
        const int16_t x = a[i], y = m[i], z = b[i];
        lo[i] = std::min(std::min(x, y), z);
        hi[i] = std::max(std::max(x, y), z);
        sum[i] = int16_t(x + 2 * y + z);
        diff[i] = int16_t(x - z);
    }
}

// The edge bytes of values 3 .. n - 4 of a row from its column statistics: Sobel responses gx (left
// columns minus right) and gy (above minus below) over the range of the nine values, at least 8.
// floor(t / r) for t = 128 r - 64 g (below 2^17) is exact in single precision: a quotient that is not
// whole lies at least 1/255 from the next whole number, far more than the rounding.
void EdgeBytes(const int16_t* lo, const int16_t* hi, const int16_t* sum, const int16_t* diff, size_t n,
               const uint64_t* reciprocal, uint8_t* gx, uint8_t* gy) {
    size_t i = 3;
#if defined(__SSE2__)
    auto at = [](const int16_t* p, size_t k) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k)); };
    // floor(max(128 r - 64 g, 0) / r) limited to 255, for 8 lanes of r and g.
    auto bytes = [](__m128i r, __m128i g) {
        __m128i halves[2];
        for (int half = 0; half < 2; ++half) {
            const __m128i r32 = _mm_srai_epi32(half ? _mm_unpackhi_epi16(r, r) : _mm_unpacklo_epi16(r, r), 16);
            const __m128i g32 = _mm_srai_epi32(half ? _mm_unpackhi_epi16(g, g) : _mm_unpacklo_epi16(g, g), 16);
            const __m128 t = _mm_max_ps(_mm_cvtepi32_ps(_mm_sub_epi32(_mm_slli_epi32(r32, 7), _mm_slli_epi32(g32, 6))),
                                        _mm_setzero_ps());
            halves[half] = _mm_cvttps_epi32(_mm_min_ps(_mm_div_ps(t, _mm_cvtepi32_ps(r32)), _mm_set1_ps(255)));
        }
        return _mm_packus_epi16(_mm_packs_epi32(halves[0], halves[1]), _mm_setzero_si128());
    };
    for (; i + 11 <= n; i += 8) {
        const __m128i top = _mm_max_epi16(_mm_max_epi16(at(hi, i - 3), at(hi, i)), at(hi, i + 3));
        const __m128i bottom = _mm_min_epi16(_mm_min_epi16(at(lo, i - 3), at(lo, i)), at(lo, i + 3));
        const __m128i range = _mm_max_epi16(_mm_sub_epi16(top, bottom), _mm_set1_epi16(8));
        const __m128i x = _mm_sub_epi16(at(sum, i - 3), at(sum, i + 3));
        const __m128i d = at(diff, i);
        const __m128i y = _mm_add_epi16(_mm_add_epi16(at(diff, i - 3), at(diff, i + 3)), _mm_add_epi16(d, d));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(gx + i), bytes(range, x));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(gy + i), bytes(range, y));
    }
#endif
    for (; i + 3 < n; ++i) {
        const int top = std::max(std::max(hi[i - 3], hi[i]), hi[i + 3]);
        const int bottom = std::min(std::min(lo[i - 3], lo[i]), lo[i + 3]);
        const int range = std::max(top - bottom, 8);
        gx[i] = EdgeByte(sum[i - 3] - sum[i + 3], range, reciprocal);
        gy[i] = EdgeByte(diff[i - 3] + 2 * diff[i] + diff[i + 3], range, reciprocal);
    }
}

// out[k] = floor(sqrt(dx^2 + dy^2)) between edge bytes (px, py) at k and (qx, qy) at k, k < count. In
// single precision the root of a whole number up to 2 x 255^2 rounds down to the same whole number:
// a root that is not whole lies at least 1/724 from every whole number.
void FloorDistances(const uint8_t* px, const uint8_t* py, const uint8_t* qx, const uint8_t* qy, size_t count,
                    const uint16_t* floorTable, uint16_t* out) {
    size_t k = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    auto load = [&](const uint8_t* p) {
        return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + k)), zero);
    };
    for (; k + 8 <= count; k += 8) {
        const __m128i dx = _mm_sub_epi16(load(px), load(qx));
        const __m128i dy = _mm_sub_epi16(load(py), load(qy));
        const __m128i lowPairs = _mm_unpacklo_epi16(dx, dy), highPairs = _mm_unpackhi_epi16(dx, dy);
        const __m128i low = _mm_cvttps_epi32(_mm_sqrt_ps(_mm_cvtepi32_ps(_mm_madd_epi16(lowPairs, lowPairs))));
        const __m128i high = _mm_cvttps_epi32(_mm_sqrt_ps(_mm_cvtepi32_ps(_mm_madd_epi16(highPairs, highPairs))));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), _mm_packs_epi32(low, high));
    }
#endif
    for (; k < count; ++k) out[k] = floorTable[size_t(std::abs(px[k] - qx[k]) * 256 + std::abs(py[k] - qy[k]))];
}

// For values 3 .. n - 4: the sum of the rounded-down distances to the eight neighbours. `up` holds the
// distances from the row above to this one, `down` from this row to the one below (straight down,
// down right, and down left from the column to the right), `right` those along this row.
struct Pairs {
    std::vector<uint16_t> below, belowRight, belowLeft;
};

void NeighbourSums(const Pairs& up, const uint16_t* right, const Pairs& down, size_t n, uint16_t* sums) {
    const uint16_t *uBelow = up.below.data(), *uRight = up.belowRight.data(), *uLeft = up.belowLeft.data();
    const uint16_t *dBelow = down.below.data(), *dRight = down.belowRight.data(), *dLeft = down.belowLeft.data();
    size_t i = 3;
#if defined(__SSE2__)
    auto at = [](const uint16_t* p, size_t k) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k)); };
    for (; i + 8 + 3 <= n; i += 8) {
        const __m128i above = _mm_add_epi16(_mm_add_epi16(at(uRight, i - 3), at(uBelow, i)), at(uLeft, i));
        const __m128i beside = _mm_add_epi16(at(right, i - 3), at(right, i));
        const __m128i below = _mm_add_epi16(_mm_add_epi16(at(dLeft, i - 3), at(dBelow, i)), at(dRight, i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(sums + i), _mm_add_epi16(_mm_add_epi16(above, beside), below));
    }
#endif
    for (; i + 3 < n; ++i)
        sums[i] = uint16_t(uRight[i - 3] + uBelow[i] + uLeft[i] + right[i - 3] + right[i] + dLeft[i - 3] + dBelow[i] +
                           dRight[i]);
}

// The rows [first, end) of an image (24 bits), counted from the top: sink(row, flags) with flags[x] = 1
// for a smooth pixel. A band keeps the edge bytes of three rows and recomputes the rows just outside
// it, so every band gives the same flags.
//
// A pixel is smooth when sqrt(sR^2 + sG^2 + sB^2) <= 760 (q >= 160), each s the sum of the eight
// distances to the neighbours' edge bytes. Most pixels are decided on whole numbers: with each distance
// rounded down, s lies below that sum plus 8, so both bounds on one side of the limit settle it; only
// the pixels between are summed exactly, above row, left, right, below row, left to right.
template <typename Sink>
void SmoothRows(const HDIB& image, int first, int end, Sink&& sink) {
    constexpr int64_t kLimit = int64_t(8 * (255 - kSmoothFrom)) * (8 * (255 - kSmoothFrom));
    const int w = DibWidth(image), h = DibHeight(image);
    const size_t n = 3 * static_cast<size_t>(w);
    const EdgeDistances& distance = EdgeDistanceTables();
    const uint64_t* reciprocal = Reciprocals().data();

    struct Edges {
        std::vector<uint8_t> gx, gy;
    };
    std::array<Edges, 3> ring;  // row k at k % 3
    for (Edges& e : ring) {
        e.gx.resize(n);
        e.gy.resize(n);
    }
    auto edges = [&](int y) -> Edges& { return ring[size_t(y % 3)]; };
    std::vector<int16_t> lo(n), hi(n), across(n), down(n);
    auto fillEdges = [&](int y) {
        Edges& e = edges(y);
        std::fill(e.gx.begin(), e.gx.end(), uint8_t(kNeutralEdge));
        std::fill(e.gy.begin(), e.gy.end(), uint8_t(kNeutralEdge));
        if (y == 0 || y == h - 1 || w < 3) return;
        ColumnStats(DibRow(image, h - y), DibRow(image, h - 1 - y), DibRow(image, h - 2 - y), n, lo.data(), hi.data(),
                    across.data(), down.data());
        EdgeBytes(lo.data(), hi.data(), across.data(), down.data(), n, reciprocal, e.gx.data(), e.gy.data());
    };

    const uint16_t* floorTable = distance.floor.data();
    Pairs up{std::vector<uint16_t>(n), std::vector<uint16_t>(n), std::vector<uint16_t>(n)};
    Pairs dn = up;
    auto fillPairs = [&](int y, Pairs& pairs) {  // rows y and y + 1
        const Edges& p = edges(y);
        const Edges& q = edges(y + 1);
        FloorDistances(p.gx.data(), p.gy.data(), q.gx.data(), q.gy.data(), n, floorTable, pairs.below.data());
        FloorDistances(p.gx.data(), p.gy.data(), q.gx.data() + 3, q.gy.data() + 3, n - 3, floorTable,
                       pairs.belowRight.data());
        FloorDistances(p.gx.data() + 3, p.gy.data() + 3, q.gx.data(), q.gy.data(), n - 3, floorTable,
                       pairs.belowLeft.data());
    };
    std::vector<uint16_t> right(n), sums(n);

    auto exactlySmooth = [&](int y, int x) {
        double s[3];
        for (size_t c = 0; c < 3; ++c) {
            const size_t centre = 3 * size_t(x) + c;
            const Edges& e = edges(y);
            double sum = 0;
            for (int k = -1; k <= 1; ++k) {
                const Edges& row = edges(y + k);
                for (size_t i = centre - 3; i <= centre + 3; i += 3)
                    sum += distance.exact[size_t(std::abs(row.gx[i] - e.gx[centre]) * 256 +
                                                 std::abs(row.gy[i] - e.gy[centre]))];
            }
            s[c] = sum;
        }
        const double q = 255 - std::sqrt(s[2] * s[2] + s[1] * s[1] + s[0] * s[0]) * 0.125;
        return q >= kSmoothFrom;
    };

    std::vector<uint8_t> flags(static_cast<size_t>(w));
    if (first >= 1) fillEdges(first - 1);
    fillEdges(first);
    if (first >= 1) fillPairs(first - 1, up);
    for (int y = first; y < end; ++y) {
        if (StopRequested()) return;
        if (y + 1 < h) {
            fillEdges(y + 1);
            fillPairs(y, dn);
        }
        std::fill(flags.begin(), flags.end(), uint8_t(0));
        if (y >= 1 && y + 1 < h && w >= 3) {
            const Edges& e = edges(y);
            FloorDistances(e.gx.data(), e.gy.data(), e.gx.data() + 3, e.gy.data() + 3, n - 3, floorTable, right.data());
            NeighbourSums(up, right.data(), dn, n, sums.data());
            for (int x = 1; x < w - 1; ++x) {
                const int64_t b = sums[3 * size_t(x)], g = sums[3 * size_t(x) + 1], r = sums[3 * size_t(x) + 2];
                const int64_t low = b * b + g * g + r * r;
                const int64_t high = (b + 8) * (b + 8) + (g + 8) * (g + 8) + (r + 8) * (r + 8);
                flags[size_t(x)] = high <= kLimit ? 1 : low > kLimit ? 0 : exactlySmooth(y, x);
            }
        }
        sink(y, flags.data());
        std::swap(up, dn);
    }
}

// One distinct colour: where it sits in the working space, its weight, and the colour.
struct Entry {
    Working at;
    uint32_t rgb;
    double weight;
};

inline uint32_t PixelRgb(const uint8_t* p) { return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]; }

// Rows-done counter shared by the bands of a pass; the calling thread's reports reach its sink.
class PassProgress {
public:
    PassProgress(int rows, int from, int to) : rows_(rows), from_(from), to_(to) {}
    void RowDone() {
        const int done = ++done_;
        ReportProgress(kReducing, from_ + int(int64_t(done) * (to_ - from_) / std::max(rows_, 1)));
    }

private:
    std::atomic<int> done_{0};
    int rows_, from_, to_;
};

// A zero-filled table of n values held in an image block: a large block is mapped, so pages never
// written cost nothing, and may get huge pages, which matters for the tables by colour, whose pages
// the colours of a picture are scattered over.
template <typename T>
class ZeroedTable {
public:
    explicit ZeroedTable(size_t n) : block_(HDIB::Allocate(n * sizeof(T), 0)) {
        if (!block_) throw std::bad_alloc();
        data_ = reinterpret_cast<T*>(block_.Data());
    }
    T& operator[](size_t i) const { return data_[i]; }

private:
    HDIB block_;
    T* data_;
};

// The distinct colours of the image in colour order, each weighted 8 per smooth pixel and 1 per other
// pixel. The bands count into a table of every colour by atomic adds (sums do not depend on the
// order), and the first pixel of a colour marks it in a bit set, so that only the colours present are
// visited. Empty when stopped.
template <typename Count>
std::vector<Entry> CountColours(const HDIB& image) {
    const int w = DibWidth(image), h = DibHeight(image);
    constexpr size_t kColours = size_t(1) << 24;
    const ZeroedTable<Count> counts(kColours);
    const ZeroedTable<uint64_t> present(kColours / 64);  // a bit per colour seen
    PassProgress progress(h, 2, 40);
    ParallelRows(h, w, [&](int first, int end) {
        SmoothRows(image, first, end, [&](int y, const uint8_t* flags) {
            const uint8_t* p = DibRow(image, h - 1 - y);
            for (int x = 0; x < w; ++x, p += 3) {
                const uint32_t rgb = PixelRgb(p);
                const Count weight = flags[x] ? kSmoothWeight : 1;
                if (std::atomic_ref<Count>(counts[rgb]).fetch_add(weight, std::memory_order_relaxed) == 0)
                    std::atomic_ref<uint64_t>(present[rgb >> 6])
                        .fetch_or(uint64_t(1) << (rgb & 63), std::memory_order_relaxed);
            }
            progress.RowDone();
        });
    });
    if (StopRequested()) return {};
    ReportProgress(kReducing, 42);

    // Blocks of 65536 colours: where each block's entries start, then the blocks filled in bands.
    constexpr int kBlocks = 256;
    constexpr size_t kWordsPerBlock = kColours / 64 / kBlocks;
    std::vector<size_t> start(kBlocks + 1);
    for (size_t b = 0; b < kBlocks; ++b) {
        size_t n = 0;
        for (size_t i = b * kWordsPerBlock; i < (b + 1) * kWordsPerBlock; ++i)
            if (present[i]) n += size_t(std::popcount(present[i]));
        start[b + 1] = start[b] + n;
    }
    std::vector<Entry> entries(start[kBlocks]);
    ParallelRows(kBlocks, int(kColours / kBlocks / 16), [&](int first, int end) {
        for (size_t b = size_t(first); b < size_t(end); ++b) {
            size_t at = start[b];
            for (size_t i = b * kWordsPerBlock; i < (b + 1) * kWordsPerBlock; ++i)
                for (uint64_t bits = present[i]; bits; bits &= bits - 1) {
                    const uint32_t rgb = uint32_t(i * 64 + size_t(std::countr_zero(bits)));
                    entries[at++] = {colour_detail::ToWorking(rgb), rgb, double(counts[rgb])};
                }
        }
    });
    return entries;
}

std::vector<Entry> Histogram(const HDIB& image) {
    // 8 per pixel must fit the counter.
    const size_t pixels = size_t(DibWidth(image)) * size_t(DibHeight(image));
    return pixels < (size_t(1) << 29) ? CountColours<uint32_t>(image) : CountColours<uint64_t>(image);
}

// Eigenvalues and eigenvectors (columns of v) of a symmetric 3 x 3 matrix by cyclic Jacobi rotations,
// until the off-diagonal part is 1e-16 of the diagonal.
void Jacobi(std::array<std::array<double, 3>, 3> a, std::array<double, 3>& values,
            std::array<std::array<double, 3>, 3>& v) {
    v = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    for (int sweep = 0; sweep < 50; ++sweep) {
        const double off = a[0][1] * a[0][1] + a[0][2] * a[0][2] + a[1][2] * a[1][2];
        const double diag = a[0][0] * a[0][0] + a[1][1] * a[1][1] + a[2][2] * a[2][2];
        if (off <= 1e-32 * diag || off == 0) break;
        for (int p = 0; p < 2; ++p)
            for (int q = p + 1; q < 3; ++q) {
                if (a[p][q] == 0) continue;
                const double theta = (a[q][q] - a[p][p]) / (2 * a[p][q]);
                const double t = (theta >= 0 ? 1 : -1) / (std::abs(theta) + std::sqrt(theta * theta + 1));
                const double c = 1 / std::sqrt(t * t + 1), s = t * c;
                for (int k = 0; k < 3; ++k) {  // a = a J (columns p and q)
                    const double akp = a[k][p], akq = a[k][q];
                    a[k][p] = c * akp - s * akq;
                    a[k][q] = s * akp + c * akq;
                }
                for (int k = 0; k < 3; ++k) {  // a = J^T a (rows p and q)
                    const double apk = a[p][k], aqk = a[q][k];
                    a[p][k] = c * apk - s * aqk;
                    a[q][k] = s * apk + c * aqk;
                }
                for (int k = 0; k < 3; ++k) {
                    const double vkp = v[k][p], vkq = v[k][q];
                    v[k][p] = c * vkp - s * vkq;
                    v[k][q] = s * vkp + c * vkq;
                }
            }
    }
    values = {a[0][0], a[1][1], a[2][2]};
}

// A run of entries with its statistics.
struct Box {
    size_t first = 0, count = 0;
    std::array<double, 3> mean{};
    std::array<double, 3> axis{};  // principal axis: eigenvector of the largest covariance eigenvalue
    uint32_t rgb = 0;              // representative colour: the rounded mean, back to a colour
    double error = 0;              // weighted squared distances of the entries to the rounded mean
    size_t split = 0;              // entries in the first part of the best split, 0 when none
};

inline std::array<double, 3> Coordinates(const Working& w) { return {double(w.u), double(w.v), double(w.y)}; }

// Mean, principal axis, representative and error of entries [first, first + count). The moments are
// taken about the mean: raw sums of w x^2 would reach 1e21 and lose the variance to cancellation.
Box MakeBox(const std::vector<Entry>& entries, size_t first, size_t count) {
    Box box;
    box.first = first;
    box.count = count;
    double total = 0;
    std::array<double, 3> sum{};
    for (size_t i = first; i < first + count; ++i) {
        const auto x = Coordinates(entries[i].at);
        total += entries[i].weight;
        for (int k = 0; k < 3; ++k) sum[size_t(k)] += entries[i].weight * x[size_t(k)];
    }
    for (int k = 0; k < 3; ++k) box.mean[size_t(k)] = sum[size_t(k)] / total;
    const Working rounded{RoundToInt(box.mean[0]), RoundToInt(box.mean[1]), RoundToInt(box.mean[2])};
    const auto r = Coordinates(rounded);
    std::array<std::array<double, 3>, 3> covariance{};
    double error = 0;
    for (size_t i = first; i < first + count; ++i) {
        const auto x = Coordinates(entries[i].at);
        const double wt = entries[i].weight;
        std::array<double, 3> d;
        for (int k = 0; k < 3; ++k) {
            d[size_t(k)] = (x[size_t(k)] - box.mean[size_t(k)]) / kScale;
            const double e = x[size_t(k)] - r[size_t(k)];
            error += wt * e * e;
        }
        for (int j = 0; j < 3; ++j)
            for (int k = j; k < 3; ++k) covariance[size_t(j)][size_t(k)] += wt * d[size_t(j)] * d[size_t(k)];
    }
    for (int j = 0; j < 3; ++j)
        for (int k = j; k < 3; ++k) {
            covariance[size_t(j)][size_t(k)] /= total;
            covariance[size_t(k)][size_t(j)] = covariance[size_t(j)][size_t(k)];
        }
    std::array<double, 3> values;
    std::array<std::array<double, 3>, 3> vectors;
    Jacobi(covariance, values, vectors);
    size_t largest = 0;
    for (size_t k = 1; k < 3; ++k)
        if (values[k] > values[largest]) largest = k;
    for (size_t k = 0; k < 3; ++k) box.axis[k] = vectors[k][largest];
    box.rgb = colour_detail::FromWorking(rounded);
    box.error = error;
    return box;
}

// A double as an unsigned key of the same order: negative numbers get all bits flipped, others the
// sign bit set (-0 becomes +0 first, as the two are equal).
inline uint64_t OrderedKey(double d) {
    const uint64_t bits = std::bit_cast<uint64_t>(d + 0.0);
    return bits >> 63 ? ~bits : bits | (uint64_t(1) << 63);
}

struct Keyed {
    uint64_t key;
    uint32_t index;
};

// Buffers of the splits, one place per entry: boxes use the places of their own entries, so two boxes
// can be sorted at the same time.
struct SplitScratch {
    explicit SplitScratch(size_t n) : keys(n), spare(n), moved(n) {}
    std::vector<Keyed> keys, spare;
    std::vector<Entry> moved;
};

// Stable sort of n items by key, 11 bits at a time from the lowest, skipping the digits all keys share.
void RadixSort(Keyed* items, Keyed* spare, size_t n) {
    constexpr int kBits = 11, kDigits = (64 + kBits - 1) / kBits;
    constexpr size_t kMask = (size_t(1) << kBits) - 1;
    if (n <= 64) {
        std::stable_sort(items, items + n, [](const Keyed& a, const Keyed& b) { return a.key < b.key; });
        return;
    }
    std::vector<std::array<size_t, kMask + 1>> counts(kDigits);
    for (size_t i = 0; i < n; ++i)
        for (int d = 0; d < kDigits; ++d) ++counts[size_t(d)][(items[i].key >> (kBits * d)) & kMask];
    Keyed* from = items;
    Keyed* to = spare;
    for (int d = 0; d < kDigits; ++d) {
        std::array<size_t, kMask + 1>& at = counts[size_t(d)];
        if (at[(items[0].key >> (kBits * d)) & kMask] == n) continue;
        size_t sum = 0;
        for (size_t& v : at) sum += std::exchange(v, sum);
        for (size_t i = 0; i < n; ++i) to[at[(from[i].key >> (kBits * d)) & kMask]++] = from[i];
        std::swap(from, to);
    }
    if (from != items) std::copy(from, from + n, items);
}

// Sorts the box's entries along its principal axis (equal projections keep their order) and gives
// the size of the first part of the split with the least summed weighted squared deviation of the two
// parts, or 0 when no split lowers it.
size_t BestSplit(std::vector<Entry>& entries, const Box& box, SplitScratch& scratch) {
    // Summed deviation of a split = sum of w |x - mean|^2 - |A|^2 / W_A - |B|^2 / W_B, with A and B the
    // parts' weighted sums about the box mean: the best split has the largest |A|^2 / W_A + |B|^2 / W_B.
    std::array<double, 3> totalSum{};
    double total = 0;
    Keyed* keys = scratch.keys.data() + box.first;
    for (size_t i = 0; i < box.count; ++i) {
        const Entry& e = entries[box.first + i];
        const auto x = Coordinates(e.at);
        double along = 0;
        for (size_t k = 0; k < 3; ++k) {
            along += (x[k] - box.mean[k]) * box.axis[k];
            totalSum[k] += e.weight * (x[k] - box.mean[k]);
        }
        total += e.weight;
        keys[i] = {OrderedKey(along), uint32_t(i)};
    }
    RadixSort(keys, scratch.spare.data() + box.first, box.count);
    Entry* moved = scratch.moved.data() + box.first;
    for (size_t i = 0; i < box.count; ++i) moved[i] = entries[box.first + keys[i].index];
    std::copy(moved, moved + box.count, entries.begin() + std::ptrdiff_t(box.first));

    auto squared = [](const std::array<double, 3>& s) { return s[0] * s[0] + s[1] * s[1] + s[2] * s[2]; };
    double best = squared(totalSum) / total;
    size_t bestSize = 0;
    std::array<double, 3> a{};
    double weightA = 0;
    for (size_t n = 1; n < box.count; ++n) {
        const Entry& e = entries[box.first + n - 1];
        const auto x = Coordinates(e.at);
        weightA += e.weight;
        std::array<double, 3> b;
        for (size_t k = 0; k < 3; ++k) {
            a[k] += e.weight * (x[k] - box.mean[k]);
            b[k] = totalSum[k] - a[k];
        }
        const double gain = squared(a) / weightA + squared(b) / (total - weightA);
        if (gain > best) {
            best = gain;
            bestSize = n;
        }
    }
    return bestSize;
}

// Colours kept by the boxes and how many boxes hold each.
class Representatives {
public:
    void Add(uint32_t rgb) { ++count_[rgb]; }
    void Remove(uint32_t rgb) {
        auto it = count_.find(rgb);
        if (it != count_.end() && --it->second == 0) count_.erase(it);
    }
    int Distinct() const { return int(count_.size()); }

private:
    std::unordered_map<uint32_t, int> count_;
};

// The statistics of entries [first, first + count) and, when the box may be picked, its entries sorted
// along its axis and its best split.
Box PreparedBox(std::vector<Entry>& entries, size_t first, size_t count, SplitScratch& scratch) {
    Box box = MakeBox(entries, first, count);
    if (box.error > 0) box.split = BestSplit(entries, box, scratch);
    return box;
}

// Splits the colour set into boxes until the boxes hold `size` distinct representatives, no box can be
// split further or there are 760 boxes. The two parts of a large box are prepared on two threads: they
// hold different entries. False when stopped.
bool SplitBoxes(std::vector<Entry>& entries, int size, std::vector<Box>& boxes) {
    constexpr size_t kParallelFrom = size_t(1) << 14;
    ReportProgress(kReducing, 45);
    SplitScratch scratch(entries.size());
    boxes.clear();
    boxes.push_back(PreparedBox(entries, 0, entries.size(), scratch));
    Representatives representatives;
    representatives.Add(boxes[0].rgb);
    int lastPercent = 45;
    // A split takes one representative away and may bring two new ones, so the count can pass the
    // palette size; the palette then keeps the first `size` in box order.
    while (representatives.Distinct() < size && int(boxes.size()) < kMaxBoxes) {
        size_t pick = 0;
        for (size_t i = 1; i < boxes.size(); ++i)
            if (boxes[i].error > boxes[pick].error) pick = i;
        // A box of one entry has its own point as mean, so its error is 0 and it is never picked.
        if (!(boxes[pick].error > 0)) break;
        const Box box = boxes[pick];
        size_t firstPart = box.split;
        if (firstPart == 0) {
            if (box.count != 2) {
                boxes[pick].error = 0;
                continue;
            }
            firstPart = 1;
        }
        const size_t firsts[2] = {box.first, box.first + firstPart};
        const size_t counts[2] = {firstPart, box.count - firstPart};
        Box parts[2];
        auto prepare = [&](int k) { parts[k] = PreparedBox(entries, firsts[k], counts[k], scratch); };
        if (box.count >= kParallelFrom) {
            ParallelTasks(2, prepare);
        } else {
            prepare(0);
            prepare(1);
        }
        representatives.Remove(box.rgb);
        representatives.Add(parts[0].rgb);
        representatives.Add(parts[1].rgb);
        boxes[pick] = parts[0];
        boxes.push_back(parts[1]);
        if (StopRequested()) return false;
        const double p = std::max(1, representatives.Distinct());
        const int percent = int(std::floor(((1 - 1 / std::sqrt(p)) * 0.5 + p / size * 0.5) * 350 + 450)) / 10;
        if (percent != lastPercent) ReportProgress(kReducing, percent);
        lastPercent = percent;
    }
    return !StopRequested();
}

// The first `size` distinct representatives in box order, sorted by luma (the working y).
std::vector<uint32_t> PaletteOf(const std::vector<Box>& boxes, int size) {
    std::vector<std::pair<int32_t, uint32_t>> palette;  // (luma, colour)
    std::unordered_set<uint32_t> seen;
    for (const Box& box : boxes) {
        if (int(palette.size()) == size) break;
        if (seen.insert(box.rgb).second) palette.push_back({colour_detail::ToWorking(box.rgb).y, box.rgb});
    }
    std::stable_sort(palette.begin(), palette.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<uint32_t> colours;
    for (const auto& entry : palette) colours.push_back(entry.second);
    return colours;
}

// The palette image: each pixel the index of the palette colour nearest to it. Only the image's own
// colours are searched; the black entries that fill the palette up are never chosen.
HDIB MapPixels(const HDIB& image, const std::vector<Entry>& entries, const std::vector<uint32_t>& palette, int size) {
    const int w = DibWidth(image), h = DibHeight(image);
    const int depth = size <= 2 ? 1 : size <= 16 ? 4 : 8;
    HDIB out = DibCreate(w, h, depth);
    if (!out) return {};
    uint8_t* table = out.Data() + DibHeaderSize(out);
    for (size_t i = 0; i < palette.size(); ++i) {
        table[4 * i] = uint8_t(palette[i]);
        table[4 * i + 1] = uint8_t(palette[i] >> 8);
        table[4 * i + 2] = uint8_t(palette[i] >> 16);
    }

    std::vector<Working> points;
    for (uint32_t rgb : palette) points.push_back(colour_detail::ToWorking(rgb));
    colour_detail::PaletteGrid grid(points);
    for (const Entry& e : entries) grid.Want(e.at);
    grid.Build();
    if (StopRequested()) return {};
    const ZeroedTable<uint8_t> index(size_t(1) << 24);  // palette index by colour
    ParallelRows(int(entries.size()), 64, [&](int first, int end) {
        for (int i = first; i < end; ++i) index[entries[size_t(i)].rgb] = uint8_t(grid.Nearest(entries[size_t(i)].at));
    });
    if (StopRequested()) return {};
    ReportProgress(kReducing, 90);

    PassProgress progress(h, 90, 100);
    ParallelRows(h, w, [&](int first, int end) {
        for (int y = first; y < end; ++y) {
            if (StopRequested()) return;
            const uint8_t* p = DibRow(image, y);
            uint8_t* o = DibRow(out, y);
            if (depth == 8) {
                for (int x = 0; x < w; ++x, p += 3) o[x] = index[PixelRgb(p)];
            } else if (depth == 4) {
                for (int x = 0; x < w; ++x, p += 3) o[x >> 1] |= uint8_t(index[PixelRgb(p)] << (x & 1 ? 0 : 4));
            } else {
                for (int x = 0; x < w; ++x, p += 3) o[x >> 3] |= uint8_t(index[PixelRgb(p)] << (7 - (x & 7)));
            }
            progress.RowDone();
        }
    });
    if (StopRequested()) return {};
    return out;
}

}  // namespace

namespace colour_detail {

double ToneCurve(double x) {
    return x >= 30.0 / 255.0 ? std::pow(x, 15.0 / 11.0) : 0.14291364759577405 * std::pow(x, 5.0 / 11.0);
}

double InverseToneCurve(double t) {
    return t >= 0.05402696305877764 ? std::pow(t, 11.0 / 15.0) : std::pow(6.997232362499507 * t, 2.2);
}

Working ToWorking(uint32_t rgb) {
    const std::array<double, 256>& tone = ToneTable();
    const double r = tone[(rgb >> 16) & 0xFF], g = tone[(rgb >> 8) & 0xFF], b = tone[rgb & 0xFF];
    const double y = 0.2989 * r + 0.5866 * g + 0.1145 * b;
    const double c1 = 0.4 * r - 0.3346 * g - 0.0653 * b;
    const double c2 = 0.4 * b - 0.265 * g - 0.135 * r;
    const Matrix2& m = Chroma().forward;
    const double u = m.a * c2 + m.b * c1, v = m.c * c2 + m.d * c1;
    return {RoundToInt(u * kScale), RoundToInt(v * kScale), RoundToInt(y * kScale)};
}

uint32_t FromWorking(const Working& w) {
    const Matrix2& m = Chroma().inverse;
    const double u = w.u / kScale, v = w.v / kScale, y = w.y / kScale;
    const double c2 = m.a * u + m.b * v, c1 = m.c * u + m.d * v;
    const double tone[3] = {
        0.9998247134019967 * y + 1.7528659800326483 * c1 - 0.000044452970991771824 * c2,
        1.0000893144198046 * y - 0.893144198047259974 * c1 - 0.4320813565838843 * c2,
        1.0000000115762946 * y - 0.00011576294529099052 * c1 + 2.213731098385467 * c2,
    };
    uint32_t rgb = 0;
    for (double t : tone) {
        const double x = InverseToneCurve(std::clamp(t, 0.0, 1.0));
        rgb = rgb << 8 | uint32_t(std::clamp(RoundToInt(x * 255), 0, 255));
    }
    return rgb;
}

int64_t SquaredDistance(const Working& a, const Working& b) {
    const int64_t du = int64_t(a.u) - b.u, dv = int64_t(a.v) - b.v, dy = int64_t(a.y) - b.y;
    return du * du + dv * dv + dy * dy;
}

std::vector<uint8_t> SmoothPixels(const HDIB& image) {
    std::vector<uint8_t> smooth;
    if (!image || DibBitCount(image) != 24) return smooth;
    const int w = DibWidth(image), h = DibHeight(image);
    smooth.resize(size_t(w) * size_t(h));
    ParallelRows(h, w, [&](int first, int end) {
        SmoothRows(image, first, end, [&](int y, const uint8_t* flags) {
            std::copy(flags, flags + w, smooth.begin() + std::ptrdiff_t(size_t(y) * size_t(w)));
        });
    });
    return smooth;
}

int NearestFull(const std::vector<Working>& palette, const Working& p) {
    int best = 0;
    int64_t bestDistance = std::numeric_limits<int64_t>::max();
    for (size_t i = 0; i < palette.size(); ++i) {
        const int64_t d = SquaredDistance(palette[i], p);
        if (d < bestDistance) {
            bestDistance = d;
            best = int(i);
        }
    }
    return best;
}

namespace {

// Index of the grid cell of a point, -1 outside the grid.
int CellOf(const Working& p) {
    const int u = (p.u >> kCellShift) + 20, v = (p.v >> kCellShift) + 20, y = (p.y >> kCellShift) + 4;
    if (u < 0 || u >= kGridCells || v < 0 || v >= kGridCells || y < 0 || y >= kGridCells) return -1;
    return (u * kGridCells + v) * kGridCells + y;
}

}  // namespace

PaletteGrid::PaletteGrid(std::vector<Working> palette)
    : palette_(std::move(palette)), wanted_(size_t(kGridCells) * kGridCells * kGridCells),
      cells_(size_t(kGridCells) * kGridCells * kGridCells) {}

void PaletteGrid::Want(const Working& p) {
    const int cell = CellOf(p);
    if (cell >= 0) wanted_[size_t(cell)] = 1;
}

// A point inside the cell is at most half a diagonal from its centre c, so its nearest entry e and
// the entry m nearest to c satisfy |e - c| <= |p - e| + diagonal / 2 <= |p - m| + diagonal / 2 <=
// |m - c| + diagonal. Entries beyond that bound (Euclidean distances, with a unit of slack for
// rounding) can never be nearest; entries tied for nearest all pass, so the lowest index still wins.
void PaletteGrid::Build() {
    std::vector<int> cells;
    for (size_t c = 0; c < wanted_.size(); ++c)
        if (wanted_[c] && cells_[c].empty()) cells.push_back(int(c));
    if (palette_.empty()) return;
    ParallelRows(int(cells.size()), int(palette_.size()), [&](int first, int end) {
        std::vector<double> distance(palette_.size());
        for (int i = first; i < end; ++i) {
            const int cell = cells[size_t(i)];
            const int cu = cell / (kGridCells * kGridCells), cv = cell / kGridCells % kGridCells;
            const int cy = cell % kGridCells;
            const double centre[3] = {double((cu - 20) * (1 << kCellShift) + (1 << (kCellShift - 1))),
                                      double((cv - 20) * (1 << kCellShift) + (1 << (kCellShift - 1))),
                                      double((cy - 4) * (1 << kCellShift) + (1 << (kCellShift - 1)))};
            double nearest = std::numeric_limits<double>::max();
            for (size_t k = 0; k < palette_.size(); ++k) {
                const double du = palette_[k].u - centre[0], dv = palette_[k].v - centre[1],
                             dy = palette_[k].y - centre[2];
                distance[k] = std::sqrt(du * du + dv * dv + dy * dy);
                nearest = std::min(nearest, distance[k]);
            }
            const double bound = nearest + kCellDiagonal + 1;
            std::vector<uint16_t>& list = cells_[size_t(cell)];
            for (size_t k = 0; k < palette_.size(); ++k)
                if (distance[k] <= bound) list.push_back(uint16_t(k));
        }
    });
}

int PaletteGrid::Nearest(const Working& p) const {
    const int cell = CellOf(p);
    if (cell < 0 || cells_[size_t(cell)].empty()) return NearestFull(palette_, p);
    int best = 0;
    int64_t bestDistance = std::numeric_limits<int64_t>::max();
    for (uint16_t k : cells_[size_t(cell)]) {
        const int64_t d = SquaredDistance(palette_[k], p);
        if (d < bestDistance) {
            bestDistance = d;
            best = k;
        }
    }
    return best;
}

}  // namespace colour_detail

int PaletteSize(int index) {
    const int i = std::clamp(index, 0, 8);
    return i <= 1 ? 256 : 256 >> (i - 1);
}

HDIB ReduceColours(const HDIB& image, int paletteSize) {
    const int size = std::clamp(paletteSize, 2, 256);
    try {
        HDIB store;
        const HDIB* source = DibAs24Bit(image, store);
        if (!source || DibWidth(*source) < 1 || DibHeight(*source) < 1) return {};
        ReportProgress(kReducing, 2);
        std::vector<Entry> entries = Histogram(*source);
        if (StopRequested() || entries.empty()) return {};
        std::vector<Box> boxes;
        if (!SplitBoxes(entries, size, boxes)) return {};
        const std::vector<uint32_t> palette = PaletteOf(boxes, size);
        boxes.clear();
        ReportProgress(kReducing, 80);
        HDIB out = MapPixels(*source, entries, palette, size);
        if (!out || StopRequested()) return {};
        ReportProgress(kReducing, 100);
        return out;
    } catch (const std::bad_alloc&) {
        return {};
    }
}

}  // namespace orv
