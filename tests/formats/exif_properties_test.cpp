// The file properties rows. The EXIF data is made here by a small TIFF builder, in both byte orders;
// the camera files of the shared corpus are used when present (values checked against exiftool).
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "formats/exif/exif_edit.h"
#include "formats/exif/exif_properties.h"
#include "formats/exif/exif_reader.h"
#include "formats/exif/exif_templates.h"
#include "formats/load_info.h"
#include "formats/jpeg/jpeg_rewrite.h"
#include "formats/jpeg/jpeg_save.h"
#include "formats/jpeg/jpeg_segments.h"
#include "formats/stereo_files/mpo.h"
#include "test_images.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// ---------------------------------------------------------------------------------------------
// Making EXIF data

// One IFD entry as the builder writes it.
struct Field {
    uint16_t tag = 0;
    uint16_t type = 0;
    // The number of values the entry declares. Typed sets it to units / 2 for rationals. Tests may
    // overwrite it to claim more data than is written, as the 5000-byte text below does.
    uint32_t count = 0;
    std::vector<uint64_t> units;    // the values, each as wide as the type's unit (rationals: n, d, n, d...)
    int ifd = -1;                   // the value is the offset of this IFD of the file
    std::optional<uint32_t> field;  // the 4 value bytes as they stand: an offset anywhere, no data written
};

// Bytes per unit: 1 for the byte-sized types, 2 for the 16-bit ones and 8 for DOUBLE. Every other
// code takes 4, which covers LONG, SLONG, FLOAT, each half of a RATIONAL or SRATIONAL, and codes
// the switch does not name, such as 99.
int UnitWidth(uint16_t type) {
    switch (type) {
    case kExifByte: case kExifAscii: case kExifSByte: case kExifUndefined: return 1;
    case kExifShort: case kExifSShort: return 2;
    case kExifDouble: return 8;
    default: return 4;
    }
}

// Count is the number of values, not of units. Rationals take two units each, so Rat(0x829A, {{1,
// 250}}) gives units {1, 250} and count 1. An odd number of rational units is rounded down by the
// integer division.
Field Typed(uint16_t tag, uint16_t type, std::vector<uint64_t> units) {
    const uint32_t per = type == kExifRational || type == kExifSRational ? 2 : 1;
    return {tag, type, uint32_t(units.size() / per), std::move(units), -1, std::nullopt};
}

// Each character becomes one unit. A char above 0x7F may widen to a large unit, but Put keeps only
// its low byte, because the unit width of these types is 1.
Field Chars(uint16_t tag, uint16_t type, std::string_view s) {
    return Typed(tag, type, std::vector<uint64_t>(s.begin(), s.end()));
}

// The view takes one byte past the string, the zero that c_str guarantees, so the entry carries
// its terminator: "abc" gives count 4. Chars leaves that zero out when a test wants an
// unterminated text.
Field Ascii(uint16_t tag, std::string s) { return Chars(tag, kExifAscii, std::string_view(s.c_str(), s.size() + 1)); }
Field Short(uint16_t tag, std::vector<uint64_t> v) { return Typed(tag, kExifShort, std::move(v)); }
Field Long(uint16_t tag, std::vector<uint64_t> v) { return Typed(tag, kExifLong, std::move(v)); }

// Negative values are stored as their 16-bit two's complement pattern, so -1 becomes 0xFFFF, which
// Put then writes in the file's byte order.
Field SShort(uint16_t tag, std::vector<int> v) {
    std::vector<uint64_t> units;
    for (int x : v) units.push_back(uint16_t(x));
    return Typed(tag, kExifSShort, units);
}

// Works as SShort does, with 32 bits: -5 becomes 0xFFFFFFFB.
Field SLong(uint16_t tag, std::vector<int> v) {
    std::vector<uint64_t> units;
    for (int x : v) units.push_back(uint32_t(x));
    return Typed(tag, kExifSLong, units);
}

// Numerator and denominator are each cut to 32 bits and pushed as consecutive units, so {-2, 3}
// becomes 0xFFFFFFFE, 3. The type argument lets the same routine serve both rational types.
Field Rat(uint16_t tag, std::vector<std::pair<int64_t, int64_t>> v, uint16_t type = kExifRational) {
    std::vector<uint64_t> units;
    for (const auto& [n, d] : v) {
        units.push_back(uint32_t(n));
        units.push_back(uint32_t(d));
    }
    return Typed(tag, type, units);
}

Field SRat(uint16_t tag, std::vector<std::pair<int64_t, int64_t>> v) { return Rat(tag, std::move(v), kExifSRational); }

// The float's bit pattern becomes one 32-bit unit, so byte order applies to it as to any LONG.
Field Float(uint16_t tag, std::vector<float> v) {
    std::vector<uint64_t> units;
    for (float x : v) units.push_back(std::bit_cast<uint32_t>(x));
    return Typed(tag, kExifFloat, units);
}

// Doubles take one 8-byte unit, so even a single value never fits in the entry and always lands in
// the data area after the table.
Field Double(uint16_t tag, std::vector<double> v) {
    std::vector<uint64_t> units;
    for (double x : v) units.push_back(std::bit_cast<uint64_t>(x));
    return Typed(tag, kExifDouble, units);
}

// Carries no units. BuildTiff writes the offset of IFD number `ifd` of the recipe, which is known
// only once the layout is fixed.
Field Pointer(uint16_t tag, int ifd) { return {tag, kExifLong, 1, {}, ifd, std::nullopt}; }
// Writes `value` as the entry's four value bytes and writes no data. Count and offset can
// therefore claim anything, including data far past the end.
Field Raw(uint16_t tag, uint16_t type, uint32_t count, uint32_t value) { return {tag, type, count, {}, -1, value}; }

// The defaults give an empty IFD that ends the chain (next -1 is written as 0) and writes its true
// entry count.
struct Ifd {
    Ifd(std::vector<Field> f = {}, int n = -1, std::optional<uint16_t> c = {})
        : fields(std::move(f)), next(n), countField(c) {}
    std::vector<Field> fields;
    int next;                            // index of the next IFD of the chain
    std::optional<uint16_t> countField;  // the entry count as written, when not the real one
};

struct TiffRecipe {
    bool bigEndian = false;
    std::vector<Ifd> ifds;  // laid out in this order, each followed by its values; the first is IFD0
    // Values above 8 leave a zero-filled gap after the header. FarFile puts a text into that gap.
    uint32_t start = 8;     // offset of the first IFD
};

// Writes into a buffer of fixed size: Put never grows `out`, so every position must already exist.
struct Writer {
    Bytes& out;
    bool bigEndian;
    void Put(uint64_t at, uint64_t v, int width) {
        // Byte i takes bits 8*i and up in little-endian order, or the mirrored shift in big-endian
        // order; bits above width*8 are dropped. Put(2, 42, 2) writes 2A 00 for "II" and 00 2A for
        // "MM".
        for (int i = 0; i < width; ++i) out[at + uint64_t(i)] = uint8_t(v >> 8 * (bigEndian ? width - 1 - i : i));
    }
};

// Lays out the IFDs in two passes. The first fixes every IFD's offset and the total size: each IFD
// takes 2 + 12 * entries + 4 bytes of table, followed by its values longer than 4 bytes, each
// padded to even length. The second pass writes the header, tables and values at those positions,
// so pointers may name any IFD, earlier or later. Example: IFD0 at 8 with one 12-byte Ascii has an
// 18-byte table, its text at 26, and the data ends at 38.
Bytes BuildTiff(const TiffRecipe& r) {
    // Encodes the values in the recipe's byte order. It is called again in each pass, so both
    // passes see the same sizes.
    const auto encode = [&](const Field& f) {
        Bytes b(f.units.size() * size_t(UnitWidth(f.type)));
        Writer w{b, r.bigEndian};
        for (size_t i = 0; i < f.units.size(); ++i) w.Put(i * size_t(UnitWidth(f.type)), f.units[i], UnitWidth(f.type));
        return b;
    };
    std::vector<uint32_t> offsets;
    uint32_t pos = r.start;
    for (const Ifd& ifd : r.ifds) {
        offsets.push_back(pos);
        // Moves past the table; pos then points at this IFD's data area.
        pos += uint32_t(2 + 12 * ifd.fields.size() + 4);
        // Only fields with real units that do not fit in the entry take data space; raw and
        // pointer fields never do. (n + 1) & ~1 rounds up to even, so a 5-byte text takes 6.
        for (const Field& f : ifd.fields)
            if (!f.field && f.ifd < 0 && encode(f).size() > 4) pos += uint32_t((encode(f).size() + 1) & ~size_t(1));
    }
    // Starts zero-filled, so gaps, padding bytes and the tails of short inline values stay zero.
    Bytes out(pos);
    Writer w{out, r.bigEndian};
    out[0] = out[1] = r.bigEndian ? 'M' : 'I';
    // The magic 42 is written in the chosen byte order, like every other number.
    w.Put(2, 42, 2);
    // IFD0's offset, or 0 when the recipe has no IFDs.
    w.Put(4, offsets.empty() ? 0 : offsets[0], 4);
    for (size_t k = 0; k < r.ifds.size(); ++k) {
        const Ifd& ifd = r.ifds[k];
        uint32_t at = offsets[k];
        // Same layout as the first pass: the data cursor starts right after this table.
        uint32_t data = at + uint32_t(2 + 12 * ifd.fields.size() + 4);
        // countField writes a count other than the real one while the real entries still follow. A
        // larger count makes a reader look past the table into the data or past the end.
        w.Put(at, ifd.countField.value_or(uint16_t(ifd.fields.size())), 2);
        at += 2;
        for (const Field& f : ifd.fields) {
            w.Put(at, f.tag, 2);
            w.Put(at + 2, f.type, 2);
            w.Put(at + 4, f.count, 4);
            if (f.field) {
                w.Put(at + 8, *f.field, 4);
            } else if (f.ifd >= 0) {
                // The index must name an IFD of the recipe, since it indexes offsets directly.
                w.Put(at + 8, offsets[size_t(f.ifd)], 4);
            } else if (const Bytes b = encode(f); b.size() <= 4) {
                std::copy(b.begin(), b.end(), out.begin() + at + 8);
            } else {
                // For longer values the entry holds the data cursor's offset and the bytes go
                // there. The cursor then moves on by the padded size, matching the first pass.
                w.Put(at + 8, data, 4);
                std::copy(b.begin(), b.end(), out.begin() + data);
                data += uint32_t((b.size() + 1) & ~size_t(1));
            }
            at += 12;
        }
        // Next-IFD offset, or 0 to end the chain. Any index is allowed, so a chain can lead back
        // to an earlier IFD or to itself.
        w.Put(at, ifd.next >= 0 ? offsets[size_t(ifd.next)] : 0, 4);
    }
    return out;
}

// Fixed scan bytes that follow the EXIF data. The cut tests use its size to find where the TIFF
// data starts.
constexpr uint8_t kScan[] = {0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00, 0x3F, 0x00, 0x12, 0x34, 0xFF, 0xD9};

// A JPEG file start: SOI, an optional comment, the APP1 with the TIFF data, then a scan. With app1Bytes,
// the segment holds only the start of the TIFF data and the rest lies after the scan, where its offsets
// point.
Bytes Jpeg(const Bytes& tiff, std::string_view comment = {}, std::optional<size_t> app1Bytes = std::nullopt) {
    Bytes j = {0xFF, 0xD8};
    if (!comment.empty()) {
        // The comment segment's length counts its own two length bytes, so "A comment" gives 11.
        const size_t n = comment.size() + 2;
        j.insert(j.end(), {0xFF, 0xFE, uint8_t(n >> 8), uint8_t(n)});
        j.insert(j.end(), comment.begin(), comment.end());
    }
    const size_t inSegment = app1Bytes.value_or(tiff.size());
    // Counts the 2 length bytes, the 6 of "Exif\0\0" and the TIFF bytes inside the segment: a
    // 38-byte TIFF gives 46.
    const size_t n = 2 + 6 + inSegment;
    j.insert(j.end(), {0xFF, 0xE1, uint8_t(n >> 8), uint8_t(n), 'E', 'x', 'i', 'f', 0, 0});
    // TIFF offsets count from this position, which is 12 when there is no comment.
    const size_t tiffAt = j.size();
    // All the TIFF data is appended, even when the segment claims only part of it.
    j.insert(j.end(), tiff.begin(), tiff.end());
    if (!app1Bytes) {
        // Without app1Bytes the scan follows the whole TIFF data.
        j.insert(j.end(), std::begin(kScan), std::end(kScan));
    } else {
        // The scan overwrites the TIFF bytes right after the segment's end, so the segment is
        // followed by a scan as a JPEG needs. All later TIFF bytes keep their positions relative
        // to the header. The TIFF data must be at least inSegment plus the scan's size long, and
        // the overwritten bytes are lost.
        std::copy(std::begin(kScan), std::end(kScan), j.begin() + long(tiffAt + inSegment));
    }
    return j;
}

// Decodes from memory with no reader for more data, so only what the buffer holds can be read.
ExifProperties Decode(const Bytes& j) { return ExifDecodeRows(j.data(), j.size()); }

// Four lower-case hex digits, the form of row IDs: 0x829A gives "829a" and 0x0001 gives "0001".
std::string Hex(uint16_t tag) {
    char s[8];
    std::snprintf(s, sizeof s, "%04x", tag);
    return s;
}

// Pointers into p.rows, valid while p lives unchanged.
std::vector<const ExifPropertyRow*> RowsWithId(const ExifProperties& p, const std::string& id) {
    std::vector<const ExifPropertyRow*> found;
    for (const ExifPropertyRow& r : p.rows)
        if (r.id == id) found.push_back(&r);
    return found;
}

// IDs in row order, so tests can compare the order of rows as well as their set.
std::vector<std::string> Ids(const ExifProperties& p) {
    std::vector<std::string> ids;
    for (const ExifPropertyRow& r : p.rows) ids.push_back(r.id);
    return ids;
}

// Well-formed UTF-8, by the table of the Unicode standard: no stray continuation byte, overlong form,
// surrogate, value past U+10FFFF or cut character.
bool IsUtf8(std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        const uint8_t c = uint8_t(s[i]);
        size_t n = 1;
        // Bounds for the first continuation byte. The narrowed ones keep out overlong forms after
        // E0 and F0, surrogates after ED, and values past U+10FFFF after F4. Example:
        // "\xED\xA0\x80" fails because A0 is above 9F.
        uint8_t low = 0x80, high = 0xBF;
        if (c < 0x80) n = 1;
        else if (c >= 0xC2 && c <= 0xDF) n = 2;
        else if (c == 0xE0) n = 3, low = 0xA0;
        else if (c == 0xED) n = 3, high = 0x9F;
        else if (c >= 0xE1 && c <= 0xEF) n = 3;
        else if (c == 0xF0) n = 4, low = 0x90;
        else if (c == 0xF4) n = 4, high = 0x8F;
        else if (c >= 0xF1 && c <= 0xF3) n = 4;
        else return false;
        // A character cut by the end fails: "ab\xE2\x82" needs three bytes where only two remain.
        if (s.size() - i < n) return false;
        for (size_t k = 1; k < n; ++k) {
            const uint8_t b = uint8_t(s[i + k]);
            // Only the first continuation byte has narrowed bounds; later ones take 80 to BF.
            if (b < (k == 1 ? low : 0x80) || b > (k == 1 ? high : 0xBF)) return false;
        }
        i += n;
    }
    return true;
}

// IFD0 pointing to an Exif IFD (1) and a GPS IFD (2); the Exif IFD points to an interoperability IFD (3).
enum class In { Ifd0, Exif, Gps, Interop };
// Builds the four IFDs in enum order, so size_t(in) picks the IFD that receives the field. The
// field goes after any pointers, which puts its row after the pointer rows of the same IFD. The
// GPS and interoperability IFDs hold nothing but this field.
TiffRecipe WithField(In in, const Field& f, bool bigEndian) {
    TiffRecipe r;
    r.bigEndian = bigEndian;
    r.ifds = {Ifd{{Pointer(0x8769, 1), Pointer(0x8825, 2)}}, Ifd{{Pointer(0xA005, 3)}}, Ifd{}, Ifd{}};
    r.ifds[size_t(in)].fields.push_back(f);
    return r;
}

// ---------------------------------------------------------------------------------------------
// Values

struct ValueCase {
    // Label for the trace; the loop appends the byte order.
    const char* what;
    In in;
    Field field;
    // Expected item text, spelled as the decoder's tables give it, trailing spaces included
    // ("Model ", "Orientation ").
    const char* item;
    std::string content;
};

TEST(ExifProperties, FormatsEachValueByItsTypeAndTag) {
    // The expected texts follow EXIF's APEX values. ShutterSpeedValue 458752/65536 = 7 gives 1/2^7
    // = 1/128 s. ApertureValue 5 gives 2^(5/2) = 5.66, shown as F5.6, and 3 gives 2.83, shown as
    // F2.8. Where 2^n would leave the range (2^40 s, 2^100) or a denominator is 0, the plain n/d
    // form stays. ExposureBiasValue -2/3 shows EV-0.66, two decimals cut rather than rounded.
    // 10/1600 reduces to 1/160.
    const ValueCase cases[] = {
        // Rationals with their special forms, and the plain form whenever those would divide by zero
        // or leave the range.
        {"ExposureTime 1/250", In::Exif, Rat(0x829A, {{1, 250}}), "ExposureTime", "1/250 seconds"},
        {"ExposureTime 10/1600", In::Exif, Rat(0x829A, {{10, 1600}}), "ExposureTime", "1/160 seconds"},
        {"ExposureTime 0/0", In::Exif, Rat(0x829A, {{0, 0}}), "ExposureTime", "0/0"},
        {"ExposureTime 0/1", In::Exif, Rat(0x829A, {{0, 1}}), "ExposureTime", "0/1"},
        {"ExposureTime of two seconds", In::Exif, Rat(0x829A, {{2, 1}}), "ExposureTime", "2/1"},
        {"FNumber 28/10", In::Exif, Rat(0x829D, {{28, 10}}), "FNumber", "F2.8"},
        {"FNumber 28/0", In::Exif, Rat(0x829D, {{28, 0}}), "FNumber", "28/0"},
        {"ShutterSpeedValue 7", In::Exif, SRat(0x9201, {{458752, 65536}}), "ShutterSpeedValue", "1/128 seconds"},
        {"ShutterSpeedValue 2^40 overflows", In::Exif, SRat(0x9201, {{40, 1}}), "ShutterSpeedValue", "40/1"},
        {"ShutterSpeedValue of four seconds", In::Exif, SRat(0x9201, {{-2, 1}}), "ShutterSpeedValue", "-2/1"},
        {"ShutterSpeedValue 1/0", In::Exif, SRat(0x9201, {{1, 0}}), "ShutterSpeedValue", "1/0"},
        {"ApertureValue 5", In::Exif, Rat(0x9202, {{5, 1}}), "ApertureValue", "F5.6"},
        {"ApertureValue 2", In::Exif, Rat(0x9202, {{2, 1}}), "ApertureValue", "F2.0"},
        {"ApertureValue 0/0", In::Exif, Rat(0x9202, {{0, 0}}), "ApertureValue", "0/0"},
        {"MaxApertureValue 3", In::Exif, Rat(0x9205, {{3, 1}}), "MaxApertureValue", "F2.8"},
        {"MaxApertureValue 2^100 overflows", In::Exif, Rat(0x9205, {{200, 1}}), "MaxApertureValue", "200/1"},
        {"ExposureBiasValue -2/3", In::Exif, SRat(0x9204, {{-2, 3}}), "ExposureBiasValue", "EV-0.66"},
        {"ExposureBiasValue 1/3", In::Exif, SRat(0x9204, {{1, 3}}), "ExposureBiasValue", "EV0.33"},
        {"ExposureBiasValue -1/0", In::Exif, SRat(0x9204, {{-1, 0}}), "ExposureBiasValue", "-1/0"},
        {"BrightnessValue 1234/100", In::Exif, Rat(0x9203, {{1234, 100}}), "BrightnessValue", "EV12.34"},
        {"FocalLength 35/1", In::Exif, Rat(0x920A, {{35, 1}}), "FocalLength", "35.000 (mm)"},
        {"FocalLength 2345/100", In::Exif, Rat(0x920A, {{2345, 100}}), "FocalLength", "23.450 (mm)"},
        {"FocalLength 7/0", In::Exif, Rat(0x920A, {{7, 0}}), "FocalLength", "7/0"},
        {"SubjectDistance 3/4", In::Exif, Rat(0x9206, {{3, 4}}), "SubjectDistance", "0.750 (m)"},
        {"DigitalZoomRatio 0/0", In::Exif, Rat(0xA404, {{0, 0}}), "DigitalZoomRatio", "0/0"},
        {"SRATIONAL plain form keeps its sign", In::Exif, SRat(0xA404, {{-3, 2}}), "DigitalZoomRatio", "-3/2"},
        {"plain form shows the first value", In::Ifd0, Rat(0x011A, {{72, 1}, {3, 1}}), "XResolution", "72/1"},
        // Texts.
        {"ASCII", In::Ifd0, Ascii(0x0131, "Orvelle 1.0"), "Software", "Orvelle 1.0"},
        {"ASCII in the entry without a zero byte", In::Ifd0, Chars(0x0110, kExifAscii, "M-1X"), "Model ", "M-1X"},
        {"ASCII ends at its first zero byte", In::Ifd0, Chars(0x013B, kExifAscii, std::string_view("Ann\0Bob", 7)),
         "Artist", "Ann"},
        {"ASCII control characters", In::Ifd0, Ascii(0x010D, "a\tb\r\nc"), "Document Name", "a b  c"},
        {"ASCII longer than the column", In::Ifd0, Ascii(0x010E, std::string(200, 'a')), "ImageDescription",
         std::string(120, 'a')},
        {"ASCII cut before a split character", In::Ifd0, Ascii(0x8298, std::string(119, 'b') + "\xC3\xA9"),
         "Copyright", std::string(119, 'b')},
        // Bytes that form no UTF-8 character read "\xNN"; valid UTF-8 stays as it is.
        {"ASCII in another code page", In::Ifd0, Ascii(0x0131, "Photoshop\xA8 4.0"), "Software", "Photoshop\\xA8 4.0"},
        {"ASCII in UTF-8", In::Ifd0, Ascii(0x013B, "Zo\xC3\xAB \xE6\x9D\xB1 \xF0\x9F\x93\xB7"), "Artist",
         "Zo\xC3\xAB \xE6\x9D\xB1 \xF0\x9F\x93\xB7"},
        {"ASCII of malformed UTF-8", In::Ifd0, Ascii(0x8298, "\xC0\xAF|\xED\xA0\x80|\xF4\x90\x80\x80|\x80|\xF8"),
         "Copyright", "\\xC0\\xAF|\\xED\\xA0\\x80|\\xF4\\x90\\x80\\x80|\\x80|\\xF8"},
        {"ASCII ending inside a character", In::Ifd0, Ascii(0x010D, "ab\xE2\x82"), "Document Name", "ab\\xE2\\x82"},
        {"ASCII control character beside a stray byte", In::Ifd0, Ascii(0x0110, "a\t\xFF"), "Model ", "a \\xFF"},
        {"ASCII escape not cut at the column", In::Ifd0, Ascii(0x010E, std::string(118, 'a') + "\xFF"),
         "ImageDescription", std::string(118, 'a')},
        {"ASCII escape ending at the column", In::Ifd0, Ascii(0x010E, std::string(116, 'a') + "\xFF" + "b"),
         "ImageDescription", std::string(116, 'a') + "\\xFF"},
        // Single bytes.
        {"UNDEFINED of 4", In::Exif, Chars(0x9000, kExifUndefined, "0220"), "ExifVersion", "0220"},
        {"UNDEFINED of 8", In::Exif, Chars(0x9286, kExifUndefined, "ABCDEFGH"), "UserComment", "ABCDEFGH"},
        {"UNDEFINED longer than 8", In::Exif, Chars(0x9286, kExifUndefined, std::string_view("ASCII\0\0\0Hello", 13)),
         "UserComment", "ASCII[00][00][00]..."},
        {"BYTE outside the printable range", In::Exif, Typed(0xA302, kExifByte, {0x20, 0x7E, 0x7F, 0x21, 0xC3}),
         "CFAPattern", "[20]~[7F]![C3]"},
        {"FileSource 3", In::Exif, Chars(0xA300, kExifUndefined, "\x03"), "FileSource", "Direct capture"},
        {"FileSource 2", In::Exif, Chars(0xA300, kExifUndefined, "\x02"), "FileSource", "[02]"},
        {"SBYTE", In::Exif, Typed(0xA301, kExifSByte, {1}), "SceneType", "[01]"},
        // SHORT and LONG.
        {"SHORT values", In::Ifd0, Short(0x0102, {8, 8, 8}), "BitsPerSample ", "8,8,8"},
        {"SHORT more than four", In::Ifd0, Short(0x0102, {1, 2, 3, 4, 5}), "BitsPerSample ", "1,2,3,4,..."},
        {"SSHORT keeps its sign", In::Exif, SShort(0x8827, {-1, 400}), "ISOSpeedRatings", "-1,400"},
        {"LONG", In::Exif, Long(0xA002, {4000}), "ExifImageWidth", "4000"},
        {"LONG more than two", In::Ifd0, Long(0x0111, {10, 20, 30}), "StripOffsets", "10,20,..."},
        {"SLONG keeps its sign", In::Ifd0, SLong(0x0117, {-5, 7}), "StripByteConunts", "-5,7"},
        // Enumerated SHORT tags: their texts, "unknown" for values without one.
        {"Orientation 6", In::Ifd0, Short(0x0112, {6}), "Orientation ", "0th row is right side, 0th column is top."},
        {"Orientation 9", In::Ifd0, Short(0x0112, {9}), "Orientation ", "unknown"},
        {"Orientation as a LONG", In::Ifd0, Long(0x0112, {6}), "Orientation ", "6"},
        {"Compression 7", In::Ifd0, Short(0x0103, {7}), "Compression ", "JPEG compression"},
        {"Compression 34677", In::Ifd0, Short(0x0103, {34677}), "Compression ", "SGI Log 24-bit packed"},
        {"ResolutionUnit 2", In::Ifd0, Short(0x0128, {2}), "ResolutionUnit", "inches"},
        {"FocalPlaneResolutionUnit 3", In::Exif, Short(0xA210, {3}), "FocalPlaneResolutionUnit", "centimeters"},
        {"YCbCrPositioning 2", In::Ifd0, Short(0x0213, {2}), "YCbCrPositioning", "co-sited"},
        {"ExposureProgram 8", In::Exif, Short(0x8822, {8}), "ExposureProgram",
         "Landscape mode (for landscape photos with the background in focus)"},
        {"MeteringMode 255", In::Exif, Short(0x9207, {255}), "MeteringMode", "unknown"},
        {"LightSource 255", In::Exif, Short(0x9208, {255}), "LightSource", "other light source"},
        {"LightSource 12", In::Exif, Short(0x9208, {12}), "LightSource", "Daylight fluorescent (D 5700 - 7100K)"},
        {"Flash 0x5F", In::Exif, Short(0x9209, {0x5F}), "Flash",
         "Flash fired, auto mode, return light detected, red-eye reduction mode"},
        {"Flash 0x10", In::Exif, Short(0x9209, {0x10}), "Flash", "Flash did not fire, compulsory flash mode"},
        {"Flash 0x02", In::Exif, Short(0x9209, {0x02}), "Flash", "unknown"},
        {"ColorSpace uncalibrated", In::Exif, Short(0xA001, {0xFFFF}), "ColorSpace", "unknown"},
        {"SensingMethod 2", In::Exif, Short(0xA217, {2}), "SensingMethod", "One-chip color area sensor"},
        {"CustomRendered 1", In::Exif, Short(0xA401, {1}), "CustomRendered", "Custom process"},
        {"WhiteBalance 1", In::Exif, Short(0xA403, {1}), "WhiteBalance", "Manual white balance"},
        {"SceneCaptureType 3", In::Exif, Short(0xA406, {3}), "SceneCaptureType", "Night scene"},
        {"GainControl 4", In::Exif, Short(0xA407, {4}), "GainControl", "High gain down"},
        {"Sharpness 2", In::Exif, Short(0xA40A, {2}), "Sharpness", "Hard"},
        {"Saturation 1", In::Exif, Short(0xA409, {1}), "Saturation", "Low saturation"},
        {"SubjectDistanceRange 0", In::Exif, Short(0xA40C, {0}), "SubjectDistanceRange", "unknown"},
        {"SubjectArea of 2", In::Exif, Short(0x9214, {100, 200}), "SubjectLocation",
         "X coordinate(100),Y coordinate(200)"},
        {"SubjectArea of 3", In::Exif, Short(0x9214, {10, 20, 30}), "SubjectLocation",
         "Center X coordinate(10),Center Y coordinate(20),Diameter(30)"},
        {"SubjectArea of 4", In::Exif, Short(0x9214, {1, 2, 3, 4}), "SubjectLocation",
         "Center X coordinate(1),Center Y coordinate(2),Width of the area(3),Height of the area(4)"},
        {"SubjectArea of 1", In::Exif, Short(0x9214, {5}), "SubjectLocation", "unknown"},
        {"FocalLengthIn35mmFilm 0", In::Exif, Short(0xA405, {0}), "FocalLengthIn35mmFilm", "unknown"},
        {"FocalLengthIn35mmFilm 50", In::Exif, Short(0xA405, {50}), "FocalLengthIn35mmFilm", "50mm"},
        // Floating point: six decimals, in any locale.
        {"FLOAT", In::Exif, Float(0xA20B, {1.5f}), "FlashEnergy", "1.500000"},
        {"FLOAT more than one", In::Exif, Float(0xA215, {0.25f, 2.0f}), "ExposureIndex", "0.250000,..."},
        {"DOUBLE", In::Exif, Double(0xA20E, {-2.125}), "FocalPlaneXResolution", "-2.125000"},
        // Types the reader does not know.
        {"type 13", In::Exif, Raw(0x9003, 13, 1, 0), "DateTimeOriginal", "unknown"},
        {"type 0", In::Exif, Raw(0x9004, 0, 40, 12345), "DateTimeDigitized", "unknown"},
        // Names as the tables write them.
        {"Threshholding", In::Ifd0, Short(0x0107, {1}), "Threshholding", "1"},
        {"X Potision", In::Ifd0, Rat(0x011E, {{0, 1}}), "X Potision", "0/1"},
        {"lines w wrong pixel count", In::Ifd0, Long(0x0146, {3}), "lines w wrong pixel count", "3"},
        {"New Subfile Type", In::Ifd0, Long(0x00FE, {0}), "New Subfile Type", "0"},
        {"SubjectLocation A214", In::Exif, Short(0xA214, {1, 2}), "SubjectLocation ", "1,2"},
        {"ImageUniqueID", In::Exif, Ascii(0xA420, "abc"), "ImageUniqueID", "abc"},
        {"a tag of no table", In::Exif, Short(0xC4A5, {1}), "unknown", "1"},
        {"interoperability index", In::Interop, Ascii(0x0001, "R98"), "unknown", "R98"},
        // GPS.
        {"GPS version", In::Gps, Typed(0x0000, kExifByte, {2, 2, 0, 0}), "unknown", "[02][02][00][00]"},
        {"GPSLatitude", In::Gps, Rat(0x0002, {{54, 1}, {5938, 100}, {0, 1}}), "GPSLatitude", "54 deg 59 ' 22.80 \""},
        {"GPSLongitude", In::Gps, Rat(0x0004, {{8, 1}, {21, 1}, {56297, 1000}}), "GPSLongitude", "8 deg 21 ' 56.30 \""},
        {"GPSLatitude", In::Gps, Rat(0x0002, {{549896667, 10000000}, {0, 1}, {0, 1}}), "GPSLatitude", "54 deg 59 ' 22.80 \""},
        // Seconds of 0/0 (minutes with decimals): degrees and minutes still show, split into seconds.
        {"GPSLatitude 0/0 seconds", In::Gps, Rat(0x0002, {{48, 1}, {5332358, 100000}, {0, 0}}), "GPSLatitude",
         "48 deg 53 ' 19.41 \""},
        {"GPSLatitude 0/0 minutes and seconds", In::Gps, Rat(0x0002, {{485, 10}, {0, 0}, {0, 0}}), "GPSLatitude",
         "48 deg 30 ' 0.00 \""},
        {"GPSLatitude 0/0 degrees", In::Gps, Rat(0x0002, {{0, 0}, {53, 1}, {19, 1}}), "GPSLatitude", "0/0"},
        {"GPSLatitude 5/0 seconds", In::Gps, Rat(0x0002, {{48, 1}, {53, 1}, {5, 0}}), "GPSLatitude", "48/1"},
        {"GPSLatitude of two values", In::Gps, Rat(0x0002, {{48, 1}, {53, 1}}), "GPSLatitude", "48/1"},
        {"GPSTimeStamp", In::Gps, Rat(0x0007, {{14, 1}, {58, 1}, {24, 1}}), "GPSTimeStamp", "14 : 58 : 24 (UTC)"},
        // Each value over its own denominator, with the decimals it needs (at most six, rounded).
        {"GPSTimeStamp seconds in hundredths", In::Gps, Rat(0x0007, {{14, 1}, {27, 1}, {724, 100}}), "GPSTimeStamp",
         "14 : 27 : 7.24 (UTC)"},
        {"GPSTimeStamp every value in thousandths", In::Gps, Rat(0x0007, {{15000, 1000}, {12000, 1000}, {7000, 1000}}),
         "GPSTimeStamp", "15 : 12 : 7 (UTC)"},
        {"GPSTimeStamp two thirds of a second", In::Gps, Rat(0x0007, {{23, 1}, {59, 1}, {2, 3}}), "GPSTimeStamp",
         "23 : 59 : 0.666667 (UTC)"},
        {"GPSTimeStamp 0/0 seconds", In::Gps, Rat(0x0007, {{14, 1}, {27, 1}, {0, 0}}), "GPSTimeStamp", "14/1"},
        {"GPSAltitude", In::Gps, Rat(0x0006, {{3241, 10}}), "GPSAltitude", "3241/10"},
        {"GPSDate", In::Gps, Ascii(0x001D, "2024:05:01"), "GPSDate", "2024:05:01"},
        {"GPSProcessingMethod", In::Gps, Chars(0x001B, kExifUndefined, std::string_view("ASCII\0\0\0GPS", 11)), "GPS",
         "ASCII[00][00][00]..."},
        {"GPSDestDistance", In::Gps, Rat(0x001A, {{5, 2}}), "GPSDestDistance", "5/2"},
        {"GPS formats stay in the GPS IFD", In::Exif, Rat(0x0007, {{14, 1}, {58, 1}, {24, 1}}), "unknown", "14/1"},
        {"Exif formats stay out of it", In::Gps, Rat(0x829A, {{1, 250}}), "unknown", "1/250"},
    };
    // Every case runs in both byte orders, so each value is read from both layouts.
    for (const ValueCase& c : cases) {
        for (const bool bigEndian : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (bigEndian ? " (MM)" : " (II)"));
            // The whole path of a file: recipe, TIFF data, a JPEG with one APP1 segment, then the
            // row decoder.
            const ExifProperties p = Decode(Jpeg(BuildTiff(WithField(c.in, c.field, bigEndian))));
            ASSERT_TRUE(p.hasExif);
            // Exactly one row must carry the tag's ID. The pointer tags that WithField adds give
            // rows under their own IDs, so they are not counted here.
            const auto rows = RowsWithId(p, Hex(c.field.tag));
            ASSERT_EQ(rows.size(), 1u);
            // GPS cases split degrees into minutes and seconds. 59.38 minutes give 59' and 0.38 ×
            // 60 = 22.80". 54.9896667 degrees give the same. 53.32358 minutes beside 0/0 seconds
            // give 53' and 0.32358 × 60 = 19.41". 48.5 degrees give 30' 0.00".
            EXPECT_EQ(rows[0]->item, c.item);
            // Texts keep to a 120-byte column: 200 'a' give 120. 119 'b' plus a two-byte é would
            // make 121, so the split character is dropped whole. An escape takes four bytes: 118
            // 'a' plus \xFF (122) loses the escape, while 116 'a' plus \xFF (120) keeps it and
            // loses the 'b'.
            EXPECT_EQ(rows[0]->content, c.content);
        }
    }
}

// IFD0 and its chain, then the Exif, interoperability and GPS IFDs, each row with its lower-case ID.
TEST(ExifProperties, RowsFollowTheIfdsInOrder) {
    for (const bool bigEndian : {false, true}) {
        TiffRecipe r;
        r.bigEndian = bigEndian;
        // Byte layout differs from reading order: Exif sits third and GPS fifth in the bytes. The
        // expected rows still follow IFD0, its chain to the second IFD, the Exif IFD with its
        // interoperability IFD, and the GPS IFD last.
        r.ifds = {
            Ifd{{Ascii(0x010F, "Maker X"), Pointer(0x8769, 2), Pointer(0x8825, 4)}, 1},
            Ifd{{Short(0x0103, {6})}},
            Ifd{{Rat(0x829A, {{1, 60}}), Pointer(0xA005, 3)}},
            Ifd{{Ascii(0x0001, "R98")}},
            Ifd{{Ascii(0x0001, "N")}},
        };
        // A comment segment comes before APP1, so the TIFF data starts later and the comment is
        // read too.
        const ExifProperties p = Decode(Jpeg(BuildTiff(r), "A comment"));
        EXPECT_TRUE(p.hasExif);
        EXPECT_EQ(p.comment, "A comment");
        // IFD0's three rows, its chain's one, the Exif IFD's two, then the interoperability IFD's
        // row before the GPS IFD's.
        const std::vector<std::string> ids = {"010f", "8769", "8825", "0103", "829a", "a005", "0001", "0001"};
        EXPECT_EQ(Ids(p), ids);
        ASSERT_EQ(p.rows.size(), ids.size());
        EXPECT_EQ(p.rows[0].content, "Maker X");
        EXPECT_EQ(p.rows[0].item, "Maker");
        // Tag 1 is named by its IFD: "unknown" in the interoperability IFD, GPSLatitudeRef in the
        // GPS IFD.
        EXPECT_EQ(p.rows[6].item, "unknown");
        EXPECT_EQ(p.rows[7].item, "GPSLatitudeRef");
        // A Ref tag with no latitude value gives no position.
        EXPECT_FALSE(p.latitudeE7);
    }
}

struct GpsCase {
    const char* what;
    std::vector<std::pair<int64_t, int64_t>> latitude, longitude;
    const char *latitudeRef, *longitudeRef;  // null: no Ref tag
    std::optional<int64_t> latitudeE7, longitudeE7;
};

TEST(ExifProperties, GpsPositionIsSignedByItsRefTags) {
    // 54 + 59.38/60 = 54.98966667 rounds to 549896667. 1 + 54.85/60 = 1.91416667, and W makes it
    // -19141667. 33 + 52/60 + 4/3600 = 33.8677778, and S makes it -338677778. Without Ref tags the
    // values stay positive: 1/2 degree and 30 minutes both give 5000000. A latitude of 91 gives
    // none, while a longitude of 180 W is kept as -1800000000.
    const GpsCase cases[] = {
        // 54 deg 59.38' N, 1 deg 54.85' W: minutes over their own denominator.
        {"north west", {{54, 1}, {5938, 100}, {0, 1}}, {{1, 1}, {5485, 100}, {0, 1}}, "N", "W", 549896667, -19141667},
        {"south east with seconds", {{33, 1}, {52, 1}, {4, 1}}, {{151, 1}, {12, 1}, {2655, 100}}, "S", "E", -338677778,
         1512073750},
        {"no Ref tags", {{1, 2}, {0, 1}, {0, 1}}, {{0, 1}, {30, 1}, {0, 1}}, nullptr, nullptr, 5000000, 5000000},
        // Seconds of 0/0 count as 0 (the minutes carry the fraction); degrees of 0/0 and a zero
        // denominator under a number give no position.
        {"0/0 seconds", {{48, 1}, {5332358, 100000}, {0, 0}}, {{21, 1}, {259507, 100000}, {0, 0}}, "N", "E", 488887263,
         210432512},
        {"zero denominators", {{48, 1}, {53, 1}, {5, 0}}, {{0, 0}, {2, 1}, {35, 1}}, "N", "E", {}, {}},
        {"off the globe", {{91, 1}, {0, 1}, {0, 1}}, {{180, 1}, {0, 1}, {0, 1}}, "N", "W", std::nullopt, -1800000000},
    };
    for (const GpsCase& c : cases) {
        for (const bool bigEndian : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (bigEndian ? " (MM)" : " (II)"));
            // The Ref tags after the values: the sign does not depend on the order.
            Ifd gps{{Rat(0x0002, c.latitude), Rat(0x0004, c.longitude)}};
            if (c.latitudeRef) gps.fields.push_back(Ascii(0x0001, c.latitudeRef));
            if (c.longitudeRef) gps.fields.push_back(Ascii(0x0003, c.longitudeRef));
            TiffRecipe r;
            r.bigEndian = bigEndian;
            // IFD0 holds only the GPS pointer, and the GPS IFD comes second.
            r.ifds = {Ifd{{Pointer(0x8825, 1)}}, gps};
            const ExifProperties p = Decode(Jpeg(BuildTiff(r)));
            EXPECT_EQ(p.latitudeE7, c.latitudeE7);
            EXPECT_EQ(p.longitudeE7, c.longitudeE7);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Canon maker note

// Elements of the Canon arrays (tags 1 and 4), the value the note holds and the row it must give.
struct CanonRow {
    // 1 for the camera settings array, 4 for the shot information array.
    uint16_t tag;
    size_t index;
    // The 16-bit value stored there. The self-timer's 100 gives "10 second", and 0xFFFF in the
    // contrast element gives "low".
    uint64_t value;
    const char* item;
    const char* content;
};
// Listed by array and index, the order in which the expected rows come.
constexpr CanonRow kCanonRows[] = {
    {1, 1, 1, "Macro mode", "macro"},
    {1, 2, 100, "length of self-timer", "10 second"},
    {1, 4, 16, "Flash mode", "external flash"},
    {1, 5, 1, "Continuous drive mode", "continuous"},
    {1, 7, 6, "Focus Mode", "MF"},
    {1, 10, 2, "Image size", "small"},
    {1, 11, 6, "Easy shooting mode", "B&W"},
    {1, 13, 0xFFFF, "Contrast", "low"},
    {1, 14, 1, "Saturation", "high"},
    {1, 15, 7, "Sharpness", "unknown"},
    {1, 16, 19, "ISOSpeedRatings", "400"},
    {1, 17, 5, "Metering mode", "Center-weighted"},
    {1, 19, 0x3003, "AF point selected ", "center"},
    {1, 20, 5, "Exposure mode", "A-DEP"},
    {1, 23, 200, "long focal length of lens", "200 mm"},
    {1, 24, 70, "short focal length of lens", "70 mm"},
    {1, 32, 1, "Focus mode", "Continuous AF"},
    {4, 7, 4, "White balance", "Flourescent"},
    {4, 9, 12, "Sequence number", "No. 12"},
};

// A Canon note: camera settings (tag 1) of `settings` elements, shot information (4), texts and
// numbers, and the tags that get no row (0, 2, 3, 10, 13, 15).
Ifd CanonNote(size_t settings) {
    // Unlisted elements keep the filler 0x7FFF, and the test expects no row from them. Element 0
    // holds the array's size in bytes, two per SHORT, so 33 elements give 66.
    std::vector<uint64_t> cs(settings, 0x7FFF), shot(12, 0);
    if (settings > 0) cs[0] = settings * 2;
    for (const CanonRow& row : kCanonRows) {
        // Picks the array by tag. Shot information has 12 elements, enough for indices 7 and 9.
        std::vector<uint64_t>& array = row.tag == 1 ? cs : shot;
        // Indices past a short settings array are skipped, so with 6 elements only 1, 2, 4 and 5
        // are set.
        if (row.index < array.size()) array[row.index] = row.value;
    }
    // The texts and numbers give rows in tag order 6, 7, 8, 9, 0x0C and 0x10. Tag 0x10's LONG
    // 0x80000001 has no name and shows as the unsigned 2147483649.
    return Ifd{{Short(0x0000, {0, 0, 0}), Short(0x0001, cs), Short(0x0002, {1, 2, 3, 4}), Short(0x0003, {0, 0}),
                Short(0x0004, shot), Ascii(0x0006, "Camera 1"), Ascii(0x0007, "Firmware 1.0"), Long(0x0008, {1234567}),
                Ascii(0x0009, "Owner"), Long(0x000A, {1}), Long(0x000C, {500292}), Short(0x000D, {1}),
                Short(0x000F, {1}), Long(0x0010, {0x80000001})}};
}

// The note is an UNDEFINED value whose bytes are the Canon IFD, whose offsets count from the TIFF header.
Bytes CanonFile(const std::string& maker, size_t settings, bool bigEndian) {
    // The Exif IFD's maker note is an UNDEFINED entry of count 400. Its value is the offset of the
    // Canon IFD, laid out as the third IFD. Like a pointer field, it writes no data of its own.
    TiffRecipe r;
    r.bigEndian = bigEndian;
    r.ifds = {Ifd{{Ascii(0x010F, maker), Pointer(0x8769, 1)}}, Ifd{{Field{0x927C, kExifUndefined, 400, {}, 2, {}}}},
              CanonNote(settings)};
    return Jpeg(BuildTiff(r));
}

TEST(ExifProperties, CanonMakerNoteIsDecodedForTheMakerCanonOnly) {
    using Row = std::pair<std::string, std::string>;
    // Rows of the note's named tags, in the order they follow the array rows.
    const std::vector<Row> named = {
        {"Image type", "Camera 1"}, {"Firmware version", "Firmware 1.0"}, {"Image Number", "1234567"},
        {"Owner name", "Owner"}, {"Camera serial number", "500292"}, {"unknown", "2147483649"},
    };
    struct Case {
        std::string maker;
        size_t settings;  // elements of the camera settings array
        bool decoded;
    };
    // The maker must equal "Canon" up to letter case. A suffix or a trailing space stops the
    // decoding, yet the MakerNote row stays.
    const Case cases[] = {
        {"Canon", 33, true}, {"CANON", 33, true}, {"canon", 33, true},
        {"Canon", 6, true},  // elements past the array's end get no row
        {"Canon Inc.", 33, false}, {"Canon ", 33, false}, {"NIKON", 33, false},
    };
    for (const Case& c : cases) {
        for (const bool bigEndian : {false, true}) {
            SCOPED_TRACE("maker '" + c.maker + "', " + std::to_string(c.settings) + (bigEndian ? " (MM)" : " (II)"));
            const ExifProperties p = Decode(CanonFile(c.maker, c.settings, bigEndian));
            // The MakerNote row. Every row after it must come from the note, since the Exif IFD
            // holds nothing else and no GPS IFD follows.
            const auto note = std::find_if(p.rows.begin(), p.rows.end(), [](const auto& r) { return r.id == "927c"; });
            ASSERT_NE(note, p.rows.end());
            EXPECT_EQ(note->item, "MakerNote");
            std::vector<Row> expected;
            if (c.decoded) {
                for (const CanonRow& row : kCanonRows)
                    if (row.tag == 4 || row.index < c.settings) expected.emplace_back(row.item, row.content);
                expected.insert(expected.end(), named.begin(), named.end());
            }
            std::vector<Row> got;
            for (auto r = note + 1; r != p.rows.end(); ++r) got.emplace_back(r->item, r->content);
            EXPECT_EQ(got, expected);
            if (c.decoded) {
                // Element rows carry the ID of their array, the others their own.
                EXPECT_EQ(note[1].id, "0001");
                EXPECT_EQ(p.rows.back().id, "0010");
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Damaged data

struct DamageCase {
    const char* what;
    Bytes file;
    bool hasExif;
    // IDs of the expected rows, in order.
    std::vector<std::string> ids;
};

TEST(ExifProperties, DamagedStructuresGiveWhatTheyHoldAndNoMore) {
    std::vector<DamageCase> cases;
    // The recipe is taken by value, so the byte order set here does not carry back; each recipe
    // gives two cases.
    const auto add = [&](const char* what, TiffRecipe r, bool hasExif, std::vector<std::string> ids) {
        for (const bool bigEndian : {false, true}) {
            r.bigEndian = bigEndian;
            cases.push_back({what, Jpeg(BuildTiff(r)), hasExif, ids});
        }
    };
    {
        TiffRecipe r;  // IFD1 goes back to IFD0
        r.ifds = {Ifd{{Short(0x0112, {1})}, 1}, Ifd{{Short(0x0103, {6})}, 0}};
        // Each IFD is read once, and the loop back ends the chain.
        add("chain back to IFD0", r, true, {"0112", "0103"});
        // A next pointer to itself ends the chain after one reading.
        r.ifds = {Ifd{{Short(0x0112, {1})}, 0}};
        add("IFD0 names itself as the next", r, true, {"0112"});
        // IFD0 names itself as its Exif IFD and a second IFD as its GPS IFD, whose Exif pointer
        // leads back to IFD0. The expected rows show IFD0 once and then the second IFD's one row.
        r.ifds = {Ifd{{Short(0x0112, {1}), Pointer(0x8769, 0), Pointer(0x8825, 1)}}, Ifd{{Pointer(0x8769, 0)}}};
        add("sub-IFDs pointing back", r, true, {"0112", "8769", "8825", "8769"});
    }
    {
        TiffRecipe r;  // the Exif IFD claims 500 entries; the GPS IFD is still read
        r.ifds = {Ifd{{Short(0x0112, {1}), Pointer(0x8769, 1), Pointer(0x8825, 2)}},
                  Ifd{{Rat(0x829A, {{1, 250}})}, -1, 500}, Ifd{{Ascii(0x0001, "N")}}};
        // The claimed table of 2 + 500 × 12 bytes runs past the data. None of the Exif IFD's
        // entries give rows, not even its real one, while the GPS IFD still gives its row.
        add("entry table past the data", r, true, {"0112", "8769", "8825", "0001"});
        // The same happens in IFD0: with nothing readable, the file counts as having no EXIF.
        r.ifds = {Ifd{{Short(0x0112, {1})}, -1, 0x7FFF}};
        add("IFD0 table past the data", r, false, {});
    }
    {
        TiffRecipe r;  // counts of 65000 and more are left out, whatever they point at
        // Each value offset is 8, IFD0 itself. ASCII 65000 and LONG 0xFFFFFFFF are dropped, while
        // UNDEFINED 64999 and an unknown type 99 keep their rows.
        r.ifds = {Ifd{{Raw(0x010E, kExifAscii, 65000, 8), Raw(0x0131, kExifUndefined, 64999, 8),
                       Raw(0x013B, kExifLong, 0xFFFFFFFF, 8), Raw(0x8298, 99, 3, 0)}}};
        add("huge counts", r, true, {"0131", "8298"});
    }
    {
        Bytes tiff = BuildTiff(WithField(In::Ifd0, Short(0x0112, {1}), false));
        tiff[4] = 0x88;  // IFD0 at 5000
        tiff[5] = 0x13;
        cases.push_back({"IFD0 offset beyond the data", Jpeg(tiff), false, {}});
    }
    {
        Bytes bad = BuildTiff(WithField(In::Ifd0, Short(0x0112, {1}), false));
        // Bytes 0 and 1 must be "II" or "MM".
        bad[0] = bad[1] = 0xFF;
        cases.push_back({"byte order neither II nor MM", Jpeg(bad), false, {}});
        // TIFF data with no JPEG around it is not read as EXIF.
        cases.push_back({"TIFF data without a JPEG", BuildTiff(WithField(In::Ifd0, Short(0x0112, {1}), false)), false,
                         {}});
        cases.push_back({"nothing", {}, false, {}});
        cases.push_back({"a JPEG without EXIF", {0xFF, 0xD8, 0xFF, 0xD9}, false, {}});
    }
    for (const DamageCase& c : cases) {
        SCOPED_TRACE(c.what);
        const ExifProperties p = Decode(c.file);
        EXPECT_EQ(p.hasExif, c.hasExif);
        EXPECT_EQ(Ids(p), c.ids);
    }
    // A null buffer with a nonzero size gives no EXIF.
    EXPECT_FALSE(ExifDecodeRows(nullptr, 100).hasExif);
}

// Values that lie partly or wholly outside the data show what the data holds.
TEST(ExifProperties, ValuesOutsideTheDataAreBounded) {
    for (const bool bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian ? "MM" : "II");
        TiffRecipe r;
        r.bigEndian = bigEndian;
        Field text = Chars(0x0131, kExifAscii, "Hello world");  // no zero byte; the last value of the data
        // Claims 5000 bytes where only 11 exist; the row shows the 11.
        text.count = 5000;
        // The description at 100000 and the exposure time at 0xFFFFFFF0 lie wholly outside the
        // data and give empty contents.
        r.ifds = {Ifd{{Raw(0x010E, kExifAscii, 20, 100000), Raw(0x829A, kExifRational, 1, 0xFFFFFFF0),
                       Long(0x0111, {1, 2, 3}), text}}};
        Bytes tiff = BuildTiff(r);
        const ExifProperties p = Decode(Jpeg(tiff));
        // Rows are kept even when their values cannot be read.
        ASSERT_EQ(Ids(p), (std::vector<std::string>{"010e", "829a", "0111", "0131"}));
        EXPECT_EQ(p.rows[0].content, "");
        EXPECT_EQ(p.rows[1].content, "");
        // LONG shows two values, then "..." for more.
        EXPECT_EQ(p.rows[2].content, "1,2,...");
        EXPECT_EQ(p.rows[3].content, "Hello world");
        // Cut inside the LONG values (the text's 12 bytes and 4 of theirs gone): "1,2" are still there.
        const Bytes whole = Jpeg(tiff);
        // The JPEG ends with the scan, and the TIFF data sits right before it.
        const size_t tiffAt = whole.size() - sizeof kScan - tiff.size();
        // The scan goes too, so the cut ends 16 bytes plus the scan's size before the file's end.
        const Bytes cut(whole.begin(), whole.begin() + long(tiffAt + tiff.size() - 12 - 4));
        const ExifProperties q = Decode(cut);
        ASSERT_EQ(Ids(q), (std::vector<std::string>{"010e", "829a", "0111", "0131"}));
        EXPECT_EQ(q.rows[2].content, "1,2,...");
        // The text lies wholly in the part cut off.
        EXPECT_EQ(q.rows[3].content, "");
    }
}

// A file of every kind of IFD, cut at every length and with every byte changed, reads cleanly
// (the sanitizer build turns any read outside the data into a failure).
TEST(ExifProperties, EveryCutAndEveryDamagedByteDecodesCleanly) {
    TiffRecipe r;
    r.bigEndian = true;
    // IFD0 chains to the sixth IFD, which holds tags 0x0201 and 0x0202. IFD0 names the Exif
    // (second) and GPS (fourth) IFDs. The Exif IFD names the Canon note (third) and the
    // interoperability IFD (fifth). The maker "Canon" makes the note decode, and the GPS "S" turns
    // the latitude negative.
    r.ifds = {Ifd{{Ascii(0x010F, "Canon"), Pointer(0x8769, 1), Pointer(0x8825, 3), Short(0x0112, {6})}, 5},
              Ifd{{Field{0x927C, kExifUndefined, 400, {}, 2, {}}, Rat(0x829A, {{1, 250}}), SRat(0x9204, {{-2, 3}}),
                   Short(0x9214, {1, 2, 3}), Double(0xA20E, {1.0}), Pointer(0xA005, 4)}},
              CanonNote(33),
              Ifd{{Ascii(0x0001, "S"), Rat(0x0002, {{54, 1}, {5938, 100}, {0, 1}}),
                   Rat(0x0007, {{1, 1}, {2, 1}, {3, 1}})}},
              Ifd{{Ascii(0x0001, "R98")}},
              Ifd{{Short(0x0103, {6}), Long(0x0201, {0}), Long(0x0202, {0})}}};
    const Bytes file = Jpeg(BuildTiff(r), "comment");
    const ExifProperties whole = Decode(file);
    ASSERT_TRUE(whole.hasExif);
    ASSERT_GT(whole.rows.size(), 40u);
    // 54 degrees 59.38 minutes under Ref "S".
    EXPECT_EQ(whole.latitudeE7, -549896667);
    // Every length from 0 to the whole file. Each prefix is copied into its own buffer, so a read
    // past n leaves the allocation. A prefix must never give more rows than the whole file.
    for (size_t n = 0; n <= file.size(); ++n) {
        const ExifProperties p = ExifDecodeRows(Bytes(file.begin(), file.begin() + long(n)).data(), n);
        ASSERT_LE(p.rows.size(), whole.rows.size()) << n;
    }
    for (size_t i = 0; i < file.size(); ++i) {
        // Three changes per byte: cleared, set to 0xFF, and top bit flipped, so 3 × the file size
        // decodes in all.
        for (const uint8_t v : {uint8_t(0x00), uint8_t(0xFF), uint8_t(file[i] ^ 0x80)}) {
            Bytes damaged = file;
            damaged[i] = v;
            const ExifProperties p = Decode(damaged);
            // Comment and contents must stay UTF-8, and contents within kExifContentMax, whatever
            // the damage.
            ASSERT_TRUE(IsUtf8(p.comment)) << i;
            for (const ExifPropertyRow& row : p.rows) {
                ASSERT_LE(row.content.size(), kExifContentMax) << i;
                ASSERT_TRUE(IsUtf8(row.content)) << i;
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------
// IFD0 far away

// The TIFF data of a file whose IFD0 lies at `ifd0`, beyond the EXIF segment: a text in the segment,
// a text and the Exif IFD near IFD0, and a text beyond both windows.
Bytes FarFile(uint32_t ifd0, bool bigEndian, size_t* tiffAt) {
    TiffRecipe r;
    r.bigEndian = bigEndian;
    // IFD0 at ifd0 leaves a zero gap from byte 8 up to it.
    r.start = ifd0;
    // The description points into that gap at 8; the artist points 200000 bytes past IFD0.
    r.ifds = {Ifd{{Raw(0x010E, kExifAscii, 5, 8), Ascii(0x0131, "far software"),
                   Raw(0x013B, kExifAscii, 10, ifd0 + 200000), Pointer(0x8769, 1)}},
              Ifd{{Rat(0x829A, {{1, 250}})}}};
    Bytes tiff = BuildTiff(r);
    // Fills TIFF offset 8 with "near" and its zero, the description's 5 bytes.
    std::memcpy(tiff.data() + 8, "near", 5);
    // Only the first 64 TIFF bytes lie in the segment, so "near" is inside and IFD0 is not. The
    // scan written after them lands in the zero gap, since ifd0 is far above 64.
    Bytes file = Jpeg(tiff, {}, 64);
    *tiffAt = 12;
    return file;
}

Bytes Slice(const Bytes& file, uint64_t offset, size_t size) {
    // Returns the bytes of `file` from `offset`, at most `size` of them: empty when offset is at
    // or past the end, shorter near the end.
    if (offset >= file.size()) return {};
    return Bytes(file.begin() + long(offset), file.begin() + long(std::min<uint64_t>(file.size(), offset + size)));
}

TEST(ExifProperties, FarIfd0IsReadThroughASecondWindow) {
    for (const bool bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian ? "MM" : "II");
        size_t tiffAt = 0;
        const uint32_t ifd0 = 70000;  // past the first 64 KiB
        const Bytes file = FarFile(ifd0, bigEndian, &tiffAt);
        // Records each request so the test can check its position and size.
        std::vector<std::pair<uint64_t, size_t>> asked;
        const ExifReadMore readMore = [&](uint64_t offset, size_t size) {
            asked.emplace_back(offset, size);
            return Slice(file, offset, size);
        };
        // The decoder gets at most the first kExifWindow bytes, as a first read of the file would
        // give.
        const size_t head = std::min(file.size(), kExifWindow);
        EXPECT_FALSE(ExifDecodeRows(file.data(), head).hasExif) << "no second window without a reader";
        const ExifProperties p = ExifDecodeRows(file.data(), head, readMore);
        // Exactly one request, at file position 12 + 70000 = 70012, for a full window; positions
        // count from the file's start.
        ASSERT_EQ(asked, (std::vector<std::pair<uint64_t, size_t>>{{tiffAt + ifd0, kExifWindow}}));
        ASSERT_TRUE(p.hasExif);
        // The 8769 row comes before 829a: the pointer's row, then the IFD it names.
        ASSERT_EQ(Ids(p), (std::vector<std::string>{"010e", "0131", "013b", "8769", "829a"}));
        EXPECT_EQ(p.rows[0].content, "near");  // from the segment: offsets count from the TIFF header
        EXPECT_EQ(p.rows[1].content, "far software");
        EXPECT_EQ(p.rows[2].content, "");  // beyond both windows
        EXPECT_EQ(p.rows[4].content, "1/250 seconds");
    }
}

// Only an IFD0 offset above 32768 opens the second window.
TEST(ExifProperties, SecondWindowOnlyAbove32768) {
    // 32768 is the highest offset that opens no second window.
    for (const uint32_t ifd0 : {32768u, 32769u}) {
        SCOPED_TRACE(ifd0);
        size_t tiffAt = 0;
        const Bytes file = FarFile(ifd0, false, &tiffAt);
        int calls = 0;
        // The whole file is passed, yet at 32768 the test expects no EXIF: IFD0 lies outside the
        // 64-byte segment, and no window is read.
        const ExifProperties p = ExifDecodeRows(file.data(), file.size(), [&](uint64_t offset, size_t size) {
            ++calls;
            return Slice(file, offset, size);
        });
        EXPECT_EQ(calls, ifd0 > 32768 ? 1 : 0);
        EXPECT_EQ(p.hasExif, ifd0 > 32768);
    }
}

// ---------------------------------------------------------------------------------------------
// EXIF data in several segments

// A JPEG file whose TIFF data is cut at `cuts` into consecutive "Exif" APP1 segments; with `apart`, a
// comment stands between the first segment and the next.
Bytes JpegInSegments(const Bytes& tiff, const std::vector<size_t>& cuts, bool apart) {
    Bytes j = {0xFF, 0xD8};
    size_t from = 0;
    for (size_t k = 0; k <= cuts.size(); ++k) {
        // The last piece runs to the end of the TIFF data.
        const size_t to = k < cuts.size() ? cuts[k] : tiff.size();
        // Each piece is a full APP1 segment with its own length and "Exif\0\0" header; joined, the
        // pieces make the TIFF data again.
        const size_t n = 2 + 6 + (to - from);
        j.insert(j.end(), {0xFF, 0xE1, uint8_t(n >> 8), uint8_t(n), 'E', 'x', 'i', 'f', 0, 0});
        j.insert(j.end(), tiff.begin() + long(from), tiff.begin() + long(to));
        // A comment segment of two bytes; its length of 4 counts the length bytes.
        if (k == 0 && apart) j.insert(j.end(), {0xFF, 0xFE, 0x00, 0x04, 'c', 'c'});
        from = to;
    }
    j.insert(j.end(), std::begin(kScan), std::end(kScan));
    return j;
}

TEST(ExifProperties, ExifContinuedInTheNextSegmentsIsReadWhole) {
    struct Case {
        const char* what;
        size_t cutInText;    // where the TIFF data is cut, in bytes into "firstsecond"
        bool threeSegments;  // a second cut in the software name
        bool apart;
        const char* description;
        const char* software;
    };
    const Case cases[] = {
        {"two segments", 5, false, false, "firstsecond", "Orvelle"},
        {"three segments", 5, true, false, "firstsecond", "Orvelle"},
        {"cut right after the first value byte", 1, false, false, "firstsecond", "Orvelle"},
        // Only segments that follow each other are one block: the data of the first stops at its end.
        {"a comment between them", 5, false, true, "first", ""},
    };
    for (const Case& c : cases) {
        for (const bool bigEndian : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (bigEndian ? " (MM)" : " (II)"));
            TiffRecipe r;
            r.bigEndian = bigEndian;
            r.ifds = {Ifd{{Ascii(0x010E, "firstsecond"), Ascii(0x0131, "Orvelle")}}};
            const Bytes tiff = BuildTiff(r);
            // Position of a text in the TIFF data. Both texts exceed 4 bytes, so they lie in the
            // data area where a search finds them.
            const auto at = [&](std::string_view s) {
                return size_t(std::search(tiff.begin(), tiff.end(), s.begin(), s.end()) - tiff.begin());
            };
            const size_t text = at("firstsecond"), software = at("Orvelle");
            // 5 bytes in leaves "first" in the first segment and "second" with its zero in the
            // next.
            std::vector<size_t> cuts = {text + c.cutInText};
            // Cuts "Orvelle" after "Orv".
            if (c.threeSegments) cuts.push_back(software + 3);
            const ExifProperties p = Decode(JpegInSegments(tiff, cuts, c.apart));
            ASSERT_TRUE(p.hasExif);
            ASSERT_EQ(Ids(p), (std::vector<std::string>{"010e", "0131"}));
            // Apart, the description ends at the first segment without its zero byte, and the
            // software, wholly in the second segment, is empty.
            EXPECT_EQ(p.rows[0].content, c.description);
            EXPECT_EQ(p.rows[1].content, c.software);
        }
    }
}

// An IFD0 past 32768 that lies in a later segment is read from the joined block: the far window,
// which takes TIFF offsets for file positions, would miss it by the segment headers between.
TEST(ExifProperties, JoinedSegmentsNeedNoSecondWindow) {
    for (const bool bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian ? "MM" : "II");
        TiffRecipe r;
        r.bigEndian = bigEndian;
        // IFD0 at 40000, past 32768, which alone would call for a far window.
        r.start = 40000;
        r.ifds = {Ifd{{Ascii(0x0131, "far software"), Pointer(0x8769, 1)}}, Ifd{{Rat(0x829A, {{1, 250}})}}};
        // The cut at 20000 puts IFD0 into the second segment. Its 10 header bytes shift IFD0 to
        // file byte 12 + 40000 + 10.
        const Bytes file = JpegInSegments(BuildTiff(r), {20000}, false);
        // The whole file fits in one window, so the decoder has all of it.
        ASSERT_LE(file.size(), kExifWindow);
        int calls = 0;
        const ExifProperties p = ExifDecodeRows(file.data(), file.size(), [&](uint64_t offset, size_t size) {
            ++calls;
            return Slice(file, offset, size);
        });
        // No request is made: the joined block already holds IFD0.
        EXPECT_EQ(calls, 0);
        ASSERT_EQ(Ids(p), (std::vector<std::string>{"0131", "8769", "829a"}));
        EXPECT_EQ(p.rows[0].content, "far software");
        EXPECT_EQ(p.rows[2].content, "1/250 seconds");
    }
}

// ---------------------------------------------------------------------------------------------
// Multi-picture files

// A frame of `w` x `h` with a camera template's EXIF segment (changed by `patch`), as a stereo
// camera writes it.
Bytes Frame(int w, int h, int side, ExifTemplateId id, const std::function<void(Bytes&)>& patch = {}) {
    const HDIB picture = test::MakeImage(w, h, [&](int x, int y) { return test::Tag(side, x, y); });
    // A colour JPEG at quality 90.
    const Bytes jpeg = JpegEncode(picture, JpegKind::Colour, 90, JpegSettings{});
    const Bytes thumbnail = JpegEncode(test::MakeImage(16, 12, [](int, int) { return 0x808080u; }), JpegKind::Colour,
                                       90, JpegSettings{});
    // Template segment with the date, the size and a 16 × 12 grey thumbnail.
    Bytes segment = ExifBuildFromTemplate(id, "2020:01:02 03:04:05", w, h, thumbnail);
    EXPECT_FALSE(segment.empty());
    // The patch changes the segment before it goes into the image.
    if (patch) patch(segment);
    Bytes out;
    // Puts the segment into the encoded image.
    EXPECT_EQ(JpegRewriteBytes(jpeg.data(), jpeg.size(), JpegRewriteMode::PutExif, segment, out), kRewriteOk);
    return out;
}

Bytes Mpo(const Bytes& left, const Bytes& right) {
    Bytes mpo;
    EXPECT_TRUE(MpoBuild(left, right, mpo));
    return mpo;
}

// The Fujifilm right template's parallax, 0/3648 (horizontal) and 0/2736 (vertical), set to x and y.
void SetFujiParallax(Bytes& segment, std::pair<int32_t, int32_t> x, std::pair<int32_t, int32_t> y) {
    // The two 8-byte little-endian rationals named above are found by search. The first match of
    // each gets the new numerator and denominator, also written little-endian.
    const uint8_t xAt[8] = {0, 0, 0, 0, 0x40, 0x0E, 0, 0}, yAt[8] = {0, 0, 0, 0, 0xB0, 0x0A, 0, 0};
    for (const auto& [at, value] : {std::pair(xAt, x), std::pair(yAt, y)}) {
        const auto it = std::search(segment.begin(), segment.end(), at, at + 8);
        // The assertion returns from this helper at once, so a segment without the y pattern keeps
        // its changed x.
        ASSERT_NE(it, segment.end());
        WriteLE32(&*it, uint32_t(value.first));
        WriteLE32(&*it + 4, uint32_t(value.second));
    }
}

using Rows = std::vector<std::vector<std::string>>;
Rows AsRows(const std::vector<ExifPropertyRow>& rows) {
    Rows out;
    for (const ExifPropertyRow& r : rows) out.push_back({r.id, r.item, r.content});
    return out;
}

// The index the writer puts in the first image: two disparity images, the first representative; the
// second's offset counts from the MP header. Then the parallax, in pixels of the second image as
// shown: a portrait first image turns it, and the per cent count across the turned size.
TEST(ExifProperties, MultiPictureRowsShowTheIndexAndTheParallax) {
    struct Case {
        const char* what;
        int orientation;  // of the first image
        bool fuji;        // camera templates with a parallax of 50/1 % across and -26/1 % down
        // Expected offsets in pixels, empty when no parallax is recorded.
        std::optional<std::pair<int, int>> parallax;
    };
    const Case cases[] = {
        {"landscape", 1, true, std::pair(-50, -15)},     // 100 x 60: trunc(100 x 50 x -0.01), trunc(60 x -26 x 0.01)
        {"portrait", 6, true, std::pair(-30, -26)},      // turned to 60 x 100
        {"no parallax recorded", 1, false, std::nullopt},  // the program's own EXIF
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The orientation goes into the first image only.
        const auto turn = [&](Bytes& s) { ASSERT_TRUE(ExifPatchOrientation(s, c.orientation)); };
        // Only the Fujifilm right template gets the parallax; a Plain segment stays as built.
        const auto fuji = [&](Bytes& s) {
            if (c.fuji) SetFujiParallax(s, {50, 1}, {-26, 1});
        };
        const Bytes left = Frame(100, 60, 0, c.fuji ? ExifTemplateId::FujiLeft : ExifTemplateId::Plain, turn);
        const Bytes right = Frame(100, 60, 1, c.fuji ? ExifTemplateId::FujiRight : ExifTemplateId::Plain, fuji);
        const Bytes mpo = Mpo(left, right);
        // The writer's own frame positions, from which the index rows are predicted.
        const std::optional<MpoFrames> frames = MpoFindFrames(mpo.data(), mpo.size());
        ASSERT_TRUE(frames);
        // MP offsets count from right after "MPF" and its zero byte, since the literal's 4 bytes
        // include the terminator.
        const size_t header = size_t(std::search(mpo.begin(), mpo.end(), "MPF", "MPF" + 4) - mpo.begin()) + 4;
        // Entry 1 starts at 0 and is as long as the bytes before the second image. Entry 2 is
        // given relative to the MP header and, in parentheses, as a file position.
        Rows expected = {
            {"b002", "MP Entry 1 Attribute", "Multi-Frame Image (Disparity), Representative image (0x20020002)"},
            {"b002", "MP Entry 1 Size", std::to_string(frames->secondOffset) + " byte"},
            {"b002", "MP Entry 1 Offset", "0"},
            {"b002", "MP Entry 2 Attribute", "Multi-Frame Image (Disparity) (0x00020002)"},
            {"b002", "MP Entry 2 Size", std::to_string(frames->secondSize) + " byte"},
            {"b002", "MP Entry 2 Offset",
             std::to_string(frames->secondOffset - header) + " (starts at byte " +
                 std::to_string(frames->secondOffset) + ")"},
        };
        if (c.parallax) {
            // Parallax rows carry the maker note's ID.
            expected.push_back({"927c", "Parallax X", std::to_string(c.parallax->first) + " pixel"});
            expected.push_back({"927c", "Parallax Y", std::to_string(c.parallax->second) + " pixel"});
        }
        // The rows in order: the index first, then the parallax.
        EXPECT_EQ(AsRows(ExifMpfRows(mpo.data(), mpo.size())), expected);
        // The same parallax as the pair gets when it is opened.
        MpoParallax loaded;
        // Loading must give the same offsets as the rows.
        ASSERT_TRUE(MpoLoadMemory(mpo.data(), mpo.size(), &loaded));
        EXPECT_EQ(loaded.found, c.parallax.has_value());
        if (c.parallax) {
            EXPECT_EQ(std::pair(loaded.offsetX, loaded.offsetY), *c.parallax);
        }
        // Single images, of either side, have no such rows.
        EXPECT_TRUE(ExifMpfRows(left.data(), left.size()).empty());
        EXPECT_TRUE(ExifMpfRows(right.data(), right.size()).empty());
    }
}

// Every cut of a multi-picture file, and every changed byte of its images' segments, reads cleanly,
// never giving more rows than the whole file (the sanitizer build turns a read outside into a failure).
TEST(ExifProperties, DamagedMultiPictureFilesDecodeCleanly) {
    const auto fuji = [](Bytes& s) { SetFujiParallax(s, {5, 1}, {2, 1}); };
    const Bytes mpo =
        Mpo(Frame(32, 24, 0, ExifTemplateId::FujiLeft), Frame(32, 24, 1, ExifTemplateId::FujiRight, fuji));
    const size_t whole = ExifMpfRows(mpo.data(), mpo.size()).size();
    // Six index rows plus the two parallax rows.
    ASSERT_EQ(whole, 8u);
    // Every prefix, the empty one included.
    for (size_t n = 0; n <= mpo.size(); ++n) {
        const Bytes cut(mpo.begin(), mpo.begin() + long(n));
        ASSERT_LE(ExifMpfRows(cut.data(), cut.size()).size(), whole) << n;
    }
    // The segments of both images: the index is in the first, the Fujifilm parallax in the second.
    const std::optional<MpoFrames> frames = MpoFindFrames(mpo.data(), mpo.size());
    ASSERT_TRUE(frames);
    const size_t secondAt = size_t(frames->secondOffset);
    const auto headEnd = [&](size_t at) {
        // End of the segments before the first scan of the image at `at`, as a file position.
        return at + size_t(JpegWalkSegments(mpo.data() + at, mpo.size() - at, JpegWalkStop::AtFirstScan).endOffset);
    };
    // Damages only the header segments of each image, where the index and the parallax lie.
    for (const auto& [from, to] : {std::pair(size_t(0), headEnd(0)), std::pair(secondAt, headEnd(secondAt))}) {
        for (size_t i = from; i < to; ++i) {
            Bytes damaged = mpo;
            // Flips every bit of one byte at a time.
            damaged[i] ^= 0xFF;
            for (const ExifPropertyRow& row : ExifMpfRows(damaged.data(), damaged.size()))
                ASSERT_TRUE(IsUtf8(row.content)) << i;
        }
    }
    EXPECT_TRUE(ExifMpfRows(nullptr, 100).empty());
}

// ---------------------------------------------------------------------------------------------
// General rows, the file, the clipboard

TEST(ExifProperties, GeneralRows) {
    struct Case {
        FileTypeCode type;
        int bits;
        const char* typeText;
        const char* depthText;
    };
    // Colour counts are 2^bits: 1 gives 2, 4 gives 16, 8 gives 256 and 16 gives 64k. 24 bits show
    // as full colour, and the plug-in's 32 bits as an empty text.
    const Case cases[] = {
        {FileTypeCode::Bmp, 1, "BMP", "2 color (Full color)"},
        {FileTypeCode::Jpeg, 24, "JPEG", "Full color (Full color)"},
        {FileTypeCode::Png, 8, "PNG", "256 color (Full color)"},
        {FileTypeCode::Tiff, 16, "TIFF", "64k color (Full color)"},
        {FileTypeCode::Gif, 4, "GIF", "16 color (Full color)"},
        {FileTypeCode::Pasted, 24, "Paste", "Full color (Full color)"},
        {FileTypeCode::Das, 24, "DAS", "Full color (Full color)"},
        {FileTypeCode::PlugIn, 32, "Susie Plug-in", ""},
    };
    for (const Case& c : cases) {
        // The first width and height are shown first, the second pair in parentheses. 5123456789
        // exceeds 32 bits and is shown whole.
        const std::vector<ExifPropertyRow> rows = ExifGeneralRows(c.type, 4000, 3000, 800, 600, c.bits, 5123456789);
        ASSERT_EQ(rows.size(), 5u);
        for (const ExifPropertyRow& r : rows) EXPECT_EQ(r.id, "General");
        EXPECT_EQ(rows[0].item, "Image File Type");
        EXPECT_EQ(rows[0].content, c.typeText);
        EXPECT_EQ(rows[1].item, "Original Image Width");
        EXPECT_EQ(rows[1].content, "4000 pixel (800 pixel)");
        EXPECT_EQ(rows[2].item, "Original Image Length");
        EXPECT_EQ(rows[2].content, "3000 pixel (600 pixel)");
        EXPECT_EQ(rows[3].item, "Original Color depth");
        EXPECT_EQ(rows[3].content, c.depthText);
        EXPECT_EQ(rows[4].item, "File size");
        EXPECT_EQ(rows[4].content, "5123456789 byte");
    }
}

void WriteFile(const std::string& path, const Bytes& bytes) { test::WriteBytes(path, bytes); }

TEST(ExifProperties, ShowPropertiesReadsTheFileAndTheImageInsideAContainer) {
    const std::string dir = test::TempDir();
    ASSERT_FALSE(dir.empty());
    // A comment longer than 255 bytes is cut; the general rows come first.
    const Bytes jpeg = Jpeg(BuildTiff(WithField(In::Exif, Rat(0x829D, {{28, 10}}), true)), std::string(300, 'c'));
    WriteFile(dir + "/plain.jpg", jpeg);
    // 640 × 480 are shown first and 80 × 60 in parentheses; the last 0 is the image's start in the
    // file.
    const ExifProperties plain = ExifShowProperties(dir + "/plain.jpg", 80, 60, FileTypeCode::Jpeg, 640, 480, 24, 0);
    EXPECT_TRUE(plain.hasExif);
    EXPECT_EQ(plain.comment, std::string(255, 'c'));
    // Five general rows, then the EXIF rows: IFD0's two pointers, the Exif IFD's interoperability
    // pointer, then the FNumber.
    ASSERT_EQ(Ids(plain), (std::vector<std::string>{"General", "General", "General", "General", "General", "8769",
                                                    "8825", "a005", "829d"}));
    EXPECT_EQ(plain.rows[1].content, "640 pixel (80 pixel)");
    // The size is the file's on disk.
    EXPECT_EQ(plain.rows[4].content, std::to_string(jpeg.size()) + " byte");
    EXPECT_EQ(plain.rows[8].content, "F2.8");

    // The same image after 777 bytes of a container, with its IFD0 far away: the far window is read from
    // the image's start too. The file size is the whole file's.
    size_t tiffAt = 0;
    // 777 filler bytes before the image; the last argument of the call gives that start.
    Bytes contained(777, 'D');
    const Bytes far = FarFile(70000, true, &tiffAt);
    contained.insert(contained.end(), far.begin(), far.end());
    WriteFile(dir + "/pair.das", contained);
    const ExifProperties das = ExifShowProperties(dir + "/pair.das", 80, 60, FileTypeCode::Das, 640, 480, 24, 777);
    EXPECT_TRUE(das.hasExif);
    // Five general rows and five EXIF rows, as in the far-window test.
    ASSERT_EQ(das.rows.size(), 10u);
    EXPECT_EQ(das.rows[4].content, std::to_string(contained.size()) + " byte");
    // The segment's text is found although the whole image sits 777 bytes in.
    EXPECT_EQ(das.rows[5].content, "near");
    EXPECT_EQ(das.rows[9].content, "1/250 seconds");

    // No file, or no EXIF in it: the general rows alone.
    for (const std::string& path : {dir + "/missing.jpg", dir}) {
        const ExifProperties none = ExifShowProperties(path, 1, 1, FileTypeCode::Jpeg, 1, 1, 24, 0);
        EXPECT_FALSE(none.hasExif);
        EXPECT_EQ(none.rows.size(), 5u);
        EXPECT_EQ(none.rows[4].content, "0 byte");
    }
    fs::remove_all(dir);
}

// The multi-picture rows come last, from the path; also when the first image's segments reach past the
// first 64 KiB, which puts its MPF segment beyond them.
TEST(ExifProperties, ShowPropertiesEndsWithTheMultiPictureRows) {
    const std::string dir = test::TempDir();
    ASSERT_FALSE(dir.empty());
    const auto fuji = [](Bytes& s) { SetFujiParallax(s, {50, 1}, {-26, 1}); };
    const Bytes right = Frame(100, 60, 1, ExifTemplateId::FujiRight, fuji);
    Bytes bigLeft = Frame(100, 60, 0, ExifTemplateId::FujiLeft);
    // Length 0xFFFF counts its two length bytes, leaving 0xFFFD bytes of text.
    Bytes comment = {0xFF, 0xFE, 0xFF, 0xFF};  // the largest segment, before the EXIF segment
    comment.resize(comment.size() + 0xFFFD, 'c');
    // Inserted after SOI, ahead of the EXIF segment, it moves the first image's other segments to
    // byte 65539 and beyond.
    bigLeft.insert(bigLeft.begin() + 2, comment.begin(), comment.end());
    for (const Bytes& left : {Frame(100, 60, 0, ExifTemplateId::FujiLeft), bigLeft}) {
        SCOPED_TRACE(left.size());
        const Bytes mpo = Mpo(left, right);
        WriteFile(dir + "/pair.mpo", mpo);
        const ExifProperties p = ExifShowProperties(dir + "/pair.mpo", 200, 60, FileTypeCode::Jpeg, 200, 60, 24, 0);
        ASSERT_GE(p.rows.size(), 8u);
        const Rows all = AsRows(p.rows);
        // The last eight rows: six index rows and two parallax rows.
        const Rows last(all.end() - 8, all.end());
        EXPECT_EQ(last, AsRows(ExifMpfRows(mpo.data(), mpo.size())));
        // The 100 × 60 second image with -26 % gives trunc(60 × -0.26) = trunc(-15.6) = -15.
        EXPECT_EQ(last[7], (std::vector<std::string>{"927c", "Parallax Y", "-15 pixel"}));
    }
}

TEST(ExifProperties, ClipboardText) {
    ExifProperties p;
    p.comment = "Trip";
    p.rows = {{"General", "File size", "10 byte"}, {"829d", "FNumber", "F2.8"}};
    // The file name, a blank line, then "Comment : " with the comment on its own line, and a blank
    // line. One row per line follows as ID, item and content separated by tabs, every line ending
    // in CRLF.
    EXPECT_EQ(ExifPropertiesText("a.jpg", p),
              "a.jpg\r\n\r\nComment : \r\nTrip\r\n\r\nGeneral\tFile size\t10 byte\r\n829d\tFNumber\tF2.8\r\n");
    // With no comment and no rows, the empty comment line and the blank line remain.
    EXPECT_EQ(ExifPropertiesText("b.jpg", ExifProperties{}), "b.jpg\r\n\r\nComment : \r\n\r\n\r\n");
    // A file name that is no UTF-8 is escaped as the values are; one that is stays.
    EXPECT_EQ(ExifPropertiesText("caf\xE9.jpg", ExifProperties{}), "caf\\xE9.jpg\r\n\r\nComment : \r\n\r\n\r\n");
    // 11 bytes: "caf", the two-byte é, ".jpg" and CRLF.
    EXPECT_EQ(ExifPropertiesText("caf\xC3\xA9.jpg", ExifProperties{}).substr(0, 11), "caf\xC3\xA9.jpg\r\n");
}

// The comment keeps its line breaks (it has a box of its own) but shows invalid bytes as the values do.
TEST(ExifProperties, CommentIsValidUtf8) {
    const Bytes tiff = BuildTiff(WithField(In::Ifd0, Short(0x0112, {1}), false));
    // 0xA8 alone forms no UTF-8 character and becomes the four characters \xA8.
    EXPECT_EQ(Decode(Jpeg(tiff, "File written by Adobe Photoshop\xA8 4.0")).comment,
              "File written by Adobe Photoshop\\xA8 4.0");
    // Line breaks and valid UTF-8 stay as they are.
    EXPECT_EQ(Decode(Jpeg(tiff, "Line 1\r\nZo\xC3\xAB")).comment, "Line 1\r\nZo\xC3\xAB");
    // 255 bytes are read, then escaped: the text may grow past them.
    EXPECT_EQ(Decode(Jpeg(tiff, std::string(300, '\xFF'))).comment.size(), 255u * 4);
}

// ---------------------------------------------------------------------------------------------
// Camera files (expected values read with exiftool)

fs::path Corpus() { return test::CorpusDir(); }

// Reads the whole file and keeps the first kExifWindow bytes, with no reader for a second window.
// An unreadable file gives no bytes and so no EXIF.
ExifProperties DecodeFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    bytes.resize(std::min(bytes.size(), kExifWindow));
    return Decode(bytes);
}

// The content of the first row with this item (and ID, when given).
std::string Content(const ExifProperties& p, const std::string& item, const std::string& id = {}) {
    // Item texts repeat across tables, so the ID narrows the match. "(no row)" tells a missing row
    // apart from an empty content, such as the owner name.
    for (const ExifPropertyRow& r : p.rows)
        if (r.item == item && (id.empty() || r.id == id)) return r.content;
    return "(no row)";
}

TEST(ExifProperties, CorpusCanonFile) {
    const fs::path path = Corpus() / "exif" / "exiftool-Canon1DmkIII.jpg";
    // Skipped when the shared corpus is not there.
    if (!fs::exists(path)) GTEST_SKIP() << test::kNoCorpus;
    const ExifProperties p = DecodeFile(path);
    ASSERT_TRUE(p.hasExif);
    const std::pair<const char*, const char*> rows[] = {
        {"Maker", "Canon"},
        {"Model ", "Canon EOS-1D Mark III"},
        {"ExposureTime", "1/125 seconds"},
        {"FNumber", "F5.6"},
        {"ShutterSpeedValue", "1/128 seconds"},
        {"ApertureValue", "F5.6"},
        {"ExposureBiasValue", "EV0.00"},
        {"Flash", "Flash fired, compulsory flash mode"},
        {"FocalLength", "35.000 (mm)"},
        {"Macro mode", "normal"},
        {"length of self-timer", "0 second"},
        {"Flash mode", "external flash"},
        {"Continuous drive mode", "unknown"},
        {"Focus Mode", "AI Servo"},
        {"Image size", "large"},
        {"Easy shooting mode", "Manual"},
        {"Sharpness", "unknown"},
        {"Metering mode", "Evaluative"},
        {"Exposure mode", "Program"},
        {"long focal length of lens", "35 mm"},
        {"short focal length of lens", "16 mm"},
        {"White balance", "auto"},
        {"Sequence number", "No. 0"},
        {"Image type", "Canon EOS-1D Mark III"},
        {"Firmware version", "Firmware Version 5.3.1"},
        {"Owner name", ""},
        {"Camera serial number", "500292"},
    };
    // The item is streamed with each failure, so the failing row is named.
    for (const auto& [item, content] : rows) EXPECT_EQ(Content(p, item), content) << item;
}

TEST(ExifProperties, CorpusGpsFiles) {
    const fs::path gps = Corpus() / "exif" / "exiftool-GPS.jpg";
    if (!fs::exists(gps)) GTEST_SKIP() << test::kNoCorpus;
    const ExifProperties p = DecodeFile(gps);
    EXPECT_EQ(Content(p, "GPSLatitude"), "54 deg 59 ' 22.80 \"");
    EXPECT_EQ(Content(p, "GPSLongitude"), "1 deg 54 ' 51.00 \"");
    EXPECT_EQ(Content(p, "GPSTimeStamp"), "14 : 58 : 24 (UTC)");
    // The GPS version has no name in the tables, so it is found by item "unknown" and ID 0000.
    EXPECT_EQ(Content(p, "unknown", "0000"), "[02][00][00][00]");
    EXPECT_EQ(p.latitudeE7, 549896667);   // 54.9896666667 N
    EXPECT_EQ(p.longitudeE7, -19141667);  // 1.9141666667 W

    // Seconds of 0/0 beside minutes with decimals (48 53.32358 N, 21 2.59507 E): 48 deg 53' 19.41",
    // 21 deg 2' 35.70".
    const ExifProperties nikon = DecodeFile(Corpus() / "exif" / "mde-Nikon_D5000.jpg");
    ASSERT_TRUE(nikon.hasExif);
    EXPECT_EQ(Content(nikon, "GPSLatitude"), "48 deg 53 ' 19.41 \"");
    EXPECT_EQ(Content(nikon, "GPSLongitude"), "21 deg 2 ' 35.70 \"");
    EXPECT_EQ(Content(nikon, "Maker"), "NIKON CORPORATION");
    EXPECT_EQ(nikon.latitudeE7, 488887263);   // 48.8887263333
    EXPECT_EQ(nikon.longitudeE7, 210432512);  // 21.0432511667

    // Time stamps whose seconds are hundredths and thousandths (14:27:07.24 and 15:12:07).
    const std::pair<const char*, const char*> stamps[] = {{"exifsamples-DSCN0010.jpg", "14 : 27 : 7.24 (UTC)"},
                                                          {"mde-Sony_DSC-HX5V_2.jpg", "15 : 12 : 7 (UTC)"},
                                                          {"exiftool-Apple.jpg", "17 : 17 : 58.65 (UTC)"}};
    // Hundredths, whole seconds written in thousandths, and the third file's hundredths.
    for (const auto& [file, stamp] : stamps)
        EXPECT_EQ(Content(DecodeFile(Corpus() / "exif" / file), "GPSTimeStamp"), stamp) << file;
}

// Pillow's file of two "Exif" segments: its description is cut between them.
TEST(ExifProperties, CorpusExifInTwoSegments) {
    const fs::path path = Corpus() / "exif" / "pillow-multiple_exif.jpg";
    if (!fs::exists(path)) GTEST_SKIP() << test::kNoCorpus;
    EXPECT_EQ(Content(DecodeFile(path), "ImageDescription"), "firstsecond");
}

// The index as exiftool reads it (MPImageType, MPImageLength, MPImageStart) and the console's parallax
// (-44.798187255859375 and -43.216243743896484, doubled and negated).
TEST(ExifProperties, CorpusMultiPictureFiles) {
    if (!fs::is_directory(Corpus() / "mpo")) GTEST_SKIP() << test::kNoCorpus;
    const auto rows = [](const char* file) {
        const Bytes bytes = test::ReadBytes((Corpus() / file).string());
        return AsRows(ExifMpfRows(bytes.data(), bytes.size()));
    };
    // Builds the six index rows; the first image always starts at 0.
    const auto index = [](const std::string& first, const std::string& firstSize, const std::string& second,
                          const std::string& secondSize, const std::string& secondOffset) {
        return Rows{{"b002", "MP Entry 1 Attribute", first},  {"b002", "MP Entry 1 Size", firstSize + " byte"},
                    {"b002", "MP Entry 1 Offset", "0"},       {"b002", "MP Entry 2 Attribute", second},
                    {"b002", "MP Entry 2 Size", secondSize + " byte"}, {"b002", "MP Entry 2 Offset", secondOffset}};
    };
    const std::string disparity = "Multi-Frame Image (Disparity)";
    const std::string representative = disparity + ", Representative image (0x20020002)";
    const std::string other = disparity + " (0x00020002)";
    // The MP header sits at 60008 − 53990 = 6018, since entry 2's offset counts from it.
    Rows sugarshack = index(representative, "60007", other, "60190", "53990 (starts at byte 60008)");
    sugarshack.push_back({"927c", "Parallax X", "89 pixel"});
    sugarshack.push_back({"927c", "Parallax Y", "0 pixel"});
    EXPECT_EQ(rows("mpo/sugarshack.mpo"), sugarshack);
    // Here the header is at 82452 − 75140 = 7312.
    Rows frozenpond = index(representative, "82451", other, "83757", "75140 (starts at byte 82452)");
    frozenpond.push_back({"927c", "Parallax X", "86 pixel"});
    frozenpond.push_back({"927c", "Parallax Y", "0 pixel"});
    EXPECT_EQ(rows("mpo/frozenpond.mpo"), frozenpond);
    // A camera that records no parallax.
    EXPECT_EQ(rows("mpo/ignore_frame_size.mpo"),
              index(representative, "2240", other, "2165", "1578 (starts at byte 2240)"));
    // Flags and types of images that are no stereo pair, whose data was stripped from the file.
    EXPECT_EQ(rows("mpo-edge/exiftool-ExifTool.jpg"),
              index("Baseline MP Primary Image, Dependent parent image (0x80030000)", "5959981",
                    "Large Thumbnail (Full HD equivalent), Dependent child image (0x40010002)", "1039273",
                    "5929048 (starts at byte 5945405)"));
    // An entry of type 0 is shown as "Undefined".
    EXPECT_EQ(rows("mpo-edge/ultrahdr_full.jpg"),
              index("Baseline MP Primary Image (0x00030000)", "512743", "Undefined (0x00000000)", "7817",
                    "465513 (starts at byte 513025)"));
    // A damaged MPF header: no index to show.
    EXPECT_EQ(rows("mpo-edge/sugarshack_bad_mpo_header.jpg"), Rows{});
}

// Damaged and metadata-only files give a clean result; the ones whose EXIF is sound give their rows.
TEST(ExifProperties, CorpusEdgeFiles) {
    const fs::path edge = Corpus() / "exif-edge";
    if (!fs::is_directory(edge)) GTEST_SKIP() << test::kNoCorpus;
    // Every file of the directory: IDs keep four characters, and contents keep to the column
    // limit.
    for (const auto& entry : fs::directory_iterator(edge)) {
        SCOPED_TRACE(entry.path().filename().string());
        const ExifProperties p = DecodeFile(entry.path());
        for (const ExifPropertyRow& r : p.rows) {
            EXPECT_EQ(r.id.size(), 4u);
            EXPECT_LE(r.content.size(), kExifContentMax);
        }
    }
    const ExifProperties canon = DecodeFile(edge / "libexif-canon_makernote_variant_1.jpg");
    EXPECT_EQ(Content(canon, "Model "), "Canon PowerShot S70");
    EXPECT_EQ(Content(canon, "Orientation "), "0th row is right side, 0th column is top.");
    EXPECT_EQ(Content(canon, "ExposureTime"), "1/1 seconds");
    EXPECT_EQ(Content(canon, "FocalLength"), "5.812 (mm)");
    EXPECT_EQ(Content(canon, "Focus Mode"), "Single Focus");
    EXPECT_EQ(Content(canon, "Easy shooting mode"), "Landscape");
    // The ID 0001 picks the Canon settings row over the Exif ISOSpeedRatings row of the same item.
    EXPECT_EQ(Content(canon, "ISOSpeedRatings", "0001"), "auto");
    EXPECT_EQ(Content(canon, "long focal length of lens"), "662 mm");
    // Pillow's invalid EXIF gives no EXIF at all.
    EXPECT_FALSE(DecodeFile(edge / "pillow-invalid-exif.jpg").hasExif);
}

}  // namespace
}  // namespace orv
