// The small picture of a file that the open dialog shows: the file as it will open, its kind, its
// size and its orientation, made fast enough to follow the selection.
#pragma once

#include <string>

#include "image/dib.h"

namespace orv {

struct OpenPreview {
    HDIB image;        // 24 bits, within the box; empty when nothing reads the file
    std::string kind;  // "Jpeg Stereo File", "Jpeg File", "DAS File", "MPO File", "BMP File", ...; "" for none
    int width = 0, height = 0;  // the file's full picture, as stored
    int orientation = 100;      // the JPEG's EXIF orientation 1..8, 100 when it has none
};

// The file at `path` as the pending open type `openType` (app/open_type.h) will open it, fitted into
// boxWidth x boxHeight keeping its proportions: the two views of a pair side by side with a small black
// gap (both images of an MPO or a DAS file, the two frames of a GIF, the two parts a stereo layout
// cuts), a single image by itself. JPEGs are decoded at the smallest scale that covers the box.
OpenPreview MakeOpenPreview(const std::string& path, int openType, int boxWidth, int boxHeight);

}  // namespace orv
