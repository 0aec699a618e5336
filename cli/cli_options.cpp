/*
 * Turns the orvelle-cli argument list into a CliOptions and holds the help text and the name
 * tables the options use. ParseCliOptions reads the arguments once, left to right: each option
 * that takes a value consumes the next argument and range-checks it at once, and each plain
 * argument becomes an input. A second stage then checks how the options combine for the kind of
 * command given: batch, EXIF print, split, lossless operation, alignment file only, or one
 * conversion. ResolveAnaglyph and InputFormatFromText accept a number or a table name.
 * AppliedAlignment lays the command line's alignment values over those read from a file.
 */
#include "cli/cli_options.h"

#include <charconv>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "base/paths.h"
#include "batch/convert_job.h"

namespace orv {

namespace {

// The whole text must be one base-10 integer: from_chars takes no leading '+' or spaces, reports a
// value outside int as an error, and the end check rejects trailing text. If the result is false,
// `value` may already hold leading digits ("12x" stores 12), so callers must not read it then.
bool ParseInt(const std::string& text, int& value) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size() && !text.empty();
}

// Comma-separated whole numbers, between `least` and `most` of them.
bool ParseList(const std::string& text, std::vector<int>& values, size_t least, size_t most) {
    // Every comma starts a new field, so an empty field ("1,,2") or a trailing comma ("1,2,")
    // fails in ParseInt. The count is checked only after all fields parsed, so "1,2,3" with least
    // 5 fails at the end.
    values.clear();
    size_t start = 0;
    while (true) {
        const size_t comma = text.find(',', start);
        int v = 0;
        // For the last field the length is npos, which takes the rest of the text; otherwise it is
        // the span up to the comma.
        if (!ParseInt(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start), v))
            return false;
        values.push_back(v);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return values.size() >= least && values.size() <= most;
}

// R,S,PV,PH,B[,SHIFT]: rotation, size, vertical and horizontal perspective, barrel, shift.
std::optional<SideAlignment> ParseAdjustment(const std::string& text) {
    // Five or six values in the fixed order R,S,PV,PH,B,SHIFT; a missing shift is 0. Example:
    // "30,0,0,0,0" gives rotation 30 and shift 0, while "0,1001,0,0,0" fails because size is
    // limited to ±1000.
    std::vector<int> v;
    if (!ParseList(text, v, 5, 6)) return std::nullopt;
    SideAlignment a;
    a.rotation = v[0];
    a.size = v[1];
    a.perspectiveV = v[2];
    a.perspectiveH = v[3];
    a.barrel = v[4];
    a.perspectiveShift = v.size() > 5 ? v[5] : 0;
    // Ranges: rotation, both perspectives and barrel within ±900, size within ±1000, shift within
    // ±100; one value out of range rejects the whole adjustment.
    const bool inRange = std::abs(a.rotation) <= 900 && std::abs(a.size) <= 1000 && std::abs(a.perspectiveV) <= 900 &&
                         std::abs(a.perspectiveH) <= 900 && std::abs(a.barrel) <= 900 &&
                         std::abs(a.perspectiveShift) <= 100;
    if (!inRange) return std::nullopt;
    return a;
}

}  // namespace

namespace {

// `value` is the mode's own setting: JobFor's render settings turn it into GreyAnaglyphColours
// under GreyAnaglyph and into ColourAnaglyphKind under ColourAnaglyph.
struct AnaglyphName {
    const char* name;
    StereoMode mode;
    int value;
};

// The values count from 0 within each mode: 0-3 for the grey pairs and 0-6 for the colour kinds,
// the same bounds ResolveAnaglyph applies to a bare number.
constexpr AnaglyphName kAnaglyphNames[] = {
    {"red-cyan", StereoMode::GreyAnaglyph, 0},
    {"red-green", StereoMode::GreyAnaglyph, 1},
    {"red-blue", StereoMode::GreyAnaglyph, 2},
    {"yellow-blue", StereoMode::GreyAnaglyph, 3},
    {"colour", StereoMode::ColourAnaglyph, 0},
    {"half-colour", StereoMode::ColourAnaglyph, 1},
    {"colour-yellow-blue", StereoMode::ColourAnaglyph, 2},
    {"half-colour-yellow-blue", StereoMode::ColourAnaglyph, 3},
    {"optimized", StereoMode::ColourAnaglyph, 4},
    {"ghost-reduced", StereoMode::ColourAnaglyph, 5},
    {"dubois", StereoMode::ColourAnaglyph, 6},
};

}  // namespace

// A number is read by the mode: under GreyAnaglyph it is a grey pair 0-3, under ColourAnaglyph or
// with no mode a colour kind 0-6, under any other mode nothing. Example: "2" with no mode gives
// ColourAnaglyph 2, with grey-anaglyph it gives GreyAnaglyph 2. A name must match a table entry
// whose mode agrees with a given mode; without a mode, the first match decides the mode.
std::optional<AnaglyphChoice> ResolveAnaglyph(const std::string& name, std::optional<StereoMode> mode) {
    int number = 0;
    if (ParseInt(name, number)) {
        // A number is a grey pair under --mode 21, else a colour kind.
        const bool grey = mode == StereoMode::GreyAnaglyph;
        // With no mode, `grey` is false (an empty optional never equals a value) and this test is
        // skipped, so the number falls to the colour kinds.
        if (mode && !grey && *mode != StereoMode::ColourAnaglyph) return std::nullopt;
        // The upper bound follows the mode: 3 for grey, 6 for colour.
        if (number < 0 || number > (grey ? 3 : 6)) return std::nullopt;
        return AnaglyphChoice{grey ? StereoMode::GreyAnaglyph : StereoMode::ColourAnaglyph, number};
    }
    // Entries are tried in table order; the first whose name matches and whose mode fits a given
    // mode wins.
    for (const AnaglyphName& a : kAnaglyphNames)
        if (SameName(name, a.name) && (!mode || *mode == a.mode)) return AnaglyphChoice{a.mode, a.value};
    // An unknown name, or a known name under a mode it does not belong to, yields no choice;
    // ParseCliOptions turns that into its usage error.
    return std::nullopt;
}

namespace {

// Names for the input layouts; numbers bypass this table and go through StereoFormatFromInt.
const struct {
    const char* name;
    StereoFormat format;
} kInputFormats[] = {
    {"side-by-side", StereoFormat::SideBySide},      {"over-under", StereoFormat::OverUnder},
    {"interlaced", StereoFormat::Interlaced},        {"anaglyph-grey", StereoFormat::AnaglyphGrey},
    {"sis", StereoFormat::Sis},                      {"anaglyph-colour", StereoFormat::AnaglyphColour},
    {"tri-delta-hh", StereoFormat::TriDeltaHH},      {"tri-delta-bb", StereoFormat::TriDeltaBB},
    {"left-right-left", StereoFormat::LeftRightLeft}, {"single", StereoFormat::Single},
};

}  // namespace

// A text that parses as a whole number is never looked up by name; its result is whatever
// StereoFormatFromInt returns, and ParseCliOptions reports an error only when that is empty.
std::optional<StereoFormat> InputFormatFromText(const std::string& text) {
    int number = 0;
    if (ParseInt(text, number)) return StereoFormatFromInt(number);
    for (const auto& f : kInputFormats)
        if (SameName(text, f.name)) return f.format;
    return std::nullopt;
}

// One literal from adjacent string pieces; the ranges and defaults it states are enforced in
// ParseCliOptions and JobFor, so both must change together.
std::string CliUsage() {
    return "Usage: orvelle-cli LEFT RIGHT -o OUT [options]\n"
           "       orvelle-cli IMAGE -o OUT [options]\n"
           "       orvelle-cli --pair-of IMAGE -o OUT [options]\n"
           "       orvelle-cli STEREOFILE [-o OUT] --split\n"
           "       orvelle-cli --exif IMAGE\n"
           "       orvelle-cli --demo [FOLDER]\n"
           "       orvelle-cli --batch INPUT... -o FOLDER [options]\n"
           "       orvelle-cli [--load-alignment FILE] [alignment options] --save-alignment FILE\n"
           "\n"
           "Composes a stereo pair (or one image) into a stereo picture. Reads JPEG, JPEG 2000,\n"
           "BMP, TIFF, GIF, PNG and TGA files, whatever their names say. A JPEG written from a\n"
           "JPEG keeps the EXIF data of the left image (upright, with the new size and thumbnail),\n"
           "its ICC profile, IPTC and XMP; other JPEGs get EXIF data of their own. One file\n"
           "holding both images (MPO, JPS, STJ, DAS) opens as a pair by itself; other layouts\n"
           "need --input-format. An image may be given as an http or https address: it is\n"
           "downloaded first, and one side of a pair (x_r.jpg) brings the other (x_l.jpg) when\n"
           "the server has it.\n"
           "\n"
           "Options:\n"
           "  -o, --output FILE   the picture to write: .jpg, .bmp, .tif, .png, .gif or .tga, or the\n"
           "                      stereo files .jps and .stj (the picture as JPEG), .mpo (the\n"
           "                      aligned left and right images as a multi-picture file) and\n"
           "                      .das (both images and the alignment in one container)\n"
           "  --input-format F    how one input holds the pair, by number or name: 0 side-by-side,\n"
           "                      1 over-under, 2 interlaced, 3 anaglyph-grey, 4 sis,\n"
           "                      5 anaglyph-colour, 6 tri-delta-hh, 7 tri-delta-bb,\n"
           "                      8 left-right-left, 20 single\n"
           "  --pair-of FILE      the pair that FILE belongs to: its partner is the name with the\n"
           "                      letter before the extension exchanged (x_l.jpg and x_r.jpg, L and\n"
           "                      R); the one with l or L is the left image\n"
           "  --split             write the two images of an MPO as OUT_l.jpg and OUT_r.jpg\n"
           "                      (OUT: -o without its extension, else the input's name)\n"
           "  --lossless-rotate 90|180|270|auto   turn a JPEG without re-encoding it (auto: as\n"
           "                      its EXIF orientation says); edge blocks that cannot turn are dropped\n"
           "  --lossless-flip h|v mirror a JPEG left-right or top-bottom without re-encoding it\n"
           "  --lossless-crop WxH+X+Y  cut a JPEG without re-encoding it (the corner moves up and\n"
           "                      left to the 8 or 16-pixel block grid, the region grows by as much)\n"
           "  --lossless-split    cut a side-by-side JPEG into OUT_l.jpg and OUT_r.jpg without\n"
           "                      re-encoding (the few columns between the halves are dropped)\n"
           "  --lossless-join     put a left and a right JPEG side by side without re-encoding\n"
           "                      (each cut to the smaller size, on the 16-pixel grid; needs jpegtran)\n"
           "                      (lossless operations copy the EXIF data, with the new size and\n"
           "                      thumbnail, unless --strip-metadata)\n"
           "  --colours N         BMP, PNG and TIFF outputs reduced to N colours (2-256) without\n"
           "                      dithering; a .gif output always is (256 unless given)\n"
           "  --animated-gif OUT.gif  the aligned pair as a GIF that shows the left and the right\n"
           "                      image in turn, for ever (frame time: the setting nAniint, in\n"
           "                      hundredths of a second, else 10)\n"
           "  --depth-map OUT     replace the right image by the depth map of the aligned pair (near\n"
           "                      is bright) and write it to OUT; -o then writes the left image and\n"
           "                      the map as a pair\n"
           "  --quality Q         JPEG quality 1-100 (default: the setting, else 70)\n"
           "  --target-size N     JPEG: the best quality whose file fits in N bytes (K, M allowed)\n"
           "  --strip-metadata    JPEG: leave out the sources' EXIF data, ICC profile, XMP and\n"
           "                      IPTC (the file gets the program's own EXIF: date, size, thumbnail)\n"
           "  --tiff-compression none|packbits|deflate|lzw   (default none)\n"
           "  --sharpen N         sharpen each image after resizing, strength 1 (soft) to 64 (hard)\n"
           "  --edges             each image's edges as black lines on white (threshold: the\n"
           "                      setting nEdgedtc, else 16); --edge-threshold T sets it (0-255)\n"
           "  --sampling standard|vertical|none  JPEG chroma subsampling: 2x2, vertical only,\n"
           "                      or none (default: standard; anaglyphs are never subsampled)\n"
           "  --grey              JPEG: store one grey channel\n"
           "  --rgb-anaglyph      JPEG anaglyphs stored in RGB, without colour conversion\n"
           "  --left-right        write the left and the right image as two files, OUT with _l\n"
           "                      and _r before its extension: the halves of a mirrored\n"
           "                      arrangement, else each image aligned by the offsets\n"
           "  --mpo-kind fuji|3ds camera EXIF for MPO frames that have none of their own\n"
           "  --3ds-frames B      MPO: make each frame a 640 x 480 Nintendo 3DS frame, the image\n"
           "                      fitted inside a border of B pixels (implies --mpo-kind 3ds)\n"
           "  --mode MODE         arrangement, by number or name (default 0 for a pair, 25 for\n"
           "                      one image): 0 side-by-side, 1 side-by-side-mirror-right,\n"
           "                      2 side-by-side-mirror-left, 3 side-by-side-mirror-both, 4 iz3d,\n"
           "                      5 over-under, 6 over-under-mirror-bottom, 7 over-under-mirror-top,\n"
           "                      8 over-under-mirror-both, 9 holoblade, 10 adjustment-view,\n"
           "                      15 half-width-side-by-side, 16 half-height-over-under,\n"
           "                      20 row-interlace, 21 grey-anaglyph, 22 colour-anaglyph, 23 sharp-lcd,\n"
           "                      24 dlp-checkerboard, 25 single-image, 26 left-only, 27 right-only,\n"
           "                      28 alternate, 29 column-interlace, 99 triple-left-right-left\n"
           "  --anaglyph KIND     grey pairs red-cyan, red-green, red-blue, yellow-blue (mode 21);\n"
           "                      colour kinds colour, half-colour, colour-yellow-blue,\n"
           "                      half-colour-yellow-blue, optimized, ghost-reduced, dubois (mode 22);\n"
           "                      or a number: the grey pair under --mode 21, else the colour kind\n"
           "  --gamma-left G, --gamma-right G        anaglyph gamma in hundredths (1-500, 100 = 1.0)\n"
           "  --contrast-left C, --contrast-right C  anaglyph contrast (-100..100)\n"
           "  --matrix M0,...,M17 optimized anaglyph matrix in thousandths\n"
           "  --ghost P0,P1,P2,P3[,BASE]  ghost reduction (0-255, 128 neutral; base 0 colour,\n"
           "                      1 half colour, 2 optimized)\n"
           "                      (anaglyph values not given come from the settings)\n"
           "  --offset X,Y        alignment offsets in pixels: positive X moves the right image\n"
           "                      left against the left image, positive Y moves it down\n"
           "  --swap              exchange the left and the right image (the offset keeps\n"
           "                      the same parts of the scene aligned)\n"
           "  --panorama          360-degree pair: the offset wraps around\n"
           "  --orient N          turn each image upright from its EXIF orientation N (1-8)\n"
           "  --rotate DEG        turn each image by 90, 180 or 270 degrees clockwise\n"
           "  --resize WxH|P%     resize each image to W x H pixels, or to P per cent\n"
           "  --adjust-left R,S,PV,PH,B[,SHIFT]\n"
           "  --adjust-right R,S,PV,PH,B[,SHIFT]\n"
           "                      alignment values of one side, applied through one warp:\n"
           "                      rotation (tenths of a degree, positive clockwise), size (tenths of\n"
           "                      a per cent), vertical and horizontal perspective (tenths of a\n"
           "                      degree), barrel correction (-900..900), perspective shift\n"
           "  --focal MM          focal length for the perspective turns (default 35)\n"
           "  --canvas-growth N   the horizontal perspective makes the canvas (10+N)/10 as high\n"
           "  --reverse-perspective  use the reverse perspective forms (the canvas grows wider)\n"
           "  --auto-crop         cut both images to the part the warps left filled\n"
           "  --load-alignment FILE\n"
           "                      apply the alignment values of FILE (.alv): the offsets, both sides'\n"
           "                      values, focal length, canvas growth and reverse perspective; --offset,\n"
           "                      --adjust-left, --adjust-right, --focal, --canvas-growth and\n"
           "                      --reverse-perspective, before or after it, take the place of the file's\n"
           "  --save-alignment FILE\n"
           "                      write the alignment values the command applies to FILE (.alv);\n"
           "                      without -o and images, only this file is written\n"
           "  --auto-align        find the alignment from the pair itself: rotation, size, both\n"
           "                      perspectives, vertical shift, and the horizontal offset that puts\n"
           "                      the nearest details at the stereo window; it replaces the values\n"
           "                      and offsets given\n"
           "  --window-mode M     0 nearest details at the window, 1 the same unless the depth\n"
           "                      exceeds 1/25 of the width (default), 2 no horizontal change,\n"
           "                      3,D a deviation of D tenths of a per cent of the width,\n"
           "                      4,S far details S pixels apart (all imply --auto-align)\n"
           "  --crossed           the pair is for cross-eyed viewing (implies --auto-align)\n"
           "  --shift-only        find only the two offsets (implies --auto-align)\n"
           "  --precise           larger working images, slower (implies --auto-align)\n"
           "  --print-alignment   print the alignment values the command applied\n"
           "  --exif              print the file's properties and EXIF data, as the properties\n"
           "                      view shows them\n"
           "  --batch             convert every pair of the files and folders given into the\n"
           "                      folder -o names (made when missing): x_l.jpg goes with x_r.jpg,\n"
           "                      other files hold their pair (MPO, JPS...); every option above\n"
           "                      applies to each; the log goes to stdout, failures to stderr\n"
           "  --format EXT        batch: the outputs' format by extension (default jpg); each is\n"
           "                      named FOLDER/PREFIX + the (left) input's name + .EXT\n"
           "  --prefix P          batch: put P in front of every output name\n"
           "  --replace           batch: replace outputs that exist (else they are left and reported)\n"
           "  --jobs N            batch: convert N pairs at a time, 1-8 (default 2)\n"
           "  --recipe FILE.mcv   batch: a saved multi-conversion recipe gives the arrangement,\n"
           "                      format, quality or target size, resize, sharpening, swap, prefix\n"
           "                      and output folder that the command line leaves unset\n"
           "  --align-series KIND batch: the inputs, in name order, are one series of single\n"
           "                      images (frames of a wobble or lenticular picture) lined up by\n"
           "                      automatic alignment and cut to the part all of them show:\n"
           "                      'first' against the first image (with a .csv of the points all\n"
           "                      share), 'one-by-one' each against its neighbour from the middle\n"
           "                      image, 'one-by-one-mean' the same taken from the series' mean\n"
           "  --settings FILE     use this settings file\n"
           "  --demo [FOLDER]     make a sample pair and compose it (default folder: orvelle-demo)\n"
           "  -h, --help          show this text\n"
           "  --version           show the version\n"
           "\n"
           "\n"
           "Names (of --mode, --anaglyph, --input-format) may be written in any case, with or\n"
           "without hyphens: side-by-side, SideBySide and sidebyside are the same.\n"
           "Exit status: 0 success, 1 an input could not be read or the output written (a batch:\n"
           "some pair), 2 usage error.\n";
}

// Starts from the file's values and lets each value given on the command line replace its
// counterpart. The offset pair is replaced as a unit, and each side's adjustment as a whole
// SideAlignment, not field by field. Example: file offset (12,-3) with --offset 5,0 gives (5,0).
AlignmentValues AppliedAlignment(const CliOptions& o, const AlignmentValues& file) {
    AlignmentValues a = file;
    if (o.offset) {
        a.offsetX = o.offset->first;
        a.offsetY = o.offset->second;
    }
    a.left = o.adjustLeft.value_or(a.left);
    a.right = o.adjustRight.value_or(a.right);
    a.focalLength = o.focalLength.value_or(a.focalLength);
    a.canvasGrowth = o.canvasGrowth.value_or(a.canvasGrowth);
    // OR-ed rather than replaced: the command line can switch reverse perspective on, but a file
    // that has it on keeps it on.
    a.reversePerspective = a.reversePerspective || o.reversePerspective;
    return a;
}

// Options may come in any order; repeating one usually lets the last value win, while positional
// inputs and --pair-of keep adding inputs. `error` is written only when something fails; several
// branches below return success by testing error.empty(), so it must be empty on entry.
std::optional<CliOptions> ParseCliOptions(const std::vector<std::string>& args, std::string& error) {
    CliOptions o;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes the argument after the option whatever it looks like (so "--offset -5,0" works),
        // advancing `i` so the loop does not read it again as an option or input.
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) {
                error = "option " + a + " needs a value";
                return false;
            }
            out = args[++i];
            return true;
        };
        // Scratch text for option values that are parsed into another type.
        std::string v;
        if (a == "-h" || a == "--help") {
            o.help = true;
        } else if (a == "--version") {
            o.version = true;
        } else if (a == "-o" || a == "--output") {
            if (!value(o.output)) return std::nullopt;
        } else if (a == "--mode") {
            if (!value(v)) return std::nullopt;
            // An empty result from StereoModeFromText is the only failure here; a later
            // --animated-gif or --anaglyph can still change the mode.
            o.mode = StereoModeFromText(v);
            if (!o.mode) {
                error = "unknown mode '" + v + "'";
                return std::nullopt;
            }
        } else if (a == "--anaglyph") {
            // Kept as text and resolved only after the loop, because the number's meaning depends
            // on --mode, which may come later.
            if (!value(o.anaglyph)) return std::nullopt;
        } else if (a == "--gamma-left" || a == "--gamma-right") {
            if (!value(v)) return std::nullopt;
            int g = 0;
            // Gamma in hundredths, 1-500; the left or right field is chosen by the option's own
            // name.
            if (!ParseInt(v, g) || g < 1 || g > 500) {
                error = a + " takes a gamma in hundredths from 1 to 500, not '" + v + "'";
                return std::nullopt;
            }
            (a == "--gamma-left" ? o.leftGamma : o.rightGamma) = g;
        } else if (a == "--contrast-left" || a == "--contrast-right") {
            if (!value(v)) return std::nullopt;
            int c = 0;
            if (!ParseInt(v, c) || c < -100 || c > 100) {
                error = a + " takes a contrast from -100 to 100, not '" + v + "'";
                return std::nullopt;
            }
            (a == "--contrast-left" ? o.leftContrast : o.rightContrast) = c;
        } else if (a == "--matrix") {
            if (!value(v)) return std::nullopt;
            std::vector<int> m;
            // Exactly 18 whole numbers; 17 or 19 fail the count in ParseList.
            if (!ParseList(v, m, 18, 18)) {
                error = "--matrix takes 18 whole numbers (thousandths), not '" + v + "'";
                return std::nullopt;
            }
            o.matrix.emplace();
            std::copy(m.begin(), m.end(), o.matrix->begin());
        } else if (a == "--ghost") {
            if (!value(v)) return std::nullopt;
            std::vector<int> g;
            // `&&` order keeps this sound: the all_of over the first four runs only after
            // ParseList has ensured at least four values, and g[4] is read only when a fifth is
            // present.
            const bool ok = ParseList(v, g, 4, 5) &&
                            std::all_of(g.begin(), g.begin() + 4, [](int p) { return p >= 0 && p <= 255; }) &&
                            (g.size() == 4 || (g[4] >= 0 && g[4] <= 2));
            if (!ok) {
                error = "--ghost takes P0,P1,P2,P3 (0-255) and an optional base kind 0-2, not '" + v + "'";
                return std::nullopt;
            }
            // A missing base kind is stored as 1; JobFor copies the first four values to the ghost
            // settings and the fifth to ghostBase.
            o.ghost = std::array<int, 5>{g[0], g[1], g[2], g[3], g.size() > 4 ? g[4] : 1};
        } else if (a == "--offset") {
            if (!value(v)) return std::nullopt;
            // Split at the first comma only, so "3,4,5" fails because "4,5" is not one number;
            // both parts may be negative.
            const size_t comma = v.find(',');
            int x = 0, y = 0;
            if (comma == std::string::npos || !ParseInt(v.substr(0, comma), x) || !ParseInt(v.substr(comma + 1), y)) {
                error = "--offset takes X,Y in whole pixels, not '" + v + "'";
                return std::nullopt;
            }
            o.offset = {x, y};
        } else if (a == "--swap") {
            o.swap = true;
        } else if (a == "--panorama") {
            o.panorama = true;
        } else if (a == "--orient") {
            if (!value(v)) return std::nullopt;
            // Parses straight into o.orient; the range test rejects values outside the EXIF
            // orientations 1-8.
            if (!ParseInt(v, o.orient) || o.orient < 1 || o.orient > 8) {
                error = "--orient takes an EXIF orientation from 1 to 8, not '" + v + "'";
                return std::nullopt;
            }
        } else if (a == "--rotate") {
            if (!value(v)) return std::nullopt;
            // Only a quarter, half or three-quarter turn; any other number is rejected.
            if (!ParseInt(v, o.rotate) || (o.rotate != 90 && o.rotate != 180 && o.rotate != 270)) {
                error = "--rotate takes 90, 180 or 270, not '" + v + "'";
                return std::nullopt;
            }
        } else if (a == "--resize") {
            if (!value(v)) return std::nullopt;
            // The ternary's condition is the whole `!v.empty() && v.back() == '%'`. "50%" sets
            // resizePercent to 50 (1-10000); "1920x1080" splits at the first lowercase 'x' into
            // width 1920 and height 1080 (1-65535 each). An uppercase 'X' or a missing side fails.
            const size_t x = v.find('x');
            const bool ok = !v.empty() && v.back() == '%'
                                ? ParseInt(v.substr(0, v.size() - 1), o.resizePercent) && o.resizePercent >= 1 &&
                                      o.resizePercent <= 10000
                                : x != std::string::npos && ParseInt(v.substr(0, x), o.resizeWidth) &&
                                      ParseInt(v.substr(x + 1), o.resizeHeight) && o.resizeWidth >= 1 &&
                                      o.resizeHeight >= 1 && o.resizeWidth <= 65535 && o.resizeHeight <= 65535;
            if (!ok) {
                error = "--resize takes WxH (1-65535 each) or a percentage such as 50%, not '" + v + "'";
                return std::nullopt;
            }
        } else if (a == "--adjust-left" || a == "--adjust-right") {
            if (!value(v)) return std::nullopt;
            // Range errors and malformed lists both end here, as ParseAdjustment reports no
            // reason.
            auto adjustment = ParseAdjustment(v);
            if (!adjustment) {
                error = a + " takes R,S,PV,PH,B[,SHIFT] within their ranges (rotation, perspectives and barrel "
                            "-900..900, size -1000..1000, shift -100..100), not '" + v + "'";
                return std::nullopt;
            }
            (a == "--adjust-left" ? o.adjustLeft : o.adjustRight) = adjustment;
        } else if (a == "--focal") {
            if (!value(v)) return std::nullopt;
            int focal = 0;
            // Focal length in millimetres, 8-300; JobFor turns it into the warp's half field of
            // view.
            if (!ParseInt(v, focal) || focal < 8 || focal > 300) {
                error = "--focal takes a focal length from 8 to 300 mm, not '" + v + "'";
                return std::nullopt;
            }
            o.focalLength = focal;
        } else if (a == "--canvas-growth") {
            if (!value(v)) return std::nullopt;
            int growth = 0;
            // Growth 0-20; per the help text the canvas becomes (10+N)/10 as high.
            if (!ParseInt(v, growth) || growth < 0 || growth > 20) {
                error = "--canvas-growth takes 0 to 20, not '" + v + "'";
                return std::nullopt;
            }
            o.canvasGrowth = growth;
        } else if (a == "--reverse-perspective") {
            o.reversePerspective = true;
        } else if (a == "--load-alignment") {
            // Only the path is kept; reading the file and merging with AppliedAlignment happen
            // outside this parser.
            if (!value(o.loadAlignment)) return std::nullopt;
        } else if (a == "--save-alignment") {
            if (!value(o.saveAlignment)) return std::nullopt;
        } else if (a == "--auto-crop") {
            o.autoCrop = true;
        } else if (a == "--auto-align") {
            // Default settings are made only when none exist yet, so --auto-align after --crossed
            // or --window-mode keeps what they set.
            if (!o.autoAlign) o.autoAlign = AutoAlignSettings();
        } else if (a == "--crossed" || a == "--shift-only" || a == "--precise") {
            // Each of these implies auto-alignment and adjusts one field of its settings;
            // inputType 1 marks a cross-eyed pair.
            if (!o.autoAlign) o.autoAlign = AutoAlignSettings();
            if (a == "--crossed") o.autoAlign->inputType = 1;
            if (a == "--shift-only") o.autoAlign->shiftOnly = true;
            if (a == "--precise") o.autoAlign->precise = true;
        } else if (a == "--window-mode") {
            if (!value(v)) return std::nullopt;
            // MODE, or 3,DEVIATION (tenths of a per cent of the width) or 4,SPACING (pixels).
            const size_t comma = v.find(',');
            int mode = 0, amount = 0;
            const bool amountGiven = comma != std::string::npos;
            if (!ParseInt(v.substr(0, comma), mode) || mode < 0 || mode > 4 ||
                (amountGiven && (!ParseInt(v.substr(comma + 1), amount) || (mode != 3 && mode != 4) ||
                                 (mode == 3 && (amount < 0 || amount > 500)))) ||
                (!amountGiven && (mode == 3 || mode == 4))) {
                error = "--window-mode takes 0, 1, 2, 3,DEVIATION (0..500 tenths of a per cent) or 4,SPACING, not '" +
                        v + "'";
                return std::nullopt;
            }
            // Like --auto-align, this keeps settings made by earlier options and changes only the
            // window fields.
            if (!o.autoAlign) o.autoAlign = AutoAlignSettings();
            o.autoAlign->windowMode = mode;
            if (mode == 3) o.autoAlign->deviation = amount;
            if (mode == 4) o.autoAlign->farSpacing = amount;
        } else if (a == "--print-alignment") {
            o.printAlignment = true;
        } else if (a == "--quality") {
            if (!value(v)) return std::nullopt;
            if (!ParseInt(v, o.quality) || o.quality < 1 || o.quality > 100) {
                error = "--quality takes 1 to 100, not '" + v + "'";
                return std::nullopt;
            }
        } else if (a == "--target-size") {
            if (!value(v)) return std::nullopt;
            // Bytes, or with a K or M suffix.
            uint64_t scale = 1;
            // "500K" becomes 500 × 1024 = 512000 bytes and "2M" 2 × 1048576 = 2097152; the suffix
            // is dropped before ParseInt, and the product is taken in 64 bits so a large count
            // times 1 MiB cannot overflow int.
            std::string digits = v;
            if (!digits.empty() && (digits.back() == 'K' || digits.back() == 'k')) scale = 1024, digits.pop_back();
            else if (!digits.empty() && (digits.back() == 'M' || digits.back() == 'm')) scale = 1024 * 1024, digits.pop_back();
            int n = 0;
            if (!ParseInt(digits, n) || n < 1) {
                error = "--target-size takes a size in bytes (or with K or M), not '" + v + "'";
                return std::nullopt;
            }
            o.targetSize = uint64_t(n) * scale;
        } else if (a == "--tiff-compression") {
            if (!value(v)) return std::nullopt;
            // Names must match exactly, in lowercase; the index found (0-3) is the value stored.
            const char* kinds[] = {"none", "packbits", "deflate", "lzw"};
            // -1 marks "no name matched" until the loop finds one.
            o.tiffCompression = -1;
            for (int k = 0; k < 4; ++k)
                if (v == kinds[k]) o.tiffCompression = k;
            if (o.tiffCompression < 0) {
                error = "--tiff-compression takes none, packbits, deflate or lzw, not '" + v + "'";
                return std::nullopt;
            }
        } else if (a == "--input-format") {
            if (!value(v)) return std::nullopt;
            // Numbers and names both go through InputFormatFromText; the one-input rule is checked
            // after the loop.
            o.inputFormat = InputFormatFromText(v);
            if (!o.inputFormat) {
                error = "unknown input format '" + v + "'";
                return std::nullopt;
            }
        } else if (a == "--strip-metadata") {
            o.stripMetadata = true;
        } else if (a == "--sampling") {
            if (!value(v)) return std::nullopt;
            // Stores the codes 0, 1 and 3, which JobFor passes on as the JPEG subsampling setting.
            if (v == "standard") o.sampling = 0;
            else if (v == "vertical") o.sampling = 1;
            else if (v == "none") o.sampling = 3;
            else {
                error = "--sampling takes standard, vertical or none, not '" + v + "'";
                return std::nullopt;
            }
        } else if (a == "--sharpen") {
            if (!value(v)) return std::nullopt;
            // Accepts 0-64; 0 is allowed here although the help text starts the range at 1.
            if (!ParseInt(v, o.sharpen) || o.sharpen < 0 || o.sharpen > 64) {
                error = "--sharpen takes a strength of 0 (soft) to 64 (hard), not '" + v + "'";
                return std::nullopt;
            }
        } else if (a == "--edges") {
            o.edges = true;
        } else if (a == "--edge-threshold") {
            // Setting a threshold also turns edges on, so --edges is not needed with it; without a
            // threshold JobFor uses the stored setting nEdgedtc, else 16.
            int t = 0;
            if (!value(v)) return std::nullopt;
            if (!ParseInt(v, t) || t < 0 || t > 255) {
                error = "--edge-threshold takes 0 (black) to 255 (white), not '" + v + "'";
                return std::nullopt;
            }
            o.edges = true;
            o.edgeThreshold = t;
        } else if (a == "--grey") {
            o.grey = true;
        } else if (a == "--rgb-anaglyph") {
            o.rgbAnaglyph = true;
        } else if (a == "--left-right") {
            o.leftRightFiles = true;
        } else if (a == "--mpo-kind") {
            if (!value(v)) return std::nullopt;
            // Code 1 (3ds) makes JobFor switch on the Nintendo templates; code 0 leaves them off.
            if (v == "fuji") o.mpoKind = 0;
            else if (v == "3ds") o.mpoKind = 1;
            else {
                error = "--mpo-kind takes fuji or 3ds, not '" + v + "'";
                return std::nullopt;
            }
        } else if (a == "--3ds-frames") {
            if (!value(v)) return std::nullopt;
            // A border of 0-200 pixels; JobFor switches the Nintendo templates on for any value of
            // 0 or more.
            if (!ParseInt(v, o.frames3ds) || o.frames3ds < 0 || o.frames3ds > 200) {
                error = "--3ds-frames takes a border of 0 to 200 pixels, not '" + v + "'";
                return std::nullopt;
            }
        } else if (a == "--pair-of") {
            // Adds both files of the pair, left first, since inputs[0] is treated as the left
            // image: the side letter is the character just before the last '.', and l or L marks
            // the given file as the left one, else its partner from PairedName goes first.
            std::string file, partner;
            if (!value(file)) return std::nullopt;
            if (!PairedName(file, partner)) {
                error = "--pair-of: '" + file + "' has no side letter (l or r) before its extension";
                return std::nullopt;
            }
            const char side = file[file.rfind('.') - 1];
            const bool left = side == 'l' || side == 'L';
            o.inputs.push_back(left ? file : partner);
            o.inputs.push_back(left ? partner : file);
        } else if (a == "--split") {
            o.split = true;
        } else if (a == "--lossless-rotate") {
            if (!value(v)) return std::nullopt;
            // -1 stands for "auto" (turn by the EXIF orientation); 0 means no rotation, as the
            // operation count below treats it.
            if (v == "auto") o.losslessRotate = -1;
            else if (!ParseInt(v, o.losslessRotate) || (o.losslessRotate != 90 && o.losslessRotate != 180 && o.losslessRotate != 270)) {
                error = "--lossless-rotate takes 90, 180, 270 or auto, not '" + v + "'";
                return std::nullopt;
            }
        } else if (a == "--lossless-flip") {
            if (!value(v)) return std::nullopt;
            // Stores 'h' or 'v'; 0 means no flip.
            if (v == "h" || v == "horizontal") o.losslessFlip = 'h';
            else if (v == "v" || v == "vertical") o.losslessFlip = 'v';
            else {
                error = "--lossless-flip takes h or v, not '" + v + "'";
                return std::nullopt;
            }
        } else if (a == "--lossless-crop") {
            if (!value(v)) return std::nullopt;
            std::array<int, 4> r {};
            char x = 0, plus1 = 0, plus2 = 0;
            int used = 0;
            // sscanf must fill all seven numbers and separators (%n does not count), and `used`
            // must equal the text's length so trailing text fails. %c takes any character, hence
            // the separator checks. Example: "640x480+16+8" gives {640, 480, 16, 8}; a negative X
            // or Y passes %d but fails the range test.
            if (std::sscanf(v.c_str(), "%d%c%d%c%d%c%d%n", &r[0], &x, &r[1], &plus1, &r[2], &plus2, &r[3], &used) != 7 ||
                used != int(v.size()) || x != 'x' || plus1 != '+' || plus2 != '+' || r[0] < 1 || r[1] < 1 || r[2] < 0 || r[3] < 0) {
                error = "--lossless-crop takes WxH+X+Y, not '" + v + "'";
                return std::nullopt;
            }
            o.losslessCrop = r;
        } else if (a == "--lossless-split") {
            o.losslessSplit = true;
        } else if (a == "--lossless-join") {
            o.losslessJoin = true;
        } else if (a == "--colours" || a == "--colors") {
            if (!value(v)) return std::nullopt;
            // --colors is accepted as another spelling; 2-256 colours.
            if (!ParseInt(v, o.colours) || o.colours < 2 || o.colours > 256) {
                error = a + " takes 2 to 256 colours, not '" + v + "'";
                return std::nullopt;
            }
        } else if (a == "--animated-gif") {
            // Also sets the output path and the Alternate mode, so a later -o or --mode overrides
            // them, while earlier ones are overwritten.
            if (!value(o.animatedGif)) return std::nullopt;
            if (!EqualsIgnoreCase(FileExtension(o.animatedGif), "gif")) {
                error = "--animated-gif writes a .gif file, not '" + o.animatedGif + "'";
                return std::nullopt;
            }
            o.output = o.animatedGif;
            o.mode = StereoMode::Alternate;
        } else if (a == "--depth-map") {
            // A non-empty path both turns the depth map on in JobFor and counts as an output in
            // the checks below.
            if (!value(o.depthMap)) return std::nullopt;
        } else if (a == "--batch") {
            o.batch = true;
        } else if (a == "--jobs") {
            if (!value(v)) return std::nullopt;
            // 1-8 workers; a zero left in o.jobs counts as "not given" in the non-batch check
            // below.
            if (!ParseInt(v, o.jobs) || o.jobs < 1 || o.jobs > 8) {
                error = "--jobs takes 1 to 8 workers, not '" + v + "'";
                return std::nullopt;
            }
        } else if (a == "--format") {
            if (!value(o.format)) return std::nullopt;
            // A leading dot is dropped (".png" becomes "png"); the extension is validated by
            // OutputFormatKnown on a dummy name "x." plus it, and a '/' is refused outright.
            if (!o.format.empty() && o.format[0] == '.') o.format.erase(0, 1);
            if (o.format.empty() || o.format.find('/') != std::string::npos || !OutputFormatKnown("x." + o.format)) {
                error = "--format takes jpg, jps, stj, mpo, das, bmp, tif, png, tga or gif, not '" + v + "'";
                return std::nullopt;
            }
        } else if (a == "--prefix") {
            if (!value(o.prefix)) return std::nullopt;
            // The prefix is glued to output file names, so a '/' is refused.
            if (o.prefix.find('/') != std::string::npos) {
                error = "--prefix is put in front of file names and cannot hold a '/'";
                return std::nullopt;
            }
        } else if (a == "--replace") {
            o.replace = true;
        } else if (a == "--recipe") {
            // Only the path is kept; its values fill unset options through ApplyRecipe in the
            // batch code.
            if (!value(o.recipe)) return std::nullopt;
        } else if (a == "--align-series") {
            // Only the three kinds are accepted, in lowercase, and choosing one implies --batch.
            if (!value(o.alignSeries)) return std::nullopt;
            if (o.alignSeries != "first" && o.alignSeries != "one-by-one" && o.alignSeries != "one-by-one-mean") {
                error = "--align-series takes first, one-by-one or one-by-one-mean, not '" + o.alignSeries + "'";
                return std::nullopt;
            }
            o.batch = true;
        } else if (a == "--exif") {
            o.exif = true;
        } else if (a == "--settings") {
            if (!value(o.settingsFile)) return std::nullopt;
        } else if (a == "--demo") {
            o.demo = true;
            // The folder is optional: the next argument is taken only when it does not begin with
            // '-', so "--demo out" uses out while "--demo --settings f" keeps the default.
            if (i + 1 < args.size() && args[i + 1].rfind('-', 0) != 0) o.demoFolder = args[++i];
        } else if (a.size() > 1 && a[0] == '-') {
            error = "unknown option '" + a + "'";
            return std::nullopt;
        } else {
            // Plain arguments collect in order; the checks after the loop decide how many a
            // command may have.
            o.inputs.push_back(a);
        }
    }
    // Help, version and demo skip every check below, including the anaglyph name.
    if (o.help || o.version || o.demo) return o;
    // Resolved only now, when --mode is final. The choice's mode replaces o.mode, so "--anaglyph
    // dubois" alone gives ColourAnaglyph, and the batch checks below see that mode.
    if (!o.anaglyph.empty()) {
        const auto choice = ResolveAnaglyph(o.anaglyph, o.mode);
        if (!choice) {
            error = "unknown anaglyph '" + o.anaglyph + "'" + (o.mode ? " for this mode" : "");
            return std::nullopt;
        }
        o.mode = choice->mode;
    }
    // Only the first failing rule sets the message; a batch needs an output folder unless a recipe
    // can supply it.
    if (o.batch) {
        if (o.exif || o.split || o.Lossless() || !o.depthMap.empty() || !o.animatedGif.empty() || !o.saveAlignment.empty() ||
            o.printAlignment)
            error = "--batch converts pairs; --exif, --split, the lossless operations, --depth-map, --animated-gif, "
                    "--save-alignment and --print-alignment are for one file";
        else if (o.inputs.empty()) error = "--batch takes image files or folders";
        else if (!o.alignSeries.empty() && (o.mode || !o.anaglyph.empty() || o.inputFormat || !o.recipe.empty()))
            error = "--align-series writes each image of the series alone: no arrangement, anaglyph, --input-format "
                    "or --recipe";
        else if (!o.alignSeries.empty() && !o.format.empty() &&
                 (EqualsIgnoreCase(o.format, "mpo") || EqualsIgnoreCase(o.format, "das") ||
                  EqualsIgnoreCase(o.format, "jps") || EqualsIgnoreCase(o.format, "stj")))
            error = "--align-series writes single images, not ." + o.format;
        else if (o.output.empty() && o.recipe.empty()) error = "no output folder (-o FOLDER)";
        // Success depends on no branch above having written `error`.
        return error.empty() ? std::optional<CliOptions>(o) : std::nullopt;
    }
    // Any of these outside a batch is an error, even when the rest of the command would be valid.
    if (o.jobs || !o.format.empty() || !o.prefix.empty() || o.replace || !o.recipe.empty()) {
        error = "--jobs, --format, --prefix, --replace and --recipe are for --batch";
        return std::nullopt;
    }
    // An EXIF print takes exactly one input; its other options are not checked.
    if (o.exif) {
        if (o.inputs.size() != 1) error = "--exif takes one image";
        return error.empty() ? std::optional<CliOptions>(o) : std::nullopt;
    }
    // A split takes exactly one input; -o is optional here.
    if (o.split) {
        if (o.inputs.size() != 1) error = "--split takes one multi-picture file";
        return error.empty() ? std::optional<CliOptions>(o) : std::nullopt;
    }
    // Each operation given counts one. Example: --lossless-rotate 90 with --lossless-flip h gives
    // 2 and fails. A join needs two inputs, every other operation one, and every one except the
    // split needs -o.
    if (o.Lossless()) {
        const int ops = (o.losslessRotate != 0) + (o.losslessFlip != 0) + bool(o.losslessCrop) + o.losslessSplit + o.losslessJoin;
        const size_t inputs = o.losslessJoin ? 2 : 1;
        if (ops > 1) error = "give one lossless operation at a time";
        else if (o.inputs.size() != inputs) error = o.losslessJoin ? "--lossless-join takes a left and a right JPEG" : "a lossless operation takes one JPEG";
        else if (o.output.empty() && !o.losslessSplit) error = "no output file (-o OUT)";
        return error.empty() ? std::optional<CliOptions>(o) : std::nullopt;
    }
    // No images and no output but --save-alignment: the command only writes the alignment file.
    if (o.inputs.empty() && o.output.empty() && !o.saveAlignment.empty()) return o;  // only the alignment file
    // One input is a single image or a file holding both sides; two are left and right.
    if (o.inputs.empty() || o.inputs.size() > 2) {
        error = "give one image or a left and a right image";
        return std::nullopt;
    }
    // An input format describes how one file holds the pair, so it is refused with two inputs.
    if (o.inputFormat && o.inputs.size() != 1) {
        error = "--input-format is for one input file";
        return std::nullopt;
    }
    // A depth map path alone is enough output; otherwise -o is required.
    if (o.output.empty() && o.depthMap.empty()) {
        error = "no output file (-o OUT)";
        return std::nullopt;
    }
    // Reaching here means one or two inputs and some output path.
    return o;
}

}  // namespace orv
