// The file commands' trash, copy and move: nothing is unlinked, nothing replaced unasked, a copy keeps
// the bytes and the time.
#include "platform/file_operations.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "test_images.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

// XDG_DATA_HOME is pointed at a scratch folder so that MoveToTrash fills data/Trash/files and
// data/Trash/info there; at the end the old value is put back, and an unset variable (remembered
// as empty) is unset again.
TEST(FileOperations, DeleteGoesToTheTrashWhereTheFileCanBeRestored) {
    const std::string dir = test::TempDir();
    const std::string data = dir + "/data";
    fs::create_directories(dir + "/photos");
    // getenv returns null for an unset variable, so the pointer is checked before a string is
    // built from it.
    const std::string previous = std::getenv("XDG_DATA_HOME") ? std::getenv("XDG_DATA_HOME") : "";
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    test::WriteBytes(dir + "/photos/x_l.jpg", {1, 2, 3});
    ASSERT_TRUE(MoveToTrash(dir + "/photos/x_l.jpg"));
    EXPECT_FALSE(fs::exists(dir + "/photos/x_l.jpg"));
    EXPECT_EQ(test::ReadBytes(data + "/Trash/files/x_l.jpg"), (std::vector<uint8_t>{1, 2, 3}));
    const std::vector<uint8_t> info = test::ReadBytes(data + "/Trash/info/x_l.jpg.trashinfo");
    // The .trashinfo text must hold a Path= line with the original absolute path, the entry that
    // lets the file be put back.
    EXPECT_NE(std::string(info.begin(), info.end()).find("Path=" + dir + "/photos/x_l.jpg"), std::string::npos);
    // A second call fails because the source path no longer exists.
    EXPECT_FALSE(MoveToTrash(dir + "/photos/x_l.jpg"));  // gone already
    if (previous.empty()) unsetenv("XDG_DATA_HOME");
    else setenv("XDG_DATA_HOME", previous.c_str(), 1);
}

// The two flags of CopyIntoFolder, as these cases show: the third true moves (the source
// disappears only when that call reports Done), and the fourth true allows an existing target to
// be replaced.
TEST(FileOperations, CopyAndMoveNeverReplaceAFileUnasked) {
    const std::string dir = test::TempDir();
    fs::create_directories(dir + "/to");
    test::WriteBytes(dir + "/a.jpg", {1, 2, 3});
    test::WriteBytes(dir + "/to/a.jpg", {9});
    // The source is dated a day back, so a copy stamped with the current time would fail the time
    // check below.
    const auto old = fs::last_write_time(dir + "/a.jpg") - std::chrono::hours(24);
    fs::last_write_time(dir + "/a.jpg", old);

    // Without leave to replace, a copy and a move both report Exists, and neither the target's
    // single byte nor the source changes.
    EXPECT_EQ(CopyIntoFolder(dir + "/a.jpg", dir + "/to", false, false), FileCopyResult::Exists);
    EXPECT_EQ(CopyIntoFolder(dir + "/a.jpg", dir + "/to", true, false), FileCopyResult::Exists);
    EXPECT_EQ(test::ReadBytes(dir + "/to/a.jpg"), (std::vector<uint8_t>{9}));
    EXPECT_TRUE(fs::exists(dir + "/a.jpg"));

    // With leave to replace, the target gets the source's bytes and its back-dated time, and the
    // source stays because this is a copy.
    EXPECT_EQ(CopyIntoFolder(dir + "/a.jpg", dir + "/to", false, true), FileCopyResult::Done);
    EXPECT_EQ(test::ReadBytes(dir + "/to/a.jpg"), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(fs::last_write_time(dir + "/to/a.jpg"), old);
    EXPECT_TRUE(fs::exists(dir + "/a.jpg"));

    fs::create_directories(dir + "/moved");
    // A move into a folder with no file of that name reports Done, and the source path is gone
    // afterwards.
    EXPECT_EQ(CopyIntoFolder(dir + "/a.jpg", dir + "/moved", true, false), FileCopyResult::Done);
    EXPECT_FALSE(fs::exists(dir + "/a.jpg"));
    EXPECT_EQ(test::ReadBytes(dir + "/moved/a.jpg"), (std::vector<uint8_t>{1, 2, 3}));
    // Into its own folder, or from a file that is not there: nothing happens.
    EXPECT_EQ(CopyIntoFolder(dir + "/moved/a.jpg", dir + "/moved", false, true), FileCopyResult::Failed);
    // A missing source fails too, and the moved file is still read back unchanged.
    EXPECT_EQ(CopyIntoFolder(dir + "/none.jpg", dir + "/to", false, true), FileCopyResult::Failed);
    EXPECT_EQ(test::ReadBytes(dir + "/moved/a.jpg"), (std::vector<uint8_t>{1, 2, 3}));
}

}  // namespace
}  // namespace orv
