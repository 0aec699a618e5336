// The one walker over the marker segments of a JPEG file. Everything that looks into JPEG files
// without decoding them (EXIF, comments, thumbnails, frame sizes, and later the segment rewriter
// and the MPO reader) goes through it, so every length is checked in one place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace orv {

// Marker codes (the byte after 0xFF) that the program looks for.
enum : uint8_t {
    kJpegSof0 = 0xC0,
    kJpegDht = 0xC4,
    kJpegRst0 = 0xD0,
    kJpegRst7 = 0xD7,
    kJpegSoi = 0xD8,
    kJpegEoi = 0xD9,
    kJpegSos = 0xDA,
    kJpegApp0 = 0xE0,
    kJpegApp1 = 0xE1,
    kJpegApp14 = 0xEE,
    kJpegCom = 0xFE,
};

// One marker and its payload. Offsets count from the first byte of the data walked.
struct JpegSegment {
    uint8_t marker = 0;
    uint64_t offset = 0;      // the 0xFF that introduces the marker (after any fill bytes)
    uint64_t dataOffset = 0;  // first payload byte, past the two length bytes
    uint64_t dataLength = 0;  // payload bytes (the length field less 2); 0 for markers without a length
    uint64_t scanEnd = 0;     // SOS only, when walked to the end: where its entropy-coded data stops
};

enum class JpegWalkStop {
    AtFirstScan,  // stop after the first SOS header: all the file's header segments are then known
    AtEndOfImage  // go through the scans to the first EOI
};

enum class JpegWalkEnd {
    NotJpeg,     // no SOI at the start
    EndOfImage,  // EOI reached
    StartOfScan, // stopped at the first SOS as asked
    Truncated,   // the data ends inside a segment or a scan
    Damaged      // something that is not a marker where one must be, or a length below 2
};

struct JpegSegmentList {
    std::vector<JpegSegment> segments;  // in file order, starting with SOI
    JpegWalkEnd end = JpegWalkEnd::NotJpeg;
    uint64_t endOffset = 0;  // first byte not walked (past EOI, past the SOS header, or where the walk stopped)
};

// Walks the segments of the JPEG image that starts at `data`. Never reads outside [data, data + size);
// at damage it stops and keeps what it found before. Fill bytes (0xFF runs) before a marker are
// skipped. Markers without a length: SOI, EOI, TEM and RST0..7 (outside a scan). Inside a scan,
// stuffed zero bytes and RSTn markers belong to the scan data.
JpegSegmentList JpegWalkSegments(const uint8_t* data, size_t size, JpegWalkStop stop);

// SOF0..SOF15, except DHT (C4), JPG (C8) and DAC (CC), which share the range.
bool JpegIsStartOfFrame(uint8_t marker);

// The first segment with this marker whose payload begins with `signature` (which may contain zero
// bytes; pass its length), or null.
const JpegSegment* JpegFindSegment(const JpegSegmentList& list, const uint8_t* data, uint8_t marker,
                                   const void* signature = nullptr, size_t signatureLength = 0);

// What the first SOF segment says about the frame.
struct JpegFrame {
    uint8_t marker = 0;  // C0 baseline, C1 extended, C2 progressive, ...
    int precision = 0;   // bits per sample
    int width = 0;
    int height = 0;
    int components = 0;
};
std::optional<JpegFrame> JpegReadFrame(const JpegSegmentList& list, const uint8_t* data);

}  // namespace orv
