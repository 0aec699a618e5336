// Reading and writing TIFF files (libtiff).
// Readers: a file path or bytes in memory in, an image (of the depth the reader produces: 24 bits, or
// 1, 4, 8 bits with a colour table) or an empty handle out; `info` (may be null) receives what the
// reader learnt. No reader shows anything; a file it does not recognise just gives nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "formats/load_info.h"
#include "image/dib.h"

namespace orv {

// TIFF (libtiff): strip by strip keeping 1, 4, 8 bits where the layout allows, else the RGBA reader.
HDIB TiffLoadStrips(const std::string& path, LoadInfo* info);
HDIB TiffLoadRgba(const std::string& path, LoadInfo* info);
HDIB TiffLoadMemory(const uint8_t* data, size_t size, LoadInfo* info);  // strips, then RGBA

// Writes beside the target and renames over it, so a failure leaves an old file whole. Compression
// 0 none, 1 PackBits, 2 Deflate, 3 LZW.
bool TiffSave(const HDIB& image, const std::string& path, int compression);

}  // namespace orv
