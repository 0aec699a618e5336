// A pair of JPEG images made into a JPEG picture without holding either image or the picture whole:
// both are decoded a few rows at a time, composed in row bands and encoded in strips as the rows come.
// With a budget of two or more threads, each image decodes on a thread of its own while two more
// compose and encode the strips; with one, all of it takes turns on the calling thread. Either way the
// bytes are the same, and the pixels those of composing the whole images.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "formats/jpeg/jpeg_save.h"
#include "image/dib.h"
#include "stereo/compose.h"
#include "stereo/stereo_mode.h"

namespace orv {

// True when the picture of `mode` can be made this way: each of its rows comes from a few rows of the
// pair (side by side and its mirrored and half-width forms, interlaces, anaglyphs, the Sharp LCD and
// DLP pictures, left-right-left, one side alone), or it stacks whole rows of the two (over/under).
bool StreamsInBands(StereoMode mode);

struct StreamInput {
    const uint8_t* data = nullptr;  // one JPEG image
    size_t size = 0;
};

struct StreamOutput {
    int quality = 90;
    JpegKind kind = JpegKind::Colour;
    JpegSettings settings;
};

struct StreamedPicture {
    // Left, Right: that image is damaged or cut short; NotStreamable: a file this way cannot read (CMYK,
    // turned by its EXIF, another size than given), which the whole-image path reads.
    enum class Failure { None, NotStreamable, Left, Right, Memory, Stopped };
    Failure failure = Failure::None;
    std::vector<JpegStrip> strips;  // the picture without metadata, as JpegJoinStrips joins them
    HDIB preview;               // what the EXIF thumbnail is made from (ExifThumbnailSampleSize)
    int width = 0, height = 0;
};

// The picture of the two images (of one size, upright) in `mode`, cut by the offsets as ComposeOutput
// cuts them. `compose` must not collect ghost histograms. The picture's size must be one that
// ExifThumbnailSampleSize samples (pictures of a few hundred pixels are not worth streaming); the
// caller checks that with StreamedPictureSize first.
StreamedPicture ComposeStreamed(const StreamInput& left, const StreamInput& right, int width, int height,
                                StereoMode mode, int offsetX, int offsetY, const ComposeContext& compose,
                                const StreamOutput& output);

// Forces the band height (rounded up to a multiple of kJpegStripRows; 0: by the images' width), so that
// tests of small pictures see several bands and strips.
void SetStreamBandRows(int rows);

// The size of that picture; false when the mode does not stream or the cut is empty.
bool StreamedPictureSize(int width, int height, StereoMode mode, int offsetX, int offsetY,
                         const ComposeContext& compose, int* pictureWidth, int* pictureHeight);

}  // namespace orv
