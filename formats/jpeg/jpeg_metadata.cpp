#include "formats/jpeg/jpeg_metadata.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "formats/stereo_files/das.h"
#include "formats/jpeg/jpeg_segments.h"
#include "formats/stereo_files/mpo.h"
#include "formats/jpeg/xmp_packet.h"
#include "base/file_bytes.h"

namespace orv {

namespace {

using Bytes = std::vector<uint8_t>;

enum : uint8_t { kMarkerApp2 = 0xE2, kMarkerApp13 = 0xED };

// Signatures with their terminating zero.
constexpr char kIccSignature[] = "ICC_PROFILE";
constexpr char kXmpSignature[] = "http://ns.adobe.com/xap/1.0/";
constexpr char kPhotoshopSignature[] = "Photoshop 3.0";
constexpr size_t kMaxPayload = 65535 - 2;
constexpr size_t kIccChunkHead = sizeof kIccSignature + 2;  // the signature, the chunk's number, the count
constexpr size_t kIccHeaderBytes = 128;
constexpr uint16_t kIptcResource = 0x0404, kIptcDigestResource = 0x0425;

// A source's segments lie among its first bytes; ICC profiles in front of them can be large, so the
// head read is generous, as for EXIF.
constexpr size_t kHeadBytes = size_t(4) << 20;

uint32_t BE32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

bool HasSignature(const uint8_t* jpeg, const JpegSegment& s, uint8_t marker, const char* signature, size_t length) {
    return s.marker == marker && s.dataLength >= length && std::memcmp(jpeg + s.dataOffset, signature, length) == 0;
}

void AppendWhole(Bytes& out, const uint8_t* jpeg, const JpegSegment& s) {
    out.insert(out.end(), jpeg + s.offset, jpeg + s.dataOffset + s.dataLength);
}

void AppendSegment(Bytes& out, uint8_t marker, std::string_view head, const uint8_t* body, size_t bodySize) {
    const size_t length = 2 + head.size() + bodySize;
    out.push_back(0xFF);
    out.push_back(marker);
    out.push_back(uint8_t(length >> 8));
    out.push_back(uint8_t(length));
    out.insert(out.end(), head.begin(), head.end());
    out.insert(out.end(), body, body + bodySize);
}

// Whether the colour space the profile's header names ("RGB ", "GRAY", "CMYK", ...) is the new
// picture's; any is, for the same image.
bool IccFits(const uint8_t* header, std::optional<JpegKind> kind) {
    if (!kind) return true;
    static constexpr uint8_t kRgb[4] = {'R', 'G', 'B', ' '}, kGray[4] = {'G', 'R', 'A', 'Y'};
    return std::memcmp(header + 16, *kind == JpegKind::Grey ? kGray : kRgb, 4) == 0;
}

// The chunks of one whole profile, in the order of their numbers; nothing when a chunk is missing or
// twice there, the counts differ, or the header says more than the chunks hold.
void AppendIcc(Bytes& out, const uint8_t* jpeg, const JpegSegmentList& list, std::optional<JpegKind> kind) {
    std::vector<const JpegSegment*> chunks;
    for (const JpegSegment& s : list.segments)
        if (HasSignature(jpeg, s, kMarkerApp2, kIccSignature, sizeof kIccSignature) && s.dataLength >= kIccChunkHead)
            chunks.push_back(&s);
    if (chunks.empty()) return;
    const auto number = [&](const JpegSegment* s) { return jpeg[s->dataOffset + sizeof kIccSignature]; };
    const auto count = [&](const JpegSegment* s) { return jpeg[s->dataOffset + sizeof kIccSignature + 1]; };
    std::sort(chunks.begin(), chunks.end(), [&](auto a, auto b) { return number(a) < number(b); });
    uint8_t header[kIccHeaderBytes];
    size_t total = 0;
    for (size_t i = 0; i < chunks.size(); ++i) {
        if (number(chunks[i]) != i + 1 || count(chunks[i]) != chunks.size()) return;
        const uint8_t* data = jpeg + chunks[i]->dataOffset + kIccChunkHead;
        const size_t bytes = size_t(chunks[i]->dataLength) - kIccChunkHead;
        if (total < kIccHeaderBytes) std::memcpy(header + total, data, std::min(bytes, kIccHeaderBytes - total));
        total += bytes;
    }
    static constexpr uint8_t kProfileSignature[4] = {'a', 'c', 's', 'p'};
    if (total < kIccHeaderBytes || BE32(header) < kIccHeaderBytes || BE32(header) > total ||
        std::memcmp(header + 36, kProfileSignature, 4) != 0 || !IccFits(header, kind))
        return;
    for (const JpegSegment* s : chunks) AppendWhole(out, jpeg, *s);
}

void AppendXmp(Bytes& out, const uint8_t* jpeg, const JpegSegmentList& list, XmpTarget target) {
    for (const JpegSegment& s : list.segments) {
        if (!HasSignature(jpeg, s, kJpegApp1, kXmpSignature, sizeof kXmpSignature)) continue;
        const char* packet = reinterpret_cast<const char*>(jpeg + s.dataOffset + sizeof kXmpSignature);
        const std::string kept =
            XmpCarriedPacket(std::string_view(packet, size_t(s.dataLength) - sizeof kXmpSignature), target);
        if (!kept.empty())
            AppendSegment(out, kJpegApp1, std::string_view(kXmpSignature, sizeof kXmpSignature),
                          reinterpret_cast<const uint8_t*>(kept.data()), kept.size());
        return;  // readers take the first packet only
    }
}

// Photoshop's image resources: "8BIM", a 2-byte number, a name (a length byte and the text, padded to
// an even size), a 4-byte size and the data, padded to an even size. Large ones continue in the next
// APP13 segment, so the segments are joined first. The resources before any damage are read.
void AppendIptc(Bytes& out, const uint8_t* jpeg, const JpegSegmentList& list) {
    Bytes stream;
    for (const JpegSegment& s : list.segments)
        if (HasSignature(jpeg, s, kMarkerApp13, kPhotoshopSignature, sizeof kPhotoshopSignature))
            stream.insert(stream.end(), jpeg + s.dataOffset + sizeof kPhotoshopSignature,
                          jpeg + s.dataOffset + s.dataLength);
    Bytes kept;
    bool iptc = false;
    size_t at = 0;
    while (stream.size() - at >= 12) {
        const uint8_t* r = stream.data() + at;
        const size_t left = stream.size() - at;
        const uint16_t id = uint16_t(r[4] << 8 | r[5]);
        const size_t name = (size_t(r[6]) + 2) & ~size_t(1);
        if (std::memcmp(r, "8BIM", 4) != 0 || left < 6 + name + 4) break;
        const size_t head = 6 + name + 4;
        const size_t bytes = BE32(r + 6 + name);
        if (bytes > left - head) break;
        if (id == kIptcResource || id == kIptcDigestResource) {
            kept.insert(kept.end(), r, r + head + bytes);
            if (bytes & 1) kept.push_back(0);
            iptc = iptc || id == kIptcResource;
        }
        at += std::min(left, head + bytes + (bytes & 1));
    }
    if (!iptc) return;
    constexpr size_t kPerSegment = kMaxPayload - sizeof kPhotoshopSignature;
    for (size_t from = 0; from < kept.size(); from += kPerSegment)
        AppendSegment(out, kMarkerApp13, std::string_view(kPhotoshopSignature, sizeof kPhotoshopSignature),
                      kept.data() + from, std::min(kPerSegment, kept.size() - from));
}

// `kind` for a new picture, nothing for the same image.
Bytes Carried(const uint8_t* jpeg, size_t size, std::optional<JpegKind> kind) {
    const JpegSegmentList list = JpegWalkSegments(jpeg, size, JpegWalkStop::AtFirstScan);
    Bytes out;
    if (list.end == JpegWalkEnd::NotJpeg) return out;
    AppendIcc(out, jpeg, list, kind);
    AppendXmp(out, jpeg, list, kind ? XmpTarget::NewPicture : XmpTarget::SameImage);
    AppendIptc(out, jpeg, list);
    return out;
}

}  // namespace

std::vector<uint8_t> JpegCarriedSegments(const uint8_t* jpeg, size_t size, JpegKind kind) {
    return Carried(jpeg, size, kind);
}

std::vector<uint8_t> JpegSameImageSegments(const uint8_t* jpeg, size_t size) {
    return Carried(jpeg, size, std::nullopt);
}

std::vector<uint8_t> JpegCarriedSegments(const std::string& source, bool takeRight, JpegKind kind) {
    if (source.empty()) return {};
    if (!takeRight) {
        // The first image of a multi-picture file starts the file: its head is enough.
        const Bytes head = ReadFileHead(source, kHeadBytes);
        if (head.size() >= 2 && head[0] == 0xFF && head[1] == kJpegSoi)
            return JpegCarriedSegments(head.data(), head.size(), kind);
    }
    Bytes bytes;
    if (!ReadWholeFile(source, bytes)) return {};
    const std::optional<JpegSpan> image = SourceJpegImage(bytes.data(), bytes.size(), takeRight);
    if (!image) return {};
    return JpegCarriedSegments(bytes.data() + image->offset, image->size, kind);
}

std::optional<JpegSpan> SourceJpegImage(const uint8_t* data, size_t size, bool takeRight) {
    JpegSpan span{0, size};
    if (const std::optional<MpoFrames> frames = MpoFindFrames(data, size)) {
        span = takeRight ? JpegSpan{size_t(frames->secondOffset), size_t(frames->secondSize)}
                         : JpegSpan{0, size_t(frames->firstSize)};
    } else if (const std::optional<DasFile> das = DasParse(data, size)) {
        const size_t index = takeRight ? kDasRightSource : kDasLeftSource;
        if (das->parts.size() <= index) return std::nullopt;
        span = {size_t(das->parts[index].offset), size_t(das->parts[index].length)};
    }
    if (span.offset > size || span.size > size - span.offset || span.size < 2 || data[span.offset] != 0xFF ||
        data[span.offset + 1] != kJpegSoi)
        return std::nullopt;
    return span;
}

}  // namespace orv
