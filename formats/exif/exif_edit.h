// Reading a JPEG file's EXIF segment without changing the file, and editing such a segment where its
// values lie: the orientation, the pixel size and the embedded thumbnail. Every edit keeps the
// segment's layout, so maker notes whose offsets count from the TIFF header stay readable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace orv {

// The first EXIF APP1 segment (marker to end) of the JPEG held in `jpeg`, or empty. EXIF data continued
// in the EXIF segments right after it come joined into it when the whole fits one segment.
std::vector<uint8_t> ExifSegmentOf(const uint8_t* jpeg, size_t size);

// The same from a file, which is only read. Empty when the file has no EXIF segment before its image
// data or cannot be read.
std::vector<uint8_t> ExifReadSegment(const std::string& path);

// Where the values that the program rewrites lie inside one EXIF segment. Offsets count from the
// segment's first byte (its 0xFF); 0 means "not present".
struct ExifLayout {
    bool bigEndian = false;
    std::vector<size_t> orientation;  // value fields of the Orientation entries of IFD0 and IFD1 (SHORT)
    struct SizeField {
        size_t at = 0;
        uint16_t type = 0;  // SHORT, LONG, or the signed SSHORT and SLONG that some writers use
    };
    // The main image's size: PixelXDimension / PixelYDimension of the Exif IFD, and ImageWidth /
    // ImageLength of IFD0 when a writer gave them.
    std::vector<SizeField> pixelWidth, pixelHeight;
    // The thumbnail's own size fields in IFD1: ImageWidth / ImageLength, and PixelXDimension /
    // PixelYDimension where a writer put them there.
    std::vector<SizeField> thumbnailWidth, thumbnailHeight;
    size_t thumbnailAt = 0;       // the IFD1 JPEG thumbnail, when it lies wholly inside the segment
    size_t thumbnailLength = 0;
    SizeField thumbnailLengthField;  // the JPEGInterchangeFormatLength value
    // The IFD entry tables read (first byte, byte count), which a new thumbnail must not overwrite.
    std::vector<std::pair<size_t, size_t>> tables;
};

// False when the bytes are not a well-formed EXIF segment with a readable IFD0.
bool ExifLocate(const std::vector<uint8_t>& segment, ExifLayout& layout);

// Each writes the value into every field of the kind that the segment has; false when it has none
// (or, for the sizes, when a SHORT field cannot hold the value).
bool ExifPatchOrientation(std::vector<uint8_t>& segment, int orientation);
bool ExifPatchPixelSize(std::vector<uint8_t>& segment, int width, int height);

// Puts a new thumbnail JPEG where the old one lies, when it is not longer: the length field gets the
// new length, IFD1's size fields the new thumbnail's width and height (from its frame header), and the
// bytes left over are zeroed. False (segment unchanged) otherwise.
bool ExifReplaceThumbnail(std::vector<uint8_t>& segment, const std::vector<uint8_t>& thumbnail);

// The embedded thumbnail JPEG of an EXIF segment, or empty.
std::vector<uint8_t> ExifThumbnailBytes(const std::vector<uint8_t>& segment);

}  // namespace orv
