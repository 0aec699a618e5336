/*
 * Gives JPEG files EXIF segments and edits the ones they have. A new file's segment comes from a
 * source file's EXIF, refreshed through ExifRefreshSegmentFor with the new pixel size, orientation
 * 1 and a remade thumbnail, or else from a template built by ExifTemplateSegment with a fresh
 * thumbnail and a given date (the file's modification time where the commands here supply it).
 * Changes to the whole file (putting, deleting, saving or restoring EXIF) go through
 * JpegRewriteSegments. ExifFileOp instead opens the file itself, reads its head up to the first
 * scan, patches a copy of the EXIF segment in place and writes back only the bytes that changed.
 * Warnings go to the Prompt passed in, captioned with the file's name.
 */
#include "formats/exif/exif_commands.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "formats/exif/exif_edit.h"
#include "formats/exif/exif_reader.h"
#include "formats/exif/exif_templates.h"
#include "formats/jpeg/jpeg_load.h"
#include "formats/jpeg/jpeg_metadata.h"
#include "formats/jpeg/jpeg_rewrite.h"
#include "formats/jpeg/jpeg_segments.h"
#include "image/scale.h"
#include "image/transform.h"
#include "base/file_bytes.h"
#include "base/paths.h"
#include "base/prompt.h"
#include "base/strings.h"

namespace orv {

namespace {

enum : int {
    kTextNoThumbnail = 2700,
    kTextCannotBuildExif = 2701,
    kTextCannotReopenThumbnail = 2702,
    kTextCannotAddExif = 2703,
    kTextNoBackup = 2704,
};

constexpr int kThumbnailSide = 160;
constexpr int kPlainThumbnailQuality = 70;
constexpr int kCameraThumbnailQuality = 60;

// Plain always maps to the plain template. Left and Right pick the N3ds pair when
// nintendoTemplates is set and the Fuji pair otherwise, and any choice other than Plain or Left
// counts as Right.
ExifTemplateId TemplateFor(ExifTemplateChoice choice, const JpegSettings& s) {
    if (choice == ExifTemplateChoice::Plain) return ExifTemplateId::Plain;
    const bool n3ds = s.nintendoTemplates;
    if (choice == ExifTemplateChoice::Left) return n3ds ? ExifTemplateId::N3dsLeft : ExifTemplateId::FujiLeft;
    return n3ds ? ExifTemplateId::N3dsRight : ExifTemplateId::FujiRight;
}

// What the head of a file says: its segments up to the first scan, and its first EXIF segment.
struct FileHead {
    std::vector<uint8_t> bytes;
    JpegSegmentList list;
    std::vector<uint8_t> segment;  // the EXIF segment, empty when none
    uint64_t offset = 0;           // where it starts in the file
};

// Reads at most the first 4 MiB and walks only up to the first scan, so an EXIF segment lying
// later is not found. The first EXIF APP1 is copied exactly as it lies in the file, without
// joining continuation segments as ExifSegmentOf does. Each byte of `segment` therefore maps to
// the file byte at `offset` plus its index, and WriteChanges relies on that.
FileHead ReadJpegHead(int fd) {
    FileHead head;
    head.bytes = ReadHead(fd, size_t(4) << 20);
    head.list = JpegWalkSegments(head.bytes.data(), head.bytes.size(), JpegWalkStop::AtFirstScan);
    for (const JpegSegment& s : head.list.segments) {
        // A segment's whole size runs from its marker to the end of its data: offset 20,
        // dataOffset 24 and dataLength 1000 give 1004 bytes.
        const size_t wholeSize = size_t(s.dataOffset + s.dataLength - s.offset);
        if (s.marker == kJpegApp1 && JpegIsExifSegment(head.bytes.data() + s.offset, wholeSize)) {
            head.segment.assign(head.bytes.data() + s.offset, head.bytes.data() + s.offset + wholeSize);
            head.offset = s.offset;
            break;
        }
    }
    return head;
}

// Writes the runs of bytes that differ between the old and the new segment.
bool WriteChanges(int fd, uint64_t offset, const std::vector<uint8_t>& before, const std::vector<uint8_t>& after) {
    // Issues one pwrite for each run of differing bytes: before 01 02 03 04 and after 01 09 09 04
    // write two bytes at offset + 1. A short or failed write stops at once with false, and runs
    // written earlier stay written. Callers pass segments of equal length, since every edit here
    // patches in place.
    for (size_t i = 0; i < after.size();) {
        if (before[i] == after[i]) {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < after.size() && before[end] != after[end]) ++end;
        if (pwrite(fd, after.data() + i, end - i, off_t(offset + i)) != ssize_t(end - i)) return false;
        i = end;
    }
    return true;
}

// Reads only the file's head, through ExifReadSegment, so it tells whether the first segments hold
// an EXIF APP1.
bool HasExif(const std::string& path) { return !ExifReadSegment(path).empty(); }

}  // namespace

namespace {

// Fits the long side to kThumbnailSide and scales the short side in 64-bit arithmetic, rounding
// down but never below 1. So 4000 x 3000 gives 160 x 120, 3000 x 4000 gives 120 x 160 and 10000 x
// 10 gives 160 x 1, while a square takes the else branch and gives 160 x 160.
void ThumbnailSize(int w, int h, int* tw, int* th) {
    *tw = *th = kThumbnailSide;
    if (w > h) *th = std::max(1, int(int64_t(h) * kThumbnailSide / w));
    else *tw = std::max(1, int(int64_t(w) * kThumbnailSide / h));
}

}  // namespace

bool ExifThumbnailSampleSize(int width, int height, int* sampledWidth, int* sampledHeight) {
    // Non-positive sizes are refused before ThumbnailSize divides by them.
    if (width <= 0 || height <= 0) return false;
    int tw = 0, th = 0;
    ThumbnailSize(width, height, &tw, &th);
    // Averaging every pixel of a large picture costs more than the whole thumbnail is worth: a
    // picture over four times the thumbnail's size is first sampled down to four times it.
    *sampledWidth = 4 * tw;
    *sampledHeight = 4 * th;
    // Both sides must exceed four times the thumbnail's. 4000 x 3000 samples to 640 x 480 and
    // gives true; 600 x 450 gives false because 600 is not over 640, though the outputs are set
    // all the same.
    return width > 4 * tw && height > 4 * th;
}

HDIB ExifThumbnailOf(const HDIB& image, const JpegSettings& s) {
    // A null or empty image gives a null thumbnail. When the picture is large it is first scaled
    // to the sample size, and if that scaling fails the original is resized instead; a failed
    // resize passes its null result through.
    if (!image) return {};
    const int w = DibWidth(image), h = DibHeight(image);
    if (w <= 0 || h <= 0) return {};
    int tw = 0, th = 0;
    ThumbnailSize(w, h, &tw, &th);
    HDIB sampled;
    const HDIB* source = &image;
    int sw = 0, sh = 0;
    if (ExifThumbnailSampleSize(w, h, &sw, &sh)) {
        sampled = ImageScale(image, sw, sh, SideCrop{}, false);
        if (sampled) source = &sampled;
    }
    HDIB small = ImageResize(*source, tw, th);
    if (small && s.subsampling == 2) return ImageCentreOnCanvas(small, 160, 120);
    return small;
}

// The image serves both as the preview for the thumbnail and as the source of the new pixel size.
bool ExifRefreshSegment(std::vector<uint8_t>& segment, const HDIB& image, const JpegSettings& s) {
    // The pixels written are upright whatever the source said: a stale orientation would turn them again.
    return ExifRefreshSegmentFor(segment, image, DibWidth(image), DibHeight(image), 1, s);
}

// Returns false only when ExifLocate cannot read the segment; every later step is best effort.
// ExifPatchPixelSize leaves the sizes alone when they do not fit, and a thumbnail that cannot be
// made, encoded or cleaned leaves the old one in place.
bool ExifRefreshSegmentFor(std::vector<uint8_t>& segment, const HDIB& preview, int width, int height, int orientation,
                           const JpegSettings& s) {
    ExifLayout layout;
    if (!ExifLocate(segment, layout)) return false;
    // Orientation values outside 1..8 leave the segment's orientation as it was.
    if (orientation >= 1 && orientation <= 8) ExifPatchOrientation(segment, orientation);
    ExifPatchPixelSize(segment, width, height);
    // The new thumbnail is encoded against the old thumbnail's length, because
    // ExifReplaceThumbnail accepts only bytes no longer than the space they go into. The
    // CleanThumbnail rewrite result is used only when it reports kRewriteOk.
    if (layout.thumbnailLength > 9 && preview) {
        const HDIB thumbnail = ExifThumbnailOf(preview, s);
        std::vector<uint8_t> bytes;
        if (thumbnail) bytes = JpegEncodeToSize(thumbnail, JpegKind::Colour, layout.thumbnailLength, s, nullptr);
        std::vector<uint8_t> clean;
        if (!bytes.empty() && JpegRewriteBytes(bytes.data(), bytes.size(), JpegRewriteMode::CleanThumbnail, {}, clean) == kRewriteOk)
            ExifReplaceThumbnail(segment, clean);
    }
    return true;
}

std::vector<uint8_t> ExifTemplateSegment(Prompt* prompt, const std::string& caption, ExifTemplateChoice choice,
                                         const HDIB& picture, int width, int height, const JpegSettings& s,
                                         time_t when) {
    // Each failure warns once under the caption: kTextNoThumbnail when no thumbnail can be made,
    // and kTextCannotBuildExif when encoding, cleaning or building fails.
    const HDIB thumbnail = ExifThumbnailOf(picture, s);
    if (!thumbnail) {
        Warn(prompt, caption, kTextNoThumbnail);
        return {};
    }
    const ExifTemplateId id = TemplateFor(choice, s);
    // The plain template's thumbnail is encoded at quality 70 and the camera templates' at 60.
    const int quality = id == ExifTemplateId::Plain ? kPlainThumbnailQuality : kCameraThumbnailQuality;
    const std::vector<uint8_t> encoded = JpegEncode(thumbnail, JpegKind::Colour, quality, s);
    std::vector<uint8_t> clean;
    std::vector<uint8_t> segment;
    if (!encoded.empty() &&
        JpegRewriteBytes(encoded.data(), encoded.size(), JpegRewriteMode::CleanThumbnail, {}, clean) == kRewriteOk) {
        // The template's date text is `when` converted to local time.
        std::tm local {};
        localtime_r(&when, &local);
        segment = ExifBuildFromTemplate(id, ExifDateText(local), width, height, clean);
    }
    if (segment.empty()) Warn(prompt, caption, kTextCannotBuildExif);
    return segment;
}

bool ExifFromTemplate(Prompt* prompt, const std::string& path, ExifTemplateChoice choice, const JpegSettings& s,
                      const HDIB* image) {
    struct stat st {};
    // Returns false without a warning when the file cannot be stat'ed or already has EXIF. The
    // file's modification time dates the template.
    if (stat(path.c_str(), &st) != 0 || HasExif(path)) return false;
    const std::string name = FileName(path);
    std::vector<uint8_t> segment;
    if (image && *image) {
        segment = ExifTemplateSegment(prompt, name, choice, *image, DibWidth(*image), DibHeight(*image), s, st.st_mtime);
    } else {
        // Without an image in hand, the file is decoded in thumbnail mode, giving a small image
        // for the thumbnail. The call fills width and height, which go to the template as the
        // picture's size. A failed load warns kTextNoThumbnail.
        int width = 0, height = 0;
        const HDIB small = JpegLoad(path, nullptr, JpegMode::Thumbnail, &width, &height);
        if (!small) {
            Warn(prompt, name, kTextNoThumbnail);
            return false;
        }
        segment = ExifTemplateSegment(prompt, name, choice, small, width, height, s, st.st_mtime);
    }
    if (segment.empty()) return false;
    // The segment is put in by rewriting the file in PutExif mode; a failure warns
    // kTextCannotAddExif.
    if (JpegRewriteSegments(prompt, path, JpegRewriteMode::PutExif, segment) != kRewriteOk) {
        Warn(prompt, name, kTextCannotAddExif);
        return false;
    }
    return true;
}

std::vector<uint8_t> ExifSourceSegment(const std::string& source, bool takeRight) {
    // An empty source path gives nothing. For the first image the file's head is tried first,
    // which finds a leading EXIF segment without reading the whole file. When that finds nothing,
    // or when the right image is wanted, the whole file is read and SourceJpegImage picks out the
    // image span (the second one for takeRight), whose EXIF ExifSegmentOf then takes.
    if (source.empty()) return {};
    if (!takeRight) {
        std::vector<uint8_t> segment = ExifReadSegment(source);
        if (!segment.empty()) return segment;
    }
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(source, bytes)) return {};
    const std::optional<JpegSpan> image = SourceJpegImage(bytes.data(), bytes.size(), takeRight);
    if (!image) return {};
    return ExifSegmentOf(bytes.data() + image->offset, image->size);
}

std::vector<uint8_t> ExifSegmentFor(Prompt* prompt, const std::string& caption, const HDIB& image,
                                    const std::string& source, const JpegSettings& s, bool takeRight, time_t when,
                                    bool orTemplate) {
    // Reads the source segment, then hands it to ExifSegmentFromSource.
    return ExifSegmentFromSource(prompt, caption, image, ExifSourceSegment(source, takeRight), s, when, orTemplate);
}

std::vector<uint8_t> ExifSegmentFromSource(Prompt* prompt, const std::string& caption, const HDIB& image,
                                           std::vector<uint8_t> segment, const JpegSettings& s, time_t when,
                                           bool orTemplate) {
    // The image's own size becomes the picture's size, and the image itself is the preview.
    return ExifSegmentFromSource(prompt, caption, image, DibWidth(image), DibHeight(image), std::move(segment), s, when,
                                 orTemplate);
}

std::vector<uint8_t> ExifSegmentFromSource(Prompt* prompt, const std::string& caption, const HDIB& preview, int width,
                                           int height, std::vector<uint8_t> segment, const JpegSettings& s, time_t when,
                                           bool orTemplate) {
    // The pixels written are upright whatever the source said: a stale orientation would turn them again.
    if (!segment.empty() && ExifRefreshSegmentFor(segment, preview, width, height, 1, s)) return segment;
    // This point is reached when there was no source segment or ExifRefreshSegmentFor could not
    // read it. The plain template is then built only with orTemplate, and its failures warn inside
    // ExifTemplateSegment.
    if (!orTemplate) return {};
    return ExifTemplateSegment(prompt, caption, ExifTemplateChoice::Plain, preview, width, height, s, when);
}

void ExifCarryOver(Prompt* prompt, const std::string& path, const HDIB& image, const std::string& source,
                   const JpegSettings& s, bool takeRight) {
    struct stat st {};
    // The new file's modification time dates a template segment. An empty segment means nothing is
    // written and nothing more is said here; a failed rewrite warns kTextCannotAddExif.
    if (stat(path.c_str(), &st) != 0) return;
    const std::vector<uint8_t> segment = ExifSegmentFor(prompt, FileName(path), image, source, s, takeRight, st.st_mtime);
    if (!segment.empty() && JpegRewriteSegments(prompt, path, JpegRewriteMode::PutExif, segment) != kRewriteOk)
        Warn(prompt, FileName(path), kTextCannotAddExif);
}

bool ExifRebuildThumbnail(const std::string& path, const HDIB& image, const JpegSettings& s) {
    // Runs without a prompt, so its failures raise no boxes. The file is rewritten whenever the
    // segment could be refreshed, even when the thumbnail stayed the same. The result is true only
    // when the old segment had a thumbnail whose bytes now differ; a segment without one is still
    // rewritten with its patched orientation and size, yet gives false.
    std::vector<uint8_t> segment = ExifReadSegment(path);
    if (segment.empty()) return false;
    const std::vector<uint8_t> before = ExifThumbnailBytes(segment);
    if (!ExifRefreshSegment(segment, image, s)) return false;
    if (JpegRewriteSegments(nullptr, path, JpegRewriteMode::PutExif, segment) != kRewriteOk) return false;
    return !before.empty() && ExifThumbnailBytes(segment) != before;
}

std::string ExifBackupName(const std::string& path) {
    // A dot counts as the start of an extension only after the last slash: "photo.jpg" gives
    // "photo.exf", "a.d/photo" gives "a.d/photo.exf", and a name with no dot has ".exf" appended.
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return (hasExtension ? path.substr(0, dot) : path) + ".exf";
}

bool ExifSaveBackup(Prompt* prompt, const std::string& path) {
    if (!HasExif(path)) return false;
    return JpegRewriteSegments(prompt, path, JpegRewriteMode::SaveExif, {}, ExifBackupName(path)) == kRewriteOk;
}

bool ExifDelete(Prompt* prompt, const std::string& path, bool keepBackup) {
    if (!HasExif(path)) return false;
    // The backup is made first, and a failed backup stops the deletion, so with keepBackup the
    // EXIF is removed only after the backup step has reported success.
    if (keepBackup && !ExifSaveBackup(prompt, path)) return false;
    return JpegRewriteSegments(prompt, path, JpegRewriteMode::DeleteExif) == kRewriteOk;
}

bool ExifRestore(Prompt* prompt, const std::string& path) {
    // A file that already has EXIF is refused without a warning. A backup that is missing or
    // unreadable warns kTextNoBackup, captioned with the backup's name.
    if (HasExif(path)) return false;
    const std::string backup = ExifBackupName(path);
    if (access(backup.c_str(), R_OK) != 0) {
        Warn(prompt, backup, kTextNoBackup);
        return false;
    }
    return JpegRewriteSegments(prompt, path, JpegRewriteMode::RestoreExif, {}, backup) == kRewriteOk;
}

int ExifFileOp(const std::string& path, ExifFileMode mode, ExifFileState& state) {
    // Only WriteOrientation, PatchPixelSize and ReplaceThumbnail open the file for writing. Every
    // return after the open goes through `finish`, which closes the descriptor.
    const bool writes = mode == ExifFileMode::WriteOrientation || mode == ExifFileMode::PatchPixelSize ||
                        mode == ExifFileMode::ReplaceThumbnail;
    const int fd = open(path.c_str(), (writes ? O_RDWR : O_RDONLY) | O_CLOEXEC);
    if (fd < 0) return kExifCannotOpen;
    struct stat before {};
    fstat(fd, &before);
    const FileHead head = ReadJpegHead(fd);
    const auto finish = [&](int result) {
        close(fd);
        return result;
    };

    // The frame size and the first comment are filled in for every mode, so SizeAndComment can
    // return right after them, even for a file without EXIF. The comment stops at its first zero
    // byte, at 255 bytes or at the segment's end, whichever comes first.
    state.width = state.height = 0;
    if (const std::optional<JpegFrame> frame = JpegReadFrame(head.list, head.bytes.data())) {
        state.width = frame->width;
        state.height = frame->height;
    }
    state.comment.clear();
    if (const JpegSegment* com = JpegFindSegment(head.list, head.bytes.data(), kJpegCom)) {
        const char* text = reinterpret_cast<const char*>(head.bytes.data() + com->dataOffset);
        state.comment.assign(text, strnlen(text, std::min<size_t>(size_t(com->dataLength), 255)));
    }
    if (mode == ExifFileMode::SizeAndComment) return finish(kExifDone);
    // Every other mode needs the walk to have reached the start of scan, a frame size and an EXIF
    // segment; otherwise it gives kExifNotFound.
    if (head.list.end != JpegWalkEnd::StartOfScan || state.width == 0 || head.segment.empty())
        return finish(kExifNotFound);

    std::vector<uint8_t> segment = head.segment;
    TiffView view;
    ExifLayout layout;
    // The copy's layout is checked and its TIFF header opened, though only ReadOrientation reads
    // through the view.
    if (!ExifLocate(segment, layout) || !TiffOpen(segment.data() + 10, segment.size() - 10, view))
        return finish(kExifNotFound);
    const bool orientationGiven = state.orientation >= 1 && state.orientation <= 8;
    switch (mode) {
    case ExifFileMode::ReadOrientation: {
        const int read = ExifReadBasics(view).orientation;
        // A segment without an orientation reports 100.
        state.orientation = read ? read : 100;
        return finish(kExifDone);
    }
    case ExifFileMode::ExtractThumbnail:
        state.thumbnail = ExifThumbnailBytes(segment);
        // A file without a thumbnail still gives kExifDone; a thumbnail that was found gives
        // kExifThumbnailExtracted.
        return finish(state.thumbnail.empty() ? kExifDone : kExifThumbnailExtracted);
    case ExifFileMode::WriteOrientation:
        if (orientationGiven) ExifPatchOrientation(segment, state.orientation);
        break;
    case ExifFileMode::PatchPixelSize:
        ExifPatchPixelSize(segment, state.width, state.height);
        break;
    case ExifFileMode::ReplaceThumbnail:
        // A thumbnail that ExifReplaceThumbnail refuses (empty, longer than the old one, or lying
        // over a table or field) leaves the file unwritten but still gives kExifDone.
        if (!ExifReplaceThumbnail(segment, state.thumbnail)) return finish(kExifDone);
        if (orientationGiven) ExifPatchOrientation(segment, state.orientation);
        break;
    case ExifFileMode::SizeAndComment: break;
    }
    // Every patch keeps the segment's length, so only the differing bytes are written at the
    // segment's file offset. A mode that changed nothing writes nothing.
    if (!WriteChanges(fd, head.offset, head.segment, segment)) return finish(kExifCannotWrite);
    if (mode == ExifFileMode::WriteOrientation) {
        // Puts back the access and modification times read before the write, so the orientation
        // change leaves them as they were.
        const struct timespec times[2] = {before.st_atim, before.st_mtim};
        futimens(fd, times);
    }
    return finish(kExifDone);
}

bool ExifSetOrientation(const std::string& path, int choice) {
    // Choice 1 gives the value 6, and choice 4 gives 2.
    static constexpr int kValues[8] = {1, 6, 3, 8, 2, 7, 4, 5};
    if (choice < 0 || choice > 7) return false;
    ExifFileState state;
    // The read first makes sure the file has an orientation to overwrite. On a file without one,
    // WriteOrientation would patch nothing and still report kExifDone.
    if (ExifFileOp(path, ExifFileMode::ReadOrientation, state) != kExifDone || state.orientation == 100) return false;
    state.orientation = kValues[choice];
    return ExifFileOp(path, ExifFileMode::WriteOrientation, state) == kExifDone;
}

HDIB ExifThumbnailImage(const std::string& path) {
    // Reads the segment from the file's head and decodes its thumbnail bytes in memory. No EXIF or
    // no thumbnail gives a null image.
    const std::vector<uint8_t> bytes = ExifThumbnailBytes(ExifReadSegment(path));
    if (bytes.empty()) return {};
    return JpegLoadMemory(bytes.data(), bytes.size(), nullptr);
}

}  // namespace orv
