/*
 * Checks the settings store, which keeps named text values and binary blocks in one file chosen
 * with SetSettingsFile. The fixture points the store at a file under a temporary directory before
 * each test and sets an empty path after it, so no test sees another's values. The cases cover
 * case-insensitive names, a 255-byte read limit, integer parsing, binary blocks, the file's
 * permissions and tolerance of damaged lines, concurrent writers, and a path that cannot be
 * written.
 */
#include "platform/settings_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <thread>
#include <vector>

#include "test_images.h"

namespace orv {
namespace {

class SettingsStore : public ::testing::Test {
protected:
    // Each test gets its own settings file under a temporary directory, inside a conf subfolder.
    void SetUp() override {
        path_ = test::TempDir() + "/conf/orvelle.conf";
        SetSettingsFile(path_);
    }
    void TearDown() override { SetSettingsFile(""); }
    std::string path_;
};

TEST_F(SettingsStore, TextValuesRoundTripByNameWithoutRegardToCase) {
    // A name never written reads as the empty string, the same as a value written as empty.
    EXPECT_EQ(RegReadString("nQuality"), "");
    ASSERT_TRUE(RegWriteString("nQuality", "85"));
    // The value carries a tab, newline and backslash, the characters the file's line format uses
    // (name, tab, type letter, tab, value, as the damaged-lines case writes by hand), so they must
    // come back intact.
    ASSERT_TRUE(RegWriteString("SaveFolder", "/home/a b\\c\td\nend é"));
    EXPECT_EQ(RegReadString("NQUALITY"), "85");
    EXPECT_EQ(RegReadString("savefolder"), "/home/a b\\c\td\nend é");
    // A write under a differently cased name replaces the existing entry instead of adding a
    // second one.
    ASSERT_TRUE(RegWriteString("nquality", "90"));
    EXPECT_EQ(RegReadString("nQuality"), "90");
    ASSERT_TRUE(RegWriteString("nQuality", ""));
    EXPECT_EQ(RegReadString("nQuality"), "");
}

// Both writes succeed, but only a value of at most 255 bytes reads back; 256 bytes read as absent.
TEST_F(SettingsStore, ReadsAreLimitedTo255Bytes) {
    ASSERT_TRUE(RegWriteString("Lopen", std::string(255, 'a')));
    EXPECT_EQ(RegReadString("Lopen").size(), 255u);
    ASSERT_TRUE(RegWriteString("Lopen", std::string(256, 'a')));
    EXPECT_EQ(RegReadString("Lopen"), "");  // does not fit: read as absent
}

// The default is returned only for a missing name; a present value is parsed from its leading
// number: "abc" gives 0, "-7x" gives -7, and a value past 32 bits is held at INT32_MAX.
TEST_F(SettingsStore, NumbersReadAsTheProgramReadsThem) {
    EXPECT_EQ(RegReadInt("nWaku", 5), 5);
    RegWriteString("nWaku", "12");
    EXPECT_EQ(RegReadInt("nWaku", 5), 12);
    RegWriteString("nWaku", "abc");
    EXPECT_EQ(RegReadInt("nWaku", 5), 0);
    RegWriteString("nWaku", "-7x");
    EXPECT_EQ(RegReadInt("nWaku", 5), -7);
    RegWriteString("nWaku", "99999999999999");
    EXPECT_EQ(RegReadInt("nWaku", 5), INT32_MAX);
}

// The byte pattern i × 7, with a newline and a tab set at 5 and 6, checks that bytes equal to line
// separators survive in a block.
TEST_F(SettingsStore, BinaryBlocksKeepTheirSixtyBytes) {
    EXPECT_FALSE(RegReadBlock("LOGFONT"));
    SettingsBlock block{};
    for (size_t i = 0; i < block.size(); ++i) block[i] = uint8_t(i * 7);
    block[5] = '\n';
    block[6] = '\t';
    ASSERT_TRUE(RegWriteBlock("LOGFONT", block));
    EXPECT_EQ(RegReadBlock("logfont"), block);
    // A name stored as a block does not read back through the text reader.
    EXPECT_EQ(RegReadString("LOGFONT"), "");  // a binary value is not text
}

// The file is created with mode 0600, owner read and write only; then a line without tabs, a b
// entry with the payload zz, an empty line, a # line and a valid s entry are appended by hand.
TEST_F(SettingsStore, FileIsPrivateAndSurvivesDamagedLines) {
    RegWriteString("nAnatype", "2");
    struct stat st {};
    ASSERT_EQ(stat(path_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    {
        std::ofstream out(path_, std::ios::app);
        out << "garbage line\nnAnactype\tb\tzz\n\n#comment\nnAniint\ts\t25\n";
    }
    EXPECT_EQ(RegReadString("nAnatype"), "2");
    EXPECT_EQ(RegReadString("nAniint"), "25");
    // A b entry whose payload is not a valid block reads as absent.
    EXPECT_FALSE(RegReadBlock("nAnactype"));
    // Rewriting the damaged name gives it a text value, and the hand-written s entry that follows
    // it is kept.
    RegWriteString("nAnactype", "4");
    EXPECT_EQ(RegReadString("nAnactype"), "4");
    EXPECT_EQ(RegReadString("nAniint"), "25");
}

// Four threads each write ten distinct names at once; all forty must be found afterwards, so no
// writer may lose another's entry.
TEST_F(SettingsStore, ConcurrentWritersKeepEveryValue) {
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t)
        writers.emplace_back([t] {
            for (int i = 0; i < 10; ++i) RegWriteString("v" + std::to_string(t) + "_" + std::to_string(i), "x");
        });
    for (auto& w : writers) w.join();
    for (int t = 0; t < 4; ++t)
        for (int i = 0; i < 10; ++i) EXPECT_EQ(RegReadString("v" + std::to_string(t) + "_" + std::to_string(i)), "x");
}

TEST_F(SettingsStore, UnwritableFileKeepsOldValues) {
    RegWriteString("nQuality", "80");
    // No folder can be created under /proc, so the write fails and nothing is read there;
    // switching back shows the first file still holds 80.
    SetSettingsFile("/proc/orvelle/none.conf");
    EXPECT_FALSE(RegWriteString("nQuality", "90"));
    EXPECT_EQ(RegReadString("nQuality"), "");
    SetSettingsFile(path_);
    EXPECT_EQ(RegReadString("nQuality"), "80");
}

}  // namespace
}  // namespace orv
