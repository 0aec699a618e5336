// The options of orvelle-cli, read from its argument list.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "align/alignment_file.h"
#include "align/estimate_alignment.h"
#include "stereo/stereo_load.h"
#include "stereo/stereo_mode.h"

namespace orv {

struct CliOptions {
    std::vector<std::string> inputs;  // one image, or the left and the right image
    std::string output;
    std::optional<StereoMode> mode;
    // --anaglyph: a grey colour pair (mode 21) or a colour kind (mode 22), by name or number.
    std::string anaglyph;
    std::optional<int> leftGamma, rightGamma, leftContrast, rightContrast;
    std::optional<std::array<int32_t, 18>> matrix;
    std::optional<std::array<int, 5>> ghost;  // p0..p3 and the base kind
    std::optional<std::pair<int, int>> offset;  // X,Y
    bool swap = false;
    bool panorama = false;
    // Changes to each image before composing, in this order.
    int orient = 0;             // EXIF orientation 1..8 to turn upright; 0 none
    int rotate = 0;             // 90, 180 or 270 degrees clockwise
    int resizeWidth = 0;        // --resize WxH
    int resizeHeight = 0;
    int resizePercent = 0;      // --resize P%
    int sharpen = 0;            // --sharpen N, 1..64
    bool edges = false;         // --edges
    std::optional<int> edgeThreshold;  // --edge-threshold T (else the setting, 16)
    std::optional<SideAlignment> adjustLeft, adjustRight;
    std::optional<int> focalLength;   // millimetres on a 36 mm-wide frame, for the perspective turns
    std::optional<int> canvasGrowth;  // 0..20
    bool reversePerspective = false;
    std::string loadAlignment;  // an alignment file whose values the options above override
    std::string saveAlignment;  // where to write the alignment values the command applies
    std::optional<AutoAlignSettings> autoAlign;  // find the alignment from the pair itself
    bool printAlignment = false;  // print the alignment values the command applied
    bool autoCrop = false;      // cut both images to the part every warp left filled
    int tiffCompression = 0;    // 0 none, 1 PackBits, 2 Deflate, 3 LZW
    int quality = 0;            // JPEG quality 1-100; 0: the setting's
    uint64_t targetSize = 0;    // JPEG: the largest file size in bytes; 0: none
    bool stripMetadata = false; // JPEG: no EXIF, ICC profile, XMP or IPTC of the sources
    std::optional<int> sampling;  // JPEG chroma subsampling: 0 standard, 1 vertical only, 3 none
    bool grey = false;            // JPEG: one grey channel
    bool rgbAnaglyph = false;     // JPEG anaglyphs stored in RGB
    std::optional<int> mpoKind;   // 0 Fujifilm, 1 Nintendo 3DS: the camera EXIF frames without their own get
    int frames3ds = -1;           // MPO: 3DS frames with this border; -1 none
    bool leftRightFiles = false;  // the left and the right image as OUT_l and OUT_r
    std::string settingsFile;
    std::string demoFolder;  // --demo: make a sample pair and compose it there
    bool demo = false;
    bool exif = false;  // print the properties and EXIF text of the one input
    bool split = false; // write the frames of the one (MPO) input as JPEG files
    // Lossless JPEG operations (one at a time): a turn (90, 180, 270; -1 by the EXIF orientation), a
    // flip ('h' or 'v'), a crop (W, H, X, Y), the split of a side-by-side JPEG, the join of two.
    int losslessRotate = 0;
    char losslessFlip = 0;
    std::optional<std::array<int, 4>> losslessCrop;
    bool losslessSplit = false;
    bool losslessJoin = false;
    int colours = 0;       // --colours N: BMP, PNG, TIFF and GIF outputs reduced to N colours (2..256)
    std::string animatedGif;  // --animated-gif OUT.gif: the pair shown in turn
    std::string depthMap;  // --depth-map OUT: the right image becomes the depth map, written alone to OUT
    bool Lossless() const { return losslessRotate || losslessFlip || losslessCrop || losslessSplit || losslessJoin; }
    std::optional<StereoFormat> inputFormat;  // how one input file holds the pair; none: what the file says
    // --batch: every input (files, and the images of folders) converted into the folder -o names.
    bool batch = false;
    int jobs = 0;            // --jobs N: workers, 1..8; 0: two
    std::string format;      // --format EXT: what the outputs are written as (default jpg)
    std::string prefix;      // --prefix P: put in front of every output name
    bool replace = false;    // --replace: outputs that exist are replaced, else left and reported
    std::string recipe;      // --recipe FILE.mcv: a saved multi-conversion recipe
    // --align-series first|one-by-one|one-by-one-mean: the inputs are one series of single images,
    // lined up by automatic alignment and each written alone (implies --batch).
    std::string alignSeries;
    bool help = false;
    bool version = false;
};

// The options, or the text of a usage error in `error`.
std::optional<CliOptions> ParseCliOptions(const std::vector<std::string>& args, std::string& error);

std::string CliUsage();

// The alignment values the command applies: those of `file` (the --load-alignment file, else the
// defaults), with each value the command line gives itself in place of the file's, whether it stands
// before or after --load-alignment. --adjust-left and --adjust-right replace the whole side;
// --reverse-perspective can only turn the reverse forms on.
AlignmentValues AppliedAlignment(const CliOptions& o, const AlignmentValues& file);

// --input-format by number or name.
std::optional<StereoFormat> InputFormatFromText(const std::string& text);

// The mode and the grey pair or colour kind that --anaglyph names, given the --mode asked for (if any);
// nothing when the name is unknown or does not fit the mode.
struct AnaglyphChoice {
    StereoMode mode;
    int value;  // GreyAnaglyphColours for mode 21, ColourAnaglyphKind for mode 22
};
std::optional<AnaglyphChoice> ResolveAnaglyph(const std::string& name, std::optional<StereoMode> mode);

}  // namespace orv
