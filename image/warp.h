// Warp grids: the geometric corrections of alignment (barrel, rotation, the two perspective turns)
// folded into one table of source positions, so that a full-resolution image is read only once.
//
// A grid holds, for every output pixel, a source position (x, y) in 10-bit fixed point, rows counted
// from the bottom as an HDIB stores them. A position whose whole part lies outside the source means
// "no source": the output pixel gets the background.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <optional>
#include <utility>

#include "image/dib.h"

namespace orv {

class WarpGrid {
public:
    WarpGrid() = default;
    explicit operator bool() const { return static_cast<bool>(block_); }
    int Width() const { return width_; }
    int Height() const { return height_; }
    // Entries of row i (from the bottom): x0, y0, x1, y1, ...
    int32_t* Row(int i) { return entries_ + size_t(2) * size_t(width_) * size_t(i); }
    const int32_t* Row(int i) const { return entries_ + size_t(2) * size_t(width_) * size_t(i); }

    // False when no entry can be the no-source sentinel, which lets the warps skip looking for it.
    // Grids filled by hand through Row() keep the default (true).
    bool MayHoldSentinel() const { return mayHoldSentinel_; }
    void SetMayHoldSentinel(bool value) { mayHoldSentinel_ = value; }

private:
    friend WarpGrid WarpGridCreate(int width, int height);
    int width_ = 0;
    int height_ = 0;
    HDIB block_;  // the same allocator as images: large grids get huge pages
    int32_t* entries_ = nullptr;
    bool mayHoldSentinel_ = true;
};

// What the warps read besides their arguments. Each caller owns its copy, so a batch and the
// desktop never see each other's values.
struct WarpSettings {
    int halfFov = 272;               // half the horizontal angle of view, tenths of a degree (35 mm)
    int canvasGrowth = 0;            // 0..20: the horizontal perspective makes the output (10 + g)/10 as high
    bool reversePerspective = false; // both perspective warps use their reverse forms
    bool batchRunning = false;       // a batch leaves the background black, without a wallpaper
    std::string wallpaperFolder;     // where "wall.gif", "wall.png", "wall.jpg" are looked for
    std::function<HDIB(const std::string&)> loadImage;  // reads a wallpaper file; empty: none can
};

// The no-source entry of a grid of w x h: what padding fills in and what every warp propagates.
inline std::pair<int32_t, int32_t> WarpSentinel(int width, int height) {
    return {int32_t(-int64_t(width) * 1024), int32_t(-int64_t(height) * 1024)};
}

// The projection of a picture turned about an axis in perspective, in the fixed point its samplers
// use: `t` is the tangent of half the angle of view, `angle` the turn in tenths of a degree (already
// limited by the caller), `along` the half size across which the picture turns, `across` the other
// half size. The perspective warps and the Holoblade tilt share it. Nothing when the turn leaves no
// picture.
struct PerspectiveProjection {
    double sn = 0, cs = 1, t = 0;
    int64_t slope = 0, base = 0, g0 = 0;
};
std::optional<PerspectiveProjection> MakePerspectiveProjection(double t, int angle, int along, int across);

// Whether grid warps blend four entries at a time where the processor can (AVX2; the default). The
// results are the same either way: tests compare them.
void SetWarpVectorKernels(bool enabled);

// A grid of width x height (1..65535 each) with unset entries; empty when memory is short.
WarpGrid WarpGridCreate(int width, int height);
// Every entry points at its own position.
void WarpGridIdentity(WarpGrid& grid);

// Each warp reads `grid` and returns a new grid (empty on failure); the input is never changed.
// Output sizes of 0 x 0 mean the input grid's size. Angles are in tenths of a degree.
WarpGrid WarpRotate(const WarpGrid& grid, int angle, int outWidth = 0, int outHeight = 0);
WarpGrid WarpBarrel(const WarpGrid& grid, int value);
WarpGrid WarpPerspectiveV(const WarpGrid& grid, int angle, int outWidth, int outHeight, const WarpSettings& s);
WarpGrid WarpPerspectiveH(const WarpGrid& grid, int angle, int outWidth, int outHeight, int shift,
                          const WarpSettings& s);
// Barrel, rotation, vertical and horizontal perspective in that order, skipping what is not needed;
// `otherPerspectiveH` is the other side's horizontal perspective, so both sides grow alike.
WarpGrid WarpCompose(const WarpGrid& grid, int barrel, int rotation, int perspectiveV, int perspectiveH,
                     int otherPerspectiveH, int outWidth, int outHeight, int shift, const WarpSettings& s);
// The same as WarpCompose and WarpScale on the identity grid of width x height, without making that
// grid: the same entries, with one grid less in memory and one pass less.
WarpGrid WarpComposeFromIdentity(int width, int height, int barrel, int rotation, int perspectiveV,
                                 int perspectiveH, int otherPerspectiveH, int outWidth, int outHeight, int shift,
                                 const WarpSettings& s);
WarpGrid WarpScaleFromIdentity(int width, int height, int newWidth, int newHeight);
// The same warp stretched to another output size.
WarpGrid WarpScale(const WarpGrid& grid, int width, int height);
// The grid centred on a larger one whose other entries have no source.
WarpGrid WarpPad(const WarpGrid& grid, int width, int height);

// Reads the 24-bit source through the grid with bilinear interpolation; outputs without a source get
// the background (the wallpaper unless a batch runs, else black).
HDIB WarpApply(const WarpGrid& grid, const HDIB& source, const WarpSettings& s);

// The largest centred-then-grown rectangle of the output whose every position has a source, in
// top-down pixel coordinates with its right column and bottom row included.
struct WarpRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const WarpRect&) const = default;
};
WarpRect WarpBounds(const WarpGrid& grid, const HDIB& source);

// The warps of one side of alignment, from the identity of the source's size. `size` is in tenths of a
// per cent: below zero the identity is first shrunk by (1000 + size) / 1000 and padded back (WarpScale,
// WarpPad), so the smaller picture is warped; above zero the composed grid is stretched by as much and
// the middle of its own size kept. The other values are WarpCompose's, `otherPerspectiveH` the other
// side's horizontal perspective.
struct WarpChain {
    int size = 0;
    int barrel = 0;
    int rotation = 0;
    int perspectiveV = 0;
    int perspectiveH = 0;
    int otherPerspectiveH = 0;
    int shift = 0;
};

struct WarpedImage {
    HDIB image;
    WarpRect valid;  // WarpBounds of the chain's grid, cut to what is kept
};

// Reads a 24-bit source through the chain's grid without ever holding it: each block of bandRows x
// bandColumns output positions runs through every step, each step keeping only the entries the next one
// reads, and samples the source right away (0: blocks that stay in the cache). Bands of blocks run on
// the cores. Empty when a step fails.
WarpedImage WarpChainApply(const HDIB& source, const WarpChain& chain, const WarpSettings& s, int bandRows = 0,
                           int bandColumns = 0);
// The pixels of WarpChainApply's image (on black) within the window of width x height whose bottom-left
// pixel is (x, y), rows counted from the bottom as stored; only the blocks under the window are made, so
// a window of the screen's size costs the same whatever the source's size. Parts of the window beyond
// the result stay black. Empty when a step fails.
HDIB WarpChainWindow(const HDIB& source, const WarpChain& chain, const WarpSettings& s, int x, int y, int width,
                     int height);
// The size of WarpChainApply's image for a source of width x height, without making it.
std::optional<std::pair<int, int>> WarpChainSize(int width, int height, const WarpChain& chain, const WarpSettings& s);
// The sine and cosine of a turn by `angle` tenths of a degree as the rotation warp uses them: times
// 1024, cut toward zero.
std::pair<int64_t, int64_t> WarpTurnSineCosine(int angle);
// How much WarpChainApply's size step stretches a side `length` pixels long: to a whole number of
// pixels, through a fixed-point step.
double WarpSizeScale(int length, int size);
// How many rows WarpChainApply's size step moves the middle of a picture `height` rows tall down the
// screen. It stretches about the first row to a whole number of rows and keeps a middle picked with
// whole halves, so the middle moves by up to about half a row where a scaling about it would keep it.
double WarpSizeCentreDrop(int height, int size);
// The same result through whole grids (WarpComposeFromIdentity, WarpScale, WarpPad, WarpBounds,
// WarpApply), at about three times the memory.
WarpedImage WarpChainApplyWithGrids(const HDIB& source, const WarpChain& chain, const WarpSettings& s);

// A point of the image turned by `angle` about the centre and scaled by (1000 + size) / 1000.
std::pair<int32_t, int32_t> PointRotate(const HDIB& image, int angle, int x, int y, int size);

// Tiles the wallpaper over the image from its top-left corner. True when a wallpaper file was found
// (the image is then black when no loader could read it); false leaves the image as it was.
bool ImageFillBackground(HDIB& image, const WarpSettings& s);
// Blackens the first and last row and column, in place.
void ImageClearBorder(HDIB& image);

// The same mappings applied straight to a 24-bit image, without a grid. Rotation and perspectives
// read the source as if its border were black (so the picture fades to black at its edge) and fill
// uncovered pixels with the wallpaper; the barrel leaves them black. The source is never changed.
HDIB ImageWarpCompose(const HDIB& image, int barrel, int rotation, int perspectiveV, int perspectiveH,
                      int otherPerspectiveH, int outWidth, int outHeight, int shift, const WarpSettings& s);
HDIB ImageWarpBarrel(const HDIB& image, int value);
HDIB ImageWarpRotate(const HDIB& image, int angle, int outWidth, int outHeight, const WarpSettings& s);
HDIB ImageWarpPerspectiveV(const HDIB& image, int angle, int outWidth, int outHeight, const WarpSettings& s);
HDIB ImageWarpPerspectiveH(const HDIB& image, int angle, int outWidth, int outHeight, int shift,
                           const WarpSettings& s);

}  // namespace orv
