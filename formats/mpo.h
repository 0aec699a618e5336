// Multi-picture (MPO) files: two or more complete JPEG files one after the other, each carrying an
// APP2 "MPF" segment that describes the set. Stereo cameras and consoles write the left and the right
// view this way.
#pragma once

#include <cstdint>
#include <string>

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

// Writes the MPO file at `path` from a left and a right JPEG file (which are not changed). Both
// frames get EXIF (theirs, with a new thumbnail, or the camera template chosen by the "nMpotype"
// setting) followed by the MPF segment. The file is built beside the target and renamed over it only
// on success. False (with a box on `prompt`, may be null) on failure.
bool MpoWrite(Prompt* prompt, const std::string& path, const std::string& leftJpeg, const std::string& rightJpeg);

// The first two images of an MPO, the first on the left and the second on the right of one 24-bit
// image of twice the width; empty when the file is not a two-image MPO that can be read as a pair.
// `parallax` (may be null) receives what the camera recorded.
HDIB MpoLoad(Prompt* prompt, const std::string& path, MpoParallax* parallax);

// Writes the first two images of an MPO as JPEG files of their own. False on failure.
bool MpoSplit(const std::string& path, const std::string& firstOut, const std::string& secondOut);

}  // namespace orv
