// The "MPF" APP2 segment of multi-picture files: the two segments the program writes (the first
// image's, which holds the index of the images, and the second image's) and the reader of the index.
// An MPF segment is "MPF\0" followed by a TIFF structure; every offset inside it, and the data offsets
// of the images in the index, count from the first byte of that TIFF header (the "MP header").
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace orv {

// MP tags.
enum : uint16_t {
    kMpfTagVersion = 0xB000,
    kMpfTagNumberOfImages = 0xB001,
    kMpfTagEntries = 0xB002,
    kMpfTagIndividualNumber = 0xB101,
    kMpfTagBaseViewpoint = 0xB204,
    kMpfTagConvergenceAngle = 0xB205,
    kMpfTagBaselineLength = 0xB206,
};

// The individual image attribute of an MP entry: flags in bits 27..31, the data format in bits 24..26
// (0 = JPEG), the image type in bits 0..23.
enum : uint32_t {
    kMpfRepresentative = 0x20000000,
    kMpfFormatMask = 0x07000000,
    kMpfTypeMask = 0x00FFFFFF,
    kMpfTypeLargeThumbnailVga = 0x010001,
    kMpfTypeLargeThumbnailFullHd = 0x010002,
    kMpfTypePanorama = 0x020001,
    kMpfTypeDisparity = 0x020002,
    kMpfTypeMultiAngle = 0x020003,
    kMpfTypePrimary = 0x030000,
};

// Bytes of the two segments the program writes, marker to end.
inline constexpr size_t kMpfFirstSegmentSize = 192;
inline constexpr size_t kMpfSecondSegmentSize = 128;
// Where the MP header lies in a segment: past the marker, the length and "MPF\0".
inline constexpr size_t kMpfHeaderInSegment = 8;

// The first image's segment ("II"): the index of two disparity images (the first one representative)
// and the first image's attributes (individual number 1, base viewpoint 1, convergence angle 0/1,
// baseline 77/1000 m). The second image's data offset is given here from the start of the file; the
// segment rewriter makes it relative to the MP header once it knows where the segment goes.
std::vector<uint8_t> MpfFirstSegment(uint32_t firstSize, uint32_t secondSize, uint32_t secondStart);

// The second image's segment ("II"): its attributes only (individual number 2, base viewpoint 1,
// convergence angle 22/10, baseline 77/1000 m).
std::vector<uint8_t> MpfSecondSegment();

// True when the bytes are exactly one APP2 segment holding "MPF\0" and a TIFF header.
bool MpfSegmentWellFormed(const uint8_t* segment, size_t size);

// One image of the index.
struct MpfEntry {
    uint32_t attribute = 0;
    uint32_t size = 0;
    uint32_t offset = 0;  // from the MP header of the segment that holds the index; 0 for the first image
    uint16_t dependent1 = 0;
    uint16_t dependent2 = 0;
};

struct MpfIndex {
    bool bigEndian = false;
    uint32_t numberOfImages = 0;
    std::vector<MpfEntry> entries;  // as many as both the count and the entry field hold
};

// The index of the MPF segment whose payload (past its length field, from "MPF\0") is
// data[payload, payload + length). Nothing when the payload is no MPF structure (a damaged TIFF header)
// or its first IFD has no readable MP entries; `headerAt` (may be null) receives the MP header's
// offset in `data` as soon as the header is sound.
std::optional<MpfIndex> MpfReadIndex(const uint8_t* data, uint64_t payload, uint64_t length,
                                     uint64_t* headerAt = nullptr);

// Turns the data offsets of the index in `segment` (a well-formed MPF segment, marker to end), given
// from the start of the file, into offsets from its MP header, for the segment placed at `segmentAt`
// in the file. Entries with offset 0 (the first image) stay 0. False, and the segment unchanged, when
// there is no index or an offset lies before the header.
bool MpfRebaseOffsets(std::vector<uint8_t>& segment, uint64_t segmentAt);

// True for an entry that is one view of a stereo set: a JPEG disparity or multi-angle image. Primary
// images with their gain maps, large thumbnails and panoramas are not.
bool MpfIsStereoView(uint32_t attribute);

}  // namespace orv
