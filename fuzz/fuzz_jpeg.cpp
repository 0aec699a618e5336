// The JPEG reader in both modes and row by row, the segment walker and the EXIF reader on arbitrary
// bytes: an image or nothing, never a crash, a read out of bounds or a hang.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "formats/exif/exif_reader.h"
#include "formats/jpeg/jpeg_load.h"
#include "formats/jpeg/jpeg_segments.h"

namespace {

// Replaying seeds in the plain builds: frames larger than this are legal, but decoding them would
// make each run slow and big. A fuzzing build lowers the readers' own cap instead, so that their size
// checks run on every claim.
[[maybe_unused]] constexpr uint64_t kMaxFuzzPixels = uint64_t(1) << 24;

void Touch(const orv::HDIB& image) {
    if (!image) return;
    // The last pixel of every row: a wrong size shows up as an out-of-bounds read.
    volatile uint8_t sum = 0;
    for (int y = 0; y < orv::DibHeight(image); ++y) sum = sum + orv::DibRow(image, y)[3 * orv::DibWidth(image) - 1];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const orv::JpegSegmentList list = orv::JpegWalkSegments(data, size, orv::JpegWalkStop::AtEndOfImage);
    volatile uint64_t sum = 0;
    for (const orv::JpegSegment& s : list.segments)
        if (s.dataLength > 0) sum = sum + data[s.dataOffset + s.dataLength - 1];

    orv::TiffView view;
    if (orv::ExifFindInJpeg(data, size, view)) {
        for (const orv::ExifIfd& ifd : orv::ExifReadChain(view, view.firstIfd)) {
            for (const orv::ExifEntry& e : ifd.entries) {
                const uint32_t last = e.count ? e.count - 1 : 0;
                if (auto v = orv::ExifUnsigned(view, e, last)) sum = sum + *v;
                if (auto r = orv::ExifRational(view, e, last)) sum = sum + r->numerator;
            }
        }
        const orv::ExifBasics basics = orv::ExifReadBasics(view);
        if (basics.thumbnailLength) sum = sum + view.data[basics.thumbnailOffset + basics.thumbnailLength - 1];
    }

#ifndef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
    // libjpeg skips damage the walker stops at, so every byte pair that could start a frame header counts.
    for (size_t i = 0; i + 9 <= size; ++i) {
        if (data[i] != 0xFF || !orv::JpegIsStartOfFrame(data[i + 1])) continue;
        const uint64_t h = uint64_t(data[i + 5]) << 8 | data[i + 6];
        const uint64_t w = uint64_t(data[i + 7]) << 8 | data[i + 8];
        if (w * h > kMaxFuzzPixels) return 0;
    }
#endif
    orv::LoadInfo info;
    Touch(orv::JpegLoadMemory(data, size, &info));
    int width = 0, height = 0;
    Touch(orv::JpegLoadMemory(data, size, &info, orv::JpegMode::Thumbnail, &width, &height));

    // Row by row, a few rows a call, into rows of exactly the width it gives.
    orv::JpegRowReader reader;
    if (reader.Open(data, size)) {
        const size_t rowBytes = size_t(reader.Width()) * 3;
        std::vector<std::vector<uint8_t>> rows(7, std::vector<uint8_t>(rowBytes));
        uint8_t* pointers[7];
        for (int i = 0; i < 7; ++i) pointers[i] = rows[size_t(i)].data();
        while (reader.RowsRead() < reader.Height()) {
            if (!reader.Read(pointers, std::min(7, reader.Height() - reader.RowsRead()))) break;
            sum = sum + rows[0][rowBytes - 1];
        }
    }
    return 0;
}
