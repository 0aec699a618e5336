// Rewriting the marker segments of a JPEG file without touching its image data: setting the comment,
// putting, deleting, saving and restoring the EXIF segment, dropping the thumbnail's JFIF header, and
// compacting a file before it goes into a multi-picture file. Everything up to the first scan is
// rebuilt segment by segment; the scan data and what follows are copied as they are.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orv {

class Prompt;

enum class JpegRewriteMode {
    SetComment = 1,      // COM segments replaced by one holding the given comment (none when empty)
    PutExif = 2,         // EXIF segments replaced by the given one
    CleanThumbnail = 3,  // APP0 segments dropped
    DeleteExif = 4,      // EXIF segments dropped
    SaveExif = 5,        // the first EXIF segment copied out, the file unchanged
    RestoreExif = 6,     // EXIF segments replaced by the given one (read from a backup file)
    // The two images of a multi-picture file: the given MPF segment goes in front of the segment that
    // follows the first APP1 segment (none into a file without APP1), everything else stays. For the
    // first image the data offsets of the segment's index are given from the start of the file and are
    // stored relative to the segment's MP header where it lands; the second image's goes in unchanged.
    MpoFirst = 8,
    MpoSecond = 9,
    // No APP0; one EXIF segment, followed by the image's own ICC profile, XMP packet and IPTC record
    // (JpegSameImageSegments: no MPF, no extended XMP, no gain-map or appended-image description); no
    // other APP1, APP2 or APP13 segment; runs of DQT and of DHT merged.
    Compact = 10,
};

// Results of the rewriter; 0 is success.
enum JpegRewriteError {
    kRewriteOk = 0,
    kRewriteCannotOpen = 1,     // the file cannot be opened for writing (read-only?)
    kRewriteCannotRead = 2,
    kRewriteNotJpeg = 3,        // the file does not start with SOI
    kRewriteShortRead = 5,
    kRewriteCannotCreate = 6,   // the new file cannot be created beside the old one
    kRewriteBadAuxiliary = 7,   // the auxiliary file cannot be read or written, or is not one EXIF segment
                                // (one MPF segment for the multi-picture modes)
    kRewriteDamaged = 9,        // the segments up to the first scan do not hold together
    kRewriteTimes = 10,         // the file was rewritten but its times could not be put back
};

// An APP1 segment whose payload starts "Exif\0\0". XMP and other APP1 segments are not EXIF and are
// left alone by every mode.
bool JpegIsExifSegment(const uint8_t* segment, size_t size);

// True when `bytes` are exactly one EXIF APP1 segment, marker to end (what a backup file holds).
bool ExifSegmentWellFormed(const std::vector<uint8_t>& bytes);

// The rewrite on bytes in memory. `insert` is the comment text (SetComment), the complete EXIF
// segment (PutExif, RestoreExif) or the complete MPF segment (MpoFirst, MpoSecond). For SaveExif,
// `saved` receives the first EXIF segment (empty when there is none) and `out` a copy of the input.
// Returns a JpegRewriteError.
int JpegRewriteBytes(const uint8_t* in, size_t size, JpegRewriteMode mode, const std::vector<uint8_t>& insert,
                     std::vector<uint8_t>& out, std::vector<uint8_t>* saved = nullptr);

// The same on a file, which is replaced through a new file written beside it and renamed over it (the
// old file stays whole on any failure) and keeps its access and modification times. `auxiliary` is the
// backup file that SaveExif writes and RestoreExif reads; `insert` serves the other modes. Failures
// are shown on `prompt` (may be null).
int JpegRewriteSegments(Prompt* prompt, const std::string& path, JpegRewriteMode mode,
                        const std::vector<uint8_t>& insert = {}, const std::string& auxiliary = {});

}  // namespace orv
