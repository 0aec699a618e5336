// What a reader learns besides the pixels comes back in a LoadInfo with every call: nothing is kept
// in process-wide variables, so a batch and the desktop can load at the same time, and each load
// starts from a fresh record that a writer can later read back.
#pragma once

#include <cstdint>
#include <string>

#include "formats/file_type.h"

namespace orv {

struct RgbColour {
    uint8_t red = 0, green = 0, blue = 0;
    bool operator==(const RgbColour&) const = default;
};

// Facts about the file, besides its pixels.
struct LoadInfo {
    FileTypeCode fileType = FileTypeCode::None;
    int sourceBits = 0;    // depth as the reader returned it, before conversion to 24 bits
    int sourceWidth = 0;
    int sourceHeight = 0;
    std::string comment;   // JPEG comment segment or GIF comment extension, at most 255 bytes
    // GIF and PNG: transparency of the image read, which the PNG and GIF writers write back.
    bool transparent = false;
    int transparentIndex = 1000;                  // palette index, 1000 when none
    RgbColour transparentColour{255, 255, 255};   // the colour that stood for transparency
    bool interlaced = false;
    // JPEG: the EXIF orientation found in the file (1..8), 0 when none was read.
    int exifOrientation = 0;
};

// How transparent pixels of GIF and PNG images come out: in this colour (black by default; overlays
// load with red 1, green 3, blue 2 so that they can find them again).
struct LoadOptions {
    RgbColour keyColour{0, 0, 0};
};

// Readers never load images wider or taller than 65535 pixels, nor of more pixels than this in all,
// so that a small damaged file cannot demand gigabytes. Fuzzing builds lower the cap, so that the
// readers' own checks of large claims run on every input without a run spending gigabytes on one.
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
inline constexpr uint64_t kMaxLoadPixels = uint64_t(1) << 22;
#else
inline constexpr uint64_t kMaxLoadPixels = uint64_t(1) << 30;
#endif

}  // namespace orv
