// Reading image files of every raster format into a 24-bit image: the readers are tried in a fixed
// order until one accepts the file, whatever its extension says.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "formats/load_info.h"
#include "image/dib.h"

namespace orv {

// The reading chain: JPEG, JPEG 2000, BMP, TIFF strips, TIFF RGBA, GIF, PNG, TGA (image plug-ins have no
// form here), the first reader that accepts the file wins. The file is read once, and the readers look
// at its bytes in memory (JPEG 2000 known by its signature). The image comes back as 24 bits; `info`
// holds the reader's facts (fileType None when nothing could read the file).
HDIB ImageLoad(const std::string& path, LoadInfo* info, const LoadOptions& options = LoadOptions());
// The same chain over bytes in memory.
HDIB ImageLoadMemory(const uint8_t* data, size_t size, LoadInfo* info, const LoadOptions& options = LoadOptions());

// Classifies a name by its extension (any case): 0 JPG/JPEG, 1 BMP, 2 JPS, 3 STJ, 4 PNG, 5 TIF/TIFF,
// 6 GIF, 7 MPO, 100 anything else.
int FileTypeFromName(const std::string& path);

}  // namespace orv
