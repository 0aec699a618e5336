/*
 * Builds the two fixed MPF APP2 segments that a stereo writer puts into its two JPEG images, and
 * reads or rewrites the MP index of such a segment. The index is a TIFF-style header after "MPF\0"
 * whose first IFD holds an entries tag pointing at a table of 16-byte image entries. OpenHeader
 * finds that header and FindEntries locates the table; reading, checking and rebasing all go
 * through these two. Every offset within the segment counts from that header.
 */
#include "formats/stereo_files/mpf.h"

#include <cstring>

#include "formats/exif/exif_reader.h"
#include "image/dib.h"

namespace orv {

namespace {

constexpr uint8_t kMpfSignature[4] = {'M', 'P', 'F', 0};

// The layout stereo cameras write, little-endian, offsets from the MP header at byte 8. The three
// values the writer fills in (the first image's size, the second image's size and data offset) are zero.
constexpr uint8_t kFirstSegment[kMpfFirstSegmentSize] = {
    0xFF, 0xE2, 0x00, 0xBE, 'M', 'P', 'F', 0x00,
    'I', 'I', 0x2A, 0x00, 0x08, 0x00, 0x00, 0x00,              // MP header, index IFD at 8
    0x03, 0x00,                                                // MP index IFD: 3 entries
    0x00, 0xB0, 0x07, 0x00, 0x04, 0x00, 0x00, 0x00, '0', '1', '0', '0',  // version "0100"
    0x01, 0xB0, 0x04, 0x00, 0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00,  // 2 images
    0x02, 0xB0, 0x07, 0x00, 0x20, 0x00, 0x00, 0x00, 0x32, 0x00, 0x00, 0x00,  // 2 entries at 50
    0x52, 0x00, 0x00, 0x00,                                    // attribute IFD at 82
    0x02, 0x00, 0x02, 0x20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // representative disparity image, JPEG
    0x02, 0x00, 0x02, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // disparity image, JPEG
    0x04, 0x00,                                                // attribute IFD: 4 entries
    0x01, 0xB1, 0x04, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,  // individual number 1
    0x04, 0xB2, 0x04, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,  // base viewpoint 1
    0x05, 0xB2, 0x0A, 0x00, 0x01, 0x00, 0x00, 0x00, 0x88, 0x00, 0x00, 0x00,  // convergence angle at 136
    0x06, 0xB2, 0x05, 0x00, 0x01, 0x00, 0x00, 0x00, 0x90, 0x00, 0x00, 0x00,  // baseline length at 144
    0x00, 0x00, 0x00, 0x00,                                    // no next IFD
    0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,            // 0/1 degree
    0x4D, 0x00, 0x00, 0x00, 0xE8, 0x03, 0x00, 0x00,            // 77/1000 m
    // zero to the end
};
// The entries tag points at 50 from the header at byte 8, so the table starts at byte 58; the
// first entry's size field is 4 past its start (62), and the second entry, 16 bytes later at 74,
// has its size at 78 and its data offset at 82.
constexpr size_t kFirstSizeAt = 62, kSecondSizeAt = 78, kSecondOffsetAt = 82;

constexpr uint8_t kSecondSegment[kMpfSecondSegmentSize] = {
    0xFF, 0xE2, 0x00, 0x7E, 'M', 'P', 'F', 0x00,
    'I', 'I', 0x2A, 0x00, 0x08, 0x00, 0x00, 0x00,
    0x05, 0x00,                                                // attribute IFD: 5 entries
    0x00, 0xB0, 0x07, 0x00, 0x04, 0x00, 0x00, 0x00, '0', '1', '0', '0',  // version "0100"
    0x01, 0xB1, 0x04, 0x00, 0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00,  // individual number 2
    0x04, 0xB2, 0x04, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,  // base viewpoint 1
    0x05, 0xB2, 0x0A, 0x00, 0x01, 0x00, 0x00, 0x00, 0x4A, 0x00, 0x00, 0x00,  // convergence angle at 74
    0x06, 0xB2, 0x05, 0x00, 0x01, 0x00, 0x00, 0x00, 0x52, 0x00, 0x00, 0x00,  // baseline length at 82
    0x00, 0x00, 0x00, 0x00,                                    // no next IFD
    0x16, 0x00, 0x00, 0x00, 0x0A, 0x00, 0x00, 0x00,            // 22/10 degrees
    0x4D, 0x00, 0x00, 0x00, 0xE8, 0x03, 0x00, 0x00,            // 77/1000 m
};

// Attribute, size and data offset (4 bytes each), then two 2-byte dependent-image entries, as read
// in MpfReadIndex.
constexpr size_t kEntryBytes = 16;

// Where the entry table of the index lies in `view`, and how many entries it holds.
struct EntryTable {
    // Offset of the entry table from the MP header, as the entries tag gives it.
    uint64_t at = 0;
    uint32_t count = 0;
    // The number-of-images tag; 0 when it is absent or cannot be read as unsigned.
    uint32_t numberOfImages = 0;
};

// Fails when the first IFD cannot be read, the entries tag is missing, not of undefined type or
// not marked valueInside, or the table holds no whole entry.
std::optional<EntryTable> FindEntries(const TiffView& view) {
    ExifIfd ifd;
    if (!ExifReadIfd(view, view.firstIfd, ifd)) return std::nullopt;
    const ExifEntry* entries = ExifFind(ifd, kMpfTagEntries);
    if (!entries || !entries->valueInside || entries->type != kExifUndefined) return std::nullopt;
    EntryTable table;
    table.at = entries->valueOffset;
    // A partial entry is dropped: 40 value bytes give 2 entries, and the last 8 bytes are ignored.
    table.count = uint32_t(entries->valueBytes / kEntryBytes);
    if (const ExifEntry* n = ExifFind(ifd, kMpfTagNumberOfImages)) {
        if (const std::optional<uint32_t> v = ExifUnsigned(view, *n)) table.numberOfImages = *v;
    }
    // A count that says fewer images than the table holds is taken at its word.
    if (table.numberOfImages != 0 && table.numberOfImages < table.count) table.count = table.numberOfImages;
    if (table.count == 0) return std::nullopt;
    return table;
}

// The caller must keep `payload + length` within `data`; the TIFF view covers only what follows
// the signature.
bool OpenHeader(const uint8_t* data, uint64_t payload, uint64_t length, TiffView& view) {
    if (length < sizeof kMpfSignature || std::memcmp(data + payload, kMpfSignature, sizeof kMpfSignature) != 0)
        return false;
    return TiffOpen(data + payload + sizeof kMpfSignature, size_t(length - sizeof kMpfSignature), view);
}

// Writes in the byte order the view was read in, so a rebased offset keeps the segment's own
// endianness.
void Store32(uint8_t* p, uint32_t v, bool big) {
    if (big) {
        p[0] = uint8_t(v >> 24); p[1] = uint8_t(v >> 16); p[2] = uint8_t(v >> 8); p[3] = uint8_t(v);
    } else {
        WriteLE32(p, v);
    }
}

}  // namespace

std::vector<uint8_t> MpfFirstSegment(uint32_t firstSize, uint32_t secondSize, uint32_t secondStart) {
    std::vector<uint8_t> segment(std::begin(kFirstSegment), std::end(kFirstSegment));
    // Little-endian to match the template's "II" header; the first entry's data offset stays zero.
    WriteLE32(segment.data() + kFirstSizeAt, firstSize);
    WriteLE32(segment.data() + kSecondSizeAt, secondSize);
    WriteLE32(segment.data() + kSecondOffsetAt, secondStart);
    return segment;
}

std::vector<uint8_t> MpfSecondSegment() { return {std::begin(kSecondSegment), std::end(kSecondSegment)}; }

bool MpfSegmentWellFormed(const uint8_t* segment, size_t size) {
    if (size < 4 || segment[0] != 0xFF || segment[1] != 0xE2) return false;
    // The length field excludes the two marker bytes: 0x00BE (190) means a 192-byte segment.
    if ((size_t(segment[2]) << 8 | segment[3]) + 2 != size) return false;
    TiffView view;
    return OpenHeader(segment, 4, size - 4, view);
}

std::optional<MpfIndex> MpfReadIndex(const uint8_t* data, uint64_t payload, uint64_t length, uint64_t* headerAt) {
    TiffView view;
    if (!OpenHeader(data, payload, length, view)) return std::nullopt;
    // Entry data offsets are relative to this position, so callers add it to reach the image in
    // `data`.
    if (headerAt) *headerAt = payload + sizeof kMpfSignature;
    const std::optional<EntryTable> table = FindEntries(view);
    if (!table) return std::nullopt;
    MpfIndex index;
    index.bigEndian = view.bigEndian;
    index.numberOfImages = table->numberOfImages;
    index.entries.reserve(table->count);
    for (uint32_t i = 0; i < table->count; ++i) {
        const uint64_t at = table->at + uint64_t(i) * kEntryBytes;
        MpfEntry e;
        e.attribute = view.U32(at);
        e.size = view.U32(at + 4);
        e.offset = view.U32(at + 8);
        e.dependent1 = view.U16(at + 12);
        e.dependent2 = view.U16(at + 14);
        index.entries.push_back(e);
    }
    return index;
}

bool MpfRebaseOffsets(std::vector<uint8_t>& segment, uint64_t segmentAt) {
    if (!MpfSegmentWellFormed(segment.data(), segment.size())) return false;
    TiffView view;
    // The result is known to be true from the check above.
    OpenHeader(segment.data(), 4, segment.size() - 4, view);
    const std::optional<EntryTable> table = FindEntries(view);
    if (!table) return false;
    // The header's position in the file, from which every rebased offset is counted.
    const uint64_t header = segmentAt + kMpfHeaderInSegment;
    // Changes go to a copy so that a failing entry leaves `segment` as it was.
    std::vector<uint8_t> rebased = segment;
    for (uint32_t i = 0; i < table->count; ++i) {
        const uint64_t field = table->at + uint64_t(i) * kEntryBytes + 8;
        const uint32_t offset = view.U32(field);
        // A zero offset is left as it is, like the first image's entry in the template.
        if (offset == 0) continue;
        if (offset < header) return false;
        // `field` counts from the MP header, so kMpfHeaderInSegment is added to reach the segment
        // byte; with the header at file position 1008, an absolute 5000 becomes 3992.
        Store32(rebased.data() + kMpfHeaderInSegment + field, uint32_t(offset - header), view.bigEndian);
    }
    segment = std::move(rebased);
    return true;
}

bool MpfIsStereoView(uint32_t attribute) {
    // The format bits must be zero and the type must be disparity or multi-angle; any other type,
    // such as a baseline image, is not a stereo view.
    const uint32_t type = attribute & kMpfTypeMask;
    return (attribute & kMpfFormatMask) == 0 && (type == kMpfTypeDisparity || type == kMpfTypeMultiAngle);
}

}  // namespace orv
