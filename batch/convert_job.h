// The one conversion pipeline: open, prepare, adjust, compose, save. The command line, the desktop
// program's Save As and every batch worker describe what they want as a ConvertJob and run it with
// the execution context they give it (thread budget, stop request, progress, work folder).
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "align/alignment_file.h"
#include "align/apply_alignment.h"
#include "align/estimate_alignment.h"
#include "base/job_context.h"
#include "formats/jpeg/jpeg_lossless.h"
#include "image/dib.h"
#include "stereo/pair_document.h"
#include "stereo/render_settings.h"
#include "stereo/stereo_load.h"
#include "stereo/stereo_mode.h"

namespace orv {

// Where and how the result is written; the format comes from the path's extension.
struct SaveRequest {
    std::string path;
    int quality = 0;           // JPEG quality 1..100; 0: the render settings' own
    uint64_t targetSize = 0;   // JPEG: the best quality whose file fits in this many bytes; 0: none
    int tiffCompression = 0;   // 0 none, 1 PackBits, 2 Deflate, 3 LZW
    bool stripMetadata = false;  // no EXIF, ICC profile, XMP or IPTC of the sources
    time_t date = 0;             // the date of EXIF data the program makes itself; 0: the time of the save
    bool noGhosts = true;        // anaglyphs in JPEG without chroma subsampling (or in RGB), so no colour bleeds
    bool grey = false;           // JPEG: one grey channel
    int frames3ds = -1;          // MPO: each frame made a 3DS frame with this border (pixels); -1: as it is
    // BMP, PNG, TIFF: the picture reduced to this many colours (2..256) first; 0: full colour. A GIF
    // is always reduced, to 256 colours when this is 0.
    int colours = 0;
    int gifDelay = 10;           // the animated GIF of a pair (the alternate arrangement): hundredths of a second a frame
};

// A rectangle of pixels counted from the top-left corner, the right column and bottom row left out.
struct PixelRect {
    int left = 0, top = 0, right = 0, bottom = 0;
};

// How a resize to a width and a height meets an image of other proportions.
enum class ResizeForm {
    Stretch,         // to exactly that size
    CropAndStretch,  // first cut about the centre to the size's proportions, then to exactly that size
    // The width given and the height of the image's proportions (the height given when that is within
    // 2 % of it); a height that would be larger is the one given, and the width follows from it.
    Fit,
    FitOnCanvas,  // as Fit, then centred on a black canvas of exactly that size
};

// Both images resized to width x height, in one of the forms above.
struct ResizeStep {
    int width = 0, height = 0;
    ResizeForm form = ResizeForm::Fit;
};

struct ConvertJob {
    std::vector<std::string> inputs;          // one file (which may hold the pair), or the left and the right
    std::optional<StereoFormat> inputFormat;  // how one file holds the pair; none: what the file says
    // Changes to each image, in this order.
    int orientLeft = 0, orientRight = 0;  // each side turned or mirrored as it is opened: ImageOrient's 2..8; 0 none
    int orient = 0;          // EXIF orientation 1..8 to turn upright; 0 none
    int rotate = 0;          // 90, 180 or 270 degrees clockwise
    int resizeWidth = 0, resizeHeight = 0;
    int resizePercent = 0;
    int sharpen = 0;           // sharpening strength 1..64 after the resize; 0 none
    std::optional<int> edges;  // the edges as black lines on white, with this threshold
    // Alignment values of each side, applied through one warp (render.warp gives the focal length,
    // the canvas growth and the reverse forms); autoCrop cuts both to the part every warp filled.
    std::optional<SideAlignment> adjustLeft, adjustRight;
    bool autoCrop = false;
    int offsetX = 0, offsetY = 0;  // positive X moves the right image left, positive Y moves it down
    // Finds the alignment from the pair itself (after the changes to each image above), in place of
    // the values and offsets above; a pair with too few matching details is left as it is, with a
    // warning.
    std::optional<AutoAlignSettings> autoAlign;
    bool alignOrFail = false;  // with autoAlign: a pair with too few matches fails instead, writing nothing
    // The steps a multi-conversion recipe takes once the pair is aligned, in this order. With
    // cutToOffsets the offsets (the ones found by autoAlign) are first applied to the images, both cut
    // to the part they share, so that the steps see the pair as it is shown; a file's own offsets are
    // then applied as it is opened, before the images change.
    bool cutToOffsets = false;
    std::optional<PixelRect> crop;  // both cut to it where it lies on them; nothing on them keeps them
    std::optional<ResizeStep> resize;
    int fitWithinWidth = 0, fitWithinHeight = 0;  // both reduced, keeping proportions, when the left one is larger
    int gammaLeft = 100, gammaRight = 100;        // hundredths (ImageGamma); 100 unchanged
    int sharpenAligned = 0;                       // sharpening strength 1..64 after the gamma; 0 none
    bool swap = false;             // exchange the views (the offsets keep the same scene parts aligned)
    bool panorama = false;         // 360-degree pair: the offsets wrap around
    // The left and the right image as two files, named after the output with "_l" and "_r" before
    // its extension: cut from the picture of a mirrored arrangement, else each image aligned by the
    // offsets.
    bool leftRightFiles = false;
    std::optional<StereoMode> mode;  // none: side by side for a pair, the single image for one
    bool my3d = false;               // the picture (side by side) made the My3D viewer's image
    // The right image replaced by the depth map of the aligned pair (both cut to the overlap, the offsets
    // then 0). The map alone is written to depthMapPath when it is given; the picture of the new pair
    // to save.path when that is given.
    bool depthMap = false;
    std::string depthMapPath;
    RenderSettings render;
    SaveRequest save;
};

enum class JobStatus {
    Done = 0,
    FileError = 1,  // an input could not be read, or the output not written
    Refused = 2,    // the job asks for what cannot be done (an input as output, a sliver, a size too large)
    Stopped = 3,    // stopped on request; nothing was written
};

struct JobResult {
    JobStatus status = JobStatus::Done;
    std::string error;                  // why, when not done
    bool writeFailed = false;           // the failure was writing an output (the inputs were read)
    std::vector<std::string> warnings;  // what the user should know of a job that was done
    std::vector<std::string> notes;     // what it chose ("out.jpg written at quality 57")
    std::vector<std::string> written;   // the files written, in order
    int quality = 0;                    // the JPEG quality a target size led to
    std::optional<AlignmentValues> foundAlignment;  // what the automatic alignment found and applied
    int matchedPoints = 0;                          // the points it kept (or found, when too few)
    bool tooFewPoints = false;                      // alignOrFail: the pair was not aligned, nothing written
};

// Runs the job with `context` as the calling thread's job. Every message is plain English.
JobResult RunConvertJob(const ConvertJob& job, const JobContext& context);

// Writes a picture made elsewhere (the window's composition, the sample pair's) as a job's save does;
// `mode` is what it shows (for a JPS header); the metadata are `source`'s when given.
JobResult SavePicture(const HDIB& picture, StereoMode mode, const SaveRequest& save, const RenderSettings& render,
                      const JobContext& context, const SideSource* source = nullptr);
// Writes two images made elsewhere, already lined up, as one multi-picture (.mpo) or DAS (.das) file
// with their sources' metadata.
JobResult SaveImagePair(const HDIB& left, const HDIB& right, const SideSource& leftSource,
                        const SideSource& rightSource, const SaveRequest& save, const RenderSettings& render,
                        const JobContext& context);

// The two halves of a side-by-side picture as a GIF that shows them in turn, looping for ever, with
// save.gifDelay between the frames; both reduced to one palette of save.colours (0: 256) colours.
JobResult SaveAnimatedGif(const HDIB& sideBySide, const SaveRequest& save, const std::string& comment,
                          const JobContext& context);

// The files a split of `input` writes: OUT_l.jpg and OUT_r.jpg, OUT being `output` (else the input)
// without its extension; images after the second go beside the right one as OUT_rs01.jpg, ...
std::pair<std::string, std::string> SplitNames(const std::string& input, const std::string& output);
JobResult RunSplitJob(const std::string& input, const std::string& output, const JobContext& context);

// A lossless JPEG operation from file to file: one transform (turn, flip, crop; a turn by the EXIF
// orientation with autoRotate), the split of a side-by-side JPEG into output_l.jpg and output_r.jpg
// (output: the input when empty), or the join of two JPEGs side by side, each cut to the smaller
// width and height (the pair's own). The markers of the source (EXIF first) are copied unless
// stripMetadata.
struct LosslessJob {
    enum class Kind { Transform, Split, Join };
    Kind kind = Kind::Transform;
    std::vector<std::string> inputs;
    std::string output;
    LosslessRequest request;
    bool autoRotate = false;
    bool swap = false;
    bool stripMetadata = false;
    JpegSettings jpeg;  // for the EXIF thumbnails remade
};
JobResult RunLosslessJob(const LosslessJob& job, const JobContext& context);

// True for the extensions a job writes: .jpg .jpeg .jps .stj .mpo .das .bmp .tif .tiff .png .tga .gif.
bool OutputFormatKnown(const std::string& path);

}  // namespace orv
