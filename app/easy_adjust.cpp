#include "app/easy_adjust.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "base/strings.h"
#include "stereo/stereo_pair.h"

namespace orv {

namespace {

std::string Tenths(int value, int positiveText, int negativeText) {
    const int a = std::abs(value);
    return FormatText(LoadResString(value < 0 ? negativeText : positiveText).c_str(), a / 10, a % 10);
}

int Grey(const uint8_t* bgr) { return (bgr[0] * 29 + bgr[1] * 150 + bgr[2] * 77) >> 8; }

}  // namespace

std::string AngleText(int tenths) { return Tenths(tenths, 2602, 2601); }
std::string BarrelText(int tenths) { return Tenths(tenths, 2840, 2839); }

std::string SizeText(int size) {
    const int bar = 1000 + size;
    return std::to_string(bar / 10) + "." + std::to_string(std::abs(bar % 10)) + " %";
}

std::string FocalText(int focalLength) {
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
    return side.rotation;
}

void SetField(AlignmentValues& values, bool left, EasyField field, int value, bool linked) {
    SideAlignment& self = left ? values.left : values.right;
    SideAlignment& other = left ? values.right : values.left;
    Field(self, field) = value;
    if (!linked || field == EasyField::Size) return;
    Field(other, field) = field == EasyField::PerspectiveV ? -value : value;
}

int LevellingRotation(int ax, int ay, int bx, int by) {
    if (bx < ax) {
        std::swap(ax, bx);
        std::swap(ay, by);
    }
    int angle = int(std::atan2(double(ay - by), double(bx - ax)) * 572.9577951308238);
    if (angle > 450) angle -= 900;
    if (angle < -450) angle += 900;
    return angle;
}

SideCrop PreviewCut(int copyWidth, int copyHeight, int fullWidth, const AlignmentValues& values) {
    const double scale = double(copyWidth) / std::max(fullWidth, 1);
    return OffsetsToCrop(copyWidth, copyHeight, int(values.offsetX * scale), int(values.offsetY * scale), false);
}

HDIB EasyPreview(const HDIB& leftCopy, const HDIB& rightCopy, int fullWidth, const AlignmentValues& values,
                 PreviewShow show) {
    if (!leftCopy || !rightCopy) return {};
    WarpSettings s;
    s.halfFov = HalfFovFromFocalLength(values.focalLength);
    s.canvasGrowth = values.canvasGrowth;
    s.reversePerspective = values.reversePerspective;
    s.batchRunning = true;  // black where no picture is, as in the preview of any warp
    const auto warped = [&](const HDIB& image, const SideAlignment& side, int otherH) {
        if (side.IsNeutral() && otherH == 0 && values.canvasGrowth == 0) return DibDuplicate(image);
        AlignedSide a = AlignSide(image, side, otherH, s);
        return a.image ? std::move(a.image) : DibDuplicate(image);
    };
    HDIB l = warped(leftCopy, values.left, values.right.perspectiveH);
    HDIB r = warped(rightCopy, values.right, values.left.perspectiveH);
    if (!l || !r || !EqualizeSides(l, r)) return {};
    const int w = DibWidth(l), h = DibHeight(l);
    const SideCrop crop = PreviewCut(w, h, fullWidth * w / std::max(DibWidth(leftCopy), 1), values);
    const int cw = AlignedWidth(w, crop, false), ch = AlignedHeight(h, crop);
    HDIB out = DibCreate(cw, ch, 24);
    if (!out) return {};
    for (int y = 0; y < ch; ++y) {
        const uint8_t* lp = DibRow(l, y + crop.leftSkipY) + 3 * crop.leftSkipX;
        const uint8_t* rp = DibRow(r, y + crop.rightSkipY) + 3 * crop.rightSkipX;
        uint8_t* o = DibRow(out, y);
        for (int x = 0; x < cw; ++x, lp += 3, rp += 3, o += 3) {
            const int red = show == PreviewShow::Right ? 32 : std::min(255, Grey(lp) + 32);
            const int cyan = show == PreviewShow::Left ? 0 : Grey(rp);
            o[0] = uint8_t(cyan);
            o[1] = uint8_t(cyan);
            o[2] = uint8_t(red);
        }
    }
    return out;
}

}  // namespace orv
