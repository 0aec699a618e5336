// Reading and writing TGA files, the exchange format of the external colour matcher.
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

// TGA (the program's own code): uncompressed or run-length, 24 or 32 bits.
HDIB TgaLoad(const std::string& path, LoadInfo* info);
HDIB TgaLoadMemory(const uint8_t* data, size_t size, LoadInfo* info);

// Writes uncompressed 24 bits, rows bottom-up, beside the target and renamed over it.
bool TgaSave(class Prompt* prompt, const std::string& path, const HDIB& image);

}  // namespace orv
