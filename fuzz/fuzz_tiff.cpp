// TiffLoadMemory on arbitrary bytes (the strip reader, then libtiff's RGBA reader): an image or
// nothing, never a crash or a read out of bounds.
#include <cstddef>
#include <cstdint>

#include "formats/raster/tiff_io.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    orv::HDIB image = orv::TiffLoadMemory(data, size, nullptr);
    if (image) {
        // Touch the last byte of every row so a wrong size shows up as an out-of-bounds read.
        const size_t row = orv::DibRowBytes(orv::DibWidth(image), orv::DibBitCount(image));
        volatile uint8_t sum = 0;
        for (int y = 0; y < orv::DibHeight(image); ++y) sum = sum + orv::DibRow(image, y)[row - 1];
    }
    return 0;
}
