#include "formats/exif/exif_templates.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <numeric>
#include <utility>

#include "formats/exif/exif_reader.h"
#include "base/strings.h"

namespace orv {
namespace {

using Bytes = std::vector<uint8_t>;

void Store16(uint8_t* p, uint32_t v, bool big) {
    if (big) {
        p[0] = uint8_t(v >> 8);
        p[1] = uint8_t(v);
    } else {
        p[0] = uint8_t(v);
        p[1] = uint8_t(v >> 8);
    }
}

void Store32(uint8_t* p, uint32_t v, bool big) {
    Store16(p + (big ? 0 : 2), v >> 16, big);
    Store16(p + (big ? 2 : 0), v & 0xFFFF, big);
}

// ----- a small IFD writer ------------------------------------------------------------------------

constexpr int kNoLink = -1;
constexpr int kLinkToEnd = -2;  // the first byte past the layout: where the thumbnail is appended

struct Field {
    uint16_t tag = 0;
    uint16_t type = 0;
    uint32_t count = 0;
    Bytes value;         // the values in the layout's byte order
    int link = kNoLink;  // a LONG holding the offset of this IFD of the layout (or kLinkToEnd)
    size_t from = 0;     // the value starts no earlier than this (to put it at a fixed place)
    // A value holding offsets of its own that count from the TIFF header (a maker note): its bytes once
    // its own offset is known.
    std::function<Bytes(uint32_t offset)> placed;
};

struct Ifd {
    std::vector<Field> fields;  // their values are laid out in this order after the entry table
    int next = kNoLink;
    bool sortTable = true;  // entries by tag as TIFF asks; off to keep an order a camera wrote
    size_t gapAfter = 0;    // spare zero bytes after the values
};

uint64_t ValueBytes(const Field& f) { return uint64_t(ExifTypeSize(f.type)) * f.count; }

Field MakeField(uint16_t tag, uint16_t type, uint32_t count, Bytes value) {
    Field f;
    f.tag = tag;
    f.type = type;
    f.count = count;
    f.value = std::move(value);
    return f;
}

// Fields in one byte order.
class Fields {
public:
    explicit Fields(bool big) : big_(big) {}

    Field Short(uint16_t tag, std::initializer_list<uint16_t> values) const {
        Field f = MakeField(tag, kExifShort, uint32_t(values.size()), Bytes(values.size() * 2));
        size_t at = 0;
        for (uint16_t v : values) Store16(f.value.data() + std::exchange(at, at + 2), v, big_);
        return f;
    }
    Field Long(uint16_t tag, uint32_t v) const {
        Field f = MakeField(tag, kExifLong, 1, Bytes(4));
        Store32(f.value.data(), v, big_);
        return f;
    }
    Field Rational(uint16_t tag, uint32_t numerator, uint32_t denominator) const {
        return Pair(tag, kExifRational, numerator, denominator);
    }
    Field SRational(uint16_t tag, int32_t numerator, int32_t denominator) const {
        return Pair(tag, kExifSRational, uint32_t(numerator), uint32_t(denominator));
    }
    // The text and NULs up to `count` bytes (counts longer than the text are how fixed-size fields
    // are kept).
    Field Ascii(uint16_t tag, const std::string& text, uint32_t count) const {
        Field f = MakeField(tag, kExifAscii, count, Bytes(count, 0));
        std::copy_n(text.begin(), std::min<size_t>(text.size(), count - 1), f.value.begin());
        return f;
    }
    Field Undefined(uint16_t tag, Bytes bytes) const {
        const auto count = uint32_t(bytes.size());
        return MakeField(tag, kExifUndefined, count, std::move(bytes));
    }
    Field Text4(uint16_t tag, const char (&version)[5]) const { return Undefined(tag, Bytes(version, version + 4)); }
    Field Link(uint16_t tag, int ifd) const {
        Field f = Long(tag, 0);
        f.link = ifd;
        return f;
    }
    Field Placed(uint16_t tag, uint32_t count, std::function<Bytes(uint32_t)> make) const {
        Field f = MakeField(tag, kExifUndefined, count, {});
        f.placed = std::move(make);
        return f;
    }

private:
    Field Pair(uint16_t tag, uint16_t type, uint32_t a, uint32_t b) const {
        Field f = MakeField(tag, type, 1, Bytes(8));
        Store32(f.value.data(), a, big_);
        Store32(f.value.data() + 4, b, big_);
        return f;
    }
    bool big_;
};

// Lays the IFDs out one after the other, each entry table followed by the values too long for their
// entries (on even offsets, as TIFF asks). `head` comes first (a TIFF header, a maker note's
// signature); the offsets written are `base` + the place in the result.
Bytes LayOut(bool big, const Bytes& head, const std::vector<Ifd>& ifds, uint32_t base) {
    // The places first: links may point forward.
    std::vector<size_t> ifdAt(ifds.size());
    std::vector<std::vector<size_t>> valueAt(ifds.size());
    size_t pos = head.size();
    for (size_t i = 0; i < ifds.size(); ++i) {
        pos += pos & 1;
        ifdAt[i] = pos;
        pos += 2 + 12 * ifds[i].fields.size() + 4;
        for (const Field& f : ifds[i].fields) {
            if (ValueBytes(f) <= 4) {
                valueAt[i].push_back(0);
                continue;
            }
            pos = std::max(pos, f.from);
            pos += pos & 1;
            valueAt[i].push_back(pos);
            pos += size_t(ValueBytes(f));
        }
        pos += ifds[i].gapAfter;
    }
    const size_t end = pos;
    const auto offsetOf = [&](int ifd) { return uint32_t(base + (ifd == kLinkToEnd ? end : ifdAt[size_t(ifd)])); };

    Bytes out(end, 0);
    std::copy(head.begin(), head.end(), out.begin());
    for (size_t i = 0; i < ifds.size(); ++i) {
        const std::vector<Field>& fields = ifds[i].fields;
        std::vector<size_t> order(fields.size());
        std::iota(order.begin(), order.end(), size_t(0));
        if (ifds[i].sortTable)
            std::stable_sort(order.begin(), order.end(),
                             [&](size_t a, size_t b) { return fields[a].tag < fields[b].tag; });
        uint8_t* table = out.data() + ifdAt[i];
        Store16(table, uint32_t(fields.size()), big);
        for (size_t k = 0; k < order.size(); ++k) {
            const Field& f = fields[order[k]];
            const size_t at = valueAt[i][order[k]];
            uint8_t* entry = table + 2 + 12 * k;
            Store16(entry, f.tag, big);
            Store16(entry + 2, f.type, big);
            Store32(entry + 4, f.count, big);
            Bytes value = f.placed ? f.placed(uint32_t(base + at)) : f.value;
            value.resize(size_t(ValueBytes(f)));
            if (f.link != kNoLink) Store32(entry + 8, offsetOf(f.link), big);
            else if (at == 0) std::copy(value.begin(), value.end(), entry + 8);
            else {
                Store32(entry + 8, uint32_t(base + at), big);
                std::copy(value.begin(), value.end(), out.begin() + ptrdiff_t(at));
            }
        }
        Store32(table + 2 + 12 * fields.size(), ifds[i].next == kNoLink ? 0 : offsetOf(ifds[i].next), big);
    }
    return out;
}

// ----- the templates -----------------------------------------------------------------------------

// The order of the IFDs in every template.
enum : int { kIfd0, kExifIfd, kInteropIfd, kIfd1 };

// What a date field holds until the builder fills it: the EXIF way of saying "unknown".
const std::string kUnknownDate = "    :  :     :  :  ";

constexpr const char* kMaker = "Kestrel";
constexpr const char* kProgram = "Orvelle";
constexpr const char* kSoftware = "Orvelle " ORVELLE_VERSION;

// Where the builder writes, counted from the segment's 0xFF (the TIFF header starts at 10). The pixel
// sizes and the thumbnail length are LONG fields and these are where their four bytes start: the low
// 16 bits lie there in the little-endian templates and 2 bytes further (294, 306, 670) in the
// big-endian ones, whose high half stays 0 for any size a JPEG can have.
struct Places {
    size_t length = 0;
    bool bigEndian = false;
    size_t dateTime = 0, dateTimeOriginal = 0, dateTimeDigitized = 0;  // 20 bytes each
    size_t width = 0, height = 0, thumbnailLength = 0;
};
constexpr Places kPlaces[] = {
    {640, false, 218, 436, 456, 284, 296, 616},     // Plain
    {1478, false, 256, 764, 784, 572, 584, 1442},   // FujiLeft
    {1490, false, 244, 724, 744, 532, 544, 1454},   // FujiRight
    {692, true, 178, 324, 344, 292, 304, 668},      // N3dsLeft
    {692, true, 178, 324, 344, 292, 304, 668},      // N3dsRight
};

// The APP1 marker, its length (of the template alone; the builder sets it again) and "Exif\0\0", then
// the TIFF structure with IFD0 right after its header.
Bytes Segment(bool big, const std::vector<Ifd>& ifds) {
    const Bytes tiffHead = big ? Bytes{'M', 'M', 0, 42, 0, 0, 0, 8} : Bytes{'I', 'I', 42, 0, 8, 0, 0, 0};
    const Bytes tiff = LayOut(big, tiffHead, ifds, 0);
    Bytes out{0xFF, 0xE1, 0, 0, 'E', 'x', 'i', 'f', 0, 0};
    out.insert(out.end(), tiff.begin(), tiff.end());
    Store16(out.data() + 2, uint32_t(out.size() - 2), true);
    return out;
}

Ifd InteropIfd(const Fields& f, size_t gapAfter = 0) {
    return Ifd{.fields = {f.Ascii(0x0001, "R98", 4), f.Text4(0x0002, "0100")}, .gapAfter = gapAfter};
}

// IFD1 describes the thumbnail that follows the template.
Ifd ThumbnailIfd(const Fields& f, bool withPositioning) {
    Ifd ifd{.fields = {f.Short(0x0103, {6}), f.Rational(0x011A, 72, 1), f.Rational(0x011B, 72, 1),
                       f.Short(0x0128, {2}), f.Link(0x0201, kLinkToEnd), f.Long(0x0202, 0)}};
    if (withPositioning) ifd.fields.push_back(f.Short(0x0213, {2}));
    return ifd;
}

// The program's own: a fixed layout with a few fixed exposure values, its Exif IFD table in the order
// given (with a second pixel size that stays 1632 x 1232) and 8 spare bytes before IFD1.
Bytes PlainTemplate() {
    const Fields f(false);
    const std::vector<Ifd> ifds = {
        {.fields = {f.Ascii(0x010F, kMaker, 13), f.Ascii(0x0110, kProgram, 16), f.Short(0x0112, {1}),
                    f.Rational(0x011A, 72, 1), f.Rational(0x011B, 72, 1), f.Short(0x0128, {2}),
                    f.Ascii(0x0131, kSoftware, 28), f.Ascii(0x0132, kUnknownDate, 20), f.Short(0x0213, {2}),
                    f.Link(0x8769, kExifIfd)},
         .next = kIfd1},
        {.fields = {f.Text4(0x9000, "0210"), f.Ascii(0x9003, kUnknownDate, 20), f.Ascii(0x9004, kUnknownDate, 20),
                    f.Long(0xA002, 0), f.Long(0xA003, 0), f.SRational(0x9201, 86, 10), f.Rational(0x9202, 517, 100),
                    f.SRational(0x9204, 0, 10), f.Short(0x9207, {5}), f.Short(0x9209, {0}),
                    f.Rational(0x920A, 69, 10), f.Text4(0xA000, "0100"), f.Short(0xA001, {1}),
                    f.Long(0xA002, 1632), f.Long(0xA003, 1232), f.Link(0xA005, kInteropIfd)},
         .sortTable = false},
        InteropIfd(f, 8),
        ThumbnailIfd(f, false),
    };
    return Segment(false, ifds);
}

// A Fujifilm maker note: "FUJIFILM", the offset of its IFD, the IFD; little-endian whatever the file,
// offsets counted from the note's first byte. The right image's note carries the parallax pair the MPO
// reader looks for (0xB211 then 0xB212, 0 over the sensor's width and height). `size` pads it so that
// what follows it lands on the fixed offsets.
Bytes FujiMakerNote(bool right, size_t size) {
    const Fields f(false);
    Ifd ifd{.fields = {f.Text4(0x0000, "0130"), f.Ascii(0x1000, "NORMAL ", 8), f.Short(0x1001, {3}),
                       f.Short(0x1002, {0}), f.Short(0x1003, {0}), f.Short(0x1004, {0}), f.Short(0x1010, {2}),
                       f.SRational(0x1011, 0, 100), f.Short(0x1020, {0}), f.Short(0x1021, {0}),
                       f.Short(0x1030, {0}), f.Short(0x1031, {0}), f.Short(0x1100, {0}), f.Short(0x1300, {0}),
                       f.Short(0x1301, {0}), f.Short(0x1302, {0}), f.Short(0x1400, {1}), f.Short(0x1401, {0}),
                       f.Short(0x1402, {0}), f.SRational(0x1404, 63, 10), f.SRational(0x1405, 189, 10)}};
    if (right) {
        ifd.fields.push_back(f.SRational(0xB211, 0, 3648));
        ifd.fields.push_back(f.SRational(0xB212, 0, 2736));
    }
    Bytes note = LayOut(false, {'F', 'U', 'J', 'I', 'F', 'I', 'L', 'M', 12, 0, 0, 0}, {ifd}, 0);
    note.resize(std::max(note.size(), size), 0);
    return note;
}

// Exposure values of a bright day at the wide end. The left image's IFD0 carries a PrintIM block and the
// right one's none; with that, a blank Copyright and the maker note sizes (466 and 518 bytes), every
// patched field lands where the fixed offsets say.
Bytes FujiTemplate(bool right) {
    const Fields f(false);
    Ifd ifd0{.fields = {f.Ascii(0x010F, "FUJIFILM", 9), f.Ascii(0x0110, "FinePix REAL3D W1", 18),
                        f.Short(0x0112, {1}), f.Rational(0x011A, 72, 1), f.Rational(0x011B, 72, 1),
                        f.Short(0x0128, {2}), f.Ascii(0x0131, "Digital Camera FinePix REAL 3D W1 Ver1.00", 44),
                        f.Ascii(0x0132, kUnknownDate, 20), f.Short(0x0213, {2}), f.Ascii(0x8298, "     ", 6),
                        f.Link(0x8769, kExifIfd)},
             .next = kIfd1};
    if (!right) {
        // "PrintIM", version, two reserved bytes, the entry count, then 6-byte entries (tag, value).
        Bytes printIm = {'P', 'r', 'i', 'n', 't', 'I', 'M', 0, '0', '2', '5', '0', 0, 0, 2, 0,
                         1, 0, 0x16, 0, 0x16, 0, 2, 0, 1, 0, 0, 0};
        ifd0.fields.push_back(f.Undefined(0xC4A5, std::move(printIm)));
    }
    const std::vector<Ifd> ifds = {
        ifd0,
        {.fields = {f.Rational(0x829A, 1, 250), f.Rational(0x829D, 37, 10), f.Short(0x8822, {2}),
                    f.Short(0x8827, {100}), f.Text4(0x9000, "0220"), f.Ascii(0x9003, kUnknownDate, 20),
                    f.Ascii(0x9004, kUnknownDate, 20), f.Undefined(0x9101, {1, 2, 3, 0}),
                    f.Rational(0x9102, 2, 1), f.SRational(0x9201, 797, 100), f.Rational(0x9202, 377, 100),
                    f.SRational(0x9203, 790, 100), f.SRational(0x9204, 0, 100), f.Rational(0x9205, 377, 100),
                    f.Short(0x9207, {5}), f.Short(0x9208, {0}), f.Short(0x9209, {16}), f.Rational(0x920A, 630, 100),
                    f.Undefined(0x927C, FujiMakerNote(right, right ? 518 : 466)), f.Text4(0xA000, "0100"),
                    f.Short(0xA001, {1}), f.Long(0xA002, 0), f.Long(0xA003, 0), f.Link(0xA005, kInteropIfd),
                    f.Rational(0xA20E, 5912, 1), f.Rational(0xA20F, 5912, 1), f.Short(0xA210, {3}),
                    f.Short(0xA217, {2}), f.Undefined(0xA300, {3}), f.Undefined(0xA301, {1}), f.Short(0xA401, {0}),
                    f.Short(0xA402, {0}), f.Short(0xA403, {0}), f.Short(0xA406, {0}), f.Short(0xA40A, {0}),
                    f.Short(0xA40C, {0})}},
        InteropIfd(f),
        ThumbnailIfd(f, true),
    };
    return Segment(false, ifds);
}

// The MPO reader takes the parallax of a 3DS file from the float at file byte 516, segment offset 514.
// It is the camera block's (0x28 in), and the block follows the maker note's IFD directly: exiftool
// takes a gap there for wrong offsets. So the maker note starts where that lands it, and the bytes
// between DateTimeDigitized and the note are spare.
constexpr uint32_t kN3dsParallaxTiffOffset = 514 - 10;
constexpr uint32_t kCameraInfoParallax = 0x28;
constexpr uint32_t kN3dsNoteIfdBytes = 2 + 12 + 4;
constexpr uint32_t kN3dsMakerNoteAt = kN3dsParallaxTiffOffset - kCameraInfoParallax - kN3dsNoteIfdBytes;
constexpr uint32_t kCameraInfoBytes = 94;  // up to the Interop IFD
constexpr uint32_t kN3dsMakerNoteBytes = kN3dsNoteIfdBytes + kCameraInfoBytes;

// A Nintendo 3DS maker note at TIFF offset `at`: an IFD (offsets from the TIFF header) whose only entry,
// 0x1101, points at the camera block: "3DS1", then fields left 0, the parallax float (0.0) among them.
Bytes N3dsMakerNote(uint32_t at) {
    const Fields f(true);
    Bytes cameraInfo(kCameraInfoBytes, 0);
    std::memcpy(cameraInfo.data(), "3DS1", 4);
    return LayOut(true, {}, {Ifd{.fields = {f.Undefined(0x1101, std::move(cameraInfo))}}}, at);
}

// Both eyes get the same block. The Exif IFD holds the tags JPEG files require and no more: with
// PixelXDimension at the 8th entry and DateTimeOriginal right after the table there is no room.
Bytes N3dsTemplate() {
    const Fields f(true);
    Field makerNote = f.Placed(0x927C, kN3dsMakerNoteBytes, N3dsMakerNote);
    makerNote.from = kN3dsMakerNoteAt;
    const std::vector<Ifd> ifds = {
        {.fields = {f.Ascii(0x010F, "Nintendo", 9), f.Ascii(0x0110, "Nintendo 3DS", 20), f.Short(0x0112, {1}),
                    f.Rational(0x011A, 72, 1), f.Rational(0x011B, 72, 1), f.Short(0x0128, {2}),
                    f.Ascii(0x0132, kUnknownDate, 20), f.Short(0x0213, {2}), f.Link(0x8769, kExifIfd)},
         .next = kIfd1},
        {.fields = {f.Text4(0x9000, "0220"), f.Ascii(0x9003, kUnknownDate, 20), f.Ascii(0x9004, kUnknownDate, 20),
                    f.Undefined(0x9101, {1, 2, 3, 0}), makerNote, f.Text4(0xA000, "0100"), f.Short(0xA001, {1}),
                    f.Long(0xA002, 0), f.Long(0xA003, 0), f.Link(0xA005, kInteropIfd)}},
        InteropIfd(f),
        ThumbnailIfd(f, false),
    };
    return Segment(true, ifds);
}

const Places* PlacesOf(ExifTemplateId id) {
    const auto i = size_t(id);
    return i < std::size(kPlaces) ? &kPlaces[i] : nullptr;
}

}  // namespace

const std::vector<uint8_t>& ExifTemplate(ExifTemplateId id) {
    static const std::array<Bytes, std::size(kPlaces)> templates = {PlainTemplate(), FujiTemplate(false),
                                                                    FujiTemplate(true), N3dsTemplate(),
                                                                    N3dsTemplate()};
    static const Bytes none;
    const auto i = size_t(id);
    return i < templates.size() ? templates[i] : none;
}

std::vector<uint8_t> ExifBuildFromTemplate(ExifTemplateId id, const std::string& date, int width, int height,
                                           const std::vector<uint8_t>& thumbnailJpeg) {
    const Places* places = PlacesOf(id);
    if (!places || date.size() != 19 || thumbnailJpeg.empty()) return {};
    if (width < 1 || width > 0xFFFF || height < 1 || height > 0xFFFF) return {};
    const Bytes& tpl = ExifTemplate(id);
    if (tpl.size() != places->length) return {};
    const size_t total = tpl.size() + thumbnailJpeg.size();
    if (total - 2 > 0xFFFF) return {};

    Bytes out;
    out.reserve(total);
    out.insert(out.end(), tpl.begin(), tpl.end());
    out.insert(out.end(), thumbnailJpeg.begin(), thumbnailJpeg.end());
    Store16(out.data() + 2, uint32_t(total - 2), true);
    for (size_t at : {places->dateTime, places->dateTimeOriginal, places->dateTimeDigitized}) {
        std::copy(date.begin(), date.end(), out.begin() + ptrdiff_t(at));
        out[at + 19] = 0;
    }
    const bool big = places->bigEndian;
    Store32(out.data() + places->width, uint32_t(width), big);
    Store32(out.data() + places->height, uint32_t(height), big);
    Store32(out.data() + places->thumbnailLength, uint32_t(thumbnailJpeg.size()), big);
    return out;
}

std::string ExifDateText(const std::tm& t) {
    // Widened so that no field can overflow on its way to the text.
    return FormatText("%04lld:%02lld:%02lld %02lld:%02lld:%02lld", 1900LL + t.tm_year, 1LL + t.tm_mon,
                      static_cast<long long>(t.tm_mday), static_cast<long long>(t.tm_hour),
                      static_cast<long long>(t.tm_min), static_cast<long long>(t.tm_sec));
}

}  // namespace orv
