// DAS containers (writing, reading, extracting, restoring, the alignment update, damaged and hostile
// files) and the "3Dpic" phone JPEG.
#include "formats/stereo_files/das.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "formats/jpeg/jpeg_load.h"
#include "formats/stereo_files/jpeg_3dpic.h"
#include "formats/jpeg/jpeg_save.h"
#include "formats/jpeg/jpeg_segments.h"
#include "image/bmp.h"
#include "test_images.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using test::MakeImage;
using test::PixelAt;
using test::Tag;

Bytes ReadFile(const std::string& path) { return test::ReadBytes(path); }

void WriteFile(const std::string& path, const Bytes& bytes) { test::WriteBytes(path, bytes); }

// Copies `n` bytes starting at `from`. No bounds check is made, so every caller first sizes or
// asserts the buffer so that `from + n` stays inside it.
Bytes Slice(const Bytes& bytes, size_t from, size_t n) { return Bytes(bytes.begin() + ptrdiff_t(from), bytes.begin() + ptrdiff_t(from + n)); }
// Cuts out a part at the offset and length that `DasParse` reported, so a test can compare a part
// with the bytes it was built from.
Bytes Slice(const Bytes& bytes, const DasPart& part) { return Slice(bytes, size_t(part.offset), size_t(part.length)); }

// Reads the 32-bit field at byte offset `at` with `ReadLE32`, the same byte order that `WriteLE32`
// uses when the tests patch lengths.
uint32_t LE32(const Bytes& b, size_t at) { return ReadLE32(b.data() + at); }
// Joins two 32-bit reads with the word at `at` as the low half and the word at `at + 4` as the
// high half. The header's 64-bit time fields are checked this way.
uint64_t LE64(const Bytes& b, size_t at) { return uint64_t(LE32(b, at)) | uint64_t(LE32(b, at + 4)) << 32; }

// Returns names only, not paths, and sorts them so comparisons with expected lists do not depend
// on the unspecified order of `directory_iterator`. Hidden entries are listed too, which is how
// the failed-write test catches a leftover temporary.
std::vector<std::string> FolderEntries(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Packs `side * 90` into bits 16–23, an x ramp into bits 8–15 and a y ramp into bits 0–7. For
// example, with side 1, w 64 and x 32, the middle byte is 32*255/64 = 127. Different sides give
// images that cannot be mistaken for each other.
HDIB Gradient(int w, int h, int side) {
    return MakeImage(w, h, [=](int x, int y) { return uint32_t(side * 90) << 16 | uint32_t(x * 255 / w) << 8 | uint32_t(y * 255 / h); });
}

// Both nanosecond parts are whole multiples of 100 ns, so they survive the 100 ns FILETIME ticks
// of the header exactly. The restore test then compares them to the nanosecond.
void SetTimes(const std::string& path, int64_t atime, int64_t mtime) {
    const struct timespec times[2] = {{time_t(atime), 250000000}, {time_t(mtime), 123456700}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// A DAS file built by hand, for layouts the writer never makes.
Bytes HandMade(const char* signature, const std::string& leftName, const std::string& rightName,
               const std::vector<Bytes>& parts, bool chain = true) {
    // The writer fills the header fields. Only the signature and the two name fields are
    // overwritten afterwards, so the alignment and the sizes stay as `DasAssemble` left them.
    DasFile header;
    header.left.name = leftName;
    header.right.name = rightName;
    header.alignX = -7;
    header.alignY = 3;
    // Missing parts are replaced by a one-byte part `{1}`, so `DasAssemble` always gets four
    // parts, even when the caller passes none.
    Bytes out = DasAssemble(header, parts.size() > 0 ? parts[0] : Bytes{1}, parts.size() > 1 ? parts[1] : Bytes{1},
                            parts.size() > 2 ? parts[2] : Bytes{1}, parts.size() > 3 ? parts[3] : Bytes{1});
    // Without a chain only the header is kept, and the caller appends its own bytes, as the "IO"
    // tests do with gaps between parts.
    if (!chain) out.resize(kDasHeaderBytes);
    // Only the first two bytes change. The rest of the writer's six-byte signature stays in place,
    // so "DA" yields the normal signature and "IO" the older kind.
    std::memcpy(out.data(), signature, 2);
    // The names as given, up to all 128 bytes of the field (the writer keeps a terminating zero).
    std::memcpy(out.data() + 42, leftName.data(), std::min<size_t>(leftName.size(), 128));
    // The right name starts at 194 = 42 + 128 + 3 × 8: the left name field is followed by three
    // 8-byte time fields at 170, 178 and 186.
    std::memcpy(out.data() + 194, rightName.data(), std::min<size_t>(rightName.size(), 128));
    return out;
}

// ----- the DAS round trip --------------------------------------------------------------------------

class DasTest : public testing::Test {
protected:
    // The two sources differ in format (JPEG and BMP) and in size (64x48 and 60x50), so every
    // width, height and byte comparison shows which side a value came from.
    void SetUp() override {
        dir = test::TempDir();
        leftImage = Gradient(64, 48, 1);
        rightImage = MakeImage(60, 50, [](int x, int y) { return Tag(1, x, y); });
        leftPath = dir + "/IMG_0001.JPG";
        rightPath = dir + "/IMG_0002.bmp";
        // Quality 90 with default settings. Because the left source is lossy, later tests compare
        // its bytes but never its exact pixels.
        ASSERT_TRUE(JpegSave(nullptr, leftPath, leftImage, JpegKind::Colour, 90, JpegSettings{}));
        ASSERT_TRUE(BmpSave(nullptr, rightPath, rightImage));
        // Read first: reading moves the access time.
        leftBytes = ReadFile(leftPath);
        rightBytes = ReadFile(rightPath);
        // The access and write times are set after the read, then copied into the container by
        // `DasWrite` below. The restore test expects them back unchanged.
        SetTimes(leftPath, 1000000000, 1100000000);
        SetTimes(rightPath, 1200000000, 1300000000);
        das = dir + "/pair.das";
        // Alignment 12 and −4 go into the signed fields at offsets 26 and 30 that the first test
        // checks.
        ASSERT_TRUE(DasWrite(das, leftPath, rightPath, 12, -4));
        dasBytes = ReadFile(das);
    }

    // Paths and contents built by `SetUp`; `dasBytes` is the container exactly as `DasWrite` first
    // produced it, the reference for the alignment and failed-write tests.
    std::string dir, leftPath, rightPath, das;
    HDIB leftImage, rightImage;
    Bytes leftBytes, rightBytes, dasBytes;
};

TEST_F(DasTest, HeaderAndPartsAreWhereTheLayoutSays) {
    // The header has a fixed size, and the chain of parts starts right after it.
    ASSERT_GT(dasBytes.size(), kDasHeaderBytes);
    EXPECT_EQ(std::string(dasBytes.begin(), dasBytes.begin() + 6), "DAS   ");
    // Bytes 6 to 17 after the signature are all zero. After them come the left width and height
    // (18, 22), the alignment (26, 30), the right width and height (34, 38) and the left name
    // (42).
    EXPECT_EQ(Slice(dasBytes, 6, 12), Bytes(12, 0));
    EXPECT_EQ(LE32(dasBytes, 18), 64u);
    EXPECT_EQ(LE32(dasBytes, 22), 48u);
    EXPECT_EQ(int32_t(LE32(dasBytes, 26)), 12);
    EXPECT_EQ(int32_t(LE32(dasBytes, 30)), -4);
    EXPECT_EQ(LE32(dasBytes, 34), 60u);
    EXPECT_EQ(LE32(dasBytes, 38), 50u);
    // Each name field is 128 bytes: the name followed by zero padding.
    Bytes name(128, 0);
    std::memcpy(name.data(), "IMG_0001.JPG", 12);
    EXPECT_EQ(Slice(dasBytes, 42, 128), name);
    name.assign(128, 0);
    std::memcpy(name.data(), "IMG_0002.bmp", 12);
    EXPECT_EQ(Slice(dasBytes, 194, 128), name);
    // FILETIME: 100 ns ticks since 1601; the access and write times as set above.
    EXPECT_EQ(LE64(dasBytes, 178), (1000000000ull + 11644473600ull) * 10000000ull + 2500000ull);
    EXPECT_EQ(LE64(dasBytes, 186), (1100000000ull + 11644473600ull) * 10000000ull + 1234567ull);
    // Offset 338 = 322 + 16 is the third of the right file's three time fields, which holds the
    // write time set to 1300000000.
    EXPECT_EQ(LE64(dasBytes, 338), (1300000000ull + 11644473600ull) * 10000000ull + 1234567ull);
    // SetTimes cannot set the first left time field, so the test only requires it to be filled.
    EXPECT_NE(LE64(dasBytes, 170), 0u);

    // The chain: two thumbnails, then both files unchanged (the BMP stays a BMP), then the end.
    size_t at = kDasHeaderBytes;
    std::vector<Bytes> parts;
    // Each part is a 32-bit length followed by that many bytes. Walking four of them must end
    // exactly at the end of the file.
    for (int i = 0; i < 4; ++i) {
        const uint32_t n = LE32(dasBytes, at);
        parts.push_back(Slice(dasBytes, at + 4, n));
        at += 4 + n;
    }
    EXPECT_EQ(at, dasBytes.size());
    EXPECT_EQ(parts[2], leftBytes);
    EXPECT_EQ(parts[3], rightBytes);
    EXPECT_EQ(parts[3][0], 'B');
    // Both thumbnails are real JPEGs. Sources under 160 pixels wide keep their width, so the
    // thumbnails are 64 and 60 wide.
    for (int i = 0; i < 2; ++i) {
        LoadInfo info;
        const HDIB thumb = JpegLoadMemory(parts[size_t(i)].data(), parts[size_t(i)].size(), &info);
        ASSERT_TRUE(thumb) << i;
        EXPECT_EQ(DibWidth(thumb), i == 0 ? 64 : 60);  // small images keep their size
    }

    // The parser gives the same facts as the raw byte checks above, plus part offsets that address
    // the original buffer.
    const std::optional<DasFile> parsed = DasParse(dasBytes.data(), dasBytes.size());
    ASSERT_TRUE(parsed);
    // A "DAS" signature is not the older kind; the "IO" test below sets `older`.
    EXPECT_FALSE(parsed->older);
    EXPECT_EQ(parsed->alignX, 12);
    EXPECT_EQ(parsed->alignY, -4);
    EXPECT_EQ(parsed->left.name, "IMG_0001.JPG");
    EXPECT_EQ(parsed->right.width, 60u);
    ASSERT_EQ(parsed->parts.size(), 4u);
    EXPECT_EQ(Slice(dasBytes, parsed->parts[kDasRightSource]), rightBytes);
}

// The 500x301 BMP goes in as the left source to check the thumbnail scaling.
TEST_F(DasTest, LargeInputsGetThumbnailsOf160Pixels) {
    const std::string big = dir + "/big.bmp";
    ASSERT_TRUE(BmpSave(nullptr, big, Gradient(500, 301, 2)));
    ASSERT_TRUE(DasWrite(das, big, leftPath, 0, 0));
    const Bytes bytes = ReadFile(das);
    const std::optional<DasFile> parsed = DasParse(bytes.data(), bytes.size());
    ASSERT_TRUE(parsed && parsed->parts.size() == 4);
    EXPECT_EQ(parsed->left.width, 500u);
    EXPECT_EQ(parsed->left.height, 301u);
    const Bytes thumb = Slice(bytes, parsed->parts[kDasLeftThumbnail]);
    const HDIB image = JpegLoadMemory(thumb.data(), thumb.size(), nullptr);
    ASSERT_TRUE(image);
    EXPECT_EQ(DibWidth(image), 160);
    // 301 × 160 / 500 = 96.32, truncated to 96. The thumbnail keeps the aspect ratio with a width
    // of 160.
    EXPECT_EQ(DibHeight(image), 96);  // 301 x 160 / 500, truncated
}

// Loading joins the two sources into one image. Each half is as wide as the wider source and the
// image is as tall as the taller one.
TEST_F(DasTest, LoadPutsBothSourcesSideBySideOnBlackCanvases) {
    DasFile info;
    const HDIB joined = DasLoad(das, &info);
    ASSERT_TRUE(joined);
    EXPECT_EQ(info.alignX, 12);
    // 128 = 2 × 64, since 64 is the larger of the widths 64 and 60. The height 50 is the larger of
    // 48 and 50.
    EXPECT_EQ(DibWidth(joined), 128);
    EXPECT_EQ(DibHeight(joined), 50);
    // Top-left placement: the left image (48 rows) leaves its two bottom rows black; the right one
    // (60 columns) its four last columns. The right source is a BMP and comes back exactly.
    for (int x = 0; x < 64; ++x) {
        EXPECT_EQ(PixelAt(joined, x, 0), 0u);
        EXPECT_EQ(PixelAt(joined, x, 1), 0u);
    }
    // Row 2 holds left-image pixels. Only non-zero is required there, because the JPEG source is
    // lossy.
    EXPECT_NE(PixelAt(joined, 10, 2), 0u);
    for (int y = 0; y < 50; ++y) {
        // The right half starts at x = 64. The BMP source decodes exactly, so every pixel matches
        // its `Tag`.
        for (int x = 0; x < 60; ++x) ASSERT_EQ(PixelAt(joined, 64 + x, y), Tag(1, x, y));
        for (int x = 60; x < 64; ++x) ASSERT_EQ(PixelAt(joined, 64 + x, y), 0u);
    }
}

// Extraction names the files TMP00.JPG and TMP01.JPG whatever the stored names are, and writes the
// BMP right source under a .JPG name with its bytes unchanged.
TEST_F(DasTest, ExtractWritesTheSourcesOrTheFirstThumbnail) {
    const std::string out = test::TempDir();
    DasFile info;
    // It returns 3 for this complete container; damaged files below give 0.
    EXPECT_EQ(DasExtract(das, out, false, &info), 3);
    EXPECT_EQ(ReadFile(out + "/TMP00.JPG"), leftBytes);
    EXPECT_EQ(ReadFile(out + "/TMP01.JPG"), rightBytes);
    ASSERT_EQ(info.parts.size(), 4u);

    const std::string thumbs = test::TempDir() + "/";
    // A trailing slash on the folder is accepted. With the thumbnail flag set, only the left
    // thumbnail is written.
    EXPECT_EQ(DasExtract(das, thumbs, true), 3);
    EXPECT_EQ(FolderEntries(thumbs), std::vector<std::string>{"TMP00.JPG"});
    EXPECT_EQ(ReadFile(thumbs + "TMP00.JPG"), Slice(dasBytes, info.parts[kDasLeftThumbnail]));
}

TEST_F(DasTest, RestoreToPathsAndToFoldersWithStoredNamesAndTimes) {
    const std::string a = test::TempDir(), b = test::TempDir();
    // Paths mode writes to exactly the given paths. Folders mode, below, uses the names stored in
    // the header inside the given folders.
    ASSERT_TRUE(DasRestore(das, a + "/left.out", b + "/right.out", DasRestoreMode::Paths));
    EXPECT_EQ(ReadFile(a + "/left.out"), leftBytes);
    EXPECT_EQ(ReadFile(b + "/right.out"), rightBytes);

    ASSERT_TRUE(DasRestore(das, a, b + "/", DasRestoreMode::Folders));
    // The times before the contents: reading moves the access time.
    struct stat st {};
    ASSERT_EQ(stat((a + "/IMG_0001.JPG").c_str(), &st), 0);
    // The seconds and nanoseconds match what SetUp set, since both nanosecond values are multiples
    // of 100 ns.
    EXPECT_EQ(st.st_atim.tv_sec, 1000000000);
    EXPECT_EQ(st.st_atim.tv_nsec, 250000000);
    EXPECT_EQ(st.st_mtim.tv_sec, 1100000000);
    EXPECT_EQ(st.st_mtim.tv_nsec, 123456700);
    ASSERT_EQ(stat((b + "/IMG_0002.bmp").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, 1300000000);
    EXPECT_EQ(ReadFile(a + "/IMG_0001.JPG"), leftBytes);
    EXPECT_EQ(ReadFile(b + "/IMG_0002.bmp"), rightBytes);
}

TEST_F(DasTest, RestoreAsksBeforeReplacingAndCancelWritesNothing) {
    const std::string a = test::TempDir();
    WriteFile(a + "/IMG_0001.JPG", Bytes{'o', 'l', 'd'});
    std::vector<std::string> captions, texts;
    bool answer = false;
    // The callback gets the full path of the existing file as caption and the question as text.
    // Its return value decides whether that file is replaced.
    const DasAsk ask = [&](const std::string& caption, const std::string& text) {
        captions.push_back(caption);
        texts.push_back(text);
        return answer;
    };
    // A "no" makes the whole restore fail.
    EXPECT_FALSE(DasRestore(das, a, a, DasRestoreMode::Folders, ask));
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0], "Le fichier existe déjà. Voullez-vous le remplacer ?");
    EXPECT_EQ(captions[0], a + "/IMG_0001.JPG");
    // Cancel comes before anything is written: the right file did not appear either.
    EXPECT_EQ(ReadFile(a + "/IMG_0001.JPG"), (Bytes{'o', 'l', 'd'}));
    // Only the old file is in the folder, so the right file was not written before the question.
    EXPECT_EQ(FolderEntries(a), std::vector<std::string>{"IMG_0001.JPG"});

    // Nobody to ask: nothing is replaced.
    EXPECT_FALSE(DasRestore(das, a, a, DasRestoreMode::Folders));
    EXPECT_EQ(ReadFile(a + "/IMG_0001.JPG"), (Bytes{'o', 'l', 'd'}));

    answer = true;
    EXPECT_TRUE(DasRestore(das, a, a, DasRestoreMode::Folders, ask));
    EXPECT_EQ(ReadFile(a + "/IMG_0001.JPG"), leftBytes);
    // After a "yes", both stored names appear in the folder.
    EXPECT_EQ(FolderEntries(a), (std::vector<std::string>{"IMG_0001.JPG", "IMG_0002.bmp"}));
}

TEST_F(DasTest, AlignmentUpdateChangesOnlyThePositions) {
    // Only the 8 bytes at offsets 26 to 33 may change; the size stays the same.
    ASSERT_TRUE(DasWriteAlignment(das, -30, 7));
    Bytes after = ReadFile(das);
    ASSERT_EQ(after.size(), dasBytes.size());
    EXPECT_EQ(int32_t(LE32(after, 26)), -30);
    EXPECT_EQ(int32_t(LE32(after, 30)), 7);
    // Putting the old alignment bytes back must give the original file byte for byte, which shows
    // that nothing else was touched.
    std::memcpy(after.data() + 26, dasBytes.data() + 26, 8);
    EXPECT_EQ(after, dasBytes);
    DasFile info;
    ASSERT_TRUE(DasLoad(das, &info));
    EXPECT_EQ(info.alignX, -30);

    // A read-only file and a file that only starts like one stay as they are.
    ASSERT_EQ(chmod(das.c_str(), 0444), 0);
    EXPECT_FALSE(DasWriteAlignment(das, 1, 1));
    EXPECT_EQ(int32_t(LE32(ReadFile(das), 26)), -30);
    const std::string fake = dir + "/fake.das";
    // This file has the first two bytes of a signature followed by 'x' filler, 400 bytes in all.
    // It must be refused and left exactly as it was.
    Bytes text(400, 'x');
    text[0] = 'D';
    text[1] = 'A';
    WriteFile(fake, text);
    EXPECT_FALSE(DasWriteAlignment(fake, 1, 1));
    EXPECT_EQ(ReadFile(fake), text);
    EXPECT_FALSE(DasWriteAlignment(dir + "/missing.das", 1, 1));
}

TEST_F(DasTest, FailedWriteLeavesAnOldFileWhole) {
    // One write fails on a missing source, the next on a source that is not an image. The
    // container from SetUp must survive both.
    EXPECT_FALSE(DasWrite(das, leftPath, dir + "/missing.jpg", 0, 0));
    const std::string junk = dir + "/junk.jpg";
    WriteFile(junk, Bytes(100, 0x55));
    EXPECT_FALSE(DasWrite(das, junk, rightPath, 0, 0));
    EXPECT_EQ(ReadFile(das), dasBytes);
    // A name starting with a dot would be a temporary that was left behind.
    for (const std::string& name : FolderEntries(dir)) EXPECT_NE(name[0], '.') << name;  // no temporary left
}

TEST_F(DasTest, OlderContainerIsReadByItsJfifFilesAndRewritten) {
    // An "IO" file: the same header, JFIF files each after its length, with other bytes between.
    Bytes jfifLeft = leftBytes;  // JpegSave writes a JFIF segment first
    // Bytes 6 to 9 follow SOI, the APP0 marker and its length, which shows the part carries a JFIF
    // segment, the thing an "IO" reader looks for.
    ASSERT_EQ(Slice(jfifLeft, 6, 4), (Bytes{'J', 'F', 'I', 'F'}));
    // Header only, with an "IO" signature, so the chain below is written by hand.
    Bytes io = HandMade("IO", "a.jpg", "b.jpg", {}, false);
    // Each part is written as the gap bytes, then the 32-bit length, then the JPEG.
    const auto append = [&](const Bytes& part, const Bytes& gap) {
        io.insert(io.end(), gap.begin(), gap.end());
        uint8_t n[4];
        WriteLE32(n, uint32_t(part.size()));
        io.insert(io.end(), n, n + 4);
        io.insert(io.end(), part.begin(), part.end());
    };
    // Gaps of 0, 3, 6 and 9 bytes of 0xFF lie between the parts.
    for (int i = 0; i < 4; ++i) append(jfifLeft, Bytes(size_t(i) * 3, 0xFF));
    const std::string old = dir + "/old.ios";
    WriteFile(old, io);

    const std::optional<DasFile> parsed = DasParse(io.data(), io.size());
    ASSERT_TRUE(parsed);
    EXPECT_TRUE(parsed->older);
    ASSERT_EQ(parsed->parts.size(), 4u);
    // Every part is found whole despite the gaps.
    for (const DasPart& part : parsed->parts) EXPECT_EQ(Slice(io, part), jfifLeft);
    ASSERT_TRUE(DasLoad(old));

    // Writing a DAS from it takes its two source files, named after the old file.
    ASSERT_TRUE(DasWrite(das, old, "", 1, 2));
    const Bytes bytes = ReadFile(das);
    const std::optional<DasFile> rewritten = DasParse(bytes.data(), bytes.size());
    ASSERT_TRUE(rewritten && rewritten->parts.size() == 4);
    EXPECT_EQ(rewritten->left.name, "old.ios_L.JPG");
    EXPECT_EQ(rewritten->right.name, "old.ios_R.JPG");
    EXPECT_EQ(Slice(bytes, rewritten->parts[kDasRightSource]), jfifLeft);
}

// ----- damaged and hostile files -------------------------------------------------------------------

TEST(DasParse, DamagedFilesFailCleanly) {
    // A minimal 22-byte JPEG: SOI, a 16-byte JFIF APP0 segment, then EOI.
    const Bytes jpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0, 0xFF, 0xD9};
    const Bytes good = HandMade("DA", "l", "r", {jpeg, jpeg, jpeg, jpeg});
    ASSERT_EQ(DasParse(good.data(), good.size())->parts.size(), 4u);

    // No data, a buffer one byte short of a header, and a wrong first signature byte are all
    // rejected.
    EXPECT_FALSE(DasParse(nullptr, 0));
    EXPECT_FALSE(DasParse(good.data(), kDasHeaderBytes - 1));
    Bytes wrong = good;
    wrong[0] = 'X';
    EXPECT_FALSE(DasParse(wrong.data(), wrong.size()));

    // Cut anywhere in the chain: only the parts that fit whole are found.
    for (size_t size = kDasHeaderBytes; size < good.size(); ++size) {
        const std::optional<DasFile> cut = DasParse(good.data(), size);
        ASSERT_TRUE(cut);
        // Each part takes 4 + 22 = 26 bytes. For example, a size of header + 51 holds one whole
        // part.
        const size_t whole = (size - kDasHeaderBytes) / (4 + jpeg.size());
        ASSERT_EQ(cut->parts.size(), whole) << size;
    }

    // Lengths that overrun the file, including ones whose sum would wrap in 32 bits, and zero lengths.
    for (uint32_t length : {0xFFFFFFFFu, 0xFFFFFFF0u, uint32_t(good.size()), 0u}) {
        Bytes bad = good;
        // The second part's length field sits one whole part (26 bytes) after the header.
        const size_t second = kDasHeaderBytes + 4 + jpeg.size();
        WriteLE32(bad.data() + second, length);
        const std::optional<DasFile> parsed = DasParse(bad.data(), bad.size());
        ASSERT_TRUE(parsed);
        // Whatever the second length is, including zero or values whose sum wraps, only the first
        // part is kept.
        EXPECT_EQ(parsed->parts.size(), 1u) << length;
    }

    // At most four parts are taken, and fewer when asked.
    Bytes five = good;
    // A fifth part of length 1 is added, but no more than four are ever returned.
    five.insert(five.end(), {1, 0, 0, 0, 9});
    EXPECT_EQ(DasParse(five.data(), five.size())->parts.size(), 4u);
    // The third argument caps the number of parts returned.
    EXPECT_EQ(DasParse(five.data(), five.size(), 2)->parts.size(), 2u);

    // An "IO" file whose length before a JFIF file runs past the end ends the search.
    Bytes io = HandMade("IO", "l", "r", {}, false);
    // This length in front of the JFIF file claims more bytes than follow it. The search must stop
    // there and take no part.
    const Bytes bogus = {0x00, 0x00, 0x01, 0x00};
    io.insert(io.end(), bogus.begin(), bogus.end());
    io.insert(io.end(), jpeg.begin(), jpeg.end());
    EXPECT_TRUE(DasParse(io.data(), io.size())->parts.empty());
}

TEST(DasParse, DamagedFilesFailCleanlyThroughTheFileFunctions) {
    const std::string dir = test::TempDir();
    // SOI then EOI: whole as a part, but with no image to decode.
    const Bytes jpeg = {0xFF, 0xD8, 0xFF, 0xD9};
    const Bytes good = HandMade("DA", "l", "r", {jpeg, jpeg, jpeg, jpeg});
    const struct {
        const char* name;
        Bytes bytes;
    } files[] = {
        {"empty.das", {}},
        {"short.das", Slice(good, 0, 200)},
        {"three.das", Slice(good, 0, good.size() - 1)},
        {"huge.das", [&] {
             Bytes b = good;
             WriteLE32(b.data() + kDasHeaderBytes, 0xFFFFFFFFu);
             return b;
         }()},
        {"undecodable.das", good},  // four parts, but no image in them
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.name);
        const std::string path = dir + "/" + f.name;
        WriteFile(path, f.bytes);
        const std::string out = test::TempDir();
        EXPECT_FALSE(DasLoad(path));
        // The undecodable file has four whole parts, so only loading is required to fail for it.
        if (std::string(f.name) != "undecodable.das") {
            EXPECT_EQ(DasExtract(path, out, false), 0);
            EXPECT_FALSE(DasRestore(path, out + "/a", out + "/b", DasRestoreMode::Paths));
            // A failed extract or restore leaves the output folder empty.
            EXPECT_TRUE(FolderEntries(out).empty());
        }
    }
}

// A name comes back unchanged when it is plain, and empty otherwise. Either slash kind, control
// characters, "." or ".." and empty names are rejected, while ".." inside a longer name is
// allowed.
TEST(DasPlainName, OnlyPlainFileNamesAreKept) {
    const struct {
        std::string stored;
        bool kept;
    } cases[] = {
        {"IMG_0001.JPG", true},
        {"photo gauche été.jpg", true},
        {"..", false},
        {".", false},
        {"", false},
        {"../evil.jpg", false},
        {"../../etc/passwd", false},
        {"/abs/evil.jpg", false},
        {"sub/name.jpg", false},
        {"C:\\Windows\\win.ini", false},
        {"..\\up.jpg", false},
        {"bell\a.jpg", false},
        {"line\nbreak.jpg", false},
        {"..name.jpg", true},
    };
    for (const auto& c : cases) EXPECT_EQ(DasPlainName(c.stored), c.kept ? c.stored : "") << c.stored;
}

TEST(DasRestore, HostileStoredNamesStayInsideTheChosenFolder) {
    const std::string root = test::TempDir();
    const std::string folder = root + "/inside";
    fs::create_directory(folder);
    const HDIB image = MakeImage(4, 4, [](int x, int y) { return Tag(0, x, y); });
    ASSERT_TRUE(BmpSave(nullptr, root + "/src.bmp", image));
    const Bytes bmp = ReadFile(root + "/src.bmp");
    // The left source holds BMP bytes and the right JPEG bytes. In these cases the replacement
    // names end in .bmp and .jpg to match.
    const Bytes jpeg = {0xFF, 0xD8, 0xFF, 0xD9};

    const struct {
        std::string left, right;
        std::vector<std::string> expected;
    } cases[] = {
        {"../evil.jpg", "/abs/evil.jpg", {"restored_L.bmp", "restored_R.jpg"}},
        {"..", "a\\b.jpg", {"restored_L.bmp", "restored_R.jpg"}},
        {std::string(128, 'n'), "same", {std::string(128, 'n'), "same"}},  // 128 bytes, no terminating zero
        {"same", "same", {"restored_R.jpg", "same"}},  // two files may not land on one name
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.left);
        // The folder is rebuilt for each case, so the listing shows only this case's files.
        fs::remove_all(folder);
        fs::create_directory(folder);
        const std::string path = root + "/hostile.das";
        WriteFile(path, HandMade("DA", c.left, c.right, {jpeg, jpeg, bmp, jpeg}));
        ASSERT_TRUE(DasRestore(path, folder, folder, DasRestoreMode::Folders));
        EXPECT_EQ(FolderEntries(folder), c.expected);
        // The root must keep exactly its own three entries, so nothing was written outside the
        // folder.
        EXPECT_EQ(FolderEntries(root), (std::vector<std::string>{"hostile.das", "inside", "src.bmp"}));
    }
}

TEST(DasFileTime, ConvertsBothWays) {
    // 0 seconds Unix time is 11644473600 seconds after 1601, which times 10^7 ticks gives
    // 116444736000000000.
    EXPECT_EQ(DasFileTime(0, 0), 116444736000000000ull);
    EXPECT_EQ(DasFileTime(-11644473600, 0), 0u);  // 1601 itself reads as "unknown"
    EXPECT_EQ(DasFileTime(-11644473601, 0), 0u);
    int64_t s = 0, ns = 0;
    // A zero FILETIME means "unknown", so the conversion reports failure.
    EXPECT_FALSE(DasUnixTime(0, s, ns));
    ASSERT_TRUE(DasUnixTime(DasFileTime(1700000000, 987654321), s, ns));
    EXPECT_EQ(s, 1700000000);
    // Nanoseconds are kept only to 100 ns: 987654321 comes back as 987654300.
    EXPECT_EQ(ns, 987654300);
    ASSERT_TRUE(DasUnixTime(UINT64_MAX, s, ns));  // far ahead, but no overflow
    EXPECT_GT(s, 0);
}

// ----- the "3Dpic" JPEG ----------------------------------------------------------------------------

const Bytes kHead = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 0x4A, 0x46, 0x49, 0x46, 0x00, 0x01, 0x00, 0x01, 0x00,
                     0x96, 0x00, 0x96, 0x00, 0x00, 0xFF, 0xE5, 0x00, 0x08, 0x33, 0x44, 0x70, 0x69, 0x63, 0x00,
                     0xFF, 0xFE, 0x00, 0x0B, 0x63, 0x6F, 0x70, 0x79, 0x3D, 0x22, 0x4E, 0x4F, 0x22};

Bytes Segment(uint8_t marker, const Bytes& payload) {
    // The big-endian length counts its own two bytes. For example, a 40-byte payload gives length
    // bytes 0x00, 0x2A.
    Bytes s = {0xFF, marker, uint8_t((payload.size() + 2) >> 8), uint8_t(payload.size() + 2)};
    s.insert(s.end(), payload.begin(), payload.end());
    return s;
}

// The source with `segment` inserted after its first `skip` bytes.
Bytes Insert(const Bytes& source, size_t skip, const Bytes& segment) {
    // The first `skip` bytes, then the segment, then the rest. `skip` must not exceed the source
    // size.
    Bytes out(source.begin(), source.begin() + ptrdiff_t(skip));
    out.insert(out.end(), segment.begin(), segment.end());
    out.insert(out.end(), source.begin() + ptrdiff_t(skip), source.end());
    return out;
}

// Counts APP0 segments whose data starts with "JFIF" and a zero byte, the 5 bytes compared,
// walking only up to the first scan.
size_t CountJfif(const Bytes& file) {
    const JpegSegmentList list = JpegWalkSegments(file.data(), file.size(), JpegWalkStop::AtFirstScan);
    size_t n = 0;
    for (const JpegSegment& s : list.segments)
        if (s.marker == kJpegApp0 && s.dataLength >= 5 && std::memcmp(file.data() + s.dataOffset, "JFIF", 5) == 0) ++n;
    return n;
}

class Jpeg3DPicTest : public testing::Test {
protected:
    // A 48x24 gradient saved as a JPEG at quality 85 is the source for every 3Dpic test.
    void SetUp() override {
        dir = test::TempDir();
        image = Gradient(48, 24, 2);
        ASSERT_TRUE(JpegSave(nullptr, dir + "/src.jpg", image, JpegKind::Colour, 85, JpegSettings{}));
        source = ReadFile(dir + "/src.jpg");
    }
    std::string dir;
    HDIB image;
    Bytes source;
};

TEST_F(Jpeg3DPicTest, HeadIsFixedAndANormalSourceGrowsBy23Bytes) {
    EXPECT_EQ(Bytes(Jpeg3DPicHead(), Jpeg3DPicHead() + k3DPicHeadBytes), kHead);
    // The source's SOI and JFIF segment take bytes 0 to 19, so everything from byte 20 on is the
    // rest of the file.
    ASSERT_EQ(Slice(source, 2, 4), (Bytes{0xFF, 0xE0, 0x00, 0x10}));  // SOI and an 18-byte JFIF segment
    ASSERT_TRUE(Jpeg3DPicWrite(dir + "/out.stj", dir + "/src.jpg"));
    const Bytes out = ReadFile(dir + "/out.stj");
    // The 43-byte head replaces the 20 bytes of SOI and JFIF: 43 − 20 = 23.
    ASSERT_EQ(out.size(), source.size() + 23);
    EXPECT_EQ(Slice(out, 0, 43), kHead);
    // After the head, the source from byte 20 is copied unchanged.
    EXPECT_EQ(Slice(out, 43, out.size() - 43), Slice(source, 20, source.size() - 20));
    const HDIB decoded = JpegLoadMemory(out.data(), out.size(), nullptr);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(DibWidth(decoded), 48);
}

TEST_F(Jpeg3DPicTest, SourceSegmentsAreDroppedOrKeptWhole) {
    const Bytes app1 = Segment(kJpegApp1, Bytes(40, 'e'));
    Bytes longJfif = Segment(kJpegApp0, {'J', 'F', 'I', 'F', 0, 1, 2, 1, 0, 72, 0, 72, 2, 1});
    // Six bytes of thumbnail data go after the 14-byte JFIF fields, so the segment is 4 + 14 + 6 =
    // 24 bytes.
    longJfif.insert(longJfif.end(), 6, 0x80);  // a 2 x 1 thumbnail
    // The low length byte is corrected to 24 − 2 = 22. The high byte is already zero.
    longJfif[3] = uint8_t(longJfif.size() - 2);
    // SOI followed by the source from byte 20: a JPEG with its JFIF segment removed.
    const Bytes withoutJfif = Insert(Slice(source, 20, source.size() - 20), 0, {0xFF, 0xD8});
    const struct {
        const char* what;
        Bytes input;
        size_t growth;  // output size - input size
    } cases[] = {
        {"no JFIF at all: only SOI goes", withoutJfif, 41},
        {"APP1 before the JFIF segment", Insert(source, 2, app1), 23},
        {"JFIF after APP1, as some cameras write", Insert(withoutJfif, 2, Insert(app1, app1.size(), Slice(source, 2, 18))), 23},
        {"JFIF with a thumbnail", Insert(withoutJfif, 2, longJfif), 43 - 2 - longJfif.size()},
        {"fill bytes before a marker", Insert(source, 20, {0xFF, 0xFF}), 21},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes out = Jpeg3DPicBytes(c.input.data(), c.input.size());
        ASSERT_FALSE(out.empty());
        EXPECT_EQ(out.size(), c.input.size() + c.growth);
        EXPECT_EQ(Slice(out, 0, 43), kHead);
        // Exactly one JFIF segment remains, the head's own, whatever the source had.
        EXPECT_EQ(CountJfif(out), 1u);
        const JpegSegmentList list = JpegWalkSegments(out.data(), out.size(), JpegWalkStop::AtEndOfImage);
        // The walk must reach EOI, so no segment was cut in the middle.
        EXPECT_EQ(list.end, JpegWalkEnd::EndOfImage);
        EXPECT_TRUE(JpegLoadMemory(out.data(), out.size(), nullptr));
    }
}

// An anaglyph stored in RGB has an Adobe segment and no JFIF. Under the head's JFIF segment every
// reader would decode its components as YCbCr (a red pixel comes out green), so it is refused rather
// than written in false colours; the same pixels stored as YCbCr with an Adobe segment are fine.
TEST_F(Jpeg3DPicTest, RgbStoredSourceIsRefused) {
    JpegSettings rgb;
    rgb.noGhostRgb = true;
    // With `noGhostRgb` the encoder's first segment after SOI is Adobe APP14, as the next line
    // checks.
    const Bytes coded = JpegEncode(image, JpegKind::AnaglyphColour, 90, rgb);
    ASSERT_EQ(coded[3], kJpegApp14);
    // An empty result means refused. Writing through the file function must then create no file.
    EXPECT_TRUE(Jpeg3DPicBytes(coded.data(), coded.size()).empty());
    WriteFile(dir + "/rgb.jpg", coded);
    EXPECT_FALSE(Jpeg3DPicWrite(dir + "/rgb.stj", dir + "/rgb.jpg"));
    EXPECT_FALSE(fs::exists(dir + "/rgb.stj"));

    // Adobe segment with transform 1 (YCbCr) in front of the JFIF one.
    const Bytes adobeYcc = Segment(kJpegApp14, {'A', 'd', 'o', 'b', 'e', 0, 100, 0, 0, 0, 0, 1});
    const Bytes withAdobe = Insert(source, 2, adobeYcc);
    const Bytes out = Jpeg3DPicBytes(withAdobe.data(), withAdobe.size());
    ASSERT_EQ(out.size(), withAdobe.size() + 23);
    // The Adobe segment is kept and placed right after the 43-byte head.
    EXPECT_EQ(Slice(out, 43, adobeYcc.size()), adobeYcc);
}

TEST_F(Jpeg3DPicTest, DamagedSourcesWriteNothing) {
    const std::string target = dir + "/keep.stj";
    // The existing target must keep these four bytes through every failed write below.
    WriteFile(target, Bytes{'k', 'e', 'e', 'p'});
    const struct {
        const char* name;
        Bytes bytes;
    } sources[] = {
        {"empty.jpg", {}},
        {"soi_only.jpg", {0xFF, 0xD8}},
        {"cut_in_header.jpg", Slice(source, 0, 30)},
        {"not_a_jpeg.jpg", Bytes(100, 'x')},
        {"length_past_end.jpg", [&] {
             Bytes b = Slice(source, 0, 24);
             // Raising the high length byte makes the JFIF segment claim far more than the 24
             // bytes kept.
             b[4] = 0x7F;
             return b;
         }()},
    };
    for (const auto& s : sources) {
        SCOPED_TRACE(s.name);
        WriteFile(dir + "/" + s.name, s.bytes);
        EXPECT_TRUE(Jpeg3DPicBytes(s.bytes.data(), s.bytes.size()).empty());
        EXPECT_FALSE(Jpeg3DPicWrite(target, dir + "/" + s.name));
        EXPECT_EQ(ReadFile(target), (Bytes{'k', 'e', 'e', 'p'}));
    }
    // A missing source and a target in a folder that does not exist both fail.
    EXPECT_FALSE(Jpeg3DPicWrite(target, dir + "/missing.jpg"));
    EXPECT_FALSE(Jpeg3DPicWrite(dir + "/no/such/folder/x.stj", dir + "/src.jpg"));
}

// An independent reader: Pillow decodes the file and lists its APP segments in order.
TEST_F(Jpeg3DPicTest, PillowReadsTheFile) {
    // The test is skipped when /usr/bin/python3 cannot import PIL.
    if (std::system("/usr/bin/python3 -c 'import PIL' >/dev/null 2>&1") != 0) GTEST_SKIP() << "no Pillow";
    ASSERT_TRUE(Jpeg3DPicWrite(dir + "/out.stj", dir + "/src.jpg"));
    const std::string script = dir + "/check.py";
    std::ofstream(script) << "from PIL import Image\n"
                             "import sys\n"
                             "im = Image.open(sys.argv[1]); im.load()\n"
                             "print(im.format, im.size[0], im.size[1], im.mode)\n"
                             "for name, data in im.applist: print(name, data)\n"
                             "print(im.info.get('jfif_version'), im.info.get('dpi'))\n";
    const std::string out = dir + "/pillow.txt";
    // The script's output and errors go to one file, and the run must exit with 0.
    ASSERT_EQ(std::system(("/usr/bin/python3 " + script + " " + dir + "/out.stj > " + out + " 2>&1").c_str()), 0);
    std::ifstream lines(out);
    std::vector<std::string> got;
    for (std::string line; std::getline(lines, line);) got.push_back(line);
    // The expected lines are the format, size and mode, then each APP and COM segment in order,
    // then the JFIF version and density. These must match the head's fields.
    const std::vector<std::string> expected = {
        "JPEG 48 24 RGB",
        "APP0 b'JFIF\\x00\\x01\\x00\\x01\\x00\\x96\\x00\\x96\\x00\\x00'",
        "APP5 b'3Dpic\\x00'",
        "COM b'copy=\"NO\"'",
        "(1, 0) (150, 150)",
    };
    EXPECT_EQ(got, expected);
}

}  // namespace
}  // namespace orv
