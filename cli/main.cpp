// orvelle-cli: the program's composition without a display, for scripts, servers and tests.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <string>
#include <vector>

#include "align/apply_alignment.h"
#include "cli/cli_options.h"
#include "formats/exif_commands.h"
#include "formats/exif_properties.h"
#include "formats/image_load.h"
#include "formats/das.h"
#include "formats/exif_edit.h"
#include "formats/jpeg_save.h"
#include "formats/mpo.h"
#include "image/bmp.h"
#include "image/scale.h"
#include "image/transform.h"
#include "platform/paths.h"
#include "platform/progress.h"
#include "platform/prompt.h"
#include "platform/settings_store.h"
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

class StderrPrompt : public Prompt {
public:
    void Warning(const std::string& caption, const std::string& text) override {
        std::cerr << "orvelle-cli: " << caption << ": " << text << "\n";
    }
};

int Fail(int status, const std::string& message) {
    std::cerr << "orvelle-cli: " << message << "\n";
    return status;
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
};

JpegRequest MakeJpegRequest(const CliOptions& o, StereoMode mode) {
    JpegRequest r;
    const int stored = RegReadInt("nQuality", 70);
    r.quality = o.quality ? o.quality : (stored >= 1 && stored <= 99 ? stored : 70);
    r.targetSize = o.targetSize;
    const bool anaglyph = mode == StereoMode::GreyAnaglyph || mode == StereoMode::ColourAnaglyph;
    r.kind = anaglyph ? JpegKind::AnaglyphColour : JpegKind::Colour;
    r.settings.noGhostRgb = RegReadInt("NoghostRGB", 0) != 0;
    return r;
}

int Save(const std::string& path, const HDIB& image, int tiffCompression = 0, const LoadInfo* source = nullptr,
         const JpegRequest& jpeg = JpegRequest()) {
    StderrPrompt prompt;
    bool ok = false;
    switch (FormatOf(path)) {
    case OutputFormat::Jpeg: {
        // The EXIF segment is made first and goes into the file as it is written: one write, no rewrite.
        const size_t slash = path.find_last_of('/');
        const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
        const std::vector<uint8_t> exif =
            ExifSegmentFor(&prompt, name, image, jpeg.exifSource, jpeg.settings, jpeg.exifTakeRight, std::time(nullptr));
        if (jpeg.targetSize) {
            int used = 0;
            ok = JpegSaveToSize(&prompt, path, image, jpeg.kind, jpeg.targetSize, jpeg.settings, &used, &exif);
            if (ok) std::cerr << "orvelle-cli: " << path << " written at quality " << used << "\n";
        } else {
            ok = JpegSave(&prompt, path, image, jpeg.kind, jpeg.quality, jpeg.settings, &exif);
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
    if (!ok) return Fail(kFileError, "cannot write " + path);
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
    StderrPrompt prompt;
    const bool mpo = FormatOf(path) == OutputFormat::Mpo;
    if (!mpo && sources.untouched) {
        const bool ok = DasWrite(path, sources.left, sources.right, -offsetX, offsetY);
        return ok ? kOk : Fail(kFileError, "cannot write " + path);
    }
    const std::optional<std::string> folder = MakeTempFolder();
    if (!folder) return Fail(kFileError, "cannot make a temporary folder for " + path);
    const ComposeContext context;
    const std::string names[2] = {*folder + "/left.jpg", *folder + "/right.jpg"};
    const std::string* origins[2] = {&sources.left, &sources.right};
    // One source file holding both images gives each side the EXIF of its own image.
    const bool oneFile = sources.left == sources.right;
    bool ok = true;
    for (int side = 0; side < 2 && ok; ++side) {
        const StereoMode cut = side == 0 ? StereoMode::LeftOnly : StereoMode::RightOnly;
        const HDIB image = ComposeOutput(left, right, cut, offsetX, offsetY, o.panorama, context);
        const bool takeRight = oneFile && (side == 1) != sources.swapped;
        // A source without EXIF is left without in a multi-picture file: its writer gives it the camera's.
        const std::vector<uint8_t> exif = image ? ExifSegmentFor(&prompt, path, image, *origins[side], jpeg.settings,
                                                                  takeRight, std::time(nullptr), !mpo)
                                                : std::vector<uint8_t>();
        ok = image && JpegSave(&prompt, names[side], image, JpegKind::Colour, jpeg.quality, jpeg.settings, &exif);
    }
    if (ok) ok = mpo ? MpoWrite(&prompt, path, names[0], names[1]) : DasWrite(path, names[0], names[1], 0, 0);
    RemoveTempFolder(*folder);
    return ok ? kOk : Fail(kFileError, "cannot write " + path);
}

// The frames of a multi-picture file as JPEG files: OUT_l.jpg and OUT_r.jpg.
int SplitFrames(const CliOptions& o) {
    const std::string& input = o.inputs[0];
    std::string base = o.output.empty() ? input : o.output;
    const std::string extension = FileExtension(base);
    if (!extension.empty()) base.resize(base.size() - extension.size() - 1);
    const std::string left = base + "_l.jpg", right = base + "_r.jpg";
    if (!MpoSplit(input, left, right))
        return Fail(kFileError, "cannot split " + input + ": not a multi-picture file with two images");
    std::cout << "Wrote " << left << " and " << right << "\n";
    return kOk;
}

// What the properties view shows of a file, as text.
int PrintExif(const std::string& path) {
    LoadInfo info;
    const HDIB image = ImageLoad(path, &info);
    if (!image) return Fail(kFileError, "cannot read " + path + ": not an image this program reads");
    const ExifProperties p = ExifShowProperties(path, DibWidth(image), DibHeight(image), info.fileType,
                                                info.sourceWidth, info.sourceHeight, info.sourceBits, 0);
    const size_t slash = path.find_last_of('/');
    std::cout << ExifPropertiesText(slash == std::string::npos ? path : path.substr(slash + 1), p);
    return kOk;
}

// Orientation, quarter turns and resizing of one image, in that order; empty when a step fails.
HDIB Prepare(HDIB image, const CliOptions& o) {
    if (o.orient > 1) image = ImageOrient(image, o.orient);
    if (image && o.rotate == 180) image = ImageOrient(image, 3);
    else if (image && o.rotate != 0) image = ImageRotate90(image, o.rotate == 90);
    if (image && (o.resizePercent || o.resizeWidth)) {
        const int w = o.resizePercent ? std::max(1, int(int64_t(DibWidth(image)) * o.resizePercent / 100)) : o.resizeWidth;
        const int h = o.resizePercent ? std::max(1, int(int64_t(DibHeight(image)) * o.resizePercent / 100)) : o.resizeHeight;
        image = ImageResize(image, w, h);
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
                  << StereoModeName(o.mode) << ", offset 12,0)\n";
    }
    return kOk;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    std::string error;
    const auto options = ParseCliOptions(args, error);
    if (!options) {
        std::cerr << "orvelle-cli: " << error << "\n" << CliUsage();
        return kUsageError;
    }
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
    if (options->split) return SplitFrames(*options);

    const OutputFormat format = FormatOf(options->output);
    if (format == OutputFormat::Unknown)
        return Fail(kUsageError, "cannot write the format of " + options->output +
                                     " (known: .jpg, .jps, .stj, .mpo, .das, .bmp, .tif, .png, .tga)");

    // One input file may hold the pair: by what the user says, else by what the file says.
    const bool twoFiles = options->inputs.size() == 2;
    std::optional<StereoFormat> layout = options->inputFormat;
    if (!twoFiles && !layout) layout = StereoFormatOfFile(options->inputs[0]);
    if (layout == StereoFormat::Single) layout.reset();

    std::vector<HDIB> images;
    std::vector<LoadInfo> infos;
    int offsetX = options->offsetX;
    int offsetY = options->offsetY;
    if (layout) {
        StderrPrompt prompt;
        StereoPair stereo;
        if (!StereoLoad(&prompt, options->inputs[0], stereo, *layout, false))
            return Fail(kFileError, "cannot read " + options->inputs[0] + " as a stereo file");
        images.push_back(std::move(stereo.Left().image));
        // A multi-picture file that holds no pair opens as its first image alone.
        if (stereo.Right().image) images.push_back(std::move(stereo.Right().image));
        offsetX += stereo.offsetX;
        offsetY += stereo.offsetY;
        infos.resize(images.size());
    } else {
        for (const std::string& path : options->inputs) {
            LoadInfo info;
            HDIB image = ImageLoad(path, &info);
            infos.push_back(info);
            if (!image) return Fail(kFileError, "cannot read " + path + ": not an image this program reads");
            images.push_back(std::move(image));
        }
    }
    const bool pair = images.size() == 2;
    const StereoMode mode = options->mode.value_or(pair ? StereoMode::SideBySide : StereoMode::SingleImage);
    if (!ArrangementAvailable(mode))
        return Fail(kUsageError, "the arrangement " + std::string(StereoModeName(mode)) + " is not available yet");
    if (!pair && mode != StereoMode::SingleImage)
        return Fail(kUsageError, "one image gives the SingleImage arrangement only");
    if (!pair && (format == OutputFormat::Mpo || format == OutputFormat::Das))
        return Fail(kUsageError, options->output + " needs a left and a right image");

    for (size_t i = 0; i < images.size(); ++i) {
        images[i] = Prepare(std::move(images[i]), *options);
        if (!images[i]) return Fail(kFileError, "cannot turn or resize " + options->inputs[std::min(i, options->inputs.size() - 1)] +
                                                   " (the result would be too large)");
    }
    // Pairs of different sizes are centred on a common canvas, as opening a pair does.
    if (pair && !EqualizeSides(images[0], images[1])) return Fail(kFileError, "cannot bring the two images to one size");
    const bool adjusting = options->adjustLeft || options->adjustRight;
    if (adjusting && !Adjust(images, *options)) return Fail(kFileError, "cannot apply the alignment values");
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
