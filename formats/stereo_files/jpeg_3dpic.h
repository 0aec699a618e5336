// The "3Dpic" JPEG that mobile phones show as a stereo picture: a side-by-side JPEG whose file starts
// with 43 fixed bytes (start of image, a JFIF segment at 150 dpi, an APP5 "3Dpic" segment and a
// "copy="NO"" comment).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace orv {

inline constexpr size_t k3DPicHeadBytes = 43;

// The fixed start of every "3Dpic" file.
const uint8_t* Jpeg3DPicHead();

// The "3Dpic" file made from the bytes of a JPEG file: the fixed head, then the source without its
// start of image and without its JFIF segments (wherever they are and whatever their length), the
// rest copied as it is. Empty when the source's segments do not hold together up to the first scan,
// and for a source whose colour components are stored as RGB: under the head's JFIF segment readers
// would take them for YCbCr.
std::vector<uint8_t> Jpeg3DPicBytes(const uint8_t* source, size_t size);

// Writes the "3Dpic" file at `path` from the JPEG file `source`, beside the target and renamed over
// it on success. False when the source cannot be read or is not a whole JPEG, or the file cannot be
// written.
bool Jpeg3DPicWrite(const std::string& path, const std::string& source);

}  // namespace orv
