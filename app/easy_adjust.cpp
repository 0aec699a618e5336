/*
 * Texts, field access and previews for editing a pair's alignment values. For a preview, each
 * side's picture is warped by its own values plus the other side's horizontal perspective. The
 * warped sides are cut to the overlap the offsets leave and merged into a grey red-cyan anaglyph.
 * EasyPreview does this on reduced copies, scaling the offsets by the copy's width.
 * EasyPreviewFullSize and EasyPreviewWindow lay out the full-size warp and render only a requested
 * window of it.
 */
#include "app/easy_adjust.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <tuple>

#include "base/strings.h"
#include "stereo/stereo_pair.h"

namespace orv {

namespace {

// The sign picks the resource text, which receives the whole part and the tenths digit of the
// absolute value: -15 gives text 2601 with 1 and 5.
std::string Tenths(int value, int positiveText, int negativeText) {
    const int a = std::abs(value);
    return FormatText(LoadResString(value < 0 ? negativeText : positiveText).c_str(), a / 10, a % 10);
}

// The weights sum to 256, so the shift gives a weighted mean from 0 to 255; the pixel bytes are in
// blue, green, red order.
int Grey(const uint8_t* bgr) { return (bgr[0] * 29 + bgr[1] * 150 + bgr[2] * 77) >> 8; }

}  // namespace

std::string AngleText(int tenths) { return Tenths(tenths, 2602, 2601); }
std::string BarrelText(int tenths) { return Tenths(tenths, 2840, 2839); }

// `size` is tenths of a percent away from 100 %: -3 gives 997, shown as "99.7 %".
std::string SizeText(int size) {
    const int bar = 1000 + size;
    return std::to_string(bar / 10) + "." + std::to_string(std::abs(bar % 10)) + " %";
}

std::string FocalText(int focalLength) {
    // The field of view is shown in tenths of a degree.
    const int fov = 2 * HalfFovFromFocalLength(focalLength);
    return std::to_string(focalLength) + " mm - FOV=" + std::to_string(fov / 10) + "." + std::to_string(fov % 10) +
           " Deg.";
}

int& Field(SideAlignment& side, EasyField field) {
    switch (field) {
    case EasyField::Rotation: return side.rotation;
    case EasyField::Size: return side.size;
    case EasyField::PerspectiveV: return side.perspectiveV;
    case EasyField::PerspectiveH: return side.perspectiveH;
    case EasyField::Barrel: return side.barrel;
    }
    // Reached only for a value outside the enumeration.
    return side.rotation;
}

void SetField(AlignmentValues& values, bool left, EasyField field, int value, bool linked) {
    SideAlignment& self = left ? values.left : values.right;
    SideAlignment& other = left ? values.right : values.left;
    Field(self, field) = value;
    // When linked, the size is never copied to the other side, the vertical perspective is copied
    // with the opposite sign, and the other fields are copied as they are.
    if (!linked || field == EasyField::Size) return;
    Field(other, field) = field == EasyField::PerspectiveV ? -value : value;
}

int LevellingRotation(int ax, int ay, int bx, int by) {
    // Orders the points from left to right, so the angle does not depend on which point came
    // first.
    if (bx < ax) {
        std::swap(ax, bx);
        std::swap(ay, by);
    }
    // 572.9577... is 1800/pi, which turns radians into tenths of a degree. The y difference is ay
    // - by because y runs down. For example, (0,0) to (100,100) gives atan2(-100, 100), which is
    // -450.
    int angle = int(std::atan2(double(ay - by), double(bx - ax)) * 572.9577951308238);
    // Folds the angle into -450..450, so a nearly vertical line levels by a quarter turn the other
    // way.
    if (angle > 450) angle -= 900;
    if (angle < -450) angle += 900;
    return angle;
}

SideCrop PreviewCut(int copyWidth, int copyHeight, int fullWidth, const AlignmentValues& values) {
    // The offsets are stored at full width and scaled to the copy: a copy 800 wide of 3200 scales
    // offsetX 40 down to 10. The std::max guards against a zero width.
    const double scale = double(copyWidth) / std::max(fullWidth, 1);
    return OffsetsToCrop(copyWidth, copyHeight, int(values.offsetX * scale), int(values.offsetY * scale), false);
}

namespace {

WarpSettings PreviewSettings(const AlignmentValues& values) {
    WarpSettings s;
    s.halfFov = HalfFovFromFocalLength(values.focalLength);
    s.canvasGrowth = values.canvasGrowth;
    s.reversePerspective = values.reversePerspective;
    s.batchRunning = true;  // black where no picture is, as in the preview of any warp
    return s;
}

// The grey anaglyph (or one side) of width x height from the two sides' pictures, each read from the
// given bottom-left corner (rows counted from the bottom as stored).
HDIB Combine(const HDIB& l, int lx, int ly, const HDIB& r, int rx, int ry, int width, int height, PreviewShow show) {
    HDIB out = DibCreate(width, height, 24);
    if (!out) return {};
    for (int y = 0; y < height; ++y) {
        // DibRow counts rows from the bottom as stored, so (lx, ly) is the overlap's bottom-left
        // corner in each picture.
        const uint8_t* lp = DibRow(l, y + ly) + 3 * size_t(lx);
        const uint8_t* rp = DibRow(r, y + ry) + 3 * size_t(rx);
        uint8_t* o = DibRow(out, y);
        for (int x = 0; x < width; ++x, lp += 3, rp += 3, o += 3) {
            // The red channel is the left side's grey lifted by 32 and capped at 255; showing the
            // right side alone keeps a constant 32. Showing the left side alone zeroes the cyan.
            const int red = show == PreviewShow::Right ? 32 : std::min(255, Grey(lp) + 32);
            const int cyan = show == PreviewShow::Left ? 0 : Grey(rp);
            o[0] = uint8_t(cyan);
            o[1] = uint8_t(cyan);
            o[2] = uint8_t(red);
        }
    }
    return out;
}

// Each side's warped size and the crop of the offsets at full size; nothing when a warp fails.
struct FullLayout {
    int width = 0, height = 0;  // of each warped side
    SideCrop crop;
    int overlapWidth = 0, overlapHeight = 0;
};

std::optional<FullLayout> LayoutAtFullSize(const HDIB& left, const HDIB& right, const AlignmentValues& values) {
    if (!left || !right) return std::nullopt;
    const WarpSettings s = PreviewSettings(values);
    const auto l = WarpChainSize(DibWidth(left), DibHeight(left), SideChain(values.left, values.right.perspectiveH), s);
    const auto r = WarpChainSize(DibWidth(right), DibHeight(right), SideChain(values.right, values.left.perspectiveH), s);
    // Both sides must warp to the same size; otherwise there is no layout, whereas EasyPreview
    // evens the sides out instead.
    if (!l || !r || *l != *r) return std::nullopt;
    FullLayout layout;
    std::tie(layout.width, layout.height) = *l;
    // Passing the same width as copy width and full width gives a scale of 1, so the offsets are
    // used as they are.
    layout.crop = PreviewCut(layout.width, layout.height, layout.width, values);
    layout.overlapWidth = AlignedWidth(layout.width, layout.crop, false);
    layout.overlapHeight = AlignedHeight(layout.height, layout.crop);
    return layout;
}

}  // namespace

HDIB EasyPreview(const HDIB& leftCopy, const HDIB& rightCopy, int fullWidth, const AlignmentValues& values,
                 PreviewShow show) {
    if (!leftCopy || !rightCopy) return {};
    const WarpSettings s = PreviewSettings(values);
    const auto warped = [&](const HDIB& image, const SideAlignment& side, int otherH) {
        // With nothing to change, the warp is skipped; the duplicate keeps the result separate
        // from the caller's copy.
        if (side.IsNeutral() && otherH == 0 && values.canvasGrowth == 0) return DibDuplicate(image);
        AlignedSide a = AlignSide(image, side, otherH, s);
        // A failed warp falls back to the unwarped copy, so the preview still shows something.
        return a.image ? std::move(a.image) : DibDuplicate(image);
    };
    HDIB l = warped(leftCopy, values.left, values.right.perspectiveH);
    HDIB r = warped(rightCopy, values.right, values.left.perspectiveH);
    // Both sides must end up the same size before they are combined; if that fails, the preview is
    // empty.
    if (!l || !r || !EqualizeSides(l, r)) return {};
    const int w = DibWidth(l), h = DibHeight(l);
    // The full width is scaled by the copy's growth in the warp: full 3200, copy 800 and warped
    // 840 give 3360, so the offsets still scale by 840/3360 = 0.25.
    const SideCrop crop = PreviewCut(w, h, fullWidth * w / std::max(DibWidth(leftCopy), 1), values);
    return Combine(l, crop.leftSkipX, crop.leftSkipY, r, crop.rightSkipX, crop.rightSkipY, AlignedWidth(w, crop, false),
                   AlignedHeight(h, crop), show);
}

std::pair<int, int> EasyPreviewFullSize(const HDIB& left, const HDIB& right, const AlignmentValues& values) {
    const auto layout = LayoutAtFullSize(left, right, values);
    return layout ? std::pair{layout->overlapWidth, layout->overlapHeight} : std::pair{0, 0};
}

HDIB EasyPreviewWindow(const HDIB& left, const HDIB& right, const AlignmentValues& values, PreviewShow show, int x,
                       int y, int width, int height) {
    const auto layout = LayoutAtFullSize(left, right, values);
    if (!layout || width < 1 || height < 1) return {};
    const WarpSettings s = PreviewSettings(values);
    // The window's bottom row, counted from the bottom of the overlap.
    const int bottom = layout->overlapHeight - y - height;
    const SideCrop& c = layout->crop;
    const HDIB l = WarpChainWindow(left, SideChain(values.left, values.right.perspectiveH), s, c.leftSkipX + x,
                                   c.leftSkipY + bottom, width, height);
    const HDIB r = WarpChainWindow(right, SideChain(values.right, values.left.perspectiveH), s, c.rightSkipX + x,
                                   c.rightSkipY + bottom, width, height);
    if (!l || !r) return {};
    HDIB out = Combine(l, 0, 0, r, 0, 0, width, height, show);
    // Black beyond the overlap, as the small preview, which shows the overlap alone.
    for (int row = 0; out && row < height; ++row) {
        // Output row 0 is the bottom, so with y 100 and height 200 it is overlap row 299 from the
        // top.
        const int fromTop = y + height - 1 - row;
        uint8_t* o = DibRow(out, row);
        for (int col = 0; col < width; ++col)
            if (fromTop < 0 || fromTop >= layout->overlapHeight || x + col < 0 || x + col >= layout->overlapWidth)
                std::memset(o + 3 * size_t(col), 0, 3);
    }
    return out;
}

}  // namespace orv
