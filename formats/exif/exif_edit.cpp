/*
 * Finds, reads and patches EXIF APP1 segments held as byte vectors. ExifLocate parses a segment's
 * TIFF data into an ExifLayout of positions within the segment: its IFD tables, orientation
 * values, pixel and thumbnail size fields, and the thumbnail bytes with their length field. Each
 * patch function calls ExifLocate afresh, then overwrites values where they lie, without changing
 * the segment's length or moving any table. ExifSegmentOf and ExifReadSegment take the segment out
 * of JPEG bytes or a file's head, joining any continuation segments into one.
 */
#include "formats/exif/exif_edit.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "formats/exif/exif_reader.h"
#include "formats/jpeg/jpeg_rewrite.h"
#include "formats/jpeg/jpeg_segments.h"
#include "base/file_bytes.h"

namespace orv {

namespace {

// ExifLayout positions count from the segment's first byte, so every TIFF offset gets this added.
constexpr size_t kTiffStart = 10;  // FF E1, length, "Exif\0\0"
// Continuation segments begin their data with this signature, and it is dropped when they are
// joined.
constexpr uint8_t kExifSignature[6] = {'E', 'x', 'i', 'f', 0, 0};
constexpr uint16_t kTagExifIfd = 0x8769;
constexpr uint16_t kTagPixelWidth = 0xA002;
constexpr uint16_t kTagPixelHeight = 0xA003;
constexpr uint16_t kTagImageWidth = 0x0100;
constexpr uint16_t kTagImageLength = 0x0101;

// A file's EXIF segment sits among the first segments; ICC profiles in front of it can be large, so
// the head read is generous. Anything beyond it is not looked at.
constexpr size_t kHeadBytes = size_t(4) << 20;

// Only integer types can carry a size; a field of any other type is not patched.
bool IsSizeType(uint16_t type) {
    return type == kExifShort || type == kExifLong || type == kExifSShort || type == kExifSLong;
}

// LONG and SLONG take any non-negative int, SHORT up to 65535 and SSHORT up to 32767. A width of
// 70000 fits a LONG field but not a SHORT one.
bool Fits(const ExifLayout::SizeField& f, int value) {
    if (value < 0) return false;
    if (f.type == kExifShort) return value <= 0xFFFF;
    if (f.type == kExifSShort) return value <= 0x7FFF;
    return true;
}

// The size fields among `ifd`'s entries: `widthTags` give widths, `heightTags` heights.
void AddSizeFields(const ExifIfd& ifd, std::initializer_list<uint16_t> widthTags,
                   std::initializer_list<uint16_t> heightTags, std::vector<ExifLayout::SizeField>& widths,
                   std::vector<ExifLayout::SizeField>& heights) {
    const auto has = [](std::initializer_list<uint16_t> tags, uint16_t tag) {
        return std::find(tags.begin(), tags.end(), tag) != tags.end();
    };
    for (const ExifEntry& e : ifd.entries) {
        // Only entries whose value sits inside the entry itself and that hold at least one value
        // are recorded, by the position of their first value. A tag found in both lists counts as
        // a width.
        if (!e.valueInside || e.count == 0 || !IsSizeType(e.type)) continue;
        if (has(widthTags, e.tag)) widths.push_back({size_t(kTiffStart + e.valueOffset), e.type});
        else if (has(heightTags, e.tag)) heights.push_back({size_t(kTiffStart + e.valueOffset), e.type});
    }
}

// LONG and SLONG take four bytes and every other type two, written in the TIFF's byte order:
// 0x1234 as a SHORT becomes 12 34 big-endian and 34 12 little-endian. Higher bits are cut off,
// which is why callers check Fits first.
void PutValue(std::vector<uint8_t>& seg, size_t at, uint16_t type, uint32_t value, bool bigEndian) {
    const int bytes = type == kExifLong || type == kExifSLong ? 4 : 2;
    for (int i = 0; i < bytes; ++i) {
        const int shift = bigEndian ? 8 * (bytes - 1 - i) : 8 * i;
        seg[at + size_t(i)] = uint8_t(value >> shift);
    }
}

}  // namespace

std::vector<uint8_t> ExifSegmentOf(const uint8_t* jpeg, size_t size) {
    // Only segments before the first scan are looked at, and only the first EXIF APP1 together
    // with the EXIF APP1 segments directly after it.
    const JpegSegmentList list = JpegWalkSegments(jpeg, size, JpegWalkStop::AtFirstScan);
    const auto isExif = [&](const JpegSegment& s) {
        return s.marker == kJpegApp1 && JpegIsExifSegment(jpeg + s.offset, size_t(s.dataOffset + s.dataLength - s.offset));
    };
    for (size_t i = 0; i < list.segments.size(); ++i) {
        const JpegSegment& s = list.segments[i];
        if (!isExif(s)) continue;
        const uint8_t* whole = jpeg + s.offset;
        std::vector<uint8_t> segment(whole, whole + size_t(s.dataOffset + s.dataLength - s.offset));
        // Some writers continue EXIF data that does not fit one segment in the next ones, and readers
        // join them: joined here into one segment when they fit, so that nothing of them is lost.
        std::vector<uint8_t> joined = segment;
        for (size_t j = i + 1; j < list.segments.size() && isExif(list.segments[j]); ++j) {
            const JpegSegment& more = list.segments[j];
            // Each following segment adds its data without its 6-byte signature.
            const uint8_t* tiff = jpeg + more.dataOffset + sizeof kExifSignature;
            joined.insert(joined.end(), tiff, tiff + size_t(more.dataLength - sizeof kExifSignature));
        }
        // The big-endian length in bytes 2 and 3 counts everything after the marker, hence size
        // minus 2. A join longer than 65535 is dropped and the first segment is returned alone: a
        // 65000-byte segment followed by one with 2006 data bytes would join to 67000 bytes.
        if (joined.size() != segment.size() && joined.size() - 2 <= 0xFFFF) {
            joined[2] = uint8_t((joined.size() - 2) >> 8);
            joined[3] = uint8_t(joined.size() - 2);
            return joined;
        }
        return segment;
    }
    return {};
}

std::vector<uint8_t> ExifReadSegment(const std::string& path) {
    // The head's size bounds the search, so a file whose EXIF starts beyond 4 MiB reads as having
    // none.
    const std::vector<uint8_t> head = ReadFileHead(path, kHeadBytes);
    return ExifSegmentOf(head.data(), head.size());
}

bool ExifLocate(const std::vector<uint8_t>& segment, ExifLayout& layout) {
    // The layout is reset first, so a false return leaves it empty.
    layout = ExifLayout{};
    if (!ExifSegmentWellFormed(segment)) return false;
    TiffView view;
    if (!TiffOpen(segment.data() + kTiffStart, segment.size() - kTiffStart, view)) return false;
    // chain[0] is treated as the main image's table and chain[1], when present, as the
    // thumbnail's.
    const std::vector<ExifIfd> chain = ExifReadChain(view, view.firstIfd, 2);
    if (chain.empty()) return false;
    layout.bigEndian = view.bigEndian;
    const auto table = [&](const ExifIfd& ifd) {
        // Each table spans a 2-byte count, 12 bytes per entry and a 4-byte next pointer, so 5
        // entries make 66 bytes.
        layout.tables.emplace_back(kTiffStart + ifd.offset, 2 + ifd.entries.size() * 12 + 4);
    };
    for (const ExifIfd& ifd : chain) table(ifd);

    // Orientation is recorded only as an inline SHORT, from each table in the chain, so that every
    // copy gets patched.
    for (const ExifIfd& ifd : chain)
        if (const ExifEntry* e = ExifFind(ifd, kExifTagOrientation))
            if (e->type == kExifShort && e->valueInside) layout.orientation.push_back(kTiffStart + e->valueOffset);

    if (const ExifEntry* pointer = ExifFind(chain[0], kTagExifIfd)) {
        ExifIfd exif;
        const std::optional<uint32_t> at = ExifUnsigned(view, *pointer);
        // A pointer back at IFD0 is ignored. The EXIF table joins `tables` so that
        // ExifReplaceThumbnail's overlap check covers it too.
        if (at && *at != chain[0].offset && ExifReadIfd(view, *at, exif)) {
            table(exif);
            AddSizeFields(exif, {kTagPixelWidth}, {kTagPixelHeight}, layout.pixelWidth, layout.pixelHeight);
        }
    }
    // The main image's size comes from PixelXDimension and PixelYDimension in the EXIF table and
    // from ImageWidth and ImageLength in IFD0; the thumbnail's size comes from either pair in
    // IFD1.
    AddSizeFields(chain[0], {kTagImageWidth}, {kTagImageLength}, layout.pixelWidth, layout.pixelHeight);
    if (chain.size() > 1)
        AddSizeFields(chain[1], {kTagImageWidth, kTagPixelWidth}, {kTagImageLength, kTagPixelHeight},
                      layout.thumbnailWidth, layout.thumbnailHeight);

    if (chain.size() > 1) {
        const ExifBasics basics = ExifReadBasics(view);
        const ExifEntry* length = ExifFind(chain[1], kExifTagThumbnailLength);
        // The thumbnail is recorded only when its length entry is an inline SHORT or LONG, which
        // PutValue can rewrite.
        if (basics.thumbnailLength > 0 && length && length->valueInside &&
            (length->type == kExifShort || length->type == kExifLong)) {
            layout.thumbnailAt = kTiffStart + size_t(basics.thumbnailOffset);
            layout.thumbnailLength = size_t(basics.thumbnailLength);
            layout.thumbnailLengthField = {size_t(kTiffStart + length->valueOffset), length->type};
        }
    }
    return true;
}

bool ExifPatchOrientation(std::vector<uint8_t>& segment, int orientation) {
    ExifLayout layout;
    // False when there is no orientation field. The value is written as given into every recorded
    // field.
    if (!ExifLocate(segment, layout) || layout.orientation.empty()) return false;
    for (size_t at : layout.orientation) PutValue(segment, at, kExifShort, uint32_t(orientation), layout.bigEndian);
    return true;
}

bool ExifPatchPixelSize(std::vector<uint8_t>& segment, int width, int height) {
    ExifLayout layout;
    if (!ExifLocate(segment, layout) || (layout.pixelWidth.empty() && layout.pixelHeight.empty())) return false;
    // Every field is checked before any is written, so a size that does not fit one field leaves
    // all sizes untouched.
    for (const auto& f : layout.pixelWidth)
        if (!Fits(f, width)) return false;
    for (const auto& f : layout.pixelHeight)
        if (!Fits(f, height)) return false;
    for (const auto& f : layout.pixelWidth) PutValue(segment, f.at, f.type, uint32_t(width), layout.bigEndian);
    for (const auto& f : layout.pixelHeight) PutValue(segment, f.at, f.type, uint32_t(height), layout.bigEndian);
    return true;
}

bool ExifReplaceThumbnail(std::vector<uint8_t>& segment, const std::vector<uint8_t>& thumbnail) {
    ExifLayout layout;
    if (!ExifLocate(segment, layout) || layout.thumbnailLength == 0 || thumbnail.empty() ||
        thumbnail.size() > layout.thumbnailLength)
        return false;
    // A thumbnail said to lie over the tables that point at it is not rewritten.
    const size_t end = layout.thumbnailAt + layout.thumbnailLength;
    for (const auto& [first, bytes] : layout.tables)
        if (first < end && layout.thumbnailAt < first + bytes) return false;
    // The thumbnail is also refused when its span would cover its own length field, an orientation
    // value or a thumbnail size field, because the copy would overwrite them.
    const auto inside = [&](size_t at) { return at >= layout.thumbnailAt && at < end; };
    if (inside(layout.thumbnailLengthField.at)) return false;
    for (size_t at : layout.orientation)
        if (inside(at)) return false;
    for (const auto* fields : {&layout.thumbnailWidth, &layout.thumbnailHeight})
        for (const auto& f : *fields)
            if (inside(f.at)) return false;
    // The new bytes go at the old start and the rest of the old space is zeroed, keeping the
    // segment's length and every offset. Putting 4200 bytes into 5000 leaves 800 zeros and sets
    // the length field to 4200.
    std::copy(thumbnail.begin(), thumbnail.end(), segment.begin() + std::ptrdiff_t(layout.thumbnailAt));
    std::fill(segment.begin() + std::ptrdiff_t(layout.thumbnailAt + thumbnail.size()),
              segment.begin() + std::ptrdiff_t(layout.thumbnailAt + layout.thumbnailLength), uint8_t(0));
    PutValue(segment, layout.thumbnailLengthField.at, layout.thumbnailLengthField.type, uint32_t(thumbnail.size()),
             layout.bigEndian);
    // IFD1's size fields describe the thumbnail now there.
    const JpegSegmentList list = JpegWalkSegments(thumbnail.data(), thumbnail.size(), JpegWalkStop::AtFirstScan);
    // Each size field is set only where the new frame size fits. A thumbnail with no readable
    // frame leaves the old sizes as they were.
    if (const std::optional<JpegFrame> frame = JpegReadFrame(list, thumbnail.data())) {
        for (const auto& f : layout.thumbnailWidth)
            if (Fits(f, frame->width)) PutValue(segment, f.at, f.type, uint32_t(frame->width), layout.bigEndian);
        for (const auto& f : layout.thumbnailHeight)
            if (Fits(f, frame->height)) PutValue(segment, f.at, f.type, uint32_t(frame->height), layout.bigEndian);
    }
    return true;
}

std::vector<uint8_t> ExifThumbnailBytes(const std::vector<uint8_t>& segment) {
    ExifLayout layout;
    // Returns exactly the length the length field gives, so after a replacement the bytes returned
    // are the new thumbnail without its zero padding.
    if (!ExifLocate(segment, layout) || layout.thumbnailLength == 0) return {};
    const auto first = segment.begin() + std::ptrdiff_t(layout.thumbnailAt);
    return {first, first + std::ptrdiff_t(layout.thumbnailLength)};
}

}  // namespace orv
