#include "formats/stereo_files/mpo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>

#include "formats/exif/exif_commands.h"
#include "formats/exif/exif_edit.h"
#include "formats/exif/exif_reader.h"
#include "formats/jpeg/jpeg_load.h"
#include "formats/jpeg/jpeg_rewrite.h"
#include "formats/jpeg/jpeg_segments.h"
#include "formats/stereo_files/mpf.h"
#include "image/parallel.h"
#include "image/scale.h"
#include "image/transform.h"
#include "base/atomic_file.h"
#include "base/file_bytes.h"
#include "base/paths.h"
#include "base/prompt.h"
#include "base/strings.h"

namespace orv {

namespace {

using Bytes = std::vector<uint8_t>;

enum : int {
    kTextCannotOpenImage = 2503,
};

enum : uint8_t { kMarkerApp2 = 0xE2 };
enum : uint16_t {
    kTagModel = 0x0110,
    kTagExifIfd = 0x8769,
    kTagMakerNote = 0x927C,
    kTag3dsCameraInfo = 0x1101,
    kTagFujiParallaxX = 0xB211,
    kTagFujiParallaxY = 0xB212,
};

constexpr uint8_t kMpfSignature[4] = {'M', 'P', 'F', 0};

// The largest image the remade inputs keep: what the stereo cameras write.
constexpr int kRemakeWidth = 3648, kRemakeHeight = 2736;
constexpr int kRemakeQuality = 80;
// The 3DS parallax is limited to 150 pixels either way.
constexpr double k3dsMaxOffset = 150;
// Split images after the second that are smaller than this are taken for trailing data.
constexpr uint64_t kSplitMinImage = 1000;
constexpr int kSplitMaxExtra = 99;  // "s01" .. "s99"

bool StartsImage(const uint8_t* data, uint64_t size, uint64_t at) {
    return at <= size && size - at >= 3 && data[at] == 0xFF && data[at + 1] == kJpegSoi && data[at + 2] == 0xFF;
}

const JpegSegment* FindMpf(const JpegSegmentList& list, const uint8_t* data) {
    return JpegFindSegment(list, data, kMarkerApp2, kMpfSignature, sizeof kMpfSignature);
}

// Undoes an EXIF orientation: the quarter turns are each other's inverse, the mirrors their own.
int InverseOrientation(int orientation) {
    if (orientation == 6) return 8;
    if (orientation == 8) return 6;
    return orientation;
}

int Orientation(const LoadInfo& info) {
    return info.exifOrientation >= 2 && info.exifOrientation <= 8 ? info.exifOrientation : 1;
}

// ----- the parallax the cameras record ------------------------------------------------------------

std::optional<ExifIfd> SubIfd(const TiffView& view, const ExifIfd& parent, uint16_t tag) {
    const ExifEntry* pointer = ExifFind(parent, tag);
    if (!pointer) return std::nullopt;
    const std::optional<uint32_t> offset = ExifUnsigned(view, *pointer);
    ExifIfd ifd;
    if (!offset || !ExifReadIfd(view, *offset, ifd)) return std::nullopt;
    return ifd;
}

// The maker note entry of a JPEG image's EXIF data, with the EXIF view it belongs to.
const ExifEntry* MakerNote(const uint8_t* jpeg, uint64_t size, TiffView& view, std::vector<ExifIfd>& keep) {
    if (!ExifFindInJpeg(jpeg, size_t(size), view)) return nullptr;
    const std::vector<ExifIfd> chain = ExifReadChain(view, view.firstIfd, 1);
    if (chain.empty()) return nullptr;
    std::optional<ExifIfd> exif = SubIfd(view, chain[0], kTagExifIfd);
    if (!exif) return nullptr;
    keep = {chain[0], std::move(*exif)};
    const ExifEntry* note = ExifFind(keep[1], kTagMakerNote);
    return note && note->valueInside ? note : nullptr;
}

bool ModelIs3ds(const TiffView& view, const ExifIfd& ifd0) {
    static constexpr char kMark[] = "do 3DS";  // the end of the console's model name
    const ExifEntry* model = ExifFind(ifd0, kTagModel);
    if (!model || !model->valueInside || model->type != kExifAscii) return false;
    const char* text = reinterpret_cast<const char*>(view.data + model->valueOffset);
    const char* end = text + model->valueBytes;
    return std::search(text, end, kMark, kMark + sizeof kMark - 1) != end;
}

// The console writes its parallax as a little-endian float 0x28 bytes into the camera block of its
// maker note, whose IFD offsets count from the EXIF TIFF header. Where that float lies in `jpeg`.
std::optional<uint64_t> Locate3dsParallax(const uint8_t* jpeg, uint64_t size) {
    TiffView view;
    std::vector<ExifIfd> ifds;
    const ExifEntry* note = MakerNote(jpeg, size, view, ifds);
    if (!note || !ModelIs3ds(view, ifds[0]) || note->valueOffset > std::numeric_limits<uint32_t>::max())
        return std::nullopt;
    ExifIfd noteIfd;
    if (!ExifReadIfd(view, uint32_t(note->valueOffset), noteIfd)) return std::nullopt;
    const ExifEntry* info = ExifFind(noteIfd, kTag3dsCameraInfo);
    constexpr uint64_t kParallaxAt = 0x28;
    if (!info || !info->valueInside || info->valueBytes < kParallaxAt + 4) return std::nullopt;
    return uint64_t(view.data - jpeg) + info->valueOffset + kParallaxAt;
}

std::optional<MpoParallax> Read3dsParallax(const uint8_t* jpeg, uint64_t size) {
    const std::optional<uint64_t> at = Locate3dsParallax(jpeg, size);
    if (!at) return std::nullopt;
    const uint32_t bits = ReadLE32(jpeg + *at);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    // A value no image could use is damage, not a measurement.
    const double offset = double(value) * -2;
    if (!std::isfinite(offset) || std::fabs(offset) > kDibMaxSide) return std::nullopt;
    MpoParallax p;
    p.found = true;
    p.offsetX = int(std::trunc(std::clamp(offset, -k3dsMaxOffset, k3dsMaxOffset)));
    return p;
}

// The Fujifilm maker note starts "FUJIFILM" and the offset of its IFD; its offsets count from its own
// first byte. Tags 0xB211 and 0xB212 hold the horizontal and vertical parallax in per cent of the
// image, as signed rationals. Where the two rationals lie in `jpeg`.
std::optional<std::array<uint64_t, 2>> LocateFujiParallax(const uint8_t* jpeg, uint64_t size) {
    TiffView view;
    std::vector<ExifIfd> ifds;
    const ExifEntry* note = MakerNote(jpeg, size, view, ifds);
    static constexpr char kFuji[8] = {'F', 'U', 'J', 'I', 'F', 'I', 'L', 'M'};
    if (!note || note->valueBytes < 12 || std::memcmp(view.data + note->valueOffset, kFuji, sizeof kFuji) != 0)
        return std::nullopt;
    TiffView own;
    own.data = view.data + note->valueOffset;
    own.size = size_t(note->valueBytes);
    own.bigEndian = false;
    own.firstIfd = own.U32(8);
    ExifIfd ifd;
    if (!ExifReadIfd(own, own.firstIfd, ifd)) return std::nullopt;
    std::array<uint64_t, 2> at{};
    const uint16_t tags[2] = {kTagFujiParallaxX, kTagFujiParallaxY};
    for (int i = 0; i < 2; ++i) {
        const ExifEntry* e = ExifFind(ifd, tags[i]);
        if (!e || e->type != kExifSRational || !e->valueInside || e->valueBytes < 8) return std::nullopt;
        at[i] = uint64_t(own.data - jpeg) + e->valueOffset;
    }
    return at;
}

std::optional<MpoParallax> ReadFujiParallax(const uint8_t* jpeg, uint64_t size, int width, int height) {
    const std::optional<std::array<uint64_t, 2>> at = LocateFujiParallax(jpeg, size);
    if (!at) return std::nullopt;
    double ratio[2];
    for (int i = 0; i < 2; ++i) {
        const auto numerator = int32_t(ReadLE32(jpeg + (*at)[i]));
        const auto denominator = int32_t(ReadLE32(jpeg + (*at)[i] + 4));
        if (denominator == 0) return std::nullopt;
        ratio[i] = double(numerator) / double(denominator);
    }
    // Per cent of the image, at most the whole image either way.
    const double x = std::clamp(width * ratio[0] * -0.01, -double(width), double(width));
    const double y = std::clamp(height * ratio[1] * 0.01, -double(height), double(height));
    MpoParallax p;
    p.found = true;
    p.offsetX = int(std::trunc(x));
    p.offsetY = int(std::trunc(y));
    return p;
}

// ----- writing ------------------------------------------------------------------------------------

// The MPO variant of the thumbnail rebuild, for an input whose own EXIF is kept: a thumbnail in the
// cameras' layout, compacted, when it fits where the old one was. The pixels are copied as they are,
// so the orientation stays and the thumbnail is stored turned as the main image is.
void RefreshThumbnail(Bytes& jpeg, const JpegSettings& s) {
    Bytes segment = ExifSegmentOf(jpeg.data(), jpeg.size());
    ExifLayout layout;
    if (!ExifLocate(segment, layout) || layout.thumbnailLength <= 9) return;
    LoadInfo info;
    HDIB image = JpegLoadMemory(jpeg.data(), jpeg.size(), &info);
    if (!image) return;
    if (HDIB stored = ImageOrient(image, InverseOrientation(Orientation(info)))) image = std::move(stored);
    const HDIB small = ExifThumbnailOf(image, s);
    if (!small) return;
    const Bytes encoded = JpegEncodeToSize(small, JpegKind::Colour, layout.thumbnailLength, s, nullptr);
    Bytes compact, out;
    if (encoded.empty() ||
        JpegRewriteBytes(encoded.data(), encoded.size(), JpegRewriteMode::Compact, {}, compact) != kRewriteOk ||
        compact.size() > layout.thumbnailLength || !ExifReplaceThumbnail(segment, compact))
        return;
    if (JpegRewriteBytes(jpeg.data(), jpeg.size(), JpegRewriteMode::PutExif, segment, out) == kRewriteOk)
        jpeg = std::move(out);
}

HDIB FitForCamera(HDIB image) {
    const int w = DibWidth(image), h = DibHeight(image);
    if (w <= kRemakeWidth && h <= kRemakeHeight) return image;
    int tw = kRemakeWidth, th = kRemakeHeight;
    if (int64_t(w) * kRemakeHeight > int64_t(h) * kRemakeWidth)
        th = std::max(1, int(int64_t(h) * kRemakeWidth / w));
    else
        tw = std::max(1, int(int64_t(w) * kRemakeHeight / h));
    return ImageResize(image, tw, th);
}

// One input made ready for the MPO, in memory: EXIF (its own with a new thumbnail, or the camera
// template dated `date`), then compacted as the cameras write their frames. `name` names the input in
// boxes.
bool PrepareFrame(Prompt* prompt, const std::string& name, Bytes bytes, time_t date, ExifTemplateChoice choice,
                  const MpoWriteOptions& options, Bytes& frame) {
    if (bytes.size() < 4 || bytes[0] != 0xFF || bytes[1] != kJpegSoi) {
        Warn(prompt, name, kTextCannotOpenImage);
        return false;
    }
    HDIB remade;
    if (options.remakeInputs) {
        remade = FitForCamera(JpegLoadMemory(bytes.data(), bytes.size(), nullptr));
        if (remade) bytes = JpegEncode(remade, JpegKind::Colour, kRemakeQuality, options.jpeg);
        if (!remade || bytes.empty()) {
            Warn(prompt, name, kTextCannotOpenImage);
            return false;
        }
    }
    if (remade || ExifSegmentOf(bytes.data(), bytes.size()).empty()) {
        // The template's thumbnail is made from the picture itself (a reduced decode of a copied file).
        int width = 0, height = 0;
        HDIB small;
        if (remade) width = DibWidth(remade), height = DibHeight(remade);
        else small = JpegLoadMemory(bytes.data(), bytes.size(), nullptr, JpegMode::Thumbnail, &width, &height);
        const HDIB& picture = remade ? remade : small;
        if (!picture) {
            Warn(prompt, name, kTextCannotOpenImage);
            return false;
        }
        const Bytes segment = ExifTemplateSegment(prompt, name, choice, picture, width, height, options.jpeg, date);
        Bytes withExif;
        if (segment.empty() || JpegRewriteBytes(bytes.data(), bytes.size(), JpegRewriteMode::PutExif, segment,
                                                withExif) != kRewriteOk)
            return false;
        bytes = std::move(withExif);
    } else {
        RefreshThumbnail(bytes, options.jpeg);
    }
    if (JpegRewriteBytes(bytes.data(), bytes.size(), JpegRewriteMode::Compact, {}, frame) != kRewriteOk) return false;
    // Whatever follows the image (the other images of an MPO given as input) would end up inside this frame.
    const JpegSegmentList list = JpegWalkSegments(frame.data(), frame.size(), JpegWalkStop::AtEndOfImage);
    if (list.end == JpegWalkEnd::EndOfImage) frame.resize(size_t(list.endOffset));
    return true;
}

bool HasMpf(const Bytes& jpeg) {
    const JpegSegmentList list = JpegWalkSegments(jpeg.data(), jpeg.size(), JpegWalkStop::AtFirstScan);
    return FindMpf(list, jpeg.data()) != nullptr;
}

// ----- splitting ----------------------------------------------------------------------------------

// The image walked in `list`, from `data`, without its MPF segments.
Bytes WithoutMpf(const uint8_t* data, const JpegSegmentList& list) {
    Bytes out;
    out.reserve(size_t(list.endOffset));
    uint64_t from = 0;
    for (const JpegSegment& s : list.segments) {
        if (s.marker != kMarkerApp2 || s.dataLength < sizeof kMpfSignature ||
            std::memcmp(data + s.dataOffset, kMpfSignature, sizeof kMpfSignature) != 0)
            continue;
        out.insert(out.end(), data + from, data + s.offset);
        from = s.dataOffset + s.dataLength;
    }
    out.insert(out.end(), data + from, data + list.endOffset);
    return out;
}

std::string ExtraName(const std::string& secondOut, int n) {
    return PathWithoutExtension(secondOut) + "s" + char('0' + n / 10) + char('0' + n % 10) + ".jpg";
}

bool WriteWhole(const std::string& path, const Bytes& bytes) {
    AtomicFile file;
    return file.Open(path, 0666) && file.Write(bytes.data(), bytes.size()) && file.Commit();
}

}  // namespace

// ----- reading ------------------------------------------------------------------------------------

std::optional<MpoFrames> MpoFindFrames(const uint8_t* data, size_t size) {
    const JpegSegmentList first = JpegWalkSegments(data, size, JpegWalkStop::AtEndOfImage);
    if (first.end != JpegWalkEnd::EndOfImage) return std::nullopt;
    const JpegSegment* mpf = FindMpf(first, data);
    if (!mpf) return std::nullopt;
    uint64_t header = 0;
    const std::optional<MpfIndex> index = MpfReadIndex(data, mpf->dataOffset, mpf->dataLength, &header);
    if (header == 0) return std::nullopt;  // a damaged MPF header: a plain JPEG file

    MpoFrames frames;
    frames.firstSize = first.endOffset;
    const auto second = [&](uint64_t at) {
        const JpegSegmentList list = JpegWalkSegments(data + at, size_t(size - at), JpegWalkStop::AtEndOfImage);
        frames.secondOffset = at;
        frames.secondSize = list.end == JpegWalkEnd::EndOfImage ? list.endOffset : size - at;
        return frames;
    };
    if (index) {
        // Both images must be views of the stereo set, not a primary image and its gain map or thumbnail.
        if (index->entries.size() < 2 || !MpfIsStereoView(index->entries[0].attribute) ||
            !MpfIsStereoView(index->entries[1].attribute))
            return std::nullopt;
        const uint64_t at = header + index->entries[1].offset;
        if (at >= frames.firstSize && StartsImage(data, size, at)) return second(at);
    }
    // A damaged index or a stale offset: the second image follows the first and its zero padding, and
    // is taken only when it has an MPF segment of its own.
    uint64_t at = frames.firstSize;
    while (at < size && data[at] == 0) ++at;
    if (!StartsImage(data, size, at)) return std::nullopt;
    const JpegSegmentList next = JpegWalkSegments(data + at, size_t(size - at), JpegWalkStop::AtFirstScan);
    const JpegSegment* own = FindMpf(next, data + at);
    uint64_t ownHeader = 0;
    if (!own) return std::nullopt;
    MpfReadIndex(data + at, own->dataOffset, own->dataLength, &ownHeader);
    if (ownHeader == 0) return std::nullopt;
    return second(at);
}

MpoParallax MpoReadParallax(const uint8_t* data, size_t size, const MpoFrames& frames, int secondWidth,
                            int secondHeight) {
    if (frames.firstSize > size || frames.secondOffset > size || frames.secondSize > size - frames.secondOffset)
        return {};
    if (const std::optional<MpoParallax> p = Read3dsParallax(data, frames.firstSize)) return *p;
    if (const std::optional<MpoParallax> p =
            ReadFujiParallax(data + frames.secondOffset, frames.secondSize, secondWidth, secondHeight))
        return *p;
    return {};
}

bool MpoClearParallax(std::vector<uint8_t>& exifSegment) {
    // The locators walk a JPEG: the segment behind a start-of-image marker is one.
    std::vector<uint8_t> jpeg = {0xFF, kJpegSoi};
    jpeg.insert(jpeg.end(), exifSegment.begin(), exifSegment.end());
    std::vector<uint64_t> numbers;  // 32-bit fields set to zero, as offsets in `jpeg`
    if (const std::optional<uint64_t> at = Locate3dsParallax(jpeg.data(), jpeg.size())) numbers.push_back(*at);
    if (const std::optional<std::array<uint64_t, 2>> at = LocateFujiParallax(jpeg.data(), jpeg.size()))
        numbers.insert(numbers.end(), at->begin(), at->end());  // the numerators; denominators stay
    for (const uint64_t at : numbers) std::fill_n(exifSegment.begin() + ptrdiff_t(at - 2), 4, uint8_t(0));
    return !numbers.empty();
}

bool MpoLoadPairMemory(const uint8_t* data, size_t size, HDIB& left, HDIB& right, MpoParallax* parallax) {
    if (parallax) *parallax = MpoParallax();
    left.Reset();
    right.Reset();
    const std::optional<MpoFrames> frames = MpoFindFrames(data, size);
    if (!frames) return false;
    // The two frames decode at the same time: each decoder runs on one core.
    LoadInfo firstInfo, secondInfo;
    HDIB second;
    HDIB first;
    ParallelTasks(2, [&](int frame) {
        if (frame == 0) first = JpegLoadMemory(data, size_t(frames->firstSize), &firstInfo);
        else second = JpegLoadMemory(data + frames->secondOffset, size_t(frames->secondSize), &secondInfo);
    });
    if (!first || !second) return false;
    // The second image of a camera file often has no orientation of its own: it is turned as the first.
    const int orientation = Orientation(firstInfo);
    if (Orientation(secondInfo) != orientation) {
        if (Orientation(secondInfo) != 1) {
            HDIB stored = ImageOrient(second, InverseOrientation(Orientation(secondInfo)));
            if (!stored) return false;
            second = std::move(stored);
        }
        if (orientation != 1) {
            HDIB turned = ImageOrient(second, orientation);
            if (!turned) return false;
            second = std::move(turned);
        }
    }
    const int secondWidth = DibWidth(second), secondHeight = DibHeight(second);
    // Frames of different sizes are each centred on a canvas of the larger width and height.
    const int width = std::max(DibWidth(first), secondWidth);
    const int height = std::max(DibHeight(first), secondHeight);
    for (HDIB* image : {&first, &second}) {
        if (DibWidth(*image) == width && DibHeight(*image) == height) continue;
        HDIB padded = ImageCentreOnCanvas(*image, width, height);
        if (!padded) return false;
        *image = std::move(padded);
    }
    if (parallax) *parallax = MpoReadParallax(data, size, *frames, secondWidth, secondHeight);
    left = std::move(first);
    right = std::move(second);
    return true;
}

bool MpoLoadPair(const std::string& path, HDIB& left, HDIB& right, MpoParallax* parallax) {
    Bytes bytes;
    if (!ReadWholeFile(path, bytes)) {
        if (parallax) *parallax = MpoParallax();
        return false;
    }
    return MpoLoadPairMemory(bytes.data(), bytes.size(), left, right, parallax);
}

HDIB MpoLoadMemory(const uint8_t* data, size_t size, MpoParallax* parallax) {
    HDIB left, right;
    if (!MpoLoadPairMemory(data, size, left, right, parallax)) return {};
    return ImageJoinSideBySide(left, right);
}

HDIB MpoLoad(Prompt*, const std::string& path, MpoParallax* parallax) {
    if (parallax) *parallax = MpoParallax();
    Bytes bytes;
    if (!ReadWholeFile(path, bytes)) return {};
    return MpoLoadMemory(bytes.data(), bytes.size(), parallax);
}

// ----- writing ------------------------------------------------------------------------------------

bool MpoBuild(const Bytes& left, const Bytes& right, Bytes& out) {
    out.clear();
    if (HasMpf(left) || HasMpf(right)) return false;
    // The cameras' layout: the second image starts on a multiple of 16, 16 to 31 bytes after the first.
    const uint64_t slot = (uint64_t(left.size()) + 223) / 16 * 16;
    const uint64_t secondSize = uint64_t(right.size()) + kMpfSecondSegmentSize;
    if (slot + secondSize > std::numeric_limits<uint32_t>::max()) return false;

    Bytes first, second;
    const Bytes firstSegment = MpfFirstSegment(uint32_t(slot), uint32_t(secondSize), uint32_t(slot));
    if (JpegRewriteBytes(left.data(), left.size(), JpegRewriteMode::MpoFirst, firstSegment, first) != kRewriteOk ||
        first.size() != left.size() + kMpfFirstSegmentSize)
        return false;  // no APP1 to put the segment after
    if (JpegRewriteBytes(right.data(), right.size(), JpegRewriteMode::MpoSecond, MpfSecondSegment(), second) !=
            kRewriteOk ||
        second.size() != secondSize)
        return false;
    out = std::move(first);
    out.reserve(size_t(slot + secondSize));
    out.resize(size_t(slot), 0);
    out.insert(out.end(), second.begin(), second.end());
    return true;
}

bool MpoWrite(Prompt* prompt, const std::string& path, const std::string& leftJpeg, const std::string& rightJpeg) {
    return MpoWrite(prompt, path, leftJpeg, rightJpeg, MpoWriteOptions());
}

bool MpoWrite(Prompt* prompt, const std::string& path, const std::string& leftJpeg, const std::string& rightJpeg,
              const MpoWriteOptions& options) {
    Bytes inputs[2];
    time_t dates[2] = {0, 0};
    const std::string* names[2] = {&leftJpeg, &rightJpeg};
    for (int i = 0; i < 2; ++i) {
        // A copied file's template EXIF takes the file's date.
        struct stat st {};
        if (stat(names[i]->c_str(), &st) != 0 || !ReadWholeFile(*names[i], inputs[i])) {
            Warn(prompt, *names[i], kTextCannotOpenImage);
            return false;
        }
        dates[i] = st.st_mtime;
    }
    return MpoWriteFrames(prompt, path, inputs[0], inputs[1], options, dates[0], dates[1]);
}

bool MpoWriteFrames(Prompt* prompt, const std::string& path, const std::vector<uint8_t>& leftJpeg,
                    const std::vector<uint8_t>& rightJpeg, const MpoWriteOptions& options, time_t leftDate,
                    time_t rightDate) {
    Bytes left, right, mpo;
    if (!PrepareFrame(prompt, path, leftJpeg, leftDate, ExifTemplateChoice::Left, options, left) ||
        !PrepareFrame(prompt, path, rightJpeg, rightDate, ExifTemplateChoice::Right, options, right) ||
        !MpoBuild(left, right, mpo))
        return false;
    AtomicFile file;
    if (!file.Open(path) || !file.Write(mpo.data(), mpo.size()) || !file.Commit()) {
        Warn(prompt, path, kTextCannotOpenImage);
        return false;
    }
    return true;
}

// ----- splitting ----------------------------------------------------------------------------------

std::vector<Bytes> MpoSplitImages(const uint8_t* data, size_t size) {
    static constexpr uint8_t kSoi[3] = {0xFF, kJpegSoi, 0xFF};
    std::vector<Bytes> images;
    uint64_t at = 0;
    while (at < size && images.size() < size_t(2 + kSplitMaxExtra)) {
        const bool extra = images.size() >= 2;
        if (extra && size - at <= kSplitMinImage) break;
        if (!images.empty()) {
            const uint8_t* next = std::search(data + at, data + size, kSoi, kSoi + sizeof kSoi);
            if (next == data + size) break;
            at = uint64_t(next - data);
        }
        const JpegSegmentList list = JpegWalkSegments(data + at, size_t(size - at), JpegWalkStop::AtEndOfImage);
        if (list.end != JpegWalkEnd::EndOfImage || (extra && list.endOffset < kSplitMinImage)) break;
        images.push_back(WithoutMpf(data + at, list));
        at += list.endOffset;
    }
    return images;
}

bool MpoSplit(const std::string& path, const std::string& firstOut, const std::string& secondOut,
              std::vector<std::string>* written) {
    Bytes bytes;
    if (!ReadWholeFile(path, bytes)) return false;
    const std::vector<Bytes> images = MpoSplitImages(bytes.data(), bytes.size());
    if (images.size() < 2) return false;
    for (size_t i = 0; i < images.size(); ++i) {
        const std::string out = i == 0 ? firstOut : i == 1 ? secondOut : ExtraName(secondOut, int(i - 1));
        if (!WriteWhole(out, images[i])) return false;
        if (written) written->push_back(out);
    }
    return true;
}

}  // namespace orv
