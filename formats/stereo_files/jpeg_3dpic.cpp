#include "formats/stereo_files/jpeg_3dpic.h"

#include <cstring>
#include <optional>

#include "formats/jpeg/jpeg_segments.h"
#include "base/atomic_file.h"
#include "base/file_bytes.h"

namespace orv {

namespace {

constexpr uint8_t kHead[k3DPicHeadBytes] = {
    0xFF, 0xD8,                                                  // start of image
    0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0x00, 0x01, 0x00,  // JFIF 1.00,
    0x01, 0x00, 0x96, 0x00, 0x96, 0x00, 0x00,                      // dots per inch, 150 x 150, no thumbnail
    0xFF, 0xE5, 0x00, 0x08, '3', 'D', 'p', 'i', 'c', 0x00,        // APP5 "3Dpic"
    0xFF, 0xFE, 0x00, 0x0B, 'c', 'o', 'p', 'y', '=', '"', 'N', 'O', '"',  // comment copy="NO"
};

constexpr uint8_t kJfif[5] = {'J', 'F', 'I', 'F', 0};
constexpr uint8_t kAdobe[5] = {'A', 'd', 'o', 'b', 'e'};

// Three components stored as RGB (an Adobe segment with transform 0). The head's JFIF segment tells
// every reader the components are YCbCr, so such a picture would come out in false colours.
bool StoredAsRgb(const JpegSegmentList& list, const uint8_t* data) {
    const std::optional<JpegFrame> frame = JpegReadFrame(list, data);
    const JpegSegment* adobe = JpegFindSegment(list, data, kJpegApp14, kAdobe, sizeof kAdobe);
    return frame && frame->components == 3 && adobe && adobe->dataLength >= 12 && data[adobe->dataOffset + 11] == 0;
}

}  // namespace

const uint8_t* Jpeg3DPicHead() { return kHead; }

std::vector<uint8_t> Jpeg3DPicBytes(const uint8_t* source, size_t size) {
    // The head brings its own JFIF segment; a second one from the source would follow the APP5 and
    // comment, where readers do not look for it, so each is dropped whole, whatever its length. Any
    // other segment is kept as it is.
    const JpegSegmentList list = JpegWalkSegments(source, size, JpegWalkStop::AtFirstScan);
    if (list.end != JpegWalkEnd::StartOfScan || StoredAsRgb(list, source)) return {};
    std::vector<uint8_t> out(kHead, kHead + k3DPicHeadBytes);
    out.reserve(size + k3DPicHeadBytes);
    for (size_t i = 1; i < list.segments.size(); ++i) {
        const JpegSegment& s = list.segments[i];
        if (s.marker == kJpegSos) {
            out.insert(out.end(), source + s.offset, source + size);  // the scans and what follows, as they are
            return out;
        }
        const bool jfif = s.marker == kJpegApp0 && s.dataLength >= sizeof kJfif &&
                          std::memcmp(source + s.dataOffset, kJfif, sizeof kJfif) == 0;
        if (!jfif) out.insert(out.end(), source + s.offset, source + s.dataOffset + s.dataLength);
    }
    return {};
}

bool Jpeg3DPicWrite(const std::string& path, const std::string& source) {
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(source, bytes)) return false;
    const std::vector<uint8_t> out = Jpeg3DPicBytes(bytes.data(), bytes.size());
    if (out.empty()) return false;
    AtomicFile file;
    return file.Open(path, 0644) && file.Write(out.data(), out.size()) && file.Commit();
}

}  // namespace orv
