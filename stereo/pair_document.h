// The pair as the program works on it: two sides, each with its image and what its file told when it
// was opened, and how the two are lined up. Opening reads each file once; saving takes the source's
// metadata from here, not from the file again. What is shown of the pair (arrangement, zoom, scroll,
// display images, titles) belongs to whoever shows it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "align/apply_alignment.h"
#include "formats/load_info.h"
#include "image/dib.h"
#include "stereo/stereo_load.h"

namespace orv {

// What a side's file told when it was opened.
struct SideSource {
    std::string path;               // the file the image came from
    LoadInfo info;                  // what its reader found: type, depth and size as read, comment, transparency
    int frame = 0;                  // of a file holding two images (MPO, DAS, two-frame GIF): 0 the first, 1 the second
    std::vector<uint8_t> jpegHead;  // the side's JPEG image up to its first scan: EXIF, ICC, XMP, IPTC, JPS
};

struct DocumentSide {
    HDIB image;  // 24 bits
    SideSource source;
};

// How the two images are lined up.
struct PairAlignment {
    int32_t offsetX = 0;  // positive moves the right image left against the left image
    int32_t offsetY = 0;  // positive moves the right image down
    bool swapped = false;  // the views were exchanged since opening
    SideAlignment left, right;  // the easy adjustment's values of each side
};

struct PairDocument {
    DocumentSide left, right;  // right.image is empty for one image
    PairAlignment alignment;

    bool IsPair() const { return bool(right.image); }
    // Exchanges the sides; the offsets change sign so that the same parts of the scene stay aligned.
    void Swap();
};

enum class OpenResult {
    Opened,
    Unreadable,  // a file could not be read, or no reader took it (the path is in `failedPath`)
    CannotCut,   // one file that readers take but that cannot be cut by the layout asked for
};

// Opens one or two files into `doc`, reading each once. One file holds a pair as `format` says, or
// without one as the file says by itself (StereoLayoutOfBytes: a file that keeps its right view first
// has its sides exchanged, unmarked), or is one image (Single, or a file that says nothing). The offsets
// a file records (a camera's parallax, a DAS container's alignment) become the document's.
OpenResult OpenPairDocument(const std::vector<std::string>& paths, std::optional<StereoFormat> format, PairDocument& doc,
                            std::string* failedPath = nullptr);

// The segments of the JPEG image in `data` up to its first scan (its metadata); empty for any other file.
std::vector<uint8_t> JpegHead(const uint8_t* data, size_t size);
// The head of the image a side of a one-file pair comes from: the first or second image of a
// multi-picture file, the left or right part of a DAS container, or the file itself.
std::vector<uint8_t> SideHead(const std::vector<uint8_t>& bytes, int frame);

}  // namespace orv
