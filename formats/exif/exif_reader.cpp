/*
 * Reads EXIF's TIFF structure over a caller-owned byte range. TiffOpen checks the header and byte
 * order. ExifReadIfd parses one table of 12-byte entries, and ExifReadChain follows the next-IFD
 * links. ExifUnsigned and ExifRational read values only when the entry's valueInside flag says the
 * whole value lies in the data. ExifReadBasics uses these to take the orientation from IFD0 and
 * the thumbnail range from IFD1. ExifFindInJpeg opens the view just past the "Exif\0\0" signature
 * of the APP1 segment, so every offset counts from the TIFF header.
 */
#include "formats/exif/exif_reader.h"

#include <algorithm>

#include "formats/jpeg/jpeg_segments.h"

namespace orv {

// No bounds check here. The byte order picks the assembly: bytes 0x12 0x34 read 0x1234 for "MM"
// and 0x3412 for "II".
uint16_t TiffView::U16(uint64_t offset) const {
    const uint8_t* p = data + offset;
    return bigEndian ? uint16_t(p[0] << 8 | p[1]) : uint16_t(p[1] << 8 | p[0]);
}

uint32_t TiffView::U32(uint64_t offset) const {
    const uint8_t* p = data + offset;
    return bigEndian ? uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]
                     : uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

// Eight bytes are the whole header: two for the order mark, two for 42 and four for the IFD0
// offset. The caller's view is written only on success, so a failed open leaves it unchanged.
bool TiffOpen(const uint8_t* data, size_t size, TiffView& view) {
    if (!data || size < 8) return false;
    TiffView v;
    v.data = data;
    v.size = size;
    if (data[0] == 'I' && data[1] == 'I') v.bigEndian = false;
    else if (data[0] == 'M' && data[1] == 'M') v.bigEndian = true;
    else return false;
    if (v.U16(2) != 42) return false;
    v.firstIfd = v.U32(4);
    view = v;
    return true;
}

// A size of 0 makes valueBytes 0 and keeps valueInside false, so unknown types never yield values.
int ExifTypeSize(uint16_t type) {
    switch (type) {
    case kExifByte: case kExifAscii: case kExifSByte: case kExifUndefined: return 1;
    case kExifShort: case kExifSShort: return 2;
    case kExifLong: case kExifSLong: case kExifFloat: return 4;
    case kExifRational: case kExifSRational: case kExifDouble: return 8;
    default: return 0;
    }
}

// The whole table, count x 12 bytes after the 2-byte count, must fit before any entry is read. For
// example, offset 8 with 3 entries spans bytes 10..45, and the next-IFD offset sits at 46.
bool ExifReadIfd(const TiffView& view, uint32_t offset, ExifIfd& ifd) {
    if (!view.Has(offset, 2)) return false;
    const uint32_t count = view.U16(offset);
    const uint64_t table = uint64_t(offset) + 2;
    if (!view.Has(table, uint64_t(count) * 12)) return false;
    ifd.offset = offset;
    ifd.entries.clear();
    ifd.entries.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint64_t at = table + uint64_t(i) * 12;
        ExifEntry e;
        e.tag = view.U16(at);
        e.type = view.U16(at + 2);
        e.count = view.U32(at + 4);
        e.entryOffset = at;
        const int unit = ExifTypeSize(e.type);
        e.valueBytes = uint64_t(unit) * e.count;
        // Four bytes or fewer sit in the entry's last four bytes; larger values are found at the
        // offset held there.
        e.valueOffset = e.valueBytes <= 4 ? at + 8 : view.U32(at + 8);
        // A count up to 2^32-1 times 8 still fits in 64 bits, so Has sees the true length and a
        // huge count simply fails.
        e.valueInside = unit != 0 && view.Has(e.valueOffset, e.valueBytes);
        ifd.entries.push_back(e);
    }
    const uint64_t nextAt = table + uint64_t(count) * 12;
    // An unreadable link reads 0, which ends ExifReadChain.
    ifd.next = view.Has(nextAt, 4) ? view.U32(nextAt) : 0;
    return true;
}

std::vector<ExifIfd> ExifReadChain(const TiffView& view, uint32_t first, size_t maxIfds) {
    std::vector<ExifIfd> chain;
    uint32_t offset = first;
    while (offset != 0 && chain.size() < maxIfds) {
        // A chain that comes back to an IFD it has read would go round for ever.
        if (std::any_of(chain.begin(), chain.end(), [&](const ExifIfd& d) { return d.offset == offset; })) break;
        ExifIfd ifd;
        // A table that does not fit ends the chain; the IFDs read before it are kept.
        if (!ExifReadIfd(view, offset, ifd)) break;
        offset = ifd.next;
        chain.push_back(std::move(ifd));
    }
    return chain;
}

const ExifEntry* ExifFind(const ExifIfd& ifd, uint16_t tag) {
    for (const ExifEntry& e : ifd.entries)
        if (e.tag == tag) return &e;
    return nullptr;
}

// Because valueInside covers the whole value, any index below count lies inside the data. Signed
// types give nothing.
std::optional<uint32_t> ExifUnsigned(const TiffView& view, const ExifEntry& entry, uint32_t index) {
    if (!entry.valueInside || index >= entry.count) return std::nullopt;
    switch (entry.type) {
    case kExifByte: return view.data[entry.valueOffset + index];
    case kExifShort: return view.U16(entry.valueOffset + uint64_t(index) * 2);
    case kExifLong: return view.U32(entry.valueOffset + uint64_t(index) * 4);
    default: return std::nullopt;
    }
}

// Each value is 8 bytes, numerator then denominator, in the view's byte order.
std::optional<ExifRationalValue> ExifRational(const TiffView& view, const ExifEntry& entry, uint32_t index) {
    if (!entry.valueInside || index >= entry.count || entry.type != kExifRational) return std::nullopt;
    const uint64_t at = entry.valueOffset + uint64_t(index) * 8;
    return ExifRationalValue{view.U32(at), view.U32(at + 4)};
}

ExifBasics ExifReadBasics(const TiffView& view) {
    ExifBasics basics;
    // Only IFD0 (orientation) and IFD1 (thumbnail) are needed, so at most two IFDs are read.
    const std::vector<ExifIfd> chain = ExifReadChain(view, view.firstIfd, 2);
    if (chain.empty()) return basics;
    if (const ExifEntry* e = ExifFind(chain[0], kExifTagOrientation)) {
        const std::optional<uint32_t> v = ExifUnsigned(view, *e);
        if (v && *v >= 1 && *v <= 8) basics.orientation = int(*v);
    }
    if (chain.size() < 2) return basics;
    const ExifEntry* at = ExifFind(chain[1], kExifTagThumbnailOffset);
    const ExifEntry* length = ExifFind(chain[1], kExifTagThumbnailLength);
    if (!at || !length) return basics;
    const std::optional<uint32_t> a = ExifUnsigned(view, *at);
    const std::optional<uint32_t> l = ExifUnsigned(view, *length);
    // The thumbnail is kept only with a nonzero length and its whole range inside the view;
    // otherwise both fields stay 0.
    if (a && l && *l > 0 && view.Has(*a, *l)) {
        basics.thumbnailOffset = *a;
        basics.thumbnailLength = *l;
    }
    return basics;
}

bool ExifFindInJpeg(const uint8_t* jpeg, size_t size, TiffView& view) {
    static constexpr uint8_t kSignature[6] = {'E', 'x', 'i', 'f', 0, 0};
    // The walk stops at the first scan, so an Exif segment after the image data is not found.
    const JpegSegmentList list = JpegWalkSegments(jpeg, size, JpegWalkStop::AtFirstScan);
    const JpegSegment* s = JpegFindSegment(list, jpeg, kJpegApp1, kSignature, sizeof kSignature);
    if (!s) return false;
    return TiffOpen(jpeg + s->dataOffset + sizeof kSignature, size_t(s->dataLength - sizeof kSignature), view);
}

}  // namespace orv
