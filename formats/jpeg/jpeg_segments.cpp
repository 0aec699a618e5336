/*
 * Walks the marker segments of an in-memory JPEG and reads facts from the list it builds.
 * JpegWalkSegments starts at the SOI and records each marker with its payload offsets. At an SOS
 * it either stops (AtFirstScan) or calls FindScanEnd to step over the entropy-coded data to the
 * next real marker. JpegFindSegment and JpegReadFrame then search that list, reading payloads from
 * the buffer passed with it, which must be the one that was walked.
 */
#include "formats/jpeg/jpeg_segments.h"

#include <cstring>

namespace orv {

namespace {

// The caller guarantees that two bytes are readable at p.
inline uint16_t ReadBE16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }

// These markers have no length field, so the walker records them with a zero payload and moves on
// past the marker byte.
bool IsStandalone(uint8_t marker) {
    return marker == 0x01 || (marker >= kJpegRst0 && marker <= kJpegRst7) || marker == kJpegSoi || marker == kJpegEoi;
}

// From the first byte of entropy-coded data, the offset of the 0xFF (first of a fill run) that starts
// the next real marker, or `size` when the data ends first.
uint64_t FindScanEnd(const uint8_t* data, uint64_t pos, uint64_t size) {
    while (pos < size) {
        const void* hit = std::memchr(data + pos, 0xFF, size_t(size - pos));
        if (!hit) return size;
        const uint64_t ff = uint64_t(static_cast<const uint8_t*>(hit) - data);
        // Skips a run of fill bytes. In FF 00 … FF D3 … FF FF D9, the stuffed zero and the restart
        // are passed over, and the offset of the first FF before D9 is returned.
        uint64_t next = ff + 1;
        while (next < size && data[next] == 0xFF) ++next;
        if (next >= size) return size;
        const uint8_t m = data[next];
        if (m == 0x00 || (m >= kJpegRst0 && m <= kJpegRst7)) {
            pos = next + 1;  // a stuffed byte or a restart marker: still scan data
            continue;
        }
        return ff;
    }
    return size;
}

}  // namespace

JpegSegmentList JpegWalkSegments(const uint8_t* data, size_t size, JpegWalkStop stop) {
    JpegSegmentList list;
    const uint64_t n = size;
    // Without an SOI the list stays empty, and its end keeps the default NotJpeg.
    if (!data || n < 2 || data[0] != 0xFF || data[1] != kJpegSoi) return list;
    list.segments.push_back({kJpegSoi, 0, 2, 0, 0});
    uint64_t pos = 2;
    // Records how and where the walk stopped, and returns every segment found so far.
    const auto finish = [&](JpegWalkEnd end, uint64_t at) {
        list.end = end;
        list.endOffset = at;
        return list;
    };
    for (;;) {
        if (pos >= n) return finish(JpegWalkEnd::Truncated, n);
        // After a segment or a scan the next byte must be 0xFF; anything else is damage at that
        // offset.
        if (data[pos] != 0xFF) return finish(JpegWalkEnd::Damaged, pos);
        while (pos < n && data[pos] == 0xFF) ++pos;
        if (pos >= n) return finish(JpegWalkEnd::Truncated, n);
        // The last 0xFF of a fill run, which is what JpegSegment::offset records.
        const uint64_t markerAt = pos - 1;
        const uint8_t marker = data[pos++];
        if (marker == 0x00) return finish(JpegWalkEnd::Damaged, markerAt);
        if (IsStandalone(marker)) {
            list.segments.push_back({marker, markerAt, pos, 0, 0});
            if (marker == kJpegEoi) return finish(JpegWalkEnd::EndOfImage, pos);
            continue;
        }
        if (n - pos < 2) return finish(JpegWalkEnd::Truncated, n);
        const uint64_t length = ReadBE16(data + pos);
        // The length counts its own two bytes. A length of 0x0010 gives a 14-byte payload at pos +
        // 2 and moves pos on by 16.
        if (length < 2) return finish(JpegWalkEnd::Damaged, markerAt);
        if (length > n - pos) return finish(JpegWalkEnd::Truncated, markerAt);
        list.segments.push_back({marker, markerAt, pos + 2, length - 2, 0});
        pos += length;
        // Only an SOS is followed by entropy-coded data; other segments are followed directly by
        // the next marker.
        if (marker != kJpegSos) continue;
        if (stop == JpegWalkStop::AtFirstScan) return finish(JpegWalkEnd::StartOfScan, pos);
        const uint64_t scanEnd = FindScanEnd(data, pos, n);
        // The scan end is stored on the SOS just pushed. If no marker follows the scan, the data
        // is cut short.
        list.segments.back().scanEnd = scanEnd;
        if (scanEnd >= n) return finish(JpegWalkEnd::Truncated, n);
        pos = scanEnd;
    }
}

bool JpegIsStartOfFrame(uint8_t marker) {
    return marker >= 0xC0 && marker <= 0xCF && marker != kJpegDht && marker != 0xC8 && marker != 0xCC;
}

const JpegSegment* JpegFindSegment(const JpegSegmentList& list, const uint8_t* data, uint8_t marker,
                                   const void* signature, size_t signatureLength) {
    for (const JpegSegment& s : list.segments) {
        // The length check keeps memcmp inside the payload. An empty signature matches the first
        // segment with the marker.
        if (s.marker != marker || s.dataLength < signatureLength) continue;
        if (signatureLength == 0 || std::memcmp(data + s.dataOffset, signature, signatureLength) == 0) return &s;
    }
    return nullptr;
}

std::optional<JpegFrame> JpegReadFrame(const JpegSegmentList& list, const uint8_t* data) {
    for (const JpegSegment& s : list.segments) {
        // Only the first frame header counts. If it is shorter than its six fixed bytes, the
        // result is nullopt, even when a later one exists.
        if (!JpegIsStartOfFrame(s.marker)) continue;
        if (s.dataLength < 6) return std::nullopt;
        const uint8_t* p = data + s.dataOffset;
        JpegFrame f;
        f.marker = s.marker;
        // Layout: one precision byte, a big-endian height, a big-endian width, then the component
        // count.
        f.precision = p[0];
        f.height = ReadBE16(p + 1);
        f.width = ReadBE16(p + 3);
        f.components = p[5];
        return f;
    }
    return std::nullopt;
}

}  // namespace orv
