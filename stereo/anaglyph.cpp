#include "stereo/anaglyph.h"

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>

#include "image/parallel.h"
#include "base/progress.h"
#include "stereo/pair_cut.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define ORV_ANAGLYPH_AVX2 1
#else
#define ORV_ANAGLYPH_AVX2 0
#endif

namespace orv {

namespace {

std::atomic<bool> gVectorKernels{true};

uint8_t ClampByte(int64_t v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); }

// Truncation toward zero, limited to a byte; NaN gives 0. The value is checked as a double before the
// cast, which would be undefined outside the int range.
uint8_t TruncToByte(double v) {
    if (!(v > 0)) return 0;
    if (v >= 255) return 255;
    return uint8_t(v);
}

// Pixels are stored blue, green, red.
int Grey(const uint8_t* p) { return GreyValue(p[2], p[1], p[0]); }

// Every pixel arithmetic the composers share. The kernels compute the values before the tone tables;
// one pass per row applies the tables afterwards (skipped when both are the identity).
enum class Kernel {
    GreyRedCyan,
    GreyRedGreen,
    GreyRedBlue,
    GreyYellowBlue,
    Colour,
    HalfColour,
    ColourYellowBlue,
    HalfColourYellowBlue,
    Optimized,
    Dubois,
};

enum Tone { kNoTone, kLeftTone, kRightTone };

// The tone table each output channel (blue, green, red) goes through. Channels a kind leaves at 0
// stay 0 whatever the tables say.
constexpr Tone ChannelTone(Kernel k, int channel) {
    switch (k) {
    case Kernel::GreyRedGreen: return channel == 0 ? kNoTone : channel == 1 ? kRightTone : kLeftTone;
    case Kernel::GreyRedBlue: return channel == 1 ? kNoTone : channel == 0 ? kRightTone : kLeftTone;
    case Kernel::GreyYellowBlue:
    case Kernel::ColourYellowBlue:
    case Kernel::HalfColourYellowBlue: return channel == 0 ? kLeftTone : kRightTone;
    case Kernel::Dubois: return kNoTone;
    default: return channel == 2 ? kLeftTone : kRightTone;
    }
}

// The Dubois coefficients per output (red, green, blue) and term (L.r, L.g, L.b, R.r, R.g, R.b).
constexpr double kDubois[3][6] = {
    {0.4561, 0.500484, 0.176381, -0.0434706, -0.0879388, -0.00155529},
    {-0.0400822, -0.0378246, -0.0157589, 0.378476, 0.73364, -0.0184503},
    {-0.0152161, -0.0205971, -0.00546856, -0.0721527, -0.112961, 1.2264},
};

// c × v for every byte v: the same rounded products the formula makes, looked up instead of
// converted and multiplied.
struct DuboisProducts {
    double t[3][6][256];
};
const DuboisProducts& DuboisTables() {
    static const DuboisProducts tables = [] {
        DuboisProducts d{};
        for (int o = 0; o < 3; ++o)
            for (int k = 0; k < 6; ++k)
                for (int v = 0; v < 256; ++v) d.t[o][k][v] = kDubois[o][k] * double(v);
        return d;
    }();
    return tables;
}

struct RowContext {
    const uint8_t* leftTone = nullptr;
    const uint8_t* rightTone = nullptr;
    bool tonesIdentity = true;
    const int32_t* matrix = nullptr;
    bool matrixFits16 = false;  // every optimized entry is a 16-bit integer (the vector kernel's form)
    bool vector = false;
};

bool IsIdentity(const std::array<uint8_t, 256>& t) {
    for (int i = 0; i < 256; ++i)
        if (t[size_t(i)] != i) return false;
    return true;
}

RowContext MakeContext(const AnaglyphTables& t) {
    RowContext c;
    c.leftTone = t.leftTone.data();
    c.rightTone = t.rightTone.data();
    c.tonesIdentity = IsIdentity(t.leftTone) && IsIdentity(t.rightTone);
    c.matrix = t.matrix.data();
    c.matrixFits16 = std::all_of(t.matrix.begin(), t.matrix.end(),
                                 [](int32_t v) { return v >= INT16_MIN && v <= INT16_MAX; });
#if ORV_ANAGLYPH_AVX2
    static const bool hasAvx2 = __builtin_cpu_supports("avx2");
    c.vector = hasAvx2 && gVectorKernels.load(std::memory_order_relaxed);
#endif
    return c;
}

// One pixel before the tone tables; l, r and o point at blue, green, red.
template <Kernel K>
inline void RawPixel(const uint8_t* l, const uint8_t* r, uint8_t* o, const RowContext& c) {
    if constexpr (K == Kernel::GreyRedCyan || K == Kernel::GreyRedGreen || K == Kernel::GreyRedBlue) {
        const uint8_t gl = uint8_t(Grey(l)), gr = uint8_t(Grey(r));
        o[0] = K == Kernel::GreyRedGreen ? 0 : gr;
        o[1] = K == Kernel::GreyRedBlue ? 0 : gr;
        o[2] = gl;
    } else if constexpr (K == Kernel::GreyYellowBlue) {
        const uint8_t gr = uint8_t(Grey(r));
        o[0] = uint8_t(Grey(l));
        o[1] = gr;
        o[2] = gr;
    } else if constexpr (K == Kernel::Colour || K == Kernel::HalfColour) {
        o[0] = r[0];
        o[1] = r[1];
        o[2] = K == Kernel::Colour ? l[2] : uint8_t(Grey(l));
    } else if constexpr (K == Kernel::ColourYellowBlue || K == Kernel::HalfColourYellowBlue) {
        o[0] = K == Kernel::ColourYellowBlue ? l[0] : uint8_t(Grey(l));
        o[1] = r[1];
        o[2] = r[2];
    } else if constexpr (K == Kernel::Optimized) {
        // 64-bit sums: typed entries may be large enough to overflow 32 bits.
        const int32_t* m = c.matrix;
        const int64_t lr = l[2], lg = l[1], lb = l[0], rr = r[2], rg = r[1], rb = r[0];
        const int64_t sR = m[0] * lr + m[1] * lg + m[2] * lb + m[9] * rr + m[10] * rg + m[11] * rb;
        const int64_t sG = m[3] * rr + m[4] * rg + m[5] * rb + m[12] * lr + m[13] * lg + m[14] * lb;
        const int64_t sB = m[6] * rr + m[7] * rg + m[8] * rb + m[15] * lr + m[16] * lg + m[17] * lb;
        o[0] = ClampByte(sB / 1000);
        o[1] = ClampByte(sG / 1000);
        o[2] = ClampByte(sR / 1000);
    } else {
        const DuboisProducts& d = DuboisTables();
        for (int ch = 0; ch < 3; ++ch) {
            const auto& t = d.t[ch];
            // The terms are added in the formula's order, so the sum rounds as the formula's does.
            const double s = t[0][l[2]] + t[1][l[1]] + t[2][l[0]] + t[3][r[2]] + t[4][r[1]] + t[5][r[0]];
            o[2 - ch] = TruncToByte(s);
        }
    }
}

template <Kernel K>
void RawRowScalar(const uint8_t* l, const uint8_t* r, uint8_t* o, int x, int n, const RowContext& c) {
    for (; x < n; ++x) RawPixel<K>(l + 3 * x, r + 3 * x, o + 3 * x, c);
}

// Channels a kind leaves at 0 go through this table, so that every byte can take the same path.
constexpr std::array<uint8_t, 256> kIdentity = [] {
    std::array<uint8_t, 256> t{};
    for (int i = 0; i < 256; ++i) t[size_t(i)] = uint8_t(i);
    return t;
}();

// Bytes 0..7 of a word through the tables a, b, c, a, b, c, a, b (byte 0 lowest).
static_assert(std::endian::native == std::endian::little);
inline uint64_t Tone8(uint64_t w, const uint8_t* a, const uint8_t* b, const uint8_t* c) {
    return uint64_t(a[w & 255]) | uint64_t(b[(w >> 8) & 255]) << 8 | uint64_t(c[(w >> 16) & 255]) << 16 |
           uint64_t(a[(w >> 24) & 255]) << 24 | uint64_t(b[(w >> 32) & 255]) << 32 |
           uint64_t(c[(w >> 40) & 255]) << 40 | uint64_t(a[(w >> 48) & 255]) << 48 | uint64_t(b[w >> 56]) << 56;
}

template <Kernel K>
void ToneRow(uint8_t* o, int n, const RowContext& c) {
    const auto table = [&c](int channel) {
        const Tone tone = ChannelTone(K, channel);
        return tone == kLeftTone ? c.leftTone : tone == kRightTone ? c.rightTone : kIdentity.data();
    };
    const uint8_t *t0 = table(0), *t1 = table(1), *t2 = table(2);
    int x = 0;
    // Eight pixels as three 64-bit words: far fewer loads and stores than a byte at a time.
    for (; x + 8 <= n; x += 8, o += 24) {
        uint64_t a, b, d;
        std::memcpy(&a, o, 8);
        std::memcpy(&b, o + 8, 8);
        std::memcpy(&d, o + 16, 8);
        a = Tone8(a, t0, t1, t2);
        b = Tone8(b, t2, t0, t1);
        d = Tone8(d, t1, t2, t0);
        std::memcpy(o, &a, 8);
        std::memcpy(o + 8, &b, 8);
        std::memcpy(o + 16, &d, 8);
    }
    for (; x < n; ++x, o += 3) {
        o[0] = t0[o[0]];
        o[1] = t1[o[1]];
        o[2] = t2[o[2]];
    }
}

#if ORV_ANAGLYPH_AVX2
// Each function of this block is compiled for AVX2 by its own attribute (both compilers take that),
// and runs only when the processor has it.
#define ORV_AVX2 __attribute__((target("avx2")))
#define ORV_INLINE inline __attribute__((always_inline, target("avx2")))

// Eight pixels (24 bytes) in the two 128-bit halves: pixels 0-3 from byte 0 of the low half, pixels
// 4-7 from byte 4 of the high half, which is loaded from byte 8 so that nothing past the 24 bytes is
// read.
ORV_INLINE __m256i Load8(const uint8_t* p) {
    return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))),
                                   _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8)), 1);
}

// A shuffle of Load8's vector that puts channel `low` (0 blue, 1 green, 2 red, -1 none) of pixel i
// into the low 16 bits of 32-bit lane i and channel `high` into its high 16 bits.
ORV_AVX2 __m256i PairMask(int low, int high) {
    alignas(32) int8_t m[32];
    for (int half = 0; half < 2; ++half)
        for (int k = 0; k < 4; ++k) {
            const int at = half == 0 ? 3 * k : 4 + 3 * k;
            int8_t* d = m + 16 * half + 4 * k;
            d[0] = int8_t(low < 0 ? -1 : at + low);
            d[1] = -1;
            d[2] = int8_t(high < 0 ? -1 : at + high);
            d[3] = -1;
        }
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(m));
}

// Channel values 0..255, pixel i in 32-bit lane i, to 24 bytes; nothing is written beyond them (the
// next bytes may belong to another band's row).
ORV_INLINE void Store8(uint8_t* o, __m256i b, __m256i g, __m256i r) {
    const __m256i v = _mm256_or_si256(b, _mm256_or_si256(_mm256_slli_epi32(g, 8), _mm256_slli_epi32(r, 16)));
    const char z = -1;
    const __m256i packed =
        _mm256_shuffle_epi8(v, _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, z, z, z, z,  //
                                                0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, z, z, z, z));
    const __m256i joined = _mm256_permutevar8x32_epi32(packed, _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 7, 7));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm256_castsi256_si128(joined));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(o + 16), _mm256_extracti128_si256(joined, 1));
}

// x / 1000 for 0 <= x <= 255999: ((x >> 3) × 33555) >> 22, checked over the whole range. x >> 3 fits
// 16 bits, so the product is a 16-bit high multiply (32-bit multiplies are slow on some processors).
ORV_INLINE __m256i Div1000(__m256i x) {
    return _mm256_srli_epi32(_mm256_mulhi_epu16(_mm256_srli_epi32(x, 3), _mm256_set1_epi32(33555)), 6);
}

// Two 16-bit weights for _mm256_madd_epi16: `low` for the low half of each lane, `high` for the high.
ORV_INLINE __m256i Weights(int32_t low, int32_t high) {
    return _mm256_set1_epi32(int32_t(uint32_t(uint16_t(low)) | uint32_t(uint16_t(high)) << 16));
}

// ⌊(299 R + 587 G + 114 B) / 1000⌋ of Load8's pixels.
// blueGreen and red are PairMask(0, 1) and PairMask(2, -1).
ORV_INLINE __m256i Grey8(__m256i v, __m256i blueGreen, __m256i red) {
    const __m256i s = _mm256_add_epi32(_mm256_madd_epi16(_mm256_shuffle_epi8(v, blueGreen), Weights(114, 587)),
                                       _mm256_madd_epi16(_mm256_shuffle_epi8(v, red), Weights(299, 0)));
    return Div1000(s);
}

// One optimized output from three pairs of 16-bit channel values; every entry fits 16 bits, so each
// sum stays far inside 32 bits. A negative sum truncates to a value <= 0 and gives 0 like the clamp
// of the sum itself, so the clamp can come before the division.
ORV_INLINE __m256i MatrixSum8(__m256i p0, __m256i w0, __m256i p1, __m256i w1, __m256i p2, __m256i w2) {
    __m256i s = _mm256_add_epi32(_mm256_madd_epi16(p0, w0), _mm256_madd_epi16(p1, w1));
    s = _mm256_add_epi32(s, _mm256_madd_epi16(p2, w2));
    s = _mm256_min_epi32(_mm256_max_epi32(s, _mm256_setzero_si256()), _mm256_set1_epi32(255999));
    return Div1000(s);
}

struct Channels4 {
    __m256d lr, lg, lb, rr, rg, rb;
};

ORV_INLINE Channels4 ToDoubles(__m128i lr, __m128i lg, __m128i lb, __m128i rr, __m128i rg, __m128i rb) {
    return {_mm256_cvtepi32_pd(lr), _mm256_cvtepi32_pd(lg), _mm256_cvtepi32_pd(lb),
            _mm256_cvtepi32_pd(rr), _mm256_cvtepi32_pd(rg), _mm256_cvtepi32_pd(rb)};
}

// One Dubois output of four pixels: the same products as the formula, added in its order.
ORV_INLINE __m128i Dubois4(const Channels4& c, const double* k) {
    __m256d s = _mm256_mul_pd(_mm256_set1_pd(k[0]), c.lr);
    s = _mm256_add_pd(s, _mm256_mul_pd(_mm256_set1_pd(k[1]), c.lg));
    s = _mm256_add_pd(s, _mm256_mul_pd(_mm256_set1_pd(k[2]), c.lb));
    s = _mm256_add_pd(s, _mm256_mul_pd(_mm256_set1_pd(k[3]), c.rr));
    s = _mm256_add_pd(s, _mm256_mul_pd(_mm256_set1_pd(k[4]), c.rg));
    s = _mm256_add_pd(s, _mm256_mul_pd(_mm256_set1_pd(k[5]), c.rb));
    return _mm256_cvttpd_epi32(s);  // |s| < 400: truncation toward zero, no overflow
}

ORV_INLINE __m256i LimitByte(__m128i low, __m128i high) {
    const __m256i v = _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
    return _mm256_min_epi32(_mm256_max_epi32(v, _mm256_setzero_si256()), _mm256_set1_epi32(255));
}

// The vector form of RawPixel for whole groups of eight pixels; returns the pixels done.
template <Kernel K>
ORV_AVX2 int RawRowAvx2(const uint8_t* l, const uint8_t* r, uint8_t* o, int n, const RowContext& c) {
    const __m256i blue = PairMask(0, -1), green = PairMask(1, -1), red = PairMask(2, -1), blueGreen = PairMask(0, 1);
    const __m256i zero = _mm256_setzero_si256();
    // The optimized sums take the channels in pairs: (L.r, L.g), (L.b, R.r), (R.g, R.b).
    const __m256i redGreen = PairMask(2, 1), highRed = PairMask(-1, 2), greenBlue = PairMask(1, 0);
    const int32_t* m = c.matrix;
    const __m256i wR0 = Weights(m[0], m[1]), wR1 = Weights(m[2], m[9]), wR2 = Weights(m[10], m[11]);
    const __m256i wG0 = Weights(m[12], m[13]), wG1 = Weights(m[14], m[3]), wG2 = Weights(m[4], m[5]);
    const __m256i wB0 = Weights(m[15], m[16]), wB1 = Weights(m[17], m[6]), wB2 = Weights(m[7], m[8]);
    int x = 0;
    for (; x + 8 <= n; x += 8) {
        const __m256i lv = Load8(l + 3 * x), rv = Load8(r + 3 * x);
        __m256i ob, og, orr;
        if constexpr (K == Kernel::GreyRedCyan || K == Kernel::GreyRedGreen || K == Kernel::GreyRedBlue) {
            const __m256i gr = Grey8(rv, blueGreen, red);
            orr = Grey8(lv, blueGreen, red);
            ob = K == Kernel::GreyRedGreen ? zero : gr;
            og = K == Kernel::GreyRedBlue ? zero : gr;
        } else if constexpr (K == Kernel::GreyYellowBlue) {
            ob = Grey8(lv, blueGreen, red);
            og = orr = Grey8(rv, blueGreen, red);
        } else if constexpr (K == Kernel::Colour || K == Kernel::HalfColour) {
            ob = _mm256_shuffle_epi8(rv, blue);
            og = _mm256_shuffle_epi8(rv, green);
            orr = K == Kernel::Colour ? _mm256_shuffle_epi8(lv, red) : Grey8(lv, blueGreen, red);
        } else if constexpr (K == Kernel::ColourYellowBlue || K == Kernel::HalfColourYellowBlue) {
            ob = K == Kernel::ColourYellowBlue ? _mm256_shuffle_epi8(lv, blue) : Grey8(lv, blueGreen, red);
            og = _mm256_shuffle_epi8(rv, green);
            orr = _mm256_shuffle_epi8(rv, red);
        } else if constexpr (K == Kernel::Optimized) {
            const __m256i p0 = _mm256_shuffle_epi8(lv, redGreen);
            const __m256i p1 = _mm256_or_si256(_mm256_shuffle_epi8(lv, blue), _mm256_shuffle_epi8(rv, highRed));
            const __m256i p2 = _mm256_shuffle_epi8(rv, greenBlue);
            orr = MatrixSum8(p0, wR0, p1, wR1, p2, wR2);
            og = MatrixSum8(p0, wG0, p1, wG1, p2, wG2);
            ob = MatrixSum8(p0, wB0, p1, wB1, p2, wB2);
        } else {
            const __m256i lr = _mm256_shuffle_epi8(lv, red), lg = _mm256_shuffle_epi8(lv, green);
            const __m256i lb = _mm256_shuffle_epi8(lv, blue), rr = _mm256_shuffle_epi8(rv, red);
            const __m256i rg = _mm256_shuffle_epi8(rv, green), rb = _mm256_shuffle_epi8(rv, blue);
            const Channels4 low = ToDoubles(_mm256_castsi256_si128(lr), _mm256_castsi256_si128(lg),
                                            _mm256_castsi256_si128(lb), _mm256_castsi256_si128(rr),
                                            _mm256_castsi256_si128(rg), _mm256_castsi256_si128(rb));
            const __m128i r0 = Dubois4(low, kDubois[0]), g0 = Dubois4(low, kDubois[1]), b0 = Dubois4(low, kDubois[2]);
            const Channels4 high = ToDoubles(_mm256_extracti128_si256(lr, 1), _mm256_extracti128_si256(lg, 1),
                                             _mm256_extracti128_si256(lb, 1), _mm256_extracti128_si256(rr, 1),
                                             _mm256_extracti128_si256(rg, 1), _mm256_extracti128_si256(rb, 1));
            orr = LimitByte(r0, Dubois4(high, kDubois[0]));
            og = LimitByte(g0, Dubois4(high, kDubois[1]));
            ob = LimitByte(b0, Dubois4(high, kDubois[2]));
        }
        Store8(o + 3 * x, ob, og, orr);
    }
    return x;
}

#undef ORV_INLINE
#endif

template <Kernel K>
void ComposeRow(const uint8_t* l, const uint8_t* r, uint8_t* o, int n, const RowContext& c) {
    int x = 0;
#if ORV_ANAGLYPH_AVX2
    if (c.vector && (K != Kernel::Optimized || c.matrixFits16)) x = RawRowAvx2<K>(l, r, o, n, c);
#endif
    RawRowScalar<K>(l, r, o, x, n, c);
    if constexpr (K != Kernel::Dubois)
        if (!c.tonesIdentity) ToneRow<K>(o, n, c);
}

using RowFunction = void (*)(const uint8_t*, const uint8_t*, uint8_t*, int, const RowContext&);

RowFunction RowFor(Kernel k) {
    switch (k) {
    case Kernel::GreyRedCyan: return ComposeRow<Kernel::GreyRedCyan>;
    case Kernel::GreyRedGreen: return ComposeRow<Kernel::GreyRedGreen>;
    case Kernel::GreyRedBlue: return ComposeRow<Kernel::GreyRedBlue>;
    case Kernel::GreyYellowBlue: return ComposeRow<Kernel::GreyYellowBlue>;
    case Kernel::Colour: return ComposeRow<Kernel::Colour>;
    case Kernel::HalfColour: return ComposeRow<Kernel::HalfColour>;
    case Kernel::ColourYellowBlue: return ComposeRow<Kernel::ColourYellowBlue>;
    case Kernel::HalfColourYellowBlue: return ComposeRow<Kernel::HalfColourYellowBlue>;
    case Kernel::Optimized: return ComposeRow<Kernel::Optimized>;
    case Kernel::Dubois: return ComposeRow<Kernel::Dubois>;
    }
    return ComposeRow<Kernel::Colour>;
}

HDIB Compose(Kernel k, const HDIB& left, const HDIB& right, const SideCrop& crop, const AnaglyphTables& tables) {
    const auto cut = MakePairCut(left, right, crop);
    if (!cut) return {};
    HDIB out = DibCreate(cut->width, cut->height, 24);
    if (!out) return {};
    const RowContext c = MakeContext(tables);
    const RowFunction row = RowFor(k);
    ParallelRows(cut->height, cut->width, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) row(cut->LeftRow(y), cut->RightRow(y), DibRow(out, y), cut->width, c);
    });
    return out;
}

// The sRGB decoding function scaled to 0..100, each entry rounded to nine decimals.
const std::array<double, 256>& SrgbDecoding() {
    static const std::array<double, 256> table = [] {
        std::array<double, 256> t{};
        for (int v = 0; v < 256; ++v) {
            const double c = v / 255.0;
            const double linear = c <= 0.04045 ? 100 * (c / 12.92) : 100 * std::pow((c + 0.055) / 1.055, 2.4);
            t[size_t(v)] = std::round(linear * 1e9) / 1e9;
        }
        return t;
    }();
    return table;
}

// ⌊269.025 v^(1/2.4) − 14.024⌋ limited to a byte; a negative v (or NaN) gives 0.
uint8_t EncodeChannel(double v) {
    if (!(v > 0)) return 0;
    const double e = std::floor(269.025 * std::pow(v, 1.0 / 2.4) - 14.024);
    return TruncToByte(e);
}

// Ghost-reduced results per base colour for one composition: the result depends on nothing else, and
// photographs repeat their colours, so each is computed once. 2^24 entries of (1 << 24 | result);
// two bands may fill the same entry, with the same value, hence the relaxed atomics.
class GhostMemo {
public:
    static constexpr size_t kBytes = sizeof(uint32_t) << 24;
    GhostMemo() {
        void* p = mmap(nullptr, kBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) return;
#ifdef MADV_HUGEPAGE
        madvise(p, kBytes, MADV_HUGEPAGE);  // a few large zeroed pages instead of thousands of faults
#endif
        table_ = static_cast<uint32_t*>(p);
    }
    ~GhostMemo() {
        if (table_) munmap(table_, kBytes);
    }
    GhostMemo(const GhostMemo&) = delete;
    GhostMemo& operator=(const GhostMemo&) = delete;
    explicit operator bool() const { return table_ != nullptr; }

    uint32_t Reduce(uint32_t rgb, const GhostCurves& curves) const {
        std::atomic_ref<uint32_t> entry(table_[rgb]);
        uint32_t v = entry.load(std::memory_order_relaxed);
        if (v == 0) {
            uint8_t r = uint8_t(rgb >> 16), g = uint8_t(rgb >> 8), b = uint8_t(rgb);
            GhostReducePixel(r, g, b, curves);
            v = 1u << 24 | uint32_t(r) << 16 | uint32_t(g) << 8 | b;
            entry.store(v, std::memory_order_relaxed);
        }
        return v;
    }

private:
    uint32_t* table_ = nullptr;
};

// Below this many pixels the table costs more than it saves.
constexpr int64_t kGhostMemoPixels = 1 << 16;

}  // namespace

void SetAnaglyphVectorKernels(bool enabled) { gVectorKernels = enabled; }

std::array<uint8_t, 256> BuildToneTable(int gamma, int contrast) {
    // Settings files are not trusted: contrast 128 would divide by zero, gamma 0 or below would make
    // an index out of range.
    gamma = std::clamp(gamma, 1, 500);
    contrast = std::clamp(contrast, -100, 100);
    std::array<uint8_t, 256> curve{};
    for (int j = 0; j < 256; ++j) curve[size_t(j)] = ClampByte(128 + (j - 128) * (128 + contrast) / (128 - contrast));
    // (i / 255.0)^e rather than (i × (1/255))^e: the latter puts 24 entries of the neutral table one low.
    const double e = 100.0 / gamma;
    std::array<uint8_t, 256> table{};
    for (int i = 0; i < 256; ++i) table[size_t(i)] = curve[TruncToByte(255 * std::pow(i / 255.0, e))];
    return table;
}

GhostCurves BuildGhostCurves(const std::array<int, 4>& p) {
    const auto curve = [](int contrast, int brightness) {
        contrast = std::clamp(contrast, 0, 255);
        brightness = std::clamp(brightness, 0, 255);
        std::array<uint8_t, 256> t{};
        for (int i = 0; i < 256; ++i) {
            int v;
            if (contrast <= 128) {
                // Flatter: k..255-k. At p = 0 the slope is negative and the floor is not the truncation.
                const int k = 128 - contrast;
                const int product = i * (255 - 2 * k);
                v = (product >= 0 ? product / 255 : -((-product + 254) / 255)) + k;
            } else {
                const int u = contrast - 128;  // steeper: 0 below u, 255 from 256-u
                v = i < u ? 0 : i >= 256 - u ? 255 : (i - u) * 255 / (255 - 2 * u);
            }
            t[size_t(i)] = ClampByte(v - 128 + brightness);
        }
        return t;
    };
    return GhostCurves{curve(p[0], p[1]), curve(p[2], p[3])};
}

void GhostReducePixel(uint8_t& red, uint8_t& green, uint8_t& blue, const GhostCurves& curves) {
    const auto& linear = SrgbDecoding();
    const double lr = linear[red], lg = linear[green], lb = linear[blue];
    const double y = 0.2126 * lr + 0.7152 * lg + 0.0722 * lb;
    const double x = 0.4124 * lr + 0.3576 * lg + 0.1805 * lb;
    const double z = 0.0193 * lr + 0.1192 * lg + 0.9505 * lb;
    // Hunter Lab with L = 10 s. Black (Y = 0) makes a and b* NaN; the channels then end at 0 below.
    const double s = std::sqrt(y);
    const double a = 17.5 * (1.02 * x - y) / s;
    const double bStar = 7.0 * (y - 0.847 * z) / s;
    const int lightness = TruncToByte(std::floor(25.5 * s + 20) - 20);

    const double l2 = curves.lightness[size_t(lightness)];
    const double s2 = l2 / 25.5;
    const double y2 = s2 * s2;
    const double x2 = (a * l2 / 446.25 + y2) / 1.02;
    const double z2 = -(bStar * l2 / 178.5 - y2) / 0.847;

    const double r = 0.032406 * x2 - 0.015372 * y2 - 0.004986 * z2;
    const double g = -0.009689 * x2 + 0.018758 * y2 + 0.000415 * z2;
    const double b = 0.000557 * x2 - 0.00204 * y2 + 0.01057 * z2;
    red = curves.channel[EncodeChannel(r)];
    green = curves.channel[EncodeChannel(g)];
    blue = curves.channel[EncodeChannel(b)];
}

AnaglyphTables BuildAnaglyphTables(const AnaglyphSettings& settings) {
    AnaglyphSettings s = settings;
    s.Validate();
    AnaglyphTables t;
    t.greyColours = s.greyColours;
    t.colourKind = s.colourKind;
    t.leftTone = BuildToneTable(s.leftGamma, s.leftContrast);
    t.rightTone = BuildToneTable(s.rightGamma, s.rightContrast);
    t.matrix = s.matrix;
    t.ghost = BuildGhostCurves(s.ghost);
    t.ghostBase = s.ghostBase;
    return t;
}

HDIB ComposeGreyAnaglyph(const HDIB& left, const HDIB& right, const SideCrop& crop, const AnaglyphTables& tables) {
    switch (tables.greyColours) {
    case GreyAnaglyphColours::RedGreen: return Compose(Kernel::GreyRedGreen, left, right, crop, tables);
    case GreyAnaglyphColours::RedBlue: return Compose(Kernel::GreyRedBlue, left, right, crop, tables);
    case GreyAnaglyphColours::YellowBlue: return ComposeGreyYellowBlue(left, right, crop, tables);
    default: return Compose(Kernel::GreyRedCyan, left, right, crop, tables);
    }
}

HDIB ComposeGreyYellowBlue(const HDIB& left, const HDIB& right, const SideCrop& crop, const AnaglyphTables& tables) {
    return Compose(Kernel::GreyYellowBlue, left, right, crop, tables);
}

HDIB ComposeColourAnaglyph(const HDIB& left, const HDIB& right, const SideCrop& crop, const AnaglyphTables& tables,
                           GhostHistograms* histograms) {
    switch (tables.colourKind) {
    case ColourAnaglyphKind::HalfColour: return Compose(Kernel::HalfColour, left, right, crop, tables);
    case ColourAnaglyphKind::ColourYellowBlue:
    case ColourAnaglyphKind::HalfColourYellowBlue: return ComposeYellowBlueAnaglyph(left, right, crop, tables);
    case ColourAnaglyphKind::Optimized: return ComposeOptimizedAnaglyph(left, right, crop, tables);
    case ColourAnaglyphKind::GhostReduced: return ComposeGhostReducedAnaglyph(left, right, crop, tables, histograms);
    case ColourAnaglyphKind::Dubois: return ComposeDuboisAnaglyph(left, right, crop);
    default: return Compose(Kernel::Colour, left, right, crop, tables);
    }
}

HDIB ComposeYellowBlueAnaglyph(const HDIB& left, const HDIB& right, const SideCrop& crop,
                               const AnaglyphTables& tables) {
    const bool half = tables.colourKind == ColourAnaglyphKind::HalfColourYellowBlue;
    return Compose(half ? Kernel::HalfColourYellowBlue : Kernel::ColourYellowBlue, left, right, crop, tables);
}

HDIB ComposeOptimizedAnaglyph(const HDIB& left, const HDIB& right, const SideCrop& crop,
                              const AnaglyphTables& tables) {
    return Compose(Kernel::Optimized, left, right, crop, tables);
}

HDIB ComposeDuboisAnaglyph(const HDIB& left, const HDIB& right, const SideCrop& crop) {
    return Compose(Kernel::Dubois, left, right, crop, AnaglyphTables{});
}

HDIB ComposeGhostReducedAnaglyph(const HDIB& left, const HDIB& right, const SideCrop& crop,
                                 const AnaglyphTables& tables, GhostHistograms* histograms) {
    if (histograms) *histograms = GhostHistograms{};
    const auto cut = MakePairCut(left, right, crop);
    if (!cut) return {};
    HDIB out = DibCreate(cut->width, cut->height, 24);
    if (!out) return {};
    const Kernel base = tables.ghostBase == 0   ? Kernel::Colour
                        : tables.ghostBase == 2 ? Kernel::Optimized
                                                : Kernel::HalfColour;
    const RowFunction baseRow = RowFor(base);
    const RowContext c = MakeContext(tables);
    const GhostCurves& curves = tables.ghost;
    const int w = cut->width, h = cut->height;
    std::optional<GhostMemo> memo;
    if (int64_t(w) * h >= kGhostMemoPixels) {
        memo.emplace();
        if (!*memo) return {};
    }

    GhostHistograms total;
    std::mutex totalLock;
    const std::thread::id caller = std::this_thread::get_id();
    ParallelRows(h, w, [&](int y0, int y1) {
        GhostHistograms counts;
        // Progress goes to the calling thread's sink; its band stands for the whole image.
        const bool reports = std::this_thread::get_id() == caller;
        int shown = -1;
        for (int y = y0; y < y1; ++y) {
            if (reports) {
                const int percent = int(int64_t(y - y0) * 100 / (y1 - y0));
                if (percent > shown) {
                    shown = percent;
                    ReportProgress(kReading, percent);
                }
            }
            uint8_t* o = DibRow(out, y);
            baseRow(cut->LeftRow(y), cut->RightRow(y), o, w, c);
            for (int x = 0; x < w; ++x, o += 3) {
                ++counts.before[size_t(Grey(o))];
                if (memo) {
                    const uint32_t v = memo->Reduce(uint32_t(o[2]) << 16 | uint32_t(o[1]) << 8 | o[0], curves);
                    o[0] = uint8_t(v);
                    o[1] = uint8_t(v >> 8);
                    o[2] = uint8_t(v >> 16);
                } else {
                    GhostReducePixel(o[2], o[1], o[0], curves);
                }
                ++counts.after[size_t(Grey(o))];
            }
        }
        const std::lock_guard<std::mutex> lock(totalLock);
        for (size_t i = 0; i < 256; ++i) {
            total.before[i] += counts.before[i];
            total.after[i] += counts.after[i];
        }
    });
    if (histograms) *histograms = total;
    return out;
}

}  // namespace orv
