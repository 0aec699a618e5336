// The geometry of the view: where the image panes go for each arrangement and spacing, how far they
// scroll, which part of a display image a pane shows (centred, mirrored, kept in step with the screen's
// rows and columns for the interlaced arrangements), where the mouse is on the picture, the hover zones
// that step through a folder, the navigator's frame, the grid, and the automatic scrolling's speed.
// All of it is arithmetic, so it is tested without a display.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "stereo/stereo_mode.h"

namespace orv {

struct PaneRect {
    int x = 0, y = 0, width = 0, height = 0;
    bool Shown() const { return width > 0 && height > 0; }
    bool operator==(const PaneRect&) const = default;
};

struct Extent {
    int width = 0, height = 0;
};

// The arrangements whose two pictures the view places itself (panes 1 and 2, showing the left and the
// right display image); the others show one composed picture in pane 0 (the adjustment view shows all three).
bool ShowsTwoPanes(StereoMode mode);

// Panes 0, 1 and 2 in a view of W x H with margin m and spacing 0 (centred in their halves), 1 (meeting
// in the middle) or 2 (pushed to the edges). `images` are the sizes of display images 0, 1 and 2; a pane
// is never larger than its image, so a small picture sits centred in its half.
std::array<PaneRect, 3> LayoutPanes(StereoMode mode, int spacing, int W, int H, int m, const std::array<Extent, 3>& images);

// How far a picture of `image` pixels scrolls in a pane of `pane` pixels, and the scroll state: 0 it
// fits, 1 it is wider only, 2 taller only, 3 both.
int ScrollMax(int image, int pane);
int ScrollState(Extent image, Extent pane);

// The first pixel of the picture a pane shows along one axis: the scroll position when the picture is
// larger than the pane, else a negative offset that centres it. A mirrored pane scrolls the other way.
int PaneSource(int image, int pane, int scroll, bool mirrored);

// Whether pane 2 of the arrangement scrolls against pane 1, horizontally or vertically.
bool MirroredScrollX(StereoMode mode);
bool MirroredScrollY(StereoMode mode);

// Keeps the interlaced arrangements in step with the physical screen: the pane's top-left corner is at
// (screenX, screenY) and display image 0 has `imageHeight` rows; the source offsets x and y of the
// picture move by one where the phase would otherwise put the left image on the right eye's rows.
void InterlacePhase(StereoMode mode, int screenX, int screenY, int imageHeight, int& x, int& y);

// The picture's pixel under pane position `pane` (source offset `source`) at `zoom` per cent, rounded.
int PaneToImage(int pane, int source, int zoom);

// 0 none, 1 the previous image, 2 the next one: the left and bottom tenths step back, the right and top
// tenths step on, each only along an axis in which the picture does not scroll.
int HoverZone(int x, int y, int paneWidth, int paneHeight, int scrollState);

// The navigator's frame of the visible part over a thumbnail of thumb pixels of a picture of `image`
// pixels, shown in a pane of `pane` pixels from scroll position `scroll`.
PaneRect NavigatorFrame(Extent thumb, Extent image, Extent pane, int scrollX, int scrollY);
// A drag of `delta` thumbnail pixels moves the scroll position by this many picture pixels.
int NavigatorDragToScroll(int delta, int thumb, int image);

// The grid over the panes ("Glid" = on + 10 x columns + 10000 x rows).
struct GridSettings {
    bool on = false;
    int rows = 10, columns = 10;
    bool operator==(const GridSettings&) const = default;
};
GridSettings GridFromSetting(const std::string& text);
std::string GridToSetting(const GridSettings& grid);
// The grid's lines across `size` pixels for `count` rows or columns: k x size / (count + 1), k = 1..count.
std::vector<int> GridLines(int count, int size);

// The automatic scrolling's speed: `step` pixels every delay x delay milliseconds ("nScSpeed" =
// step x 1000 + delay, default 4004). Both stay within 1..999, so a stored value cannot stop the
// motion or stall it.
struct ScrollSpeed {
    int step = 4, delay = 4;
    bool operator==(const ScrollSpeed&) const = default;
};
ScrollSpeed ScrollSpeedFromSetting(const std::string& text);
std::string ScrollSpeedToSetting(ScrollSpeed speed);
ScrollSpeed SpeedUp(ScrollSpeed speed);
ScrollSpeed SpeedDown(ScrollSpeed speed);
// One tick of the automatic scrolling along an axis with `max` positions: the picture travels back and
// forth between 0 and max, or wraps around in a panorama.
void AutoScrollTick(int& position, int& direction, int step, int max, bool panorama);

// The alternation interval in tens of milliseconds ("nAniint"): 10..600, anything else gives 10.
int AlternationInterval(int tens);

}  // namespace orv
