// The properties decoder on arbitrary bytes taken as the start of a JPEG file. The far-IFD0 window
// is served from the same bytes, so offsets anywhere in the input reach it; nothing may be read
// outside the data, and every value must format. The same bytes taken as a whole multi-picture file
// give its index and parallax rows.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "formats/exif/exif_properties.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto readMore = [data, size](uint64_t offset, size_t want) {
        if (offset >= size) return std::vector<uint8_t>();
        const size_t n = std::min<uint64_t>(want, size - offset);
        return std::vector<uint8_t>(data + offset, data + offset + n);
    };
    orv::ExifProperties p = orv::ExifDecodeRows(data, size, readMore);
    const std::vector<orv::ExifPropertyRow> mpf = orv::ExifMpfRows(data, size);
    p.rows.insert(p.rows.end(), mpf.begin(), mpf.end());
    volatile size_t sink = orv::ExifPropertiesText("fuzz.jpg", p).size();
    (void)sink;
    return 0;
}
