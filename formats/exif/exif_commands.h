// Giving the JPEG files the program writes their EXIF data, and the EXIF commands of the file list
// (backup, delete, restore, orientation).
#pragma once

#include <ctime>
#include <string>
#include <vector>

#include "formats/jpeg/jpeg_save.h"
#include "image/dib.h"

namespace orv {

class Prompt;

// Which template a JPEG without a source EXIF segment gets: the program's own, or the left or right
// image of a multi-picture file (the camera kind chosen by the "nMpotype" setting).
enum class ExifTemplateChoice { Plain, Left, Right };

// The EXIF thumbnail of an image: at most 160 pixels on its long side; on a black 160 x 120 canvas
// when the settings ask for the 2 x 1 sampling that camera-compatible files use.
HDIB ExifThumbnailOf(const HDIB& image, const JpegSettings& s);
// The size a picture of width x height is first sampled down to at nearest pixel (as ImageScale does
// it) on its way to the thumbnail; false when it is small enough to be averaged whole. The picture so
// sampled gives the same thumbnail as the picture itself, so work that never holds the whole picture
// can keep just those pixels.
bool ExifThumbnailSampleSize(int width, int height, int* sampledWidth, int* sampledHeight);

// The source's EXIF segment brought up to date for a new image of `image`'s size whose pixels are
// upright: orientation 1, the new pixel size, and the thumbnail remade from `image` when one no larger
// than the old fits in its place. False when the segment cannot be read.
bool ExifRefreshSegment(std::vector<uint8_t>& segment, const HDIB& image, const JpegSettings& s);
// The same for a picture of width x height that `preview` shows at any size (no new thumbnail when it
// is null); the orientation becomes `orientation` when that is 1..8 and is left alone otherwise.
bool ExifRefreshSegmentFor(std::vector<uint8_t>& segment, const HDIB& preview, int width, int height, int orientation,
                           const JpegSettings& s);

// The EXIF segment of the template `choice` for a picture of width x height whose thumbnail is made
// from `picture`, dated `when` (local time). Empty, after a box on `prompt` with `caption`, on failure.
std::vector<uint8_t> ExifTemplateSegment(Prompt* prompt, const std::string& caption, ExifTemplateChoice choice,
                                         const HDIB& picture, int width, int height, const JpegSettings& s,
                                         time_t when);

// Gives the new JPEG at `path` an EXIF segment built from a template, with the file's date, the size
// of `image` (or, when null, of the file itself) and a thumbnail of it. Only a file without EXIF is
// treated. True when the segment was put in.
bool ExifFromTemplate(Prompt* prompt, const std::string& path, ExifTemplateChoice choice, const JpegSettings& s,
                      const HDIB* image = nullptr);

// After `image` was saved as the JPEG at `path`: the first EXIF segment of `source` (which is only
// read) goes into the new file, refreshed as above; without a source, or when the source has no
// EXIF, the file gets the plain template instead. Failures leave the new file without EXIF. For a
// source holding two images (a multi-picture file, a DAS container), `takeRight` takes the EXIF of
// the second (right) image instead of the first.
void ExifCarryOver(Prompt* prompt, const std::string& path, const HDIB& image, const std::string& source,
                   const JpegSettings& s, bool takeRight = false);

// The EXIF segment a source gives, as above; empty when it has none.
std::vector<uint8_t> ExifSourceSegment(const std::string& source, bool takeRight);

// The segment ExifCarryOver puts into a new JPEG of `image` dated `when`, for writers that insert it
// before the file is written (JpegSave's `exif`) rather than rewriting the file afterwards. Without
// `orTemplate`, a source without EXIF gives an empty segment instead of the plain template's.
std::vector<uint8_t> ExifSegmentFor(Prompt* prompt, const std::string& caption, const HDIB& image,
                                    const std::string& source, const JpegSettings& s, bool takeRight, time_t when,
                                    bool orTemplate = true);

// The same from the source's EXIF segment as it was read (empty: none).
std::vector<uint8_t> ExifSegmentFromSource(Prompt* prompt, const std::string& caption, const HDIB& image,
                                           std::vector<uint8_t> segment, const JpegSettings& s, time_t when,
                                           bool orTemplate = true);

// The same for a picture of width x height whose thumbnail is made from `preview` (the picture, or
// what ExifThumbnailSampleSize says of it).
std::vector<uint8_t> ExifSegmentFromSource(Prompt* prompt, const std::string& caption, const HDIB& preview, int width,
                                           int height, std::vector<uint8_t> segment, const JpegSettings& s, time_t when,
                                           bool orTemplate = true);

// Remakes the thumbnail of the JPEG at `path` from `image` and sets its orientation to 1. True when
// the thumbnail was replaced.
bool ExifRebuildThumbnail(const std::string& path, const HDIB& image, const JpegSettings& s);

// The file list's commands. The backup of "photo.jpg" is "photo.exf", the file's EXIF segment as it
// stands.
std::string ExifBackupName(const std::string& path);
bool ExifSaveBackup(Prompt* prompt, const std::string& path);         // false when the file has no EXIF
bool ExifDelete(Prompt* prompt, const std::string& path, bool keepBackup);
bool ExifRestore(Prompt* prompt, const std::string& path);            // only into a file without EXIF
// Menu choices 0..7 stand for the orientation values 1, 6, 3, 8, 2, 7, 4, 5. The value is written in
// place, and the file keeps its times.
bool ExifSetOrientation(const std::string& path, int choice);

// In-place work on the EXIF segment of a JPEG file: only the bytes that change are written, so the
// rest of the user's file is never at risk.
enum class ExifFileMode {
    ReadOrientation = 0,
    ExtractThumbnail = 1,
    WriteOrientation = 2,  // the file keeps its times
    PatchPixelSize = 3,    // PixelXDimension and PixelYDimension from the frame header
    ReplaceThumbnail = 4,  // a thumbnail no longer than the old one, and the orientation when one is given
    SizeAndComment = 10,   // the frame size and the comment only
};
struct ExifFileState {
    int orientation = 100;  // read by mode 0 (100: none); written by modes 2 and 4 when 1..8
    int width = 0, height = 0;  // from the frame header (any kind of frame); 0 when unknown
    std::string comment;        // the first comment, at most 255 bytes
    std::vector<uint8_t> thumbnail;  // what mode 1 extracts and mode 4 puts in
};
enum : int {
    kExifThumbnailExtracted = 0,
    kExifDone = 1,
    kExifCannotOpen = 2,
    kExifCannotWrite = 3,
    kExifNotFound = 4,  // no frame header before the image data, or no EXIF segment
};
int ExifFileOp(const std::string& path, ExifFileMode mode, ExifFileState& state);

// The EXIF thumbnail of a JPEG file, decoded; empty when it has none.
HDIB ExifThumbnailImage(const std::string& path);

}  // namespace orv
