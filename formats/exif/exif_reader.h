// The one reader of EXIF data: the TIFF structure inside a JPEG's "Exif" APP1 segment. It only reads
// over bytes that the caller owns and checks every offset and count against them, so damaged camera
// files give "not found", never a read outside the segment. Offsets are kept alongside the values so
// that later in-place edits know where each value lives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace orv {

// The TIFF header: byte order ("II" little-endian, "MM" big-endian), 42, and the offset of IFD0.
// All offsets below count from the first byte of this header.
struct TiffView {
    const uint8_t* data = nullptr;
    size_t size = 0;
    bool bigEndian = false;
    uint32_t firstIfd = 0;

    bool Has(uint64_t offset, uint64_t length) const { return offset <= size && length <= size - offset; }
    // Callers check Has() first.
    uint16_t U16(uint64_t offset) const;
    uint32_t U32(uint64_t offset) const;
};

// False when the bytes do not start with a TIFF header.
bool TiffOpen(const uint8_t* data, size_t size, TiffView& view);

// Field types of TIFF entries.
enum ExifType : uint16_t {
    kExifByte = 1, kExifAscii = 2, kExifShort = 3, kExifLong = 4, kExifRational = 5, kExifSByte = 6,
    kExifUndefined = 7, kExifSShort = 8, kExifSLong = 9, kExifSRational = 10, kExifFloat = 11, kExifDouble = 12,
};
// Bytes of one value of the type, 0 for a type the reader does not know.
int ExifTypeSize(uint16_t type);

struct ExifEntry {
    uint16_t tag = 0;
    uint16_t type = 0;
    uint32_t count = 0;
    uint64_t entryOffset = 0;  // the 12-byte entry itself
    uint64_t valueOffset = 0;  // the value: inside the entry when it takes 4 bytes or fewer, else where it points
    uint64_t valueBytes = 0;   // count x type size (0 for unknown types)
    bool valueInside = false;  // the whole value lies within the data (always false for unknown types)
};

struct ExifIfd {
    uint32_t offset = 0;
    std::vector<ExifEntry> entries;
    uint32_t next = 0;  // offset of the next IFD of the chain, 0 at its end
};

// Reads the IFD at `offset`: false when its entry table does not fit in the data. A next-IFD offset
// that does not fit reads as 0.
bool ExifReadIfd(const TiffView& view, uint32_t offset, ExifIfd& ifd);

// The chain of IFDs from `first` (IFD0, IFD1, ...): it stops at offset 0, at an IFD that does not fit,
// at an offset already visited (a loop) and after `maxIfds` IFDs.
inline constexpr size_t kExifMaxChain = 16;
std::vector<ExifIfd> ExifReadChain(const TiffView& view, uint32_t first, size_t maxIfds = kExifMaxChain);

const ExifEntry* ExifFind(const ExifIfd& ifd, uint16_t tag);

// Value `index` of a BYTE, SHORT or LONG entry; nothing for other types, a value outside the data or
// an index past the count.
std::optional<uint32_t> ExifUnsigned(const TiffView& view, const ExifEntry& entry, uint32_t index = 0);

struct ExifRationalValue {
    uint32_t numerator = 0;
    uint32_t denominator = 0;
};
// Value `index` of a RATIONAL entry (denominators of 0 are returned as they are).
std::optional<ExifRationalValue> ExifRational(const TiffView& view, const ExifEntry& entry, uint32_t index = 0);

// Tags the loaders use.
enum : uint16_t {
    kExifTagOrientation = 0x0112,
    kExifTagThumbnailOffset = 0x0201,  // JPEGInterchangeFormat
    kExifTagThumbnailLength = 0x0202,  // JPEGInterchangeFormatLength
};

// What loading a JPEG needs from its EXIF data.
struct ExifBasics {
    int orientation = 0;           // IFD0's orientation, 1..8; 0 when absent or out of range
    uint64_t thumbnailOffset = 0;  // IFD1's JPEG thumbnail, from the TIFF header
    uint64_t thumbnailLength = 0;  // 0 when there is none, or when it does not lie inside the data
};
ExifBasics ExifReadBasics(const TiffView& view);

// The TIFF structure of the first "Exif\0\0" APP1 segment before the image data of a JPEG file.
bool ExifFindInJpeg(const uint8_t* jpeg, size_t size, TiffView& view);

}  // namespace orv
