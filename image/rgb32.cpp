/*
 * Converts a bottom-up 24-bit DIB into top-down 32-bit pixels, with ParallelRows splitting the
 * output rows into bands.
 */
#include "image/rgb32.h"

#include "image/parallel.h"

namespace orv {

bool DibToRgb32(const HDIB& image, uint8_t* out, ptrdiff_t stride) {
    if (DibBitCount(image) != 24) return false;
    const int w = DibWidth(image), h = DibHeight(image);
    ParallelRows(h, w, [&](int first, int end) {
        for (int y = first; y < end; ++y) {
            // Output row y comes from source row h - 1 - y, because the DIB's rows run from the
            // bottom.
            const uint8_t* in = DibRow(image, h - 1 - y);
            uint32_t* row = reinterpret_cast<uint32_t*>(out + y * stride);
            // Byte in[0] goes to the low byte and in[2] to bits 16-23, with alpha fixed at 0xff.
            for (int x = 0; x < w; ++x, in += 3) row[x] = 0xff000000u | uint32_t(in[2]) << 16 | uint32_t(in[1]) << 8 | in[0];
        }
    });
    return true;
}

}  // namespace orv
