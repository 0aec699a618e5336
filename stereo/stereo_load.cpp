#include "stereo/stereo_load.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "formats/stereo_files/das.h"
#include "formats/image_load.h"
#include "formats/raster/gif_load.h"
#include "formats/jpeg/jpeg_segments.h"
#include "formats/stereo_files/jps.h"
#include "formats/stereo_files/mpo.h"
#include "image/scale.h"
#include "image/transform.h"
#include "base/file_bytes.h"
#include "base/paths.h"
#include "base/strings.h"
#include "stereo/compose.h"
#include "stereo/stereo_pair.h"

namespace orv {

namespace {

enum : int {
    kTextPasteLeft = 2597,
    kTextPasteRight = 2598,
    kTextLeftSuffix = 2636,
    kTextRightSuffix = 2637,
};

constexpr int kFileTypeStj = 3;
constexpr int kFileTypeMpo = 7;

// The first segments of a JPEG file, enough to hold its EXIF, MPF and JPS headers.
constexpr size_t kHeadBytes = size_t(256) << 10;

// A JPEG whose first image carries a segment of this APP marker starting with `signature`.
bool HasSegment(const std::vector<uint8_t>& head, uint8_t marker, const char* signature, size_t length) {
    const JpegSegmentList list = JpegWalkSegments(head.data(), head.size(), JpegWalkStop::AtFirstScan);
    return JpegFindSegment(list, head.data(), marker, signature, length) != nullptr;
}

bool HasMpf(const std::vector<uint8_t>& head) { return HasSegment(head, 0xE2, "MPF\0", 4); }

// What a JPS header says, as the cut to make. Rows of an interlaced cut count from the bottom, the
// left image taking the even ones: the first (top) row is the left image's when the height is odd.
StereoFileLayout JpsLayout(const JpsHeader& jps, const std::vector<uint8_t>& head) {
    if (!jps.stereo) return {StereoFormat::Single, false};
    switch (jps.layout) {
    case JpsHeader::OverUnder: return {StereoFormat::OverUnder, !jps.leftFirst};
    case JpsHeader::Anaglyph: return {StereoFormat::AnaglyphColour, false};
    case JpsHeader::Interleaved: {
        const JpegSegmentList list = JpegWalkSegments(head.data(), head.size(), JpegWalkStop::AtFirstScan);
        const std::optional<JpegFrame> frame = JpegReadFrame(list, head.data());
        const bool topRowIsLeft = frame && frame->height % 2 == 1;
        return {StereoFormat::Interlaced, jps.leftFirst != topRowIsLeft};
    }
    default: return {StereoFormat::SideBySide, !jps.leftFirst};
    }
}

StereoCut Both(HDIB left, HDIB right) {
    if (!left || !right) return {};
    return {std::move(left), std::move(right)};
}

// The first two of `parts` equal columns (halves or thirds), from the left.
StereoCut Columns(const HDIB& image, int parts) {
    const int part = DibWidth(image) / parts;
    const int h = DibHeight(image);
    return Both(ImageCropRect(image, 0, 0, part, h), ImageCropRect(image, part, 0, 2 * part, h));
}

// The top or the bottom half, counted from the top-left corner; an odd last row is dropped.
HDIB Half(const HDIB& image, bool bottom) {
    const int w = DibWidth(image);
    const int half = DibHeight(image) / 2;
    return bottom ? ImageCropRect(image, 0, half, w, 2 * half) : ImageCropRect(image, 0, 0, w, half);
}

void Average(uint8_t* out, const uint8_t* a, const uint8_t* b, size_t n) {
    for (size_t i = 0; i < n; ++i) out[i] = uint8_t((a[i] + b[i]) / 2);
}

// Rows count from the bottom stored row; "above" is the next stored row. The left image keeps the
// even rows and fills each odd row from its neighbours; the right image is built from the odd rows.
StereoCut Deinterlace(const HDIB& image) {
    const int w = DibWidth(image);
    const int h = DibHeight(image);
    HDIB left = DibCreate(w, h, 24);
    HDIB right = DibCreate(w, h, 24);
    if (!left || !right) return {};
    const size_t n = 3 * size_t(w);
    for (int y = 0; y < h; ++y) {
        const bool top = y == h - 1;
        const uint8_t* row = DibRow(image, y);
        uint8_t* l = DibRow(left, y);
        uint8_t* r = DibRow(right, y);
        if (y % 2 == 0) {
            std::memcpy(l, row, n);
            // A one-row image has no other row to take.
            const int from = !top ? y + 1 : (y > 0 ? y - 1 : y);
            std::memcpy(r, DibRow(image, from), n);
        } else {
            if (top) std::memcpy(l, DibRow(image, y - 1), n);
            else Average(l, DibRow(image, y - 1), DibRow(image, y + 1), n);
            if (y + 2 < h) Average(r, row, DibRow(image, y + 2), n);
            else std::memcpy(r, row, n);
        }
    }
    return {std::move(left), std::move(right)};
}

// Left: red as grey. Right: for the grey kind, green or blue as grey, whichever is stronger over every
// tenth pixel of every tenth row (blue on a tie); for the colour kind, blue and green kept and green
// put in place of red.
StereoCut SplitAnaglyph(const HDIB& image, bool colour) {
    const int w = DibWidth(image);
    const int h = DibHeight(image);
    HDIB left = DibCreate(w, h, 24);
    HDIB right = DibCreate(w, h, 24);
    if (!left || !right) return {};
    int channel = 0;  // blue-green-red order: 0 blue, 1 green
    if (!colour) {
        uint64_t blue = 0, green = 0;
        for (int y = 0; y < h; y += 10) {
            const uint8_t* p = DibRow(image, y);
            for (int x = 0; x < w; x += 10) {
                blue += p[3 * x];
                green += p[3 * x + 1];
            }
        }
        channel = green > blue ? 1 : 0;
    }
    for (int y = 0; y < h; ++y) {
        const uint8_t* s = DibRow(image, y);
        uint8_t* l = DibRow(left, y);
        uint8_t* r = DibRow(right, y);
        for (int x = 0; x < w; ++x, s += 3, l += 3, r += 3) {
            l[0] = l[1] = l[2] = s[2];
            if (colour) {
                r[0] = s[0];
                r[1] = r[2] = s[1];
            } else {
                r[0] = r[1] = r[2] = s[channel];
            }
        }
    }
    return {std::move(left), std::move(right)};
}

int32_t Negated(int32_t value) { return value == INT32_MIN ? INT32_MAX : -value; }

void FillSide(PairSide& side, HDIB image, const std::string& path, const std::string& title, const LoadInfo& info,
              int32_t containerOffset = 0) {
    side.loaded = true;
    side.path = path;
    side.title = title;
    side.image = std::move(image);
    side.fileType = info.fileType;
    side.sourceBits = info.sourceBits;
    side.sourceWidth = info.sourceWidth;
    side.sourceHeight = info.sourceHeight;
    side.comment = info.comment;
    side.containerOffset = containerOffset;
}

// The one image of a single picture goes to the left side; the right side is in use without an image.
void FillSingle(StereoPair& pair, HDIB image, const std::string& path, const std::string& title, const LoadInfo& info) {
    FillSide(pair.Left(), std::move(image), path, title, info);
    PairSide& right = pair.Right();
    right.loaded = true;
    right.path = path;
    right.title = title;
    right.fileType = info.fileType;
}

// Cuts the pair again out of the side-by-side picture composed with the offsets applied, so that both
// images already carry the alignment; the offsets then have nothing left to do. When that picture
// cannot be made the cut stays as it was, with its offsets.
void ApplyOffsets(StereoCut& cut, StereoPair& pair) {
    if (pair.offsetX == 0 && pair.offsetY == 0) return;
    const HDIB joined = ComposeOutput(cut.left, cut.right, StereoMode::SideBySide, pair.offsetX, pair.offsetY, pair.panorama);
    if (!joined) return;
    StereoCut again = Columns(joined, 2);
    if (!again.left) return;
    cut = std::move(again);
    pair.offsetX = 0;
    pair.offsetY = 0;
}

HDIB To24Bit(HDIB image) {
    if (!image || DibBitCount(image) == 24) return image;
    return DibTo24Bit(image);
}

bool Fail(StereoPair& pair) {
    pair.Left().Clear();
    pair.Right().Clear();
    return false;
}

}  // namespace

std::optional<StereoFormat> StereoFormatFromInt(int value) {
    if (value >= 0 && value <= 8) return StereoFormat(value);
    if (value == 9 || value == 20) return StereoFormat::Single;
    return std::nullopt;
}

std::string_view StereoFormatName(StereoFormat format) {
    switch (format) {
    case StereoFormat::SideBySide: return "Côte-à-Côte";
    case StereoFormat::OverUnder: return "Dessus-Dessous";
    case StereoFormat::Interlaced: return "Entrelacé";
    case StereoFormat::AnaglyphGrey: return "Anaglyphe (N&&B)";
    case StereoFormat::Sis: return "SIS";
    case StereoFormat::AnaglyphColour: return "Anaglyphe(Couleur)";
    case StereoFormat::TriDeltaHH: return "Tri-Delta (HH)";
    case StereoFormat::TriDeltaBB: return "Tri-Delta (BB)";
    case StereoFormat::LeftRightLeft: return "G-D-G";
    case StereoFormat::Single: return "Image unique";
    }
    return {};
}

StereoCut StereoCutImage(const HDIB& source, StereoFormat format) {
    HDIB expanded;
    const HDIB* image = &source;
    if (DibBitCount(source) != 24) {
        expanded = DibTo24Bit(source);
        if (!expanded) return {};
        image = &expanded;
    }
    switch (format) {
    case StereoFormat::SideBySide: return Columns(*image, 2);
    case StereoFormat::OverUnder: return Both(Half(*image, false), Half(*image, true));
    case StereoFormat::Interlaced: return Deinterlace(*image);
    case StereoFormat::AnaglyphGrey: return SplitAnaglyph(*image, false);
    case StereoFormat::AnaglyphColour: return SplitAnaglyph(*image, true);
    case StereoFormat::Sis: {
        const HDIB turned = ImageRotate90(*image, true);
        return Both(Half(turned, true), Half(turned, false));
    }
    case StereoFormat::TriDeltaHH:
    case StereoFormat::TriDeltaBB: {
        const bool bottom = format == StereoFormat::TriDeltaHH;
        return Both(Half(ImageRotate90(*image, true), bottom), Half(ImageRotate90(*image, false), bottom));
    }
    case StereoFormat::LeftRightLeft: return Columns(*image, 3);
    case StereoFormat::Single: {
        HDIB copy = DibDuplicate(*image);
        if (!copy) return {};
        return {std::move(copy), HDIB()};
    }
    }
    return {};
}

bool StereoLoad(Prompt* prompt, const std::string& path, StereoPair& pair, StereoFormat format, bool applyAlignment) {
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(path, bytes)) return Fail(pair);
    return StereoLoadMemory(prompt, path, bytes.data(), bytes.size(), pair, format, applyAlignment);
}

bool StereoLoadMemory(Prompt*, const std::string& path, const uint8_t* data, size_t size, StereoPair& pair,
                      StereoFormat format, bool applyAlignment) {
    LoadInfo info;
    HDIB image;
    const int nameType = FileTypeFromName(path);
    const std::vector<uint8_t> head(data, data + std::min(size, kHeadBytes));
    // A multi-picture file is known by its MPF segment whatever its name. One that does not hold a
    // stereo pair (a gain map, a large preview) is the plain JPEG it starts with, shown as one image.
    bool plainFirstImage = false;
    StereoCut frames;  // the two images of a multi-picture file, which need no cutting
    if (nameType == kFileTypeMpo || HasMpf(head)) {
        MpoParallax parallax;
        if (MpoLoadPairMemory(data, size, frames.left, frames.right, &parallax)) {
            if (parallax.found) {
                pair.offsetX = parallax.offsetX;
                pair.offsetY = parallax.offsetY;
            }
            info.fileType = FileTypeCode::Jpeg;
            info.sourceBits = 24;
            info.sourceWidth = 2 * DibWidth(frames.left);
            info.sourceHeight = DibHeight(frames.left);
            const std::string name = FileName(path);
            if (applyAlignment) ApplyOffsets(frames, pair);
            if (!frames.left || !frames.right) return Fail(pair);
            FillSide(pair.Left(), std::move(frames.left), path, name + LoadResString(kTextLeftSuffix), info);
            FillSide(pair.Right(), std::move(frames.right), path, name + LoadResString(kTextRightSuffix), info);
            return true;
        }
        plainFirstImage = nameType == kFileTypeMpo;
    }
    if ((image = ImageLoadMemory(data, size, &info))) {
        if (plainFirstImage) format = StereoFormat::Single;
    } else {
        // A DAS container gives its two images as they are, with the alignment it keeps.
        DasFile das;
        StereoCut parts;
        if (!DasLoadPairMemory(data, size, parts.left, parts.right, &das)) return Fail(pair);
        info = LoadInfo();
        info.fileType = FileTypeCode::Das;
        info.sourceBits = 24;
        info.sourceWidth = 2 * DibWidth(parts.left);
        info.sourceHeight = DibHeight(parts.left);
        pair.offsetX = Negated(das.alignX);
        pair.offsetY = das.alignY;
        // A side's place in the container is kept in 32 bits; one past that is not recorded.
        const auto place = [](uint64_t offset) { return offset <= INT32_MAX ? int32_t(offset) : 0; };
        if (applyAlignment) ApplyOffsets(parts, pair);
        if (!parts.left || !parts.right) return Fail(pair);
        const std::string name = FileName(path);
        FillSide(pair.Left(), std::move(parts.left), path, name + LoadResString(kTextLeftSuffix), info,
                 place(das.parts[kDasLeftSource].offset));
        FillSide(pair.Right(), std::move(parts.right), path, name + LoadResString(kTextRightSuffix), info,
                 place(das.parts[kDasRightSource].offset));
        return true;
    }
    // An STJ file holds two halves squeezed to half their width; a JPS header can say the same of
    // its views, in width or in height.
    bool halfWidth = nameType == kFileTypeStj, halfHeight = false;
    if (info.fileType == FileTypeCode::Jpeg) {
        if (const std::optional<JpsHeader> jps = JpsReadHeader(head.data(), head.size()); jps && jps->stereo) {
            halfWidth = halfWidth || (jps->halfWidth && format == StereoFormat::SideBySide);
            halfHeight = jps->halfHeight && format == StereoFormat::OverUnder;
        }
    }
    if (halfWidth || halfHeight) {
        image = ImageResize(image, DibWidth(image) * (halfWidth ? 2 : 1), DibHeight(image) * (halfHeight ? 2 : 1));
        if (!image) return Fail(pair);
    }

    const std::string name = FileName(path);
    const std::string leftTitle = name + LoadResString(kTextLeftSuffix);
    const std::string rightTitle = name + LoadResString(kTextRightSuffix);

    // A GIF with two frames is a pair by itself, whatever the format.
    if (info.fileType == FileTypeCode::Gif) {
        HDIB first, second;
        if (GifLoadTwoFramesMemory(data, size, first, second, nullptr) == 2) {
            first = To24Bit(std::move(first));
            second = To24Bit(std::move(second));
            if (!first || !second) return Fail(pair);
            FillSide(pair.Left(), std::move(first), path, leftTitle, info);
            FillSide(pair.Right(), std::move(second), path, rightTitle, info);
            return true;
        }
    }

    if (format == StereoFormat::Single) {
        FillSingle(pair, std::move(image), path, name, info);
        return true;
    }
    StereoCut cut = StereoCutImage(image, format);
    image.Reset();
    if (!cut.left || !cut.right) return Fail(pair);
    if (applyAlignment && format == StereoFormat::SideBySide) ApplyOffsets(cut, pair);
    FillSide(pair.Left(), std::move(cut.left), path, leftTitle, info);
    FillSide(pair.Right(), std::move(cut.right), path, rightTitle, info);
    return true;
}

std::optional<StereoFileLayout> StereoLayoutOfFile(const std::string& path) {
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(path, bytes)) return std::nullopt;
    return StereoLayoutOfBytes(path, bytes.data(), bytes.size());
}

std::optional<StereoFileLayout> StereoLayoutOfBytes(const std::string& path, const uint8_t* data, size_t size) {
    const int nameType = FileTypeFromName(path);
    if (nameType == kFileTypeStj) return StereoFileLayout{};
    const std::vector<uint8_t> head(data, data + std::min(size, kHeadBytes));
    if (HasMpf(head)) {
        if (MpoFindFrames(data, size)) return StereoFileLayout{};
        return std::nullopt;
    }
    if (const std::optional<JpsHeader> jps = JpsReadHeader(head.data(), head.size())) return JpsLayout(*jps, head);
    if (EqualsIgnoreCase(FileExtension(path), "jps")) return StereoFileLayout{StereoFormat::SideBySide, true};
    // A DAS container starts "DA" (or "IO" for the older kind) and holds whole files.
    if (size >= 2 && ((data[0] == 'D' && data[1] == 'A') || (data[0] == 'I' && data[1] == 'O')) && DasParse(data, size))
        return StereoFileLayout{};
    return std::nullopt;
}

bool StereoSplit(const HDIB& image, StereoPair& pair, StereoFormat format) {
    StereoCut cut = StereoCutImage(image, format);
    if (!cut.left) return Fail(pair);
    LoadInfo info;
    info.fileType = FileTypeCode::Pasted;
    info.sourceBits = DibBitCount(image);
    info.sourceWidth = DibWidth(image);
    info.sourceHeight = DibHeight(image);
    const std::string leftTitle = LoadResString(kTextPasteLeft);
    if (format == StereoFormat::Single) {
        FillSingle(pair, std::move(cut.left), "", leftTitle, info);
        return true;
    }
    FillSide(pair.Left(), std::move(cut.left), "", leftTitle, info);
    FillSide(pair.Right(), std::move(cut.right), "", LoadResString(kTextPasteRight), info);
    return true;
}

}  // namespace orv
