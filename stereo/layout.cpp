#include "stereo/layout.h"

#include <algorithm>
#include <cstring>

#include "image/parallel.h"
#include "image/scale.h"
#include "stereo/pair_cut.h"

namespace orv {

namespace {

// ---- Byte lanes in 64-bit words ----
// Rows are read and written eight bytes at a time through memcpy (any alignment); the few bytes
// left at the end of a row, and pixels whose sources would lie outside the cut, are done one by one.

constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;

inline uint64_t Load64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}
inline void Store64(uint8_t* p, uint64_t v) { std::memcpy(p, &v, 8); }

// (a + b) / 2 rounded down in every byte: the common bits plus half of the differing ones, which
// never carries into the next byte.
inline uint64_t AverageBytes(uint64_t a, uint64_t b) { return (a & b) + (((a ^ b) >> 1) & kLow7); }
// (a >> 1) + (b >> 1) in every byte: at most 127 + 127, so no carry either.
inline uint64_t HalfSum(uint64_t a, uint64_t b) { return ((a >> 1) & kLow7) + ((b >> 1) & kLow7); }

// Patterns that repeat every two pixels repeat every 24 bytes, i.e. every three words. Mask word i
// (of a row starting on a pixel boundary) has byte b set when byte 8i + b of the row is taken from
// the first source; `first(r)` tells that for r = byte index mod 6.
struct PairMasks {
    uint64_t word[3];
};
template <class Pick>
PairMasks MakeMasks(Pick first) {
    uint8_t bytes[24];
    for (int j = 0; j < 24; ++j) bytes[j] = first(j % 6) ? 0xFF : 0x00;
    PairMasks m;
    std::memcpy(m.word, bytes, sizeof bytes);  // byte order of the machine, like the loads
    return m;
}

// Even pixels of the pair (bytes 0..2 of 6) from the first source.
const PairMasks& EvenPixelMasks() {
    static const PairMasks m = MakeMasks([](int r) { return r < 3; });
    return m;
}

void AverageRows(uint8_t* out, const uint8_t* a, const uint8_t* b, size_t bytes) {
    size_t i = 0;
    for (; i + 8 <= bytes; i += 8) Store64(out + i, AverageBytes(Load64(a + i), Load64(b + i)));
    for (; i < bytes; ++i) out[i] = uint8_t((a[i] + b[i]) / 2);
}

// ---- Shapes ----

// The row (column) count n that the interlaces make in pairs: 2 x ceil((size - 3) / 2) above 3.
int PairedCount(int size) { return size > 3 ? 2 * ((size - 3 + 1) / 2) : 0; }

// Columns [first, end) of a row in reverse order within that range.
void MirrorRow(uint8_t* out, const uint8_t* in, int first, int end) {
    if (first >= end) return;
    const uint8_t* p = in + 3 * size_t(end - 1);
    uint8_t* d = out + 3 * size_t(first);
    for (int c = first; c < end; ++c, d += 3, p -= 3) {
        d[0] = p[0];
        d[1] = p[1];
        d[2] = p[2];
    }
}

// Columns [0, half) and [half, W) each copied or reversed; half < 0 makes the whole row one part.
HDIB MirrorParts(const HDIB& image, int half, bool mirrorLower, bool mirrorUpper) {
    HDIB store;
    const HDIB* src = DibAs24Bit(image, store);
    if (!src) return {};
    const int w = DibWidth(*src);
    const int h = DibHeight(*src);
    HDIB out = DibCreate(w, h, 24);
    if (!out) return {};
    const int split = half < 0 ? w : half;
    ParallelRows(h, w, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const uint8_t* in = DibRow(*src, y);
            uint8_t* row = DibRow(out, y);
            if (mirrorLower) MirrorRow(row, in, 0, split);
            else std::memcpy(row, in, 3 * size_t(split));
            if (split == w) continue;
            if (mirrorUpper) MirrorRow(row, in, split, w);
            else std::memcpy(row + 3 * size_t(split), in + 3 * size_t(split), 3 * size_t(w - split));
        }
    });
    return out;
}

// Rows [0, half) and [half, H) each kept or reversed in order; half < 0: all rows as one part.
HDIB FlipParts(const HDIB& image, int half, bool flipLower, bool flipUpper) {
    HDIB store;
    const HDIB* src = DibAs24Bit(image, store);
    if (!src) return {};
    const int w = DibWidth(*src);
    const int h = DibHeight(*src);
    HDIB out = DibCreate(w, h, 24);
    if (!out) return {};
    const int split = half < 0 ? h : half;
    const size_t bytes = 3 * size_t(w);
    ParallelRows(h, w, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            int from = y;
            if (y < split && flipLower) from = split - 1 - y;
            if (y >= split && flipUpper) from = h - 1 - (y - split);
            std::memcpy(DibRow(out, y), DibRow(*src, from), bytes);
        }
    });
    return out;
}

}  // namespace

// ---- Pair composers ----

HDIB ComposeSideBySide(const HDIB& left, const HDIB& right, const SideCrop& crop) {
    const auto cut = MakePairCut(left, right, crop);
    if (!cut) return {};
    HDIB out = DibCreate(2 * cut->width, cut->height, 24);
    if (!out) return {};
    const size_t half = 3 * size_t(cut->width);
    ParallelRows(cut->height, 2 * cut->width, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            uint8_t* row = DibRow(out, y);
            std::memcpy(row, cut->LeftRow(y), half);
            std::memcpy(row + half, cut->RightRow(y), half);
        }
    });
    return out;
}

HDIB ComposeOverUnder(const HDIB& left, const HDIB& right, const SideCrop& crop) {
    const auto cut = MakePairCut(left, right, crop);
    if (!cut) return {};
    const int h = cut->height;
    HDIB out = DibCreate(cut->width, 2 * h, 24);
    if (!out) return {};
    const size_t bytes = 3 * size_t(cut->width);
    // Rows count from the bottom: the lower half holds the right image, the upper half the left.
    ParallelRows(h, 2 * cut->width, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            std::memcpy(DibRow(out, y), cut->RightRow(y), bytes);
            std::memcpy(DibRow(out, h + y), cut->LeftRow(y), bytes);
        }
    });
    return out;
}

HDIB ComposeHalfSideBySide(const HDIB& left, const HDIB& right, const SideCrop& crop) {
    const HDIB full = ComposeSideBySide(left, right, crop);
    if (!full) return {};
    return ImageResize(full, DibWidth(full) / 2, DibHeight(full));
}

HDIB ComposeHalfOverUnder(const HDIB& left, const HDIB& right, const SideCrop& crop) {
    const HDIB full = ComposeOverUnder(left, right, crop);
    if (!full) return {};
    return ImageResize(full, DibWidth(full), DibHeight(full) / 2);
}

HDIB ComposeLeftRightLeft(const HDIB& left, const HDIB& right, const SideCrop& crop) {
    const auto cut = MakePairCut(left, right, crop);
    if (!cut) return {};
    HDIB out = DibCreate(3 * cut->width, cut->height, 24);  // refused beyond 65535 columns
    if (!out) return {};
    const size_t third = 3 * size_t(cut->width);
    ParallelRows(cut->height, 3 * cut->width, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            uint8_t* row = DibRow(out, y);
            std::memcpy(row, cut->LeftRow(y), third);
            std::memcpy(row + third, cut->RightRow(y), third);
            std::memcpy(row + 2 * third, cut->LeftRow(y), third);
        }
    });
    return out;
}

HDIB ComposeRowInterlace(const HDIB& left, const HDIB& right, const SideCrop& crop) {
    const auto cut = MakePairCut(left, right, crop);
    if (!cut) return {};
    const int h = cut->height;
    HDIB out = DibCreate(cut->width, h, 24);
    if (!out) return {};
    const size_t bytes = 3 * size_t(cut->width);
    const int n = PairedCount(h);
    ParallelRows(h, cut->width, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            uint8_t* row = DibRow(out, y);
            if (h == 1) {
                // A single row has no partner to average with: it is the left image's.
                std::memcpy(row, cut->LeftRow(0), bytes);
            } else if (y <= n && y % 2 == 0) {
                AverageRows(row, cut->LeftRow(y), cut->LeftRow(y + 1), bytes);
            } else if (y < n) {
                AverageRows(row, cut->RightRow(y), cut->RightRow(y + 1), bytes);
            } else if (y == n + 1) {
                std::memcpy(row, cut->RightRow(y), bytes);
            } else {  // y == n + 2, odd heights only
                std::memcpy(row, cut->LeftRow(y), bytes);
            }
        }
    });
    return out;
}

HDIB ComposeColumnInterlace(const HDIB& left, const HDIB& right, const SideCrop& crop) {
    const auto cut = MakePairCut(left, right, crop);
    if (!cut) return {};
    const int w = cut->width;
    HDIB out = DibCreate(w, cut->height, 24);
    if (!out) return {};
    const int n = PairedCount(w);
    // Columns 0..n are averages with the next column: even ones of the right image, odd ones of
    // the left. Then column n + 1 is the left image's and, for odd widths, column n + 2 the right's.
    const size_t averaged = w == 1 ? 0 : 3 * size_t(n + 1);
    const PairMasks& masks = EvenPixelMasks();
    ParallelRows(cut->height, w, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const uint8_t* l = cut->LeftRow(y);
            const uint8_t* r = cut->RightRow(y);
            uint8_t* row = DibRow(out, y);
            size_t j = 0;
            // The word at j reads bytes up to j + 10 < 3 (n + 2) <= 3 W'.
            for (int m = 0; j + 8 <= averaged; j += 8, m = m == 2 ? 0 : m + 1) {
                const uint64_t even = AverageBytes(Load64(r + j), Load64(r + j + 3));
                const uint64_t odd = AverageBytes(Load64(l + j), Load64(l + j + 3));
                Store64(row + j, (even & masks.word[m]) | (odd & ~masks.word[m]));
            }
            for (; j < averaged; ++j) {
                const uint8_t* s = (j / 3) % 2 == 0 ? r : l;
                row[j] = uint8_t((s[j] + s[j + 3]) / 2);
            }
            if (w == 1) {
                // A single column keeps the parity of the scheme: column 0 is the right image's.
                std::memcpy(row, r, 3);
                continue;
            }
            std::memcpy(row + 3 * size_t(n + 1), l + 3 * size_t(n + 1), 3);
            if (n + 2 < w) std::memcpy(row + 3 * size_t(n + 2), r + 3 * size_t(n + 2), 3);
        }
    });
    return out;
}

HDIB ComposeSharpLcd(const HDIB& left, const HDIB& right, const SideCrop& crop) {
    const auto cut = MakePairCut(left, right, crop);
    if (!cut) return {};
    const int w = cut->width;
    HDIB out = DibCreate(w, cut->height, 24);
    if (!out) return {};
    // Pair (k, k + 1) writes bytes 3k .. 3k + 5 of the row as, by byte mod 6:
    //   0: L blue, 1: R[k - 2] green, 2: L red, 3: R blue, 4: L green, 5: R red,
    // i.e. source offsets 0 (L), -6 (R), 0 (L), -3 (R), -3 (L), -3 (R). An odd last column stays black.
    static const PairMasks leftSame = MakeMasks([](int r) { return r == 0 || r == 2; });
    static const PairMasks rightBack6 = MakeMasks([](int r) { return r == 1; });
    static const PairMasks rightBack3 = MakeMasks([](int r) { return r == 3 || r == 5; });
    static const PairMasks leftBack3 = MakeMasks([](int r) { return r == 4; });
    const size_t pairBytes = 6 * size_t(w / 2);
    const int skipX = cut->crop.rightSkipX;
    ParallelRows(cut->height, w, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const uint8_t* l = cut->LeftRow(y);
            const uint8_t* r = cut->RightRow(y);
            uint8_t* row = DibRow(out, y);
            // The first four pairs one by one: their green may come from left of the right image.
            size_t j = 0;
            auto scalarPair = [&](size_t k) {  // k = the pair's even column
                const size_t b = 3 * k;
                row[b] = l[b];
                row[b + 1] = skipX + int(k) - 2 >= 0 ? r[ptrdiff_t(b) - 5] : 0;
                row[b + 2] = l[b + 2];
                row[b + 3] = r[b];
                row[b + 4] = l[b + 1];
                row[b + 5] = r[b + 2];
            };
            for (; j < 24 && j < pairBytes; j += 6) scalarPair(j / 3);
            for (int m = 0; j + 8 <= pairBytes; j += 8, m = m == 2 ? 0 : m + 1) {
                Store64(row + j, (Load64(l + j) & leftSame.word[m]) | (Load64(r + j - 6) & rightBack6.word[m]) |
                                     (Load64(r + j - 3) & rightBack3.word[m]) | (Load64(l + j - 3) & leftBack3.word[m]));
            }
            // The rest byte by byte (j is a multiple of 8 past 24 and may fall inside a pair).
            for (; j < pairBytes; ++j) {
                switch (j % 6) {
                    case 0:
                    case 2: row[j] = l[j]; break;
                    case 1: row[j] = r[j - 6]; break;
                    case 4: row[j] = l[j - 3]; break;
                    default: row[j] = r[j - 3]; break;
                }
            }
        }
    });
    return out;
}

HDIB ComposeDlpCheckerboard(const HDIB& left, const HDIB& right, const SideCrop& crop) {
    const auto cut = MakePairCut(left, right, crop);
    if (!cut) return {};
    const int w = cut->width;
    const int h = cut->height;
    HDIB out = DibCreate(w, h, 24);
    if (!out) return {};
    // Rows in pairs (k, k + 1) both sampled from source row k: row k takes L at even and R at odd
    // columns, row k + 1 the other way round. An odd last row follows row k's rule from its own row,
    // an odd last column the even columns' rule.
    const size_t bytes = 3 * size_t(w);
    const PairMasks& masks = EvenPixelMasks();
    ParallelRows(h, w, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const int s = y & ~1;
            const uint8_t* a = y % 2 == 0 ? cut->LeftRow(s) : cut->RightRow(s);
            const uint8_t* b = y % 2 == 0 ? cut->RightRow(s) : cut->LeftRow(s);
            uint8_t* row = DibRow(out, y);
            size_t j = 0;
            for (int m = 0; j + 8 <= bytes; j += 8, m = m == 2 ? 0 : m + 1)
                Store64(row + j, (Load64(a + j) & masks.word[m]) | (Load64(b + j) & ~masks.word[m]));
            for (; j < bytes; ++j) row[j] = (j / 3) % 2 == 0 ? a[j] : b[j];
        }
    });
    return out;
}

HDIB ComposeSingle(const HDIB& left, const HDIB& right, const SideCrop& crop, SingleSide side) {
    const auto cut = MakePairCut(left, right, crop);
    if (!cut) return {};
    HDIB out = DibCreate(cut->width, cut->height, 24);
    if (!out) return {};
    const size_t bytes = 3 * size_t(cut->width);
    ParallelRows(cut->height, cut->width, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y)
            std::memcpy(DibRow(out, y), side == SingleSide::Left ? cut->LeftRow(y) : cut->RightRow(y), bytes);
    });
    return out;
}

HDIB ComposeBlend(const HDIB& left, const HDIB& right, const SideCrop& crop) {
    const auto cut = MakePairCut(left, right, crop);
    if (!cut) return {};
    HDIB out = DibCreate(cut->width, cut->height, 24);
    if (!out) return {};
    const size_t bytes = 3 * size_t(cut->width);
    ParallelRows(cut->height, cut->width, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const uint8_t* l = cut->LeftRow(y);
            const uint8_t* r = cut->RightRow(y);
            uint8_t* row = DibRow(out, y);
            size_t j = 0;
            for (; j + 8 <= bytes; j += 8) Store64(row + j, HalfSum(Load64(l + j), Load64(r + j)));
            for (; j < bytes; ++j) row[j] = uint8_t((l[j] >> 1) + (r[j] >> 1));
        }
    });
    return out;
}

// ---- One image ----

HDIB CopyImage(const HDIB& image) {
    return DibDuplicate(image);
}

HDIB MirrorImage(const HDIB& image) { return MirrorParts(image, -1, true, false); }
HDIB FlipImage(const HDIB& image) { return FlipParts(image, -1, true, false); }

HDIB MirrorRightHalf(const HDIB& composed) { return MirrorParts(composed, DibWidth(composed) / 2, false, true); }
HDIB MirrorLeftHalf(const HDIB& composed) { return MirrorParts(composed, DibWidth(composed) / 2, true, false); }
HDIB MirrorBothHalves(const HDIB& composed) { return MirrorParts(composed, DibWidth(composed) / 2, true, true); }
HDIB FlipLowerHalf(const HDIB& composed) { return FlipParts(composed, DibHeight(composed) / 2, true, false); }
HDIB FlipUpperHalf(const HDIB& composed) { return FlipParts(composed, DibHeight(composed) / 2, false, true); }
HDIB FlipBothHalves(const HDIB& composed) { return FlipParts(composed, DibHeight(composed) / 2, true, true); }

}  // namespace orv
