// The JPEG 2000 reader on arbitrary bytes, as a code stream and as a JP2 file: an image or nothing,
// never a crash or a read out of bounds.
#include <cstddef>
#include <cstdint>

#include "formats/raster/jpeg2000_load.h"

namespace {

// Replaying seeds in the plain builds: images larger than this are legal (a few hundred bytes can
// describe a huge flat image), but converting them would make each run slow. A fuzzing build lowers
// the reader's own cap instead, so that its size checks run on every claim.
[[maybe_unused]] constexpr uint64_t kMaxFuzzPixels = uint64_t(1) << 24;

uint32_t ReadBE32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// Any SIZ marker (code stream) or image header box (JP2) that claims more pixels than that.
[[maybe_unused]] bool ClaimsTooMuch(const uint8_t* data, size_t size) {
    for (size_t i = 0; i + 24 <= size; ++i) {
        if (data[i] == 0xFF && data[i + 1] == 0x51) {
            const uint64_t w = ReadBE32(data + i + 6) - uint64_t(ReadBE32(data + i + 14));
            const uint64_t h = ReadBE32(data + i + 10) - uint64_t(ReadBE32(data + i + 18));
            if (w * h > kMaxFuzzPixels) return true;
        }
        if (data[i] == 'i' && data[i + 1] == 'h' && data[i + 2] == 'd' && data[i + 3] == 'r') {
            if (uint64_t(ReadBE32(data + i + 4)) * ReadBE32(data + i + 8) > kMaxFuzzPixels) return true;
        }
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
#ifndef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
    if (ClaimsTooMuch(data, size)) return 0;
#endif
    for (const orv::Jpeg2000Kind kind : {orv::Jpeg2000Kind::Codestream, orv::Jpeg2000Kind::Jp2}) {
        orv::LoadInfo info;
        const orv::HDIB image = orv::Jpeg2000LoadMemory(data, size, kind, &info);
        if (!image) continue;
        // The last byte of every row: a wrong size shows up as an out-of-bounds read.
        const int bytes = orv::DibBitCount(image) / 8;
        volatile uint8_t sum = 0;
        for (int y = 0; y < orv::DibHeight(image); ++y)
            sum = sum + orv::DibRow(image, y)[bytes * orv::DibWidth(image) - 1];
    }
    return 0;
}
