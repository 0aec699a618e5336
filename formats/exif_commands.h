// Giving the JPEG files the program writes their EXIF data, and the EXIF commands of the file list
// (backup, delete, restore, orientation).
#pragma once

#include <string>
#include <vector>

#include "formats/jpeg_save.h"
#include "image/dib.h"

namespace orv {

class Prompt;

// Which template a JPEG without a source EXIF segment gets: the program's own, or the left or right
// image of a multi-picture file (the camera kind chosen by the "nMpotype" setting).
enum class ExifTemplateChoice { Plain, Left, Right };

// The EXIF thumbnail of an image: at most 160 pixels on its long side; on a black 160 x 120 canvas
// when the settings ask for the 2 x 1 sampling that camera-compatible files use.
HDIB ExifThumbnailOf(const HDIB& image, const JpegSettings& s);

// The source's EXIF segment brought up to date for a new image of `image`'s size whose pixels are
// upright: orientation 1, the new pixel size, and the thumbnail remade from `image` when one no larger
// than the old fits in its place. False when the segment cannot be read.
bool ExifRefreshSegment(std::vector<uint8_t>& segment, const HDIB& image, const JpegSettings& s);

// Gives the new JPEG at `path` an EXIF segment built from a template, with the file's date, the size
// of `image` (or, when null, of the file itself) and a thumbnail of it. Only a file without EXIF is
// treated. True when the segment was put in.
bool ExifFromTemplate(Prompt* prompt, const std::string& path, ExifTemplateChoice choice, const JpegSettings& s,
                      const HDIB* image = nullptr);

// After `image` was saved as the JPEG at `path`: the first EXIF segment of `source` (which is only
// read) goes into the new file, refreshed as above; without a source, or when the source has no
// EXIF, the file gets the plain template instead. Failures leave the new file without EXIF.
void ExifCarryOver(Prompt* prompt, const std::string& path, const HDIB& image, const std::string& source,
                   const JpegSettings& s);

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

// The EXIF thumbnail of a JPEG file, decoded; empty when it has none.
HDIB ExifThumbnailImage(const std::string& path);

}  // namespace orv
