// The file properties view: every EXIF field of a JPEG file as a readable row (ID, Item, Contenu),
// after a few general rows about the file, and the same list as plain text for the clipboard.
// The decoder only reads bytes it was given and checks every offset and count against them, so a
// damaged file gives fewer rows, never a read outside the data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "formats/file_type.h"

namespace orv {

struct ExifPropertyRow {
    std::string id;       // the tag as four lower-case hex digits, or "General"
    std::string item;     // the tag's name
    std::string content;  // its value as text (at most kExifContentMax bytes)
};

// The list view's columns hold this much; longer values are cut (on a UTF-8 character boundary).
// Texts from the file are shown as valid UTF-8: bytes that do not form a character read "\xNN", and
// control characters in values become spaces.
inline constexpr size_t kExifContentMax = 120;

struct ExifProperties {
    std::vector<ExifPropertyRow> rows;  // general rows first, then the EXIF rows, then the multi-picture rows
    std::string comment;                // the file's COM text (its first 255 bytes, invalid bytes as "\xNN")
    bool hasExif = false;               // false: only the general rows
    // The GPS position in 1e-7 degree units, negative south and west; unset when the values are
    // missing, have a zero denominator or lie outside the globe.
    std::optional<int64_t> latitudeE7, longitudeE7;
};

// Bytes of the file at `offset` (counted from the first byte given to the decoder); may return
// fewer bytes than asked, or none.
using ExifReadMore = std::function<std::vector<uint8_t>(uint64_t offset, size_t size)>;

// How far the decoder looks: the first bytes of the file, and the second window read for an IFD0 that
// lies far away.
inline constexpr size_t kExifWindow = 65535;

// The EXIF rows (no general rows) of the JPEG whose first bytes are `data`, with its comment. EXIF data
// continued in the EXIF segments right after the first is read joined to it (ExifSegmentOf). An IFD0
// offset above 32768 in a single segment makes the decoder ask `readMore` (may be empty) for kExifWindow
// bytes there; offsets keep counting from the TIFF header.
ExifProperties ExifDecodeRows(const uint8_t* data, size_t size, const ExifReadMore& readMore = {});

// The rows of a multi-picture file, from its bytes (the image at `data` and what follows it): every
// image of the first image's MPF index (attribute, size and offset; ID "b002"), then the parallax the
// camera recorded for a stereo pair (ID "927c", in pixels of the second image). None for other files.
std::vector<ExifPropertyRow> ExifMpfRows(const uint8_t* data, size_t size);

// The "General" rows: file type, original size against the current one, colour depth, file size.
std::vector<ExifPropertyRow> ExifGeneralRows(FileTypeCode type, int width, int height, int currentWidth,
                                             int currentHeight, int bitCount, uint64_t fileSize);

// Both lists for a file: the general rows, then the EXIF rows of the JPEG image that starts at
// `containerOffset` in the file (0 except for an image inside a DAS container), then its multi-picture
// rows (ExifMpfRows). A file that cannot be read, or has no readable EXIF block, gives the general rows
// only, with the multi-picture rows when it has them.
ExifProperties ExifShowProperties(const std::string& path, int currentWidth, int currentHeight, FileTypeCode type,
                                  int width, int height, int bitCount, uint64_t containerOffset);

// The clipboard text: the file name, the comment, then one "ID\tItem\tContenu" line per row, with
// "\r\n" line ends.
std::string ExifPropertiesText(const std::string& fileName, const ExifProperties& p);

}  // namespace orv
