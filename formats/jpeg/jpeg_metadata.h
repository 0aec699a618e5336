// The metadata segments, besides EXIF, that a JPEG made from a JPEG source takes from it: the ICC
// profile, the XMP packet and the IPTC record. Each comes as complete segments (marker, length,
// payload) one after the other, so that they go into the new file as they are: after its EXIF
// segment, through the metadata argument of JpegSave and JpegSaveToSize:
//
//     std::vector<uint8_t> metadata = ExifSegmentFor(prompt, caption, image, source, settings, takeRight, when);
//     const std::vector<uint8_t> carried = JpegCarriedSegments(source, takeRight, kind);
//     metadata.insert(metadata.end(), carried.begin(), carried.end());
//     JpegSave(prompt, path, image, kind, quality, settings, &metadata);
//
// Damaged segments are left out, never passed on: the result is always whole segments that readers
// accept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "formats/jpeg/jpeg_save.h"

namespace orv {

// For a new picture of `kind` made from the JPEG image in `jpeg` (of which only the segments before
// the first scan are read), in this order:
// - the ICC profile: its APP2 "ICC_PROFILE" chunks, in the order of their numbers, as they are; only
//   a whole profile (every chunk from 1 to the count, once, the header's size within what they hold)
//   whose colour space is the new picture's (RGB for colour and anaglyph pictures, grey for grey ones);
// - the XMP packet: the APP1 "http://ns.adobe.com/xap/1.0/" segment, less what describes data the new
//   file does not hold (XmpCarriedPacket, xmp_packet.h, for a new picture); none when nothing is left
//   or the packet is not well-formed XML. The extended packet's segments are never carried;
// - the IPTC record: the Photoshop APP13 "Photoshop 3.0" segments, joined as readers join them, with
//   only the IPTC data (resource 0x0404) and its digest (0x0425); the other resources (Photoshop's
//   thumbnail, resolution, copies of EXIF and XMP) describe the source's picture and stay behind.
// Empty when the bytes are not a JPEG image or hold none of these.
std::vector<uint8_t> JpegCarriedSegments(const uint8_t* jpeg, size_t size, JpegKind kind = JpegKind::Colour);

// The same from a source file, which is only read. Like ExifSourceSegment, `takeRight` takes the second
// image of a multi-picture file or the right image of a DAS container (the file itself for any other
// JPEG); without it, the first image or the left one. Empty without a source, for a source that is no
// JPEG, and when the file cannot be read.
std::vector<uint8_t> JpegCarriedSegments(const std::string& source, bool takeRight, JpegKind kind = JpegKind::Colour);

// For a JPEG whose coded image stays as it is and only its segments are rewritten (a frame compacted
// for a multi-picture file): the same segments, but the ICC profile whatever its colour space, and the
// XMP packet keeping its panorama description (XmpCarriedPacket for the same image).
std::vector<uint8_t> JpegSameImageSegments(const uint8_t* jpeg, size_t size);

// Where the JPEG image that a picture takes its metadata from lies in a source file's bytes: the first
// or second image of a multi-picture file, the left or right source image of a DAS container, or the
// whole file. Nothing when that image does not start as a JPEG does.
struct JpegSpan {
    size_t offset = 0;
    size_t size = 0;
};
std::optional<JpegSpan> SourceJpegImage(const uint8_t* data, size_t size, bool takeRight);

}  // namespace orv
