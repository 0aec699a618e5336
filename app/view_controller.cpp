/*
 * Turns menu, key and wheel commands into changes of the display state, the document and its undo
 * history, and tells the window through ViewHost. OnCommand tries the arrangement table, the image
 * edits and the offset changes before its own switch, and hands anything left to Zoom, whose false
 * means the command is not this controller's. The free functions hold the arithmetic of zoom
 * steps, fits and centring, so it can be checked on its own. Each change of the images bumps
 * imagesVersion_, which views compare to find stale scaled images.
 */
#include "app/view_controller.h"

#include <algorithm>
#include <cstdint>

#include "app/image_edits.h"
#include "base/decimal.h"
#include "base/paths.h"
#include "base/strings.h"
#include "image/dib.h"

namespace orv {

namespace {

// The display images of a view at most this many pixels each (a 24-megapixel pair at 250 %).
constexpr int64_t kDisplayBudget = int64_t(150) << 20;
// The time armed for the settle timer after a zoom step made with resampling on.
constexpr int kSettleMilliseconds = 300;

// Command ids that OnCommand and Zoom test by name; the zoom presets 2024..2027 and the
// arrangement, offset and edit ids are tested by value elsewhere.
enum : int {
    kZoomNormal = 2002, kFitWindow = 2003, kZoomIn = 2004, kZoomOut = 2005, kSwap = 2012, kNavigator = 2028,
    kCursor = 2030, kPanorama = 2035, kFitHeight = 2174, kFitHeightAgain = 2185, kFitWidth = 2186,
    kFitWidthAgain = 2187, kSpacing = 2210, kResample = 2213, kFullScreen = 2018, kEscape = 2052,
    kDualLeft = 2083, kDualRight = 2084, kOtherScreen = 2259, kUndo = 2031, kRedo = 2032, kClearHistoryAsk = 2038,
    kClearHistory = 2039, kClearSettings = 2075, kQuit = 2053, kSave = 2001, kHome = 2033,
};

}  // namespace

// The Shift variants ignore `step` and move one pixel, so Handles can test membership with a step
// of 1.
std::optional<std::pair<int, int>> OffsetChange(int id, int step) {
    switch (id) {
    case 2013: return std::pair{0, -step};
    case 2014: return std::pair{0, step};
    case 2015: return std::pair{step, 0};
    case 2016: return std::pair{-step, 0};
    case 2079: return std::pair{0, -1};
    case 2080: return std::pair{0, 1};
    case 2081: return std::pair{1, 0};
    case 2082: return std::pair{-1, 0};
    default: return std::nullopt;
    }
}

int AdjustStepFromSetting(const std::string& text) {
    // Empty text gives 4 without parsing; a parsed value below 1, such as "0", also gives 4.
    const int step = text.empty() ? 4 : ParseDecimal(text);
    return step < 1 ? 4 : step;
}

std::optional<Arrangement> ArrangementForCommand(int id, const Arrangement& current) {
    static const struct {
        int id;
        StereoMode mode;
    } kTable[] = {
        {2010, StereoMode::SideBySide},          {2110, StereoMode::SideBySideMirrorRight},
        {2111, StereoMode::SideBySideMirrorLeft}, {2114, StereoMode::SideBySideMirrorBoth},
        {2103, StereoMode::Iz3d},                {2011, StereoMode::OverUnder},
        {2112, StereoMode::OverUnderMirrorBottom}, {2113, StereoMode::OverUnderMirrorTop},
        {2115, StereoMode::OverUnderMirrorBoth},  {2006, StereoMode::AdjustmentView},
        {2270, StereoMode::HalfWidthSideBySide},  {2271, StereoMode::HalfHeightOverUnder},
        {2007, StereoMode::RowInterlace},        {2008, StereoMode::GreyAnaglyph},
        {2009, StereoMode::ColourAnaglyph},      {2191, StereoMode::SharpLcd},
        {2245, StereoMode::DlpCheckerboard},     {2190, StereoMode::LeftOnly},
        {2189, StereoMode::RightOnly},           {2230, StereoMode::Alternate},
        {2244, StereoMode::ColumnInterlace},
    };
    // The command starts from the current arrangement, so picking a mode keeps the sub-types
    // chosen before: 2008 after 2171 still shows grey pair 2.
    Arrangement a = current;
    // The grey and colour sub-type commands select their anaglyph mode and take the sub-type from
    // their distance to the first id: 2171 gives grey pair 2, 1524 colour kind 3.
    if (id >= 2169 && id <= 2172) {
        a.mode = StereoMode::GreyAnaglyph;
        a.greyPair = id - 2169;
        return a;
    }
    if (id >= 1521 && id <= 1527) {
        a.mode = StereoMode::ColourAnaglyph;
        a.colourKind = id - 1521;
        return a;
    }
    for (const auto& row : kTable)
        if (row.id == id) {
            a.mode = row.mode;
            return a;
        }
    return std::nullopt;
}

int ZoomIn(int zoom) {
    int z = int(int64_t(zoom) * 110 / 100);
    // Truncation would stall small zooms: 9 x 110 / 100 is 9, so one is added to give 10.
    if (z < 10) ++z;
    // 83 gives 91 and snaps to 100, so stepping in from below lands on 100 exactly.
    return z >= 91 && z <= 109 ? 100 : z;
}

int ZoomOut(int zoom) {
    // 100 gives 90, which is not snapped, 110 gives 100, and 1 would give 0, held at 1.
    const int z = std::max(1, int(int64_t(zoom) * 100 / 110));
    return z >= 91 && z <= 109 ? 100 : z;
}

std::optional<int> FitZoom(int fitMode, StereoMode mode, int clientW, int clientH, int margin, int w, int h) {
    if (w < 1 || h < 1 || clientW < 2 * margin + 10 || clientH < 2 * margin + 10) return std::nullopt;
    // The area of one pane as the view lays it out: a half less its two margins where the arrangement
    // shows two pictures across or one above the other, so that a fitted picture needs no scroll bar.
    const int m = int(mode);
    // An arrangement numbered 10 counts as both, so its pane gets a quarter of the area.
    const bool halfWidth = m < 5 || m == 10 || mode == StereoMode::HalfWidthSideBySide;
    const bool halfHeight = (m >= 5 && m <= 10) || mode == StereoMode::HalfHeightOverUnder;
    const int64_t aw = (halfWidth ? clientW / 2 : clientW) - 2 * margin;
    const int64_t ah = (halfHeight ? clientH / 2 : clientH) - 2 * margin;
    if (aw < 1 || ah < 1) return std::nullopt;
    int64_t zoom = 0;
    // In the window fit the width limits when the image is relatively wider than the area: area
    // 400 x 300, image 800 x 400 gives 300 x 800 / 400 = 600 > 400, so zoom 400 x 100 / 800 = 50.
    // Otherwise the height limits and the zoom goes through the width that height allows: image
    // 400 x 600 gives (300 x 400 / 600) x 100 / 400 = 50.
    if (fitMode == 1) zoom = ah * w / aw > h ? aw * 100 / w : (ah * w / h) * 100 / w;
    else if (fitMode == 2) zoom = (ah * w / h) * 100 / w;
    else if (fitMode == 3) zoom = (aw * h / w) * 100 / h;
    else return std::nullopt;
    // A tiny image in a large area can give a zoom beyond int, and a huge image a zoom of 0,
    // raised to 1.
    return int(std::clamp<int64_t>(zoom, 1, INT32_MAX));
}

int KeepCentred(int position, int paneSize, int newZoom, int oldZoom) {
    if (oldZoom < 1) return position;
    // The picture point at the pane's centre scales with the zoom ratio: position 100, pane 200,
    // zoom 100 to 200 gives (100 + 100) x 2 - 100 = 300. Results below 0 are held at 0.
    const int64_t p = (int64_t(position) + paneSize / 2) * newZoom / oldZoom - paneSize / 2;
    return int(std::clamp<int64_t>(p, 0, INT32_MAX));
}

bool ZoomShowable(int zoom, int w, int h) {
    // A 6000 x 4000 image at 250 % is 15000 x 10000, and its 150 million pixels stay within the
    // budget.
    const int64_t zw = int64_t(w) * zoom / 100, zh = int64_t(h) * zoom / 100;
    return zoom >= 1 && zw <= kDibMaxSide && zh <= kDibMaxSide && zw * zh <= kDisplayBudget;
}

bool ViewController::Handles(int id) {
    static const int kOwn[] = {kZoomNormal, kFitWindow, kZoomIn,    kZoomOut,  kSwap,     kNavigator, kCursor,
                               kPanorama,   kFitHeight, kFitWidth,  kSpacing,  kResample, 2024,       2025,
                               2026,        2027,       kFullScreen, kEscape,  kDualLeft, kDualRight, kOtherScreen,
                               kUndo,       kRedo,      kClearHistoryAsk, kClearHistory, kClearSettings, kQuit,
                               kFitHeightAgain, kFitWidthAgain};
    // An arrangement command is recognised through the table with a default arrangement; only
    // has_value matters here.
    return ArrangementForCommand(id, Arrangement()).has_value() || IsImageEdit(id) || OffsetChange(id, 1) ||
           id == kHome ||
           std::find(std::begin(kOwn), std::end(kOwn), id) != std::end(kOwn);
}

bool ViewController::OnCommand(int id) {
    // Arrangement, offset, home and swap need a pair with a left image; without one they still
    // return true, so the command counts as handled and does nothing.
    const bool pair = doc_.IsPair() && doc_.left.image;
    if (const std::optional<Arrangement> a = ArrangementForCommand(id, state_.arrangement)) {
        if (!pair) return true;  // nothing to arrange in single-image mode or with a side empty
        state_.arrangement = *a;
        Refit();
        return true;
    }
    if (IsImageEdit(id)) return Edit(id);
    // The offsets move the right image against the left one; they are no undo step of their own (the
    // next edit keeps them with its step).
    if (const auto change = OffsetChange(id, state_.adjustStep)) {
        if (!pair) return true;
        doc_.alignment.offsetX += change->first;
        doc_.alignment.offsetY += change->second;
        host_.Recompose(true);
        return true;
    }
    switch (id) {
    case kHome:
        if (!pair) return true;
        doc_.alignment.offsetX = doc_.alignment.offsetY = 0;
        host_.Recompose(true);
        return true;
    case kSwap:
        if (!pair) return true;
        doc_.Swap();
        history_.Swap();
        // The images changed places, so scaled images made in the old order are stale.
        ++imagesVersion_;
        host_.Recompose(true);
        return true;
    case kUndo:
    case kRedo: {
        // A step may go back to one image or to a pair; the window's menus then follow through
        // PresentationChanged.
        const bool wasPair = doc_.IsPair();
        ViewValues v = CurrentViewValues();
        if (!(id == kUndo ? history_.Undo(doc_, v) : history_.Redo(doc_, v))) return true;
        modified_ = true;
        ++imagesVersion_;
        // fitMode is left as it is, so the restored zoom stands until the next fit command.
        state_.scrollX = v.scrollX;
        state_.scrollY = v.scrollY;
        state_.zoom = v.zoom;
        if (doc_.IsPair() != wasPair) host_.PresentationChanged();
        host_.Recompose(true);
        return true;
    }
    case kClearHistoryAsk:
        if (host_.Ask(LoadResString(2410), LoadResString(2689), false) == ViewHost::Answer::Yes) history_.Clear();
        return true;
    case kClearHistory: history_.Clear(); return true;
    case kClearSettings:
        // Both questions must be answered Yes; a No to either leaves the flag unset and the window
        // open.
        if (host_.Ask(LoadResString(2770), LoadResString(2515), false) == ViewHost::Answer::Yes &&
            host_.Ask(LoadResString(2771), LoadResString(2515), false) == ViewHost::Answer::Yes) {
            clearSettings_ = true;
            host_.CloseWindow();
        }
        return true;
    case kQuit: host_.CloseWindow(); return true;
    case kPanorama:
        state_.panorama = !state_.panorama;
        host_.Recompose(true);
        return true;
    case kCursor: state_.cursorHidden = !state_.cursorHidden; return true;
    case kEscape:
        // Escape only leaves full screen; in the window it does nothing.
        if (!state_.fullScreen) return true;
        [[fallthrough]];
    case kDualLeft:
    case kDualRight:
    case kFullScreen:
    case kOtherScreen:
        // The screens used are chosen only on entering full screen; leaving keeps the values it
        // was entered with.
        if (!state_.fullScreen) {
            state_.dualReference = id == kDualLeft ? 1 : id == kDualRight ? 2 : 0;
            state_.otherScreen = id == kOtherScreen;
        }
        // The cursor hides with the full screen and comes back with the window.
        state_.fullScreen = !state_.fullScreen;
        state_.cursorHidden = state_.fullScreen;
        host_.ShowFullScreen(state_.fullScreen);
        // The client area changes size, so a fit in force is computed again.
        Refit();
        return true;
    case kNavigator: state_.navigatorShown = !state_.navigatorShown; return true;
    case kResample:
        state_.resample = !state_.resample;
        host_.StoreSetting("nZResample", state_.resample ? "1" : "0");
        return true;
    case kSpacing:
        // Cycles 0, 1, 2, 0 and stores the new value at once.
        state_.spacing = (state_.spacing + 1) % 3;
        host_.StoreSetting("nWcent", std::to_string(state_.spacing));
        host_.Recompose(true);
        return true;
    // Zoom returns false for any id it does not know, which makes OnCommand false.
    default: return Zoom(id);
    }
}

// The picture again: fitted anew when a fit is in force (the arrangement or the image size changed).
void ViewController::Refit() {
    if (state_.fitMode) Zoom(state_.fitMode == 1 ? kFitWindow : state_.fitMode == 2 ? kFitHeight : kFitWidth);
    else host_.Recompose(true);
}

ViewValues ViewController::CurrentViewValues() const { return {state_.scrollX, state_.scrollY, state_.zoom}; }

bool ViewController::Edit(int id) {
    if (!doc_.left.image) return true;
    // Only an edit that RunImageEdit reports done marks the document changed and refits; without
    // an image the command is taken and does nothing.
    if (RunImageEdit(id, doc_, history_, CurrentViewValues())) {
        modified_ = true;
        ++imagesVersion_;
        Refit();
    }
    return true;
}

void ViewController::ReplaceImages(HDIB left, HDIB right, int offsetX, int offsetY) {
    // Push records the images with the old offsets before they are overwritten; setting the
    // offsets first would store the new ones in the undo step.
    history_.Push(doc_, CurrentViewValues(), std::move(left), std::move(right));
    doc_.alignment.offsetX = offsetX;
    doc_.alignment.offsetY = offsetY;
    modified_ = true;
    ++imagesVersion_;
    Refit();
}

bool ViewController::MayClose() {
    if (!modified_) return true;
    const std::string name = FileName(doc_.left.source.path);
    switch (host_.Ask(FormatText(LoadResString(2638).c_str(), name.c_str()), "Orvelle", true)) {
    // Staying open also withdraws a request to clear the settings, so that request does not
    // outlive this close.
    case ViewHost::Answer::Cancel: clearSettings_ = false; return false;
    case ViewHost::Answer::No: return true;
    case ViewHost::Answer::Yes:
        // The changes are kept only if they were written: a cancelled or failed save keeps the window.
        if (host_.SavePicture()) return true;
        clearSettings_ = false;
        return false;
    }
    return false;
}

void ViewController::DocumentReplaced() {
    history_.Clear();
    modified_ = false;
    ++imagesVersion_;
}

bool ViewController::Enabled(int id) const {
    if (!Handles(id)) return false;
    const bool image = bool(doc_.left.image);
    if (id == kUndo) return history_.CanUndo();
    if (id == kRedo) return history_.CanRedo();
    if (OffsetChange(id, 1) || id == kHome) return doc_.IsPair();
    if (IsImageEdit(id)) {
        // These three edits need a pair; the other edits need only an image.
        const bool rightOnly = id == 2219 || id == 2253 || id == 2258;
        return image && (doc_.IsPair() || !rightOnly);
    }
    return true;
}

bool ViewController::Zoom(int id) {
    int zoom = state_.zoom;
    const int w = DibWidth(doc_.left.image), h = DibHeight(doc_.left.image);
    // fitMode is set inside the lambda, so a fit command puts the fit in force even when FitZoom
    // gives nothing or there is no image.
    const auto fit = [&](int mode) {
        state_.fitMode = mode;
        return FitZoom(mode, state_.arrangement.mode, host_.ClientWidth(), host_.ClientHeight(), state_.margin, w, h);
    };
    std::optional<int> wanted;
    switch (id) {
    case kZoomIn: wanted = ZoomIn(zoom); break;
    case kZoomOut: wanted = ZoomOut(zoom); break;
    case kZoomNormal: wanted = 100; break;
    case 2024: wanted = 50; break;
    case 2025: wanted = 75; break;
    case 2026: wanted = 150; break;
    case 2027: wanted = 200; break;
    case kFitWindow: wanted = fit(1); break;
    case kFitHeight:
    case kFitHeightAgain: wanted = fit(2); break;
    case kFitWidth:
    case kFitWidthAgain: wanted = fit(3); break;
    default: return false;
    }
    const bool fits = id == kFitWindow || id == kFitHeight || id == kFitHeightAgain || id == kFitWidth ||
                      id == kFitWidthAgain;
    if (!fits) state_.fitMode = 0;
    if (!doc_.left.image || !wanted) return true;
    // A zoom whose display images could not be made is refused: the picture stays as it is.
    if (!ZoomShowable(*wanted, w, h)) return true;
    SetZoom(*wanted);
    const bool step = id == kZoomIn || id == kZoomOut;
    // With resampling on, a step renders quickly and counts itself, so OnSettleTick can tell
    // whether more steps followed.
    if (step && state_.resample) {
        // Steps show the nearest pixel; the picture is re-rendered smoothly once they stop.
        ++settleCount_;
        host_.ArmSettleTimer(kSettleMilliseconds);
        host_.Recompose(false);
    } else {
        host_.Recompose(true);
    }
    return true;
}

void ViewController::SetZoom(int zoom) {
    // Scrolling follows pane 1 for arrangements numbered below 20 and the single pane 0 otherwise.
    const int pane = int(state_.arrangement.mode) >= 20 ? 0 : 1;
    // KeepCentred needs the old zoom, so state_.zoom is replaced last.
    state_.scrollX = KeepCentred(state_.scrollX, host_.PaneSize(pane, true), zoom, state_.zoom);
    state_.scrollY = KeepCentred(state_.scrollY, host_.PaneSize(pane, false), zoom, state_.zoom);
    state_.zoom = zoom;
}

void ViewController::OnSettleTick() {
    // A tick that finds new steps only records them; the first tick that finds none since the one
    // before re-renders at full quality and stops the timer.
    if (settleCount_ != settleSeen_) {
        settleSeen_ = settleCount_;
        return;
    }
    settleCount_ = settleSeen_ = 0;
    host_.StopSettleTimer();
    host_.Recompose(true);
}

bool ViewController::Checkable(int id) {
    // The grey and colour sub-types, panorama and resampling carry check marks; the arrangement
    // modes themselves do not.
    return (id >= 2169 && id <= 2172) || (id >= 1521 && id <= 1527) || id == kPanorama || id == kResample;
}

bool ViewController::Checked(int id) const {
    if (id >= 2169 && id <= 2172) return state_.arrangement.greyPair == id - 2169;
    if (id >= 1521 && id <= 1527) return state_.arrangement.colourKind == id - 1521;
    if (id == kPanorama) return state_.panorama;
    if (id == kResample) return state_.resample;
    return false;
}

}  // namespace orv
