// The metadata a new JPEG takes from its source besides EXIF: the ICC profile, the XMP packet less
// what describes data the new file does not hold, and the IPTC record; compacted multi-picture frames
// keep them too. Small fixtures show each case; the camera files of the corpus, written again and read
// by exiftool, show that a real reader finds the same values.
#include "formats/jpeg/jpeg_metadata.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "formats/stereo_files/das.h"
#include "formats/exif/exif_commands.h"
#include "formats/exif/exif_templates.h"
#include "formats/image_load.h"
#include "formats/jpeg/jpeg_load.h"
#include "formats/jpeg/jpeg_rewrite.h"
#include "formats/jpeg/jpeg_save.h"
#include "formats/jpeg/jpeg_segments.h"
#include "formats/stereo_files/mpf.h"
#include "formats/stereo_files/mpo.h"
#include "formats/jpeg/xmp_packet.h"
#include "test_images.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

Bytes Segment(uint8_t marker, const std::string& payload) {
    const size_t length = payload.size() + 2;
    Bytes s = {0xFF, marker, uint8_t(length >> 8), uint8_t(length)};
    s.insert(s.end(), payload.begin(), payload.end());
    return s;
}

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

std::string Text(const Bytes& b) { return std::string(b.begin(), b.end()); }

const std::string kXmpHead("http://ns.adobe.com/xap/1.0/\0", 29);
const std::string kExtendedHead("http://ns.adobe.com/xmp/extension/\0", 35);

// A segment of an extended packet, which is never carried.
Bytes ExtendedXmp() {
    return Segment(0xE1, kExtendedHead + "0123456789ABCDEF0123456789ABCDEF" + std::string(8, '\0') + "<x/>");
}

// The program's own EXIF segment for a 32 x 24 picture.
Bytes PlainExif() {
    const Bytes thumbnail = JpegEncode(test::MakeImage(8, 6, [](int, int) { return 0u; }), JpegKind::Colour, 50, {});
    return ExifBuildFromTemplate(ExifTemplateId::Plain, "2020:01:02 03:04:05", 32, 24, thumbnail);
}

// A small real JPEG with `segments` right after its start.
Bytes JpegWith(const Bytes& segments, uint32_t colour = 0x3080C0) {
    const HDIB image = test::MakeImage(32, 24, [&](int x, int y) { return colour ^ uint32_t(x * 5 + y * 3); });
    Bytes jpeg = JpegEncode(image, JpegKind::Colour, 90, JpegSettings{});
    jpeg.insert(jpeg.begin() + 2, segments.begin(), segments.end());
    return jpeg;
}

// ----- fixtures -----------------------------------------------------------------------------------

// An ICC profile of `size` bytes: a header naming the colour space and the device model, and a white
// point.
Bytes IccProfile(const std::string& colourSpace, size_t size = 300) {
    Bytes p(size, 0);
    const auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) p[at + size_t(i)] = uint8_t(v >> (24 - 8 * i));
    };
    const auto text = [&](size_t at, const std::string& t) {
        std::copy(t.begin(), t.end(), p.begin() + ptrdiff_t(at));
    };
    put32(0, uint32_t(size));
    put32(8, 0x02100000);
    text(12, "mntr");
    text(16, colourSpace);
    text(20, "XYZ ");
    text(36, "acsp");
    text(52, "Tst2");  // the device model, which exiftool shows
    put32(128, 1);
    text(132, "wtpt");
    put32(136, 144);
    put32(140, 20);
    text(144, "XYZ ");
    put32(152, 0xF6D6);
    put32(156, 0x10000);
    put32(160, 0xD32D);
    return p;
}

// Chunk `number` of `count` holding `bytes` of a profile.
Bytes IccChunk(int number, int count, const Bytes& bytes) {
    std::string payload("ICC_PROFILE\0", 12);
    payload += char(number);
    payload += char(count);
    payload.append(bytes.begin(), bytes.end());
    return Segment(0xE2, payload);
}

// A profile in two chunks, the second stored first.
struct TwoChunks {
    Bytes first, second;
};
TwoChunks IccInTwoChunks(const std::string& colourSpace = "RGB ") {
    const Bytes profile = IccProfile(colourSpace);
    return {IccChunk(1, 2, Bytes(profile.begin(), profile.begin() + 100)),
            IccChunk(2, 2, Bytes(profile.begin() + 100, profile.end()))};
}

// A Photoshop image resource.
Bytes Resource(uint16_t id, const Bytes& data) {
    Bytes r = {'8', 'B', 'I', 'M', uint8_t(id >> 8), uint8_t(id), 0, 0};  // an empty name, padded
    const uint32_t n = uint32_t(data.size());
    r.insert(r.end(), {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)});
    r.insert(r.end(), data.begin(), data.end());
    if (data.size() & 1) r.push_back(0);
    return r;
}

// IPTC records: version, object name, by-line, copyright (an odd size in all).
Bytes IptcRecords() {
    Bytes b;
    const auto record = [&](uint8_t dataset, const std::string& value) {
        b.insert(b.end(), {0x1C, 2, dataset, uint8_t(value.size() >> 8), uint8_t(value.size())});
        b.insert(b.end(), value.begin(), value.end());
    };
    record(0, std::string("\0\4", 2));
    record(5, "Bench");
    record(80, "A. Photographer");
    record(116, "(c) Someone");
    return b;
}

const Bytes kPhotoshopThumbnail = Resource(0x040C, Bytes(40, 0x5A));
const Bytes kResolution = Resource(0x03ED, Bytes(16, 1));
const Bytes kDigest = Resource(0x0425, Bytes(16, 0xD1));

Bytes PhotoshopSegment(const Bytes& resources) {
    return Segment(0xED, std::string("Photoshop 3.0\0", 14) + Text(resources));
}

// A packet mixing what a new picture keeps (rating, title, creator) with a gain map, a directory of
// appended images, the pointer to an extended packet and a panorama description, as attributes and as
// elements.
const std::string kPacket =
    "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
    "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
    " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
    "  <rdf:Description rdf:about=\"\"\n"
    "    xmlns:dc=\"http://purl.org/dc/elements/1.1/\"\n"
    "    xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\"\n"
    "    xmlns:hdrgm=\"http://ns.adobe.com/hdr-gain-map/1.0/\"\n"
    "    xmlns:xmpNote=\"http://ns.adobe.com/xmp/note/\"\n"
    "    xmlns:Container=\"http://ns.google.com/photos/1.0/container/\"\n"
    "    xmlns:Item=\"http://ns.google.com/photos/1.0/container/item/\"\n"
    "    xmlns:GPano=\"http://ns.google.com/photos/1.0/panorama/\"\n"
    "   xmp:Rating=\"4\"\n"
    "   hdrgm:Version=\"1.0\"\n"
    "   xmpNote:HasExtendedXMP=\"0123456789ABCDEF0123456789ABCDEF\"\n"
    "   GPano:ProjectionType=\"equirectangular\">\n"
    "   <dc:title>\n"
    "    <rdf:Alt>\n"
    "     <rdf:li xml:lang=\"x-default\">Bench in spring</rdf:li>\n"
    "    </rdf:Alt>\n"
    "   </dc:title>\n"
    "   <Container:Directory>\n"
    "    <rdf:Seq>\n"
    "     <rdf:li rdf:parseType=\"Resource\">\n"
    "      <Container:Item Item:Mime=\"image/jpeg\" Item:Semantic=\"Primary\"/>\n"
    "     </rdf:li>\n"
    "     <rdf:li rdf:parseType=\"Resource\">\n"
    "      <Container:Item Item:Mime=\"image/jpeg\" Item:Semantic=\"GainMap\" Item:Length=\"52666\"/>\n"
    "     </rdf:li>\n"
    "    </rdf:Seq>\n"
    "   </Container:Directory>\n"
    "   <dc:creator>\n"
    "    <rdf:Seq>\n"
    "     <rdf:li>A. Photographer</rdf:li>\n"
    "    </rdf:Seq>\n"
    "   </dc:creator>\n"
    "   <GPano:FullPanoWidthPixels>8000</GPano:FullPanoWidthPixels>\n"
    "  </rdf:Description>\n"
    " </rdf:RDF>\n"
    "</x:xmpmeta>\n"
    "<?xpacket end=\"w\"?>";

// What a new picture keeps of it: everything else, byte for byte.
const std::string kPacketForNewPicture =
    "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
    "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
    " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
    "  <rdf:Description rdf:about=\"\"\n"
    "    xmlns:dc=\"http://purl.org/dc/elements/1.1/\"\n"
    "    xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\"\n"
    "   xmp:Rating=\"4\">\n"
    "   <dc:title>\n"
    "    <rdf:Alt>\n"
    "     <rdf:li xml:lang=\"x-default\">Bench in spring</rdf:li>\n"
    "    </rdf:Alt>\n"
    "   </dc:title>\n"
    "   <dc:creator>\n"
    "    <rdf:Seq>\n"
    "     <rdf:li>A. Photographer</rdf:li>\n"
    "    </rdf:Seq>\n"
    "   </dc:creator>\n"
    "  </rdf:Description>\n"
    " </rdf:RDF>\n"
    "</x:xmpmeta>\n"
    "<?xpacket end=\"w\"?>";

// The same coded image keeps its panorama description.
const std::string kPacketForSameImage =
    "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
    "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
    " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
    "  <rdf:Description rdf:about=\"\"\n"
    "    xmlns:dc=\"http://purl.org/dc/elements/1.1/\"\n"
    "    xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\"\n"
    "    xmlns:GPano=\"http://ns.google.com/photos/1.0/panorama/\"\n"
    "   xmp:Rating=\"4\"\n"
    "   GPano:ProjectionType=\"equirectangular\">\n"
    "   <dc:title>\n"
    "    <rdf:Alt>\n"
    "     <rdf:li xml:lang=\"x-default\">Bench in spring</rdf:li>\n"
    "    </rdf:Alt>\n"
    "   </dc:title>\n"
    "   <dc:creator>\n"
    "    <rdf:Seq>\n"
    "     <rdf:li>A. Photographer</rdf:li>\n"
    "    </rdf:Seq>\n"
    "   </dc:creator>\n"
    "   <GPano:FullPanoWidthPixels>8000</GPano:FullPanoWidthPixels>\n"
    "  </rdf:Description>\n"
    " </rdf:RDF>\n"
    "</x:xmpmeta>\n"
    "<?xpacket end=\"w\"?>";

std::string Packet(const std::string& descriptions) {
    return "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">" +
           descriptions + "</rdf:RDF></x:xmpmeta>";
}

// ----- the XMP packet -----------------------------------------------------------------------------

TEST(XmpCarriedPacket, DropsWhatDescribesDataTheNewFileDoesNotHold) {
    struct Case {
        const char* what;
        std::string packet;
        XmpTarget target;
        std::string expected;
    };
    const Case cases[] = {
        {"a new picture", kPacket, XmpTarget::NewPicture, kPacketForNewPicture},
        {"the same coded image", kPacket, XmpTarget::SameImage, kPacketForSameImage},
        // Namespaces are told by URI: a gain map under another prefix goes, a property of another
        // namespace under the prefix "hdrgm" stays.
        {"prefixes that are not the usual ones",
         Packet("<rdf:Description rdf:about=\"\" xmlns:g=\"http://ns.adobe.com/hdr-gain-map/1.0/\" g:Version=\"1.0\""
                " xmlns:hdrgm=\"http://example.com/own/\" hdrgm:Version=\"2\"/>"),
         XmpTarget::NewPicture,
         Packet("<rdf:Description rdf:about=\"\" xmlns:hdrgm=\"http://example.com/own/\" hdrgm:Version=\"2\"/>")},
        // A default namespace on the dropped element itself; depth maps and embedded images as
        // elements; the rest of the note namespace stays with its declaration.
        {"elements in a default namespace and a note kept",
         Packet("<rdf:Description rdf:about=\"\" xmlns:xmpNote=\"http://ns.adobe.com/xmp/note/\""
                " xmpNote:Other=\"kept\"> <Near xmlns=\"http://ns.google.com/photos/1.0/depthmap/\">1.5</Near>"
                " <GImage:Mime xmlns:GImage=\"http://ns.google.com/photos/1.0/image/\">image/jpeg</GImage:Mime>"
                " <xmpNote:HasExtendedXMP>0123</xmpNote:HasExtendedXMP> <dc:format"
                " xmlns:dc=\"http://purl.org/dc/elements/1.1/\">image/jpeg</dc:format></rdf:Description>"),
         XmpTarget::NewPicture,
         Packet("<rdf:Description rdf:about=\"\" xmlns:xmpNote=\"http://ns.adobe.com/xmp/note/\""
                " xmpNote:Other=\"kept\"> <dc:format"
                " xmlns:dc=\"http://purl.org/dc/elements/1.1/\">image/jpeg</dc:format></rdf:Description>")},
        // A motion photo's video offset points past the image: it goes, the camera's other data stay.
        {"a motion photo",
         Packet("<rdf:Description rdf:about=\"\" xmlns:GCamera=\"http://ns.google.com/photos/1.0/camera/\""
                " GCamera:MicroVideo=\"1\" GCamera:MicroVideoOffset=\"3021393\" GCamera:BurstID=\"b1\"/>"),
         XmpTarget::SameImage,
         Packet("<rdf:Description rdf:about=\"\" xmlns:GCamera=\"http://ns.google.com/photos/1.0/camera/\""
                " GCamera:BurstID=\"b1\"/>")},
        // Nothing left but the frame: no packet.
        {"only a gain map and its directory",
         Packet("<rdf:Description rdf:about=\"\" xmlns:hdrgm=\"http://ns.adobe.com/hdr-gain-map/1.0/\""
                " xmlns:Container=\"http://ns.google.com/photos/1.0/container/\" hdrgm:Version=\"1.0\">"
                "<Container:Directory><rdf:Seq/></Container:Directory></rdf:Description>"),
         XmpTarget::SameImage, ""},
        {"only a panorama, for a new picture",
         Packet("<rdf:Description rdf:about=\"\" xmlns:GPano=\"http://ns.google.com/photos/1.0/panorama/\""
                " GPano:UsePanoramaViewer=\"True\"/>"),
         XmpTarget::NewPicture, ""},
        {"no property at all", Packet("<rdf:Description rdf:about=\"\"/>"), XmpTarget::SameImage, ""},
        // Untouched packets come through whole, a C string's zero aside.
        {"nothing to drop", std::string(Packet("<rdf:Description rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\""
                                               " xmp:Rating=\"1\"/>")) + std::string(1, '\0'),
         XmpTarget::NewPicture,
         Packet("<rdf:Description rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" xmp:Rating=\"1\"/>")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string kept = XmpCarriedPacket(c.packet, c.target);
        EXPECT_EQ(kept, c.expected);
        // What comes out is a packet the scan takes again as it is.
        if (!kept.empty()) {
            EXPECT_EQ(XmpCarriedPacket(kept, c.target), kept);
        }
    }
}

TEST(XmpCarriedPacket, MalformedOrCutPacketsGiveNothing) {
    const std::string description = "<rdf:Description rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" xmp:Rating=\"1\"/>";
    const std::string cases[] = {
        Packet("<rdf:Description rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" xmp:Rating=\"1\"></rdf:RDF>"),
        Packet("<rdf:Description rdf:about=\"\" dc:format=\"image/jpeg\"/>"),                 // unbound prefix
        Packet("<rdf:Description rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" xmp:Rating=1/>"),
        Packet("<rdf:Description rdf:about=\"\"xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" xmp:Rating=\"1\"/>"),
        Packet("<rdf:Description rdf:about=\"<\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" xmp:Rating=\"1\"/>"),
        "<!DOCTYPE x [<!ENTITY a \"b\">]>" + Packet(description),
        Packet(description) + Packet(description),                                                // two roots
        "text" + Packet(description),
        Packet(description + "<!-- unterminated"),
        Packet(description) + "<?xpacket end=\"w\"",
        Packet(description + "<![CDATA[x"),
        std::string(Packet(description)).insert(20, 1, '\0'),
        std::string(2000, '<'),
        [] {
            std::string deep;
            for (int i = 0; i < 1000; ++i) deep += "<a>";
            for (int i = 0; i < 1000; ++i) deep += "</a>";
            return Packet("<rdf:Description rdf:about=\"\">" + deep + "</rdf:Description>");
        }(),
        "",
    };
    for (const std::string& packet : cases) {
        SCOPED_TRACE(packet.substr(0, 200));
        EXPECT_EQ(XmpCarriedPacket(packet, XmpTarget::NewPicture), "");
    }
    // A packet cut anywhere before its root element closes gives nothing.
    const size_t rootEnd = kPacket.find("</x:xmpmeta>") + std::strlen("</x:xmpmeta>");
    for (size_t n = 0; n < rootEnd; ++n)
        ASSERT_EQ(XmpCarriedPacket(kPacket.substr(0, n), XmpTarget::NewPicture), "") << "cut at " << n;
}

// ----- the segments of a source -------------------------------------------------------------------

// The segments of `bytes`, which must be whole segments one after the other.
std::vector<Bytes> Segments(const Bytes& bytes) {
    std::vector<Bytes> segments;
    size_t at = 0;
    while (at < bytes.size()) {
        EXPECT_GE(bytes.size() - at, 4u);
        EXPECT_EQ(bytes[at], 0xFF);
        if (bytes.size() - at < 4) break;
        const size_t length = size_t(bytes[at + 2]) << 8 | bytes[at + 3];
        EXPECT_GE(length, 2u);
        EXPECT_LE(length, bytes.size() - at - 2);
        if (length < 2 || length > bytes.size() - at - 2) break;
        segments.emplace_back(bytes.begin() + ptrdiff_t(at), bytes.begin() + ptrdiff_t(at + 2 + length));
        at += 2 + length;
    }
    return segments;
}

TEST(JpegCarriedSegments, TakesTheProfileThePacketAndTheIptcRecordInOrder) {
    const TwoChunks icc = IccInTwoChunks();
    const Bytes iptc = Cat({kResolution, Resource(0x0404, IptcRecords()), kPhotoshopThumbnail, kDigest});
    const Bytes xmp = Segment(0xE1, kXmpHead + kPacket);
    const Bytes mpf = MpfSecondSegment();
    const Bytes source = JpegWith(Cat({Segment(0xE0, std::string("JFIF\0\1\1\0\0\1\0\1\0\0", 14)), icc.second, xmp,
                                       ExtendedXmp(), mpf, PhotoshopSegment(iptc), icc.first,
                                       Segment(0xE1, kXmpHead + "<x:xmpmeta>second packet</x:xmpmeta>")}));

    const std::vector<Bytes> out = Segments(JpegCarriedSegments(source.data(), source.size()));
    ASSERT_EQ(out.size(), 4u);
    // The profile's chunks in the order of their numbers, as they were.
    EXPECT_EQ(out[0], icc.first);
    EXPECT_EQ(out[1], icc.second);
    // The first packet, cleaned; no extended packet, no MPF.
    EXPECT_EQ(out[2], Segment(0xE1, kXmpHead + kPacketForNewPicture));
    // Only the IPTC data and its digest.
    EXPECT_EQ(out[3], PhotoshopSegment(Cat({Resource(0x0404, IptcRecords()), kDigest})));

    // The frame of an MPO keeps its panorama description.
    const std::vector<Bytes> same = Segments(JpegSameImageSegments(source.data(), source.size()));
    ASSERT_EQ(same.size(), 4u);
    EXPECT_EQ(same[2], Segment(0xE1, kXmpHead + kPacketForSameImage));
}

TEST(JpegCarriedSegments, TakesAProfileOnlyWholeAndOfTheNewPicturesColourSpace) {
    const Bytes rgb = IccProfile("RGB "), gray = IccProfile("GRAY"), cmyk = IccProfile("CMYK");
    const Bytes head(rgb.begin(), rgb.begin() + 150), tail(rgb.begin() + 150, rgb.end());
    Bytes bigger = rgb;
    bigger[2] = 0x10;  // the header says more than the chunks hold
    struct Case {
        const char* what;
        Bytes chunks;
        JpegKind kind;
        bool kept;
    };
    const Case cases[] = {
        {"one chunk", IccChunk(1, 1, rgb), JpegKind::Colour, true},
        {"an anaglyph is RGB too", IccChunk(1, 1, rgb), JpegKind::AnaglyphColour, true},
        {"two chunks", Cat({IccChunk(1, 2, head), IccChunk(2, 2, tail)}), JpegKind::Colour, true},
        {"a chunk missing", IccChunk(1, 2, head), JpegKind::Colour, false},
        {"a chunk twice", Cat({IccChunk(1, 2, head), IccChunk(1, 2, tail)}), JpegKind::Colour, false},
        {"counts that differ", Cat({IccChunk(1, 2, head), IccChunk(2, 3, tail)}), JpegKind::Colour, false},
        {"numbers from 0", Cat({IccChunk(0, 2, head), IccChunk(1, 2, tail)}), JpegKind::Colour, false},
        {"a profile cut short", IccChunk(1, 1, Bytes(rgb.begin(), rgb.begin() + 200)), JpegKind::Colour, false},
        {"a size past the chunks", IccChunk(1, 1, bigger), JpegKind::Colour, false},
        {"not a profile", IccChunk(1, 1, Bytes(300, 'x')), JpegKind::Colour, false},
        {"a chunk without its numbers", Segment(0xE2, std::string("ICC_PROFILE\0\1", 13)), JpegKind::Colour, false},
        {"an RGB profile on a grey picture", IccChunk(1, 1, rgb), JpegKind::Grey, false},
        {"a grey profile on a grey picture", IccChunk(1, 1, gray), JpegKind::Grey, true},
        {"a grey profile on a colour picture", IccChunk(1, 1, gray), JpegKind::Colour, false},
        {"a CMYK profile on a colour picture", IccChunk(1, 1, cmyk), JpegKind::Colour, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes source = JpegWith(c.chunks);
        const Bytes out = JpegCarriedSegments(source.data(), source.size(), c.kind);
        if (c.kept) {
            EXPECT_EQ(out, c.chunks);
        } else {
            EXPECT_TRUE(out.empty());
        }
    }
    // The coded image that stays keeps whatever profile it has.
    const Bytes cmykSource = JpegWith(IccChunk(1, 1, cmyk));
    EXPECT_EQ(JpegSameImageSegments(cmykSource.data(), cmykSource.size()), IccChunk(1, 1, cmyk));
}

TEST(JpegCarriedSegments, JoinsPhotoshopSegmentsAndStopsAtDamage) {
    const Bytes records = Resource(0x0404, IptcRecords());
    const Bytes stream = Cat({kPhotoshopThumbnail, records, kDigest});
    // A resource continued in the next segment, as large records are.
    const size_t cut = kPhotoshopThumbnail.size() + 20;
    const Bytes split = Cat({PhotoshopSegment(Bytes(stream.begin(), stream.begin() + ptrdiff_t(cut))),
                             PhotoshopSegment(Bytes(stream.begin() + ptrdiff_t(cut), stream.end()))});
    Bytes badLength = Cat({records, kDigest});
    badLength[10] = 0x7F;  // the first resource's size, far past the end
    Bytes afterDamage = Cat({records, Bytes{'x', 'y', 'z', 'w', 0, 0, 0, 0, 0, 0, 0, 0}, kDigest});
    // Pictures larger than a segment: the record goes in two segments, as Photoshop writes them.
    const Bytes large = Resource(0x0404, Bytes(70000, 0x1C));

    struct Case {
        const char* what;
        Bytes segments;
        Bytes expected;  // the resources carried
    };
    const Case cases[] = {
        {"split over two segments", split, Cat({records, kDigest})},
        {"no IPTC data, only its digest", PhotoshopSegment(Cat({kPhotoshopThumbnail, kDigest})), {}},
        {"a size past the end", PhotoshopSegment(badLength), {}},
        {"what comes before the damage", PhotoshopSegment(afterDamage), records},
        {"a segment of another writer", Segment(0xED, "Adobe_CM\0\1"), {}},
        {"a record larger than a segment", Cat({PhotoshopSegment(Bytes(large.begin(), large.begin() + 60000)),
                                                 PhotoshopSegment(Bytes(large.begin() + 60000, large.end()))}),
         large},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes source = JpegWith(c.segments);
        const Bytes out = JpegCarriedSegments(source.data(), source.size());
        Bytes joined;
        for (const Bytes& s : Segments(out)) {
            ASSERT_EQ(s[1], 0xED);
            ASSERT_EQ(Text(Bytes(s.begin() + 4, s.begin() + 18)), std::string("Photoshop 3.0\0", 14));
            joined.insert(joined.end(), s.begin() + 18, s.end());
        }
        EXPECT_EQ(joined, c.expected);
    }
}

TEST(JpegCarriedSegments, DamagedSourcesGiveWholeSegmentsOrNothing) {
    const TwoChunks icc = IccInTwoChunks();
    const Bytes whole = JpegWith(Cat({icc.first, icc.second, Segment(0xE1, kXmpHead + kPacket),
                                      PhotoshopSegment(Resource(0x0404, IptcRecords()))}));
    // Cut anywhere: the walker stops where the data end, and what is carried is whole.
    for (size_t n = 0; n <= whole.size(); n += 7) {
        const Bytes cut(whole.begin(), whole.begin() + ptrdiff_t(n));
        const Bytes out = JpegCarriedSegments(cut.data(), cut.size());
        for (const Bytes& s : Segments(out)) EXPECT_TRUE(s[1] == 0xE1 || s[1] == 0xE2 || s[1] == 0xED);
    }
    // Not JPEG data.
    const Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 0};
    EXPECT_TRUE(JpegCarriedSegments(png.data(), png.size()).empty());
    EXPECT_TRUE(JpegCarriedSegments(nullptr, 0).empty());
    EXPECT_TRUE(JpegSameImageSegments(png.data(), png.size()).empty());
    // An XMP segment holding only its signature, or cut inside it.
    for (const std::string& payload : {kXmpHead, kXmpHead.substr(0, 20)}) {
        const Bytes source = JpegWith(Segment(0xE1, payload));
        EXPECT_TRUE(JpegCarriedSegments(source.data(), source.size()).empty());
    }
}

// The path form takes the image of the source that goes on the side asked for.
TEST(JpegCarriedSegments, FromAFileTakesTheImageOfTheSideAsked) {
    const std::string dir = test::TempDir();
    const auto titled = [](const std::string& title) {
        return Segment(0xE1, kXmpHead + Packet("<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\""
                                               " dc:format=\"" + title + "\"/>"));
    };
    const auto frame = [&](const std::string& title, uint32_t colour) {
        const Bytes jpeg = JpegWith(titled(title), colour);
        Bytes withExif;
        EXPECT_EQ(JpegRewriteBytes(jpeg.data(), jpeg.size(), JpegRewriteMode::PutExif, PlainExif(), withExif), kRewriteOk);
        return withExif;
    };
    const Bytes left = frame("left", 0x102030), right = frame("right", 0x605040);
    Bytes mpo;
    ASSERT_TRUE(MpoBuild(left, right, mpo));
    test::WriteBytes(dir + "/pair.mpo", mpo);
    DasFile das;
    test::WriteBytes(dir + "/pair.das", DasAssemble(das, JpegWith({}), JpegWith({}), left, right));
    test::WriteBytes(dir + "/one.jpg", left);
    test::WriteBytes(dir + "/text.jpg", Bytes{'n', 'o', 't', ' ', 'a', ' ', 'j', 'p', 'e', 'g'});

    struct Case {
        std::string source;
        bool takeRight;
        std::string expected;  // the title carried, empty for nothing
    };
    const Case cases[] = {
        {"pair.mpo", false, "left"}, {"pair.mpo", true, "right"}, {"pair.das", false, "left"},
        {"pair.das", true, "right"}, {"one.jpg", false, "left"},  {"one.jpg", true, "left"},
        {"text.jpg", false, ""},     {"missing.jpg", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source + (c.takeRight ? " right" : " left"));
        const Bytes out = JpegCarriedSegments(dir + "/" + c.source, c.takeRight);
        EXPECT_EQ(out, c.expected.empty() ? Bytes{} : titled(c.expected));
    }
    EXPECT_TRUE(JpegCarriedSegments(std::string(), false).empty());
}

// ----- as a real reader sees them -----------------------------------------------------------------

bool HaveExiftool() { return std::system("exiftool -ver >/dev/null 2>&1") == 0; }

// "[group] Tag" -> values, as exiftool lists the file's tags of `groups`.
using Tags = std::map<std::string, std::vector<std::string>>;
Tags ExiftoolTags(const std::string& path, const std::string& groups) {
    Tags tags;
    std::istringstream lines(test::Shell("exiftool -a -G1 -s " + groups + " '" + path + "'"));
    for (std::string line; std::getline(lines, line);) {
        const size_t colon = line.find(": ");
        if (line.empty() || line[0] != '[' || colon == std::string::npos) continue;
        std::string key = line.substr(0, colon);
        key.erase(key.find_last_not_of(' ') + 1);
        key.erase(std::unique(key.begin(), key.end(), [](char a, char b) { return a == ' ' && b == ' '; }), key.end());
        tags[key].push_back(line.substr(colon + 2));
    }
    return tags;
}

std::set<std::string> Warnings(const std::string& path) {
    std::set<std::string> warnings;
    std::istringstream lines(test::Shell("exiftool -validate -warning -a '" + path + "'"));
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("Warning", 0) == 0) warnings.insert(line.substr(line.find(':') + 1));
    return warnings;
}

const char* const kMetadataGroups = "-ICC_Profile:all -IPTC:all -XMP:all";

// Writes the source's picture again as a new JPEG with its EXIF and the carried segments.
std::string Rewrite(const std::string& source, const std::string& out) {
    const HDIB image = ImageLoad(source, nullptr);
    EXPECT_TRUE(image);
    Bytes metadata = ExifSegmentFor(nullptr, "out.jpg", image, source, JpegSettings{}, false, 0);
    const Bytes carried = JpegCarriedSegments(source, false);
    metadata.insert(metadata.end(), carried.begin(), carried.end());
    EXPECT_TRUE(JpegSave(nullptr, out, image, JpegKind::Colour, 90, JpegSettings{}, &metadata));
    return out;
}

TEST(JpegCarriedSegments, AReaderFindsTheFixturesValuesInTheNewFile) {
    if (!HaveExiftool()) GTEST_SKIP() << "no exiftool";
    const std::string dir = test::TempDir();
    const TwoChunks icc = IccInTwoChunks();
    test::WriteBytes(dir + "/source.jpg",
                     JpegWith(Cat({icc.second, icc.first, Segment(0xE1, kXmpHead + kPacket),
                                   PhotoshopSegment(Cat({kPhotoshopThumbnail, Resource(0x0404, IptcRecords())}))})));
    const Tags tags = ExiftoolTags(Rewrite(dir + "/source.jpg", dir + "/out.jpg"), kMetadataGroups);
    const std::map<std::string, std::string> expected = {
        {"[ICC-header] ColorSpaceData", "RGB"},      {"[ICC-header] DeviceModel", "Tst2"},
        {"[XMP-xmp] Rating", "4"},                   {"[XMP-dc] Title", "Bench in spring"},
        {"[XMP-dc] Creator", "A. Photographer"},     {"[IPTC] ObjectName", "Bench"},
        {"[IPTC] By-line", "A. Photographer"},       {"[IPTC] CopyrightNotice", "(c) Someone"},
    };
    for (const auto& [tag, value] : expected) {
        ASSERT_TRUE(tags.count(tag)) << tag;
        EXPECT_EQ(tags.at(tag), std::vector<std::string>{value}) << tag;
    }
    for (const auto& [tag, values] : tags) {
        for (const char* gone : {"hdrgm", "Container", "HasExtendedXMP", "GPano", "Photoshop"})
            EXPECT_EQ(tag.find(gone), std::string::npos) << tag;
    }
}

// The camera files, written again: the same ICC, IPTC and XMP values before and after, but for what
// describes data the new file does not hold, and no new warning.
TEST(JpegCarriedSegments, CameraFilesKeepTheirValuesAsAReaderSeesThem) {
    struct Case {
        const char* file;
        std::set<std::string> gone;  // tags of the source the new file must not have
    };
    const Case cases[] = {
        {"exif/mde-Nikon_D5000.jpg", {}},
        {"exif/exiftool-GPS.jpg", {}},
        {"pairs/niebert-bench_left_small.jpg", {}},
        // The gain map, its directory and the extended packet go; nothing is left of the packet.
        {"exif/exiftool-Google.jpg",
         {"[XMP-x] XMPToolkit", "[XMP-hdrgm] Version", "[XMP-xmpNote] HasExtendedXMP",
          "[XMP-Container] DirectoryItemMime", "[XMP-Container] DirectoryItemSemantic",
          "[XMP-Container] DirectoryItemLength", "[XMP-GCamera] HdrPlusMakernote"}},
    };
    if (!fs::exists(test::CorpusDir() + "/" + cases[0].file)) GTEST_SKIP() << test::kNoCorpus;
    if (!HaveExiftool()) GTEST_SKIP() << "no exiftool";
    const std::string dir = test::TempDir();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string source = test::CorpusDir() + "/" + c.file;
        const std::string out = Rewrite(source, dir + "/" + fs::path(source).filename().string());
        const Tags before = ExiftoolTags(source, kMetadataGroups), after = ExiftoolTags(out, kMetadataGroups);
        ASSERT_FALSE(before.empty());
        for (const std::string& tag : c.gone) EXPECT_TRUE(before.count(tag)) << tag << " not in the source";
        Tags expected = before;
        for (const std::string& tag : c.gone) expected.erase(tag);
        EXPECT_EQ(after, expected);
        const std::set<std::string> old = Warnings(source);
        for (const std::string& w : Warnings(out)) EXPECT_TRUE(old.count(w)) << "new warning:" << w;
    }
}

// ----- compacted frames of a multi-picture file ---------------------------------------------------

TEST(JpegRewriteBytes, CompactionKeepsTheImagesOwnMetadataNextToItsExif) {
    const TwoChunks icc = IccInTwoChunks("CMYK");  // the coded image stays: any profile it has
    const Bytes exif = PlainExif();
    const Bytes xmp = Segment(0xE1, kXmpHead + kPacket);
    const Bytes iptc = PhotoshopSegment(Cat({kPhotoshopThumbnail, Resource(0x0404, IptcRecords())}));
    const Bytes fpxr = Segment(0xE2, std::string("FPXR\0\0", 6));
    const Bytes jfif = Segment(0xE0, std::string("JFIF\0\1\1\0\0\1\0\1\0\0", 14));
    // The profile and the packet stand before the EXIF segment; MPF, an extended packet and FlashPix
    // data are in among them.
    const Bytes in = JpegWith(Cat({jfif, icc.second, xmp, exif, MpfSecondSegment(), ExtendedXmp(), fpxr, iptc, icc.first}));
    Bytes out;
    ASSERT_EQ(JpegRewriteBytes(in.data(), in.size(), JpegRewriteMode::Compact, {}, out), kRewriteOk);
    const JpegSegmentList list = JpegWalkSegments(out.data(), out.size(), JpegWalkStop::AtFirstScan);
    ASSERT_EQ(list.end, JpegWalkEnd::StartOfScan);
    std::vector<Bytes> head;
    for (size_t i = 1; i < list.segments.size(); ++i) {
        const JpegSegment& s = list.segments[i];
        if (s.marker < 0xE0 || s.marker > 0xEF) break;
        head.emplace_back(out.begin() + ptrdiff_t(s.offset), out.begin() + ptrdiff_t(s.dataOffset + s.dataLength));
    }
    const std::vector<Bytes> expected = {exif, icc.first, icc.second, Segment(0xE1, kXmpHead + kPacketForSameImage),
                                         PhotoshopSegment(Resource(0x0404, IptcRecords()))};
    EXPECT_EQ(head, expected);
    // The image data come through as they were.
    const HDIB a = JpegLoadMemory(in.data(), in.size(), nullptr), b = JpegLoadMemory(out.data(), out.size(), nullptr);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(test::PixelAt(a, 5, 5), test::PixelAt(b, 5, 5));

    // The MPF segment goes right after the EXIF segment, ahead of the others.
    Bytes marked;
    ASSERT_EQ(JpegRewriteBytes(out.data(), out.size(), JpegRewriteMode::MpoSecond, MpfSecondSegment(), marked), kRewriteOk);
    const JpegSegmentList markedList = JpegWalkSegments(marked.data(), marked.size(), JpegWalkStop::AtFirstScan);
    ASSERT_GT(markedList.segments.size(), 3u);
    EXPECT_TRUE(JpegIsExifSegment(marked.data() + markedList.segments[1].offset, exif.size()));
    EXPECT_EQ(markedList.segments[2].marker, 0xE2);
    EXPECT_EQ(std::memcmp(marked.data() + markedList.segments[2].dataOffset, "MPF", 4), 0);
}

// Inputs with a profile, a packet and IPTC: the MPO keeps them in each frame, and the readers still
// take the file for a stereo pair.
TEST(MpoWrite, FramesKeepTheirMetadataAndReadersSeeTheStereoPair) {
    const bool exiftool = HaveExiftool();
    const bool pillow = std::system("/usr/bin/python3 -c 'import PIL' >/dev/null 2>&1") == 0;
    const std::string dir = test::TempDir();
    const TwoChunks icc = IccInTwoChunks();
    const Bytes metadata = Cat({icc.first, icc.second, Segment(0xE1, kXmpHead + kPacket),
                                PhotoshopSegment(Resource(0x0404, IptcRecords()))});
    test::WriteBytes(dir + "/l.jpg", JpegWith(metadata, 0x204060));
    test::WriteBytes(dir + "/r.jpg", JpegWith(metadata, 0x604020));
    ASSERT_TRUE(MpoWrite(nullptr, dir + "/out.mpo", dir + "/l.jpg", dir + "/r.jpg"));

    const Bytes mpo = test::ReadBytes(dir + "/out.mpo");
    const std::optional<MpoFrames> frames = MpoFindFrames(mpo.data(), mpo.size());
    ASSERT_TRUE(frames);
    const Bytes second(mpo.begin() + ptrdiff_t(frames->secondOffset), mpo.end());
    test::WriteBytes(dir + "/second.jpg", second);
    for (const Bytes* frame : {&mpo, &second}) {
        const Bytes kept = JpegSameImageSegments(frame->data(), frame->size());
        EXPECT_EQ(kept, Cat({icc.first, icc.second, Segment(0xE1, kXmpHead + kPacketForSameImage),
                             PhotoshopSegment(Resource(0x0404, IptcRecords()))}));
    }
    if (exiftool) {
        for (const std::string name : {"out.mpo", "second.jpg"}) {
            SCOPED_TRACE(name);
            const Tags tags = ExiftoolTags(dir + "/" + name, "-MPF:all -XMP-dc:Title -IPTC:ObjectName -ICC-header:DeviceModel");
            EXPECT_EQ(tags.count("[MPF0] MPFVersion"), 1u);
            EXPECT_EQ(tags.count("[XMP-dc] Title"), 1u);
            EXPECT_EQ(tags.count("[IPTC] ObjectName"), 1u);
            EXPECT_EQ(tags.count("[ICC-header] DeviceModel"), 1u);
        }
        const Tags index = ExiftoolTags(dir + "/out.mpo", "-MPF:all -n");
        ASSERT_TRUE(index.count("[MPImage2] MPImageStart"));
        EXPECT_EQ(index.at("[MPImage2] MPImageStart").at(0), std::to_string(frames->secondOffset));
        EXPECT_EQ(index.at("[MPImage2] MPImageLength").at(0), std::to_string(second.size()));
    }
    if (pillow) {
        const std::string script = "from PIL import Image\n"
                                   "im = Image.open('" + dir + "/out.mpo')\n"
                                   "n = im.n_frames\n"
                                   "im.seek(1)\n"
                                   "im.load()\n"
                                   "print(im.format, n, im.size)\n";
        test::WriteBytes(dir + "/check.py", Bytes(script.begin(), script.end()));
        EXPECT_EQ(test::Shell("/usr/bin/python3 '" + dir + "/check.py'"), "MPO 2 (32, 24)\n");
    }
}

// A phone's HDR picture as input: its frame keeps the colour profile, but neither the gain map that
// followed the image nor the packet that described it.
TEST(MpoWrite, AnHdrInputKeepsItsProfileButNotItsGainMap) {
    const std::string input = test::CorpusDir() + "/mpo-edge/ultrahdr_full.jpg";
    if (!fs::exists(input)) GTEST_SKIP() << test::kNoCorpus;
    if (!HaveExiftool()) GTEST_SKIP() << "no exiftool";
    const std::string dir = test::TempDir();
    ASSERT_TRUE(MpoWrite(nullptr, dir + "/out.mpo", input, input));

    const Tags before = ExiftoolTags(input, "-ICC_Profile:ProfileDescription -XMP:all");
    ASSERT_TRUE(before.count("[XMP-hdrgm] Version"));
    const Tags tags = ExiftoolTags(dir + "/out.mpo", "-ICC_Profile:ProfileDescription -XMP:all -MPF:MPImageType");
    EXPECT_EQ(tags.at("[ICC_Profile] ProfileDescription"), before.at("[ICC_Profile] ProfileDescription"));
    for (const auto& [tag, values] : tags) EXPECT_EQ(tag.rfind("[XMP", 0), std::string::npos) << tag;
    EXPECT_EQ(tags.at("[MPImage2] MPImageType"), std::vector<std::string>{"Multi-frame Disparity"});
    const Bytes mpo = test::ReadBytes(dir + "/out.mpo");
    EXPECT_EQ(MpoSplitImages(mpo.data(), mpo.size()).size(), 2u);
}

}  // namespace
}  // namespace orv
