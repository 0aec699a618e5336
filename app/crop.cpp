/*
 * Crop geometry, the crop settings' texts, and the cut of the images. The rectangle helpers work
 * in aligned-pair coordinates, with rows counted from the top. CropPair clamps a drawn rectangle
 * to the overlap that the alignment offsets leave and maps it into each side's image through the
 * offsets' crop. It then cuts each side with ImageCropRect and resizes it when asked.
 */
#include "app/crop.h"

#include <algorithm>
#include <cstdio>

#include "base/decimal.h"
#include "image/scale.h"
#include "image/transform.h"
#include "stereo/stereo_pair.h"

namespace orv {

CropRect Normalised(const CropRect& r) {
    return {std::min(r.x0, r.x1), std::min(r.y0, r.y1), std::max(r.x0, r.x1), std::max(r.y0, r.y1)};
}

std::array<CropSize, 5> CropPresets(const std::string& setting) {
    std::array<CropSize, 5> presets = {CropSize{640, 480}, {800, 600}, {1024, 768}, {1280, 1024}, {1600, 1200}};
    std::array<int, 10> numbers{};
    size_t count = 0, at = 0;
    // Reads up to ten comma-separated numbers; the `<=` also reads a last field that has no comma
    // after it.
    while (count < numbers.size() && at <= setting.size()) {
        const size_t comma = std::min(setting.find(',', at), setting.size());
        // An empty field stops the reading: "640,,800" gives one number, and an empty setting
        // gives none, which keeps every default.
        if (comma == at) break;
        numbers[count++] = ParseDecimal(setting.substr(at, comma - at));
        at = comma + 1;
    }
    // A preset is replaced only when both of its numbers are positive: "320,240,0,600" sets the
    // first to 320 x 240 and leaves the second at 800 x 600.
    for (size_t i = 0; i < presets.size() && 2 * i + 1 < count; ++i)
        if (numbers[2 * i] > 0 && numbers[2 * i + 1] > 0) presets[i] = {numbers[2 * i], numbers[2 * i + 1]};
    return presets;
}

CropSize LimitedToImage(CropSize size, int imageWidth, int imageHeight) {
    // The std::max keeps the clamp's upper bound at 1 or more, so an empty picture still gives a 1
    // x 1 size.
    return {std::clamp(size.width, 1, std::max(imageWidth, 1)), std::clamp(size.height, 1, std::max(imageHeight, 1))};
}

FreeCropOptions FreeCropOptionsFrom(const std::string& setting) {
    FreeCropOptions options;
    int values[3] = {0, 0, 0};
    size_t at = 0;
    // Up to three tab-separated values; any that are missing stay 0, which turns keepAspect off
    // and keeps the 4:4 aspect.
    for (int i = 0; i < 3 && at < setting.size(); ++i) {
        const size_t tab = std::min(setting.find('\t', at), setting.size());
        values[i] = ParseDecimal(setting.substr(at, tab - at));
        at = tab + 1;
    }
    options.keepAspect = values[0] != 0;
    if (values[1] > 0 && values[2] > 0) {
        options.aspectX = values[1];
        options.aspectY = values[2];
    }
    return options;
}

std::string FreeCropOptionsSetting(const FreeCropOptions& options) {
    const bool valid = options.aspectX > 0 && options.aspectY > 0;
    // Writes 4:4 for an invalid aspect, the same fallback the reader uses.
    return std::to_string(options.keepAspect ? 1 : 0) + "\t" + std::to_string(valid ? options.aspectX : 4) + "\t" +
           std::to_string(valid ? options.aspectY : 4) + "\t";
}

CropRect KeepAspect(const CropRect& drawn, int aspectX, int aspectY) {
    if (aspectX <= 0 || aspectY <= 0) return drawn;
    // Computed in 64 bits, so the cross products below cannot overflow int.
    const int64_t w = std::abs(drawn.x1 - drawn.x0), h = std::abs(drawn.y1 - drawn.y0);
    int64_t keptW = w, keptH = h;
    // For example, 300 x 100 at 4:3: 300*3 > 100*4, so keptW = 100*4/3 = 133. The corners keep
    // their directions from the anchor.
    if (w * aspectY > h * aspectX) keptW = h * aspectX / aspectY;  // too wide
    else keptH = w * aspectY / aspectX;                            // too high
    CropRect r = drawn;
    r.x1 = drawn.x0 + int(drawn.x1 >= drawn.x0 ? keptW : -keptW);
    r.y1 = drawn.y0 + int(drawn.y1 >= drawn.y0 ? keptH : -keptH);
    return r;
}

CropRect FrameAt(int x, int y, int w, int h, int imageWidth, int imageHeight) {
    // The std::max lets a frame larger than the picture start at 0 and run past the edge instead
    // of giving clamp an inverted range.
    const int x0 = std::clamp(x - w / 2, 0, std::max(imageWidth - w, 0));
    const int y0 = std::clamp(y - h / 2, 0, std::max(imageHeight - h, 0));
    return {x0, y0, x0 + w, y0 + h};
}

CropRect MovedInside(const CropRect& r, int dx, int dy, int imageWidth, int imageHeight) {
    const int x0 = std::clamp(r.x0 + dx, 0, std::max(imageWidth - r.Width(), 0));
    const int y0 = std::clamp(r.y0 + dy, 0, std::max(imageHeight - r.Height(), 0));
    return {x0, y0, x0 + r.Width(), y0 + r.Height()};
}

std::string CropStatus(const CropRect& r) {
    char text[96];
    std::snprintf(text, sizeof text, "(%d,%d)-(%d,%d) [%d X %d]", r.x0, r.y0, r.x1, r.y1, r.Width(), r.Height());
    return text;
}

CroppedPair CropPair(const PairDocument& doc, const CropRect& drawn, bool panorama, std::optional<CropSize> resizeTo) {
    CroppedPair out;
    if (!doc.left.image) return out;
    const int W = DibWidth(doc.left.image), H = DibHeight(doc.left.image);
    // A single image gets a zero crop, which leaves the aligned size equal to the whole picture.
    const SideCrop crop = doc.IsPair() ? OffsetsToCrop(W, H, doc.alignment.offsetX, doc.alignment.offsetY, panorama)
                                       : SideCrop();
    // The rectangle stays within the aligned pair.
    const int alignedWidth = AlignedWidth(W, crop, panorama), alignedHeight = AlignedHeight(H, crop);
    CropRect r = Normalised(drawn);
    r = {std::clamp(r.x0, 0, alignedWidth), std::clamp(r.y0, 0, alignedHeight), std::clamp(r.x1, 0, alignedWidth),
         std::clamp(r.y1, 0, alignedHeight)};
    // A rectangle that is empty after clamping gives two empty images.
    if (r.Width() <= 0 || r.Height() <= 0) return out;
    const auto cut = [&](const HDIB& image, int skipX, int skipYFromBottom, int alignedHeight) {
        // The aligned part starts `skipX` columns in and ends `skipYFromBottom` rows above the bottom.
        const int top = H - skipYFromBottom - alignedHeight;
        HDIB part = ImageCropRect(image, r.x0 + skipX, r.y0 + top, r.x1 + skipX, r.y1 + top);
        if (part && resizeTo) part = ImageResize(part, resizeTo->width, resizeTo->height);
        return part;
    };
    if (!doc.IsPair()) {
        // A single image uses its whole height with no skips.
        out.left = cut(doc.left.image, 0, 0, H);
        return out;
    }
    out.left = cut(doc.left.image, crop.leftSkipX, crop.leftSkipY, alignedHeight);
    out.right = cut(doc.right.image, crop.rightSkipX, crop.rightSkipY, alignedHeight);
    // Either both sides are cut or neither is, so the caller never gets half a pair.
    if (!out.left || !out.right) out = CroppedPair();
    return out;
}

}  // namespace orv
