#include "image/scale.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

#include "image/parallel.h"
#include "image/product_table.h"
#include "base/progress.h"

namespace orv {

namespace {

constexpr int kAreaShift = 13;     // area weights in 1/8192
constexpr int kBlendShift = 14;    // bilinear positions in 1/16384
constexpr int kNearestShift = 10;  // nearest-pixel positions in 1/1024

// Source column (or row) of each position along an axis: origin + v, wrapped into [0, size) for
// panoramas. Positions index the cut (or, wrapped, the whole image turned round to the origin).
std::vector<int> AxisMap(int origin, int count, int size, bool wrap) {
    std::vector<int> map(static_cast<size_t>(count));
    for (int v = 0; v < count; ++v) map[size_t(v)] = wrap ? (origin + v) % size : origin + v;
    return map;
}

// Skip counts are applied after wrapping them into the image, whatever their size or sign.
int Wrapped(int64_t skip, int size) { return int(((skip % size) + size) % size); }

// Work per output row for ParallelRows, which only needs it to decide whether splitting pays.
int WorkPerRow(int64_t work) { return int(std::min<int64_t>(work, INT_MAX)); }

// ---- Nearest pixel ----

// Source index of every output position of a walk from `origin` with a 10-bit step, wrapped into
// [0, size) when `wrap` is set.
std::vector<int> NearestIndices(int origin, int count, int64_t step, int size, bool wrap) {
    std::vector<int> index(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        int64_t p = (int64_t(origin) * 1024 + int64_t(i) * step) >> kNearestShift;
        if (wrap) p %= size;
        index[size_t(i)] = int(p);
    }
    return index;
}

// Pixels offset[from..to) of a row to output columns from..to. (Plain pointers and counts: byte stores
// could otherwise alias the tables and force a reload at every pixel.)
void CopyPixels(const uint8_t* s, const int* offset, int from, int to, uint8_t* d) {
    for (int i = from; i < to; ++i) std::memcpy(d + 3 * i, s + offset[i], 3);
}

HDIB Gather(const HDIB& image, const std::vector<int>& cols, const std::vector<int>& rows) {
    const int w = int(cols.size());
    const int h = int(rows.size());
    HDIB out = DibCreate(w, h, 24);
    if (!out) return {};
    // At 100 % the columns follow each other: each row is one copy.
    if (std::adjacent_find(cols.begin(), cols.end(), [](int a, int b) { return b != a + 1; }) == cols.end()) {
        const size_t first = 3 * size_t(cols.front()), bytes = 3 * size_t(w);
        ParallelRows(h, w, [&](int y0, int y1) {
            for (int y = y0; y < y1; ++y) std::memcpy(DibRow(out, y), DibRow(image, rows[size_t(y)]) + first, bytes);
        });
        return out;
    }
    std::vector<int> byteCols(cols.size());
    for (size_t i = 0; i < cols.size(); ++i) byteCols[i] = 3 * cols[i];
    ParallelRows(h, w, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) CopyPixels(DibRow(image, rows[size_t(y)]), byteCols.data(), 0, w, DibRow(out, y));
    });
    return out;
}

// ---- Bilinear ----

// The samples of one axis: for output position i the source column (row) pos0, its next neighbour
// pos1 and the 8-bit fraction toward it. From `blendEnd` on, the sample sits on the image's last
// column (row) and is copied rather than blended; positions only grow, so those are all at the end.
struct BlendAxis {
    std::vector<int> pos0, pos1;
    std::vector<uint8_t> frac;
    int blendEnd = 0;
};

// `map` covers the whole image along the axis (its size is the image's W or H): the last-column rule
// looks at the whole image, not at the cut, and a blend may read one position past the cut.
BlendAxis BilinearAxis(const std::vector<int>& map, int64_t start, int64_t step, int count) {
    const int n = int(map.size());
    BlendAxis a;
    a.pos0.resize(size_t(count));
    a.pos1.resize(size_t(count));
    a.frac.resize(size_t(count));
    a.blendEnd = count;
    for (int i = 0; i < count; ++i) {
        const int64_t p = start + int64_t(i) * step;
        const int x = int(p >> kBlendShift);
        const bool blend = x < n - 1;
        a.pos0[size_t(i)] = map[size_t(x)];
        a.pos1[size_t(i)] = blend ? map[size_t(x) + 1] : map[size_t(x)];
        a.frac[size_t(i)] = uint8_t((p >> 6) & 255);
        if (!blend && a.blendEnd == count) a.blendEnd = i;
    }
    return a;
}

// One source row blended along: for each output column below blendCols, the fraction toward the next
// column.
void BlendRow(const uint8_t* T, const uint8_t* p, const int* off0, const int* off1, const uint8_t* frac,
              int blendCols, uint8_t* line) {
    for (int i = 0; i < blendCols; ++i, line += 3) {
        const uint8_t* toNext = T + 256 * frac[i];
        const uint8_t* toThis = T + 256 * (255 - frac[i]);
        const uint8_t* a = p + off0[i];
        const uint8_t* b = p + off1[i];
        // The two products never sum past 255 (floor(u) + floor(v) <= floor(u + v)).
        line[0] = uint8_t(toNext[b[0]] + toThis[a[0]]);
        line[1] = uint8_t(toNext[b[1]] + toThis[a[1]]);
        line[2] = uint8_t(toNext[b[2]] + toThis[a[2]]);
    }
}

// Rows y and y + 1, each blended along, blended across: T[a][255 - f] + T[b][f].
void BlendRows(const uint8_t* T, const uint8_t* a, const uint8_t* b, int frac, int bytes, uint8_t* d) {
    const uint8_t* toNext = T + 256 * frac;
    const uint8_t* toThis = T + 256 * (255 - frac);
    for (int i = 0; i < bytes; ++i) d[i] = uint8_t(toThis[a[i]] + toNext[b[i]]);
}

HDIB Bilinear(const HDIB& src, const BlendAxis& cols, const BlendAxis& rows, bool reportRows) {
    const int outW = int(cols.pos0.size());
    const int outH = int(rows.pos0.size());
    HDIB out = DibCreate(outW, outH, 24);
    if (!out) return {};
    const int blendCols = cols.blendEnd;
    std::vector<int> off0(static_cast<size_t>(outW)), off1(static_cast<size_t>(outW));
    for (int i = 0; i < outW; ++i) {
        off0[size_t(i)] = 3 * cols.pos0[size_t(i)];
        off1[size_t(i)] = 3 * cols.pos1[size_t(i)];
    }
    const std::thread::id caller = std::this_thread::get_id();
    ParallelRows(outH, outW, [&](int first, int end) {
        // Progress sinks belong to the calling thread: its band reports its own share done.
        const bool report = reportRows && std::this_thread::get_id() == caller;
        const uint8_t* T = ProductTable();
        // Blending along a row depends only on the source row, so each band blends every source row
        // it needs once and keeps the last two (an enlarged row pair serves several output rows).
        std::vector<uint8_t> thisStore(3 * size_t(blendCols)), nextStore(3 * size_t(blendCols));
        uint8_t* thisLine = thisStore.data();
        uint8_t* nextLine = nextStore.data();
        int thisRow = -1, nextRow = -1;
        for (int j = first; j < end; ++j) {
            uint8_t* d = DibRow(out, j);
            const int r0 = rows.pos0[size_t(j)];
            const uint8_t* s = DibRow(src, r0);
            if (j < rows.blendEnd) {
                const int r1 = rows.pos1[size_t(j)];
                if (thisRow != r0) {
                    if (nextRow == r0) {
                        std::swap(thisLine, nextLine);
                        std::swap(thisRow, nextRow);
                    } else {
                        BlendRow(T, s, off0.data(), off1.data(), cols.frac.data(), blendCols, thisLine);
                        thisRow = r0;
                    }
                }
                if (nextRow != r1) {
                    BlendRow(T, DibRow(src, r1), off0.data(), off1.data(), cols.frac.data(), blendCols, nextLine);
                    nextRow = r1;
                }
                BlendRows(T, thisLine, nextLine, rows.frac[size_t(j)], 3 * blendCols, d);
            } else {
                CopyPixels(s, off0.data(), 0, blendCols, d);
            }
            CopyPixels(s, off0.data(), blendCols, outW, d);
            if (report) ReportProgress(kReading, int(int64_t(j - first) * 100 / (end - first)));
        }
    });
    return out;
}

// ---- Area averaging ----

// For each output position, the source positions it covers and their weights in 1/8192. Position v
// of n (n >= m) spans [v * m, (v + 1) * m) in units where each of the m outputs is n long; a position
// lying wholly inside one output weighs table[m], one cut by an output boundary lends table[i] to
// each side for its i units there, with table[i] = i * 8192 / n. Truncated, so the weights of an
// output may sum to a little under 8192.
struct AreaAxis {
    std::vector<int> first;   // taps of output k are [first[k], first[k + 1])
    std::vector<int> index;   // position along the axis (0 .. n - 1)
    std::vector<int> source;  // its source column or row, from the map
    std::vector<int32_t> weight;
};

AreaAxis AreaTaps(const std::vector<int>& map, int m) {
    const int64_t n = int64_t(map.size());
    std::vector<int32_t> share(static_cast<size_t>(m) + 1);
    for (int i = 0; i <= m; ++i) share[size_t(i)] = int32_t(int64_t(i) * (1 << kAreaShift) / n);
    std::vector<std::vector<std::pair<int, int32_t>>> taps(static_cast<size_t>(m));
    for (int64_t v = 0; v < n; ++v) {
        const int64_t begin = v * m;
        const int64_t k = begin / n;
        const int64_t boundary = (k + 1) * n;
        if (begin + m <= boundary) {
            taps[size_t(k)].emplace_back(int(v), share[size_t(m)]);
        } else {
            const int64_t inside = boundary - begin;
            taps[size_t(k)].emplace_back(int(v), share[size_t(inside)]);
            taps[size_t(k) + 1].emplace_back(int(v), share[size_t(m - inside)]);
        }
    }
    AreaAxis a;
    a.first.reserve(size_t(m) + 1);
    for (const auto& list : taps) {
        a.first.push_back(int(a.index.size()));
        for (const auto& [v, w] : list) {
            a.index.push_back(v);
            a.source.push_back(map[size_t(v)]);
            a.weight.push_back(w);
        }
    }
    a.first.push_back(int(a.index.size()));
    return a;
}

// The horizontal taps as a fixed count per output column (the most any column has), padded with
// zero weights on a pixel the column already reads, so the inner loop has a known length.
struct ColumnTaps {
    int count = 0;
    std::vector<int32_t> offset;  // byte offset in the row, count per column
    std::vector<uint32_t> weight;
};

ColumnTaps FixedColumnTaps(const AreaAxis& cols) {
    ColumnTaps c;
    const size_t outW = cols.first.size() - 1;
    for (size_t k = 0; k < outW; ++k) c.count = std::max(c.count, cols.first[k + 1] - cols.first[k]);
    c.offset.assign(outW * size_t(c.count), 0);
    c.weight.assign(outW * size_t(c.count), 0);
    for (size_t k = 0; k < outW; ++k) {
        const int firstTap = cols.first[k];
        for (int n = 0; n < c.count; ++n) {
            const bool real = firstTap + n < cols.first[k + 1];
            const size_t t = size_t(real ? firstTap + n : firstTap);
            c.offset[k * size_t(c.count) + size_t(n)] = 3 * cols.source[t];
            c.weight[k * size_t(c.count) + size_t(n)] = real ? uint32_t(cols.weight[t]) : 0;
        }
    }
    return c;
}

// One source row through the horizontal pass: each output column's weighted sum, truncated.
template <int N>
void ReduceRow(const uint8_t* p, const int32_t* offset, const uint32_t* weight, int count, int outW, uint32_t* line) {
    const int n = N > 0 ? N : count;
    for (int k = 0; k < outW; ++k, offset += n, weight += n, line += 3) {
        uint32_t b = 0, g = 0, r = 0;
        for (int t = 0; t < n; ++t) {
            const uint8_t* q = p + offset[t];
            b += weight[t] * q[0];
            g += weight[t] * q[1];
            r += weight[t] * q[2];
        }
        line[0] = b >> kAreaShift;
        line[1] = g >> kAreaShift;
        line[2] = r >> kAreaShift;
    }
}

// The vertical pass, in blocks of 8 so that the compiler turns each block into vector operations.
constexpr size_t kBlock = 8;

void ScaleLine(uint32_t* acc, const uint32_t* line, uint32_t w, size_t n) {
    size_t i = 0;
    for (; i + kBlock <= n; i += kBlock)
        for (size_t u = 0; u < kBlock; ++u) acc[i + u] = w * line[i + u];
    for (; i < n; ++i) acc[i] = w * line[i];
}

void AddScaledLine(uint32_t* acc, const uint32_t* line, uint32_t w, size_t n) {
    size_t i = 0;
    for (; i + kBlock <= n; i += kBlock)
        for (size_t u = 0; u < kBlock; ++u) acc[i + u] += w * line[i + u];
    for (; i < n; ++i) acc[i] += w * line[i];
}

void NarrowLine(uint8_t* d, const uint32_t* acc, size_t n) {
    size_t i = 0;
    for (; i + kBlock <= n; i += kBlock)
        for (size_t u = 0; u < kBlock; ++u) d[i + u] = uint8_t(acc[i + u] >> kAreaShift);
    for (; i < n; ++i) d[i] = uint8_t(acc[i] >> kAreaShift);
}

HDIB AreaAverage(const HDIB& src, const AreaAxis& cols, const AreaAxis& rows, bool reportSourceRows) {
    const int outW = int(cols.first.size()) - 1;
    const int outH = int(rows.first.size()) - 1;
    HDIB out = DibCreate(outW, outH, 24);
    if (!out) return {};
    const ColumnTaps taps = FixedColumnTaps(cols);
    auto reduceRow = [&taps, outW](const uint8_t* p, uint32_t* line) {
        const int32_t* offset = taps.offset.data();
        const uint32_t* weight = taps.weight.data();
        switch (taps.count) {
        case 1: return ReduceRow<1>(p, offset, weight, 1, outW, line);
        case 2: return ReduceRow<2>(p, offset, weight, 2, outW, line);
        case 3: return ReduceRow<3>(p, offset, weight, 3, outW, line);
        case 4: return ReduceRow<4>(p, offset, weight, 4, outW, line);
        case 5: return ReduceRow<5>(p, offset, weight, 5, outW, line);
        default: return ReduceRow<0>(p, offset, weight, taps.count, outW, line);
        }
    };
    const std::thread::id caller = std::this_thread::get_id();
    const int64_t sourcePixels = int64_t(cols.index.size()) * int64_t(rows.index.size());
    ParallelRows(outH, WorkPerRow(sourcePixels / outH), [&](int first, int end) {
        // Progress sinks belong to the calling thread: its band reports its own share of source rows.
        const bool report = reportSourceRows && std::this_thread::get_id() == caller;
        const int* rowFirst = rows.first.data();
        const int* rowIndex = rows.index.data();
        const int* rowSource = rows.source.data();
        const int32_t* rowWeight = rows.weight.data();
        const int bandFirstRow = rowIndex[rowFirst[first]];
        const int bandRows = rowIndex[rowFirst[end] - 1] - bandFirstRow + 1;
        const size_t n = 3 * size_t(outW);
        std::vector<uint32_t> lineStore(n), accStore(n);
        uint32_t* line = lineStore.data();
        uint32_t* acc = accStore.data();
        int held = -1;  // axis position of the source row in `line`; a row cut by a boundary serves two outputs
        for (int m = first; m < end; ++m) {
            for (int t = rowFirst[m]; t < rowFirst[m + 1]; ++t) {
                if (rowIndex[t] != held) {
                    reduceRow(DibRow(src, rowSource[t]), line);
                    held = rowIndex[t];
                    if (report) ReportProgress(kReading, int(int64_t(held - bandFirstRow) * 100 / bandRows));
                }
                if (t == rowFirst[m]) ScaleLine(acc, line, uint32_t(rowWeight[t]), n);
                else AddScaledLine(acc, line, uint32_t(rowWeight[t]), n);
            }
            NarrowLine(DibRow(out, m), acc, n);
        }
    });
    return out;
}

// Bilinear over the whole image, positions starting at `origin` (in pixels) and walking `cut`
// source pixels per `out` output pixels; `colMap` / `rowMap` turn positions into source indices.
HDIB ScaleBilinear(const HDIB& image, const std::vector<int>& colMap, const std::vector<int>& rowMap, int originX,
                   int originY, int cutW, int cutH, int outW, int outH, bool report) {
    const int64_t stepX = (int64_t(cutW) << kBlendShift) / outW;
    const int64_t stepY = (int64_t(cutH) << kBlendShift) / outH;
    return Bilinear(image, BilinearAxis(colMap, int64_t(originX) << kBlendShift, stepX, outW),
                    BilinearAxis(rowMap, int64_t(originY) << kBlendShift, stepY, outH), report);
}

bool ValidTarget(int w, int h) { return w >= 1 && h >= 1 && w <= kDibMaxSide && h <= kDibMaxSide; }

}  // namespace

namespace {

// The part [from, from + count) of an axis's output positions.
std::vector<int> Part(const std::vector<int>& v, int from, int count) {
    return std::vector<int>(v.begin() + from, v.begin() + from + count);
}

BlendAxis Part(const BlendAxis& a, int from, int count) {
    BlendAxis p;
    p.pos0 = Part(a.pos0, from, count);
    p.pos1 = Part(a.pos1, from, count);
    p.frac.assign(a.frac.begin() + from, a.frac.begin() + from + count);
    p.blendEnd = std::clamp(a.blendEnd - from, 0, count);
    return p;
}

AreaAxis Part(const AreaAxis& a, int from, int count) {
    AreaAxis p;
    const int t0 = a.first[size_t(from)], t1 = a.first[size_t(from + count)];
    for (int k = from; k <= from + count; ++k) p.first.push_back(a.first[size_t(k)] - t0);
    p.index.assign(a.index.begin() + t0, a.index.begin() + t1);
    p.source.assign(a.source.begin() + t0, a.source.begin() + t1);
    p.weight.assign(a.weight.begin() + t0, a.weight.begin() + t1);
    return p;
}

// The scaled cut, or of it only the columns [x0, x0 + w) and the rows [y0, y0 + h) counted from the
// top when `region` is set: the same pixels, made without the rest.
HDIB Scale(const HDIB& image, int targetWidth, int targetHeight, const SideCrop& crop, bool rightOrigin, bool resample,
           const int* region) {
    const int W = DibWidth(image);
    const int H = DibHeight(image);
    // Negative skips would put the cut partly outside the image.
    if (crop.rightSkipX < 0 || crop.rightSkipY < 0 || crop.leftSkipX < 0 || crop.leftSkipY < 0) return {};
    const int64_t cutW = int64_t(W) - crop.rightSkipX - crop.leftSkipX;
    const int64_t cutH = int64_t(H) - crop.rightSkipY - crop.leftSkipY;
    if (cutW < 1 || cutH < 1 || targetWidth < 1 || targetHeight < 1) return {};
    const int originX = rightOrigin ? crop.rightSkipX : crop.leftSkipX;
    const int originY = rightOrigin ? crop.rightSkipY : crop.leftSkipY;
    const double outWidth = double(cutW) * targetWidth / W;
    const double outHeight = double(cutH) * targetHeight / H;
    if (!(outWidth < kDibMaxSide + 1.0) || !(outHeight < kDibMaxSide + 1.0)) return {};
    const int outW = int(outWidth);
    const int outH = int(outHeight);
    if (!ValidTarget(outW, outH)) return {};
    // Output columns x0.. and rows (from the bottom) y0.. of the whole result.
    int x0 = 0, y0 = 0, w = outW, h = outH;
    if (region) {
        x0 = region[0], w = region[2], h = region[3];
        y0 = outH - region[1] - h;
        if (x0 < 0 || y0 < 0 || w < 1 || h < 1 || x0 + w > outW || y0 + h > outH) return {};
    }

    if (!resample) {
        const int64_t stepX = (cutW << kNearestShift) / outW;
        const int64_t stepY = (cutH << kNearestShift) / outH;
        return Gather(image, Part(NearestIndices(originX, outW, stepX, W, false), x0, w),
                      Part(NearestIndices(originY, outH, stepY, H, false), y0, h));
    }
    if (targetWidth > W || targetHeight > H) {
        const int64_t stepX = (int64_t(cutW) << kBlendShift) / outW;
        const int64_t stepY = (int64_t(cutH) << kBlendShift) / outH;
        return Bilinear(image,
                        Part(BilinearAxis(AxisMap(0, W, W, false), int64_t(originX) << kBlendShift, stepX, outW), x0, w),
                        Part(BilinearAxis(AxisMap(0, H, H, false), int64_t(originY) << kBlendShift, stepY, outH), y0, h),
                        false);
    }
    // The target is no larger than the image, so the result is no larger than the cut.
    return AreaAverage(image, Part(AreaTaps(AxisMap(originX, int(cutW), W, false), outW), x0, w),
                       Part(AreaTaps(AxisMap(originY, int(cutH), H, false), outH), y0, h), false);
}

}  // namespace

HDIB ImageScale(const HDIB& image, int targetWidth, int targetHeight, const SideCrop& crop, bool rightOrigin,
                bool resample) {
    const int bits = DibBitCount(image);
    if (bits == 0) return {};
    if (bits != 24) {
        const HDIB wide = DibTo24Bit(image);
        return wide ? ImageScale(wide, targetWidth, targetHeight, crop, rightOrigin, resample) : HDIB();
    }
    return Scale(image, targetWidth, targetHeight, crop, rightOrigin, resample, nullptr);
}

HDIB ImageScaleRegion(const HDIB& image, int targetWidth, int targetHeight, const SideCrop& crop, bool rightOrigin,
                      bool resample, int x, int y, int width, int height) {
    if (DibBitCount(image) != 24) return {};
    const int region[] = {x, y, width, height};
    return Scale(image, targetWidth, targetHeight, crop, rightOrigin, resample, region);
}

HDIB ImageScalePanorama(const HDIB& image, int targetWidth, int targetHeight, const SideCrop& crop,
                        bool rightOrigin, bool resample) {
    const int bits = DibBitCount(image);
    if (bits == 0) return {};
    if (bits != 24) {
        const HDIB wide = DibTo24Bit(image);
        return wide ? ImageScalePanorama(wide, targetWidth, targetHeight, crop, rightOrigin, resample) : HDIB();
    }
    const int W = DibWidth(image);
    const int H = DibHeight(image);
    if (!ValidTarget(targetWidth, targetHeight)) return {};
    const int originX = Wrapped(rightOrigin ? crop.rightSkipX : crop.leftSkipX, W);
    const int originY = Wrapped(rightOrigin ? crop.rightSkipY : crop.leftSkipY, H);

    if (!resample) {
        const int64_t stepX = (int64_t(W) << kNearestShift) / targetWidth;
        const int64_t stepY = (int64_t(H) << kNearestShift) / targetHeight;
        return Gather(image, NearestIndices(originX, targetWidth, stepX, W, true),
                      NearestIndices(originY, targetHeight, stepY, H, true));
    }
    // The resampling methods see the image turned round so that the origin is its first column and
    // row; the blend at its last column does not reach across the seam.
    const std::vector<int> colMap = AxisMap(originX, W, W, true);
    const std::vector<int> rowMap = AxisMap(originY, H, H, true);
    if (targetWidth > W || targetHeight > H)
        return ScaleBilinear(image, colMap, rowMap, 0, 0, W, H, targetWidth, targetHeight, false);
    return AreaAverage(image, AreaTaps(colMap, targetWidth), AreaTaps(rowMap, targetHeight), false);
}

HDIB ImageResize(const HDIB& image, int width, int height) {
    const int bits = DibBitCount(image);
    if (bits == 0) return {};
    if (bits != 24) {
        const HDIB wide = DibTo24Bit(image);
        return wide ? ImageResize(wide, width, height) : HDIB();
    }
    const int W = DibWidth(image);
    const int H = DibHeight(image);
    if (width == 0 && height == 0) {
        width = W;
        height = H;
    }
    if (!ValidTarget(width, height)) return {};
    const std::vector<int> colMap = AxisMap(0, W, W, false);
    const std::vector<int> rowMap = AxisMap(0, H, H, false);
    if (width > W || height > H) return ScaleBilinear(image, colMap, rowMap, 0, 0, W, H, width, height, true);
    return AreaAverage(image, AreaTaps(colMap, width), AreaTaps(rowMap, height), true);
}

std::vector<int> NearestSampleIndices(int size, int count) {
    if (size < 1 || count < 1) return {};
    return NearestIndices(0, count, (int64_t(size) << kNearestShift) / count, size, false);
}

}  // namespace orv
