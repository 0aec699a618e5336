/*
 * Checks the temporary-folder helpers: NextTmpDigit turns the stored slot number into the next
 * one, and MakeTempFolder creates a per-user folder named orvelle-<euid> under TMPDIR holding
 * orv_tmpN slots, saving N under TmpFolderNum in the settings store. The fixture redirects both
 * TMPDIR and the settings file into one temporary root and restores TMPDIR afterwards. The cases
 * cover the rotation of slots, 0700 permissions, removal of a folder with a file in it, and
 * refusal when a symbolic link holds the slot.
 */
#include "platform/temp_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "platform/settings_store.h"
#include "test_images.h"

namespace orv {
namespace {

TEST(NextTmpDigit, RotatesFromOneToFiveThenZero) {
    // The stored text is read as a number, with non-numeric text as 0, so "" and "abc" behave like
    // "0" and give 1, and "4" gives 5; 5, 9, -3 and -1, everything outside 0..4, give 0.
    const std::pair<const char*, int> cases[] = {
        {"", 1}, {"abc", 1}, {"0", 1}, {"4", 5}, {"5", 0}, {"9", 0}, {"-3", 0}, {"-1", 0},
    };
    for (const auto& [stored, next] : cases) EXPECT_EQ(NextTmpDigit(stored), next) << stored;
}

class TempFolder : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = test::TempDir();
        SetSettingsFile(root_ + "/orvelle.conf");
        // An unset TMPDIR is remembered as empty, so TearDown unsets it again instead of setting
        // an empty path.
        const char* old = std::getenv("TMPDIR");
        oldTmp_ = old ? old : "";
        setenv("TMPDIR", root_.c_str(), 1);
    }
    void TearDown() override {
        SetSettingsFile("");
        if (oldTmp_.empty()) unsetenv("TMPDIR");
        else setenv("TMPDIR", oldTmp_.c_str(), 1);
    }
    std::string root_, oldTmp_;
};

TEST_F(TempFolder, PrivateFolderRotatingOverRuns) {
    // A stored 4 makes the first slot orv_tmp5 and writes 5 back; the next two calls wrap to 0 and
    // then 1.
    RegWriteString("TmpFolderNum", "4");
    const auto first = MakeTempFolder();
    ASSERT_TRUE(first);
    // The parent is named after the effective user id, so users sharing one TMPDIR get separate
    // folders.
    const std::string mine = root_ + "/orvelle-" + std::to_string(geteuid());
    EXPECT_EQ(*first, mine + "/orv_tmp5/");
    struct stat st {};
    ASSERT_EQ(stat(first->c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(stat(mine.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(RegReadString("TmpFolderNum"), "5");
    EXPECT_EQ(*MakeTempFolder(), mine + "/orv_tmp0/");
    EXPECT_EQ(*MakeTempFolder(), mine + "/orv_tmp1/");

    // A file is left inside so that removal has to take contents with it; afterwards stat on the
    // folder fails.
    std::ofstream(*first + "TMP.URL") << "x";
    RemoveTempFolder(*first);
    EXPECT_NE(stat(first->c_str(), &st), 0);
}

// A stored 0 makes orv_tmp1 the next slot, and a symbolic link to the root is planted there first;
// MakeTempFolder must return nothing rather than use the place the link points to.
TEST_F(TempFolder, RefusesALinkPlantedInItsPlace) {
    const std::string mine = root_ + "/orvelle-" + std::to_string(geteuid());
    ASSERT_EQ(mkdir(mine.c_str(), 0700), 0);
    ASSERT_EQ(symlink(root_.c_str(), (mine + "/orv_tmp1").c_str()), 0);
    RegWriteString("TmpFolderNum", "0");
    EXPECT_FALSE(MakeTempFolder());
}

}  // namespace
}  // namespace orv
