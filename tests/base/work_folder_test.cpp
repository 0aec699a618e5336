#include "base/work_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <thread>
#include <vector>

#include "platform/settings_store.h"
#include "platform/temp_folder.h"
#include "test_images.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

class WorkFolders : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = test::TempDir();
        const char* old = std::getenv("TMPDIR");
        oldTmp_ = old ? old : "";
        setenv("TMPDIR", root_.c_str(), 1);
        SetSettingsFile(root_ + "/orvelle.conf");
    }
    void TearDown() override {
        SetSettingsFile("");
        if (oldTmp_.empty()) unsetenv("TMPDIR");
        else setenv("TMPDIR", oldTmp_.c_str(), 1);
    }
    std::string root_, oldTmp_;
};

// Runs started at once each get a folder of their own, for this user only, gone with everything in it
// when the run ends; a batch worker's folder lies inside its run's.
TEST_F(WorkFolders, EachRunHasItsOwnAndLeavesNothing) {
    std::vector<std::optional<WorkFolder>> folders(8);
    std::vector<std::thread> starts;
    for (auto& f : folders) starts.emplace_back([&f] { f = WorkFolder::Create(); });
    for (auto& t : starts) t.join();
    std::set<std::string> paths;
    for (const auto& f : folders) {
        ASSERT_TRUE(f);
        EXPECT_EQ(fs::path(f->Path()).parent_path(), fs::path(root_));
        struct stat st {};
        ASSERT_EQ(lstat(f->Path().c_str(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        EXPECT_EQ(st.st_uid, geteuid());
        paths.insert(f->Path());
    }
    EXPECT_EQ(paths.size(), folders.size());

    const std::string run = folders[0]->Path();
    std::optional<WorkFolder> worker = WorkFolder::CreateIn(run);
    ASSERT_TRUE(worker);
    EXPECT_EQ(fs::path(worker->Path()).parent_path(), fs::path(run));
    std::ofstream(worker->Path() + "/TMPL.JPG") << "x";
    fs::create_symlink(root_, worker->Path() + "/outside");  // removal must not follow it
    std::ofstream(root_ + "/keep") << "y";
    folders.clear();
    EXPECT_FALSE(fs::exists(run));
    EXPECT_TRUE(fs::exists(root_ + "/keep"));
    worker.reset();
    for (const auto& entry : fs::directory_iterator(root_))
        EXPECT_NE(entry.path().filename().string().rfind("orvelle-", 0), 0u) << entry.path();
}

// The desktop's rotating folders: programs that start at once take the next digits in turn.
TEST_F(WorkFolders, TheRotationGivesProgramsStartedAtOnceDifferentFolders) {
    RegWriteString("TmpFolderNum", "5");
    std::vector<std::string> made(6);
    std::vector<std::thread> starts;
    for (auto& m : made) starts.emplace_back([&m] { m = MakeTempFolder().value_or(""); });
    for (auto& t : starts) t.join();
    EXPECT_EQ(std::set<std::string>(made.begin(), made.end()).size(), made.size());
    EXPECT_EQ(RegReadString("TmpFolderNum"), "5");  // six steps from 5 come back to 5
}

}  // namespace
}  // namespace orv
