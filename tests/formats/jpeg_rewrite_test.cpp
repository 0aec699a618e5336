/*
 * Checks the JPEG segment rewriter in two layers: JpegRewriteBytes on small synthetic byte streams
 * and JpegRewriteSegments on real files in a temporary directory. Inputs are assembled from
 * hand-made marker segments with Segment, ExifSegment and Cat, always ending in a fixed scan.
 * Outputs are turned back into readable labels by walking their segments with JpegWalkSegments up
 * to the first scan, and compared with the expected order. EndsWithScan then confirms that the
 * entropy-coded bytes after the headers were copied unchanged. The file tests also check that
 * modification times survive, that decoded pixels stay the same, which prompt text appears on
 * failure, and how an EXIF backup file round-trips.
 */
#include "formats/jpeg/jpeg_rewrite.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "formats/jpeg/jpeg_load.h"
#include "formats/jpeg/jpeg_save.h"
#include "formats/jpeg/jpeg_segments.h"
#include "formats/stereo_files/mpf.h"
#include "test_images.h"

namespace orv {
namespace {

using Bytes = std::vector<uint8_t>;

// Builds one marker segment. The big-endian length counts the payload plus its own two bytes, but
// not the FF marker pair, so payload "q0" gives FF DB 00 04 'q' '0'.
Bytes Segment(uint8_t marker, const std::string& payload) {
    const size_t length = payload.size() + 2;
    Bytes s(4 + payload.size());
    s[0] = 0xFF;
    s[1] = marker;
    s[2] = uint8_t(length >> 8);
    s[3] = uint8_t(length);
    std::copy(payload.begin(), payload.end(), s.begin() + 4);
    return s;
}

// An APP1 payload of "Exif\0\0" followed by the "MM" byte-order mark, so the body starts 8 bytes
// in. The explicit size 6 is needed because a plain literal would stop at the first NUL.
Bytes ExifSegment(const std::string& body) { return Segment(0xE1, std::string("Exif\0\0", 6) + "MM" + body); }

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

const Bytes kSoi = {0xFF, 0xD8};
// SOS header of length 8 for one component, then entropy data holding a stuffed FF 00 and an FF D0
// restart marker, then EOI. Tests compare the tail of every output with these bytes.
const Bytes kScan = {0xFF, 0xDA, 0x00, 0x08, 1, 1, 0, 0, 63, 0, 0x12, 0xFF, 0x00, 0x34, 0xFF, 0xD0, 0x56, 0xFF, 0xD9};

// A file with one segment of each kind the modes treat differently, and scan data with a stuffed
// byte and a restart marker that must come through as they are.
Bytes Sample() {
    // Offsets used elsewhere: SOI takes 2 bytes and the APP0 segment 4 + 14 = 18, so the EXIF
    // marker sits at offset 20.
    return Cat({kSoi, Segment(0xE0, std::string("JFIF\0", 5) + "xxxxxxxxx"), ExifSegment("first"),
                Segment(0xE1, "http://ns.adobe.com/xap/1.0/\0<x/>"), Segment(0xE2, "ICC_PROFILE"),
                Segment(0xFE, "old comment"), Segment(0xDB, "q0"), Segment(0xDB, "q1"), Segment(0xC0, "frame3"),
                Segment(0xC4, "h0"), Segment(0xC4, "h1"), kScan});
}

// The segments of a rewritten file, named the way the tests read them.
std::vector<std::string> Names(const Bytes& jpeg) {
    // Stops at the first scan, so the stuffed byte and the restart marker in the scan are never
    // read as segments. SOI comes back as a segment of its own and is skipped below.
    const JpegSegmentList list = JpegWalkSegments(jpeg.data(), jpeg.size(), JpegWalkStop::AtFirstScan);
    std::vector<std::string> names;
    for (const JpegSegment& s : list.segments) {
        const std::string payload(reinterpret_cast<const char*>(jpeg.data() + s.dataOffset), size_t(s.dataLength));
        switch (s.marker) {
        case 0xD8: break;
        case 0xE0: names.push_back("APP0"); break;
        // An APP1 whose payload starts with "Exif" is labelled with its body after the 8-byte
        // prefix. Every other APP1 is labelled XMP.
        case 0xE1: names.push_back(payload.rfind("Exif", 0) == 0 ? "EXIF:" + payload.substr(8) : "XMP"); break;
        case 0xE2: names.push_back("APP2"); break;
        case 0xEE: names.push_back("APP14"); break;
        case 0xFE: names.push_back("COM:" + payload); break;
        case 0xDB: names.push_back("DQT:" + payload); break;
        case 0xDD: names.push_back("DRI"); break;
        case 0xC0: names.push_back("SOF"); break;
        case 0xC4: names.push_back("DHT:" + payload); break;
        case 0xDA: names.push_back("SOS"); break;
        default: names.push_back("?"); break;
        }
    }
    return names;
}

bool EndsWithScan(const Bytes& jpeg) {
    // Matches the last kScan.size() bytes of the output against kScan, which proves the scan and
    // EOI passed through byte for byte.
    return jpeg.size() >= kScan.size() && std::equal(kScan.begin(), kScan.end(), jpeg.end() - std::ptrdiff_t(kScan.size()));
}

TEST(JpegRewriteBytes, EachModeTreatsEachKindOfSegment) {
    struct Case {
        JpegRewriteMode mode;
        Bytes insert;
        std::vector<std::string> expected;
    };
    // Every mode except Compact must leave these segments in their original order after the APPn
    // and comment segments.
    const std::string tables[] = {"DQT:q0", "DQT:q1", "SOF", "DHT:h0", "DHT:h1", "SOS"};
    const auto with = [&](std::vector<std::string> head) {
        head.insert(head.end(), std::begin(tables), std::end(tables));
        return head;
    };
    // In these cases CleanThumbnail drops APP0, and Compact keeps only EXIF, the comment and the
    // image tables, concatenating adjacent DQT and DHT payloads ("q0q1").
    const Case cases[] = {
        // The new comment takes the place of the old one, before the first segment that is not APPn.
        {JpegRewriteMode::SetComment, Bytes{'n', 'e', 'w'},
         with({"APP0", "EXIF:first", "XMP", "APP2", "COM:new"})},
        {JpegRewriteMode::SetComment, Bytes{}, with({"APP0", "EXIF:first", "XMP", "APP2"})},
        // The new EXIF goes in front of the first segment other than APP1, APP2, APP13 and APP14;
        // XMP is not EXIF and stays.
        {JpegRewriteMode::PutExif, ExifSegment("new"), with({"EXIF:new", "APP0", "XMP", "APP2", "COM:old comment"})},
        {JpegRewriteMode::RestoreExif, ExifSegment("new"),
         with({"EXIF:new", "APP0", "XMP", "APP2", "COM:old comment"})},
        {JpegRewriteMode::CleanThumbnail, {}, with({"EXIF:first", "XMP", "APP2", "COM:old comment"})},
        {JpegRewriteMode::DeleteExif, {}, with({"APP0", "XMP", "APP2", "COM:old comment"})},
        {JpegRewriteMode::SaveExif, {}, with({"APP0", "EXIF:first", "XMP", "APP2", "COM:old comment"})},
        {JpegRewriteMode::Compact, {}, {"EXIF:first", "COM:old comment", "DQT:q0q1", "SOF", "DHT:h0h1", "SOS"}},
    };
    const Bytes in = Sample();
    for (const Case& c : cases) {
        // Labels any failure with the mode's numeric value, since the loop runs every case through
        // the same assertions.
        SCOPED_TRACE(int(c.mode));
        Bytes out, saved;
        // A saved buffer is passed for every mode, but only SaveExif is checked for what lands in
        // it.
        ASSERT_EQ(JpegRewriteBytes(in.data(), in.size(), c.mode, c.insert, out, &saved), kRewriteOk);
        EXPECT_EQ(Names(out), c.expected);
        EXPECT_TRUE(EndsWithScan(out));
        // SaveExif must not change the file and must copy the first EXIF segment whole, marker and
        // length included.
        if (c.mode == JpegRewriteMode::SaveExif) {
            EXPECT_EQ(out, in);
            EXPECT_EQ(saved, ExifSegment("first"));
        }
    }
}

TEST(JpegRewriteBytes, CompactionMergesOnlyAdjacentTablesAndKeepsTheColourSpaceSign) {
    // Four quantisation tables become one segment holding all four; a restart interval between two
    // Huffman tables keeps them apart.
    const Bytes adobeRgb = Segment(0xEE, std::string("Adobe\0\x64\0\0\0\0\0", 12));
    // The SOF payload ends with a component count of 3. The DRI segment sits between the two DHT
    // segments, so only the four DQT segments are adjacent.
    const Bytes in = Cat({kSoi, adobeRgb, Segment(0xDB, "a"), Segment(0xDB, "b"), Segment(0xDB, "c"),
                          Segment(0xDB, "d"), Segment(0xC0, std::string("\x08\0\x10\0\x10\x03", 6)),
                          Segment(0xC4, "h0"), Segment(0xDD, "ri"), Segment(0xC4, "h1"), kScan});
    Bytes out;
    ASSERT_EQ(JpegRewriteBytes(in.data(), in.size(), JpegRewriteMode::Compact, {}, out), kRewriteOk);
    // Transform 0 on three components means RGB: without the Adobe segment decoders would take YCbCr.
    EXPECT_EQ(Names(out), (std::vector<std::string>{"APP14", "DQT:abcd", "SOF", "DHT:h0", "DRI", "DHT:h1", "SOS"}));

    Bytes ycc = in;
    // Offset 17 is the 2 SOI bytes, plus the 4 bytes of marker and length, plus index 11 of the
    // Adobe payload.
    ycc[4 + 2 + 11] = 1;  // transform 1: YCbCr, which is what decoders assume anyway
    ASSERT_EQ(JpegRewriteBytes(ycc.data(), ycc.size(), JpegRewriteMode::Compact, {}, out), kRewriteOk);
    // With the YCbCr transform the Adobe segment carries nothing decoders need, so Compact drops
    // it and the merged DQT comes first.
    EXPECT_EQ(Names(out).front(), "DQT:abcd");
}

TEST(JpegRewriteBytes, RefusesWhatItCannotRewriteSafely) {
    const Bytes in = Sample();
    Bytes out;
    const Bytes notJpeg = {0x89, 'P', 'N', 'G'};
    // The PNG signature fails the SOI check, so this is reported as not JPEG rather than as
    // damaged.
    EXPECT_EQ(JpegRewriteBytes(notJpeg.data(), notJpeg.size(), JpegRewriteMode::DeleteExif, {}, out), kRewriteNotJpeg);

    // A length running past the end, a missing marker, a file cut before its first scan.
    Bytes pastEnd = Cat({kSoi, Segment(0xE0, "JFIF"), {0xFF, 0xFE, 0x40, 0x00, 'x'}});
    // Two bytes 12 34 stand where an FF marker byte must be.
    Bytes noMarker = Cat({kSoi, Segment(0xE0, "JFIF"), {0x12, 0x34}, kScan});
    // Sixty bytes end inside the APPn segments, before any scan.
    Bytes cut(in.begin(), in.begin() + 60);
    for (const Bytes* bad : {&pastEnd, &noMarker, &cut})
        EXPECT_EQ(JpegRewriteBytes(bad->data(), bad->size(), JpegRewriteMode::SetComment, {'c'}, out), kRewriteDamaged);

    // What goes in as EXIF must be exactly one EXIF segment.
    Bytes longer = ExifSegment("abc");
    // One extra byte after a valid EXIF segment makes the insert longer than the segment's own
    // length says.
    longer.push_back(0);
    // The insert is rejected when it is empty, when it is an APP1 without the Exif prefix, or when
    // it has trailing bytes.
    for (const Bytes& insert : {Bytes{}, Segment(0xE1, "XMP data"), longer})
        EXPECT_EQ(JpegRewriteBytes(in.data(), in.size(), JpegRewriteMode::PutExif, insert, out), kRewriteBadAuxiliary);
}

TEST(JpegRewriteBytes, AFileWithoutImageDataKeepsItsEnd) {
    // Metadata-only files: SOI, EXIF, EOI.
    const Bytes in = Cat({kSoi, ExifSegment("x"), {0xFF, 0xD9}});
    Bytes out;
    ASSERT_EQ(JpegRewriteBytes(in.data(), in.size(), JpegRewriteMode::DeleteExif, {}, out), kRewriteOk);
    // Removing the only EXIF leaves SOI followed by the EOI that ended the metadata-only file.
    EXPECT_EQ(out, (Bytes{0xFF, 0xD8, 0xFF, 0xD9}));
}

// Modes 8 and 9 put an MPF segment in front of the segment that follows the first APP1 segment, once,
// and change nothing else; a file without APP1 comes out as it went in.
TEST(JpegRewriteBytes, MpoModesPutTheMpfSegmentAfterTheFirstApp1) {
    const Bytes mpf = MpfSecondSegment();
    const Bytes app0 = Segment(0xE0, std::string("JFIF\0", 5)), exif = ExifSegment("e"),
                xmp = Segment(0xE1, "http://ns.adobe.com/xap/1.0/\0<x/>"), icc = Segment(0xE2, "ICC_PROFILE"),
                com = Segment(0xFE, "c"), dqt = Segment(0xDB, "q"), sof = Segment(0xC0, "f");
    struct Case {
        const char* what;
        Bytes in, expected;
    };
    // Placement depends only on the first APP1, whatever its content. In the XMP case the MPF
    // segment lands after XMP, not after the EXIF.
    const Case cases[] = {
        {"before the tables", Cat({kSoi, exif, dqt, sof, kScan}), Cat({kSoi, exif, mpf, dqt, sof, kScan})},
        {"before another APP1, after APP0", Cat({kSoi, app0, exif, xmp, icc, com, dqt, kScan}),
         Cat({kSoi, app0, exif, mpf, xmp, icc, com, dqt, kScan})},
        {"after XMP when it comes first", Cat({kSoi, xmp, exif, dqt, kScan}), Cat({kSoi, xmp, mpf, exif, dqt, kScan})},
        {"right before the scan", Cat({kSoi, dqt, sof, exif, kScan}), Cat({kSoi, dqt, sof, exif, mpf, kScan})},
        {"no image data", Cat({kSoi, exif, {0xFF, 0xD9}}), Cat({kSoi, exif, mpf, {0xFF, 0xD9}})},
        {"no APP1", Cat({kSoi, app0, icc, dqt, kScan}), Cat({kSoi, app0, icc, dqt, kScan})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes out;
        ASSERT_EQ(JpegRewriteBytes(c.in.data(), c.in.size(), JpegRewriteMode::MpoSecond, mpf, out), kRewriteOk);
        EXPECT_EQ(out, c.expected);
    }
}

TEST(JpegRewriteBytes, MpoFirstStoresTheSecondImageFromTheMpHeader) {
    const Bytes exif = ExifSegment("exif data");
    const Bytes in = Cat({kSoi, exif, Segment(0xDB, "q"), kScan});
    // exif.size() is 21, so header is 2 + 21 + 8 = 31. MPF offsets are counted from the MP header
    // that starts there.
    const uint64_t header = kSoi.size() + exif.size() + 8;  // where the segment lands, past "FF E2 len MPF\0"
    Bytes out;
    ASSERT_EQ(JpegRewriteBytes(in.data(), in.size(), JpegRewriteMode::MpoFirst, MpfFirstSegment(500, 600, 4096), out),
              kRewriteOk);
    ASSERT_EQ(out.size(), in.size() + kMpfFirstSegmentSize);
    // header - 4 points at the segment's payload just past FF E2 and the length, and the length
    // given excludes those 4 bytes.
    const std::optional<MpfIndex> index = MpfReadIndex(out.data(), header - 4, kMpfFirstSegmentSize - 4);
    ASSERT_TRUE(index);
    EXPECT_EQ(index->entries[0].size, 500u);
    // The first image's offset is stored as 0, while the second's absolute 4096 becomes 4096 - 31
    // = 4065 relative to the header.
    EXPECT_EQ(index->entries[0].offset, 0u);
    EXPECT_EQ(index->entries[1].size, 600u);
    EXPECT_EQ(index->entries[1].offset, 4096u - header);

    // What goes in must be one MPF segment whose offsets can be stored from where it lands.
    Bytes longer = MpfSecondSegment();
    longer.push_back(0);
    // An offset of header - 1 would come before the MP header and cannot be stored relative to it,
    // so it is rejected like the malformed inserts.
    for (const Bytes& bad : {Bytes{}, ExifSegment("x"), longer, MpfFirstSegment(1, 2, uint32_t(header - 1))}) {
        EXPECT_EQ(JpegRewriteBytes(in.data(), in.size(), JpegRewriteMode::MpoFirst, bad, out), kRewriteBadAuxiliary);
        // On rejection out is left empty, not holding a partial rewrite.
        EXPECT_TRUE(out.empty());
    }
    // MpoSecond checks its insert too and refuses an EXIF segment in place of MPF.
    EXPECT_EQ(JpegRewriteBytes(in.data(), in.size(), JpegRewriteMode::MpoSecond, ExifSegment("x"), out),
              kRewriteBadAuxiliary);
}

TEST(ExifSegmentWellFormed, AcceptsTheLargestSegment) {
    // A payload of 8 + 65525 = 65533 bytes gives the 16-bit maximum length of 65535, which is
    // 65537 bytes with the marker.
    Bytes largest = ExifSegment(std::string(65535 - 2 - 8, 'x'));
    EXPECT_EQ(largest.size(), 65537u);
    EXPECT_TRUE(ExifSegmentWellFormed(largest));
    // Flipping the low bit of the length makes it 65534, which no longer matches the bytes
    // present.
    largest[3] ^= 1;
    EXPECT_FALSE(ExifSegmentWellFormed(largest));
}

// ----- files --------------------------------------------------------------------------------------

Bytes ReadFile(const std::string& path) { return test::ReadBytes(path); }

void WriteFile(const std::string& path, const Bytes& bytes) { test::WriteBytes(path, bytes); }

TEST(JpegRewriteSegments, ReplacesTheFileKeepingItsTimesAndPixels) {
    const std::string dir = test::TempDir();
    const std::string path = dir + "/photo.jpg";
    // The colour changes with both x and y, so the decoded pixels can be compared meaningfully
    // after the rewrite.
    const HDIB image = test::MakeImage(24, 16, [](int x, int y) { return uint32_t(x * 10) << 16 | uint32_t(y * 15); });
    WriteFile(path, JpegEncode(image, JpegKind::Colour, 90, JpegSettings{}));
    const HDIB before = JpegLoad(path, nullptr);
    // utimensat takes access time first, then modification time, so atime is 1000000000 s and
    // mtime is 1200000000 s plus 500 ns.
    const struct timespec old[2] = {{1000000000, 0}, {1200000000, 500}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), old, 0), 0);

    ASSERT_EQ(JpegRewriteSegments(nullptr, path, JpegRewriteMode::PutExif, ExifSegment("tiff")), kRewriteOk);
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, 1200000000);
    EXPECT_EQ(st.st_atim.tv_sec, 1000000000);
    EXPECT_EQ(Names(ReadFile(path)).front(), "EXIF:tiff");
    const HDIB after = JpegLoad(path, nullptr);
    ASSERT_TRUE(after);
    // Compares the decoded pixels: DibRowBytes(24, 24) rows of 24 pixels at 24 bits, over 16 rows.
    // The rewrite leaves the scan alone, so decoding must match.
    EXPECT_EQ(0, std::memcmp(DibBits(before), DibBits(after), DibRowBytes(24, 24) * 16));
}

TEST(JpegRewriteSegments, LeavesReadOnlyAndDamagedFilesAlone) {
    const std::string dir = test::TempDir();
    const std::string readOnly = dir + "/locked.jpg";
    WriteFile(readOnly, Sample());
    chmod(readOnly.c_str(), 0444);
    test::RecordingPrompt prompt;
    // Opening for writing fails on the 0444 file. Exactly one prompt is shown, and its French text
    // is checked verbatim.
    EXPECT_EQ(JpegRewriteSegments(&prompt, readOnly, JpegRewriteMode::DeleteExif), kRewriteCannotOpen);
    ASSERT_EQ(prompt.texts.size(), 1u);
    EXPECT_EQ(prompt.texts[0], "Impossible d'ouvrir en écriture, Est-ce un fichier en lecture-seule ?");
    EXPECT_EQ(ReadFile(readOnly), Sample());

    const std::string damaged = dir + "/damaged.jpg";
    Bytes bad = Sample();
    bad[2 + 4 + 14] = 0x00;  // the byte where the EXIF segment's marker must be
    WriteFile(damaged, bad);
    // Zeroing the EXIF marker byte makes the walk fail, so SetComment reports damage and leaves
    // the file as written.
    EXPECT_EQ(JpegRewriteSegments(&prompt, damaged, JpegRewriteMode::SetComment, {'c'}), kRewriteDamaged);
    EXPECT_EQ(prompt.texts.back(), "Erreur dans le fichier JPEG. Impossible d'ajouter un commentaire.");
    EXPECT_EQ(ReadFile(damaged), bad);

    const std::string png = dir + "/other.jpg";
    WriteFile(png, {0x89, 'P', 'N', 'G', 0, 0});
    // The file is judged by its content, not by its .jpg name.
    EXPECT_EQ(JpegRewriteSegments(&prompt, png, JpegRewriteMode::DeleteExif), kRewriteNotJpeg);
}

TEST(JpegRewriteSegments, SavesAndRestoresTheExifThroughABackupFile) {
    const std::string dir = test::TempDir();
    const std::string path = dir + "/photo.jpg", backup = dir + "/photo.exf";
    WriteFile(path, Sample());
    // The fifth argument names the backup file. SaveExif writes the EXIF segment there and leaves
    // the photo untouched.
    ASSERT_EQ(JpegRewriteSegments(nullptr, path, JpegRewriteMode::SaveExif, {}, backup), kRewriteOk);
    EXPECT_EQ(ReadFile(backup), ExifSegment("first"));
    EXPECT_EQ(ReadFile(path), Sample());

    ASSERT_EQ(JpegRewriteSegments(nullptr, path, JpegRewriteMode::DeleteExif), kRewriteOk);
    // RestoreExif reads the segment back from the backup and puts it first, the same place PutExif
    // uses.
    ASSERT_EQ(JpegRewriteSegments(nullptr, path, JpegRewriteMode::RestoreExif, {}, backup), kRewriteOk);
    EXPECT_EQ(Names(ReadFile(path))[0], "EXIF:first");

    // A backup file that is not exactly one EXIF segment is not put into the file.
    const Bytes afterRestore = ReadFile(path);
    // Two EXIF segments back to back are not exactly one segment, so the restore must refuse them
    // and leave the photo as it was after the first restore.
    WriteFile(backup, Cat({ExifSegment("a"), ExifSegment("b")}));
    EXPECT_EQ(JpegRewriteSegments(nullptr, path, JpegRewriteMode::RestoreExif, {}, backup), kRewriteBadAuxiliary);
    EXPECT_EQ(ReadFile(path), afterRestore);
}

}  // namespace
}  // namespace orv
