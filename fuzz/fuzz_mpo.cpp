// The multi-picture reader, splitter and writer on arbitrary bytes: finding the two frames through the
// MP index, the camera parallax readers, the whole load into one image, the split into JPEG images,
// the MPF index reader over every APP2 segment, and the two multi-picture rewrite modes with the
// input as both frames, and clearing the parallax of each EXIF segment. Nothing may be read outside the data; every image split out and every file
// built must walk as a JPEG again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <vector>

#include "formats/jpeg/jpeg_segments.h"
#include "formats/stereo_files/mpf.h"
#include "formats/stereo_files/mpo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (const std::optional<orv::MpoFrames> frames = orv::MpoFindFrames(data, size)) {
        if (frames->firstSize > size || frames->secondOffset > size || frames->secondSize > size - frames->secondOffset)
            std::abort();
        orv::MpoReadParallax(data, size, *frames, 640, 480);
        orv::MpoReadParallax(data, size, *frames, 65535, 1);
    }
    orv::MpoParallax parallax;
    orv::MpoLoadMemory(data, size, &parallax);

    for (const std::vector<uint8_t>& image : orv::MpoSplitImages(data, size)) {
        const orv::JpegSegmentList list = orv::JpegWalkSegments(image.data(), image.size(), orv::JpegWalkStop::AtEndOfImage);
        if (list.end != orv::JpegWalkEnd::EndOfImage) std::abort();
    }

    const orv::JpegSegmentList list = orv::JpegWalkSegments(data, size, orv::JpegWalkStop::AtEndOfImage);
    for (const orv::JpegSegment& s : list.segments) {
        if (s.marker == 0xE1) {
            // Clearing a recorded parallax changes bytes inside the segment only.
            std::vector<uint8_t> segment(data + s.offset, data + s.dataOffset + s.dataLength);
            orv::MpoClearParallax(segment);
            if (segment.size() != s.dataOffset + s.dataLength - s.offset) std::abort();
            continue;
        }
        if (s.marker != 0xE2) continue;
        orv::MpfReadIndex(data, s.dataOffset, s.dataLength);
        std::vector<uint8_t> segment(data + s.offset, data + s.dataOffset + s.dataLength);
        orv::MpfRebaseOffsets(segment, 1000);
    }

    // Built from the input as both frames: when the input is a whole JPEG image, the index must lead
    // to the second copy.
    const std::vector<uint8_t> frame(data, data + size);
    std::vector<uint8_t> mpo;
    if (orv::MpoBuild(frame, frame, mpo) && list.end == orv::JpegWalkEnd::EndOfImage) {
        const std::optional<orv::MpoFrames> built = orv::MpoFindFrames(mpo.data(), mpo.size());
        if (!built || built->secondOffset != (uint64_t(size) + 223) / 16 * 16) std::abort();
    }
    return 0;
}
