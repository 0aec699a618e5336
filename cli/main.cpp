// orvelle-cli: the program's composition without a display, for scripts, servers and tests.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "align/apply_alignment.h"
#include "cli/cli_messages.h"
#include "cli/cli_options.h"
#include "formats/exif/exif_commands.h"
#include "formats/exif/exif_properties.h"
#include "formats/image_load.h"
#include "formats/raster/png_io.h"
#include "formats/raster/tga_io.h"
#include "formats/raster/tiff_io.h"
#include "formats/stereo_files/das.h"
#include "formats/exif/exif_edit.h"
#include "formats/jpeg/jpeg_metadata.h"
#include "formats/jpeg/jpeg_save.h"
#include "formats/stereo_files/jps.h"
#include "formats/stereo_files/mpo.h"
#include "image/bmp.h"
#include "image/scale.h"
#include "image/transform.h"
#include "base/file_bytes.h"
#include "base/paths.h"
#include "base/progress.h"
#include "base/prompt.h"
#include "platform/anaglyph_store.h"
#include "platform/settings_store.h"
#include "base/strings.h"
#include "platform/temp_folder.h"
#include "stereo/anaglyph.h"
#include "stereo/compose.h"
#include "stereo/sample_pair.h"
#include "stereo/stereo_load.h"
#include "stereo/stereo_pair.h"

namespace {

using namespace orv;

constexpr int kOk = 0;
constexpr int kFileError = 1;
constexpr int kUsageError = 2;

int Fail(int status, const std::string& message) {
    std::cerr << "orvelle-cli: " << message << "\n";
    return status;
}

void Warn(const std::string& message) { std::cerr << "orvelle-cli: warning: " << message << "\n"; }

// The core's message boxes hold the desktop program's French texts. The command line keeps them and
// says in English what went wrong: a failure with its own message, and the boxes of steps that did
// not stop the work as warnings.
class CliPrompt : public Prompt {
public:
    void Warning(const std::string& caption, const std::string& text) override { boxes_.push_back({caption, text}); }

    // Prints the boxes shown so far as English warnings, and forgets them.
    void ReportWarnings() {
        static const struct {
            int text;
            const char* english;
        } kTexts[] = {
            {2700, "the EXIF thumbnail could not be made"},    {2701, "the EXIF data could not be made"},
            {2702, "a temporary file could not be opened"},    {2703, "the EXIF data could not be added"},
            {2503, "the file could not be opened"},            {2509, "the picture could not be saved"},
        };
        for (const auto& [caption, text] : boxes_) {
            const char* english = "a step did not succeed";
            for (const auto& t : kTexts)
                if (text == LoadResString(t.text)) english = t.english;
            Warn(caption + ": " + english);
        }
        boxes_.clear();
    }
    void Forget() { boxes_.clear(); }

private:
    std::vector<std::pair<std::string, std::string>> boxes_;
};

// A write that failed, with the system's reason; the boxes it showed are superseded by this message.
int WriteFailed(CliPrompt& prompt, const std::string& path, int error) {
    prompt.Forget();
    return Fail(kFileError, "cannot write " + path + ": " + WriteFailureReason(path, error));
}

// The JPS header that describes a picture in `mode` of `height` rows; nothing for the arrangements the
// header has no words for (mirrored halves, panels, checkerboards...).
std::optional<JpsHeader> JpsHeaderFor(StereoMode mode, int height) {
    JpsHeader h;
    h.leftFirst = true;
    switch (mode) {
    case StereoMode::SideBySide: h.layout = JpsHeader::SideBySide; return h;
    case StereoMode::HalfWidthSideBySide: h.layout = JpsHeader::SideBySide, h.halfWidth = true; return h;
    case StereoMode::OverUnder: h.layout = JpsHeader::OverUnder; return h;
    case StereoMode::HalfHeightOverUnder: h.layout = JpsHeader::OverUnder, h.halfHeight = true; return h;
    case StereoMode::GreyAnaglyph:
    case StereoMode::ColourAnaglyph: h.layout = JpsHeader::Anaglyph; return h;
    // The left image has the even rows counted from the bottom: the top row is its own at odd heights.
    case StereoMode::RowInterlace: h.layout = JpsHeader::Interleaved, h.leftFirst = height % 2 == 1; return h;
    case StereoMode::SingleImage: h.stereo = false, h.layout = JpsHeader::BothEyes; return h;
    case StereoMode::LeftOnly: h.stereo = false, h.layout = JpsHeader::LeftEye; return h;
    case StereoMode::RightOnly: h.stereo = false, h.layout = JpsHeader::RightEye; return h;
    default: return std::nullopt;
    }
}

// The writers by the output's extension.
enum class OutputFormat { Unknown, Bmp, Tiff, Png, Tga, Jpeg, Mpo, Das };

OutputFormat FormatOf(const std::string& path) {
    const std::string e = FileExtension(path);
    if (EqualsIgnoreCase(e, "bmp")) return OutputFormat::Bmp;
    if (EqualsIgnoreCase(e, "tif") || EqualsIgnoreCase(e, "tiff")) return OutputFormat::Tiff;
    if (EqualsIgnoreCase(e, "png")) return OutputFormat::Png;
    if (EqualsIgnoreCase(e, "tga")) return OutputFormat::Tga;
    // JPS and STJ files are JPEG files by another name.
    for (const char* jpeg : {"jpg", "jpeg", "jps", "stj"})
        if (EqualsIgnoreCase(e, jpeg)) return OutputFormat::Jpeg;
    if (EqualsIgnoreCase(e, "mpo")) return OutputFormat::Mpo;
    if (EqualsIgnoreCase(e, "das")) return OutputFormat::Das;
    return OutputFormat::Unknown;
}

// How a JPEG is written: quality from --quality or the setting "nQuality" (1-99, else 70), or the
// largest quality that fits --target-size; anaglyphs in the anaglyph kind ("NoghostRGB" keeps RGB).
struct JpegRequest {
    int quality = 70;
    uint64_t targetSize = 0;
    JpegKind kind = JpegKind::Colour;
    JpegSettings settings;
    std::string exifSource;  // whose EXIF data the file takes over; none: the program's own
    bool exifTakeRight = false;  // from the second image of a source that holds two
    StereoMode mode = StereoMode::SideBySide;  // what the picture shows, for a JPS header
    bool stripMetadata = false;  // none of the source's metadata
};

JpegRequest MakeJpegRequest(const CliOptions& o, StereoMode mode) {
    JpegRequest r;
    const int stored = RegReadInt("nQuality", 70);
    r.quality = o.quality ? o.quality : (stored >= 1 && stored <= 99 ? stored : 70);
    r.targetSize = o.targetSize;
    const bool anaglyph = mode == StereoMode::GreyAnaglyph || mode == StereoMode::ColourAnaglyph;
    r.kind = anaglyph ? JpegKind::AnaglyphColour : JpegKind::Colour;
    r.settings.noGhostRgb = RegReadInt("NoghostRGB", 0) != 0;
    r.mode = mode;
    r.stripMetadata = o.stripMetadata;
    return r;
}

int Save(const std::string& path, const HDIB& image, int tiffCompression = 0, const LoadInfo* source = nullptr,
         const JpegRequest& jpeg = JpegRequest()) {
    CliPrompt prompt;
    bool ok = false;
    errno = 0;
    switch (FormatOf(path)) {
    case OutputFormat::Jpeg: {
        // The metadata are made first and go into the file as it is written: one write, no rewrite.
        // They are the EXIF data, ICC profile, XMP and IPTC of the left source (only what still fits the
        // picture), or with --strip-metadata the program's own EXIF alone.
        const std::string& origin = jpeg.stripMetadata ? std::string() : jpeg.exifSource;
        std::vector<uint8_t> metadata = ExifSegmentFor(&prompt, FileName(path), image, origin, jpeg.settings,
                                                       jpeg.exifTakeRight, std::time(nullptr));
        const std::vector<uint8_t> carried = JpegCarriedSegments(origin, jpeg.exifTakeRight, jpeg.kind);
        metadata.insert(metadata.end(), carried.begin(), carried.end());
        if (EqualsIgnoreCase(FileExtension(path), "jps")) {
            if (const std::optional<JpsHeader> jps = JpsHeaderFor(jpeg.mode, DibHeight(image))) {
                const std::vector<uint8_t> segment = JpsHeaderSegment(*jps);
                metadata.insert(metadata.end(), segment.begin(), segment.end());
            } else {
                Warn(path + ": a JPS header cannot describe the " + CliModeName(jpeg.mode) +
                     " arrangement; the file has none, and readers will take it for a side-by-side pair");
            }
        }
        if (jpeg.targetSize) {
            int used = 0;
            ok = JpegSaveToSize(&prompt, path, image, jpeg.kind, jpeg.targetSize, jpeg.settings, &used, &metadata);
            if (ok) {
                std::cerr << "orvelle-cli: " << path << " written at quality " << used << "\n";
                std::error_code ignored;
                const uintmax_t size = std::filesystem::file_size(path, ignored);
                if (size > jpeg.targetSize)
                    Warn(path + " takes " + std::to_string(size) + " bytes even at quality 1, more than the " +
                         std::to_string(jpeg.targetSize) + " asked for");
            }
        } else {
            ok = JpegSave(&prompt, path, image, jpeg.kind, jpeg.quality, jpeg.settings, &metadata);
        }
        break;
    }
    case OutputFormat::Bmp: ok = BmpSave(&prompt, path, image); break;
    case OutputFormat::Tiff: ok = TiffSave(image, path, tiffCompression); break;
    case OutputFormat::Png: ok = PngSave(path, image, source); break;
    case OutputFormat::Tga: ok = TgaSave(&prompt, path, image); break;
    case OutputFormat::Mpo:
    case OutputFormat::Das:
    case OutputFormat::Unknown: break;
    }
    if (!ok) return WriteFailed(prompt, path, errno);
    prompt.ReportWarnings();
    return kOk;
}

// A DAS container keeps BMP and JPEG files as they are.
bool StoredAsIs(const std::string& path) {
    unsigned char magic[2] = {0, 0};
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        if (std::fread(magic, 1, 2, f) != 2) magic[0] = 0;
        std::fclose(f);
    }
    return (magic[0] == 0xFF && magic[1] == 0xD8) || (magic[0] == 'B' && magic[1] == 'M');
}

// Where one input file or two came from, for the containers that keep the source files.
struct Sources {
    std::string left, right;  // the same file for a pair read from one file
    bool untouched = false;    // two files whose images go out as they were read
    bool swapped = false;      // the right image is on the left
};

// The two-image outputs: the left and the right image, aligned by the offsets, written as JPEG files
// with their sources' EXIF, then put into a multi-picture file or a DAS container. A DAS container of
// two untouched files keeps the files themselves and the alignment instead.
int SaveTwoImages(const std::string& path, const HDIB& left, const HDIB& right, int offsetX, int offsetY,
                  const Sources& sources, const CliOptions& o, const JpegRequest& jpeg) {
    CliPrompt prompt;
    const bool mpo = FormatOf(path) == OutputFormat::Mpo;
    errno = 0;
    if (!mpo && sources.untouched) {
        const bool ok = DasWrite(path, sources.left, sources.right, -offsetX, offsetY);
        return ok ? kOk : WriteFailed(prompt, path, errno);
    }
    const std::optional<std::string> folder = MakeTempFolder();
    if (!folder) return Fail(kFileError, "cannot make a temporary folder for " + path + ": " + std::strerror(errno));
    const ComposeContext context;
    const std::string names[2] = {*folder + "/left.jpg", *folder + "/right.jpg"};
    const std::string none;
    const std::string* origins[2] = {&sources.left, &sources.right};
    if (jpeg.stripMetadata) origins[0] = origins[1] = &none;
    // One source file holding both images gives each side the EXIF of its own image.
    const bool oneFile = sources.left == sources.right;
    bool ok = true;
    for (int side = 0; side < 2 && ok; ++side) {
        const StereoMode cut = side == 0 ? StereoMode::LeftOnly : StereoMode::RightOnly;
        const HDIB image = ComposeOutput(left, right, cut, offsetX, offsetY, o.panorama, context);
        const bool takeRight = oneFile && (side == 1) != sources.swapped;
        // A source without EXIF is left without in a multi-picture file: its writer gives it the camera's.
        std::vector<uint8_t> exif = image ? ExifSegmentFor(&prompt, path, image, *origins[side], jpeg.settings,
                                                            takeRight, std::time(nullptr), !mpo)
                                          : std::vector<uint8_t>();
        // The frames go out aligned: a parallax the camera recorded for its own frames would make a
        // reader move them again, and each re-save would cut the pair further.
        MpoClearParallax(exif);
        const std::vector<uint8_t> carried = JpegCarriedSegments(*origins[side], takeRight, JpegKind::Colour);
        exif.insert(exif.end(), carried.begin(), carried.end());
        ok = image && JpegSave(&prompt, names[side], image, JpegKind::Colour, jpeg.quality, jpeg.settings, &exif);
    }
    const int error = errno;
    if (ok) ok = mpo ? MpoWrite(&prompt, path, names[0], names[1]) : DasWrite(path, names[0], names[1], 0, 0);
    const int writeError = ok ? 0 : errno ? errno : error;
    RemoveTempFolder(*folder);
    if (!ok) return WriteFailed(prompt, path, writeError);
    prompt.ReportWarnings();
    return kOk;
}

// The names --split writes: OUT_l.jpg and OUT_r.jpg, OUT being -o (else the input) without its extension.
std::pair<std::string, std::string> SplitNames(const CliOptions& o) {
    const std::string base = PathWithoutExtension(o.output.empty() ? o.inputs[0] : o.output);
    return {base + "_l.jpg", base + "_r.jpg"};
}

// The frames of a multi-picture file as JPEG files; images after the second go beside the right one.
int SplitFrames(const CliOptions& o) {
    const std::string& input = o.inputs[0];
    const auto [left, right] = SplitNames(o);
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(input, bytes)) return Fail(kFileError, "cannot read " + input + ": " + ReadFailureReason(input));
    if (MpoSplitImages(bytes.data(), bytes.size()).size() < 2)
        return Fail(kFileError, "cannot split " + input + ": it is not a multi-picture file with two images");
    std::vector<std::string> written;
    errno = 0;
    if (!MpoSplit(input, left, right, &written)) {
        // The images are written in turn: the one after the last written failed.
        const std::string failed = written.empty() ? left : right;
        const std::string which = written.size() < 2 ? failed : "the image after " + written.back();
        return Fail(kFileError, "cannot write " + which + ": " + WriteFailureReason(failed, errno));
    }
    for (const std::string& name : written) std::cout << "Wrote " << name << "\n";
    if (written.size() > 2)
        std::cout << input << " holds " << written.size() << " images: the first two are the pair, the others went beside "
                  << right << "\n";
    return kOk;
}

// What the properties view shows of a file, as text.
int PrintExif(const std::string& path) {
    LoadInfo info;
    const HDIB image = ImageLoad(path, &info);
    if (!image) return Fail(kFileError, "cannot read " + path + ": " + ReadFailureReason(path));
    const ExifProperties p = ExifShowProperties(path, DibWidth(image), DibHeight(image), info.fileType,
                                                info.sourceWidth, info.sourceHeight, info.sourceBits, 0);
    std::cout << ExifPropertiesText(FileName(path), p);
    return kOk;
}

// Orientation, quarter turns and resizing of one image, in that order; empty when a step fails.
// A size over the limit is refused with `tooLarge` set, rather than tried.
HDIB Prepare(HDIB image, const CliOptions& o, std::string& tooLarge) {
    if (o.orient > 1) image = ImageOrient(image, o.orient);
    if (image && o.rotate == 180) image = ImageOrient(image, 3);
    else if (image && o.rotate != 0) image = ImageRotate90(image, o.rotate == 90);
    if (image && (o.resizePercent || o.resizeWidth)) {
        const int64_t w = o.resizePercent ? std::max<int64_t>(1, int64_t(DibWidth(image)) * o.resizePercent / 100) : o.resizeWidth;
        const int64_t h = o.resizePercent ? std::max<int64_t>(1, int64_t(DibHeight(image)) * o.resizePercent / 100) : o.resizeHeight;
        if (w > kDibMaxSide || h > kDibMaxSide || uint64_t(w * h) > kMaxLoadPixels) {
            tooLarge = "--resize asks for " + std::to_string(w) + " x " + std::to_string(h) +
                       " pixels, more than the largest image (" + std::to_string(kDibMaxSide) + " pixels a side, " +
                       std::to_string(kMaxLoadPixels / 1000000) + " megapixels in all)";
            return {};
        }
        image = ImageResize(image, int(w), int(h));
    }
    return image;
}

// Warps each side by its alignment values as the easy adjustment does, then with --auto-crop cuts
// both to the part that every warp left filled.
bool Adjust(std::vector<HDIB>& images, const CliOptions& o) {
    WarpSettings s;
    s.halfFov = HalfFovFromFocalLength(o.focalLength);
    s.canvasGrowth = o.canvasGrowth;
    s.reversePerspective = o.reversePerspective;
    s.batchRunning = true;  // no wallpaper behind the picture in files made from the command line
    const SideAlignment sides[2] = {o.adjustLeft.value_or(SideAlignment()), o.adjustRight.value_or(SideAlignment())};
    std::vector<WarpRect> valid;
    for (size_t i = 0; i < images.size(); ++i) {
        AlignedSide aligned = AlignSide(images[i], sides[i], sides[1 - i].perspectiveH, s);
        if (!aligned.image) return false;
        images[i] = std::move(aligned.image);
        valid.push_back(aligned.valid);
    }
    // Sides that came out in different sizes are centred on a common canvas; their valid parts move
    // with them.
    if (images.size() == 2) {
        const int w = std::max(DibWidth(images[0]), DibWidth(images[1]));
        const int h = std::max(DibHeight(images[0]), DibHeight(images[1]));
        for (size_t i = 0; i < 2; ++i) {
            const int dx = (w - DibWidth(images[i])) / 2, dy = (h - DibHeight(images[i])) / 2;
            valid[i] = WarpRect{valid[i].left + dx, valid[i].top + dy, valid[i].right + dx, valid[i].bottom + dy};
        }
        if (!EqualizeSides(images[0], images[1])) return false;
    }
    if (o.autoCrop && !o.reversePerspective) {
        WarpRect cut = valid[0];
        for (const WarpRect& r : valid) {
            cut.left = std::max(cut.left, r.left);
            cut.top = std::max(cut.top, r.top);
            cut.right = std::min(cut.right, r.right);
            cut.bottom = std::min(cut.bottom, r.bottom);
        }
        for (HDIB& image : images) {
            image = ImageCropRect(image, cut.left, cut.top, cut.right + 1, cut.bottom + 1);
            if (!image) return false;
        }
    }
    return true;
}

// The anaglyph settings of the settings store, with what the command line changes.
ComposeContext Context(const CliOptions& o) {
    AnaglyphSettings s = LoadAnaglyphSettings();
    if (!o.anaglyph.empty()) {
        const auto choice = ResolveAnaglyph(o.anaglyph, o.mode);
        if (choice && choice->mode == StereoMode::GreyAnaglyph) s.greyColours = GreyAnaglyphColours(choice->value);
        if (choice && choice->mode == StereoMode::ColourAnaglyph) s.colourKind = ColourAnaglyphKind(choice->value);
    }
    s.leftGamma = o.leftGamma.value_or(s.leftGamma);
    s.rightGamma = o.rightGamma.value_or(s.rightGamma);
    s.leftContrast = o.leftContrast.value_or(s.leftContrast);
    s.rightContrast = o.rightContrast.value_or(s.rightContrast);
    if (o.matrix) s.matrix = *o.matrix;
    if (o.ghost) {
        std::copy_n(o.ghost->begin(), 4, s.ghost.begin());
        s.ghostBase = (*o.ghost)[4];
    }
    s.Validate();
    ComposeContext context;
    context.anaglyph = BuildAnaglyphTables(s);
    context.warp.batchRunning = true;  // no wallpaper in files made from the command line
    return context;
}

int RunDemo(std::string folder) {
    if (folder.empty()) folder = "orvelle-demo";
    if (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) return Fail(kFileError, "cannot create " + folder);
    auto [left, right] = MakeSamplePair(1200, 800);
    const std::string l = folder + "/sample_l.bmp";
    const std::string r = folder + "/sample_r.bmp";
    if (int s = Save(l, left)) return s;
    if (int s = Save(r, right)) return s;
    std::cout << "Sample pair: " << l << " and " << r << "\n";
    const struct {
        StereoMode mode;
        const char* name;
    } outputs[] = {{StereoMode::SideBySide, "side_by_side.bmp"},
                   {StereoMode::OverUnder, "over_under.bmp"},
                   {StereoMode::ColourAnaglyph, "anaglyph_dubois.bmp"},
                   {StereoMode::RowInterlace, "row_interlace.bmp"}};
    ComposeContext context;
    context.anaglyph.colourKind = ColourAnaglyphKind::Dubois;
    for (const auto& o : outputs) {
        const HDIB picture = ComposeOutput(left, right, o.mode, 12, 0, false, context);
        const std::string path = folder + "/" + o.name;
        if (!picture) return Fail(kFileError, "cannot compose " + path);
        if (int s = Save(path, picture)) return s;
        std::cout << "Wrote " << path << " (" << DibWidth(picture) << " x " << DibHeight(picture) << ", "
                  << CliModeName(o.mode) << ", offset 12,0)\n";
    }
    return kOk;
}

// The inputs an output would overwrite: refused, so that a camera original is never replaced.
std::optional<std::string> OverwrittenInput(const CliOptions& o) {
    std::vector<std::string> outputs;
    if (o.split) {
        const auto [left, right] = SplitNames(o);
        outputs = {left, right};
    } else {
        outputs = {o.output};
    }
    for (const std::string& input : o.inputs)
        for (const std::string& output : outputs)
            if (SameFile(input, output)) return output + " is the input " + input;
    return std::nullopt;
}

// The alignment cuts both images to the part they share: refused when that is a sliver, a warning
// when it is less than half of the picture.
constexpr int kSmallestCut = 16;

std::optional<std::string> CheckOffsets(const HDIB& image, int offsetX, int offsetY, bool& refuse) {
    const int64_t w = DibWidth(image), h = DibHeight(image);
    const int64_t keptW = w - std::abs(int64_t(offsetX)), keptH = h - std::abs(int64_t(offsetY));
    const std::string what = "the offset " + std::to_string(offsetX) + "," + std::to_string(offsetY);
    const std::string kept = std::to_string(std::max<int64_t>(keptW, 0)) + " x " + std::to_string(std::max<int64_t>(keptH, 0));
    // Images smaller than that are kept whole, or refused as soon as the offset cuts them.
    refuse = keptW < std::min<int64_t>(kSmallestCut, w) || keptH < std::min<int64_t>(kSmallestCut, h);
    if (refuse)
        return what + " leaves " + kept + " pixels of the " + std::to_string(w) + " x " + std::to_string(h) +
               " images (at least " + std::to_string(kSmallestCut) + " a side are needed)";
    if (2 * keptW < w || 2 * keptH < h)
        return what + " keeps only " + kept + " pixels of the " + std::to_string(w) + " x " + std::to_string(h) + " images";
    return std::nullopt;
}

int Usage(const std::string& error) {
    std::cerr << "orvelle-cli: " << error << "\nsee 'orvelle-cli --help'\n";
    return kUsageError;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    std::string error;
    const auto options = ParseCliOptions(args, error);
    if (!options) return Usage(error);
    if (options->help) {
        std::cout << CliUsage();
        return kOk;
    }
    if (options->version) {
        std::cout << "orvelle-cli " << ORVELLE_VERSION << "\n";
        return kOk;
    }
    if (!options->settingsFile.empty()) SetSettingsFile(options->settingsFile);

    TerminalProgressSink terminal(STDERR_FILENO);
    ProgressScope progress(isatty(STDERR_FILENO) ? &terminal : nullptr);

    if (options->demo) return RunDemo(options->demoFolder);
    if (options->exif) return PrintExif(options->inputs[0]);
    if (const std::optional<std::string> same = OverwrittenInput(*options))
        return Fail(kUsageError, "refusing to write over an input: " + *same + " (the input is left as it is)");
    if (options->split) return SplitFrames(*options);

    const OutputFormat format = FormatOf(options->output);
    if (format == OutputFormat::Unknown)
        return Usage("cannot write the format of " + options->output +
                     " (known: .jpg, .jps, .stj, .mpo, .das, .bmp, .tif, .png, .tga)");

    // One input file may hold the pair: by what the user says, else by what the file says.
    const bool twoFiles = options->inputs.size() == 2;
    std::optional<StereoFileLayout> layout;
    if (options->inputFormat) layout = StereoFileLayout{*options->inputFormat, false};
    else if (!twoFiles) layout = StereoLayoutOfFile(options->inputs[0]);
    if (layout && layout->format == StereoFormat::Single) layout.reset();

    std::vector<HDIB> images;
    std::vector<LoadInfo> infos;
    int offsetX = options->offsetX;
    int offsetY = options->offsetY;
    if (layout) {
        CliPrompt prompt;
        StereoPair stereo;
        const std::string& path = options->inputs[0];
        if (!StereoLoad(&prompt, path, stereo, layout->format, false)) {
            if (!ImageLoad(path, nullptr)) return Fail(kFileError, "cannot read " + path + ": " + ReadFailureReason(path));
            return Fail(kFileError, "cannot cut " + path + " into a left and a right image as " +
                                        std::string(StereoFormatName(layout->format)));
        }
        images.push_back(std::move(stereo.Left().image));
        // A multi-picture file that holds no pair opens as its first image alone.
        if (stereo.Right().image) images.push_back(std::move(stereo.Right().image));
        // A file that keeps its right view first (a JPS by its convention or header) is put the right
        // way round before anything else: the offsets and --swap then speak of the true pair.
        if (layout->rightFirst && images.size() == 2) std::swap(images[0], images[1]);
        offsetX += stereo.offsetX;
        offsetY += stereo.offsetY;
        infos.resize(images.size());
    } else {
        for (const std::string& path : options->inputs) {
            LoadInfo info;
            HDIB image = ImageLoad(path, &info);
            infos.push_back(info);
            if (!image) return Fail(kFileError, "cannot read " + path + ": " + ReadFailureReason(path));
            images.push_back(std::move(image));
        }
    }
    const bool pair = images.size() == 2;
    const StereoMode mode = options->mode.value_or(pair ? StereoMode::SideBySide : StereoMode::SingleImage);
    if (!ArrangementAvailable(mode))
        return Fail(kUsageError, "the arrangement " + CliModeName(mode) + " is not available yet");
    const bool pairWanted = mode != StereoMode::SingleImage || format == OutputFormat::Mpo || format == OutputFormat::Das;
    if (!pair && pairWanted)
        return Fail(kFileError, options->inputs[0] + " holds one image, not a stereo pair (" +
                                    (format == OutputFormat::Mpo || format == OutputFormat::Das
                                         ? options->output + " needs a left and a right image"
                                         : "the " + CliModeName(mode) + " arrangement needs two") +
                                    ")");

    for (size_t i = 0; i < images.size(); ++i) {
        std::string tooLarge;
        images[i] = Prepare(std::move(images[i]), *options, tooLarge);
        if (!tooLarge.empty()) return Fail(kUsageError, tooLarge);
        if (!images[i]) return Fail(kFileError, "cannot turn or resize " + options->inputs[std::min(i, options->inputs.size() - 1)] +
                                                   " (not enough memory)");
    }
    // Pairs of different sizes are centred on a common canvas, as opening a pair does.
    if (pair && !EqualizeSides(images[0], images[1])) return Fail(kFileError, "cannot bring the two images to one size");
    const bool adjusting = options->adjustLeft || options->adjustRight;
    if (adjusting && !Adjust(images, *options)) return Fail(kFileError, "cannot apply the alignment values");
    if (pair && !options->panorama) {
        bool refuse = false;
        if (const std::optional<std::string> problem = CheckOffsets(images[0], offsetX, offsetY, refuse)) {
            if (refuse) return Fail(kUsageError, *problem);
            Warn(*problem);
        }
    }
    Sources sources{options->inputs[0], options->inputs[twoFiles ? 1 : 0], false};
    if (pair && options->swap) {
        std::swap(images[0], images[1]);
        std::swap(sources.left, sources.right);
        sources.swapped = true;
        offsetX = -offsetX;
        offsetY = -offsetY;
    }
    JpegRequest jpeg = MakeJpegRequest(*options, mode);
    // The picture's EXIF data are the left image's, as the camera wrote them.
    jpeg.exifSource = sources.left;
    jpeg.exifTakeRight = !twoFiles && sources.swapped;
    if (format == OutputFormat::Mpo || format == OutputFormat::Das) {
        sources.untouched = twoFiles && StoredAsIs(sources.left) && StoredAsIs(sources.right) && !options->orient && !options->rotate && !options->resizePercent &&
                            !options->resizeWidth && !adjusting && DibWidth(images[0]) == infos[0].sourceWidth &&
                            DibWidth(images[1]) == infos[1].sourceWidth && DibHeight(images[0]) == infos[0].sourceHeight &&
                            DibHeight(images[1]) == infos[1].sourceHeight;
        return SaveTwoImages(options->output, images[0], images[1], offsetX, offsetY, sources, *options, jpeg);
    }
    const HDIB none;
    const HDIB picture =
        ComposeOutput(images[0], pair ? images[1] : none, mode, offsetX, offsetY, options->panorama, Context(*options));
    if (!picture) return Fail(kFileError, "cannot compose the picture (the result would be empty or too large)");
    return Save(options->output, picture, options->tiffCompression, pair ? nullptr : &infos[0], jpeg);
}
