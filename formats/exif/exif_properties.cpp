#include "formats/exif/exif_properties.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>
#include <span>
#include <string_view>
#include <utility>

#include "formats/exif/exif_edit.h"
#include "formats/exif/exif_reader.h"
#include "formats/exif/exif_tag_texts.h"
#include "formats/jpeg/jpeg_segments.h"
#include "formats/stereo_files/mpf.h"
#include "formats/stereo_files/mpo.h"

namespace orv {

namespace {

constexpr uint32_t kOmittedCount = 65000;  // entries with this many values or more get no row
constexpr uint32_t kFarIfd0 = 32768;       // an IFD0 beyond this is read through a second window
constexpr size_t kCommentMax = 255;
constexpr size_t kSegmentHeader = 10;  // FF E1, the length, "Exif\0\0": the TIFF data follows

constexpr uint8_t kJpegApp2 = 0xE2;
constexpr uint8_t kMpfSignature[4] = {'M', 'P', 'F', 0};
// Flags of an MP entry's attribute, beside the representative one.
constexpr uint32_t kMpfDependentParent = 0x80000000;
constexpr uint32_t kMpfDependentChild = 0x40000000;

enum : uint16_t {
    kTagMake = 0x010F,
    kTagExposureTime = 0x829A,
    kTagFNumber = 0x829D,
    kTagExifIfd = 0x8769,
    kTagGpsIfd = 0x8825,
    kTagShutterSpeed = 0x9201,
    kTagAperture = 0x9202,
    kTagBrightness = 0x9203,
    kTagExposureBias = 0x9204,
    kTagMaxAperture = 0x9205,
    kTagSubjectDistance = 0x9206,
    kTagFocalLength = 0x920A,
    kTagSubjectArea = 0x9214,
    kTagMakerNote = 0x927C,
    kTagInteroperabilityIfd = 0xA005,
    kTagFileSource = 0xA300,
    kTagFocalLength35mm = 0xA405,
    kGpsLatitudeRef = 0x0001,
    kGpsLatitude = 0x0002,
    kGpsLongitudeRef = 0x0003,
    kGpsLongitude = 0x0004,
    kGpsTimeStamp = 0x0007,
};

std::string Dec(int64_t v) { return std::to_string(v); }

std::string Padded(int64_t v, int digits) {
    std::string s = std::to_string(v);
    if (s.size() < size_t(digits)) s.insert(0, size_t(digits) - s.size(), '0');
    return s;
}

std::string Hex4(uint16_t tag) {
    static constexpr char kDigits[] = "0123456789abcdef";
    return {kDigits[tag >> 12], kDigits[tag >> 8 & 15], kDigits[tag >> 4 & 15], kDigits[tag & 15]};
}

// "%f": six decimals, whatever the locale.
std::string Fixed6(double v) {
    char buffer[400];  // the longest double in fixed notation with six decimals fits
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, 6);
    return r.ec == std::errc() ? std::string(buffer, r.ptr) : std::string();
}

// Bytes of the well-formed UTF-8 character that starts at s[i], 0 when none does (a stray
// continuation byte, an overlong form, a surrogate, a value past U+10FFFF, a cut character).
size_t Utf8CharLength(std::string_view s, size_t i) {
    const uint8_t c = uint8_t(s[i]);
    if (c < 0x80) return 1;
    size_t n = 0;
    uint8_t low = 0x80, high = 0xBF;  // the range of the second byte
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        if (c == 0xE0) low = 0xA0;
        if (c == 0xED) high = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        if (c == 0xF0) low = 0x90;
        if (c == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (s.size() - i < n) return 0;
    for (size_t k = 1; k < n; ++k) {
        const uint8_t b = uint8_t(s[i + k]);
        if (b < (k == 1 ? low : 0x80) || b > (k == 1 ? high : 0xBF)) return 0;
    }
    return n;
}

// Text from the file as the view and the copied text can take it: valid UTF-8 stays as it is, every
// other byte becomes "\xNN". At most `max` bytes, never cut inside a character or an escape.
std::string Utf8Text(std::string_view s, size_t max = std::string::npos) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (size_t i = 0; i < s.size();) {
        const size_t n = Utf8CharLength(s, i);
        if (out.size() + (n ? n : 4) > max) break;
        if (n) {
            out.append(s, i, n);
            i += n;
        } else {
            const uint8_t c = uint8_t(s[i++]);
            out += {'\\', 'x', kDigits[c >> 4], kDigits[c & 15]};
        }
    }
    return out;
}

// Canon maker note tags that get no row.
bool CanonTagWithoutRow(uint16_t tag) {
    return tag == 0 || tag == 2 || tag == 3 || tag == 10 || tag == 13 || tag == 15;
}

bool EqualsNoCase(const std::string& a, const char* b) {
    const size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(uint8_t(a[i])) != std::tolower(uint8_t(b[i]))) return false;
    return true;
}

// One stretch of TIFF data: view.data[0] is TIFF offset `base`. The first window is the EXIF segment
// (base 0); the second, when IFD0 lies far away, starts at IFD0.
struct Window {
    TiffView view;
    uint64_t base = 0;
};

// Where an entry's value bytes are, and how many of them the data holds (at most the value's size).
// Each format reads only the values it shows, so a value cut by the end of the data still shows its
// first values when they are there.
struct Value {
    const TiffView* view = nullptr;
    uint64_t at = 0;
    uint64_t available = 0;

    bool Holds(uint64_t bytes) const { return view && bytes <= available; }
    uint8_t Byte(uint64_t i) const { return view->data[at + i]; }
    uint16_t U16(uint64_t i) const { return view->U16(at + i * 2); }
    uint32_t U32(uint64_t i) const { return view->U32(at + i * 4); }
};

struct Rational {
    int64_t n = 0, d = 0;
};

Rational ReadRational(const Value& v, bool isSigned, uint64_t i) {
    const uint32_t n = v.U32(i * 2), d = v.U32(i * 2 + 1);
    if (isSigned) return {int32_t(n), int32_t(d)};
    return {n, d};
}

// The plain form, also shown whenever a special form would divide by zero or overflow.
std::string Plain(const Rational& r) { return Dec(r.n) + "/" + Dec(r.d); }

// n / d in units of 1/scale, truncated, as whole part and fraction; nothing for a zero denominator or a
// negative value.
struct Decimal {
    int64_t whole = 0, fraction = 0;
};
std::optional<Decimal> ToDecimal(Rational r, int64_t scale) {
    if (r.d == 0) return std::nullopt;
    if (r.d < 0) r = {-r.n, -r.d};
    if (r.n < 0) return std::nullopt;
    const int64_t scaled = r.n * scale / r.d;  // |n| < 2^32 and scale <= 1000: no overflow
    return Decimal{scaled / scale, scaled % scale};
}

// APEX values: 2^(n/d) (shutter) and sqrt(2)^(n/d) (aperture); nothing when out of 32-bit range.
std::optional<double> Power2(const Rational& r, double divisor) {
    if (r.d == 0) return std::nullopt;
    const double x = std::exp2(double(r.n) / (double(r.d) * divisor));
    if (!(x < 4294967296.0)) return std::nullopt;
    return x;
}

struct Gps {
    std::optional<double> latitude, longitude;  // degrees, before the sign of the Ref tags
    bool south = false, west = false;
};

// One part of a GPS angle in degrees. A part of 0/0 counts as 0: some receivers leave the seconds so
// and put the fraction in the minutes. Any other zero denominator, or a negative value, makes the
// angle unreadable.
std::optional<double> AnglePart(Rational r) {
    if (r.d < 0) r = {-r.n, -r.d};
    if (r.d == 0) return r.n == 0 ? std::optional<double>(0.0) : std::nullopt;
    if (r.n < 0) return std::nullopt;
    return double(r.n) / double(r.d);
}

// n / d with the decimals it needs, at most six (rounded); nothing for a zero denominator.
std::optional<std::string> Number(Rational r) {
    if (r.d == 0) return std::nullopt;
    if (r.d < 0) r = {-r.n, -r.d};
    const bool negative = r.n < 0;
    const int64_t size = negative ? -r.n : r.n;
    // |n| < 2^32: n x 10^6 x 2 stays far inside 64 bits.
    const int64_t millionths = (size * 2000000 + r.d) / (r.d * 2);
    std::string s = (negative && millionths != 0 ? "-" : "") + Dec(millionths / 1000000);
    if (const int64_t fraction = millionths % 1000000; fraction != 0) {
        std::string digits = Padded(fraction, 6);
        digits.erase(digits.find_last_not_of('0') + 1);
        s += "." + digits;
    }
    return s;
}

std::string FormatRational(uint16_t tag, bool gps, const ExifEntry& e, const Value& v, Gps& position) {
    if (e.count == 0 || !v.Holds(8)) return {};
    const bool isSigned = e.type == kExifSRational;
    const Rational r = ReadRational(v, isSigned, 0);
    if (gps) {
        if ((tag == kGpsLatitude || tag == kGpsLongitude) && e.count >= 3 && v.Holds(24)) {
            const Rational m = ReadRational(v, isSigned, 1), s = ReadRational(v, isSigned, 2);
            // The degrees must be there; unset minutes or seconds do not hide them.
            const std::optional<double> deg = r.d == 0 ? std::nullopt : AnglePart(r);
            const std::optional<double> min = AnglePart(m), sec = AnglePart(s);
            if (!deg || !min || !sec) return Plain(r);
            // Each part over its own denominator, so 59.38 minutes count in full.
            const double degrees = *deg + *min / 60.0 + *sec / 3600.0;
            (tag == kGpsLatitude ? position.latitude : position.longitude) = degrees;
            // The text is split from the whole angle: a receiver that writes 59.38 minutes and 0
            // seconds (or decimal degrees) must not lose the fraction, 22.8 seconds here.
            if (!(degrees < 1e6)) return Plain(r);
            const int64_t hundredths = std::llround(degrees * 360000.0);
            return Dec(hundredths / 360000) + " deg " + Dec(hundredths / 6000 % 60) + " ' " +
                   Dec(hundredths / 100 % 60) + "." + Padded(hundredths % 100, 2) + " \"";
        }
        if (tag == kGpsTimeStamp && e.count >= 3 && v.Holds(24)) {
            // Each value over its own denominator: receivers write 7.24 seconds as 724/100.
            const auto h = Number(r), m = Number(ReadRational(v, isSigned, 1));
            const auto s = Number(ReadRational(v, isSigned, 2));
            if (!h || !m || !s) return Plain(r);
            return *h + " : " + *m + " : " + *s + " (UTC)";
        }
        return Plain(r);
    }
    switch (tag) {
    case kTagExposureTime:
        if (r.n > 0 && r.d > 0 && r.d / r.n >= 1) return "1/" + Dec(r.d / r.n) + " seconds";
        return Plain(r);
    case kTagShutterSpeed:
        if (const auto x = Power2(r, 1.0); x && *x >= 1.0) return "1/" + Dec(int64_t(*x)) + " seconds";
        return Plain(r);
    case kTagFNumber:
        if (const auto f = ToDecimal(r, 10)) return "F" + Dec(f->whole) + "." + Dec(f->fraction);
        return Plain(r);
    case kTagAperture:
    case kTagMaxAperture:
        if (const auto x = Power2(r, 2.0)) {
            const double whole = std::floor(*x);
            return "F" + Dec(int64_t(whole)) + "." + Dec(int64_t(std::floor((*x - whole) * 10.0)));
        }
        return Plain(r);
    case kTagBrightness:
    case kTagExposureBias: {
        if (r.d == 0) return Plain(r);
        const int64_t hundredths = r.n * 100 / r.d;
        const int64_t size = hundredths < 0 ? -hundredths : hundredths;
        return (hundredths < 0 ? "EV-" : "EV") + Dec(size / 100) + "." + Padded(size % 100, 2);
    }
    case kTagFocalLength:
    case kTagSubjectDistance:
        if (const auto x = ToDecimal(r, 1000))
            return Dec(x->whole) + "." + Padded(x->fraction, 3) + (tag == kTagFocalLength ? " (mm)" : " (m)");
        return Plain(r);
    default:
        return Plain(r);
    }
}

std::string FormatShort(uint16_t tag, bool gps, const ExifEntry& e, const Value& v) {
    const bool isSigned = e.type == kExifSShort;
    const auto value = [&](uint64_t i) { return isSigned ? int64_t(int16_t(v.U16(i))) : int64_t(v.U16(i)); };
    if (!gps && e.count >= 1 && v.Holds(2)) {
        if (const std::span<const ExifNumberText> texts = ExifEnumeratedTexts(tag); !texts.empty()) {
            const char* text = ExifFindText(texts, v.U16(0));
            return text ? text : "unknown";
        }
        if (tag == kTagFocalLength35mm) return v.U16(0) == 0 ? "unknown" : Dec(value(0)) + "mm";
        if (tag == kTagSubjectArea) {
            if (e.count < 2 || e.count > 4 || !v.Holds(uint64_t(e.count) * 2)) return "unknown";
            static constexpr const char* kParts[3][4] = {
                {"X coordinate(", "Y coordinate("},
                {"Center X coordinate(", "Center Y coordinate(", "Diameter("},
                {"Center X coordinate(", "Center Y coordinate(", "Width of the area(", "Height of the area("},
            };
            std::string s;
            for (uint32_t i = 0; i < e.count; ++i)
                s += (i ? ")," : "") + std::string(kParts[e.count - 2][i]) + Dec(value(i));
            return s + ")";
        }
    }
    const uint64_t shown = std::min<uint64_t>(e.count, 4);
    if (!v.Holds(shown * 2)) return {};
    std::string s;
    for (uint64_t i = 0; i < shown; ++i) s += (i ? "," : "") + Dec(value(i));
    return e.count > 4 ? s + ",..." : s;
}

std::string FormatValue(uint16_t tag, bool gps, const ExifEntry& e, const Value& v, Gps& position) {
    switch (e.type) {
    case kExifAscii: {
        // The text ends at its first zero byte, at its count or at the end of the data.
        const uint64_t n = std::min<uint64_t>(e.count, v.view ? v.available : 0);
        if (n == 0) return {};
        const char* text = reinterpret_cast<const char*>(v.view->data + v.at);
        const void* zero = std::memchr(text, 0, size_t(n));
        std::string s(text, zero ? size_t(static_cast<const char*>(zero) - text) : size_t(n));
        // A row is one line, and the copied text separates its columns with tabs.
        std::replace_if(s.begin(), s.end(), [](char c) { return uint8_t(c) < 0x20; }, ' ');
        return s;
    }
    case kExifByte:
    case kExifSByte:
    case kExifUndefined: {
        if (!gps && tag == kTagFileSource && e.count >= 1 && v.Holds(1) && v.Byte(0) == 3) return "Direct capture";
        const uint64_t shown = std::min<uint64_t>(e.count, 8);
        if (!v.Holds(shown)) return {};
        std::string s;
        for (uint64_t i = 0; i < shown; ++i) {
            const uint8_t c = v.Byte(i);
            if (c >= 0x21 && c <= 0x7E) {
                s += char(c);
            } else {
                static constexpr char kDigits[] = "0123456789ABCDEF";
                s += {'[', kDigits[c >> 4], kDigits[c & 15], ']'};
            }
        }
        return e.count > 8 ? s + "..." : s;
    }
    case kExifShort:
    case kExifSShort:
        return FormatShort(tag, gps, e, v);
    case kExifLong:
    case kExifSLong: {
        const uint64_t shown = std::min<uint64_t>(e.count, 2);
        if (!v.Holds(shown * 4)) return {};
        std::string s;
        for (uint64_t i = 0; i < shown; ++i)
            s += (i ? "," : "") + (e.type == kExifSLong ? Dec(int32_t(v.U32(i))) : Dec(v.U32(i)));
        return e.count > 2 ? s + ",..." : s;
    }
    case kExifRational:
    case kExifSRational:
        return FormatRational(tag, gps, e, v, position);
    case kExifFloat:
    case kExifDouble: {
        if (e.count == 0 || !v.Holds(uint64_t(ExifTypeSize(e.type)))) return {};
        double x;
        if (e.type == kExifFloat) {
            x = std::bit_cast<float>(v.U32(0));
        } else {
            const uint64_t first = v.U32(0), second = v.U32(1);
            x = std::bit_cast<double>(v.view->bigEndian ? first << 32 | second : second << 32 | first);
        }
        return e.count > 1 ? Fixed6(x) + ",..." : Fixed6(x);
    }
    default:
        return "unknown";
    }
}

class Decoder {
public:
    Decoder(std::span<const Window> windows, ExifProperties& out) : windows_(windows), out_(out) {}

    void Run() {
        // IFD0 and the IFDs chained after it; a chain that comes back on itself stops there.
        std::vector<uint32_t> chain;
        for (uint32_t offset = windows_[0].view.firstIfd; offset != 0 && chain.size() < kExifMaxChain;) {
            if (std::find(chain.begin(), chain.end(), offset) != chain.end()) break;
            chain.push_back(offset);
            ExifIfd ifd;
            const Window* w = ReadIfd(offset, ifd);
            if (!w) break;
            if (chain.size() == 1) out_.hasExif = true;
            Rows(ifd, *w, Kind::Main);
            offset = ifd.next;
        }
        if (!out_.hasExif) return;
        // Each sub-IFD once, not where an IFD already read lies (pointers that go round in circles).
        const auto sub = [&](std::optional<uint32_t> offset, Kind kind) {
            if (!offset || std::find(chain.begin(), chain.end(), *offset) != chain.end()) return;
            chain.push_back(*offset);
            ExifIfd ifd;
            if (const Window* w = ReadIfd(*offset, ifd)) Rows(ifd, *w, kind);
        };
        sub(exifIfd_, Kind::Main);
        sub(interoperabilityIfd_, Kind::Interoperability);
        sub(gpsIfd_, Kind::Gps);
        // The sign of the position comes from its Ref tags, wherever they stand in the IFD.
        const auto e7 = [](std::optional<double> degrees, bool negative, double limit) -> std::optional<int64_t> {
            if (!degrees || *degrees > limit) return std::nullopt;
            const int64_t units = std::llround(*degrees * 1e7);
            return negative ? -units : units;
        };
        out_.latitudeE7 = e7(gps_.latitude, gps_.south, 90.0);
        out_.longitudeE7 = e7(gps_.longitude, gps_.west, 180.0);
    }

private:
    enum class Kind { Main, Interoperability, Gps, Canon };

    // The IFD at a TIFF offset, from the first window whose data holds its whole entry table.
    const Window* ReadIfd(uint64_t offset, ExifIfd& ifd) const {
        for (const Window& w : windows_) {
            if (offset < w.base || offset - w.base > UINT32_MAX) continue;
            if (ExifReadIfd(w.view, uint32_t(offset - w.base), ifd)) return &w;
        }
        return nullptr;
    }

    // Values of 4 bytes or fewer sit in the entry, in the IFD's own window; a longer value is at the
    // TIFF offset the entry holds, in whichever window has more of it.
    Value Locate(const Window& w, const ExifEntry& e) const {
        if (e.valueBytes <= 4) return {&w.view, e.valueOffset, e.valueBytes};
        Value best;
        for (const Window& candidate : windows_) {
            if (e.valueOffset < candidate.base) continue;
            const uint64_t at = e.valueOffset - candidate.base;
            if (at >= candidate.view.size) continue;
            const uint64_t available = std::min<uint64_t>(e.valueBytes, candidate.view.size - at);
            if (available > best.available) best = {&candidate.view, at, available};
        }
        return best;
    }

    static const char* Name(Kind kind, uint16_t tag) {
        switch (kind) {
        case Kind::Gps: return ExifTagName(ExifTagTable::Gps, tag);
        case Kind::Interoperability: return ExifTagName(ExifTagTable::Interoperability, tag);
        case Kind::Canon:
            if (const char* name = CanonTagName(tag)) return name;
            break;
        case Kind::Main: break;
        }
        return ExifTagName(ExifTagTable::Main, tag);
    }

    void Add(uint16_t tag, const char* item, const std::string& content) {
        out_.rows.push_back({Hex4(tag), item, Utf8Text(content, kExifContentMax)});
    }

    void Rows(const ExifIfd& ifd, const Window& w, Kind kind) {
        for (const ExifEntry& e : ifd.entries) {
            if (e.count >= kOmittedCount) continue;
            if (kind == Kind::Canon && CanonTagWithoutRow(e.tag)) continue;
            const Value v = Locate(w, e);
            if (kind == Kind::Canon && (e.tag == 1 || e.tag == 4) && e.type == kExifShort) {
                CanonElementRows(e, v);
                continue;
            }
            std::string content =
                ExifTypeSize(e.type) == 0 ? "unknown" : FormatValue(e.tag, kind == Kind::Gps, e, v, gps_);
            if (kind == Kind::Gps) {
                if (e.tag == kGpsLatitudeRef) gps_.south = !content.empty() && (content[0] == 'S' || content[0] == 's');
                if (e.tag == kGpsLongitudeRef) gps_.west = !content.empty() && (content[0] == 'W' || content[0] == 'w');
            }
            if (kind == Kind::Main) Remember(e, v, content);
            Add(e.tag, Name(kind, e.tag), std::move(content));
            if (kind == Kind::Main && e.tag == kTagMakerNote && e.valueBytes > 4 && !canonDone_ && maker_ &&
                EqualsNoCase(*maker_, "canon")) {
                // Canon's note is a plain IFD whose offsets count from the TIFF header.
                canonDone_ = true;
                ExifIfd note;
                if (const Window* nw = ReadIfd(e.valueOffset, note)) Rows(note, *nw, Kind::Canon);
            }
        }
    }

    // The maker, for the Canon test, and the sub-IFD pointers: the first of each counts.
    void Remember(const ExifEntry& e, const Value& v, const std::string& content) {
        if (e.tag == kTagMake && !maker_) maker_ = content;
        std::optional<uint32_t>* pointer = e.tag == kTagExifIfd                ? &exifIfd_
                                           : e.tag == kTagGpsIfd              ? &gpsIfd_
                                           : e.tag == kTagInteroperabilityIfd ? &interoperabilityIfd_
                                                                               : nullptr;
        if (!pointer || *pointer || e.count == 0) return;
        if (e.type == kExifLong && v.Holds(4)) *pointer = v.U32(0);
        else if (e.type == kExifShort && v.Holds(2)) *pointer = v.U16(0);
    }

    void CanonElementRows(const ExifEntry& e, const Value& v) {
        for (const CanonElement& element : CanonElements()) {
            if (element.tag != e.tag || element.index >= e.count || !v.Holds(uint64_t(element.index + 1) * 2)) continue;
            const uint16_t value = v.U16(element.index);
            std::string content;
            switch (element.format) {
            case CanonElementFormat::Texts: {
                const char* text = ExifFindText(element.texts, value);
                content = text ? text : "unknown";
                break;
            }
            case CanonElementFormat::Seconds: content = Dec(value / 10) + " second"; break;
            case CanonElementFormat::Millimetres: content = Dec(value) + " mm"; break;
            case CanonElementFormat::Number: content = "No. " + Dec(value); break;
            }
            Add(e.tag, element.name, std::move(content));
        }
    }

    std::span<const Window> windows_;
    ExifProperties& out_;
    std::optional<std::string> maker_;
    std::optional<uint32_t> exifIfd_, gpsIfd_, interoperabilityIfd_;
    bool canonDone_ = false;
    Gps gps_;
};

// An MP entry's attribute: the image type, the flags and, when it is not JPEG, the data format, then
// the value itself.
std::string MpfAttributeText(uint32_t attribute) {
    const char* type = ExifFindText(MpfTypeTexts(), attribute & kMpfTypeMask);
    std::string s = type ? type : "unknown";
    if (attribute & kMpfDependentParent) s += ", Dependent parent image";
    if (attribute & kMpfDependentChild) s += ", Dependent child image";
    if (attribute & kMpfRepresentative) s += ", Representative image";
    if (const uint32_t format = (attribute & kMpfFormatMask) >> 24; format != 0) s += ", data format " + Dec(format);
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string hex = " (0x";
    for (int shift = 28; shift >= 0; shift -= 4) hex += kDigits[attribute >> shift & 15];
    return s + hex + ")";
}

// The TIFF data of the first "Exif" APP1 segment: its offset in `data` and its length. A segment cut by
// the end of the data (a large one near the end of the first 64 KiB) gives what is there.
std::optional<std::pair<uint64_t, uint64_t>> FindTiffData(const JpegSegmentList& list, const uint8_t* data,
                                                          size_t size) {
    static constexpr uint8_t kSignature[6] = {'E', 'x', 'i', 'f', 0, 0};
    if (const JpegSegment* s = JpegFindSegment(list, data, kJpegApp1, kSignature, sizeof kSignature))
        return std::pair(s->dataOffset + sizeof kSignature, s->dataLength - sizeof kSignature);
    const uint64_t at = list.endOffset;  // where a cut segment starts: its 0xFF
    if (list.end != JpegWalkEnd::Truncated || at + 4 + sizeof kSignature > size || data[at] != 0xFF ||
        data[at + 1] != kJpegApp1 || std::memcmp(data + at + 4, kSignature, sizeof kSignature) != 0)
        return std::nullopt;
    return std::pair(at + 4 + sizeof kSignature, size - (at + 4 + sizeof kSignature));
}

std::vector<uint8_t> ReadAt(int fd, uint64_t offset, size_t size) {
    std::vector<uint8_t> bytes(size);
    if (offset > uint64_t(INT64_MAX) - bytes.size()) return {};
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = pread(fd, bytes.data() + done, bytes.size() - done, off_t(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += size_t(n);
    }
    bytes.resize(done);
    return bytes;
}

}  // namespace

ExifProperties ExifDecodeRows(const uint8_t* data, size_t size, const ExifReadMore& readMore) {
    ExifProperties out;
    if (!data) return out;
    const JpegSegmentList list = JpegWalkSegments(data, size, JpegWalkStop::AtFirstScan);
    // The first comment, as the JPEG reader takes it.
    if (const JpegSegment* com = JpegFindSegment(list, data, kJpegCom)) {
        const char* text = reinterpret_cast<const char*>(data + com->dataOffset);
        const size_t n = size_t(std::min<uint64_t>(com->dataLength, kCommentMax));
        const void* zero = std::memchr(text, 0, n);
        out.comment = Utf8Text(std::string_view(text, zero ? size_t(static_cast<const char*>(zero) - text) : n));
    }
    const auto tiff = FindTiffData(list, data, size);
    if (!tiff) return out;
    // EXIF data continued in the EXIF segments right after the first is read as one block, joined as
    // the carry-over joins it.
    const std::vector<uint8_t> joined = ExifSegmentOf(data, size);
    const bool isJoined = joined.size() > kSegmentHeader + tiff->second;
    Window windows[2];
    const bool opened = isJoined
                            ? TiffOpen(joined.data() + kSegmentHeader, joined.size() - kSegmentHeader, windows[0].view)
                            : TiffOpen(data + tiff->first, size_t(tiff->second), windows[0].view);
    if (!opened) return out;
    size_t count = 1;
    std::vector<uint8_t> far;
    const uint32_t ifd0 = windows[0].view.firstIfd;
    // The second window takes TIFF offsets for file positions, which holds within one segment only.
    if (ifd0 > kFarIfd0 && readMore && !isJoined) {
        // Offsets keep counting from the TIFF header: this window holds TIFF offsets from IFD0 on.
        far = readMore(tiff->first + ifd0, kExifWindow);
        far.resize(std::min(far.size(), kExifWindow));
        windows[1].view = windows[0].view;
        windows[1].view.data = far.data();
        windows[1].view.size = far.size();
        windows[1].base = ifd0;
        count = 2;
    }
    Decoder(std::span<const Window>(windows, count), out).Run();
    return out;
}

std::vector<ExifPropertyRow> ExifMpfRows(const uint8_t* data, size_t size) {
    std::vector<ExifPropertyRow> rows;
    if (!data) return rows;
    const JpegSegmentList list = JpegWalkSegments(data, size, JpegWalkStop::AtFirstScan);
    const JpegSegment* mpf = JpegFindSegment(list, data, kJpegApp2, kMpfSignature, sizeof kMpfSignature);
    if (!mpf) return rows;
    uint64_t header = 0;
    const std::optional<MpfIndex> index = MpfReadIndex(data, mpf->dataOffset, mpf->dataLength, &header);
    if (!index) return rows;
    const std::string id = Hex4(kMpfTagEntries);
    for (size_t i = 0; i < index->entries.size(); ++i) {
        const MpfEntry& e = index->entries[i];
        const std::string name = "MP Entry " + Dec(int64_t(i + 1));
        // The first image's offset is 0; the others count from the MP header.
        const std::string offset =
            e.offset == 0 ? "0" : Dec(e.offset) + " (starts at byte " + Dec(int64_t(header + e.offset)) + ")";
        rows.push_back({id, name + " Attribute", MpfAttributeText(e.attribute)});
        rows.push_back({id, name + " Size", Dec(e.size) + " byte"});
        rows.push_back({id, name + " Offset", offset});
    }
    // The parallax a stereo camera recorded in its maker note. The Fujifilm one counts in the second
    // image as shown: its frame size, turned as the first image's orientation says.
    if (const std::optional<MpoFrames> frames = MpoFindFrames(data, size)) {
        const uint8_t* second = data + frames->secondOffset;
        const JpegSegmentList secondList =
            JpegWalkSegments(second, size_t(frames->secondSize), JpegWalkStop::AtFirstScan);
        int width = 0, height = 0;
        if (const std::optional<JpegFrame> frame = JpegReadFrame(secondList, second)) {
            width = frame->width;
            height = frame->height;
        }
        TiffView view;
        if (ExifFindInJpeg(data, size_t(frames->firstSize), view) && ExifReadBasics(view).orientation >= 5)
            std::swap(width, height);
        const MpoParallax parallax = MpoReadParallax(data, size, *frames, width, height);
        if (parallax.found) {
            rows.push_back({Hex4(kTagMakerNote), "Parallax X", Dec(parallax.offsetX) + " pixel"});
            rows.push_back({Hex4(kTagMakerNote), "Parallax Y", Dec(parallax.offsetY) + " pixel"});
        }
    }
    return rows;
}

std::vector<ExifPropertyRow> ExifGeneralRows(FileTypeCode type, int width, int height, int currentWidth,
                                             int currentHeight, int bitCount, uint64_t fileSize) {
    const char* typeName = "";
    switch (type) {
    case FileTypeCode::Bmp: typeName = "BMP"; break;
    case FileTypeCode::Jpeg: typeName = "JPEG"; break;
    case FileTypeCode::Png: typeName = "PNG"; break;
    case FileTypeCode::Tiff: typeName = "TIFF"; break;
    case FileTypeCode::Gif: typeName = "GIF"; break;
    case FileTypeCode::Pasted: typeName = "Paste"; break;
    case FileTypeCode::Das: typeName = "DAS"; break;
    case FileTypeCode::PlugIn: typeName = "Susie Plug-in"; break;
    case FileTypeCode::None:
    case FileTypeCode::Tga: break;
    }
    const char* depth = bitCount == 1    ? "2 color (Full color)"
                        : bitCount == 4  ? "16 color (Full color)"
                        : bitCount == 8  ? "256 color (Full color)"
                        : bitCount == 16 ? "64k color (Full color)"
                        : bitCount == 24 ? "Full color (Full color)"
                                         : "";
    const auto size = [](int stored, int current) { return Dec(stored) + " pixel (" + Dec(current) + " pixel)"; };
    return {
        {"General", "Image File Type", typeName},
        {"General", "Original Image Width", size(width, currentWidth)},
        {"General", "Original Image Length", size(height, currentHeight)},
        {"General", "Original Color depth", depth},
        {"General", "File size", std::to_string(fileSize) + " byte"},
    };
}

ExifProperties ExifShowProperties(const std::string& path, int currentWidth, int currentHeight, FileTypeCode type,
                                  int width, int height, int bitCount, uint64_t containerOffset) {
    ExifProperties p;
    std::vector<ExifPropertyRow> mpfRows;
    uint64_t fileSize = 0;
    // Non-blocking so that a FIFO given by mistake cannot hang the view; regular files only.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd >= 0) {
        struct stat st {};
        if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
            fileSize = uint64_t(st.st_size);
            const std::vector<uint8_t> head = ReadAt(fd, containerOffset, kExifWindow);
            const auto more = [fd, containerOffset](uint64_t offset, size_t size) {
                return offset > UINT64_MAX - containerOffset
                           ? std::vector<uint8_t>()
                           : ReadAt(fd, containerOffset + offset, std::min(size, kExifWindow));
            };
            p = ExifDecodeRows(head.data(), head.size(), more);
            // A multi-picture file says so among its first segments: only then, or when those go on
            // past the head, is the whole image read, with what follows it.
            const JpegSegmentList list = JpegWalkSegments(head.data(), head.size(), JpegWalkStop::AtFirstScan);
            const bool truncated = list.end == JpegWalkEnd::Truncated && head.size() == kExifWindow;
            if ((truncated || JpegFindSegment(list, head.data(), kJpegApp2, kMpfSignature, sizeof kMpfSignature)) &&
                containerOffset < fileSize) {
                const std::vector<uint8_t> image = ReadAt(fd, containerOffset, size_t(fileSize - containerOffset));
                mpfRows = ExifMpfRows(image.data(), image.size());
            }
        }
        close(fd);
    }
    std::vector<ExifPropertyRow> rows =
        ExifGeneralRows(type, width, height, currentWidth, currentHeight, bitCount, fileSize);
    rows.insert(rows.end(), std::make_move_iterator(p.rows.begin()), std::make_move_iterator(p.rows.end()));
    rows.insert(rows.end(), std::make_move_iterator(mpfRows.begin()), std::make_move_iterator(mpfRows.end()));
    p.rows = std::move(rows);
    return p;
}

std::string ExifPropertiesText(const std::string& fileName, const ExifProperties& p) {
    std::string text = Utf8Text(fileName) + "\r\n\r\nComment : \r\n" + p.comment + "\r\n\r\n";
    for (const ExifPropertyRow& row : p.rows) text += row.id + "\t" + row.item + "\t" + row.content + "\r\n";
    return text;
}

}  // namespace orv
