#include "batch/convert_job.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "align/auto_align.h"
#include "base/file_bytes.h"
#include "base/paths.h"
#include "base/prompt.h"
#include "base/strings.h"
#include "batch/frame_3ds.h"
#include "batch/job_messages.h"
#include "batch/stream_compose.h"
#include "formats/exif/exif_commands.h"
#include "formats/image_load.h"
#include "formats/jpeg/jpeg_load.h"
#include "formats/jpeg/jpeg_metadata.h"
#include "formats/jpeg/jpeg_save.h"
#include "formats/raster/gif_save.h"
#include "formats/raster/png_io.h"
#include "formats/raster/tga_io.h"
#include "formats/raster/tiff_io.h"
#include "formats/stereo_files/das.h"
#include "formats/stereo_files/jps.h"
#include "formats/stereo_files/mpo.h"
#include "image/bmp.h"
#include "image/colour_reduce.h"
#include "image/parallel.h"
#include "image/scale.h"
#include "image/filters.h"
#include "image/transform.h"
#include "formats/exif/exif_edit.h"
#include "stereo/compose.h"
#include "stereo/depth_map.h"
#include "stereo/layout.h"
#include "stereo/pair_document.h"

namespace orv {

namespace {

// The core's message boxes hold the desktop program's French texts. A job keeps them and says in
// English what went wrong: a failure with its own message, and the boxes of steps that did not stop
// the work as warnings.
class JobPrompt : public Prompt {
public:
    void Warning(const std::string& caption, const std::string& text) override { boxes_.push_back({caption, text}); }

    // The boxes shown so far as English warnings of `result`; they are forgotten.
    void MoveWarningsTo(JobResult& result) {
        static const struct {
            int text;
            const char* english;
        } kTexts[] = {
            {2700, "the EXIF thumbnail could not be made"}, {2701, "the EXIF data could not be made"},
            {2702, "a temporary file could not be opened"}, {2703, "the EXIF data could not be added"},
            {2503, "the file could not be opened"},         {2509, "the picture could not be saved"},
        };
        for (const auto& [caption, text] : boxes_) {
            const char* english = "a step did not succeed";
            for (const auto& t : kTexts)
                if (text == LoadResString(t.text)) english = t.english;
            result.warnings.push_back(caption + ": " + english);
        }
        boxes_.clear();
    }
    void Forget() { boxes_.clear(); }

private:
    std::vector<std::pair<std::string, std::string>> boxes_;
};

JobResult Failed(JobStatus status, std::string error) {
    JobResult r;
    r.status = status;
    r.error = std::move(error);
    return r;
}

JobResult StoppedResult() { return Failed(JobStatus::Stopped, "stopped"); }

// Writing `what` (the file at `path`, or more) failed with the system's `error`.
JobResult WriteError(const std::string& what, const std::string& path, int error) {
    JobResult r = Failed(JobStatus::FileError, "cannot write " + what + ": " + WriteFailureReason(path, error));
    r.writeFailed = true;
    return r;
}

// A write that failed, with the system's reason; the boxes it showed are superseded by this message.
// A write cut short by a stop request is no failure.
JobResult WriteFailed(JobPrompt& prompt, const std::string& path, int error, const JobContext& context) {
    prompt.Forget();
    if (context.stop.Requested()) return StoppedResult();
    return WriteError(path, path, error);
}

// The writers by the output's extension.
enum class OutputFormat { Unknown, Bmp, Tiff, Png, Tga, Gif, Jpeg, Mpo, Das };

OutputFormat FormatOf(const std::string& path) {
    const std::string e = FileExtension(path);
    if (EqualsIgnoreCase(e, "bmp")) return OutputFormat::Bmp;
    if (EqualsIgnoreCase(e, "tif") || EqualsIgnoreCase(e, "tiff")) return OutputFormat::Tiff;
    if (EqualsIgnoreCase(e, "png")) return OutputFormat::Png;
    if (EqualsIgnoreCase(e, "tga")) return OutputFormat::Tga;
    if (EqualsIgnoreCase(e, "gif")) return OutputFormat::Gif;
    // JPS and STJ files are JPEG files by another name.
    for (const char* jpeg : {"jpg", "jpeg", "jps", "stj"})
        if (EqualsIgnoreCase(e, jpeg)) return OutputFormat::Jpeg;
    if (EqualsIgnoreCase(e, "mpo")) return OutputFormat::Mpo;
    if (EqualsIgnoreCase(e, "das")) return OutputFormat::Das;
    return OutputFormat::Unknown;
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

// A colour reduction that gave nothing: stopped, or short of memory.
JobResult ReductionFailed(const JobContext& context) {
    if (context.stop.Requested()) return StoppedResult();
    return Failed(JobStatus::FileError, "cannot reduce the colours of the picture (not enough memory)");
}

// The kind of JPEG a picture in `mode` is written as.
JpegKind JpegKindFor(StereoMode mode, const SaveRequest& save) {
    const bool anaglyph = mode == StereoMode::GreyAnaglyph || mode == StereoMode::ColourAnaglyph;
    return save.grey ? JpegKind::Grey : anaglyph && save.noGhosts ? JpegKind::AnaglyphColour : JpegKind::Colour;
}

// The metadata a JPEG picture of width x height gets, made first so that they go into the file as it is
// written: one write, no rewrite. They are the EXIF data, ICC profile, XMP and IPTC of `source` (only
// what still fits the picture), or without the source's the program's own EXIF alone; the EXIF
// thumbnail is made from `preview`. A JPS file gets the header of its arrangement.
std::vector<uint8_t> JpegMetadata(JobPrompt& prompt, const HDIB& preview, int width, int height, StereoMode mode,
                                  const SaveRequest& save, const RenderSettings& render, const SideSource* source,
                                  JobResult& result) {
    const std::string& path = save.path;
    const std::vector<uint8_t> none;
    const std::vector<uint8_t>& head = save.stripMetadata || !source ? none : source->jpegHead;
    std::vector<uint8_t> metadata =
        ExifSegmentFromSource(&prompt, FileName(path), preview, width, height, ExifSegmentOf(head.data(), head.size()),
                              render.jpeg, save.date ? save.date : std::time(nullptr));
    const std::vector<uint8_t> carried = JpegCarriedSegments(head.data(), head.size(), JpegKindFor(mode, save));
    metadata.insert(metadata.end(), carried.begin(), carried.end());
    if (EqualsIgnoreCase(FileExtension(path), "jps")) {
        if (const std::optional<JpsHeader> jps = JpsHeaderFor(mode, height)) {
            const std::vector<uint8_t> segment = JpsHeaderSegment(*jps);
            metadata.insert(metadata.end(), segment.begin(), segment.end());
        } else {
            result.warnings.push_back(path + ": a JPS header cannot describe the " + StereoModeHyphenated(mode) +
                                      " arrangement; the file has none, and readers will take it for a "
                                      "side-by-side pair");
        }
    }
    return metadata;
}

// Writes the picture; its metadata are those of `source` (may be null: the program's own), the left
// image's file as it was read, and a one-image PNG or GIF source's transparency is written back.
JobResult Save(const HDIB& image, StereoMode mode, const SaveRequest& save, const RenderSettings& render,
               const SideSource* source, bool oneImage, const JobContext& context) {
    JobPrompt prompt;
    JobResult result;
    const std::string& path = save.path;
    // Palette files: the colours reduced first (always for a GIF).
    const OutputFormat format = FormatOf(path);
    HDIB reduced;
    if (format == OutputFormat::Gif ||
        (save.colours > 0 && (format == OutputFormat::Bmp || format == OutputFormat::Png || format == OutputFormat::Tiff))) {
        // An image that has a palette already is written as it is.
        if (DibBitCount(image) > 8) {
            reduced = ReduceColours(image, save.colours > 0 ? save.colours : 256);
            if (!reduced) return ReductionFailed(context);
        }
    }
    const HDIB& written = reduced ? reduced : image;
    bool ok = false;
    errno = 0;
    switch (format) {
    case OutputFormat::Jpeg: {
        const JpegKind kind = JpegKindFor(mode, save);
        std::vector<uint8_t> metadata =
            JpegMetadata(prompt, image, DibWidth(image), DibHeight(image), mode, save, render, source, result);
        if (save.targetSize) {
            int used = 0;
            ok = JpegSaveToSize(&prompt, path, image, kind, save.targetSize, render.jpeg, &used, &metadata);
            if (ok) {
                result.notes.push_back(path + " written at quality " + std::to_string(used));
                result.quality = used;
                std::error_code ignored;
                const uintmax_t size = std::filesystem::file_size(path, ignored);
                if (size > save.targetSize)
                    result.warnings.push_back(path + " takes " + std::to_string(size) +
                                              " bytes even at quality 1, more than the " +
                                              std::to_string(save.targetSize) + " asked for");
            }
        } else {
            const int quality = save.quality ? save.quality : render.jpegQuality;
            ok = JpegSave(&prompt, path, image, kind, quality, render.jpeg, &metadata);
        }
        break;
    }
    case OutputFormat::Bmp: ok = BmpSave(&prompt, path, written); break;
    case OutputFormat::Tiff: ok = TiffSave(written, path, save.tiffCompression); break;
    case OutputFormat::Png: ok = PngSave(path, written, oneImage && source ? &source->info : nullptr); break;
    case OutputFormat::Gif: {
        const LoadInfo* last = oneImage && source ? &source->info : nullptr;
        ok = GifSave(path, written, last, last && last->transparent, last && last->interlaced,
                     source ? source->info.comment : std::string());
        break;
    }
    case OutputFormat::Tga: ok = TgaSave(&prompt, path, image); break;
    case OutputFormat::Mpo:
    case OutputFormat::Das:
    case OutputFormat::Unknown: break;
    }
    if (!ok) return WriteFailed(prompt, path, errno, context);
    prompt.MoveWarningsTo(result);
    result.written.push_back(path);
    return result;
}

// A DAS container keeps BMP and JPEG files as they are.
bool StoredAsIs(const std::string& path) {
    const std::vector<uint8_t> magic = ReadFileHead(path, 2);
    return magic.size() == 2 && ((magic[0] == 0xFF && magic[1] == 0xD8) || (magic[0] == 'B' && magic[1] == 'M'));
}

// The two-image outputs: the left and the right image, aligned by the offsets, encoded in memory with
// their sources' metadata and put into a multi-picture file or a DAS container in one write. A DAS
// container of two untouched files (`untouched`) keeps the files themselves and the alignment instead.
JobResult SaveTwoImages(const HDIB& left, const HDIB& right, int offsetX, int offsetY, bool panorama,
                        const SideSource& leftSource, const SideSource& rightSource, bool untouched,
                        const SaveRequest& save, const RenderSettings& render, const JobContext& context) {
    JobPrompt prompt;
    JobResult result;
    const std::string& path = save.path;
    const bool mpo = FormatOf(path) == OutputFormat::Mpo;
    errno = 0;
    if (!mpo && untouched) {
        if (!DasWrite(path, leftSource.path, rightSource.path, -offsetX, offsetY))
            return WriteFailed(prompt, path, errno, context);
        result.written.push_back(path);
        return result;
    }
    const ComposeContext compose;
    const std::vector<uint8_t> none;
    const std::vector<uint8_t>* heads[2] = {&leftSource.jpegHead, &rightSource.jpegHead};
    if (save.stripMetadata) heads[0] = heads[1] = &none;
    const int quality = save.quality ? save.quality : render.jpegQuality;
    const time_t now = save.date ? save.date : std::time(nullptr);
    std::vector<uint8_t> frames[2];
    for (int side = 0; side < 2; ++side) {
        const StereoMode cut = side == 0 ? StereoMode::LeftOnly : StereoMode::RightOnly;
        HDIB image = ComposeOutput(left, right, cut, offsetX, offsetY, panorama, compose);
        if (image && mpo && save.frames3ds >= 0) image = Frame3ds(image, save.frames3ds);
        if (context.stop.Requested()) return StoppedResult();
        if (!image) return Failed(JobStatus::FileError, "cannot cut the aligned images for " + path);
        // Each side takes the EXIF of its own image. A source without EXIF is left without in a
        // multi-picture file: its writer gives it the camera's.
        const std::vector<uint8_t>& head = *heads[side];
        std::vector<uint8_t> metadata = ExifSegmentFromSource(&prompt, path, image, ExifSegmentOf(head.data(), head.size()),
                                                              render.jpeg, now, !mpo);
        // The frames go out aligned: a parallax the camera recorded for its own frames would make a
        // reader move them again, and each re-save would cut the pair further.
        MpoClearParallax(metadata);
        const std::vector<uint8_t> carried = JpegCarriedSegments(head.data(), head.size(), JpegKind::Colour);
        metadata.insert(metadata.end(), carried.begin(), carried.end());
        frames[side] = JpegEncode(image, JpegKind::Colour, quality, render.jpeg, &metadata);
        if (context.stop.Requested()) return StoppedResult();
        if (frames[side].empty()) return Failed(JobStatus::FileError, "cannot encode the images for " + path);
    }
    MpoWriteOptions options;
    options.jpeg = render.jpeg;
    const bool ok = mpo ? MpoWriteFrames(&prompt, path, frames[0], frames[1], options, now, now)
                        : DasWriteFrames(path, DasFrame{std::move(frames[0]), "left.jpg", int64_t(now)},
                                         DasFrame{std::move(frames[1]), "right.jpg", int64_t(now)}, 0, 0);
    if (!ok) return WriteFailed(prompt, path, errno, context);
    prompt.MoveWarningsTo(result);
    result.written.push_back(path);
    return result;
}

// The left and right files' names: "_l" and "_r" before the output's extension.
std::pair<std::string, std::string> SideFileNames(const std::string& output) {
    const std::string base = PathWithoutExtension(output), extension = output.substr(base.size());
    return {base + "_l" + extension, base + "_r" + extension};
}

// The left and the right image in two files, each with its own source's metadata: the halves of a
// mirrored arrangement's picture (top and bottom for over/under), else each image aligned.
JobResult SaveSideFiles(const HDIB& left, const HDIB& right, StereoMode mode, int offsetX, int offsetY, bool panorama,
                        const SideSource* const sources[2], const ConvertJob& job, const JobContext& context) {
    const ComposeContext compose = ComposeContextFor(job.render);
    HDIB sides[2];
    if (MirroredArrangement(mode)) {
        const HDIB picture = ComposeOutput(left, right, mode, offsetX, offsetY, panorama, compose);
        if (!picture) return Failed(JobStatus::FileError, "cannot compose the picture");
        StereoCut cut =
            StereoCutImage(picture, MirroredOverUnder(mode) ? StereoFormat::OverUnder : StereoFormat::SideBySide);
        sides[0] = std::move(cut.left);
        sides[1] = std::move(cut.right);
    } else {
        sides[0] = ComposeOutput(left, right, StereoMode::LeftOnly, offsetX, offsetY, panorama, compose);
        sides[1] = ComposeOutput(left, right, StereoMode::RightOnly, offsetX, offsetY, panorama, compose);
    }
    if (!sides[0] || !sides[1]) return Failed(JobStatus::FileError, "cannot cut the left and the right image");
    const auto [leftPath, rightPath] = SideFileNames(job.save.path);
    JobResult result;
    for (int side = 0; side < 2; ++side) {
        SaveRequest save = job.save;
        save.path = side == 0 ? leftPath : rightPath;
        JobResult one = Save(sides[side], StereoMode::SingleImage, save, job.render, sources[side], true, context);
        if (one.status != JobStatus::Done) return one;
        result.written.insert(result.written.end(), one.written.begin(), one.written.end());
        result.warnings.insert(result.warnings.end(), one.warnings.begin(), one.warnings.end());
        result.notes.insert(result.notes.end(), one.notes.begin(), one.notes.end());
    }
    return result;
}

// The halves of a side-by-side picture as a GIF that shows them in turn, for ever: reduced to one
// palette together, so that the frames differ only where the views do.
JobResult AnimatedGif(const HDIB& both, const SaveRequest& save, const std::string& comment, const JobContext& context) {
    const HDIB reduced = ReduceColours(both, save.colours > 0 ? save.colours : 256);
    if (!reduced) return ReductionFailed(context);
    const int half = DibWidth(reduced) / 2, height = DibHeight(reduced);
    const HDIB first = ImageCropRect(reduced, 0, 0, half, height), second = ImageCropRect(reduced, half, 0, 2 * half, height);
    if (!first || !second) return Failed(JobStatus::FileError, "cannot cut the pair (not enough memory)");
    errno = 0;
    if (!GifSaveTwoFrames(save.path, first, second, save.gifDelay, comment)) return WriteError(save.path, save.path, errno);
    JobResult result;
    result.written.push_back(save.path);
    return result;
}

// A size over the largest image, as the refusal's message; nothing when it fits.
std::optional<std::string> TooLarge(const std::string& what, int64_t w, int64_t h) {
    if (w <= kDibMaxSide && h <= kDibMaxSide && uint64_t(w * h) <= kMaxLoadPixels) return std::nullopt;
    return what + " asks for " + std::to_string(w) + " x " + std::to_string(h) +
           " pixels, more than the largest image (" + std::to_string(kDibMaxSide) + " pixels a side, " +
           std::to_string(kMaxLoadPixels / 1000000) + " megapixels in all)";
}

// The side's own turn, orientation, quarter turns, resizing, sharpening and edges of one image (side 0 the
// left), in that order; empty when a step fails. A size over the limit is refused with `tooLarge` set,
// rather than tried.
HDIB Prepare(HDIB image, const ConvertJob& job, size_t side, std::string& tooLarge) {
    const int own = side == 0 ? job.orientLeft : job.orientRight;
    if (own > 1) image = ImageOrient(image, own);
    if (image && job.orient > 1) image = ImageOrient(image, job.orient);
    if (image && job.rotate == 180) image = ImageOrient(image, 3);
    else if (image && job.rotate != 0) image = ImageRotate90(image, job.rotate == 90);
    if (image && (job.resizePercent || job.resizeWidth)) {
        const int64_t w = job.resizePercent ? std::max<int64_t>(1, int64_t(DibWidth(image)) * job.resizePercent / 100)
                                            : job.resizeWidth;
        const int64_t h = job.resizePercent ? std::max<int64_t>(1, int64_t(DibHeight(image)) * job.resizePercent / 100)
                                            : job.resizeHeight;
        if (const std::optional<std::string> refusal = TooLarge("--resize", w, h)) {
            tooLarge = *refusal;
            return {};
        }
        image = ImageResize(image, int(w), int(h));
    }
    if (image && job.sharpen > 0) image = ImageSharpen(image, std::min(job.sharpen, 64));
    if (image && job.edges) image = ImageEdges(image, *job.edges);
    return image;
}

// Warps each side by its alignment values as the easy adjustment does, then with autoCrop cuts both
// to the part that every warp left filled.
bool Adjust(std::vector<HDIB>& images, const ConvertJob& job) {
    const WarpSettings& s = job.render.warp;
    const SideAlignment sides[2] = {job.adjustLeft.value_or(SideAlignment()), job.adjustRight.value_or(SideAlignment())};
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
    if (job.autoCrop && !s.reversePerspective) {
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

// True when the job takes a step a picture made row by row cannot: a side turned on its own, or any step
// once the pair is aligned.
bool TakesRecipeSteps(const ConvertJob& job) {
    return job.orientLeft > 1 || job.orientRight > 1 || job.cutToOffsets || job.crop || job.resize ||
           job.fitWithinWidth > 0 || job.gammaLeft != 100 || job.gammaRight != 100 || job.sharpenAligned > 0;
}

// Both images of a pair cut to the part they share under the offsets, as the side-by-side picture
// shows them. False when memory is short.
bool CutToOffsets(std::vector<HDIB>& images, int offsetX, int offsetY, bool panorama) {
    if (images.size() != 2 || (offsetX == 0 && offsetY == 0)) return true;
    HDIB left = ComposeOutput(images[0], images[1], StereoMode::LeftOnly, offsetX, offsetY, panorama);
    HDIB right = ComposeOutput(images[0], images[1], StereoMode::RightOnly, offsetX, offsetY, panorama);
    if (!left || !right) return false;
    images[0] = std::move(left);
    images[1] = std::move(right);
    return true;
}

// Each image through `step`; all are replaced only when every one came out (else none is).
template <typename Step>
bool EachImage(std::vector<HDIB>& images, Step step) {
    std::vector<HDIB> made;
    for (size_t i = 0; i < images.size(); ++i) {
        made.push_back(step(images[i], i));
        if (!made.back()) return false;
    }
    images = std::move(made);
    return true;
}

// The size the resize step gives an image of w x h (after the cut of CropAndStretch), at least one pixel
// a side.
std::pair<int64_t, int64_t> ResizedSize(int64_t w, int64_t h, const ResizeStep& r) {
    int64_t width = r.width, height = r.height;
    if (r.form == ResizeForm::Fit || r.form == ResizeForm::FitOnCanvas) {
        height = h * r.width / w;
        // Within 2 % of the height asked for, the proportions give way to it.
        if (std::abs(height - r.height) * 100 < 2 * int64_t(r.height)) {
            height = r.height;
        } else if (height > r.height) {
            height = r.height;
            width = int64_t(r.height) * w / h;
        }
    }
    return {std::max<int64_t>(width, 1), std::max<int64_t>(height, 1)};
}

// The steps once the pair is aligned: crop, resize, the reduction to fit within a size, each side's gamma
// and sharpening, in that order. False when one fails; a size over the limit is refused with `tooLarge`
// set, rather than tried.
bool FinishAligned(std::vector<HDIB>& images, const ConvertJob& job, std::string& tooLarge) {
    if (images.empty()) return true;
    if (job.crop) {
        // The part of the rectangle on the images (one size); none of it there, or a cut that fails,
        // keeps them as they are.
        const int w = DibWidth(images[0]), h = DibHeight(images[0]);
        const int left = std::clamp(job.crop->left, 0, w), right = std::clamp(job.crop->right, 0, w);
        const int top = std::clamp(job.crop->top, 0, h), bottom = std::clamp(job.crop->bottom, 0, h);
        const auto cut = [&](const HDIB& image, size_t) { return ImageCropRect(image, left, top, right, bottom); };
        if (left < right && top < bottom && (right - left < w || bottom - top < h)) EachImage(images, cut);
    }
    if (job.resize && job.resize->width > 0 && job.resize->height > 0) {
        const ResizeStep& r = *job.resize;
        if (const std::optional<std::string> refusal = TooLarge("the resize", r.width, r.height)) {
            tooLarge = *refusal;
            return false;
        }
        if (r.form == ResizeForm::CropAndStretch) {
            // The centre part of the target's proportions.
            const int w = DibWidth(images[0]), h = DibHeight(images[0]);
            int cutW = w, cutH = h;
            if (int64_t(h) * r.width > int64_t(w) * r.height)
                cutH = int(std::max<int64_t>(int64_t(w) * r.height / r.width, 1));
            else
                cutW = int(std::max<int64_t>(int64_t(h) * r.width / r.height, 1));
            const int x = (w - cutW) / 2, y = (h - cutH) / 2;
            const auto cut = [&](const HDIB& image, size_t) { return ImageCropRect(image, x, y, x + cutW, y + cutH); };
            if ((cutW != w || cutH != h) && !EachImage(images, cut)) return false;
        }
        const auto [width, height] = ResizedSize(DibWidth(images[0]), DibHeight(images[0]), r);
        const auto resize = [&](const HDIB& image, size_t) { return ImageResize(image, int(width), int(height)); };
        const auto centre = [&](const HDIB& image, size_t) { return ImageCentreOnCanvas(image, r.width, r.height); };
        if (!EachImage(images, resize) || (r.form == ResizeForm::FitOnCanvas && !EachImage(images, centre)))
            return false;
    }
    const int64_t maxW = job.fitWithinWidth, maxH = job.fitWithinHeight;
    const int64_t w = DibWidth(images[0]), h = DibHeight(images[0]);
    if (maxW > 0 && maxH > 0 && (w > maxW || h > maxH)) {
        const bool wide = w * maxH > h * maxW;
        const int width = int(std::max<int64_t>(wide ? maxW : w * maxH / h, 1));
        const int height = int(std::max<int64_t>(wide ? h * maxW / w : maxH, 1));
        const auto reduce = [&](const HDIB& image, size_t) { return ImageResize(image, width, height); };
        if (!EachImage(images, reduce)) return false;
    }
    for (size_t side = 0; side < images.size(); ++side) {
        const int gamma = side == 0 ? job.gammaLeft : job.gammaRight;
        if (gamma != 100 && !(images[side] = ImageGamma(images[side], gamma))) return false;
    }
    const int strength = std::min(job.sharpenAligned, 64);
    const auto sharpen = [&](const HDIB& image, size_t) { return ImageSharpen(image, strength); };
    return job.sharpenAligned <= 0 || EachImage(images, sharpen);
}

// The alignment cuts both images to the part they share: refused when that is a sliver, a warning
// when it is less than half of the picture.
constexpr int kSmallestCut = 16;

std::optional<std::string> CheckOffsets(int64_t w, int64_t h, int offsetX, int offsetY, bool& refuse) {
    const int64_t keptW = w - std::abs(int64_t(offsetX)), keptH = h - std::abs(int64_t(offsetY));
    const std::string what = "the offset " + std::to_string(offsetX) + "," + std::to_string(offsetY);
    const std::string kept =
        std::to_string(std::max<int64_t>(keptW, 0)) + " x " + std::to_string(std::max<int64_t>(keptH, 0));
    // Images smaller than that are kept whole, or refused as soon as the offset cuts them.
    refuse = keptW < std::min<int64_t>(kSmallestCut, w) || keptH < std::min<int64_t>(kSmallestCut, h);
    if (refuse)
        return what + " leaves " + kept + " pixels of the " + std::to_string(w) + " x " + std::to_string(h) +
               " images (at least " + std::to_string(kSmallestCut) + " a side are needed)";
    if (2 * keptW < w || 2 * keptH < h)
        return what + " keeps only " + kept + " pixels of the " + std::to_string(w) + " x " + std::to_string(h) +
               " images";
    return std::nullopt;
}

// The input an output would overwrite, as a message: refused, so that a camera original is never
// replaced.
std::optional<std::string> OverwrittenInput(const std::vector<std::string>& inputs,
                                            const std::vector<std::string>& outputs) {
    for (const std::string& input : inputs)
        for (const std::string& output : outputs)
            if (SameFile(input, output))
                return "refusing to write over an input: " + output + " is the input " + input +
                       " (the input is left as it is)";
    return std::nullopt;
}

// A JPEG picture of an arrangement made row by row, straight from two JPEG files or a multi-picture
// file, without holding the images whole (stream_compose.h). Nothing when the job needs them whole (a
// change to either image, an alignment, another kind of output, an arrangement that turns or resamples
// rows) or the files are not plain upright JPEG images of one size: the whole-image path then runs,
// and gives the same picture.
std::optional<JobResult> RunStreamed(const ConvertJob& job, const JobContext& context) {
    constexpr int kJpegMaxSide = 65500;  // the largest side libjpeg writes
    const StereoMode mode = job.mode.value_or(StereoMode::SideBySide);
    const SaveRequest& save = job.save;
    if (FormatOf(save.path) != OutputFormat::Jpeg || save.targetSize || job.leftRightFiles || job.depthMap ||
        !job.depthMapPath.empty() || job.autoAlign || job.adjustLeft || job.adjustRight || job.orient || job.rotate ||
        job.resizePercent || job.resizeWidth || job.sharpen || job.edges || job.panorama || TakesRecipeSteps(job) ||
        job.my3d || !StreamsInBands(mode))
        return std::nullopt;
    std::vector<uint8_t> bytes[2];
    StreamInput inputs[2];
    SideSource sources[2];
    int offsetX = job.offsetX, offsetY = job.offsetY;
    std::optional<MpoFrames> frames;
    if (job.inputs.size() == 2) {
        bool read[2] = {false, false};
        ParallelTasks(2, [&](int i) { read[i] = ReadWholeFile(job.inputs[size_t(i)], bytes[i]); });
        for (int i = 0; i < 2; ++i) {
            if (!read[i]) return std::nullopt;
            inputs[i] = {bytes[i].data(), bytes[i].size()};
            sources[i].path = job.inputs[size_t(i)];
            sources[i].jpegHead = JpegHead(bytes[i].data(), bytes[i].size());
        }
    } else {
        // A multi-picture file holding a pair, read as such whatever format the job names but one image.
        const std::string& path = job.inputs[0];
        if (job.inputFormat == StereoFormat::Single || !ReadWholeFile(path, bytes[0])) return std::nullopt;
        const uint8_t* data = bytes[0].data();
        const size_t size = bytes[0].size();
        frames = MpoFindFrames(data, size);
        if (!frames || (!job.inputFormat && !StereoLayoutOfBytes(path, data, size))) return std::nullopt;
        inputs[0] = {data, size_t(frames->firstSize)};
        inputs[1] = {data + frames->secondOffset, size_t(frames->secondSize)};
        for (int i = 0; i < 2; ++i) {
            sources[i].path = path;
            sources[i].frame = i;
            sources[i].jpegHead = SideHead(bytes[0], i);
        }
    }
    int width[2] = {}, height[2] = {}, orientation[2] = {};
    for (int i = 0; i < 2; ++i)
        if (!JpegPeekSize(inputs[i].data, inputs[i].size, &width[i], &height[i], &orientation[i]) || orientation[i] > 1)
            return std::nullopt;
    if (width[0] != width[1] || height[0] != height[1]) return std::nullopt;
    if (frames) {
        // What the camera recorded, as opening the file brings it.
        const MpoParallax parallax = MpoReadParallax(bytes[0].data(), bytes[0].size(), *frames, width[1], height[1]);
        if (parallax.found) {
            offsetX += parallax.offsetX;
            offsetY += parallax.offsetY;
        }
    }
    const ComposeContext compose = ComposeContextFor(job.render);
    int pictureWidth = 0, pictureHeight = 0, sampledWidth = 0, sampledHeight = 0;
    if (compose.ghostHistograms ||
        !StreamedPictureSize(width[0], height[0], mode, offsetX, offsetY, compose, &pictureWidth, &pictureHeight) ||
        pictureWidth > kJpegMaxSide || pictureHeight > kJpegMaxSide ||
        !ExifThumbnailSampleSize(pictureWidth, pictureHeight, &sampledWidth, &sampledHeight))
        return std::nullopt;

    std::vector<std::string> warnings;
    bool refuse = false;
    if (const std::optional<std::string> problem = CheckOffsets(width[0], height[0], offsetX, offsetY, refuse)) {
        if (refuse) return Failed(JobStatus::Refused, *problem);
        warnings.push_back(*problem);
    }
    if (job.swap) {
        std::swap(inputs[0], inputs[1]);
        std::swap(sources[0], sources[1]);
        offsetX = -offsetX;
        offsetY = -offsetY;
    }
    StreamOutput output;
    output.quality = save.quality ? save.quality : job.render.jpegQuality;
    output.kind = JpegKindFor(mode, save);
    output.settings = job.render.jpeg;
    const StreamedPicture picture =
        ComposeStreamed(inputs[0], inputs[1], width[0], height[0], mode, offsetX, offsetY, compose, output);
    switch (picture.failure) {
    case StreamedPicture::Failure::None: break;
    case StreamedPicture::Failure::NotStreamable: return std::nullopt;
    case StreamedPicture::Failure::Left:
    case StreamedPicture::Failure::Right: {
        const std::string& failed = sources[picture.failure == StreamedPicture::Failure::Left ? 0 : 1].path;
        return Failed(JobStatus::FileError, "cannot read " + failed + ": " + ReadFailureReason(failed));
    }
    case StreamedPicture::Failure::Stopped: return StoppedResult();
    case StreamedPicture::Failure::Memory:
        if (context.stop.Requested()) return StoppedResult();
        return Failed(JobStatus::FileError, "cannot compose the picture (not enough memory)");
    }
    JobPrompt prompt;
    JobResult result;
    const std::vector<uint8_t> metadata = JpegMetadata(prompt, picture.preview, picture.width, picture.height, mode,
                                                       save, job.render, &sources[0], result);
    errno = 0;
    if (!JpegSaveStrips(&prompt, save.path, picture.strips, picture.height, &metadata))
        return WriteFailed(prompt, save.path, errno, context);
    prompt.MoveWarningsTo(result);
    result.written.push_back(save.path);
    result.warnings.insert(result.warnings.begin(), warnings.begin(), warnings.end());
    return result;
}

JobResult Run(const ConvertJob& job, const JobContext& context) {
    const std::string& output = job.save.path;
    // A depth map alone needs no picture of the pair.
    const bool depthOnly = job.depthMap && !job.depthMapPath.empty() && output.empty();
    for (const std::string* path : {&output, &job.depthMapPath})
        if ((!path->empty() || (path == &output && !depthOnly)) && !OutputFormatKnown(*path))
            return Failed(JobStatus::Refused, "cannot write the format of " + *path +
                                                  " (known: .jpg, .jps, .stj, .mpo, .das, .bmp, .tif, .png, .tga, .gif)");
    const auto [leftFile, rightFile] = SideFileNames(output);
    std::vector<std::string> outputs = job.leftRightFiles ? std::vector<std::string>{leftFile, rightFile}
                                                          : std::vector<std::string>{output};
    if (depthOnly) outputs.clear();
    if (!job.depthMapPath.empty()) outputs.push_back(job.depthMapPath);
    if (const std::optional<std::string> same = OverwrittenInput(job.inputs, outputs))
        return Failed(JobStatus::Refused, *same);
    const OutputFormat format = FormatOf(output);
    if (job.leftRightFiles && (format == OutputFormat::Mpo || format == OutputFormat::Das))
        return Failed(JobStatus::Refused, "the left and right files cannot be " + output + "'s kind of file");
    if (std::optional<JobResult> streamed = RunStreamed(job, context)) return std::move(*streamed);

    // One input file may hold the pair: by what the job says, else by what the file says.
    const bool twoFiles = job.inputs.size() == 2;
    PairDocument doc;
    std::string failed;
    switch (OpenPairDocument(job.inputs, job.inputFormat, doc, &failed)) {
    case OpenResult::Opened: break;
    case OpenResult::Unreadable:
        if (context.stop.Requested()) return StoppedResult();
        return Failed(JobStatus::FileError, "cannot read " + failed + ": " + ReadFailureReason(failed));
    case OpenResult::CannotCut:
        return Failed(JobStatus::FileError, "cannot cut " + failed + " into a left and a right image as " +
                                                std::string(StereoFormatName(job.inputFormat.value_or(StereoFormat::SideBySide))));
    }
    std::vector<HDIB> images;
    images.push_back(std::move(doc.left.image));
    if (doc.IsPair()) images.push_back(std::move(doc.right.image));
    int offsetX0 = job.offsetX + doc.alignment.offsetX;
    int offsetY0 = job.offsetY + doc.alignment.offsetY;
    if (context.stop.Requested()) return StoppedResult();
    const bool pair = images.size() == 2;
    // The file's own alignment goes with the images through every change that follows.
    const bool storedOffsets = doc.alignment.offsetX != 0 || doc.alignment.offsetY != 0;
    if (pair && job.cutToOffsets && !job.autoAlign && storedOffsets && DibWidth(images[0]) == DibWidth(images[1]) &&
        DibHeight(images[0]) == DibHeight(images[1])) {
        bool refuse = false;
        const std::optional<std::string> problem = CheckOffsets(DibWidth(images[0]), DibHeight(images[0]),
                                                                doc.alignment.offsetX, doc.alignment.offsetY, refuse);
        if (refuse) return Failed(JobStatus::Refused, *problem);
        if (!CutToOffsets(images, doc.alignment.offsetX, doc.alignment.offsetY, job.panorama))
            return Failed(JobStatus::FileError, "cannot cut the images by their file's offsets (not enough memory)");
        offsetX0 = job.offsetX;
        offsetY0 = job.offsetY;
    }
    const StereoMode mode = job.mode.value_or(pair ? StereoMode::SideBySide : StereoMode::SingleImage);
    if (!ArrangementAvailable(mode))
        return Failed(JobStatus::Refused, "the arrangement " + StereoModeHyphenated(mode) + " is not available yet");
    const bool twoImageOutput = format == OutputFormat::Mpo || format == OutputFormat::Das;
    if (!pair && (mode != StereoMode::SingleImage || twoImageOutput))
        return Failed(JobStatus::FileError,
                      job.inputs[0] + " holds one image, not a stereo pair (" +
                          (twoImageOutput ? output + " needs a left and a right image"
                                          : "the " + StereoModeHyphenated(mode) + " arrangement needs two") +
                          ")");

    for (size_t i = 0; i < images.size(); ++i) {
        std::string tooLarge;
        images[i] = Prepare(std::move(images[i]), job, i, tooLarge);
        if (!tooLarge.empty()) return Failed(JobStatus::Refused, tooLarge);
        if (context.stop.Requested()) return StoppedResult();
        if (!images[i])
            return Failed(JobStatus::FileError, "cannot turn or resize " + job.inputs[std::min(i, job.inputs.size() - 1)] +
                                                    " (not enough memory)");
    }
    std::vector<std::string> warnings;
    // Pairs of different sizes are centred on a common canvas, as opening a pair does.
    if (pair && !EqualizeSides(images[0], images[1]))
        return Failed(JobStatus::FileError, "cannot bring the two images to one size");
    // The automatic alignment replaces the values and offsets the job gave.
    std::optional<AutoAlignOutcome> aligned;
    if (pair && job.autoAlign) {
        if (context.workFolder.empty()) return Failed(JobStatus::FileError, "cannot align: no work folder");
        AutoAlignOutcome outcome;
        for (int attempt = 1; attempt <= 4; ++attempt) {
            outcome = AutoAlign("", images[0], images[1], *job.autoAlign, {.attempt = attempt}, true, context.workFolder);
            if (context.stop.Requested()) return StoppedResult();
            if (outcome.matchedCount > 50) break;
        }
        if (outcome.matchedCount < 20 && job.alignOrFail) {
            JobResult failed = Failed(JobStatus::FileError, "automatic alignment matched " +
                                                                std::to_string(outcome.matchedCount) +
                                                                " points, too few (at least 20 are needed)");
            failed.matchedPoints = outcome.matchedCount;
            failed.tooFewPoints = true;
            return failed;
        }
        if (outcome.matchedCount < 20)
            warnings.push_back("automatic alignment matched " + std::to_string(outcome.matchedCount) +
                               " points, too few: the pair is left as it was");
        else
            aligned = outcome;
    }
    std::optional<ConvertJob> found;
    if (aligned) {
        found = job;
        found->adjustLeft = aligned->values.left.IsNeutral() ? std::nullopt : std::optional(aligned->values.left);
        found->adjustRight = aligned->values.right.IsNeutral() ? std::nullopt : std::optional(aligned->values.right);
        found->render.warp.halfFov = HalfFovFromFocalLength(aligned->values.focalLength);
        found->render.warp.canvasGrowth = 0;
        found->render.warp.reversePerspective = false;
    }
    const ConvertJob& use = found ? *found : job;
    const bool adjusting = use.adjustLeft || use.adjustRight;
    if (adjusting && !Adjust(images, use)) {
        if (context.stop.Requested()) return StoppedResult();
        return Failed(JobStatus::FileError, "cannot apply the alignment values");
    }
    if (context.stop.Requested()) return StoppedResult();
    int offsetX = aligned ? aligned->values.offsetX : offsetX0, offsetY = aligned ? aligned->values.offsetY : offsetY0;
    if (pair && !job.panorama) {
        bool refuse = false;
        if (const std::optional<std::string> problem = CheckOffsets(DibWidth(images[0]), DibHeight(images[0]), offsetX, offsetY, refuse)) {
            if (refuse) return Failed(JobStatus::Refused, *problem);
            warnings.push_back(*problem);
        }
    }
    if (pair && job.cutToOffsets) {
        if (!CutToOffsets(images, offsetX, offsetY, job.panorama)) {
            if (context.stop.Requested()) return StoppedResult();
            return Failed(JobStatus::FileError, "cannot cut the images by the offsets (not enough memory)");
        }
        offsetX = offsetY = 0;
    }
    {
        std::string tooLarge;
        const bool finished = FinishAligned(images, job, tooLarge);
        if (!tooLarge.empty()) return Failed(JobStatus::Refused, tooLarge);
        if (context.stop.Requested()) return StoppedResult();
        if (!finished)
            return Failed(JobStatus::FileError, "cannot crop, resize or filter the images (not enough memory)");
    }
    const SideSource* sources[2] = {&doc.left.source, &doc.right.source};
    if (pair && job.swap) {
        std::swap(images[0], images[1]);
        std::swap(sources[0], sources[1]);
        offsetX = -offsetX;
        offsetY = -offsetY;
    }
    JobResult result;
    if (pair && job.depthMap) {
        if (!MakeDepthPair(images[0], images[1], offsetX, offsetY, job.panorama)) {
            if (context.stop.Requested()) return StoppedResult();
            return Failed(JobStatus::FileError, "cannot make the depth map (not enough memory)");
        }
        offsetX = offsetY = 0;
        if (!job.depthMapPath.empty()) {
            SaveRequest save = job.save;
            save.path = job.depthMapPath;
            result = Save(images[1], StereoMode::SingleImage, save, job.render, nullptr, true, context);
            if (result.status != JobStatus::Done || output.empty()) {
                result.warnings.insert(result.warnings.begin(), warnings.begin(), warnings.end());
                return result;
            }
        }
    }
    const std::vector<std::string> depthWritten = result.written;
    if (pair && format == OutputFormat::Gif && mode == StereoMode::Alternate && !job.leftRightFiles) {
        const HDIB both = ComposeOutput(images[0], images[1], StereoMode::SideBySide, offsetX, offsetY, job.panorama);
        if (context.stop.Requested()) return StoppedResult();
        if (!both) return Failed(JobStatus::FileError, "cannot compose the picture (the result would be empty or too large)");
        result = AnimatedGif(both, job.save, sources[0]->info.comment, context);
    } else if (job.leftRightFiles) {
        if (!pair) return Failed(JobStatus::FileError, job.inputs[0] + " holds one image, not a left and a right one");
        result = SaveSideFiles(images[0], images[1], mode, offsetX, offsetY, job.panorama, sources, job, context);
    } else if (twoImageOutput) {
        // Two image files read as they are go into a DAS container byte for byte.
        const bool untouched = twoFiles && StoredAsIs(sources[0]->path) && StoredAsIs(sources[1]->path) &&
                               !job.orient && !job.rotate && !job.resizePercent && !job.resizeWidth && !adjusting &&
                               !TakesRecipeSteps(job) &&
                               DibWidth(images[0]) == sources[0]->info.sourceWidth &&
                               DibWidth(images[1]) == sources[1]->info.sourceWidth &&
                               DibHeight(images[0]) == sources[0]->info.sourceHeight &&
                               DibHeight(images[1]) == sources[1]->info.sourceHeight;
        result = SaveTwoImages(images[0], images[1], offsetX, offsetY, job.panorama, *sources[0], *sources[1], untouched,
                               job.save, job.render, context);
    } else {
        const HDIB none;
        HDIB picture = ComposeOutput(images[0], pair ? images[1] : none, mode, offsetX, offsetY, job.panorama,
                                     ComposeContextFor(job.render));
        if (context.stop.Requested()) return StoppedResult();
        if (!picture) return Failed(JobStatus::FileError, "cannot compose the picture (the result would be empty or too large)");
        if (job.my3d && !(picture = ComposeMy3dViewer(picture)))
            return Failed(JobStatus::FileError, "cannot make the My3D viewer's picture (not enough memory)");
        // The picture's metadata are the left image's, as the camera wrote them.
        result = Save(picture, mode, job.save, job.render, sources[0], !pair, context);
    }
    result.written.insert(result.written.begin(), depthWritten.begin(), depthWritten.end());
    result.warnings.insert(result.warnings.begin(), warnings.begin(), warnings.end());
    if (aligned) {
        result.foundAlignment = aligned->values;
        result.matchedPoints = aligned->matchedCount;
    }
    return result;
}

}  // namespace

bool OutputFormatKnown(const std::string& path) { return FormatOf(path) != OutputFormat::Unknown; }

JobResult RunConvertJob(const ConvertJob& job, const JobContext& context) {
    const JobScope scope(context);
    if (job.inputs.empty() || job.inputs.size() > 2) return Failed(JobStatus::Refused, "give one image or a left and a right image");
    return Run(job, context);
}

JobResult SavePicture(const HDIB& picture, StereoMode mode, const SaveRequest& save, const RenderSettings& render,
                      const JobContext& context, const SideSource* source) {
    const JobScope scope(context);
    if (!OutputFormatKnown(save.path) || FormatOf(save.path) == OutputFormat::Mpo || FormatOf(save.path) == OutputFormat::Das)
        return Failed(JobStatus::Refused, "cannot write one picture as " + save.path);
    return Save(picture, mode, save, render, source, false, context);
}

JobResult SaveImagePair(const HDIB& left, const HDIB& right, const SideSource& leftSource,
                        const SideSource& rightSource, const SaveRequest& save, const RenderSettings& render,
                        const JobContext& context) {
    const JobScope scope(context);
    if (FormatOf(save.path) != OutputFormat::Mpo && FormatOf(save.path) != OutputFormat::Das)
        return Failed(JobStatus::Refused, "cannot write two images as " + save.path);
    return SaveTwoImages(left, right, 0, 0, false, leftSource, rightSource, false, save, render, context);
}

JobResult RunLosslessJob(const LosslessJob& job, const JobContext& context) {
    const JobScope scope(context);
    const size_t inputs = job.kind == LosslessJob::Kind::Join ? 2 : 1;
    if (job.inputs.size() != inputs)
        return Failed(JobStatus::Refused, inputs == 2 ? "a join takes a left and a right JPEG" : "give one JPEG");
    const auto names = SplitNames(job.inputs[0], job.output);
    const std::vector<std::string> outputs = job.kind == LosslessJob::Kind::Split
                                                 ? std::vector<std::string> {names.first, names.second}
                                                 : std::vector<std::string> {job.output};
    if (const std::optional<std::string> same = OverwrittenInput(job.inputs, outputs))
        return Failed(JobStatus::Refused, *same);
    const bool copy = !job.stripMetadata;
    std::string error;
    bool ok = false;
    switch (job.kind) {
    case LosslessJob::Kind::Transform:
        if (job.autoRotate) {
            ok = LosslessRotate(job.inputs[0], job.output, 3, copy, job.jpeg, &error);
        } else {
            LosslessRequest request = job.request;
            request.copyMarkers = copy;
            ok = JpegTransformFile(job.inputs[0], job.output, request, job.jpeg, &error);
        }
        break;
    case LosslessJob::Kind::Split:
        ok = LosslessSplit(job.inputs[0], names.first, names.second, job.swap, copy, job.jpeg, &error);
        break;
    case LosslessJob::Kind::Join:
        if (context.workFolder.empty()) return Failed(JobStatus::FileError, "cannot join: no work folder");
        ok = LosslessJoin(job.output, job.inputs[0], job.inputs[1], job.swap, true, copy, context.workFolder, &error);
        break;
    }
    if (!ok) return Failed(JobStatus::FileError, error);
    JobResult result;
    result.written = outputs;
    return result;
}

JobResult SaveAnimatedGif(const HDIB& sideBySide, const SaveRequest& save, const std::string& comment,
                          const JobContext& context) {
    const JobScope scope(context);
    if (FormatOf(save.path) != OutputFormat::Gif) return Failed(JobStatus::Refused, "an animated GIF is a .gif file");
    return AnimatedGif(sideBySide, save, comment, context);
}

std::pair<std::string, std::string> SplitNames(const std::string& input, const std::string& output) {
    const std::string base = PathWithoutExtension(output.empty() ? input : output);
    return {base + "_l.jpg", base + "_r.jpg"};
}

JobResult RunSplitJob(const std::string& input, const std::string& output, const JobContext& context) {
    const JobScope scope(context);
    const auto [left, right] = SplitNames(input, output);
    if (const std::optional<std::string> same = OverwrittenInput({input}, {left, right}))
        return Failed(JobStatus::Refused, *same);
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(input, bytes)) return Failed(JobStatus::FileError, "cannot read " + input + ": " + ReadFailureReason(input));
    if (MpoSplitImages(bytes.data(), bytes.size()).size() < 2)
        return Failed(JobStatus::FileError, "cannot split " + input + ": it is not a multi-picture file with two images");
    JobResult result;
    errno = 0;
    if (!MpoSplit(input, left, right, &result.written)) {
        // The images are written in turn: the one after the last written failed.
        const std::string failed = result.written.empty() ? left : right;
        const std::string which = result.written.size() < 2 ? failed : "the image after " + result.written.back();
        return WriteError(which, failed, errno);
    }
    if (result.written.size() > 2)
        result.notes.push_back(input + " holds " + std::to_string(result.written.size()) +
                               " images: the first two are the pair, the others went beside " + right);
    return result;
}

}  // namespace orv
