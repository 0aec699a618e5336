/*
 * Tests the alignment value file in several ways: saving writes one exact text, that text reads
 * back field for field, and the parser is lenient in some places and strict in others. It also
 * covers the older comma-separated "Easy Adjustment" list, the messages for files that cannot be
 * read, and reading and writing under a French locale. Most tests share the Sample values and
 * their exact text, kSampleFile. Fields flattens a set of values into a list, so a failed
 * comparison shows which field differs.
 */
#include "align/alignment_file.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "french_locale.h"
#include "test_images.h"

namespace orv {
namespace {

// Every field as a list, spelled out here rather than through the reader's own tables.
std::vector<int> Fields(const AlignmentValues& v) {
    // The six per-side fields in one fixed order, taken for the left side and then for the right.
    const auto side = [](const SideAlignment& s) {
        return std::vector<int>{s.rotation, s.size, s.perspectiveV, s.perspectiveH, s.barrel, s.perspectiveShift};
    };
    std::vector<int> f = side(v.left);
    const std::vector<int> right = side(v.right);
    f.insert(f.end(), right.begin(), right.end());
    // After the twelve side fields come the five shared ones, seventeen in all.
    f.insert(f.end(), {v.focalLength, v.canvasGrowth, v.reversePerspective, v.offsetX, v.offsetY});
    return f;
}

// A value in every field, each different from the others and from the defaults.
AlignmentValues Sample() {
    AlignmentValues v;
    v.left = {-12, 5, 7, 9, 13, 11};
    v.right = {34, -6, -8, -10, -14, -12};
    v.focalLength = 50;
    v.canvasGrowth = 4;
    v.reversePerspective = true;
    v.offsetX = 25;
    v.offsetY = 3;
    return v;
}

// The exact bytes SaveAlignmentValues writes for Sample: the section, the marker key, then the
// keys in this order with CRLF ends. Position_H holds offsetX negated (-25 for 25), N_Position_V
// holds offsetY as it is, and CanvasHeight holds canvasGrowth.
constexpr const char* kSampleFile =
    "[Data]\r\nAlignmentValueFile=1\r\nRotation_L=-12\r\nRotation_R=34\r\nSize1000_L=5\r\nSize1000_R=-6\r\n"
    "Position_H=-25\r\nN_Position_V=3\r\nPerspectiveV_L=7\r\nPerspectiveV_R=-8\r\nPerspectiveH_L=9\r\n"
    "PerspectiveH_R=-10\r\nFocalLength=50\r\nPersShift_L=11\r\nPersShift_R=-12\r\nCanvasHeight=4\r\n"
    "ReversePerspective=1\r\nBarrel_L=13\r\nBarrel_R=-14\r\n";

std::string FileText(const std::string& path) {
    const std::vector<uint8_t> bytes = test::ReadBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

// Takes the text first and supplies defaults: empty current values, with "*" fields skipped.
std::optional<AlignmentValues> Parse(const std::string& text, std::string* error = nullptr,
                                     const AlignmentValues& current = {}, bool skipStarFields = true) {
    return ParseAlignmentValues(text, current, error, skipStarFields);
}

TEST(AlignmentFile, WritesItsKeysInOrderWithCrlf) {
    const std::string path = test::TempDir() + "/sample.alv";
    ASSERT_TRUE(SaveAlignmentValues(path, Sample()));
    // The whole text is compared, so key order, signs and line ends all count.
    EXPECT_EQ(FileText(path), kSampleFile);
}

TEST(AlignmentFile, EveryFieldReadsBack) {
    const std::string path = test::TempDir() + "/sample.alv";
    ASSERT_TRUE(SaveAlignmentValues(path, Sample()));
    std::string error;
    const std::optional<AlignmentValues> read = LoadAlignmentValues(path, AlignmentValues(), &error);
    ASSERT_TRUE(read) << error;
    EXPECT_EQ(Fields(*read), Fields(Sample()));
    EXPECT_TRUE(*read == Sample());
}

// Keys in any case, spaces around '=' and values, LF line ends, comments and other sections; values
// beyond their ranges are brought to the nearest end, and keys left out read as 0.
TEST(AlignmentFile, HandEditedFilesAreRead) {
    // The Rotation_L under [Other] is ignored and "[ data ]" still names the Data section. The
    // values are brought into range: -5000 becomes -900, 1000 becomes 300, 101 becomes 100 and -3
    // becomes the default 0, while 7 reads as true.
    const std::optional<AlignmentValues> v =
        Parse("; by hand\n[Other]\nRotation_L=1\n\n[ data ]\n  alignmentvaluefile = 1 \nROTATION_L =  +15\n"
              "Rotation_R=-5000\nFocalLength=1000\nCanvasHeight=-3\nReversePerspective=7\nPersShift_R=101\n");
    ASSERT_TRUE(v);
    AlignmentValues expected;
    expected.left.rotation = 15;
    expected.right.rotation = -900;
    expected.right.perspectiveShift = 100;
    expected.focalLength = 300;
    expected.reversePerspective = true;
    EXPECT_EQ(Fields(*v), Fields(expected));
    // A focal length left out reads as 0, which is then the least one.
    EXPECT_EQ(Parse("[Data]\nAlignmentValueFile=1\n").value().focalLength, 8);
}

// The older list: "*" keeps the value the caller has, or reads as 0 for a batch, and still takes its
// place; fields past the list's end are taken alike. The separate keys are then not looked at.
TEST(AlignmentFile, OlderListSkipsStarredFields) {
    AlignmentValues current = Sample();
    // Rotation_R is "*", so it keeps 34 from current, and Size1000_L reads 0. The fields after the
    // third keep current's values. Rotation_L=999 and the unreadable Barrel_L are passed over
    // because the list is present, even with no AlignmentValueFile key.
    const std::string text = "[Data]\r\nEasy Adjustment=5,*,0\r\nRotation_L=999\r\nBarrel_L=abc\r\n";
    std::string error;
    std::optional<AlignmentValues> v = Parse(text, &error, current);
    ASSERT_TRUE(v) << error;
    AlignmentValues expected = current;
    expected.left.rotation = 5;
    expected.left.size = 0;
    EXPECT_EQ(Fields(*v), Fields(expected));

    // Without skipping, "*" and every field past the list's end read as 0, so the result is the
    // defaults except for the rotation.
    v = Parse(text, &error, current, false);
    ASSERT_TRUE(v) << error;
    expected = AlignmentValues();
    expected.left.rotation = 5;
    expected.focalLength = 8;  // read as 0
    EXPECT_EQ(Fields(*v), Fields(expected));

    // The list follows the file's key order; its fifth field is the Position_H value -25, which
    // reads back as offsetX 25.
    v = Parse("[Data]\nEasy Adjustment = -12, 34,5,-6,-25,3,7,-8,9,-10,50,11,-12,4,1,13,-14\n", &error);
    ASSERT_TRUE(v) << error;
    EXPECT_EQ(Fields(*v), Fields(Sample()));
}

TEST(AlignmentFile, OlderListWithNoDataLeavesTheSeparateKeys) {
    // "NoData" leaves the separate keys in force, and those are then read only under
    // AlignmentValueFile=1, as the second parse shows.
    std::optional<AlignmentValues> v = Parse("[Data]\nEasy Adjustment=NoData\nAlignmentValueFile=1\nBarrel_R=40\n");
    ASSERT_TRUE(v);
    EXPECT_EQ(v->right.barrel, 40);
    EXPECT_FALSE(Parse("[Data]\nEasy Adjustment=NoData\nBarrel_R=40\n"));
}

TEST(AlignmentFile, RefusesWhatIsNotAnAlignmentFile) {
    struct Case {
        std::string text;
        std::string reason;  // part of it
    };
    // Each reason is a part of the expected message; the Easy Adjustment messages number fields
    // from 1 and name the key. The string with a NUL is built with an explicit length so the NUL
    // stays inside it, and 70000 spaces pass the 64 KB limit.
    const Case cases[] = {
        {"", "not an alignment value file"},
        {"[Data]\nRotation_L=5\n", "not an alignment value file"},
        {"[Data]\nAlignmentValueFile=0\nRotation_L=5\n", "not an alignment value file"},
        {"[Other]\nAlignmentValueFile=1\n", "not an alignment value file"},
        {"[Data]\nAlignmentValueFile=1\nRotation_L=12a\n", "Rotation_L: '12a' is not a whole number"},
        {"[Data]\nAlignmentValueFile=1\nPosition_H=99999999999\n", "Position_H: '99999999999' is beyond"},
        {"[Data]\nAlignmentValueFile=1\nN_Position_V=\n", "N_Position_V: no value"},
        {"[Data]\nAlignmentValueFile=1\nFocalLength=3.5\n", "FocalLength"},
        {"[Data]\nAlignmentValueFile=1\nBarrel_L=-\n", "Barrel_L"},
        {"[Data]\nAlignmentValueFile=yes\n", "AlignmentValueFile"},
        {"[Data]\nEasy Adjustment=1,2,12a\n", "field 3 (Size1000_L)"},
        {"[Data]\nEasy Adjustment=1,,3\n", "field 2 (Rotation_R)"},
        {"[Data]\nEasy Adjustment=\n", "field 1 (Rotation_L)"},
        {std::string("[Data]\nAlignmentValueFile=1\n\0\n", 29), "binary data"},
        {"[Data]\nAlignmentValueFile=1\n" + std::string(70000, ' '), "larger than 64 KB"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(Parse(c.text, &error)) << c.reason;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
}

TEST(AlignmentFile, SaysWhyAFileCannotBeRead) {
    const std::string dir = test::TempDir();
    std::string error;
    // A missing file and a folder each get their own exact message.
    EXPECT_FALSE(LoadAlignmentValues(dir + "/missing.alv", AlignmentValues(), &error));
    EXPECT_EQ(error, "no such file");
    EXPECT_FALSE(LoadAlignmentValues(dir, AlignmentValues(), &error));
    EXPECT_EQ(error, "it is a folder");
}

TEST(AlignmentFile, TheSameUnderAFrenchLocale) {
    const std::string dir = test::TempDir();
    // The file is written before the locale is switched, so only the reading and the saving below
    // run under it.
    test::WriteBytes(dir + "/written.alv", std::vector<uint8_t>(kSampleFile, kSampleFile + std::strlen(kSampleFile)));
    test::FrenchLocale french(LC_ALL);
    // Skips rather than fails where the system cannot build a French locale.
    if (!french.active()) GTEST_SKIP() << "no French locale can be built here";
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%.1f", 1.5);
    ASSERT_STREQ(buffer, "1,5");  // the locale is really in force
    std::string error;
    const std::optional<AlignmentValues> read = LoadAlignmentValues(dir + "/written.alv", AlignmentValues(), &error);
    ASSERT_TRUE(read) << error;
    EXPECT_EQ(Fields(*read), Fields(Sample()));
    // Saving under the locale must give the same bytes as kSampleFile.
    ASSERT_TRUE(SaveAlignmentValues(dir + "/french.alv", Sample()));
    EXPECT_EQ(FileText(dir + "/french.alv"), kSampleFile);
}

}  // namespace
}  // namespace orv
