/*
 * Reads and builds the APP3 "_JPSJPS_" segment: the signature, a big-endian descriptor length,
 * then the four descriptor bytes, which the reader maps onto JpsHeader fields and the builder
 * writes back from them.
 */
#include "formats/stereo_files/jps.h"

#include "formats/jpeg/jpeg_segments.h"

namespace orv {

namespace {

constexpr uint8_t kMarkerApp3 = 0xE3;
constexpr char kJpsSignature[8] = {'_', 'J', 'P', 'S', 'J', 'P', 'S', '_'};
// The descriptor's bytes, after its two-byte length: separation, flags, layout, type.
constexpr uint8_t kFlagHalfHeight = 0x01, kFlagHalfWidth = 0x02, kFlagLeftFirst = 0x04;
constexpr size_t kDescriptorBytes = 4;

}  // namespace

std::optional<JpsHeader> JpsReadHeader(const uint8_t* jpeg, size_t size) {
    if (!jpeg) return std::nullopt;
    const JpegSegmentList list = JpegWalkSegments(jpeg, size, JpegWalkStop::AtFirstScan);
    const JpegSegment* s = JpegFindSegment(list, jpeg, kMarkerApp3, kJpsSignature, sizeof kJpsSignature);
    // Needs the 8-byte signature, the 2-byte descriptor length and all four descriptor bytes
    // inside the segment's data (14 bytes in all) before any of them is read.
    if (!s || s->dataLength < sizeof kJpsSignature + 2 + kDescriptorBytes) return std::nullopt;
    const uint8_t* d = jpeg + s->dataOffset + sizeof kJpsSignature;
    // The descriptor length is big-endian; a value above 4 is accepted and only the first four
    // bytes are used.
    const size_t declared = size_t(d[0]) << 8 | d[1];
    if (declared < kDescriptorBytes) return std::nullopt;
    d += 2;
    JpsHeader h;
    h.separation = d[0];
    h.halfHeight = (d[1] & kFlagHalfHeight) != 0;
    h.halfWidth = (d[1] & kFlagHalfWidth) != 0;
    h.leftFirst = (d[1] & kFlagLeftFirst) != 0;
    h.layout = d[2];
    // Only type 1 counts as stereo; any other value leaves `layout` to be read as a MonoView.
    h.stereo = d[3] == 1;
    return h;
}

std::vector<uint8_t> JpsHeaderSegment(const JpsHeader& h) {
    const uint8_t flags = uint8_t((h.halfHeight ? kFlagHalfHeight : 0) | (h.halfWidth ? kFlagHalfWidth : 0) |
                                  (h.leftFirst ? kFlagLeftFirst : 0));
    std::vector<uint8_t> segment = {0xFF, kMarkerApp3, 0, 0};
    segment.insert(segment.end(), kJpsSignature, kJpsSignature + sizeof kJpsSignature);
    segment.insert(segment.end(), {0, uint8_t(kDescriptorBytes), h.separation, flags, h.layout, uint8_t(h.stereo)});
    segment.insert(segment.end(), {0, 0});  // no comment
    // The JPEG length field counts itself but not the marker: 20 bytes in all (4 head, 8
    // signature, 6 descriptor, 2 comment length) give 18.
    const size_t length = segment.size() - 2;
    segment[2] = uint8_t(length >> 8);
    segment[3] = uint8_t(length);
    return segment;
}

}  // namespace orv
