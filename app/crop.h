// Cropping the pair: the rectangle drawn on the aligned pair, the fixed sizes of the presets and of
// the custom crop, the aspect a drawn rectangle keeps, and the cut of both images. Pure functions; the
// view draws the rectangle and the window pushes the undo step.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "image/dib.h"
#include "stereo/pair_document.h"

namespace orv {

// A rectangle of the aligned pair's pixels, [x0, x1) x [y0, y1), rows counted from the top.
struct CropRect {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;

    int Width() const { return x1 - x0; }
    int Height() const { return y1 - y0; }
    bool operator==(const CropRect&) const = default;
};

// The corners in order: x0 <= x1 and y0 <= y1.
CropRect Normalised(const CropRect& r);

// The five preset sizes ("TrimingSize": ten numbers, width and height of each in turn); the defaults
// 640 x 480, 800 x 600, 1024 x 768, 1280 x 1024, 1600 x 1200 where the setting has no valid pair.
struct CropSize {
    int width = 0, height = 0;
    bool operator==(const CropSize&) const = default;
};
std::array<CropSize, 5> CropPresets(const std::string& setting);

// A fixed crop size limited to the picture's size.
CropSize LimitedToImage(CropSize size, int imageWidth, int imageHeight);

// The free crop's options ("nAspect", "%d\t%d\t%d\t"): keep the aspect, and the aspect X:Y (4:4 when a
// part is 0 or missing).
struct FreeCropOptions {
    bool keepAspect = false;
    int aspectX = 4, aspectY = 4;
    bool operator==(const FreeCropOptions&) const = default;
};
FreeCropOptions FreeCropOptionsFrom(const std::string& setting);
std::string FreeCropOptionsSetting(const FreeCropOptions& options);

// The rectangle from `anchor` to the moving corner, kept at aspectX:aspectY by shortening the side that
// is too long; the anchor stays.
CropRect KeepAspect(const CropRect& drawn, int aspectX, int aspectY);

// A rectangle of w x h centred on (x, y), moved to lie inside the picture of imageWidth x imageHeight.
CropRect FrameAt(int x, int y, int w, int h, int imageWidth, int imageHeight);

// The same rectangle moved by (dx, dy), kept inside the picture.
CropRect MovedInside(const CropRect& r, int dx, int dy, int imageWidth, int imageHeight);

// The status text of a drawn rectangle: "(x0,y0)-(x1,y1) [w X h]".
std::string CropStatus(const CropRect& r);

// The two images cut to the rectangle of the aligned pair (the overlap the offsets leave; one image
// when the document holds one), resized to `resizeTo` when given. Empty images when the rectangle is
// empty or memory is short.
struct CroppedPair {
    HDIB left, right;
};
CroppedPair CropPair(const PairDocument& doc, const CropRect& rect, bool panorama,
                     std::optional<CropSize> resizeTo = std::nullopt);

}  // namespace orv
