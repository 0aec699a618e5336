/*
 * Resizes and formats stereo pairs. ResizePair scales both images to the typed size, and with
 * aspect 2 it fits them inside that size and centres them on a canvas of it. FormatPair fits both
 * images into the format box and places them on a coloured canvas with opposite horizontal shifts.
 * FormatPreview merges that pair into one image. FormatSettings are read from and written to a
 * text of nine tab-separated numbers.
 */
#include "app/resize_format.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/decimal.h"
#include "image/scale.h"
#include "image/side_crop.h"
#include "image/transform.h"

namespace orv {

std::pair<int, int> FitBox(int w, int h, int bw, int bh) {
    w = std::max(w, 1), h = std::max(h, 1);
    // Keeps the proportions and lets the box's relatively shorter side limit the size; e.g. 400 x
    // 200 in a 100 x 100 box gives 100 x 50. The products are 64-bit, and each side is at least 1.
    if (int64_t(bh) * w < int64_t(bw) * h) return {std::max(1, int(int64_t(bh) * w / h)), std::max(bh, 1)};
    return {std::max(bw, 1), std::max(1, int(int64_t(bw) * h / w))};
}

int KeptSide(int typed, int alignedW, int alignedH, bool fromY) {
    if (alignedW <= 0 || alignedH <= 0) return typed;
    // The other side at the aligned proportions: with fromY, typed 300 and an aligned image of 800
    // x 600 give 400.
    return fromY ? int(int64_t(typed) * alignedW / alignedH) : int(int64_t(typed) * alignedH / alignedW);
}

std::pair<int, int> ResizeTarget(const ResizeSettings& s, int w, int h) {
    // Only aspect 2 keeps the proportions; every other value stretches the image to the typed
    // size.
    if (s.aspect != 2) return {s.width, s.height};
    const int64_t t = int64_t(w) * s.height / std::max(h, 1);
    // The width that fits the typed height; if it fits, the height limits, otherwise the width
    // limits and the height is derived from it.
    if (t < s.width) return {int(t), s.height};
    return {s.width, int(int64_t(s.width) * h / std::max(w, 1))};
}

std::optional<std::pair<HDIB, HDIB>> ResizePair(const HDIB& left, const HDIB& right, const ResizeSettings& s,
                                                bool viewResample) {
    if (!left || s.width < 1 || s.height < 1 || s.width > kDibMaxSide || s.height > kDibMaxSide) return std::nullopt;
    const auto [w, h] = ResizeTarget(s, DibWidth(left), DibHeight(left));
    if (w < 1 || h < 1) return std::nullopt;
    const auto one = [&](const HDIB& image) -> HDIB {
        HDIB scaled = s.resample ? ImageResize(image, w, h) : ImageScale(image, w, h, SideCrop{}, false, viewResample);
        // With aspect 2 the fitted image is centred on a canvas of the full typed size.
        if (scaled && s.aspect == 2) scaled = ImageCentreOnCanvas(scaled, s.width, s.height);
        return scaled;
    };
    std::pair<HDIB, HDIB> out{one(left), right ? one(right) : HDIB()};
    // A failed scaling of either image fails the whole pair.
    if (!out.first || (right && !out.second)) return std::nullopt;
    return out;
}

FormatSettings ParseFormatSettings(const std::string& text) {
    std::vector<int64_t> v;
    // Reads up to nine tab-separated numbers; with fewer than nine, every value keeps its default.
    for (size_t at = 0; at < text.size() && v.size() < 9;) {
        const size_t tab = std::min(text.find('\t', at), text.size());
        v.push_back(ParseDecimal(text.substr(at, tab - at)));
        at = tab + 1;
    }
    FormatSettings s;
    if (v.size() < 9) return s;
    s.startText = v[0] == 1;
    s.canvasWidth = int(std::clamp<int64_t>(v[1], 0, kDibMaxSide));
    s.canvasHeight = int(std::clamp<int64_t>(v[2], 0, kDibMaxSide));
    s.boxLeft = int(std::clamp<int64_t>(v[3], -kDibMaxSide, kDibMaxSide));
    s.boxTop = int(std::clamp<int64_t>(v[4], -kDibMaxSide, kDibMaxSide));
    s.boxWidth = int(std::clamp<int64_t>(v[5], 0, kDibMaxSide));
    s.boxHeight = int(std::clamp<int64_t>(v[6], 0, kDibMaxSide));
    // Only the low 24 bits are kept.
    s.colour = uint32_t(v[7]) & 0xFFFFFF;
    s.shift = int(std::clamp<int64_t>(v[8], -kDibMaxSide, kDibMaxSide));
    return s;
}

std::string FormatSettingsText(const FormatSettings& s) {
    std::string text;
    for (int64_t n : {int64_t(s.startText), int64_t(s.canvasWidth), int64_t(s.canvasHeight), int64_t(s.boxLeft),
                      int64_t(s.boxTop), int64_t(s.boxWidth), int64_t(s.boxHeight), int64_t(s.colour), int64_t(s.shift)})
        text += std::to_string(n) + "\t";
    return text;
}

FormatSettings WithAlignedSize(FormatSettings s, int alignedW, int alignedH) {
    // A size of zero or less means the aligned image's own size.
    if (s.canvasWidth <= 0) s.canvasWidth = alignedW;
    if (s.canvasHeight <= 0) s.canvasHeight = alignedH;
    if (s.boxWidth <= 0) s.boxWidth = alignedW;
    if (s.boxHeight <= 0) s.boxHeight = alignedH;
    return s;
}

HDIB PlaceOnCanvas(const HDIB& image, const FormatSettings& s, int shift) {
    // Only 24-bit images are placed.
    if (!image || DibBitCount(image) != 24) return {};
    HDIB canvas = DibCreate(s.canvasWidth, s.canvasHeight, 24);
    if (!canvas) return {};
    const int W = s.canvasWidth, H = s.canvasHeight, w = DibWidth(image), h = DibHeight(image);
    // The colour is kept as red in the low byte; the rows hold blue, green, red.
    const uint8_t bgr[3] = {uint8_t(s.colour >> 16), uint8_t(s.colour >> 8), uint8_t(s.colour)};
    for (int y = 0; y < H; ++y) {
        uint8_t* row = DibRow(canvas, y);
        for (int x = 0; x < W; ++x) std::memcpy(row + 3 * x, bgr, 3);
    }
    // The image is centred in the box and then moved by shift; e.g. a box 100 wide at x 10, an
    // image 60 wide and a shift of 5 start the image at x 35.
    const int64_t left = int64_t(s.boxLeft) + shift + (int64_t(s.boxWidth) - w) / 2;
    const int64_t top = int64_t(s.boxTop) + (int64_t(s.boxHeight) - h) / 2;
    // Columns are clipped to the canvas, and nothing is copied when the image lies wholly outside
    // it.
    const int64_t x0 = std::max<int64_t>(left, 0), x1 = std::min<int64_t>(left + w, W);
    if (x1 <= x0) return canvas;
    for (int y = 0; y < h; ++y) {
        const int64_t cy = top + y;  // from the top
        if (cy < 0 || cy >= H) continue;
        // DIB rows are stored bottom-up, so row indices are flipped for both the image and the
        // canvas.
        const uint8_t* from = DibRow(image, h - 1 - y) + 3 * (x0 - left);
        std::memcpy(DibRow(canvas, int(H - 1 - cy)) + 3 * x0, from, size_t(3 * (x1 - x0)));
    }
    return canvas;
}

std::optional<std::pair<HDIB, HDIB>> FormatPair(const HDIB& left, const HDIB& right, const FormatSettings& s) {
    if (!left || s.canvasWidth < 1 || s.canvasHeight < 1 || s.boxWidth < 1 || s.boxHeight < 1) return std::nullopt;
    const auto [w, h] = FitBox(DibWidth(left), DibHeight(left), s.boxWidth, s.boxHeight);
    const HDIB l = ImageResize(left, w, h);
    const HDIB r = right ? ImageResize(right, w, h) : HDIB();
    // The left image moves right by shift and the right one moves left by it; a single image is
    // not shifted.
    std::pair<HDIB, HDIB> out{PlaceOnCanvas(l, s, right ? s.shift : 0), right ? PlaceOnCanvas(r, s, -s.shift) : HDIB()};
    if (!out.first || (right && !out.second)) return std::nullopt;
    return out;
}

HDIB FormatPreview(const HDIB& left, const HDIB& right, const FormatSettings& s) {
    std::optional<std::pair<HDIB, HDIB>> pair = FormatPair(left, right, s);
    if (!pair) return {};
    if (!right) return std::move(pair->first);
    HDIB& l = pair->first;
    const HDIB& r = pair->second;
    for (int y = 0; y < DibHeight(l); ++y) {
        uint8_t* a = DibRow(l, y);
        const uint8_t* b = DibRow(r, y);
        // Both canvases are the same size, so the rows match. The right image's blue and green
        // replace the left's, and the left keeps its red, giving a red-cyan anaglyph.
        for (int x = 0; x < DibWidth(l); ++x) a[3 * x] = b[3 * x], a[3 * x + 1] = b[3 * x + 1];
    }
    return std::move(l);
}

}  // namespace orv
