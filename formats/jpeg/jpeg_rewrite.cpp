#include "formats/jpeg/jpeg_rewrite.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "formats/jpeg/jpeg_metadata.h"
#include "formats/jpeg/jpeg_segments.h"
#include "formats/stereo_files/mpf.h"
#include "base/atomic_file.h"
#include "base/file_bytes.h"
#include "base/prompt.h"
#include "base/strings.h"

namespace orv {

namespace {

enum : int {
    kTextError = 2505,
    kTextReadOnly = 2645,
    kTextCannotCreateTemp = 2646,
    kTextDamagedJpeg = 2647,
};

enum : uint8_t {
    kMarkerApp2 = 0xE2,
    kMarkerApp13 = 0xED,
    kMarkerApp15 = 0xEF,
    kMarkerDqt = 0xDB,
};

constexpr uint8_t kExifSignature[6] = {'E', 'x', 'i', 'f', 0, 0};
constexpr size_t kMaxSegmentPayload = 65535 - 2;

bool IsApp(uint8_t marker) { return marker >= kJpegApp0 && marker <= kMarkerApp15; }

// Modes 2 and 6 put the new EXIF segment in front of the first segment that is not one of these.
bool StaysBeforeExif(uint8_t marker) {
    return marker == kJpegApp1 || marker == kMarkerApp2 || marker == kMarkerApp13 || marker == kJpegApp14;
}

void Append(std::vector<uint8_t>& out, const uint8_t* p, size_t n) { out.insert(out.end(), p, p + n); }

void AppendSegmentHeader(std::vector<uint8_t>& out, uint8_t marker, size_t payload) {
    const size_t length = payload + 2;
    out.push_back(0xFF);
    out.push_back(marker);
    out.push_back(uint8_t(length >> 8));
    out.push_back(uint8_t(length));
}

// An Adobe segment is the only sign of the colour space of RGB-coded and CMYK files: without it a
// decoder takes three components for YCbCr. Compaction keeps it in those files.
bool AdobeSegmentNeeded(const uint8_t* data, const JpegSegment& s, int components) {
    static constexpr uint8_t kAdobe[5] = {'A', 'd', 'o', 'b', 'e'};
    if (s.dataLength < 12 || std::memcmp(data + s.dataOffset, kAdobe, sizeof kAdobe) != 0) return false;
    const uint8_t transform = data[s.dataOffset + 11];
    return components == 4 || (components == 3 && transform == 0);
}

// Whether compaction can merge this table segment with the one written just before it.
struct TableRun {
    uint8_t marker = 0;
    size_t headerAt = 0;  // where the run's segment header sits in the output
    size_t payload = 0;
};

bool ExtendRun(std::vector<uint8_t>& out, TableRun& run, const uint8_t* data, const JpegSegment& s) {
    if (run.marker != s.marker || run.payload + s.dataLength > kMaxSegmentPayload) return false;
    Append(out, data + s.dataOffset, size_t(s.dataLength));
    run.payload += size_t(s.dataLength);
    const size_t length = run.payload + 2;
    out[run.headerAt + 2] = uint8_t(length >> 8);
    out[run.headerAt + 3] = uint8_t(length);
    return true;
}

}  // namespace

bool JpegIsExifSegment(const uint8_t* segment, size_t size) {
    return size >= 4 + sizeof kExifSignature && segment[0] == 0xFF && segment[1] == kJpegApp1 &&
           std::memcmp(segment + 4, kExifSignature, sizeof kExifSignature) == 0;
}

bool ExifSegmentWellFormed(const std::vector<uint8_t>& bytes) {
    if (!JpegIsExifSegment(bytes.data(), bytes.size())) return false;
    const size_t length = size_t(bytes[2]) << 8 | bytes[3];
    return length + 2 == bytes.size();
}

int JpegRewriteBytes(const uint8_t* in, size_t size, JpegRewriteMode mode, const std::vector<uint8_t>& insert,
                     std::vector<uint8_t>& out, std::vector<uint8_t>* saved) {
    out.clear();
    if (saved) saved->clear();
    if (!in || size < 2 || in[0] != 0xFF || in[1] != kJpegSoi) return kRewriteNotJpeg;
    if ((mode == JpegRewriteMode::PutExif || mode == JpegRewriteMode::RestoreExif) && !ExifSegmentWellFormed(insert))
        return kRewriteBadAuxiliary;
    if (mode == JpegRewriteMode::SetComment && insert.size() > kMaxSegmentPayload) return kRewriteBadAuxiliary;
    const bool mpo = mode == JpegRewriteMode::MpoFirst || mode == JpegRewriteMode::MpoSecond;
    if (mpo && !MpfSegmentWellFormed(insert.data(), insert.size())) return kRewriteBadAuxiliary;

    // The header segments must hold together up to the first scan (or, in a file without image data,
    // up to its end); anything else is left alone rather than rewritten from a guess.
    const JpegSegmentList list = JpegWalkSegments(in, size, JpegWalkStop::AtFirstScan);
    if (list.end != JpegWalkEnd::StartOfScan && list.end != JpegWalkEnd::EndOfImage) return kRewriteDamaged;

    const bool putsExif = mode == JpegRewriteMode::PutExif || mode == JpegRewriteMode::RestoreExif;
    const bool comment = mode == JpegRewriteMode::SetComment;
    bool inserted = !putsExif && !mpo && !(comment && !insert.empty());
    int components = 0;
    if (mode == JpegRewriteMode::Compact)
        if (const std::optional<JpegFrame> frame = JpegReadFrame(list, in)) components = frame->components;

    // Compaction keeps the picture's own ICC profile, XMP and IPTC, cleaned as JpegSameImageSegments
    // says, right after its EXIF segment (first, in a file without one); the segments they came in go.
    std::vector<uint8_t> carried;
    if (mode == JpegRewriteMode::Compact) carried = JpegSameImageSegments(in, size);
    const bool hasExif = std::any_of(list.segments.begin(), list.segments.end(), [&](const JpegSegment& s) {
        return JpegIsExifSegment(in + s.offset, size_t(s.dataOffset + s.dataLength - s.offset));
    });
    bool carriedOut = carried.empty();
    const auto putCarried = [&] {
        Append(out, carried.data(), carried.size());
        carriedOut = true;
    };

    out.reserve(size + insert.size() + carried.size() + 16);
    out.push_back(0xFF);
    out.push_back(kJpegSoi);
    if (!carriedOut && !hasExif) putCarried();
    bool exifSeen = false;
    uint8_t previous = kJpegSoi;
    TableRun run;
    for (size_t i = 1; i < list.segments.size(); ++i) {
        const JpegSegment& s = list.segments[i];
        const uint8_t* whole = in + s.offset;
        const size_t wholeSize = size_t(s.dataOffset + s.dataLength - s.offset);
        const bool exif = JpegIsExifSegment(whole, wholeSize);
        const bool firstExif = exif && !exifSeen;
        exifSeen = exifSeen || exif;

        // Cameras put the MPF segment right after their EXIF segment; readers look for it there.
        const bool here = mpo ? previous == kJpegApp1 : comment ? !IsApp(s.marker) : !StaysBeforeExif(s.marker);
        previous = s.marker;
        if (!inserted && here) {
            if (comment) {
                AppendSegmentHeader(out, kJpegCom, insert.size());
                Append(out, insert.data(), insert.size());
            } else if (mode == JpegRewriteMode::MpoFirst) {
                std::vector<uint8_t> segment = insert;
                if (!MpfRebaseOffsets(segment, out.size())) {
                    out.clear();
                    return kRewriteBadAuxiliary;
                }
                Append(out, segment.data(), segment.size());
            } else {
                Append(out, insert.data(), insert.size());
            }
            inserted = true;
        }

        bool keep = true;
        switch (mode) {
        case JpegRewriteMode::SetComment: keep = s.marker != kJpegCom; break;
        case JpegRewriteMode::PutExif:
        case JpegRewriteMode::RestoreExif:
        case JpegRewriteMode::DeleteExif: keep = !exif; break;
        case JpegRewriteMode::CleanThumbnail: keep = s.marker != kJpegApp0; break;
        case JpegRewriteMode::SaveExif:
            if (firstExif && saved) saved->assign(whole, whole + wholeSize);
            break;
        case JpegRewriteMode::MpoFirst:
        case JpegRewriteMode::MpoSecond: break;
        case JpegRewriteMode::Compact:
            if (s.marker == kJpegApp0 || s.marker == kMarkerApp2 || s.marker == kMarkerApp13) keep = false;
            else if (s.marker == kJpegApp1) keep = firstExif;
            else if (s.marker == kJpegApp14) keep = AdobeSegmentNeeded(in, s, components);
            break;
        }
        if (!keep) continue;

        if (s.marker == kJpegSos) {
            Append(out, whole, size - size_t(s.offset));  // the scans and everything after them, as they are
            return kRewriteOk;
        }
        if (mode == JpegRewriteMode::Compact && (s.marker == kMarkerDqt || s.marker == kJpegDht)) {
            if (ExtendRun(out, run, in, s)) continue;
            run = TableRun{s.marker, out.size(), size_t(s.dataLength)};
        } else {
            run = TableRun{};
        }
        Append(out, whole, wholeSize);
        if (firstExif && !carriedOut) putCarried();
    }
    // A file without image data ends at its EOI, which the loop has written.
    return kRewriteOk;
}

int JpegRewriteSegments(Prompt* prompt, const std::string& path, JpegRewriteMode mode,
                        const std::vector<uint8_t>& insert, const std::string& auxiliary) {
    const auto warn = [&](const std::string& caption, int text) {
        if (prompt) prompt->Warning(caption, LoadResString(text));
    };
    // The old file is replaced, not written into; still, a file marked read-only, or one the user
    // cannot write, stays as it is.
    const auto writable = [&] {
        struct stat st {};
        return stat(path.c_str(), &st) == 0 && (st.st_mode & 0222) != 0 && access(path.c_str(), W_OK) == 0;
    };
    if (!writable()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        if (!writable()) {
            warn(path, kTextReadOnly);
            return kRewriteCannotOpen;
        }
    }
    struct stat before {};
    if (stat(path.c_str(), &before) != 0) return kRewriteCannotRead;
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(path, bytes)) return bytes.empty() ? kRewriteCannotRead : kRewriteShortRead;
    if (bytes.size() < 2 || bytes[0] != 0xFF || bytes[1] != kJpegSoi) return kRewriteNotJpeg;

    std::vector<uint8_t> data = insert;
    if (mode == JpegRewriteMode::RestoreExif && (!ReadWholeFile(auxiliary, data) || !ExifSegmentWellFormed(data)))
        return kRewriteBadAuxiliary;

    std::vector<uint8_t> out, saved;
    const int result = JpegRewriteBytes(bytes.data(), bytes.size(), mode, data, out, &saved);
    if (result == kRewriteDamaged) {
        if (prompt) prompt->Warning(LoadResString(kTextError), LoadResString(kTextDamagedJpeg));
        return result;
    }
    if (result != kRewriteOk) return result;

    if (mode == JpegRewriteMode::SaveExif) {
        // The file itself would come out byte for byte the same: only the backup is written.
        if (saved.empty()) return kRewriteOk;
        AtomicFile aux;
        if (!aux.Open(auxiliary, 0644) || !aux.Write(saved.data(), saved.size()) || !aux.Commit()) {
            warn(auxiliary, kTextCannotCreateTemp);
            return kRewriteBadAuxiliary;
        }
        return kRewriteOk;
    }

    AtomicFile file;
    if (!file.Open(path) || !file.Write(out.data(), out.size()) || !file.Commit()) {
        warn(path, kTextCannotCreateTemp);
        return kRewriteCannotCreate;
    }
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    if (utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) return kRewriteTimes;
    return kRewriteOk;
}

}  // namespace orv
