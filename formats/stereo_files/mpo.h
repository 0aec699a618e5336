// Multi-picture (MPO) files: two or more complete JPEG files one after the other, each carrying an
// APP2 "MPF" segment that describes the set. Stereo cameras and consoles write the left and the right
// view this way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "formats/jpeg/jpeg_save.h"
#include "image/dib.h"

namespace orv {

class Prompt;

// The alignment a camera recorded for its pair, in pixels of the second image: positive X moves the
// right image left against the left one, positive Y moves it down.
struct MpoParallax {
    bool found = false;
    int offsetX = 0;
    int offsetY = 0;
};

// How MpoWrite prepares the two images.
struct MpoWriteOptions {
    // Decode each input, reduce it to fit 3648 x 2736, encode it at quality 80 and give it the camera
    // template's EXIF, instead of taking the input file's own coded data.
    bool remakeInputs = false;
    // The encoder settings for what is encoded: the EXIF thumbnails come in the 160 x 120 layout of the
    // cameras with the 2 x 1 sampling.
    JpegSettings jpeg{2, false};
};

// Writes the MPO file at `path` from a left and a right JPEG file (which are not changed). Both
// frames get EXIF (theirs, with a new thumbnail, or the camera template chosen by the "nMpotype"
// setting) followed by the MPF segment. The file is built beside the target and renamed over it only
// on success. False on failure; an input that cannot be read and a target that cannot be written show
// a box on `prompt` (may be null), and so do the EXIF steps.
bool MpoWrite(Prompt* prompt, const std::string& path, const std::string& leftJpeg, const std::string& rightJpeg);
bool MpoWrite(Prompt* prompt, const std::string& path, const std::string& leftJpeg, const std::string& rightJpeg,
              const MpoWriteOptions& options);

// The same from the two JPEG images in memory (no file is written but the MPO): frames given the camera
// template are dated `leftDate` and `rightDate`.
bool MpoWriteFrames(Prompt* prompt, const std::string& path, const std::vector<uint8_t>& leftJpeg,
                    const std::vector<uint8_t>& rightJpeg, const MpoWriteOptions& options, time_t leftDate,
                    time_t rightDate);

// The MPO file's bytes from two JPEG files that are ready to go in (each with an APP1 segment and no
// MPF segment): the first with its MPF segment, zero bytes up to a multiple of 16 that leaves 16 to 31
// of them, then the second with its own. False when a frame lacks APP1, already has MPF, or the file
// would not fit the 32-bit sizes of the index.
bool MpoBuild(const std::vector<uint8_t>& left, const std::vector<uint8_t>& right, std::vector<uint8_t>& out);

// Where the two images of a stereo MPO lie in its bytes.
struct MpoFrames {
    uint64_t firstSize = 0;  // the first image starts at 0 and ends past its EOI
    uint64_t secondOffset = 0;
    uint64_t secondSize = 0;
};

// The first two images of a stereo MPO: the first image's MP index must list two disparity (or
// multi-angle) JPEG images, and the second must start with SOI at the offset the index gives, or, when
// that offset is damaged, right after the first image and its zero padding with an MPF segment of its
// own. Nothing for plain JPEG files, concatenated JPEG files without MPF, primary images with a gain
// map or a large thumbnail, and MPF segments whose header is damaged.
std::optional<MpoFrames> MpoFindFrames(const uint8_t* data, size_t size);

// The first two images of an MPO, the first on the left and the second on the right of one 24-bit
// image of twice the width; empty when the file is not a two-image MPO that can be read as a pair.
// The second image is turned as the first one's EXIF orientation says; images of different sizes are
// each centred on a black canvas of the larger width and height. `parallax` (may be null) receives
// what the camera recorded.
HDIB MpoLoad(Prompt* prompt, const std::string& path, MpoParallax* parallax);
HDIB MpoLoadMemory(const uint8_t* data, size_t size, MpoParallax* parallax);

// The same two images as two images of one size, without joining them. False (both empty) when the
// file is not a two-image MPO that can be read as a pair.
bool MpoLoadPair(const std::string& path, HDIB& left, HDIB& right, MpoParallax* parallax);
bool MpoLoadPairMemory(const uint8_t* data, size_t size, HDIB& left, HDIB& right, MpoParallax* parallax);

// What the camera recorded in the frames found: a Nintendo 3DS parallax (the first image's maker note)
// or a Fujifilm one (the second image's maker note, scaled by the second image's size as decoded).
// Nothing found, a value that is not finite or a zero denominator give found = false or offset 0.
MpoParallax MpoReadParallax(const uint8_t* data, size_t size, const MpoFrames& frames, int secondWidth,
                            int secondHeight);

// Sets the parallax recorded in an EXIF segment (a Nintendo 3DS or Fujifilm maker note) to zero, for
// frames written already aligned: a reader that applies the recorded parallax then leaves them as
// they are. The float 0.0 and the rationals 0/d are all zero bytes. True when a parallax was found.
bool MpoClearParallax(std::vector<uint8_t>& exifSegment);

// Writes the first two images of an MPO as JPEG files of their own, without MPF segments; further
// images of at least 1000 bytes go to the second name less its extension followed by "s01.jpg",
// "s02.jpg", ... False when the file does not hold two complete JPEG images or an output cannot be
// written. `written` (may be null) receives the paths written, in order.
bool MpoSplit(const std::string& path, const std::string& firstOut, const std::string& secondOut,
              std::vector<std::string>* written = nullptr);

// The images MpoSplit writes, from the file's bytes: each complete JPEG image in turn (the first from
// byte 0, each next one from the SOI after the previous one's end) without its MPF segments.
std::vector<std::vector<uint8_t>> MpoSplitImages(const uint8_t* data, size_t size);

}  // namespace orv
