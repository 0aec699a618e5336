#include "formats/exif/exif_commands.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "formats/exif/exif_edit.h"
#include "formats/exif/exif_reader.h"
#include "formats/image_load.h"
#include "formats/jpeg/jpeg_load.h"
#include "formats/jpeg/jpeg_rewrite.h"
#include "formats/jpeg/jpeg_save.h"
#include "test_images.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

using test::CorpusDir;

using test::Shell;

Bytes ReadFile(const std::string& path) { return test::ReadBytes(path); }
void WriteFile(const std::string& path, const Bytes& bytes) { test::WriteBytes(path, bytes); }

bool HaveExiftool() { return std::system("exiftool -ver >/dev/null 2>&1") == 0; }

std::vector<std::string> CorpusJpegs(const std::string& folder) {
    std::vector<std::string> files;
    const fs::path dir = fs::path(CorpusDir()) / folder;
    if (!fs::is_directory(dir)) return files;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().extension() == ".jpg") files.push_back(e.path().string());
    std::sort(files.begin(), files.end());
    return files;
}

using TagMap = std::map<std::string, std::vector<std::string>>;

// One exiftool run over many files: each file's lines, by path. The reader heads each file's lines
// with "======== path" when it is given more than one.
std::map<std::string, std::vector<std::string>> Exiftool(const std::string& options, const std::vector<std::string>& files) {
    std::string command = "exiftool " + options;
    for (const std::string& f : files) command += " '" + f + "'";
    std::map<std::string, std::vector<std::string>> byFile;
    std::istringstream lines(Shell(command));
    std::string line, current = files.size() == 1 ? files[0] : "";
    while (std::getline(lines, line)) {
        if (line.rfind("======== ", 0) == 0) current = line.substr(9);
        else byFile[current].push_back(line);
    }
    return byFile;
}

// The tags a real reader finds in a file's EXIF data: "[group] name" -> values in file order. The
// file's own properties, JFIF and what lives in other segments (ICC, XMP, IPTC, Adobe) are not EXIF.
TagMap ExifTags(const std::vector<std::string>& lines) {
    static const std::set<std::string> kNotExif = {"[ExifTool]", "[System]", "[File]", "[JFIF]", "[Composite]",
                                                   "[Adobe]", "[IPTC]", "[Photoshop]", "[ICC_Profile]"};
    TagMap tags;
    for (const std::string& line : lines) {
        std::istringstream words(line);
        std::string group, name, colon;
        words >> group >> name >> colon;
        if (kNotExif.count(group) || group.rfind("[ICC-", 0) == 0 || group.rfind("[XMP", 0) == 0) continue;
        std::string value;
        std::getline(words, value);
        tags[group + " " + name].push_back(value);
    }
    return tags;
}

TagMap ExifTags(const std::string& path) { return ExifTags(Exiftool("-a -G1 -s -n", {path})[path]); }

std::set<std::string> Warnings(const std::vector<std::string>& lines) {
    std::set<std::string> warnings;
    for (const std::string& line : lines)
        if (line.rfind("Warning", 0) == 0) warnings.insert(line.substr(line.find(':') + 1));
    return warnings;
}

// ----- the segment, refreshed in memory -----------------------------------------------------------

TEST(ExifRefreshSegment, TurnsUprightResizesAndShowsTheNewPicture) {
    const std::string source = CorpusDir() + "/exif/mde-Samsung_GT-I9000.jpg";  // orientation 6, a thumbnail
    if (!fs::exists(source)) GTEST_SKIP() << test::kNoCorpus;
    Bytes segment = ExifReadSegment(source);
    ExifLayout before;
    ASSERT_TRUE(ExifLocate(segment, before));
    ASSERT_GT(before.thumbnailLength, 1000u);

    const HDIB red = test::MakeImage(300, 200, [](int, int) { return 0xE01010u; });
    ASSERT_TRUE(ExifRefreshSegment(segment, red, JpegSettings{}));
    EXPECT_EQ(segment.size(), ExifReadSegment(source).size());  // the layout is kept

    TiffView view;
    ASSERT_TRUE(TiffOpen(segment.data() + 10, segment.size() - 10, view));
    EXPECT_EQ(ExifReadBasics(view).orientation, 1);
    ExifLayout after;
    ASSERT_TRUE(ExifLocate(segment, after));
    for (const auto& f : after.pixelWidth) EXPECT_EQ(f.type == kExifLong ? view.U32(f.at - 10) : view.U16(f.at - 10), 300u);
    for (const auto& f : after.pixelHeight) EXPECT_EQ(f.type == kExifLong ? view.U32(f.at - 10) : view.U16(f.at - 10), 200u);

    // The thumbnail is the new picture, 160 x 106, no longer than the old one.
    const Bytes thumbnail = ExifThumbnailBytes(segment);
    ASSERT_FALSE(thumbnail.empty());
    EXPECT_LE(thumbnail.size(), before.thumbnailLength);
    const HDIB small = JpegLoadMemory(thumbnail.data(), thumbnail.size(), nullptr);
    ASSERT_TRUE(small);
    EXPECT_EQ(DibWidth(small), 160);
    EXPECT_EQ(DibHeight(small), 106);
    const uint32_t centre = test::PixelAt(small, 80, 53);
    EXPECT_NEAR(int(centre >> 16), 0xE0, 8);
    EXPECT_NEAR(int(centre & 0xFF), 0x10, 8);
}

// The raw value of a size entry, whatever its integer type.
uint32_t SizeValue(const TiffView& view, const ExifEntry& e) {
    return e.type == kExifShort || e.type == kExifSShort ? view.U16(e.valueOffset) : view.U32(e.valueOffset);
}

// Some writers store the sizes as signed numbers, or give IFD0 and the thumbnail's IFD1 size fields of
// their own: every one takes the new picture's size, or the new thumbnail's.
TEST(ExifRefreshSegment, SizeFieldsOfEveryStoredTypeTakeTheNewSizes) {
    const HDIB noisy = test::MakeImage(160, 120, [](int x, int y) { return uint32_t((x * 7919 + y * 104729) * 2654435761u) & 0xFFFFFF; });
    const Bytes thumbnail = JpegEncode(noisy, JpegKind::Colour, 95, JpegSettings{});
    // Little-endian TIFF: IFD0 at 8 (3 entries), the Exif IFD at 50 (2), IFD1 at 80 (5), the thumbnail at 146.
    Bytes tiff = {'I', 'I', 42, 0, 8, 0, 0, 0};
    const auto u16 = [&](uint32_t v) { tiff.insert(tiff.end(), {uint8_t(v), uint8_t(v >> 8)}); };
    const auto u32 = [&](uint32_t v) { tiff.insert(tiff.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}); };
    const auto entry = [&](uint16_t tag, uint16_t type, uint32_t value) {
        u16(tag);
        u16(type);
        u32(1);
        if (type == kExifShort || type == kExifSShort) {
            u16(value);
            u16(0);
        } else {
            u32(value);
        }
    };
    u16(3);
    entry(0x0100, kExifLong, 4000);
    entry(0x0101, kExifShort, 3000);
    entry(0x8769, kExifLong, 50);
    u32(80);
    u16(2);
    entry(0xA002, kExifSShort, 4000);
    entry(0xA003, kExifSLong, 3000);
    u32(0);
    u16(5);
    entry(0x0100, kExifSLong, 256);
    entry(0x0101, kExifSShort, 192);
    entry(0x0103, kExifShort, 6);
    entry(0x0201, kExifLong, 146);
    entry(0x0202, kExifLong, uint32_t(thumbnail.size()));
    u32(0);
    ASSERT_EQ(tiff.size(), 146u);
    tiff.insert(tiff.end(), thumbnail.begin(), thumbnail.end());
    const uint8_t head[10] = {0xFF, 0xE1, uint8_t((tiff.size() + 8) >> 8), uint8_t(tiff.size() + 8), 'E', 'x', 'i', 'f', 0, 0};
    Bytes segment(head, head + sizeof head);
    segment.resize(sizeof head + tiff.size());
    std::copy(tiff.begin(), tiff.end(), segment.begin() + sizeof head);

    const HDIB picture = test::MakeImage(300, 200, [](int x, int) { return uint32_t(x) * 0x010101u; });
    ASSERT_TRUE(ExifRefreshSegment(segment, picture, JpegSettings{}));
    TiffView view;
    ASSERT_TRUE(TiffOpen(segment.data() + 10, segment.size() - 10, view));
    const std::vector<ExifIfd> chain = ExifReadChain(view, view.firstIfd);
    ASSERT_EQ(chain.size(), 2u);
    ExifIfd exif;
    ASSERT_TRUE(ExifReadIfd(view, 50, exif));
    struct Field {
        const ExifIfd* ifd;
        uint16_t tag;
        uint32_t expected;
    };
    const Field fields[] = {{&chain[0], 0x0100, 300}, {&chain[0], 0x0101, 200}, {&exif, 0xA002, 300},
                            {&exif, 0xA003, 200},     {&chain[1], 0x0100, 160}, {&chain[1], 0x0101, 106}};
    for (const Field& f : fields) {
        const ExifEntry* e = ExifFind(*f.ifd, f.tag);
        ASSERT_TRUE(e) << f.tag;
        EXPECT_EQ(SizeValue(view, *e), f.expected) << std::hex << f.tag;
    }
    const Bytes made = ExifThumbnailBytes(segment);
    const HDIB small = JpegLoadMemory(made.data(), made.size(), nullptr);
    ASSERT_TRUE(small);
    EXPECT_EQ(DibWidth(small), 160);
    EXPECT_EQ(DibHeight(small), 106);

    // A size a signed short cannot hold leaves every size field as it was.
    Bytes wide = segment;
    const HDIB tooWide = test::MakeImage(40000, 1, [](int, int) { return 0u; });
    ASSERT_TRUE(ExifRefreshSegment(wide, tooWide, JpegSettings{}));
    TiffView wideView;
    ASSERT_TRUE(TiffOpen(wide.data() + 10, wide.size() - 10, wideView));
    ExifIfd wideExif;
    ASSERT_TRUE(ExifReadIfd(wideView, 50, wideExif));
    EXPECT_EQ(SizeValue(wideView, *ExifFind(wideExif, 0xA002)), 300u);
}

// Camera files whose sizes a writer stored its own way: aloeL.jpg's as signed longs, the bench's
// thumbnail with its size in IFD1, a phone's IFD0 with the size of the picture. After a new picture
// is written from them, a real reader finds the new sizes.
TEST(ExifSegmentFor, ReadersFindTheNewSizesWhateverTheirStoredType) {
    const char* const files[] = {"pairs/aloeL.jpg", "pairs/niebert-bench_left_small.jpg", "exif/pillow-empty_gps_ifd.jpg"};
    if (!fs::exists(CorpusDir() + "/" + files[0])) GTEST_SKIP() << test::kNoCorpus;
    if (!HaveExiftool()) GTEST_SKIP() << "no exiftool";
    const std::string dir = test::TempDir();
    // Twice the width: what a side-by-side picture of the pair is.
    const HDIB picture = test::MakeImage(1280, 554, [](int x, int y) { return uint32_t(x / 5) << 16 | uint32_t(y / 3); });
    for (const char* file : files) {
        SCOPED_TRACE(file);
        const std::string source = CorpusDir() + "/" + file;
        const std::string out = dir + "/" + fs::path(source).filename().string();
        const Bytes exif = ExifSegmentFor(nullptr, "out.jpg", picture, source, JpegSettings{}, false, 0);
        ASSERT_FALSE(exif.empty());
        ASSERT_TRUE(JpegSave(nullptr, out, picture, JpegKind::Colour, 80, JpegSettings{}, &exif));
        const TagMap before = ExifTags(source), after = ExifTags(out);
        const Bytes thumbnail = ExifThumbnailBytes(ExifReadSegment(out));
        const HDIB small = JpegLoadMemory(thumbnail.data(), thumbnail.size(), nullptr);
        const std::map<std::string, int> expected = {
            {"[ExifIFD] ExifImageWidth", 1280}, {"[ExifIFD] ExifImageHeight", 554}, {"[IFD0] ImageWidth", 1280},
            {"[IFD0] ImageHeight", 554},        {"[IFD1] ImageWidth", small ? DibWidth(small) : 0},
            {"[IFD1] ImageHeight", small ? DibHeight(small) : 0}};
        int seen = 0;
        for (const auto& [tag, value] : expected) {
            if (!before.count(tag)) continue;
            ++seen;
            ASSERT_TRUE(after.count(tag)) << tag;
            EXPECT_EQ(after.at(tag), std::vector<std::string>{" " + std::to_string(value)}) << tag;
        }
        EXPECT_GE(seen, 2);
    }
}

TEST(ExifReplaceThumbnail, NeverWritesOverTheTables) {
    // A thumbnail said to start on IFD0 itself: replacing it would destroy the EXIF data.
    Bytes segment = {0xFF, 0xE1, 0, 0, 'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0,
                     // IFD0: no entries, next IFD at 14
                     0, 0, 14, 0, 0, 0,
                     // IFD1: thumbnail at 0 (the TIFF header), 40 bytes
                     2, 0, 0x01, 0x02, 4, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0x02, 0x02, 4, 0, 1, 0, 0, 0, 40, 0, 0, 0,
                     0, 0, 0, 0};
    segment.resize(80, 0);
    segment[2] = uint8_t((segment.size() - 2) >> 8);
    segment[3] = uint8_t(segment.size() - 2);
    const Bytes before = segment;
    EXPECT_FALSE(ExifReplaceThumbnail(segment, Bytes(20, 0xAB)));
    EXPECT_EQ(segment, before);
}

// ----- carrying a source's EXIF into a new file ---------------------------------------------------

// Decodes every camera file, writes it again and carries its EXIF over: a real reader must find the
// same EXIF tags with the same values, but for the orientation, the pixel size and the thumbnail, and
// no warning the source did not already give.
TEST(ExifCarryOver, KeepsEveryCameraTagButTheOnesItRemakes) {
    const std::vector<std::string> sources = CorpusJpegs("exif");
    if (sources.empty()) GTEST_SKIP() << test::kNoCorpus;
    if (!HaveExiftool()) GTEST_SKIP() << "no exiftool";
    static const std::set<std::string> kRemade = {
        "[IFD0] Orientation",       "[IFD1] Orientation",     "[ExifIFD] ExifImageWidth",
        "[ExifIFD] ExifImageHeight", "[IFD1] ThumbnailLength", "[IFD1] ThumbnailImage",
        "[IFD0] ImageWidth",        "[IFD0] ImageHeight",     "[IFD1] ImageWidth",
        "[IFD1] ImageHeight"};
    // The reader gives these from the start of the file: they move with the segment.
    static const std::set<std::string> kFilePositions = {"ThumbnailOffset", "PreviewImageStart"};
    const std::string dir = test::TempDir();
    std::vector<std::string> outputs;
    std::vector<std::pair<int, int>> sizes;
    for (const std::string& source : sources) {
        const HDIB image = ImageLoad(source, nullptr);
        ASSERT_TRUE(image) << source;
        outputs.push_back(dir + "/" + fs::path(source).filename().string());
        sizes.emplace_back(DibWidth(image), DibHeight(image));
        ASSERT_TRUE(JpegSave(nullptr, outputs.back(), image, JpegKind::Colour, 90, JpegSettings{}));
        ExifCarryOver(nullptr, outputs.back(), image, source, JpegSettings{});
    }
    auto tagsBefore = Exiftool("-a -G1 -s -n", sources), tagsAfter = Exiftool("-a -G1 -s -n", outputs);
    auto warningsBefore = Exiftool("-validate -warning -a", sources);
    auto warningsAfter = Exiftool("-validate -warning -a", outputs);

    for (size_t i = 0; i < sources.size(); ++i) {
        SCOPED_TRACE(sources[i]);
        const TagMap before = ExifTags(tagsBefore[sources[i]]);
        const TagMap after = ExifTags(tagsAfter[outputs[i]]);
        const bool hasExif =
            std::any_of(before.begin(), before.end(), [](const auto& t) { return t.first.rfind("[IFD0]", 0) == 0; });
        if (!hasExif) {  // no EXIF of its own: the program's is given instead
            ASSERT_TRUE(after.count("[IFD0] Software"));
            EXPECT_EQ(after.at("[IFD0] Software").at(0).substr(0, 8), " Orvelle");
            continue;
        }
        for (const auto& [tag, values] : before) {
            if (kRemade.count(tag) || kFilePositions.count(tag.substr(tag.find(' ') + 1))) continue;
            const auto found = after.find(tag);
            if (found == after.end()) {
                ADD_FAILURE() << tag << " lost";
                continue;
            }
            EXPECT_EQ(found->second, values) << tag;
        }
        for (const auto& [tag, values] : after)
            if (!before.count(tag)) ADD_FAILURE() << tag << " added";
        if (before.count("[IFD0] Orientation")) {
            EXPECT_EQ(after.at("[IFD0] Orientation").at(0), " 1");
        }
        for (const char* ifd : {"[ExifIFD] ExifImage", "[IFD0] Image"}) {
            if (!before.count(ifd + std::string("Width"))) continue;
            EXPECT_EQ(after.at(ifd + std::string("Width")).at(0), " " + std::to_string(sizes[i].first)) << ifd;
            EXPECT_EQ(after.at(ifd + std::string("Height")).at(0), " " + std::to_string(sizes[i].second)) << ifd;
        }
        const std::set<std::string> old = Warnings(warningsBefore[sources[i]]);
        for (const std::string& w : Warnings(warningsAfter[outputs[i]])) EXPECT_TRUE(old.count(w)) << "new warning:" << w;
    }
}

TEST(ExifCarryOver, ReadsAReadOnlySourceWithoutTouchingIt) {
    const std::string dir = test::TempDir();
    const std::string source = dir + "/camera.jpg", out = dir + "/out.jpg";
    const HDIB image = test::MakeImage(64, 48, [](int x, int y) { return uint32_t(x * 4) << 8 | uint32_t(y * 5); });
    ASSERT_TRUE(JpegSave(nullptr, source, image, JpegKind::Colour, 90, JpegSettings{}));
    // Give the camera file a known EXIF segment, orientation 6 and no thumbnail.
    const Bytes exif = {0xFF, 0xE1, 0, 34, 'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42, 0, 0, 0, 8,
                        0, 1, 0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, 6, 0, 0, 0, 0, 0, 0};
    ASSERT_EQ(JpegRewriteSegments(nullptr, source, JpegRewriteMode::PutExif, exif), kRewriteOk);
    chmod(source.c_str(), 0444);
    const Bytes sourceBytes = ReadFile(source);
    struct stat st {};
    stat(source.c_str(), &st);

    ASSERT_TRUE(JpegSave(nullptr, out, image, JpegKind::Colour, 90, JpegSettings{}));
    test::RecordingPrompt prompt;
    ExifCarryOver(&prompt, out, image, source, JpegSettings{});
    EXPECT_TRUE(prompt.texts.empty());
    EXPECT_EQ(ReadFile(source), sourceBytes);
    struct stat after {};
    stat(source.c_str(), &after);
    EXPECT_EQ(after.st_ino, st.st_ino);

    Bytes expected = exif;
    expected[29] = 1;  // upright now
    EXPECT_EQ(ExifReadSegment(out), expected);
}

TEST(ExifCarryOver, GivesFilesWithoutSourceExifTheProgramsOwn) {
    const std::string dir = test::TempDir();
    const std::string out = dir + "/drawing.jpg";
    const HDIB image = test::MakeImage(400, 100, [](int x, int) { return x < 200 ? 0x0000FFu : 0x00FF00u; });
    ASSERT_TRUE(JpegSave(nullptr, out, image, JpegKind::Colour, 90, JpegSettings{}));
    const struct timespec when[2] = {{1600000000, 0}, {1600000000, 0}};  // 2020-09-13 12:26:40 UTC
    ASSERT_EQ(utimensat(AT_FDCWD, out.c_str(), when, 0), 0);
    ExifCarryOver(nullptr, out, image, "", JpegSettings{});

    const Bytes segment = ExifReadSegment(out);
    ExifLayout layout;
    ASSERT_TRUE(ExifLocate(segment, layout));
    const Bytes thumbnail = ExifThumbnailBytes(segment);
    const HDIB small = JpegLoadMemory(thumbnail.data(), thumbnail.size(), nullptr);
    ASSERT_TRUE(small);
    EXPECT_EQ(DibWidth(small), 160);
    EXPECT_EQ(DibHeight(small), 40);

    if (!HaveExiftool()) return;
    const auto tags = ExifTags(out);
    EXPECT_EQ(tags.at("[ExifIFD] ExifImageWidth").at(0), " 400");
    EXPECT_EQ(tags.at("[ExifIFD] ExifImageHeight").at(0), " 100");
    std::tm local {};
    const time_t t = 1600000000;
    localtime_r(&t, &local);
    char date[32];
    std::strftime(date, sizeof date, " %Y:%m:%d %H:%M:%S", &local);
    EXPECT_EQ(tags.at("[IFD0] ModifyDate").at(0), date);
    EXPECT_EQ(tags.at("[ExifIFD] DateTimeOriginal").at(0), date);
}

// Writers that take the segment in before writing: one write, and a size limit that counts it.
TEST(ExifSegmentFor, GoesIntoTheFileAsItIsWrittenWithinTheSizeLimit) {
    const std::string dir = test::TempDir();
    const HDIB image = test::MakeImage(640, 480, [](int x, int y) { return uint32_t(x * 7 ^ y * 13) & 0xFFFFFF; });
    const Bytes exif = ExifSegmentFor(nullptr, "out.jpg", image, "", JpegSettings{}, false, 1600000000);
    ASSERT_TRUE(ExifSegmentWellFormed(exif));
    const std::string path = dir + "/out.jpg";
    int quality = 0;
    ASSERT_TRUE(JpegSaveToSize(nullptr, path, image, JpegKind::Colour, 30000, JpegSettings{}, &quality, &exif));
    EXPECT_LE(fs::file_size(path), 30000u);
    EXPECT_EQ(ExifReadSegment(path), exif);
    // Without the segment the same limit leaves room for a better quality.
    int without = 0;
    ASSERT_TRUE(JpegSaveToSize(nullptr, dir + "/bare.jpg", image, JpegKind::Colour, 30000, JpegSettings{}, &without));
    EXPECT_GE(without, quality);
    // No source EXIF and no template asked for: nothing.
    EXPECT_TRUE(ExifSegmentFor(nullptr, "out.jpg", image, "", JpegSettings{}, false, 0, false).empty());
}

// ----- the file list's commands -------------------------------------------------------------------

TEST(ExifCommands, BackupDeleteRestoreAndOrientation) {
    const std::string source = CorpusDir() + "/exif/exiftool-Canon1DmkIII.jpg";
    if (!fs::exists(source)) GTEST_SKIP() << test::kNoCorpus;
    const std::string dir = test::TempDir();
    const std::string path = dir + "/canon.jpg";
    const Bytes original = ReadFile(source);
    WriteFile(path, original);

    ASSERT_TRUE(ExifDelete(nullptr, path, true));
    EXPECT_EQ(ReadFile(dir + "/canon.exf"), ExifSegmentOf(original.data(), original.size()));
    EXPECT_TRUE(ExifReadSegment(path).empty());
    EXPECT_FALSE(ExifDelete(nullptr, path, false));  // nothing left to delete

    ASSERT_TRUE(ExifRestore(nullptr, path));
    EXPECT_EQ(ReadFile(path), original);  // EXIF was the first segment: the file is whole again
    EXPECT_FALSE(ExifRestore(nullptr, path));  // a file with EXIF is not given a second one

    // Orientation: two bytes change, nothing else, and the file keeps its times.
    const struct timespec when[2] = {{1300000000, 0}, {1300000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), when, 0), 0);
    ASSERT_TRUE(ExifSetOrientation(path, 1));  // menu choice 1: value 6
    const Bytes turned = ReadFile(path);
    ASSERT_EQ(turned.size(), original.size());
    size_t changed = 0;
    for (size_t i = 0; i < turned.size(); ++i) changed += turned[i] != original[i];
    EXPECT_EQ(changed, 1u);  // 1 -> 6 in the low byte of a little-endian SHORT
    TiffView view;
    ASSERT_TRUE(ExifFindInJpeg(turned.data(), turned.size(), view));
    EXPECT_EQ(ExifReadBasics(view).orientation, 6);
    struct stat st {};
    stat(path.c_str(), &st);
    EXPECT_EQ(st.st_mtim.tv_sec, 1300000000);
    EXPECT_FALSE(ExifSetOrientation(path, 8));

    test::RecordingPrompt prompt;
    const std::string bare = dir + "/bare.jpg";
    WriteFile(bare, JpegEncode(test::MakeImage(8, 8, [](int, int) { return 0u; }), JpegKind::Colour, 90, {}));
    EXPECT_FALSE(ExifRestore(&prompt, bare));
    ASSERT_EQ(prompt.texts.size(), 1u);
    EXPECT_EQ(prompt.texts[0], "Impossible de trouver les fichiers de sauvegarde Exif (*.exf) !");
    EXPECT_EQ(prompt.captions[0], dir + "/bare.exf");
}

TEST(ExifFileOp, ReadsAndPatchesTheSegmentInPlace) {
    const std::string camera = CorpusDir() + "/exif/mde-Samsung_GT-I9000.jpg";  // 640 x 480, orientation 6
    if (!fs::exists(camera)) GTEST_SKIP() << test::kNoCorpus;
    const std::string dir = test::TempDir();
    const std::string path = dir + "/small.jpg";
    // A 64 x 48 picture given the camera's segment as it stands: stale size, orientation 6.
    ASSERT_TRUE(JpegSave(nullptr, path, test::MakeImage(64, 48, [](int x, int) { return uint32_t(x * 4); }),
                         JpegKind::Colour, 90, JpegSettings{}));
    const Bytes cameraSegment = ExifReadSegment(camera);
    ASSERT_EQ(JpegRewriteSegments(nullptr, path, JpegRewriteMode::PutExif, cameraSegment), kRewriteOk);
    ASSERT_EQ(JpegRewriteSegments(nullptr, path, JpegRewriteMode::SetComment, {'h', 'i'}), kRewriteOk);

    ExifFileState state;
    EXPECT_EQ(ExifFileOp(path, ExifFileMode::SizeAndComment, state), kExifDone);
    EXPECT_EQ(state.width, 64);
    EXPECT_EQ(state.height, 48);
    EXPECT_EQ(state.comment, "hi");
    EXPECT_EQ(ExifFileOp(path, ExifFileMode::ReadOrientation, state), kExifDone);
    EXPECT_EQ(state.orientation, 6);
    ASSERT_EQ(ExifFileOp(path, ExifFileMode::ExtractThumbnail, state), kExifThumbnailExtracted);
    EXPECT_EQ(state.thumbnail, ExifThumbnailBytes(cameraSegment));

    // The pixel size: only the value bytes change.
    const Bytes before = ReadFile(path);
    EXPECT_EQ(ExifFileOp(path, ExifFileMode::PatchPixelSize, state), kExifDone);
    const Bytes after = ReadFile(path);
    ASSERT_EQ(after.size(), before.size());
    size_t changed = 0;
    for (size_t i = 0; i < after.size(); ++i) changed += after[i] != before[i];
    EXPECT_GE(changed, 2u);
    EXPECT_LE(changed, 8u);
    ExifLayout layout;
    const Bytes segment = ExifReadSegment(path);
    ASSERT_TRUE(ExifLocate(segment, layout));
    TiffView view;
    ASSERT_TRUE(TiffOpen(segment.data() + 10, segment.size() - 10, view));
    ASSERT_FALSE(layout.pixelWidth.empty());
    const ExifLayout::SizeField width = layout.pixelWidth[0];
    EXPECT_EQ(width.type == kExifLong ? view.U32(width.at - 10) : view.U16(width.at - 10), 64u);

    // A thumbnail larger than the old one is not put in; a smaller one is, with the orientation.
    state.thumbnail.assign(ExifThumbnailBytes(cameraSegment).size() + 1, 0xFF);
    state.orientation = 1;
    EXPECT_EQ(ExifFileOp(path, ExifFileMode::ReplaceThumbnail, state), kExifDone);
    EXPECT_EQ(ReadFile(path), after);
    state.thumbnail = JpegEncode(test::MakeImage(16, 12, [](int, int) { return 0xFF0000u; }), JpegKind::Colour, 50, {});
    EXPECT_EQ(ExifFileOp(path, ExifFileMode::ReplaceThumbnail, state), kExifDone);
    EXPECT_EQ(ExifThumbnailBytes(ExifReadSegment(path)), state.thumbnail);
    EXPECT_EQ(ExifFileOp(path, ExifFileMode::ReadOrientation, state), kExifDone);
    EXPECT_EQ(state.orientation, 1);

    EXPECT_EQ(ExifFileOp(dir + "/missing.jpg", ExifFileMode::ReadOrientation, state), kExifCannotOpen);
    const std::string bare = dir + "/bare.jpg";
    WriteFile(bare, JpegEncode(test::MakeImage(8, 8, [](int, int) { return 0u; }), JpegKind::Colour, 90, {}));
    EXPECT_EQ(ExifFileOp(bare, ExifFileMode::ReadOrientation, state), kExifNotFound);
}

// Damaged camera files: every operation gives a clean result.
TEST(ExifCarryOver, DamagedSourcesGiveCleanResults) {
    const std::vector<std::string> sources = CorpusJpegs("exif-edge");
    if (sources.empty()) GTEST_SKIP() << test::kNoCorpus;
    const std::string dir = test::TempDir();
    const HDIB image = test::MakeImage(32, 24, [](int x, int y) { return uint32_t(x * 8) << 16 | uint32_t(y * 10); });
    for (const std::string& source : sources) {
        SCOPED_TRACE(source);
        const std::string out = dir + "/out.jpg";
        ASSERT_TRUE(JpegSave(nullptr, out, image, JpegKind::Colour, 90, JpegSettings{}));
        ExifCarryOver(nullptr, out, image, source, JpegSettings{});
        EXPECT_TRUE(JpegLoad(out, nullptr));
        const std::string copy = dir + "/copy.jpg";
        WriteFile(copy, ReadFile(source));
        ExifSetOrientation(copy, 2);
        ExifThumbnailImage(copy);
        ExifDelete(nullptr, copy, true);
        ExifRestore(nullptr, copy);
    }
}

}  // namespace
}  // namespace orv
