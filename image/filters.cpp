/*
 * Three filters on 24-bit images, each writing a new image and splitting its rows into bands
 * through ParallelRows, with progress reported only from the band that begins at row 0. Gamma and
 * sharpening start from a duplicate of the source: gamma rewrites that copy in place through a
 * 256-entry table, while sharpening reads only the source, so bands never see each other's output.
 * The edge detector builds a grey plane, then planes of kernel response and gradient, then marks
 * zero crossings on a white image, each pass finishing before the next reads it.
 */
#include "image/filters.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "base/progress.h"
#include "image/parallel.h"

namespace orv {

namespace {

// Progress by rows from the band that starts at row 0, which the caller's thread runs.
void RowDone(int first, int row, int rows) {
    // rows above 1 keeps the divisor rows - 1 from being 0; with rows = 101, row 50 reports 50.
    if (first == 0 && rows > 1) ReportProgress(kReading, int(int64_t(row) * 100 / (rows - 1)));
}

// truncate(sqrt(dx^2 + dy^2)) for dx, dy in -256..255, built once and kept.
const std::vector<int32_t>& GradientTable() {
    // Built once, on the first call, as a function-local static; dx = 3, dy = -4 reads entry 259 *
    // 512 + 252, which holds 5.
    static const std::vector<int32_t> table = [] {
        std::vector<int32_t> t(512 * 512);
        for (int dy = -256; dy < 256; ++dy)
            for (int dx = -256; dx < 256; ++dx)
                t[size_t(dx + 256) * 512 + size_t(dy + 256)] = int32_t(std::sqrt(double(dx * dx + dy * dy)));
        return t;
    }();
    return table;
}

// The weights sum to 0 (rows give -5, -4, 18, -4, -5), so a flat area responds with 0 and only
// changes of grey give a sign.
constexpr int kEdgeKernel[5][5] = {
    {0, -1, -3, -1, 0}, {-1, -2, 2, -2, -1}, {-3, 2, 20, 2, -3}, {-1, -2, 2, -2, -1}, {0, -1, -3, -1, 0},
};

}  // namespace

HDIB ImageGamma(const HDIB& image, int hundredths) {
    if (!image || DibBitCount(image) != 24) return {};
    HDIB out = DibDuplicate(image);
    const int gamma = std::clamp(hundredths, 1, 500);
    if (!out || gamma == 100) return out;
    // The exponent is 100 / gamma: at gamma 200 it is 0.5, and v = 64 maps to floor(255 * sqrt(64
    // / 255)) = 127, so values above 100 lighten.
    uint8_t table[256];
    // The small allowance keeps results that are whole numbers from falling one short by rounding.
    for (int v = 0; v < 256; ++v)
        table[v] = uint8_t(std::min(255.0, std::floor(255.0 * std::pow(v / 255.0, 100.0 / gamma) + 1e-9)));
    const int w = DibWidth(image), h = DibHeight(image);
    ParallelRows(h, w, [&](int r0, int r1) {
        for (int y = r0; y < r1; ++y) {
            uint8_t* p = DibRow(out, y);
            // Only the 3 * w pixel bytes of a row pass through the table; the row padding keeps
            // what was duplicated.
            for (size_t i = 0; i < 3 * size_t(w); ++i) p[i] = table[p[i]];
            RowDone(r0, y, h);
        }
    });
    return out;
}

HDIB ImageSharpen(const HDIB& image, int strength) {
    if (!image || DibBitCount(image) != 24) return {};
    HDIB out = DibDuplicate(image);
    const int a = std::clamp(strength, 0, 64);
    const int w = DibWidth(image), h = DibHeight(image);
    if (!out || a == 0 || w < 3 || h < 3) return out;
    // The centre weight 8a + 256, less eight neighbours of weight a, leaves weights that sum to
    // 256, which v >> 8 divides back out; results are clamped to 0..255.
    const int64_t centre = 8 * a + 256;
    ParallelRows(h - 2, w, [&](int r0, int r1) {
        for (int r = r0; r < r1; ++r) {
            const int y = r + 1;
            // Neighbours come from the source, not from out, so no band reads pixels already
            // sharpened; band rows 0..h-3 map to image rows 1..h-2.
            const uint8_t* below = DibRow(image, y - 1);
            const uint8_t* row = DibRow(image, y);
            const uint8_t* above = DibRow(image, y + 1);
            uint8_t* o = DibRow(out, y);
            for (int x = 1; x < w - 1; ++x) {
                for (int c = 0; c < 3; ++c) {
                    const size_t l = 3 * size_t(x - 1) + c, m = l + 3, rr = m + 3;
                    const int neighbours = below[l] + below[m] + below[rr] + row[l] + row[rr] + above[l] + above[m] +
                                           above[rr];
                    const int64_t v = centre * row[m] - int64_t(a) * neighbours - 4 * a;
                    o[m] = v < 0 ? 0 : uint8_t(std::min<int64_t>(v >> 8, 255));
                }
            }
            RowDone(r0, r, h - 2);
        }
    });
    return out;
}

HDIB ImageEdges(const HDIB& image, int threshold) {
    if (!image || DibBitCount(image) != 24) return {};
    const int w = DibWidth(image), h = DibHeight(image);
    const int t = std::clamp(threshold, 1, 254);
    HDIB out = DibCreate(w, h, 24);
    if (!out) return {};
    // The image starts white and stays white when a side is under 5 pixels, since the 5 x 5 kernel
    // then has no interior pixel.
    for (int y = 0; y < h; ++y) std::memset(DibRow(out, y), 255, 3 * size_t(w));
    if (w < 5 || h < 5) return out;

    // Planes of w x h, row 0 at the bottom as the image stores them; the filter is symmetric, so the
    // order of the rows changes nothing.
    const size_t n = size_t(w) * size_t(h);
    std::unique_ptr<uint8_t[]> grey(new (std::nothrow) uint8_t[n]);
    // Zero-filled, so the 2-pixel frame, where no response is computed, reads as 0 in the crossing
    // test.
    std::unique_ptr<int32_t[]> response(new (std::nothrow) int32_t[n]());
    std::unique_ptr<int32_t[]> gradient(new (std::nothrow) int32_t[n]());
    if (!grey || !response || !gradient) return {};
    ParallelRows(h, w, [&](int r0, int r1) {
        for (int y = r0; y < r1; ++y) {
            const uint8_t* p = DibRow(image, y);
            uint8_t* g = grey.get() + size_t(y) * size_t(w);
            // Blue, green and red are bytes 0, 1 and 2; the weighted sum is truncated to a byte.
            for (int x = 0; x < w; ++x, p += 3) g[x] = uint8_t(0.587 * p[1] + 0.114 * p[0] + 0.299 * p[2]);
        }
    });
    const std::vector<int32_t>& table = GradientTable();
    // Only rows 2..h-3 and columns 2..w-3 are computed, because the kernel reads two rows and
    // columns on each side.
    ParallelRows(h - 4, w, [&](int r0, int r1) {
        for (int r = r0; r < r1; ++r) {
            const int y = r + 2;
            for (int x = 2; x < w - 2; ++x) {
                int32_t sum = 0;
                for (int ky = 0; ky < 5; ++ky) {
                    const uint8_t* g = grey.get() + size_t(y + ky - 2) * size_t(w) + size_t(x - 2);
                    for (int kx = 0; kx < 5; ++kx) sum += kEdgeKernel[ky][kx] * g[kx];
                }
                const uint8_t* g = grey.get() + size_t(y) * size_t(w) + size_t(x);
                // Central differences lie in -255..255, inside the table's -256..255 range.
                const int dx = g[1] - g[-1];
                const int dy = g[w] - g[-w];
                const size_t i = size_t(y) * size_t(w) + size_t(x);
                response[i] = sum;
                gradient[i] = table[size_t(dx + 256) * 512 + size_t(dy + 256)];
            }
            RowDone(r0, r, h - 4);
        }
    });
    // A zero crossing among a pixel's response and its four neighbours' (0 outside the responses made).
    ParallelRows(h - 4, w, [&](int r0, int r1) {
        // This is a pass of its own because each pixel compares itself with the rows above and
        // below, whose responses another band may have written.
        for (int r = r0; r < r1; ++r) {
            const int y = r + 2;
            uint8_t* o = DibRow(out, y);
            for (int x = 2; x < w - 2; ++x) {
                const size_t i = size_t(y) * size_t(w) + size_t(x);
                // The gradient must exceed t: dx = 30, dy = 0 gives 30, so at t = 30 the pixel
                // stays white.
                if (gradient[i] <= t) continue;
                const int32_t around[5] = {response[i], response[i - 1], response[i + 1], response[i - size_t(w)],
                                           response[i + size_t(w)]};
                const bool positive = std::any_of(std::begin(around), std::end(around), [](int32_t v) { return v > 0; });
                const bool negative = std::any_of(std::begin(around), std::end(around), [](int32_t v) { return v < 0; });
                // A pixel turns black only when the five responses hold both signs, meaning the
                // response changes sign at or beside this pixel.
                if (positive && negative) std::memset(o + 3 * size_t(x), 0, 3);
            }
        }
    });
    return out;
}

}  // namespace orv
