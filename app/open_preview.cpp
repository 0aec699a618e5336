#include "app/open_preview.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "app/open_type.h"
#include "base/file_bytes.h"
#include "base/paths.h"
#include "formats/image_load.h"
#include "formats/jpeg/jpeg_load.h"
#include "formats/raster/gif_load.h"
#include "formats/stereo_files/das.h"
#include "formats/stereo_files/jps.h"
#include "formats/stereo_files/mpo.h"
#include "image/bmp.h"
#include "image/scale.h"
#include "image/transform.h"
#include "stereo/stereo_load.h"

namespace orv {

namespace {

constexpr int kFileTypeJps = 2;
constexpr int kFileTypeStj = 3;
constexpr int kFileTypeMpo = 7;

// Pictures read at full size are first brought down to about four times the box when they are larger
// than this either way, so that cutting and the last reduction work on few pixels.
constexpr int kLargeSide = 1024;

bool IsJpeg(const uint8_t* data, size_t size) { return size >= 2 && data[0] == 0xFF && data[1] == 0xD8; }

// The EXIF orientation a JPEG reader found, 1 (upright) when none.
int StoredOrientation(const LoadInfo& info) {
    return info.exifOrientation >= 1 && info.exifOrientation <= 8 ? info.exifOrientation : 1;
}
// The same as the preview tells it: 100 when none.
int Orientation(const LoadInfo& info) {
    return info.exifOrientation == StoredOrientation(info) ? info.exifOrientation : 100;
}

// The factor that brings width x height within the box; a hair added so that an exact fit stays exact.
double FitScale(int width, int height, int boxWidth, int boxHeight) {
    return std::min(double(boxWidth) / width, double(boxHeight) / height) + 1e-9;
}

// The image reduced to fit the box keeping its proportions; unchanged when it fits already.
HDIB ReducedToFit(HDIB image, int boxWidth, int boxHeight) {
    const int w = DibWidth(image), h = DibHeight(image);
    if (w <= boxWidth && h <= boxHeight) return image;
    const double scale = FitScale(w, h, boxWidth, boxHeight);
    return ImageResize(image, std::max(1, int(w * scale)), std::max(1, int(h * scale)));
}

HDIB To24Bit(HDIB image) {
    if (!image || DibBitCount(image) == 24) return image;
    return DibTo24Bit(image);
}

// An EXIF orientation undone: the quarter turns are each other's inverse, the rest their own.
int InverseOrientation(int orientation) { return orientation == 6 ? 8 : orientation == 8 ? 6 : orientation; }

// Both images of a stereo MPO, decoded small. The second is turned as the first, as the opener does:
// a camera's second image often has no orientation of its own.
StereoCut MpoViews(const uint8_t* data, const MpoFrames& frames, int boxWidth, int boxHeight, OpenPreview& preview) {
    LoadInfo firstInfo, secondInfo;
    StereoCut views;
    views.left = JpegLoadCoveringMemory(data, size_t(frames.firstSize), boxWidth, boxHeight, &firstInfo,
                                        &preview.width, &preview.height);
    views.right = JpegLoadCoveringMemory(data + frames.secondOffset, size_t(frames.secondSize), boxWidth, boxHeight,
                                         &secondInfo);
    if (!views.left || !views.right) return {};
    const int first = StoredOrientation(firstInfo), second = StoredOrientation(secondInfo);
    if (second != first) {
        if (second != 1) views.right = ImageOrient(views.right, InverseOrientation(second));
        if (first != 1 && views.right) views.right = ImageOrient(views.right, first);
        if (!views.right) return {};
    }
    preview.kind = "MPO File";
    preview.orientation = Orientation(firstInfo);
    return views;
}

// One source file kept in a DAS container: a JPEG decoded small, else a BMP.
HDIB DasSide(const uint8_t* data, const DasPart& part, int boxWidth, int boxHeight, int* width, int* height) {
    const uint8_t* bytes = data + part.offset;
    const size_t size = size_t(part.length);
    if (IsJpeg(bytes, size)) return JpegLoadCoveringMemory(bytes, size, boxWidth, boxHeight, nullptr, width, height);
    HDIB image = To24Bit(BmpLoadMemory(bytes, size));
    if (width) *width = DibWidth(image);
    if (height) *height = DibHeight(image);
    return ReducedToFit(std::move(image), 4 * boxWidth, 4 * boxHeight);
}

StereoCut DasViews(const uint8_t* data, size_t size, int boxWidth, int boxHeight, OpenPreview& preview) {
    const std::optional<DasFile> das = DasParse(data, size, 4);
    if (!das || das->parts.size() < 4) return {};
    StereoCut views;
    views.left = DasSide(data, das->parts[kDasLeftSource], boxWidth, boxHeight, &preview.width, &preview.height);
    views.right = DasSide(data, das->parts[kDasRightSource], boxWidth, boxHeight, nullptr, nullptr);
    if (!views.left || !views.right) return {};
    preview.kind = "DAS File";
    return views;
}

std::string KindOf(const LoadInfo& info, bool jpeg, bool stereoJpeg, int nameType) {
    switch (info.fileType) {
    case FileTypeCode::Jpeg:
        if (!jpeg) return "JPEG 2000 File";
        if (nameType == kFileTypeMpo) return "MPO File";
        return stereoJpeg ? "Jpeg Stereo File" : "Jpeg File";
    case FileTypeCode::Bmp: return "BMP File";
    case FileTypeCode::Tiff: return "TIFF File";
    case FileTypeCode::Gif: return "GIF File";
    case FileTypeCode::Png: return "PNG File";
    case FileTypeCode::Tga: return "TGA File";
    default: return "";
    }
}

// A picture file read by the image readers and cut as the open type says (or as the file says of itself).
StereoCut PictureViews(const std::string& path, const uint8_t* data, size_t size, int openType, int boxWidth,
                       int boxHeight, OpenPreview& preview) {
    LoadInfo info;
    HDIB image;
    const bool jpeg = IsJpeg(data, size);
    if (jpeg) {
        image = JpegLoadCoveringMemory(data, size, boxWidth, boxHeight, &info, &preview.width, &preview.height);
        preview.orientation = Orientation(info);
    } else {
        image = ImageLoadMemory(data, size, &info);
        preview.width = info.sourceWidth;
        preview.height = info.sourceHeight;
        if (DibWidth(image) > kLargeSide || DibHeight(image) > kLargeSide)
            image = ReducedToFit(std::move(image), 4 * boxWidth, 4 * boxHeight);
    }
    if (!image) return {};

    const int nameType = FileTypeFromName(path);
    const std::optional<JpsHeader> jps = jpeg ? JpsReadHeader(data, size) : std::nullopt;
    preview.kind = KindOf(info, jpeg, nameType == kFileTypeJps || jps, nameType);

    // A GIF with two frames is a pair by itself, whatever the type.
    if (info.fileType == FileTypeCode::Gif) {
        StereoCut frames;
        if (GifLoadTwoFramesMemory(data, size, frames.left, frames.right, nullptr) == 2) {
            frames.left = ReducedToFit(To24Bit(std::move(frames.left)), 4 * boxWidth, 4 * boxHeight);
            frames.right = ReducedToFit(To24Bit(std::move(frames.right)), 4 * boxWidth, 4 * boxHeight);
            if (frames.left && frames.right) return frames;
        }
    }

    std::optional<StereoFormat> format = OpenFormat(openType);
    bool rightFirst = false;
    if (!format) {
        const std::optional<StereoFileLayout> layout = StereoLayoutOfBytes(path, data, size);
        format = layout ? layout->format : StereoFormat::Single;
        rightFirst = layout && layout->rightFirst;
    }
    // A file named MPO that holds no pair opens as the one JPEG it starts with.
    if (jpeg && nameType == kFileTypeMpo) format = StereoFormat::Single;
    // Views squeezed to half their width or height are shown at their own proportions.
    const bool halfWidth = nameType == kFileTypeStj || (jps && jps->stereo && jps->halfWidth &&
                                                        format == StereoFormat::SideBySide);
    const bool halfHeight = jps && jps->stereo && jps->halfHeight && format == StereoFormat::OverUnder;
    if (halfWidth || halfHeight) {
        image = ImageResize(image, DibWidth(image) * (halfWidth ? 2 : 1), DibHeight(image) * (halfHeight ? 2 : 1));
        if (!image) return {};
    }

    if (format == StereoFormat::Single) return {To24Bit(std::move(image)), HDIB()};
    StereoCut cut = StereoCutImage(image, *format);
    if (rightFirst) std::swap(cut.left, cut.right);
    return cut;
}

// The views side by side, a black gap between them, scaled together to fit the box.
HDIB FitViews(const StereoCut& views, int boxWidth, int boxHeight) {
    if (!views.left) return {};
    const bool pair = bool(views.right);
    const int gap = pair ? std::max(2, boxWidth / 48) : 0;
    const int lw = DibWidth(views.left), lh = DibHeight(views.left);
    const int rw = DibWidth(views.right), rh = DibHeight(views.right);
    if (boxWidth - gap < (pair ? 2 : 1) || boxHeight < 1) return {};
    const double scale = FitScale(lw + rw, std::max(lh, rh), boxWidth - gap, boxHeight);
    const auto side = [scale](int length) { return std::max(1, int(length * scale)); };
    HDIB left = ImageResize(views.left, side(lw), side(lh));
    if (!pair) return left;
    HDIB right = ImageResize(views.right, side(rw), side(rh));
    const int height = std::max(DibHeight(left), DibHeight(right));
    // Views of different heights are centred on the taller one's height.
    if (left && DibHeight(left) != height) left = ImageCentreOnCanvas(left, DibWidth(left), height);
    if (right && DibHeight(right) != height) right = ImageCentreOnCanvas(right, DibWidth(right), height);
    const HDIB spacer = DibCreate(gap, height, 24);
    if (!left || !right || !spacer) return {};
    return ImageJoinSideBySide(ImageJoinSideBySide(left, spacer), right);
}

}  // namespace

OpenPreview MakeOpenPreview(const std::string& path, int openType, int boxWidth, int boxHeight) {
    OpenPreview preview;
    std::vector<uint8_t> bytes;
    if (boxWidth < 1 || boxHeight < 1 || !ReadWholeFile(path, bytes) || bytes.empty()) return preview;
    const uint8_t* data = bytes.data();
    const size_t size = bytes.size();

    StereoCut views;
    const std::optional<MpoFrames> frames = IsJpeg(data, size) ? MpoFindFrames(data, size) : std::nullopt;
    if (frames) views = MpoViews(data, *frames, boxWidth, boxHeight, preview);
    else if (!(views = PictureViews(path, data, size, openType, boxWidth, boxHeight, preview)).left)
        views = DasViews(data, size, boxWidth, boxHeight, preview);

    preview.image = FitViews(views, boxWidth, boxHeight);
    if (!preview.image) preview = OpenPreview();
    return preview;
}

}  // namespace orv
