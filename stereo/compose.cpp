#include "stereo/compose.h"

#include <algorithm>
#include <array>

#include "image/scale.h"
#include "platform/strings.h"
#include "stereo/layout.h"

namespace orv {

namespace {

using PairComposer = HDIB (*)(const HDIB& left, const HDIB& right, const SideCrop& crop);
using Finisher = HDIB (*)(const HDIB& composed);

// How the view shows a mode: two scaled halves it places itself (beside or stacked), one image
// composed from the two scaled images, or the left image alone.
enum class ViewKind { Beside, Stacked, Composed, Single };

// One row per arrangement; both entry points walk this table.
struct Arrangement {
    StereoMode mode;
    PairComposer output;    // full resolution
    Finisher finish;        // applied to the composed output, or none
    ViewKind view;
    PairComposer composer;  // the view's composer for ViewKind::Composed
    bool needsRight;
    bool panoramaAllowed;
};

HDIB LeftCut(const HDIB& l, const HDIB& r, const SideCrop& c) { return ComposeSingle(l, r, c, SingleSide::Left); }
HDIB RightCut(const HDIB& l, const HDIB& r, const SideCrop& c) { return ComposeSingle(l, r, c, SingleSide::Right); }
HDIB WholeLeft(const HDIB& l, const HDIB&, const SideCrop&) { return CopyImage(l); }

constexpr std::array kArrangements = {
    Arrangement{StereoMode::SideBySide, ComposeSideBySide, nullptr, ViewKind::Beside, nullptr, true, true},
    Arrangement{StereoMode::OverUnder, ComposeOverUnder, nullptr, ViewKind::Stacked, nullptr, true, true},
    Arrangement{StereoMode::SingleImage, WholeLeft, nullptr, ViewKind::Single, nullptr, false, true},
    Arrangement{StereoMode::LeftOnly, LeftCut, nullptr, ViewKind::Composed, LeftCut, true, true},
    Arrangement{StereoMode::RightOnly, RightCut, nullptr, ViewKind::Composed, RightCut, true, true},
    Arrangement{StereoMode::Alternate, LeftCut, nullptr, ViewKind::Composed, LeftCut, true, true},
};

const Arrangement* FindArrangement(StereoMode mode) {
    for (const auto& a : kArrangements)
        if (a.mode == mode) return &a;
    return nullptr;
}

int Negated(int value) { return value == INT32_MIN ? INT32_MAX : -value; }

int Scaled(int zoom, int value, int divisor) { return int(int64_t(zoom) * value / divisor); }

void SetTexts(const StereoPair& pair, int zoom, StereoMode mode, const ViewContext& ctx, ViewComposition& v) {
    const PairSide& l = pair.Left();
    const PairSide& r = pair.Right();
    const int position = ctx.listPosition + 1;
    if (mode == StereoMode::SingleImage) {
        v.title = FormatText(LoadResString(2694).c_str(), l.title.c_str(), DibWidth(l.image), DibHeight(l.image),
                             position, ctx.listLength);
        v.status[0].clear();
        v.status[1].clear();
    } else {
        v.title = FormatText(LoadResString(2592).c_str(), l.title.c_str(), DibWidth(l.image), DibHeight(l.image),
                             r.title.c_str(), DibWidth(r.image), DibHeight(r.image), position, ctx.listLength);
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
SideCrop DisplayCrop(const StereoPair& pair, int zoom, int zoomedWidth, int zoomedHeight) {
    return OffsetsToCrop(zoomedWidth, zoomedHeight, Scaled(zoom, pair.offsetX, 100), Scaled(zoom, pair.offsetY, 100),
                         false);
}

}  // namespace

bool ArrangementAvailable(StereoMode mode) { return FindArrangement(mode) != nullptr; }

HDIB ComposeOutput(const HDIB& left, const HDIB& right, StereoMode mode, int offsetX, int offsetY, bool panorama) {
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
        composed = a->output(wrappedLeft, wrappedRight, SideCrop{});
    } else {
        composed = a->output(left, right, crop);
    }
    if (composed && a->finish) {
        if (HDIB finished = a->finish(composed)) return finished;
    }
    return composed;
}

ViewComposition ComposeView(const StereoPair& pair, int zoom, StereoMode mode, const ViewContext& context) {
    ViewComposition v;
    const HDIB& left = pair.Left().image;
    const HDIB& right = pair.Right().image;
    const Arrangement* a = FindArrangement(mode);
    if (!left || zoom < 1) return v;
    const int W = DibWidth(left);
    const int H = DibHeight(left);
    const SideCrop crop = OffsetsToCrop(W, H, pair.offsetX, pair.offsetY, pair.panorama);
    v.sourceWidth = W;
    v.sourceHeight = H;
    v.alignedWidth = AlignedWidth(W, crop, pair.panorama);
    v.alignedHeight = AlignedHeight(H, crop);
    int zoomedW = Scaled(zoom, W, 100);
    int zoomedH = Scaled(zoom, H, 100);
    if (mode == StereoMode::HalfWidthSideBySide) zoomedW = Scaled(zoom, W, 200);
    if (mode == StereoMode::HalfHeightOverUnder) zoomedH = Scaled(zoom, H, 200);

    // Resampling only once the view has settled; nearest pixel while the user zooms.
    const bool resample = pair.resample && !pair.fastScale;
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
        v.displayImage = a->composer(v.displayLeft, v.displayRight, v.displayCrop);
    } else if (a) {
        v.displayLeft = scaled(left, crop, false, zoomedW, zoomedH);
        v.displayRight = scaled(right, crop, true, zoomedW, zoomedH);
    }
    SetTexts(pair, zoom, mode, context, v);
    return v;
}

void RecomposeView(const StereoPair& pair, int zoom, StereoMode mode, const ViewContext& context,
                   ViewComposition& view) {
    const Arrangement* a = FindArrangement(mode);
    if (!a || a->view != ViewKind::Composed || pair.panorama || !view.displayLeft || !view.displayRight) {
        view = ComposeView(pair, zoom, mode, context);
        return;
    }
    const HDIB& left = pair.Left().image;
    const int W = DibWidth(left);
    const int H = DibHeight(left);
    const SideCrop crop = OffsetsToCrop(W, H, pair.offsetX, pair.offsetY, false);
    view.alignedWidth = AlignedWidth(W, crop, false);
    view.alignedHeight = AlignedHeight(H, crop);
    view.displayCrop = DisplayCrop(pair, zoom, DibWidth(view.displayLeft), DibHeight(view.displayLeft));
    view.displayImage = a->composer(view.displayLeft, view.displayRight, view.displayCrop);
    SetTexts(pair, zoom, mode, context, view);
}

}  // namespace orv
