// Which reader produced an image.
#pragma once

#include <cstdint>

namespace orv {

enum class FileTypeCode : uint8_t {
    None = 0,
    Bmp = 1,
    Jpeg = 2,  // JPEG and JPEG 2000
    Png = 3,
    Tiff = 4,
    Gif = 5,
    Pasted = 7,
    Das = 8,
    PlugIn = 9,
    Tga = 10,  // read last, when no other reader took the file
};

}  // namespace orv
