/*
 * Pure geometry of the view: where the panes sit for an arrangement, how scroll positions map pane
 * pixels to image pixels, the navigator frame and the grid lines, with the packed decimal settings
 * of the grid and the scroll speed. Nothing here holds state; the caller passes sizes and
 * positions in and keeps what comes back.
 */
#include "app/view_layout.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "base/decimal.h"

namespace orv {

namespace {

// The remainder made non-negative, so -3 gives 1 just as 3 does.
int Mod2(int v) { return ((v % 2) + 2) % 2; }

// Where a pane of `size` goes in its half [start, start + half) of the view: centred (spacing 0), at the
// end that faces the other half (1, `m` from the middle) or at the outer edge (2, `m` from the edge).
int PlaceInHalf(int spacing, int start, int half, int size, int m, bool firstHalf) {
    switch (spacing) {
    case 1: return firstHalf ? start + half - m - size : start + m;
    case 2: return firstHalf ? start + m : start + half - m - size;
    default: return start + (half - size) / 2;
    }
}

}  // namespace

bool ShowsTwoPanes(StereoMode mode) {
    const int m = int(mode);
    return m < 10 || mode == StereoMode::HalfWidthSideBySide || mode == StereoMode::HalfHeightOverUnder;
}

// Pane 0 is the only or blended picture, panes 1 and 2 the two pictures; a pane the arrangement
// does not use stays all zero.
std::array<PaneRect, 3> LayoutPanes(StereoMode mode, int spacing, int W, int H, int m, const std::array<Extent, 3>& images) {
    std::array<PaneRect, 3> p{};
    const int mo = int(mode);
    // Each pane is its image cut to the room left for it, never below 0.
    const auto fit = [](int limit, int image) { return std::max(0, std::min(limit, image)); };
    if (mo < 5 || mode == StereoMode::HalfWidthSideBySide) {
        const int half = W / 2;
        for (int i = 1; i <= 2; ++i) {
            PaneRect& r = p[i];
            r.width = fit(half - 2 * m, images[i].width);
            r.height = fit(H - 2 * m, images[i].height);
            // Width 1000, margin 5, image 300 wide: the halves are 500, and centred panes start at
            // 100 and 600; spacing 1 puts them at 195 and 505, each 5 from the middle.
            r.x = PlaceInHalf(spacing, i == 1 ? 0 : half, half, r.width, m, i == 1);
            r.y = (H - r.height) / 2;
        }
    } else if (mo < 10 || mode == StereoMode::HalfHeightOverUnder) {
        const int half = H / 2;
        for (int i = 1; i <= 2; ++i) {
            PaneRect& r = p[i];
            r.width = fit(W - 2 * m, images[i].width);
            r.height = fit(half - 2 * m, images[i].height);
            r.x = (W - r.width) / 2;
            r.y = PlaceInHalf(spacing, i == 1 ? 0 : half, half, r.height, m, i == 1);
        }
    } else if (mode == StereoMode::AdjustmentView) {
        // The blend below, the two pictures above it; all three of the left picture's size.
        const int pw = fit(W / 2 - 2 * m, images[1].width), ph = fit(H / 2 - 2 * m, images[1].height);
        for (PaneRect& r : p) r.width = pw, r.height = ph;
        p[0].x = W / 2 - pw / 2 - m;
        switch (spacing) {
        case 1:
            p[0].y = H / 2 + m;
            p[1].x = W / 2 - m - pw, p[1].y = H / 2 - m - ph;
            p[2].x = W / 2 + m, p[2].y = H / 2 - m - ph;
            break;
        case 2:
            p[0].y = H - m - ph;
            p[1].x = m, p[1].y = m;
            p[2].x = W - m - pw, p[2].y = m;
            break;
        default:
            p[0].y = H / 2 + m + (H / 2 - 2 * m - ph) / 2;
            p[1].x = (W / 2 - 2 * m - pw) / 2 + m, p[1].y = (H / 2 - 2 * m - ph) / 2 + m;
            p[2].x = W / 2 + m + (W / 2 - 2 * m - pw) / 2, p[2].y = p[1].y;
        }
    } else {
        PaneRect& r = p[0];
        r.width = fit(W - 2 * m, images[0].width);
        r.height = fit(H - 2 * m, images[0].height);
        r.x = (W - r.width) / 2;
        r.y = (H - r.height) / 2;
    }
    return p;
}

int ScrollMax(int image, int pane) { return std::max(0, image - pane); }

int ScrollState(Extent image, Extent pane) {
    return (image.width > pane.width ? 1 : 0) + (image.height > pane.height ? 2 : 0);
}

int PaneSource(int image, int pane, int scroll, bool mirrored) {
    // A smaller image gets a negative source that centres it: image 100 in pane 300 gives -100.
    if (image <= pane) return (image - pane) / 2;
    scroll = std::clamp(scroll, 0, image - pane);
    // Mirrored, the scroll counts from the far end: image 1000, pane 300, scroll 100 gives 600.
    return mirrored ? image - scroll - pane : scroll;
}

bool MirroredScrollX(StereoMode mode) {
    return mode == StereoMode::SideBySideMirrorRight || mode == StereoMode::SideBySideMirrorLeft;
}

bool MirroredScrollY(StereoMode mode) {
    return mode == StereoMode::OverUnderMirrorBottom || mode == StereoMode::OverUnderMirrorTop;
}

void InterlacePhase(StereoMode mode, int screenX, int screenY, int imageHeight, int& x, int& y) {
    const int pc = Mod2(screenX);
    const int pr = Mod2(screenY) != Mod2(imageHeight) ? 1 : 0;
    switch (mode) {
    case StereoMode::RowInterlace:
        // The source moves one pixel so its parity matches the pane's screen position: screen row
        // 3 with image height 10 wants odd rows, so y 4 becomes 5.
        if (Mod2(y) != pr) ++y;
        break;
    case StereoMode::SharpLcd:
    case StereoMode::ColumnInterlace:
        if (Mod2(x) != pc) ++x;
        break;
    case StereoMode::DlpCheckerboard:
        if (Mod2(x + y) != Mod2(pc + pr)) ++x;
        break;
    default: break;
    }
}

int PaneToImage(int pane, int source, int zoom) {
    if (zoom < 1) return 0;
    // Rounds to the nearest image pixel: pane 10, source 5, zoom 200 gives (100 + 1500) / 200 = 8.
    return int((int64_t(zoom) / 2 + (int64_t(pane) + source) * 100) / zoom);
}

int HoverZone(int x, int y, int paneWidth, int paneHeight, int scrollState) {
    // Edge zones act only along an axis that does not scroll: the left and bottom tenths give 1,
    // the right and top tenths give 2.
    if (scrollState == 0 || scrollState == 2) {
        if (x < paneWidth / 10) return 1;
        if (x > 9 * paneWidth / 10) return 2;
    }
    if (scrollState == 0 || scrollState == 1) {
        if (y < paneHeight / 10) return 2;
        if (y > 9 * paneHeight / 10) return 1;
    }
    return 0;
}

PaneRect NavigatorFrame(Extent thumb, Extent image, Extent pane, int scrollX, int scrollY) {
    if (image.width < 1 || image.height < 1) return {};
    const auto scale = [](int64_t v, int num, int den) { return int(v * num / den); };
    // Thumb 100 wide, image 1000, pane 400, scroll 300: the frame starts 30 from the left and is
    // 40 wide.
    return {scale(scrollX, thumb.width, image.width), scale(scrollY, thumb.height, image.height),
            scale(std::min(pane.width, image.width), thumb.width, image.width),
            scale(std::min(pane.height, image.height), thumb.height, image.height)};
}

int NavigatorDragToScroll(int delta, int thumb, int image) {
    // The sign is reversed: dragging 10 over a 100-pixel thumb of a 1000-pixel image gives -100.
    return thumb < 1 ? 0 : int(-int64_t(delta) * image / thumb);
}

GridSettings GridFromSetting(const std::string& text) {
    const int v = ParseDecimal(text);
    if (text.empty() || v < 0) return {};
    GridSettings g;
    // Decimal digits pack the grid: 250121 is on (last digit 1), 12 columns (the next three
    // digits) and 25 rows; zero columns or rows become 10.
    g.on = v % 10 == 1;
    g.columns = v / 10 % 1000;
    g.rows = std::min(v / 10000, 999);
    if (g.columns < 1) g.columns = 10;
    if (g.rows < 1) g.rows = 10;
    return g;
}

std::string GridToSetting(const GridSettings& g) {
    return std::to_string((g.on ? 1 : 0) + 10 * g.columns + 10000 * g.rows);
}

std::vector<int> GridLines(int count, int size) {
    std::vector<int> lines;
    // Lines spaced evenly inside the size: three lines in 100 give 25, 50 and 75.
    for (int k = 1; k <= count; ++k) lines.push_back(int(int64_t(k) * size / (count + 1)));
    return lines;
}

ScrollSpeed ScrollSpeedFromSetting(const std::string& text) {
    const int v = ParseDecimal(text);
    if (text.empty() || v < 0) return {};
    // 2010 gives step 2 and delay 10; each part is held within 1..999.
    return {std::clamp(v / 1000, 1, 999), std::clamp(v % 1000, 1, 999)};
}

std::string ScrollSpeedToSetting(ScrollSpeed s) { return std::to_string(s.step * 1000 + s.delay); }

ScrollSpeed SpeedUp(ScrollSpeed s) {
    // Speeding up first lowers the delay to 4 with step 1, then grows the step: {1, 6} gives {1,
    // 5}, {1, 4} gives {2, 4}; SpeedDown walks back the same way.
    if (s.delay > 4) return {1, s.delay - 1};
    return {std::min(s.step + 1, 999), 4};
}

ScrollSpeed SpeedDown(ScrollSpeed s) {
    if (s.step > 1) return {s.step - 1, 4};
    return {1, std::min(s.delay + 1, 999)};
}

void AutoScrollTick(int& position, int& direction, int step, int max, bool panorama) {
    if (max < 1) return;
    if (panorama) {
        // A panorama wraps round: position 2, step 5 backward, max 100 gives 97.
        position = int(((int64_t(position) + int64_t(step) * direction) % max + max) % max);
        return;
    }
    position += step * direction;
    // Otherwise the scroll stops at either end and turns back.
    if (position <= 0) position = 0, direction = 1;
    if (position >= max) position = max, direction = -1;
}

int AlternationInterval(int tens) { return tens >= 10 && tens <= 600 ? tens : 10; }

}  // namespace orv
