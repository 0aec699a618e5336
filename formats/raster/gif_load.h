// Reading GIF files with the program's own decoder.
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

// GIF (the program's own decoder): the first image, 1, 4 or 8 bits.
HDIB GifLoad(const std::string& path, LoadInfo* info, const LoadOptions& options = LoadOptions());
HDIB GifLoadMemory(const uint8_t* data, size_t size, LoadInfo* info, const LoadOptions& options = LoadOptions());
// The first two images of an animated GIF (a stereo pair): how many frames were read (0, 1 or 2).
int GifLoadTwoFrames(const std::string& path, HDIB& first, HDIB& second, LoadInfo* info,
                     const LoadOptions& options = LoadOptions());
int GifLoadTwoFramesMemory(const uint8_t* data, size_t size, HDIB& first, HDIB& second, LoadInfo* info,
                           const LoadOptions& options = LoadOptions());

}  // namespace orv
