#include "stereo/compose.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "image/scale.h"
#include "image/transform.h"
#include "base/strings.h"
#include "stereo/anaglyph.h"
#include "stereo/layout.h"

namespace orv {

namespace {

using PairComposer = HDIB (*)(const HDIB& left, const HDIB& right, const SideCrop& crop, const ComposeContext& ctx);
using Finisher = HDIB (*)(const HDIB& composed);

// How the view shows a mode: two scaled halves it places itself (beside or stacked), one image
// composed from the two scaled images, the halves blended into one, the left image alone, or no view
// at all (output only).
enum class ViewKind { Beside, Stacked, Composed, Blend, Single, None };

// What the view does to one scaled half before placing it.
enum class HalfOp { None, Mirror, Flip, FlipTiltPlus, FlipTiltMinus };

// One row per arrangement; both entry points walk this table.
struct Arrangement {
    StereoMode mode;
    PairComposer output;    // full resolution
    Finisher finish;        // applied to the composed output, or none
    ViewKind view;
    PairComposer composer;  // the view's composer for ViewKind::Composed
    HalfOp viewLeft = HalfOp::None;
    HalfOp viewRight = HalfOp::None;
    bool iz3dView = false;  // the view shows the two iZ3D panels instead of the halves
    bool needsRight = true;
    bool panoramaAllowed = true;
};

// The layout composers take no settings.
template <HDIB (*F)(const HDIB&, const HDIB&, const SideCrop&)>
HDIB Plain(const HDIB& l, const HDIB& r, const SideCrop& c, const ComposeContext&) {
    return F(l, r, c);
}

HDIB LeftCut(const HDIB& l, const HDIB& r, const SideCrop& c, const ComposeContext&) {
    return ComposeSingle(l, r, c, SingleSide::Left);
}
HDIB RightCut(const HDIB& l, const HDIB& r, const SideCrop& c, const ComposeContext&) {
    return ComposeSingle(l, r, c, SingleSide::Right);
}
HDIB WholeLeft(const HDIB& l, const HDIB&, const SideCrop&, const ComposeContext&) { return CopyImage(l); }
HDIB GreyAnaglyph(const HDIB& l, const HDIB& r, const SideCrop& c, const ComposeContext& ctx) {
    return ComposeGreyAnaglyph(l, r, c, ctx.anaglyph);
}
HDIB ColourAnaglyph(const HDIB& l, const HDIB& r, const SideCrop& c, const ComposeContext& ctx) {
    return ComposeColourAnaglyph(l, r, c, ctx.anaglyph, ctx.ghostHistograms);
}
HDIB Iz3dFinish(const HDIB& composed) { return Iz3dHalves(composed, Iz3dTablesInstance()); }

constexpr auto kSbs = Plain<ComposeSideBySide>;
constexpr auto kOu = Plain<ComposeOverUnder>;
using V = ViewKind;
using H = HalfOp;

constexpr std::array kArrangements = {
    Arrangement{StereoMode::SideBySide, kSbs, nullptr, V::Beside, nullptr},
    Arrangement{StereoMode::SideBySideMirrorRight, kSbs, MirrorRightHalf, V::Beside, nullptr, H::None, H::Mirror},
    Arrangement{StereoMode::SideBySideMirrorLeft, kSbs, MirrorLeftHalf, V::Beside, nullptr, H::Mirror, H::None},
    Arrangement{StereoMode::SideBySideMirrorBoth, kSbs, MirrorBothHalves, V::Beside, nullptr, H::Mirror, H::Mirror},
    Arrangement{StereoMode::Iz3d, kSbs, Iz3dFinish, V::Beside, nullptr, H::None, H::None, true},
    Arrangement{StereoMode::OverUnder, kOu, nullptr, V::Stacked, nullptr},
    Arrangement{StereoMode::OverUnderMirrorBottom, kOu, FlipLowerHalf, V::Stacked, nullptr, H::None, H::Flip},
    Arrangement{StereoMode::OverUnderMirrorTop, kOu, FlipUpperHalf, V::Stacked, nullptr, H::Flip, H::None},
    Arrangement{StereoMode::OverUnderMirrorBoth, kOu, FlipBothHalves, V::Stacked, nullptr, H::Flip, H::Flip},
    Arrangement{StereoMode::Holoblade, kOu, FlipBothHalves, V::Stacked, nullptr, H::FlipTiltPlus, H::FlipTiltMinus},
    Arrangement{StereoMode::AdjustmentView, kSbs, nullptr, V::Blend, nullptr},
    Arrangement{StereoMode::HalfWidthSideBySide, Plain<ComposeHalfSideBySide>, nullptr, V::Beside, nullptr},
    Arrangement{StereoMode::HalfHeightOverUnder, Plain<ComposeHalfOverUnder>, nullptr, V::Stacked, nullptr},
    Arrangement{StereoMode::RowInterlace, Plain<ComposeRowInterlace>, nullptr, V::Composed, Plain<ComposeRowInterlace>},
    Arrangement{StereoMode::GreyAnaglyph, GreyAnaglyph, nullptr, V::Composed, GreyAnaglyph},
    Arrangement{StereoMode::ColourAnaglyph, ColourAnaglyph, nullptr, V::Composed, ColourAnaglyph},
    Arrangement{StereoMode::SharpLcd, Plain<ComposeSharpLcd>, nullptr, V::Composed, Plain<ComposeSharpLcd>},
    Arrangement{StereoMode::DlpCheckerboard, Plain<ComposeDlpCheckerboard>, nullptr, V::Composed,
                Plain<ComposeDlpCheckerboard>},
    Arrangement{StereoMode::SingleImage, WholeLeft, nullptr, V::Single, nullptr, H::None, H::None, false, false},
    Arrangement{StereoMode::LeftOnly, LeftCut, nullptr, V::Composed, LeftCut},
    Arrangement{StereoMode::RightOnly, RightCut, nullptr, V::Composed, RightCut},
    Arrangement{StereoMode::Alternate, LeftCut, nullptr, V::Composed, LeftCut},
    Arrangement{StereoMode::ColumnInterlace, Plain<ComposeColumnInterlace>, nullptr, V::Composed,
                Plain<ComposeColumnInterlace>},
    Arrangement{StereoMode::TripleLeftRightLeft, Plain<ComposeLeftRightLeft>, nullptr, V::None, nullptr, H::None,
                H::None, false, true, false},
};

const Arrangement* FindArrangement(StereoMode mode) {
    for (const auto& a : kArrangements)
        if (a.mode == mode) return &a;
    return nullptr;
}

HDIB ApplyHalfOp(HDIB half, HalfOp op, const ComposeContext& ctx) {
    if (!half || op == HalfOp::None) return half;
    if (op == HalfOp::Mirror) return MirrorImage(half);
    HDIB flipped = FlipImage(half);
    if (op == HalfOp::Flip || !flipped || ctx.holobladePreview) return flipped;
    const int angle = op == HalfOp::FlipTiltPlus ? ctx.holobladeAngle : -ctx.holobladeAngle;
    return HolobladeTilt(flipped, angle, ctx.background, ctx.warp);
}

int Negated(int value) { return value == INT32_MIN ? INT32_MAX : -value; }

int Scaled(int zoom, int value, int divisor) { return int(int64_t(zoom) * value / divisor); }

// The size the images are scaled to at `zoom`: the half-width and half-height pairs halve one side.
std::pair<int, int> ZoomedSize(int zoom, int W, int H, StereoMode mode) {
    return {Scaled(zoom, W, mode == StereoMode::HalfWidthSideBySide ? 200 : 100),
            Scaled(zoom, H, mode == StereoMode::HalfHeightOverUnder ? 200 : 100)};
}

void SetTexts(const ViewPair& pair, int zoom, StereoMode mode, const ViewContext& ctx, ViewComposition& v) {
    const int position = ctx.listPosition + 1;
    if (mode == StereoMode::SingleImage) {
        v.title = FormatText(LoadResString(2694).c_str(), pair.leftTitle.c_str(), DibWidth(pair.left),
                             DibHeight(pair.left), position, ctx.listLength);
        v.status[0].clear();
        v.status[1].clear();
    } else {
        v.title = FormatText(LoadResString(2592).c_str(), pair.leftTitle.c_str(), DibWidth(pair.left),
                             DibHeight(pair.left), pair.rightTitle.c_str(), DibWidth(pair.right), DibHeight(pair.right),
                             position, ctx.listLength);
        v.status[0] = FormatText(LoadResString(2594).c_str(), v.alignedWidth, v.alignedHeight);
        v.status[1] = FormatText(LoadResString(2595).c_str(), Negated(pair.offsetX), Negated(pair.offsetY));
    }
    if (ctx.slideIntervalTenths >= 0)
        v.title += FormatText(LoadResString(2593).c_str(), ctx.slideIntervalTenths / 10, ctx.slideIntervalTenths % 10);
    else if (pair.panorama)
        v.title += LoadResString(2699);
    const HDIB& shown = mode == StereoMode::SingleImage ? v.displayImage : v.displayLeft;
    v.status[2] = FormatText(LoadResString(2596).c_str(), DibWidth(shown), DibHeight(shown), zoom);
}

// The crop of the display images: the offsets scaled to the zoom and limited by the zoomed size, so
// that a small zoom never leaves a negative width.
SideCrop DisplayCrop(const ViewPair& pair, int zoom, int zoomedWidth, int zoomedHeight) {
    return OffsetsToCrop(zoomedWidth, zoomedHeight, Scaled(zoom, pair.offsetX, 100), Scaled(zoom, pair.offsetY, 100),
                         false);
}

}  // namespace

bool ArrangementAvailable(StereoMode mode) { return FindArrangement(mode) != nullptr; }

HDIB ComposeOutput(const HDIB& left, const HDIB& right, StereoMode mode, int offsetX, int offsetY, bool panorama,
                   const ComposeContext& context) {
    const Arrangement* a = FindArrangement(mode);
    if (!a || !left || (a->needsRight && !right)) return {};
    const int W = DibWidth(left);
    const int H = DibHeight(left);
    const SideCrop crop = OffsetsToCrop(W, H, offsetX, offsetY, panorama);
    HDIB composed;
    if (panorama) {
        if (!a->panoramaAllowed) return {};
        const HDIB wrappedLeft = ImageScalePanorama(left, W, H, crop, false);
        const HDIB wrappedRight = a->needsRight ? ImageScalePanorama(right, W, H, crop, true) : HDIB();
        if (!wrappedLeft || (a->needsRight && !wrappedRight)) return {};
        composed = a->output(wrappedLeft, wrappedRight, SideCrop{}, context);
    } else {
        composed = a->output(left, right, crop, context);
    }
    if (composed && a->finish) {
        if (HDIB finished = a->finish(composed)) return finished;
    }
    return composed;
}

ViewPair ViewPairOf(const StereoPair& pair) {
    return {pair.Left().image, pair.Right().image, pair.Left().title, pair.Right().title, pair.offsetX, pair.offsetY,
            pair.panorama};
}

ViewComposition ComposeView(const StereoPair& pair, int zoom, StereoMode mode, const ViewContext& context,
                            const ComposeContext& compose) {
    return ComposeView(ViewPairOf(pair), zoom, mode, context, compose);
}

void RecomposeView(const StereoPair& pair, int zoom, StereoMode mode, const ViewContext& context,
                   ViewComposition& view, const ComposeContext& compose) {
    RecomposeView(ViewPairOf(pair), zoom, mode, context, view, compose);
}

ViewComposition ComposeView(const ViewPair& pair, int zoom, StereoMode mode, const ViewContext& context,
                            const ComposeContext& compose) {
    ViewComposition v;
    const HDIB& left = pair.left;
    const HDIB& right = pair.right;
    const Arrangement* a = FindArrangement(mode);
    if (!left || zoom < 1) return v;
    const int W = DibWidth(left);
    const int H = DibHeight(left);
    const SideCrop crop = OffsetsToCrop(W, H, pair.offsetX, pair.offsetY, pair.panorama);
    v.sourceWidth = W;
    v.sourceHeight = H;
    v.alignedWidth = AlignedWidth(W, crop, pair.panorama);
    v.alignedHeight = AlignedHeight(H, crop);
    const auto [zoomedW, zoomedH] = ZoomedSize(zoom, W, H, mode);

    // Resampling only once the view has settled; nearest pixel while the user zooms.
    const bool resample = context.resample && !context.fastScale;
    auto scaled = [&](const HDIB& image, const SideCrop& c, bool rightOrigin, int w, int h) {
        return pair.panorama ? ImageScalePanorama(image, w, h, c, rightOrigin, resample)
                             : ImageScale(image, w, h, c, rightOrigin, resample);
    };

    if (a && a->view == ViewKind::Single) {
        v.displayImage = scaled(left, crop, false, zoomedW, zoomedH);
    } else if (a && a->view == ViewKind::Composed) {
        if (pair.panorama) {
            v.displayLeft = ImageScalePanorama(left, zoomedW, zoomedH, crop, false, resample);
            v.displayRight = ImageScalePanorama(right, zoomedW, zoomedH, crop, true, resample);
            v.displayCrop = SideCrop{};
        } else {
            v.displayLeft = ImageScale(left, zoomedW, zoomedH, SideCrop{}, false, resample);
            v.displayRight = ImageScale(right, zoomedW, zoomedH, SideCrop{}, false, resample);
            v.displayCrop = DisplayCrop(pair, zoom, DibWidth(v.displayLeft), DibHeight(v.displayLeft));
        }
        v.displayImage = a->composer(v.displayLeft, v.displayRight, v.displayCrop, compose);
    } else if (a && a->view != ViewKind::None) {
        v.displayLeft = scaled(left, crop, false, zoomedW, zoomedH);
        v.displayRight = scaled(right, crop, true, zoomedW, zoomedH);
        if (a->iz3dView) {
            HDIB front = Iz3dFront(v.displayLeft, v.displayRight, Iz3dTablesInstance());
            HDIB back = Iz3dBack(v.displayLeft, v.displayRight, Iz3dTablesInstance());
            v.displayLeft = std::move(front);
            v.displayRight = std::move(back);
        } else {
            v.displayLeft = ApplyHalfOp(std::move(v.displayLeft), a->viewLeft, compose);
            v.displayRight = ApplyHalfOp(std::move(v.displayRight), a->viewRight, compose);
        }
        if (a->view == ViewKind::Blend) v.displayImage = ComposeBlend(v.displayLeft, v.displayRight, SideCrop{});
    }
    SetTexts(pair, zoom, mode, context, v);
    return v;
}

namespace {

// The mirrored arrangements whose right picture scrolls the other way do so across (side by side) or
// up and down (over/under).
bool MirroredScrollAxisX(StereoMode mode) { return int(mode) < 5; }

}  // namespace

bool ComposesInParts(StereoMode mode) {
    const Arrangement* a = FindArrangement(mode);
    if (!a) return false;
    if (a->view == ViewKind::Composed) return true;
    const auto plain = [](HalfOp op) { return op == HalfOp::None || op == HalfOp::Mirror || op == HalfOp::Flip; };
    return (a->view == ViewKind::Beside || a->view == ViewKind::Stacked || a->view == ViewKind::Single ||
            a->view == ViewKind::Blend) &&
           plain(a->viewLeft) && plain(a->viewRight);
}

ViewComposition ComposeViewPart(const ViewPair& pair, int zoom, StereoMode mode, const ViewContext& context,
                                const ComposeContext& compose, int x, int y, int width, int height) {
    const Arrangement* a = FindArrangement(mode);
    const HDIB& left = pair.left;
    const HDIB& right = pair.right;
    if (!a || !left || zoom < 1 || pair.panorama || !ComposesInParts(mode) || (a->needsRight && !right) ||
        DibBitCount(left) != 24 || (right && DibBitCount(right) != 24))
        return ComposeView(pair, zoom, mode, context, compose);
    ViewComposition v;
    const int W = DibWidth(left);
    const int H = DibHeight(left);
    const SideCrop crop = OffsetsToCrop(W, H, pair.offsetX, pair.offsetY, false);
    v.sourceWidth = W;
    v.sourceHeight = H;
    v.alignedWidth = AlignedWidth(W, crop, false);
    v.alignedHeight = AlignedHeight(H, crop);
    // Plain names rather than a structured binding: lambdas below capture them.
    const std::pair<int, int> zoomed = ZoomedSize(zoom, W, H, mode);
    const int zoomedW = zoomed.first, zoomedH = zoomed.second;
    const bool resample = context.resample && !context.fastScale;

    // The whole display image's size, and the part of it asked for, kept inside it. The part starts on
    // an even column and row and keeps the whole's parity of height, so that the interlaced and
    // checkerboard pictures alternate as they do in the whole.
    int wholeW = 0, wholeH = 0;
    SideCrop displayCrop;
    if (a->view == ViewKind::Composed) {
        if (zoomedW < 1 || zoomedH < 1) return ComposeView(pair, zoom, mode, context, compose);
        displayCrop = DisplayCrop(pair, zoom, zoomedW, zoomedH);
        wholeW = zoomedW - displayCrop.leftSkipX - displayCrop.rightSkipX;
        wholeH = zoomedH - displayCrop.leftSkipY - displayCrop.rightSkipY;
    } else {
        wholeW = int(double(W - crop.leftSkipX - crop.rightSkipX) * zoomedW / W);
        wholeH = int(double(H - crop.leftSkipY - crop.rightSkipY) * zoomedH / H);
    }
    if (wholeW < 1 || wholeH < 1) return ComposeView(pair, zoom, mode, context, compose);
    x = std::clamp(x, 0, wholeW - 1) & ~1;
    y = std::clamp(y, 0, wholeH - 1) & ~1;
    width = std::clamp(width, 1, wholeW - x);
    height = std::clamp(height, 1, wholeH - y);
    if ((wholeH - y - height) % 2 != 0) height += height < wholeH - y ? 1 : -1;
    if (height < 1) return ComposeView(pair, zoom, mode, context, compose);
    v.partX = v.partRightX = x;
    v.partY = v.partRightY = y;
    v.wholeWidth = wholeW;
    v.wholeHeight = wholeH;

    if (a->view == ViewKind::Composed) {
        // Two more rows and columns each way where the whole has them: the interlaced pictures blend
        // a row with the next and treat the picture's last rows apart, so the part is cut from a
        // slightly larger one whose edges are either the whole's or outside the part.
        const int ex = std::max(0, x - 2), ey = std::max(0, y - 2);
        const int ew = std::min(wholeW, x + width + 2) - ex, eh = std::min(wholeH, y + height + 2) - ey;
        // Each side's part of its whole scaled image, from where its cut starts; rows from the top.
        // The Sharp LCD picture also reads the right image up to two columns left of its cut: each
        // side's part then carries two more columns each way (black beyond the image, as the whole
        // reads nothing there), and the composer cuts them off.
        const int pad = mode == StereoMode::SharpLcd ? 2 : 0;
        const auto sidePart = [&](const HDIB& image, const int originX, const int originY) {
            const int from = originX + ex - pad, to = originX + ex + ew + pad;
            const int first = std::max(from, 0), end = std::min(to, zoomedW);
            const int top = zoomedH - originY - wholeH + ey;
            if (pad == 0 || (first == from && end == to))
                return ImageScaleRegion(image, zoomedW, zoomedH, SideCrop{}, false, resample, from, top, to - from, eh);
            HDIB canvas = DibCreate(to - from, eh, 24);
            const HDIB part = end > first ? ImageScaleRegion(image, zoomedW, zoomedH, SideCrop{}, false, resample, first,
                                                             top, end - first, eh)
                                          : HDIB();
            if (!canvas || !part) return HDIB();
            for (int row = 0; row < eh; ++row)
                std::memcpy(DibRow(canvas, row) + 3 * size_t(first - from), DibRow(part, row), 3 * size_t(end - first));
            return canvas;
        };
        const HDIB l = sidePart(left, displayCrop.leftSkipX, displayCrop.leftSkipY);
        const HDIB r = sidePart(right, displayCrop.rightSkipX, displayCrop.rightSkipY);
        SideCrop padding;
        padding.leftSkipX = padding.rightSkipX = pad;
        const HDIB larger = l && r ? a->composer(l, r, padding, compose) : HDIB();
        if (larger) v.displayImage = ImageCropRect(larger, x - ex, y - ey, x - ex + width, y - ey + height);
        v.displayCrop = displayCrop;
    } else if (a->view == ViewKind::Single) {
        v.displayImage = ImageScaleRegion(left, zoomedW, zoomedH, crop, false, resample, x, y, width, height);
    } else {
        // A picture that the view scrolls the other way (the right one of some mirrored arrangements)
        // shows the mirror of the part asked; a mirrored or flipped half is the mirror of the part of
        // the plain half that lies opposite.
        const auto half = [&](const HDIB& image, bool rightOrigin, HalfOp op, bool scrollsBack, int32_t& px, int32_t& py) {
            int dx = x, dy = y;
            if (scrollsBack && MirroredScrollAxisX(mode)) dx = wholeW - x - width;
            if (scrollsBack && !MirroredScrollAxisX(mode)) dy = wholeH - y - height;
            px = dx;
            py = dy;
            const int ux = op == HalfOp::Mirror ? wholeW - dx - width : dx;
            const int uy = op == HalfOp::Flip ? wholeH - dy - height : dy;
            HDIB part = ImageScaleRegion(image, zoomedW, zoomedH, crop, rightOrigin, resample, ux, uy, width, height);
            return ApplyHalfOp(std::move(part), op, compose);
        };
        const bool backwards = mode == StereoMode::SideBySideMirrorRight || mode == StereoMode::SideBySideMirrorLeft ||
                               mode == StereoMode::OverUnderMirrorBottom || mode == StereoMode::OverUnderMirrorTop;
        v.displayLeft = half(left, false, a->viewLeft, false, v.partX, v.partY);
        v.displayRight = half(right, true, a->viewRight, backwards, v.partRightX, v.partRightY);
        if (a->iz3dView && v.displayLeft && v.displayRight) {
            // The two panels are worked out pixel by pixel from the two halves.
            HDIB front = Iz3dFront(v.displayLeft, v.displayRight, Iz3dTablesInstance());
            HDIB back = Iz3dBack(v.displayLeft, v.displayRight, Iz3dTablesInstance());
            v.displayLeft = std::move(front);
            v.displayRight = std::move(back);
        }
        if (a->view == ViewKind::Blend && v.displayLeft && v.displayRight)
            v.displayImage = ComposeBlend(v.displayLeft, v.displayRight, SideCrop{});
    }
    if (a->view != ViewKind::Beside && a->view != ViewKind::Stacked && a->view != ViewKind::Blend) {
        v.partRightX = v.partX;
        v.partRightY = v.partY;
    }
    SetTexts(pair, zoom, mode, context, v);
    // The texts speak of the whole display image, not of the part made.
    v.status[2] = FormatText(LoadResString(2596).c_str(), wholeW, wholeH, zoom);
    return v;
}

void RecomposeView(const ViewPair& pair, int zoom, StereoMode mode, const ViewContext& context,
                   ViewComposition& view, const ComposeContext& compose) {
    const Arrangement* a = FindArrangement(mode);
    if (!a || a->view != ViewKind::Composed || pair.panorama || !view.displayLeft || !view.displayRight) {
        view = ComposeView(pair, zoom, mode, context, compose);
        return;
    }
    const HDIB& left = pair.left;
    const int W = DibWidth(left);
    const int H = DibHeight(left);
    const SideCrop crop = OffsetsToCrop(W, H, pair.offsetX, pair.offsetY, false);
    view.alignedWidth = AlignedWidth(W, crop, false);
    view.alignedHeight = AlignedHeight(H, crop);
    view.displayCrop = DisplayCrop(pair, zoom, DibWidth(view.displayLeft), DibHeight(view.displayLeft));
    view.displayImage = a->composer(view.displayLeft, view.displayRight, view.displayCrop, compose);
    SetTexts(pair, zoom, mode, context, view);
}

}  // namespace orv
