// The EXIF templates and the segment builder. Every fixed place is checked as the program's own EXIF
// reader finds it, the marks the MPO reader looks for are checked byte for byte, and exiftool reads the
// built segments inside a real JPEG when it is installed.
#include "formats/exif/exif_templates.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "formats/exif/exif_reader.h"
#include "formats/jpeg/jpeg_save.h"
#include "test_images.h"

namespace orv {
namespace {

using Bytes = std::vector<uint8_t>;

// The fixed places of each template, as the file writer and the MPO reader count on them: from the
// segment's 0xFF, and for the pixel sizes and the thumbnail length where their low 16 bits lie.
struct Expected {
    ExifTemplateId id;
    const char* name;
    size_t length;
    bool bigEndian;
    size_t dateTime, dateTimeOriginal, dateTimeDigitized;
    size_t widthLow, heightLow, thumbnailLengthLow;
};
const Expected kTemplates[] = {
    {ExifTemplateId::Plain, "plain", 640, false, 218, 436, 456, 284, 296, 616},
    {ExifTemplateId::FujiLeft, "fuji-left", 1478, false, 256, 764, 784, 572, 584, 1442},
    {ExifTemplateId::FujiRight, "fuji-right", 1490, false, 244, 724, 744, 532, 544, 1454},
    {ExifTemplateId::N3dsLeft, "3ds-left", 692, true, 178, 324, 344, 294, 306, 670},
    {ExifTemplateId::N3dsRight, "3ds-right", 692, true, 178, 324, 344, 294, 306, 670},
};

const std::string kDate = "2021:03:04 05:06:07";
constexpr int kWidth = 4000, kHeight = 3000;  // both bytes of each non-zero, so a swapped order shows

Bytes SmallJpeg(int width, int height, int quality) {
    const HDIB image = test::MakeImage(width, height, [](int x, int y) { return test::Tag(1, x * 5, y * 7); });
    return JpegEncode(image, JpegKind::Colour, quality, JpegSettings{});
}

uint32_t Read16(const Bytes& b, size_t at, bool big) {
    return big ? uint32_t(b[at] << 8 | b[at + 1]) : uint32_t(b[at + 1] << 8 | b[at]);
}
uint32_t Read32(const Bytes& b, size_t at, bool big) {
    return big ? Read16(b, at, true) << 16 | Read16(b, at + 2, true) : Read16(b, at + 2, false) << 16 | Read16(b, at, false);
}

size_t CountOf(const Bytes& b, const std::string& what) {
    size_t n = 0;
    for (auto it = b.begin(); (it = std::search(it, b.end(), what.begin(), what.end())) != b.end(); ++it) ++n;
    return n;
}

// The segment's TIFF structure, which starts 10 bytes in; offsets from the reader + 10 are segment offsets.
TiffView Tiff(const Bytes& segment) {
    TiffView view;
    EXPECT_TRUE(TiffOpen(segment.data() + 10, segment.size() - 10, view));
    return view;
}

ExifIfd SubIfd(const TiffView& view, const ExifIfd& parent, uint16_t pointerTag) {
    ExifIfd ifd;
    const ExifEntry* pointer = ExifFind(parent, pointerTag);
    EXPECT_NE(pointer, nullptr) << std::hex << pointerTag;
    if (!pointer) return ifd;
    const std::optional<uint32_t> at = ExifUnsigned(view, *pointer);
    EXPECT_TRUE(at && ExifReadIfd(view, *at, ifd)) << std::hex << pointerTag;
    return ifd;
}

// A value as text: strings up to their NUL, UNDEFINED bytes as they are, numbers in decimal, rationals
// as "n/d".
std::string Render(const TiffView& view, const ExifEntry& e) {
    if (!e.valueInside) return "<outside>";
    const char* p = reinterpret_cast<const char*>(view.data + e.valueOffset);
    switch (e.type) {
    case kExifAscii: return std::string(p, strnlen(p, e.count));
    case kExifUndefined: return std::string(p, e.count);
    case kExifShort:
    case kExifLong: return std::to_string(*ExifUnsigned(view, e));
    case kExifRational: return std::to_string(view.U32(e.valueOffset)) + "/" + std::to_string(view.U32(e.valueOffset + 4));
    case kExifSRational:
        return std::to_string(int32_t(view.U32(e.valueOffset))) + "/" + std::to_string(int32_t(view.U32(e.valueOffset + 4)));
    default: return "<type " + std::to_string(e.type) + ">";
    }
}

// ----- the templates ----------------------------------------------------------------------------

TEST(ExifTemplates, SegmentHeaderLengthAndByteOrder) {
    for (const Expected& t : kTemplates) {
        SCOPED_TRACE(t.name);
        const Bytes& segment = ExifTemplate(t.id);
        ASSERT_EQ(segment.size(), t.length);
        EXPECT_EQ(Read16(segment, 0, true), 0xFFE1u);
        EXPECT_EQ(Read16(segment, 2, true), t.length - 2);
        EXPECT_EQ(std::string(segment.begin() + 4, segment.begin() + 10), std::string("Exif\0\0", 6));
        EXPECT_EQ(std::string(segment.begin() + 10, segment.begin() + 12), t.bigEndian ? "MM" : "II");
        EXPECT_EQ(Read16(segment, 12, t.bigEndian), 42u);
    }
    EXPECT_TRUE(ExifTemplate(ExifTemplateId(5)).empty());
}

// The plain template's whole layout: where each IFD lies, each entry in table order with where its
// value lies (0: inside the entry) and the value itself.
TEST(ExifTemplates, PlainTemplateLayout) {
    struct Entry {
        uint16_t tag, type;
        uint32_t count;
        size_t valueAt;
        const char* value;
    };
    struct Table {
        size_t at;
        std::vector<Entry> entries;
        size_t next;  // segment offset of the next IFD, 0 for none
    };
    const std::string unknown = "    :  :     :  :  ";
    const Table ifd0 = {18,
                        {{0x010F, 2, 13, 144, "Kestrel"},
                         {0x0110, 2, 16, 158, "Orvelle"},
                         {0x0112, 3, 1, 0, "1"},
                         {0x011A, 5, 1, 174, "72/1"},
                         {0x011B, 5, 1, 182, "72/1"},
                         {0x0128, 3, 1, 0, "2"},
                         {0x0131, 2, 28, 190, "Orvelle " ORVELLE_VERSION},
                         {0x0132, 2, 20, 218, unknown.c_str()},
                         {0x0213, 3, 1, 0, "2"},
                         {0x8769, 4, 1, 0, "228"}},
                        546};
    const Table exif = {238,
                        {{0x9000, 7, 4, 0, "0210"},
                         {0x9003, 2, 20, 436, unknown.c_str()},
                         {0x9004, 2, 20, 456, unknown.c_str()},
                         {0xA002, 4, 1, 0, "0"},
                         {0xA003, 4, 1, 0, "0"},
                         {0x9201, 10, 1, 476, "86/10"},
                         {0x9202, 5, 1, 484, "517/100"},
                         {0x9204, 10, 1, 492, "0/10"},
                         {0x9207, 3, 1, 0, "5"},
                         {0x9209, 3, 1, 0, "0"},
                         {0x920A, 5, 1, 500, "69/10"},
                         {0xA000, 7, 4, 0, "0100"},
                         {0xA001, 3, 1, 0, "1"},
                         {0xA002, 4, 1, 0, "1632"},
                         {0xA003, 4, 1, 0, "1232"},
                         {0xA005, 4, 1, 0, "498"}},
                        0};
    const Table interop = {508, {{0x0001, 2, 4, 0, "R98"}, {0x0002, 7, 4, 0, "0100"}}, 0};
    const Table ifd1 = {546,
                        {{0x0103, 3, 1, 0, "6"},
                         {0x011A, 5, 1, 624, "72/1"},
                         {0x011B, 5, 1, 632, "72/1"},
                         {0x0128, 3, 1, 0, "2"},
                         {0x0201, 4, 1, 0, "630"},
                         {0x0202, 4, 1, 0, "0"}},
                        0};

    const Bytes& segment = ExifTemplate(ExifTemplateId::Plain);
    const TiffView view = Tiff(segment);
    for (const Table* t : {&ifd0, &exif, &interop, &ifd1}) {
        SCOPED_TRACE(t->at);
        ExifIfd ifd;
        ASSERT_TRUE(ExifReadIfd(view, uint32_t(t->at - 10), ifd));
        ASSERT_EQ(ifd.entries.size(), t->entries.size());
        EXPECT_EQ(ifd.next, t->next ? t->next - 10 : 0);
        for (size_t i = 0; i < ifd.entries.size(); ++i) {
            const ExifEntry& e = ifd.entries[i];
            const Entry& x = t->entries[i];
            SCOPED_TRACE(i);
            EXPECT_EQ(e.tag, x.tag);
            EXPECT_EQ(e.type, x.type);
            EXPECT_EQ(e.count, x.count);
            EXPECT_EQ(e.valueOffset + 10, x.valueAt ? x.valueAt : e.entryOffset + 18);
            EXPECT_EQ(Render(view, e), x.value);
        }
    }
    // The spare bytes between the Interop IFD and IFD1, and the text fields' padding, are zero.
    EXPECT_TRUE(std::all_of(segment.begin() + 538, segment.begin() + 546, [](uint8_t b) { return b == 0; }));
    EXPECT_EQ(std::string(segment.begin() + 144, segment.begin() + 158), std::string("Kestrel\0\0\0\0\0\0\0", 14));
}

// The MPO reader finds a Fujifilm maker note by "FILM" 0x0C 0x00 and a Nintendo 3DS file by "do 3DS";
// each camera template holds its own mark once and the other not at all, and the plain one neither.
TEST(ExifTemplates, MarksTheMpoReaderLooksFor) {
    const std::string fujiMark("FILM\x0C\0", 6);
    for (const Expected& t : kTemplates) {
        SCOPED_TRACE(t.name);
        const Bytes& segment = ExifTemplate(t.id);
        const bool fuji = t.id == ExifTemplateId::FujiLeft || t.id == ExifTemplateId::FujiRight;
        const bool n3ds = t.id == ExifTemplateId::N3dsLeft || t.id == ExifTemplateId::N3dsRight;
        EXPECT_EQ(CountOf(segment, fujiMark), fuji ? 1u : 0u);
        EXPECT_EQ(CountOf(segment, "do 3DS"), n3ds ? 1u : 0u);
        if (!fuji && !n3ds) continue;

        // The maker note is the Exif IFD's own (its offsets count from the TIFF header for the 3DS,
        // from the note's first byte for Fujifilm).
        const TiffView view = Tiff(segment);
        const std::vector<ExifIfd> chain = ExifReadChain(view, view.firstIfd);
        ASSERT_EQ(chain.size(), 2u);
        const ExifIfd exif = SubIfd(view, chain[0], 0x8769);
        const ExifEntry* note = ExifFind(exif, 0x927C);
        ASSERT_TRUE(note && note->valueInside && note->type == kExifUndefined);
        const size_t noteAt = size_t(note->valueOffset + 10);

        if (fuji) {
            const size_t mark = size_t(std::search(segment.begin(), segment.end(), fujiMark.begin(), fujiMark.end()) -
                                       segment.begin());
            EXPECT_EQ(mark - 4, noteAt);
            EXPECT_EQ(std::string(segment.begin() + ptrdiff_t(noteAt), segment.begin() + ptrdiff_t(noteAt) + 8),
                      "FUJIFILM");
            // As the reader searches: an entry 0xB211 followed directly by one 0xB212 within 400 bytes,
            // each pointing (from the note's start) at two signed 32-bit values.
            std::vector<size_t> hits;
            for (size_t p = noteAt; p + 24 <= noteAt + 400; ++p)
                if (Read16(segment, p, false) == 0xB211 && Read16(segment, p + 12, false) == 0xB212) hits.push_back(p);
            if (t.id == ExifTemplateId::FujiLeft) {
                EXPECT_TRUE(hits.empty());
                continue;
            }
            ASSERT_EQ(hits.size(), 1u);
            const size_t entry = hits[0];
            for (int k = 0; k < 2; ++k) {
                const size_t e = entry + 12 * size_t(k);
                EXPECT_EQ(Read16(segment, e + 2, false), uint32_t(kExifSRational));
                EXPECT_EQ(Read32(segment, e + 4, false), 1u);
                const size_t value = noteAt + Read32(segment, e + 8, false);
                ASSERT_LE(value + 8, noteAt + note->count);
                EXPECT_EQ(int32_t(Read32(segment, value, false)), 0);
                EXPECT_EQ(int32_t(Read32(segment, value + 4, false)), k == 0 ? 3648 : 2736);
            }
        } else {
            // Model "Nintendo 3DS"; the camera block of entry 0x1101 starts "3DS1" and has its parallax
            // float (0x28 in) at segment offset 514, which is byte 516 of a file that starts with it.
            const ExifEntry* model = ExifFind(chain[0], 0x0110);
            ASSERT_NE(model, nullptr);
            EXPECT_EQ(Render(view, *model), "Nintendo 3DS");
            ExifIfd noteIfd;
            ASSERT_TRUE(ExifReadIfd(view, uint32_t(note->valueOffset), noteIfd));
            const ExifEntry* info = ExifFind(noteIfd, 0x1101);
            ASSERT_TRUE(info && info->valueInside);
            EXPECT_GE(info->valueOffset, note->valueOffset);
            EXPECT_LE(info->valueOffset + info->valueBytes, note->valueOffset + note->count);
            EXPECT_EQ(Render(view, *info).substr(0, 4), "3DS1");
            EXPECT_EQ(info->valueOffset + 10 + 0x28, 514u);
            float parallax = 1;
            std::memcpy(&parallax, segment.data() + 514, 4);
            EXPECT_EQ(parallax, 0.0f);
        }
    }
}

// ----- the builder ------------------------------------------------------------------------------

// Every patched field lands where the fixed places say and where the EXIF reader finds the field, in
// the template's byte order, and nothing else of the template changes.
TEST(ExifBuildFromTemplate, FillsEveryFixedPlace) {
    const Bytes thumbnail = SmallJpeg(40, 30, 70);
    for (const Expected& t : kTemplates) {
        SCOPED_TRACE(t.name);
        const Bytes& tpl = ExifTemplate(t.id);
        const Bytes segment = ExifBuildFromTemplate(t.id, kDate, kWidth, kHeight, thumbnail);
        ASSERT_EQ(segment.size(), t.length + thumbnail.size());
        EXPECT_EQ(Read16(segment, 2, true), segment.size() - 2);
        EXPECT_TRUE(std::equal(thumbnail.begin(), thumbnail.end(), segment.begin() + ptrdiff_t(t.length)));

        const bool big = t.bigEndian;
        std::set<size_t> patched = {2, 3};
        for (size_t at : {t.dateTime, t.dateTimeOriginal, t.dateTimeDigitized}) {
            EXPECT_EQ(std::string(segment.begin() + ptrdiff_t(at), segment.begin() + ptrdiff_t(at) + 20), kDate + '\0');
            for (size_t i = 0; i < 20; ++i) patched.insert(at + i);
        }
        const struct {
            size_t low;
            uint32_t value;
        } numbers[] = {{t.widthLow, kWidth}, {t.heightLow, kHeight}, {t.thumbnailLengthLow, uint32_t(thumbnail.size())}};
        for (const auto& n : numbers) {
            const size_t field = big ? n.low - 2 : n.low;  // the LONG's first byte
            EXPECT_EQ(Read16(segment, n.low, big), n.value);
            EXPECT_EQ(Read32(segment, field, big), n.value);
            for (size_t i = 0; i < 4; ++i) patched.insert(field + i);
        }
        for (size_t i = 0; i < t.length; ++i)
            if (!patched.count(i)) {
                ASSERT_EQ(segment[i], tpl[i]) << "byte " << i;
            }

        // The same places as the reader finds them.
        const TiffView view = Tiff(segment);
        EXPECT_EQ(view.bigEndian, big);
        const std::vector<ExifIfd> chain = ExifReadChain(view, view.firstIfd);
        ASSERT_EQ(chain.size(), 2u);
        const ExifIfd exif = SubIfd(view, chain[0], 0x8769);
        const struct {
            const ExifIfd* ifd;
            uint16_t tag;
            size_t at;  // of the value, or of its low 16 bits
            std::string value;
        } fields[] = {
            {&chain[0], 0x0132, t.dateTime, kDate},
            {&exif, 0x9003, t.dateTimeOriginal, kDate},
            {&exif, 0x9004, t.dateTimeDigitized, kDate},
            {&exif, 0xA002, t.widthLow, std::to_string(kWidth)},
            {&exif, 0xA003, t.heightLow, std::to_string(kHeight)},
            {&chain[1], kExifTagThumbnailLength, t.thumbnailLengthLow, std::to_string(thumbnail.size())},
        };
        for (const auto& f : fields) {
            SCOPED_TRACE(f.tag);
            const ExifEntry* e = ExifFind(*f.ifd, f.tag);
            ASSERT_NE(e, nullptr);
            EXPECT_EQ(e->type, f.value == kDate ? kExifAscii : kExifLong);
            EXPECT_EQ(e->count, f.value == kDate ? 20u : 1u);
            EXPECT_EQ(e->valueOffset + 10 + (big && e->type == kExifLong ? 2 : 0), f.at);
            EXPECT_EQ(Render(view, *e), f.value);
        }
        // IFD1 points at the appended thumbnail.
        const ExifBasics basics = ExifReadBasics(view);
        EXPECT_EQ(basics.thumbnailOffset + 10, t.length);
        EXPECT_EQ(basics.thumbnailLength, thumbnail.size());
    }
}

TEST(ExifBuildFromTemplate, RefusesWhatCannotBeWritten) {
    const Bytes thumbnail = SmallJpeg(16, 12, 70);
    const auto build = [&](ExifTemplateId id, const std::string& date, int w, int h, const Bytes& thumb) {
        return ExifBuildFromTemplate(id, date, w, h, thumb);
    };
    // The largest thumbnail fills the length field to 65535; one byte more does not fit.
    for (const Expected& t : kTemplates) {
        SCOPED_TRACE(t.name);
        Bytes largest(65537 - t.length, 0xAB);
        const Bytes full = build(t.id, kDate, kWidth, kHeight, largest);
        ASSERT_EQ(full.size(), 65537u);
        EXPECT_EQ(Read16(full, 2, true), 65535u);
        largest.push_back(0xAB);
        EXPECT_TRUE(build(t.id, kDate, kWidth, kHeight, largest).empty());
    }
    const auto plain = ExifTemplateId::Plain;
    EXPECT_FALSE(build(plain, kDate, 65535, 1, thumbnail).empty());
    EXPECT_TRUE(build(plain, "2021:03:04 05:06", kWidth, kHeight, thumbnail).empty());
    EXPECT_TRUE(build(plain, kDate + " ", kWidth, kHeight, thumbnail).empty());
    EXPECT_TRUE(build(plain, "", kWidth, kHeight, thumbnail).empty());
    EXPECT_TRUE(build(plain, kDate, kWidth, kHeight, {}).empty());
    EXPECT_TRUE(build(plain, kDate, 0, kHeight, thumbnail).empty());
    EXPECT_TRUE(build(plain, kDate, -1, kHeight, thumbnail).empty());
    EXPECT_TRUE(build(plain, kDate, 65536, kHeight, thumbnail).empty());
    EXPECT_TRUE(build(plain, kDate, kWidth, 0, thumbnail).empty());
    EXPECT_TRUE(build(ExifTemplateId(5), kDate, kWidth, kHeight, thumbnail).empty());
}

TEST(ExifDateText, FormatsBrokenDownTime) {
    std::tm t{};
    t.tm_year = 109;
    t.tm_mon = 0;
    t.tm_mday = 2;
    t.tm_hour = 3;
    t.tm_min = 4;
    t.tm_sec = 5;
    EXPECT_EQ(ExifDateText(t), "2009:01:02 03:04:05");
    t.tm_year = 99;
    t.tm_mon = 11;
    t.tm_mday = 31;
    t.tm_hour = 23;
    t.tm_min = 59;
    t.tm_sec = 59;
    EXPECT_EQ(ExifDateText(t), "1999:12:31 23:59:59");
}

// ----- what exiftool reads ----------------------------------------------------------------------

// "[Group] Name : value" lines of `exiftool -G1 -s`, in order ("Group:Name" -> values).
std::map<std::string, std::vector<std::string>> Tags(const std::string& output) {
    std::map<std::string, std::vector<std::string>> tags;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t close = line.find(']'), colon = line.find(" : ");
        if (line.empty() || line[0] != '[' || close == std::string::npos || colon == std::string::npos) continue;
        std::string name = line.substr(close + 1, colon - close - 1);
        name.erase(0, name.find_first_not_of(' '));
        name.erase(name.find_last_not_of(' ') + 1);
        tags[line.substr(1, close - 1) + ":" + name].push_back(line.substr(colon + 3));
    }
    return tags;
}

TEST(ExifBuildFromTemplate, ExiftoolReadsTheSegments) {
    if (std::system("exiftool -ver >/dev/null 2>&1") != 0) GTEST_SKIP() << "no exiftool";
    const std::string dir = test::TempDir();
    ASSERT_FALSE(dir.empty());
    const Bytes image = SmallJpeg(64, 48, 90);
    const Bytes thumbnail = SmallJpeg(40, 30, 70);
    for (const Expected& t : kTemplates) {
        SCOPED_TRACE(t.name);
        const Bytes segment = ExifBuildFromTemplate(t.id, kDate, kWidth, kHeight, thumbnail);
        ASSERT_FALSE(segment.empty());
        Bytes file(image.begin(), image.begin() + 2);  // SOI, then the segment
        file.insert(file.end(), segment.begin(), segment.end());
        file.insert(file.end(), image.begin() + 2, image.end());
        const std::string path = dir + "/" + t.name + ".jpg";
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));

        const std::string listing = test::ShellWithErrors("exiftool -a -G1 -n -s '" + path + "'");
        auto tags = Tags(listing);
        const auto one = [&](const std::string& key) { return tags[key].empty() ? "<none>" : tags[key].front(); };
        EXPECT_EQ(one("IFD0:ModifyDate"), kDate) << listing;
        EXPECT_EQ(one("ExifIFD:DateTimeOriginal"), kDate);
        EXPECT_EQ(one("ExifIFD:CreateDate"), kDate);
        EXPECT_EQ(one("ExifIFD:ExifImageWidth"), std::to_string(kWidth));
        EXPECT_EQ(one("ExifIFD:ExifImageHeight"), std::to_string(kHeight));
        EXPECT_EQ(one("IFD0:Orientation"), "1");
        EXPECT_EQ(one("IFD1:ThumbnailOffset"), std::to_string(2 + t.length));  // counted from the file's start
        EXPECT_EQ(one("IFD1:ThumbnailLength"), std::to_string(thumbnail.size()));

        const std::string validation = test::ShellWithErrors("exiftool -validate -warning -a '" + path + "'");
        std::vector<std::string> warnings;
        std::istringstream lines(validation);
        for (std::string line; std::getline(lines, line);)
            if (line.rfind("Warning", 0) == 0) warnings.push_back(line.substr(line.find(" : ") + 3));
        EXPECT_EQ(validation.find("Error"), std::string::npos) << validation;

        switch (t.id) {
        case ExifTemplateId::Plain:
            EXPECT_EQ(one("IFD0:Make"), "Kestrel");
            EXPECT_EQ(one("IFD0:Model"), "Orvelle");
            EXPECT_EQ(one("IFD0:Software"), "Orvelle " ORVELLE_VERSION);
            // -a shows the second, unpatched pixel size after the patched one.
            EXPECT_EQ(tags["ExifIFD:ExifImageWidth"], (std::vector<std::string>{"4000", "1632"}));
            EXPECT_EQ(tags["ExifIFD:ExifImageHeight"], (std::vector<std::string>{"3000", "1232"}));
            EXPECT_EQ(std::multiset<std::string>(warnings.begin(), warnings.end()),
                      (std::multiset<std::string>{"Entries in ExifIFD are out of order",
                                                  "Tag ID 0x9201 ShutterSpeedValue out of sequence in ExifIFD",
                                                  "Missing required JPEG ExifIFD tag 0x9101 ComponentsConfiguration"}))
                << validation;
            break;
        case ExifTemplateId::FujiLeft:
        case ExifTemplateId::FujiRight:
            EXPECT_EQ(one("IFD0:Make"), "FUJIFILM");
            EXPECT_EQ(one("IFD0:Model"), "FinePix REAL3D W1");
            if (t.id == ExifTemplateId::FujiRight) {
                EXPECT_EQ(one("FujiFilm:Parallax"), "0") << listing;
            }
            break;
        default:
            EXPECT_EQ(one("IFD0:Make"), "Nintendo");
            EXPECT_EQ(one("IFD0:Model"), "Nintendo 3DS");
            EXPECT_EQ(one("Nintendo:Parallax"), "0") << listing;
            break;
        }
        if (t.id != ExifTemplateId::Plain) {
            EXPECT_TRUE(warnings.empty()) << validation;
        }
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace orv
