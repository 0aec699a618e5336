// PngLoadMemory on arbitrary bytes: an image or nothing, never a crash or a read out of bounds.
#include <cstddef>
#include <cstdint>

#include "formats/raster/png_io.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    orv::LoadOptions options;
    options.keyColour = {1, 3, 2};
    orv::HDIB image = orv::PngLoadMemory(data, size, nullptr, options);
    if (image) {
        // Touch the last byte of every row so a wrong size shows up as an out-of-bounds read.
        const size_t row = orv::DibRowBytes(orv::DibWidth(image), orv::DibBitCount(image));
        volatile uint8_t sum = 0;
        for (int y = 0; y < orv::DibHeight(image); ++y) sum = sum + orv::DibRow(image, y)[row - 1];
    }
    return 0;
}
