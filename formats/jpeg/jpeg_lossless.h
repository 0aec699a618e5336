// Changing JPEG files without decoding their pixels: turns, flips, crops, the split of a side-by-side
// JPEG into its halves and the join of two JPEGs into one. The DCT blocks are moved as they are
// (libjpeg-turbo's lossless transformer), so no quality is lost; nothing here ever re-encodes pixels,
// and what cannot be done losslessly fails with a reason instead.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "formats/jpeg/jpeg_save.h"

namespace orv {

// What the frame header says, read by libjpeg's own header reader.
struct JpegHeaderInfo {
    int width = 0;
    int height = 0;
    bool progressive = false;
    int maxSamplingH = 1;  // the largest horizontal and vertical sampling factors: the MCU is 8 times these
    int maxSamplingV = 1;
};
std::optional<JpegHeaderInfo> JpegReadHeaderInfo(const uint8_t* data, size_t size);

enum class LosslessOp { Copy, Rotate90, Rotate180, Rotate270, FlipHorizontal, FlipVertical, Crop };

struct LosslessRequest {
    LosslessOp op = LosslessOp::Copy;
    // Crop: the region in pixels. Its corner moves left and up to the MCU grid and the region grows by
    // as much, as jpegtran does; it must lie inside the image.
    int x = 0, y = 0, width = 0, height = 0;
    // Every marker of the source (EXIF, ICC, XMP, comments) goes into the result; off, none does.
    bool copyMarkers = true;
};

// The transformed file, or empty with the reason in `error`. Turns and flips drop the partial MCU
// columns and rows at the edges that cannot move (jpegtran's -trim). With the markers copied, an EXIF
// segment gets the new pixel size and a thumbnail made from the new image, and a turn sets its
// orientation to 1; the rest is byte for byte what `jpegtran -copy all -trim` (or `-copy none`) writes.
std::vector<uint8_t> JpegTransformBytes(const uint8_t* data, size_t size, const LosslessRequest& request,
                                        const JpegSettings& settings, std::string* error);

// The same from file to file; the output is written beside its target and renamed over it, so a
// failure leaves no partial file. A copy is the source's bytes unchanged.
bool JpegTransformFile(const std::string& source, const std::string& output, const LosslessRequest& request,
                       const JpegSettings& settings, std::string* error);

// Turns by kind 0 = 90°, 1 = 180°, 2 = 270° clockwise, or 3 = as the EXIF orientation asks (6, 3 and 8
// turn; any other value, or none, copies the file unchanged).
bool LosslessRotate(const std::string& source, const std::string& output, int kind, bool copyMarkers,
                    const JpegSettings& settings, std::string* error);

// The crop that takes each half of a side-by-side JPEG of `width` pixels: the right half starts at u,
// half the width rounded up to a multiple of 16, so that it lies on the MCU grid; each half is
// width - u wide, and the columns between are dropped.
struct SplitHalves {
    int start = 0;  // u
    int width = 0;  // width - u
};
SplitHalves SplitHalvesOf(int width);

// Writes the left half to `first` and the right half to `second` (the other way round with `swap`).
// A progressive source gives sequential halves.
bool LosslessSplit(const std::string& source, const std::string& first, const std::string& second, bool swap,
                   bool copyMarkers, const JpegSettings& settings, std::string* error);

// Joins two JPEGs side by side into `output`: each is cut to the smaller height, and to its width
// rounded down to a multiple of 16 (with `sameWidth`, both to the smaller such width); the right one
// goes on the right (the other way round with `swap`). False, touching no file, when the two do not
// share their sampling factors. The canvas and the drop need jpegtran, started by argument vector from
// `workFolder`'s temporary files.
bool LosslessJoin(const std::string& output, const std::string& first, const std::string& second, bool swap,
                  bool sameWidth, bool copyMarkers, const std::string& workFolder, std::string* error);

}  // namespace orv
