// Reading JPEG 2000 files (OpenJPEG).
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

// JPEG 2000 (OpenJPEG): the path must end in "j2k", "jp2" or "jpt" (any case), which chooses the
// stream kind; 24-bit for three like components, else 8-bit grey.
HDIB Jpeg2000Load(const std::string& path, LoadInfo* info);
enum class Jpeg2000Kind { Codestream, Jp2, Jpt };
HDIB Jpeg2000LoadMemory(const uint8_t* data, size_t size, Jpeg2000Kind kind, LoadInfo* info);

}  // namespace orv
