// The two panel images of an iZ3D monitor: the front panel takes a colour per channel from a table
// indexed by the right and the left value, the back panel a grey weighted in linear light.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>

#include "image/parallel.h"
#include "stereo/layout.h"

namespace orv {

// Rows r = 255 - right value; columns 0..255 (front part) and 256..511 (back part) by left value.
struct Iz3dTables {
    static constexpr int kRows = 256;
    static constexpr int kColumns = 512;
    static constexpr int kLinearMax = 32640;
    std::array<uint8_t, kRows * kColumns * 3> bytes;     // `Iz3dBytes`: blue, green, red per entry
    std::array<uint16_t, kRows * kColumns * 3> linear;   // `Iz3dLinear`: every byte in linear light
    std::array<uint8_t, kLinearMax + 1> output;          // `Iz3dOutput`: linear light back to a byte
    uint32_t fallback = 0;  // the back panel's grey index when all weights are 0

    static size_t Index(int row, int column) { return (size_t(row) * kColumns + size_t(column)) * 3; }
};

namespace {

// The entries known of the table: rows 0, 128, 255 by columns 0, 128, 255 of the front part and
// 256, 384, 511 of the back part, as blue, green, red.
constexpr int kKnotOffsets[3] = {0, 128, 255};  // rows, and columns within a part
constexpr uint8_t kKnots[2][3][3][3] = {
    // front part: [row][column][channel]
    {{{163, 170, 171}, {202, 198, 198}, {255, 255, 255}},
     {{82, 85, 86}, {127, 128, 128}, {182, 196, 196}},
     {{1, 1, 1}, {83, 86, 85}, {151, 168, 167}}},
    // back part
    {{{254, 254, 254}, {206, 219, 220}, {163, 170, 171}},
     {{254, 254, 254}, {162, 169, 170}, {114, 110, 111}},
     {{163, 170, 171}, {1, 1, 1}, {1, 1, 1}}},
};

// Quadratic Lagrange weights through the three knots at 0, 128 and 255: exactly 1 and 0 at the
// knots, so the known entries come out unchanged.
std::array<double, 3> KnotWeights(int t) {
    const double x = t;
    const double k0 = kKnotOffsets[0], k1 = kKnotOffsets[1], k2 = kKnotOffsets[2];
    return {(x - k1) * (x - k2) / ((k0 - k1) * (k0 - k2)), (x - k0) * (x - k2) / ((k1 - k0) * (k1 - k2)),
            (x - k0) * (x - k1) / ((k2 - k0) * (k2 - k1))};
}

std::unique_ptr<const Iz3dTables> BuildTables() {
    auto t = std::make_unique<Iz3dTables>();
    // Between the known entries each channel follows a smooth surface (biquadratic through the 3 x 3
    // knots of each part), rounded and kept within a byte.
    for (int r = 0; r < Iz3dTables::kRows; ++r) {
        const auto wr = KnotWeights(r);
        for (int part = 0; part < 2; ++part)
            for (int c = 0; c < 256; ++c) {
                const auto wc = KnotWeights(c);
                uint8_t* e = t->bytes.data() + Iz3dTables::Index(r, 256 * part + c);
                for (int ch = 0; ch < 3; ++ch) {
                    double v = 0;
                    for (int i = 0; i < 3; ++i)
                        for (int j = 0; j < 3; ++j) v += wr[size_t(i)] * wc[size_t(j)] * kKnots[part][i][j][ch];
                    e[ch] = uint8_t(std::clamp(std::floor(v + 0.5), 0.0, 255.0));
                }
            }
    }
    std::array<uint16_t, 256> toLinear;
    for (int b = 0; b < 256; ++b)
        toLinear[size_t(b)] = uint16_t(std::floor(Iz3dTables::kLinearMax * std::pow(b / 255.0, 2.2) + 0.5));
    for (size_t i = 0; i < t->bytes.size(); ++i) t->linear[i] = toLinear[t->bytes[i]];
    for (int i = 0; i <= Iz3dTables::kLinearMax; ++i)
        t->output[size_t(i)] =
            uint8_t(std::floor(255 * std::pow(double(i) / Iz3dTables::kLinearMax, 1 / 2.2) + 0.5));
    const uint16_t* corner = t->linear.data() + Iz3dTables::Index(0, 511);
    t->fallback = (uint32_t(corner[0]) + corner[1] + corner[2]) / 3;
    return t;
}

void FrontRow(uint8_t* out, const uint8_t* l, const uint8_t* r, int pixels, const Iz3dTables& t) {
    const uint8_t* bytes = t.bytes.data();
    for (int i = 0; i < 3 * pixels; i += 3)
        for (int k = 0; k < 3; ++k) out[i + k] = bytes[Iz3dTables::Index(255 - r[i + k], l[i + k]) + size_t(k)];
}

void BackRow(uint8_t* out, const uint8_t* l, const uint8_t* r, int pixels, const Iz3dTables& t) {
    const uint16_t* linear = t.linear.data();
    for (int i = 0; i < 3 * pixels; i += 3) {
        // v x w reaches 32640^2 per channel: three of them pass 2^31.
        uint64_t weighted = 0, weights = 0;
        for (int k = 0; k < 3; ++k) {
            const uint16_t* row = linear + Iz3dTables::Index(255 - r[i + k], 0) + size_t(k);
            const uint64_t w = row[3 * size_t(l[i + k])];
            const uint64_t v = row[3 * (256 + size_t(l[i + k]))];
            weighted += v * w;
            weights += w;
        }
        const size_t g = weights > 0 ? size_t(weighted / weights) : t.fallback;
        out[i] = out[i + 1] = out[i + 2] = t.output[g];
    }
}

using PanelRow = void (*)(uint8_t*, const uint8_t*, const uint8_t*, int, const Iz3dTables&);

HDIB Panel(const HDIB& left, const HDIB& right, const Iz3dTables& tables, PanelRow rowFunction) {
    if (DibBitCount(left) != 24 || DibBitCount(right) != 24) return {};
    const int w = DibWidth(left), h = DibHeight(left);
    if (DibWidth(right) != w || DibHeight(right) != h) return {};
    HDIB out = DibCreate(w, h, 24);
    if (!out) return {};
    ParallelRows(h, w, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) rowFunction(DibRow(out, y), DibRow(left, y), DibRow(right, y), w, tables);
    });
    return out;
}

}  // namespace

const Iz3dTables& Iz3dTablesInstance() {
    // Built on first use, thread-safely, and only read afterwards.
    static const std::unique_ptr<const Iz3dTables> tables = BuildTables();
    return *tables;
}

uint8_t Iz3dBytesAt(const Iz3dTables& tables, int row, int column, int channel) {
    if (row < 0 || row > 255 || column < 0 || column > 511 || channel < 0 || channel > 2) return 0;
    return tables.bytes[Iz3dTables::Index(row, column) + size_t(channel)];
}

uint16_t Iz3dLinearAt(const Iz3dTables& tables, int row, int column, int channel) {
    if (row < 0 || row > 255 || column < 0 || column > 511 || channel < 0 || channel > 2) return 0;
    return tables.linear[Iz3dTables::Index(row, column) + size_t(channel)];
}

uint8_t Iz3dOutputAt(const Iz3dTables& tables, int index) {
    if (index < 0 || index > Iz3dTables::kLinearMax) return 0;
    return tables.output[size_t(index)];
}

HDIB Iz3dFront(const HDIB& left, const HDIB& right, const Iz3dTables& tables) {
    return Panel(left, right, tables, FrontRow);
}

HDIB Iz3dBack(const HDIB& left, const HDIB& right, const Iz3dTables& tables) {
    return Panel(left, right, tables, BackRow);
}

HDIB Iz3dHalves(const HDIB& composed, const Iz3dTables& tables) {
    if (DibBitCount(composed) != 24) return {};
    const int w = DibWidth(composed), h = DibHeight(composed);
    const int half = w / 2;
    if (half < 1) return {};
    // An odd last column belongs to neither half and is kept as it was.
    HDIB out = DibDuplicate(composed);
    if (!out) return {};
    ParallelRows(h, w, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const uint8_t* l = DibRow(composed, y);
            const uint8_t* r = l + 3 * size_t(half);
            uint8_t* row = DibRow(out, y);
            FrontRow(row, l, r, half, tables);
            BackRow(row + 3 * size_t(half), l, r, half, tables);
        }
    });
    return out;
}

}  // namespace orv
