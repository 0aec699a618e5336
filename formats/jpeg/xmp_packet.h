// What a new JPEG keeps of its source's XMP packet: the packet text as it stands, less the properties
// that describe data the new file does not hold. The packet is only scanned, never rebuilt, so what is
// kept stays byte for byte.
#pragma once

#include <string>
#include <string_view>

namespace orv {

// What takes the packet.
enum class XmpTarget {
    NewPicture,  // pixels made from the source's: resized, aligned, cropped, composed into a stereo picture
    SameImage,   // the source's own coded image, copied as a frame into a multi-picture file
};

// The packet less:
// - what describes data kept beside the picture, which the new file does not hold: gain maps (hdrgm),
//   directories of the images appended to the file (Container and Item, also those of the depth
//   format), embedded depth maps, images and audio (GDepth, GImage, GAudio), the motion photo's video
//   (GCamera MotionPhoto... and MicroVideo...), and the pointer to an extended packet
//   (xmpNote:HasExtendedXMP), which is never carried;
// - for a new picture, the panorama description (GPano) too: it gives the projection and the pixel
//   geometry of the source's picture, which a side-by-side, an anaglyph or an aligned crop does not
//   have; panorama viewers would map the new picture onto a sphere it does not fill.
// Each goes whole: an attribute with the white space before it, or an element with its content and
// the white space before it; the namespace declarations left unused go with them. Namespaces are told
// by their URI, whatever their prefix. Empty when the packet is not well-formed XML (damaged, cut
// short, a document type, an unbound prefix) or when no property is left.
std::string XmpCarriedPacket(std::string_view packet, XmpTarget target);

}  // namespace orv
