// The metadata carried into new JPEGs, on arbitrary bytes: the ICC, XMP and IPTC segments taken from
// the bytes as a JPEG image, for each kind of new picture and for the same image; the source image
// chosen in them as a multi-picture file or a DAS container; and the XMP packet scan on the bytes as a
// packet. Nothing may be read outside the data; what comes out must be whole segments of the three
// kinds, and a packet that comes out must scan again to itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/jpeg/jpeg_metadata.h"
#include "formats/jpeg/xmp_packet.h"

namespace {

constexpr char kXmpSignature[] = "http://ns.adobe.com/xap/1.0/";

void CheckPacket(std::string_view packet, orv::XmpTarget target) {
    const std::string kept = orv::XmpCarriedPacket(packet, target);
    if (!kept.empty() && orv::XmpCarriedPacket(kept, target) != kept) std::abort();
}

void CheckSegments(const std::vector<uint8_t>& bytes, orv::XmpTarget target) {
    size_t at = 0;
    while (at < bytes.size()) {
        if (bytes.size() - at < 4 || bytes[at] != 0xFF) std::abort();
        const uint8_t marker = bytes[at + 1];
        if (marker != 0xE1 && marker != 0xE2 && marker != 0xED) std::abort();
        const size_t length = size_t(bytes[at + 2]) << 8 | bytes[at + 3];
        if (length < 2 || length > bytes.size() - at - 2) std::abort();
        const size_t payload = length - 2;
        if (marker == 0xE1) {
            if (payload <= sizeof kXmpSignature ||
                std::memcmp(bytes.data() + at + 4, kXmpSignature, sizeof kXmpSignature) != 0)
                std::abort();
            const char* packet = reinterpret_cast<const char*>(bytes.data() + at + 4 + sizeof kXmpSignature);
            const std::string_view text(packet, payload - sizeof kXmpSignature);
            if (orv::XmpCarriedPacket(text, target) != text) std::abort();
        }
        at += 2 + length;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (orv::JpegKind kind : {orv::JpegKind::Grey, orv::JpegKind::Colour, orv::JpegKind::AnaglyphColour})
        CheckSegments(orv::JpegCarriedSegments(data, size, kind), orv::XmpTarget::NewPicture);
    CheckSegments(orv::JpegSameImageSegments(data, size), orv::XmpTarget::SameImage);
    for (bool right : {false, true}) {
        if (const std::optional<orv::JpegSpan> image = orv::SourceJpegImage(data, size, right)) {
            if (image->offset > size || image->size > size - image->offset) std::abort();
            orv::JpegCarriedSegments(data + image->offset, image->size);
        }
    }
    const std::string_view packet(reinterpret_cast<const char*>(data), size);
    CheckPacket(packet, orv::XmpTarget::NewPicture);
    CheckPacket(packet, orv::XmpTarget::SameImage);
    return 0;
}
