// The recent-file list: what adding does, how the settings keep it, its menu texts.
#include "app/recent_files.h"

#include <gtest/gtest.h>

#include "platform/settings_store.h"

namespace orv {
namespace {

TEST(RecentFiles, KeepsFiveNewestFirstAndAnEntryOpenedAgainKeepsItsPlace) {
    RecentList list;
    for (int i = 1; i <= 6; ++i) AddRecent(list, {"/p/" + std::to_string(i) + "_l.jpg", "/p/" + std::to_string(i) + "_r.jpg", 10});
    EXPECT_EQ(list[0].left, "/p/6_l.jpg");
    EXPECT_EQ(list[4].left, "/p/2_l.jpg");  // 1 was dropped
    AddRecent(list, {"/p/4_l.jpg", "/p/4_r.jpg", 3});
    EXPECT_EQ(list[2], (RecentEntry{"/p/4_l.jpg", "/p/4_r.jpg", 3}));
    EXPECT_EQ(list[0].left, "/p/6_l.jpg");
    // The same left file alone is another entry.
    AddRecent(list, {"/p/4_l.jpg", "", 25});
    EXPECT_EQ(list[0], (RecentEntry{"/p/4_l.jpg", "", 25}));
    EXPECT_EQ(RecentLabel(list[0]), "/p/4_l.jpg");
    EXPECT_EQ(RecentLabel(list[3]), "/p/4_l.jpg/4_r.jpg");
}

TEST(RecentFiles, TheSettingsKeepTenPathsAndTheTypesInOneValue) {
    RecentList list;
    list[0] = {"/a/x_l.jpg", "/a/x_r.jpg", 10};
    list[1] = {"/a/y.mpo", "", 25};
    WriteRecentList(list);
    EXPECT_EQ(RegReadString("FileHistory0"), "/a/x_l.jpg");
    EXPECT_EQ(RegReadString("FileHistory1"), "/a/x_r.jpg");
    EXPECT_EQ(RegReadString("FileHistory2"), "/a/y.mpo");
    EXPECT_EQ(RegReadString("FileTypeHistory"), "10,25,0,0,0,");
    EXPECT_EQ(ReadRecentList(), list);
    // Cleared: ten empty paths and five zeros.
    WriteRecentList(RecentList());
    EXPECT_EQ(RegReadString("FileHistory0"), "");
    EXPECT_EQ(RegReadString("FileTypeHistory"), "0,0,0,0,0,");
}

}  // namespace
}  // namespace orv
