/*
 * Reads and writes a stereo container made of a fixed header and length-prefixed parts. The header
 * holds the alignment offsets and, for each side, a pixel size, a name and three 64-bit file
 * times. DasParse is the one header reader, and every loader, extractor, restorer and patcher goes
 * through it, directly or through LoadDas, before using part offsets. It accepts the chain form,
 * which starts with "DA", and an older form, which starts with "IO" and whose parts are found by
 * scanning for JFIF markers. Writing runs the other way: WriteInputs has PrepareInput build each
 * side's thumbnail and size, then DasAssemble lays out the header, two thumbnails and two source
 * files, and AtomicFile writes the result. Times are stored as 100-nanosecond ticks counted from
 * 1601 and are converted by DasFileTime and DasUnixTime.
 */
#include "formats/stereo_files/das.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "formats/jpeg/jpeg_load.h"
#include "formats/jpeg/jpeg_save.h"
#include "image/bmp.h"
#include "image/scale.h"
#include "image/transform.h"
#include "base/atomic_file.h"
#include "base/file_bytes.h"
#include "base/paths.h"
#include "base/strings.h"

namespace orv {

namespace {

// Message id handed to LoadResString for the question DasRestore asks before replacing an existing
// file.
enum : int { kTextReplaceFile = 2512 };

// Header field offsets.
enum : size_t {
    // Each size pair is width then height, 4 bytes apart, so ReadSource reads the height at sizeAt
    // + 4. X and Y alignment are adjacent, so DasWriteAlignment patches both with one 8-byte write
    // at kAlignXAt. A name field runs 128 bytes (170 - 42), and each times block holds created,
    // accessed and written as 64-bit values.
    kLeftWidthAt = 18,
    kLeftHeightAt = 22,
    kAlignXAt = 26,
    kAlignYAt = 30,
    kRightWidthAt = 34,
    kRightHeightAt = 38,
    kLeftNameAt = 42,
    kLeftTimesAt = 170,
    kRightNameAt = 194,
    kRightTimesAt = 322,
};

// DasAssemble writes all six bytes, but DasParse checks only the first two.
constexpr char kSignature[] = "DAS   ";
constexpr int kThumbnailSide = 160;
constexpr int kThumbnailQuality = 70;
// Example: Unix second 0 is 11644473600 x 10000000 = 116444736000000000 ticks.
constexpr int64_t kSecondsFrom1601To1970 = 11644473600;
constexpr uint64_t kTicksPerSecond = 10000000;

// Little-endian, with the low 32-bit word first.
uint64_t ReadLE64(const uint8_t* p) { return uint64_t(ReadLE32(p)) | uint64_t(ReadLE32(p + 4)) << 32; }
void WriteLE64(uint8_t* p, uint64_t v) {
    WriteLE32(p, uint32_t(v));
    WriteLE32(p + 4, uint32_t(v >> 32));
}

// A name ends at the first zero byte; a field with no zero gives all kDasNameBytes bytes.
std::string ReadName(const uint8_t* p) {
    const void* zero = std::memchr(p, 0, kDasNameBytes);
    const size_t n = zero ? size_t(static_cast<const uint8_t*>(zero) - p) : kDasNameBytes;
    return std::string(reinterpret_cast<const char*>(p), n);
}

// At most 127 bytes, so that the field keeps a terminating zero, cut before a UTF-8 character rather
// than through it.
void WriteName(uint8_t* p, const std::string& name) {
    // Example: for a 130-byte name, n starts at 127. If name[127] is a continuation byte, n steps
    // back until name[n] is the lead byte, so the whole character is dropped. The rest of the
    // field stays zero because DasAssemble zero-fills the header.
    size_t n = std::min(name.size(), kDasNameBytes - 1);
    if (n < name.size())
        while (n > 0 && (uint8_t(name[n]) & 0xC0) == 0x80) --n;
    std::memcpy(p, name.data(), n);
}

// Raw header values, unchecked; a size or time may be anything the file holds.
void ReadSource(const uint8_t* data, size_t sizeAt, size_t nameAt, size_t timesAt, DasSource& side) {
    side.width = ReadLE32(data + sizeAt);
    side.height = ReadLE32(data + sizeAt + 4);
    side.name = ReadName(data + nameAt);
    side.created = ReadLE64(data + timesAt);
    side.accessed = ReadLE64(data + timesAt + 8);
    side.written = ReadLE64(data + timesAt + 16);
}

// The length chain: each part is a 32-bit length and that many bytes, the first right after the header.
void FindChainParts(const uint8_t* data, uint64_t size, size_t maxParts, std::vector<DasPart>& parts) {
    // Stops quietly at a zero length or at a length running past the data. A truncated head, such
    // as the one DasExtract reads, therefore lists only whole parts, and callers must check the
    // count.
    uint64_t pos = kDasHeaderBytes;
    while (parts.size() < maxParts && size - pos >= 4) {
        const uint64_t length = ReadLE32(data + pos);
        const uint64_t start = pos + 4;
        if (length == 0 || length > size - start) return;
        parts.push_back({start, length});
        pos = start + length;
    }
}

// The older container: each part is a JFIF file (FF D8 FF E0, two length bytes, "JFIF") preceded by
// its 32-bit length; the search goes on after the end of each part found, so that nothing inside a
// part is taken for the next one.
void FindJfifParts(const uint8_t* data, uint64_t size, size_t maxParts, std::vector<DasPart>& parts) {
    // The four marker bytes, two length bytes and "JFIF": the least a hit must hold for the test
    // below to stay in bounds.
    constexpr uint64_t kMatch = 10;
    uint64_t pos = kDasHeaderBytes + 4;
    while (parts.size() < maxParts && pos < size && size - pos >= kMatch) {
        const void* hit = std::memchr(data + pos, 0xFF, size_t(size - pos));
        if (!hit) return;
        const uint64_t at = uint64_t(static_cast<const uint8_t*>(hit) - data);
        // A hit this near the end cannot hold a marker, and neither can any later one.
        if (size - at < kMatch) return;
        const uint8_t* p = data + at;
        if (p[1] != 0xD8 || p[2] != 0xFF || p[3] != 0xE0 || std::memcmp(p + 6, "JFIF", 4) != 0) {
            pos = at + 1;
            continue;
        }
        const uint64_t length = ReadLE32(p - 4);  // at >= header + 4, so the length lies in the data
        // A length shorter than the marker, or one running past the data, ends the search rather
        // than skipping the part.
        if (length < kMatch || length > size - at) return;
        parts.push_back({at, length});
        pos = at + length + 4;  // the next length field may not overlap this part
    }
}


// An empty folder gives the bare name.
std::string JoinFolder(const std::string& folder, const std::string& name) {
    if (folder.empty() || folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

bool EndsWithIgnoreCase(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && EqualsIgnoreCase(text.substr(text.size() - tail.size()), tail);
}

// Mode 0644; a failure in Open, Write or Commit returns false.
bool WriteWholeFile(const std::string& path, const uint8_t* data, size_t size) {
    AtomicFile file;
    return file.Open(path, 0644) && file.Write(data, size) && file.Commit();
}

// Offsets come from DasParse, which keeps every part inside the bytes it was given.
std::vector<uint8_t> PartBytes(const std::vector<uint8_t>& bytes, const DasPart& part) {
    return std::vector<uint8_t>(bytes.begin() + ptrdiff_t(part.offset), bytes.begin() + ptrdiff_t(part.offset + part.length));
}

// Fails on a read error, an unknown signature or fewer than needParts parts, leaving `file`
// untouched.
bool LoadDas(const std::string& path, size_t needParts, std::vector<uint8_t>& bytes, DasFile& file) {
    if (!ReadWholeFile(path, bytes)) return false;
    std::optional<DasFile> parsed = DasParse(bytes.data(), bytes.size(), needParts);
    if (!parsed || parsed->parts.size() < needParts) return false;
    file = std::move(*parsed);
    return true;
}

// An embedded source image, read as BMP or else as JPEG.
HDIB DecodePart(const uint8_t* bytes, const DasPart& part) {
    // BMP is tried first, then JPEG; the result is empty if neither decodes.
    const uint8_t* p = bytes + part.offset;
    const size_t n = size_t(part.length);
    HDIB image = BmpLoadMemory(p, n);
    if (!image) image = JpegLoadMemory(p, n, nullptr);
    return image;
}

// The three times of a file as the header stores them: creation (birth time where the filesystem
// keeps one, else the last write), last access, last write.
void FileTimes(const std::string& path, DasSource& side) {
    struct statx sx {};
    // If statx fails, `side` keeps its earlier times, which are zero in a fresh WriteInput.
    if (statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME | STATX_ATIME | STATX_MTIME, &sx) != 0) return;
    side.accessed = DasFileTime(sx.stx_atime.tv_sec, sx.stx_atime.tv_nsec);
    side.written = DasFileTime(sx.stx_mtime.tv_sec, sx.stx_mtime.tv_nsec);
    side.created = (sx.stx_mask & STATX_BTIME) ? DasFileTime(sx.stx_btime.tv_sec, sx.stx_btime.tv_nsec) : side.written;
}

// Linux cannot set a creation time: the access and write times go back.
void RestoreTimes(const std::string& path, const DasSource& side) {
    // A stored zero means no time, so that slot gets UTIME_OMIT and the file keeps its current
    // value. The result of utimensat is not checked.
    struct timespec times[2];
    const uint64_t stored[2] = {side.accessed, side.written};
    for (int i = 0; i < 2; ++i) {
        int64_t s = 0, ns = 0;
        if (DasUnixTime(stored[i], s, ns)) {
            times[i].tv_sec = time_t(s);
            times[i].tv_nsec = long(ns);
        } else {
            times[i].tv_sec = 0;
            times[i].tv_nsec = UTIME_OMIT;
        }
    }
    utimensat(AT_FDCWD, path.c_str(), times, 0);
}

// At most 160 pixels on the long side, never enlarged.
HDIB Thumbnail(const HDIB& image) {
    // Example: 4000x3000 gives 160x120, and 100x5000 gives 3x160. The max(1, ...) keeps a very
    // thin image at least one pixel wide.
    const int w = DibWidth(image), h = DibHeight(image);
    if (w <= kThumbnailSide && h <= kThumbnailSide) return DibDuplicate(image);
    const int tw = w >= h ? kThumbnailSide : std::max(1, int(int64_t(w) * kThumbnailSide / h));
    const int th = w >= h ? std::max(1, int(int64_t(h) * kThumbnailSide / w)) : kThumbnailSide;
    return ImageResize(image, tw, th);
}

// One side of a DAS being written: the file's bytes, its size and a thumbnail.
struct WriteInput {
    // The whole source file, embedded unchanged.
    std::vector<uint8_t> bytes;
    // The thumbnail, already encoded as JPEG.
    std::vector<uint8_t> thumbnail;
    // Name, times and, after PrepareInput, the full pixel size.
    DasSource source;
};

// Thumbnails, header and both files, written as one container at `path`.
bool WriteInputs(const std::string& path, WriteInput (&inputs)[2], int32_t alignX, int32_t alignY);

// Decodes the source only to get its size and a small image; the header records the full size even
// when JPEG thumbnail mode decodes less. Fails if the source is neither BMP nor JPEG, or if
// encoding gives no bytes.
bool PrepareInput(WriteInput& in) {
    int width = 0, height = 0;
    HDIB image = BmpLoadMemory(in.bytes.data(), in.bytes.size());
    if (image) {
        width = DibWidth(image);
        height = DibHeight(image);
    } else {
        // The thumbnail mode decodes only what a 160-pixel image needs and still reports the full size.
        image = JpegLoadMemory(in.bytes.data(), in.bytes.size(), nullptr, JpegMode::Thumbnail, &width, &height);
    }
    if (!image) return false;
    const HDIB small = Thumbnail(image);
    if (!small) return false;
    in.thumbnail = JpegEncode(small, JpegKind::Colour, kThumbnailQuality, JpegSettings{});
    in.source.width = uint32_t(width);
    in.source.height = uint32_t(height);
    return !in.thumbnail.empty();
}

}  // namespace

// Reads no more than four parts whatever maxParts asks. An unknown signature or a short header
// gives nullopt, but a file with too few parts still parses, so callers compare parts.size().
std::optional<DasFile> DasParse(const uint8_t* data, size_t size, size_t maxParts) {
    if (!data || size < kDasHeaderBytes) return std::nullopt;
    const bool chain = data[0] == 'D' && data[1] == 'A';
    const bool older = data[0] == 'I' && data[1] == 'O';
    if (!chain && !older) return std::nullopt;
    DasFile file;
    file.older = older;
    file.alignX = int32_t(ReadLE32(data + kAlignXAt));
    file.alignY = int32_t(ReadLE32(data + kAlignYAt));
    ReadSource(data, kLeftWidthAt, kLeftNameAt, kLeftTimesAt, file.left);
    ReadSource(data, kRightWidthAt, kRightNameAt, kRightTimesAt, file.right);
    maxParts = std::min<size_t>(maxParts, 4);
    if (older) FindJfifParts(data, size, maxParts, file.parts);
    else FindChainParts(data, size, maxParts, file.parts);
    return file;
}

std::vector<uint8_t> DasAssemble(const DasFile& file, const std::vector<uint8_t>& leftThumbnail,
                                 const std::vector<uint8_t>& rightThumbnail, const std::vector<uint8_t>& leftSource,
                                 const std::vector<uint8_t>& rightSource) {
    // Part order in the file: left thumbnail, right thumbnail, left source, right source.
    const std::vector<uint8_t>* parts[4] = {&leftThumbnail, &rightThumbnail, &leftSource, &rightSource};
    uint64_t total = kDasHeaderBytes;
    for (const auto* part : parts) {
        // Lengths are 32-bit fields, so a larger part makes the result empty, which WriteInputs
        // treats as failure.
        if (part->size() > UINT32_MAX) return {};
        total += 4 + part->size();
    }
    std::vector<uint8_t> out(kDasHeaderBytes);
    out.reserve(size_t(total));
    std::memcpy(out.data(), kSignature, 6);
    WriteLE32(&out[kLeftWidthAt], file.left.width);
    WriteLE32(&out[kLeftHeightAt], file.left.height);
    WriteLE32(&out[kAlignXAt], uint32_t(file.alignX));
    WriteLE32(&out[kAlignYAt], uint32_t(file.alignY));
    WriteLE32(&out[kRightWidthAt], file.right.width);
    WriteLE32(&out[kRightHeightAt], file.right.height);
    const struct {
        const DasSource& side;
        size_t nameAt, timesAt;
    } sides[2] = {{file.left, kLeftNameAt, kLeftTimesAt}, {file.right, kRightNameAt, kRightTimesAt}};
    for (const auto& s : sides) {
        WriteName(&out[s.nameAt], s.side.name);
        WriteLE64(&out[s.timesAt], s.side.created);
        WriteLE64(&out[s.timesAt + 8], s.side.accessed);
        WriteLE64(&out[s.timesAt + 16], s.side.written);
    }
    for (const auto* part : parts) {
        uint8_t length[4];
        WriteLE32(length, uint32_t(part->size()));
        out.insert(out.end(), length, length + 4);
        out.insert(out.end(), part->begin(), part->end());
    }
    return out;
}

// Returns the stored name only if it is one plain path component. Anything empty, ".", "..", or
// holding a slash, backslash or control byte gives an empty string, which DasRestore replaces with
// a fallback name.
std::string DasPlainName(const std::string& stored) {
    if (stored.empty() || stored == "." || stored == "..") return {};
    for (const char c : stored)
        if (c == '/' || c == '\\' || uint8_t(c) < 0x20 || c == 0x7F) return {};
    return stored;
}

uint64_t DasFileTime(int64_t seconds, int64_t nanoseconds) {
    // Times before 1601, negative fractions and values too large for 64-bit ticks all give 0,
    // which DasUnixTime reads as no time. Example: 250 ns adds 2 ticks, since the division
    // truncates.
    if (seconds < -kSecondsFrom1601To1970 || nanoseconds < 0) return 0;
    const uint64_t since1601 = uint64_t(seconds + kSecondsFrom1601To1970);
    if (since1601 > (UINT64_MAX - kTicksPerSecond) / kTicksPerSecond) return 0;
    return since1601 * kTicksPerSecond + uint64_t(nanoseconds) / 100;
}

bool DasUnixTime(uint64_t fileTime, int64_t& seconds, int64_t& nanoseconds) {
    // Zero means unset, so nothing is returned and the caller leaves that time alone.
    if (fileTime == 0) return false;
    seconds = int64_t(fileTime / kTicksPerSecond) - kSecondsFrom1601To1970;
    nanoseconds = int64_t(fileTime % kTicksPerSecond) * 100;
    return true;
}

// Writes the left thumbnail, or both source files, into `folder` under fixed names. Returns 3 on
// success and 0 on any failure; a failure can leave TMP00.JPG written without TMP01.JPG.
int DasExtract(const std::string& path, const std::string& folder, bool thumbnailOnly, DasFile* info) {
    std::vector<uint8_t> bytes;
    DasFile file;
    if (thumbnailOnly) {
        // Only the header and a window are read, enough for the thumbnail. DasParse keeps just the
        // parts lying whole inside that window.
        bytes = ReadFileHead(path, kDasHeaderBytes + kDasThumbnailWindow);
        std::optional<DasFile> parsed = DasParse(bytes.data(), bytes.size(), 2);
        if (!parsed || parsed->parts.empty()) return 0;
        file = std::move(*parsed);
        const DasPart& thumb = file.parts[kDasLeftThumbnail];
        if (!WriteWholeFile(JoinFolder(folder, "TMP00.JPG"), bytes.data() + thumb.offset, size_t(thumb.length))) return 0;
    } else {
        if (!LoadDas(path, 4, bytes, file)) return 0;
        const DasPart& left = file.parts[kDasLeftSource];
        const DasPart& right = file.parts[kDasRightSource];
        if (!WriteWholeFile(JoinFolder(folder, "TMP00.JPG"), bytes.data() + left.offset, size_t(left.length)) ||
            !WriteWholeFile(JoinFolder(folder, "TMP01.JPG"), bytes.data() + right.offset, size_t(right.length)))
            return 0;
    }
    if (info) *info = std::move(file);
    return 3;
}

bool DasLoadPair(const std::string& path, HDIB& left, HDIB& right, DasFile* info) {
    left.Reset();
    right.Reset();
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(path, bytes)) return false;
    return DasLoadPairMemory(bytes.data(), bytes.size(), left, right, info);
}

bool DasLoadPairMemory(const uint8_t* data, size_t size, HDIB& left, HDIB& right, DasFile* info) {
    left.Reset();
    right.Reset();
    // The embedded files are decoded where they lie: no temporary copies.
    std::optional<DasFile> parsed = data ? DasParse(data, size, 4) : std::nullopt;
    if (!parsed || parsed->parts.size() < 4) return false;
    DasFile file = std::move(*parsed);
    // Each side is decoded in place from `data`, which must outlive this call only.
    HDIB sides[2] = {DecodePart(data, file.parts[kDasLeftSource]), DecodePart(data, file.parts[kDasRightSource])};
    if (!sides[0] || !sides[1]) return false;
    // Example: 640x480 and 600x500 both become 640x500.
    const int w = std::max(DibWidth(sides[0]), DibWidth(sides[1]));
    const int h = std::max(DibHeight(sides[0]), DibHeight(sides[1]));
    for (HDIB& side : sides) {
        if (DibWidth(side) == w && DibHeight(side) == h) continue;
        HDIB placed = ImageCropRect(side, 0, 0, w, h);  // top-left, the rest black
        if (!placed) return false;
        side = std::move(placed);
    }
    left = std::move(sides[0]);
    right = std::move(sides[1]);
    if (info) *info = std::move(file);
    return true;
}

// The pair is joined into one image; `info` is filled only when joining succeeds.
HDIB DasLoad(const std::string& path, DasFile* info) {
    HDIB left, right;
    DasFile file;
    if (!DasLoadPair(path, left, right, &file)) return {};
    HDIB joined = ImageJoinSideBySide(left, right);
    if (joined && info) *info = std::move(file);
    return joined;
}

// A left file whose name ends in "ios", in any case, is read as an older container. Both of its
// sources get the times of that container file and names built from its file name plus _L.JPG or
// _R.JPG.
bool DasWrite(const std::string& path, const std::string& leftFile, const std::string& rightFile, int32_t alignX,
              int32_t alignY) {
    WriteInput inputs[2];
    if (EndsWithIgnoreCase(leftFile, "ios")) {
        // An older container: its own two source files are what goes into the new file.
        std::vector<uint8_t> bytes;
        DasFile old;
        if (!LoadDas(leftFile, 4, bytes, old)) return false;
        const std::string base = FileName(leftFile);
        const char* suffixes[2] = {"_L.JPG", "_R.JPG"};
        for (int i = 0; i < 2; ++i) {
            inputs[i].bytes = PartBytes(bytes, old.parts[kDasLeftSource + size_t(i)]);
            inputs[i].source.name = base + suffixes[i];
            FileTimes(leftFile, inputs[i].source);
        }
    } else {
        const std::string* files[2] = {&leftFile, &rightFile};
        for (int i = 0; i < 2; ++i) {
            FileTimes(*files[i], inputs[i].source);  // before reading, which moves the access time
            if (!ReadWholeFile(*files[i], inputs[i].bytes)) return false;
            inputs[i].source.name = FileName(*files[i]);
        }
    }
    return WriteInputs(path, inputs, alignX, alignY);
}

// The frame bytes are embedded as given. The date is taken as whole seconds since 1970, and all
// three times get the same value.
bool DasWriteFrames(const std::string& path, const DasFrame& left, const DasFrame& right, int32_t alignX,
                    int32_t alignY) {
    WriteInput inputs[2];
    const DasFrame* frames[2] = {&left, &right};
    for (int i = 0; i < 2; ++i) {
        inputs[i].bytes = frames[i]->bytes;
        inputs[i].source.name = frames[i]->name;
        const uint64_t when = DasFileTime(frames[i]->date, 0);
        inputs[i].source.created = inputs[i].source.accessed = inputs[i].source.written = when;
    }
    return WriteInputs(path, inputs, alignX, alignY);
}

namespace {

// Both inputs are prepared before anything is assembled, so a bad source on either side writes
// nothing.
bool WriteInputs(const std::string& path, WriteInput (&inputs)[2], int32_t alignX, int32_t alignY) {
    for (WriteInput& in : inputs)
        if (!PrepareInput(in)) return false;

    DasFile header;
    header.alignX = alignX;
    header.alignY = alignY;
    header.left = inputs[0].source;
    header.right = inputs[1].source;
    const std::vector<uint8_t> out =
        DasAssemble(header, inputs[0].thumbnail, inputs[1].thumbnail, inputs[0].bytes, inputs[1].bytes);
    return !out.empty() && WriteWholeFile(path, out.data(), out.size());
}

}  // namespace

// In Paths mode, leftOut and rightOut are the target files themselves. Otherwise they are folders,
// each file is named from the header, and its access and write times are restored after writing.
bool DasRestore(const std::string& path, const std::string& leftOut, const std::string& rightOut, DasRestoreMode mode,
                const DasAsk& ask) {
    std::vector<uint8_t> bytes;
    DasFile file;
    if (!LoadDas(path, 4, bytes, file)) return false;
    const DasSource* sources[2] = {&file.left, &file.right};
    const DasPart* parts[2] = {&file.parts[kDasLeftSource], &file.parts[kDasRightSource]};
    std::string targets[2];
    for (int i = 0; i < 2; ++i) {
        if (mode == DasRestoreMode::Paths) {
            targets[i] = i == 0 ? leftOut : rightOut;
            continue;
        }
        // The names come from the file and may come from anyone: only a plain name is used, and the
        // file always lands in the chosen folder.
        std::string name = DasPlainName(sources[i]->name);
        const uint8_t* p = bytes.data() + parts[i]->offset;
        // The fallback extension follows the part's first bytes: "BM" gives .bmp, and anything
        // else .jpg.
        const std::string fallback = std::string(i == 0 ? "restored_L" : "restored_R") +
                                     (parts[i]->length >= 2 && p[0] == 'B' && p[1] == 'M' ? ".bmp" : ".jpg");
        targets[i] = JoinFolder(i == 0 ? leftOut : rightOut, name.empty() ? fallback : name);
        // Two equal stored names in one folder would overwrite each other, so the right side falls
        // back to restored_R.
        if (i == 1 && targets[1] == targets[0]) targets[1] = JoinFolder(rightOut, fallback);
    }
    // Every question comes before anything is written, so that Cancel leaves no half-restored pair.
    for (const std::string& target : targets) {
        struct stat st {};
        // lstat, so a symbolic link at the target counts as existing and is asked about.
        if (lstat(target.c_str(), &st) != 0) continue;
        if (!ask || !ask(target, LoadResString(kTextReplaceFile))) return false;
    }
    for (int i = 0; i < 2; ++i) {
        // A failure on the right side leaves the left file already written.
        if (!WriteWholeFile(targets[i], bytes.data() + parts[i]->offset, size_t(parts[i]->length))) return false;
        if (mode == DasRestoreMode::Folders) RestoreTimes(targets[i], *sources[i]);
    }
    return true;
}

bool DasWriteAlignment(const std::string& path, int32_t alignX, int32_t alignY) {
    const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return false;
    // A file marked read-only stays as it is, even for the superuser.
    struct stat st {};
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0222) != 0;
    // Non-blocking, so a file another process has locked fails at once instead of waiting.
    ok = ok && flock(fd, LOCK_EX | LOCK_NB) == 0;
    // Only a whole DAS file is patched: a file that merely starts with "DA" is left alone.
    std::vector<uint8_t> bytes;
    DasFile file;
    // Reads the file again by path, with the lock held, and checks for all four parts.
    ok = ok && LoadDas(path, 4, bytes, file);
    if (ok) {
        uint8_t patch[8];
        WriteLE32(patch, uint32_t(alignX));
        WriteLE32(patch + 4, uint32_t(alignY));
        // Only the 8 alignment bytes change; the rest of the file is not rewritten.
        ok = pwrite(fd, patch, sizeof patch, off_t(kAlignXAt)) == ssize_t(sizeof patch);
        // EINVAL from fsync is tolerated, since some files cannot be synced.
        ok = ok && (fsync(fd) == 0 || errno == EINVAL);
    }
    close(fd);
    return ok;
}

}  // namespace orv
