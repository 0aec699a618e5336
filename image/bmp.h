// BMP files: reading every common variant into a 24-bit image, and writing the packed image as is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "image/dib.h"

namespace orv {

class Prompt;

// Reads a BMP file: 1, 4 and 8 bits (plain or run-length coded), 16 and 32 bits (plain or with bit
// masks) and 24 bits, with core (12-byte), 40-byte and larger headers, bottom-up or top-down. The
// result is always a 24-bit image with a 40-byte header, rows bottom-up. Every size and offset is
// checked against the file's real length before use; a damaged or unsupported file gives an empty
// handle. Reports reading progress.
HDIB BmpLoad(const std::string& path);

// The same from bytes in memory (no progress).
HDIB BmpLoadMemory(const uint8_t* data, size_t size);

// Writes the image as a BMP file: the 14-byte file header, then the block as held (header, colour
// table, rows). The file is written beside the target and renamed over it, so a failed write leaves
// an existing file whole. When the file cannot be opened for writing, `prompt` shows text 2503 with
// the path as caption. Reports writing progress. True on success.
bool BmpSave(Prompt* prompt, const std::string& path, const HDIB& image);

}  // namespace orv
