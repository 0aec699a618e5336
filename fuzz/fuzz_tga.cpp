// TgaLoadMemory on arbitrary bytes: an image or nothing, never a crash or a read out of bounds.
#include <cstddef>
#include <cstdint>

#include "formats/raster/tga_io.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    orv::HDIB image = orv::TgaLoadMemory(data, size, nullptr);
    if (image) {
        // Touch the last pixel of every row so a wrong size shows up as an out-of-bounds read.
        volatile uint8_t sum = 0;
        for (int y = 0; y < orv::DibHeight(image); ++y) sum = sum + orv::DibRow(image, y)[3 * orv::DibWidth(image) - 1];
    }
    return 0;
}
