// The EXIF segments given to JPEG files that have none of their own: five templates, each a complete
// APP1 segment without thumbnail, and the builder that appends a thumbnail and fills in the date, the
// pixel size and the lengths. The camera templates imitate what the two stereo cameras write, so that
// MPO files made from them are taken for the cameras' own (the MPO reader looks for their maker notes).
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace orv {

enum class ExifTemplateId {
    Plain,      // any JPEG ("II", 640 bytes)
    FujiLeft,   // the two images of a Fujifilm-style MPO ("II", 1478 and 1490 bytes)
    FujiRight,
    N3dsLeft,   // the two images of a Nintendo 3DS-style MPO ("MM", 692 bytes each)
    N3dsRight,
};

// Each template is a complete APP1 segment without thumbnail: FF E1, the length, "Exif\0\0", then the
// TIFF structure (header at offset 10), whose IFD1 points at the template's end, where the builder
// appends the thumbnail. The date, the pixel sizes and the lengths lie at fixed offsets per template.

// The template bytes, built at first use and constant afterwards (empty for an unknown id).
const std::vector<uint8_t>& ExifTemplate(ExifTemplateId id);

// A complete APP1 segment (FF E1 ... thumbnail): the template with `thumbnailJpeg` appended, the three
// date fields set to `date` ("YYYY:MM:DD HH:MM:SS" and its NUL), the pixel size, the thumbnail length and
// the segment length in the template's byte order. Empty when the segment would not fit a JPEG segment
// (template + thumbnail - 2 > 65535), the date is not 19 characters, the thumbnail is empty, or a size
// lies outside 1..65535 (no JPEG has such a size).
std::vector<uint8_t> ExifBuildFromTemplate(ExifTemplateId id, const std::string& date, int width, int height,
                                           const std::vector<uint8_t>& thumbnailJpeg);

// "%04d:%02d:%02d %02d:%02d:%02d" of a broken-down local time.
std::string ExifDateText(const std::tm& t);

}  // namespace orv
