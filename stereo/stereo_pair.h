// The pair as the stereo opener gives it and the view composes it: the left and the right image of a
// scene and how they are lined up. What the program keeps of a pair while it works on it is the
// PairDocument (pair_document.h); what a window shows of it belongs to the window.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "formats/file_type.h"
#include "image/dib.h"
#include "image/side_crop.h"
#include "stereo/stereo_mode.h"

namespace orv {

// One image of the pair.
struct PairSide {
    // In use: normally when it holds an image; a stereo card turned into one image marks both sides in
    // use with no right image (single-image mode).
    bool loaded = false;
    std::string path;   // file the image came from
    std::string title;  // name shown in the window title
    HDIB image;         // the working image, 24 bits per pixel
    FileTypeCode fileType = FileTypeCode::None;
    int32_t sourceBits = 0;    // depth of the file before conversion to 24 bits
    int32_t sourceWidth = 0;   // size as read
    int32_t sourceHeight = 0;
    std::string comment;       // JPEG comment text
    int32_t containerOffset = 0;  // where a side read from a two-image container lies in it

    void Clear() { *this = PairSide(); }
};

// The images and texts built for the view window by the last composition.
struct ViewComposition {
    HDIB displayImage;   // modes composed into one image
    HDIB displayLeft;    // the two scaled halves the view places itself
    HDIB displayRight;
    SideCrop displayCrop;  // crop of the last composed display image (modes 20-29)
    int32_t alignedWidth = 0, alignedHeight = 0;  // overlap of the pair at full resolution
    int32_t sourceWidth = 0, sourceHeight = 0;    // full size of the left image
    // When only a part of the display images was made: where it starts in the whole (for the right
    // picture apart: a mirrored arrangement may show it from the other end), and the whole's size (0
    // when the display images are whole).
    int32_t partX = 0, partY = 0, partRightX = 0, partRightY = 0, wholeWidth = 0, wholeHeight = 0;
    std::string title;
    std::array<std::string, 3> status;
};

class StereoPair {
public:
    PairSide& Left() { return sides_[order_[0]]; }
    PairSide& Right() { return sides_[order_[1]]; }
    const PairSide& Left() const { return sides_[order_[0]]; }
    const PairSide& Right() const { return sides_[order_[1]]; }

    // Exchanges left and right so the same parts of the scene stay aligned.
    void Swap() {
        std::swap(order_[0], order_[1]);
        offsetX = -offsetX;
        offsetY = -offsetY;
        swapped = !swapped;
    }

    int32_t offsetX = 0;  // positive moves the right image left against the left image
    int32_t offsetY = 0;  // positive moves the right image down
    bool swapped = false;
    bool panorama = false;  // 360-degree mode: no horizontal limit, both images wrap around

private:
    std::array<PairSide, 2> sides_;
    std::array<uint8_t, 2> order_ = {0, 1};
};

// The crop that the offsets give for images of W x H. Outside panorama mode the horizontal offset is
// limited to W - 10 either way, the vertical one always to H - 10, so the pair keeps an overlap of at
// least 10 x 10 pixels; an image smaller than that in a direction gets no offset in it.
SideCrop OffsetsToCrop(int width, int height, int offsetX, int offsetY, bool panorama);

// Brings the two images of a pair to one size: when they differ, each is centred on a black canvas
// as wide as the wider and as high as the higher. False when that canvas cannot be made.
bool EqualizeSides(HDIB& left, HDIB& right);

// Size of the overlap the crop leaves (W itself in panorama mode).
int AlignedWidth(int width, const SideCrop& crop, bool panorama);
int AlignedHeight(int height, const SideCrop& crop);

}  // namespace orv
