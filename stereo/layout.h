// Arrangements of the pair that are not anaglyphs. Each pair composer takes the two images and the
// crop and returns a new 24-bit image, or an empty one when an input is missing or not 24-bit, the
// right image is smaller than the left, the cut is empty, or the result would be wider or taller
// than 65535 pixels.
#pragma once

#include <cstdint>

#include "image/dib.h"
#include "image/side_crop.h"

namespace orv {

struct WarpSettings;

// 2W' x H': the cut left image, then the cut right image.
HDIB ComposeSideBySide(const HDIB& left, const HDIB& right, const SideCrop& crop);
// W' x 2H': the cut left image above the cut right image.
HDIB ComposeOverUnder(const HDIB& left, const HDIB& right, const SideCrop& crop);
// W' x H': side by side (over/under) resized to one image's size by area averaging.
HDIB ComposeHalfSideBySide(const HDIB& left, const HDIB& right, const SideCrop& crop);
HDIB ComposeHalfOverUnder(const HDIB& left, const HDIB& right, const SideCrop& crop);
// 3W' x H': left, right, left, for parallel and crossed free viewing.
HDIB ComposeLeftRightLeft(const HDIB& left, const HDIB& right, const SideCrop& crop);
// W' x H': rows (columns) alternate between the images, each a two-row (two-column) average.
HDIB ComposeRowInterlace(const HDIB& left, const HDIB& right, const SideCrop& crop);
HDIB ComposeColumnInterlace(const HDIB& left, const HDIB& right, const SideCrop& crop);
// W' x H': sub-pixel column interleave for 3D LCD panels.
HDIB ComposeSharpLcd(const HDIB& left, const HDIB& right, const SideCrop& crop);
// W' x H': checkerboard for 3D DLP televisions.
HDIB ComposeDlpCheckerboard(const HDIB& left, const HDIB& right, const SideCrop& crop);

enum class SingleSide { Left = 0, Right = 1 };
// W' x H': one cut image.
HDIB ComposeSingle(const HDIB& left, const HDIB& right, const SideCrop& crop, SingleSide side);
// W' x H': the two cut images at half strength each, (L >> 1) + (R >> 1).
HDIB ComposeBlend(const HDIB& left, const HDIB& right, const SideCrop& crop);

// One image: a copy, mirrored left to right, or turned upside down (rows reversed).
HDIB CopyImage(const HDIB& image);
HDIB MirrorImage(const HDIB& image);
HDIB FlipImage(const HDIB& image);

// Finishing steps on a composed image, whose halves are Wc/2 and Hc/2 rounded down.
HDIB MirrorRightHalf(const HDIB& composed);
HDIB MirrorLeftHalf(const HDIB& composed);
HDIB MirrorBothHalves(const HDIB& composed);
HDIB FlipLowerHalf(const HDIB& composed);
HDIB FlipUpperHalf(const HDIB& composed);
HDIB FlipBothHalves(const HDIB& composed);

// The two panel images of an iZ3D monitor. The tables are built by the program itself: between the
// entries it knows, each channel is interpolated smoothly in row and column within each half.
struct Iz3dTables;
// The tables, built once and shared (never null once built; building cannot fail).
const Iz3dTables& Iz3dTablesInstance();
// Front and back panels of a left and a right image of equal size.
HDIB Iz3dFront(const HDIB& left, const HDIB& right, const Iz3dTables& tables);
HDIB Iz3dBack(const HDIB& left, const HDIB& right, const Iz3dTables& tables);
// A composed side-by-side image whose left half becomes the front panel and right half the back one.
HDIB Iz3dHalves(const HDIB& composed, const Iz3dTables& tables);
// Single entries, for checks: `Iz3dBytes` and `Iz3dLinear` at row 0..255, column 0..511 and channel
// 0..2 (blue, green, red); `Iz3dOutput` at 0..32640.
uint8_t Iz3dBytesAt(const Iz3dTables& tables, int row, int column, int channel);
uint16_t Iz3dLinearAt(const Iz3dTables& tables, int row, int column, int channel);
uint8_t Iz3dOutputAt(const Iz3dTables& tables, int index);

// The Holoblade view's tilt of one display half by `angle` tenths of a degree about its horizontal
// centre line, fading into `background` (0xRRGGBB) at the picture's edges; the wallpaper of
// `warp` fills the rest when there is one.
HDIB HolobladeTilt(const HDIB& image, int angle, uint32_t background, const WarpSettings& warp);

// Images for hand-held viewers, made from a side-by-side image.
HDIB ComposeMy3dViewer(const HDIB& sideBySide);        // 960 x 640
HDIB Compose3dShotPane(const HDIB& sideBySide);        // 3052 x 860
HDIB Compose3dShotSheet(const HDIB& first, const HDIB& second);  // 3600 x 2400
// The part of the left half of a side-by-side image of width x height that the 3DShot pane takes,
// [left, right) x [top, bottom) counted from the top-left corner; the right half's part is the same
// moved right by width / 2.
struct ViewerCut {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const ViewerCut&) const = default;
};
ViewerCut Shot3dPaneCut(int width, int height);
// A canvas of width x height, black or white with a one-pixel black outline, with two images copied
// on it unscaled at their top-left corners (x from the left, y from the top), cut at the edges.
HDIB PlaceTwoImages(int width, int height, bool framedWhite, const HDIB& first, int x1, int y1, const HDIB& second,
                    int x2, int y2);

}  // namespace orv
