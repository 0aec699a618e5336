// Reading and writing PNG files (libpng).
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

// PNG (libpng).
HDIB PngLoad(const std::string& path, LoadInfo* info, const LoadOptions& options = LoadOptions());
HDIB PngLoadMemory(const uint8_t* data, size_t size, LoadInfo* info, const LoadOptions& options = LoadOptions());

// Writes at compression level 9, beside the target and renamed over it; `last` (may be null) is what
// the last GIF or PNG read found: its transparency and interlacing are written back, and its comment
// as the "Title" text.
bool PngSave(const std::string& path, const HDIB& image, const LoadInfo* last = nullptr);

}  // namespace orv
