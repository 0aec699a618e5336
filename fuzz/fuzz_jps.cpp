// The JPS header reader on arbitrary bytes: nothing may be read outside the data, and a header found
// must come back the same from the segment written for it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <vector>

#include "formats/stereo_files/jps.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::optional<orv::JpsHeader> header = orv::JpsReadHeader(data, size);
    if (!header) return 0;
    std::vector<uint8_t> jpeg = {0xFF, 0xD8};
    const std::vector<uint8_t> segment = orv::JpsHeaderSegment(*header);
    jpeg.insert(jpeg.end(), segment.begin(), segment.end());
    jpeg.insert(jpeg.end(), {0xFF, 0xD9});
    const std::optional<orv::JpsHeader> again = orv::JpsReadHeader(jpeg.data(), jpeg.size());
    if (!again || again->stereo != header->stereo || again->layout != header->layout ||
        again->leftFirst != header->leftFirst || again->halfWidth != header->halfWidth ||
        again->halfHeight != header->halfHeight || again->separation != header->separation)
        std::abort();
    return 0;
}
