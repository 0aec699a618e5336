// Which files a multi-conversion run takes, how separate left and right files pair up, and how two
// processes divide a run.
#include "batch/batch_inputs.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "batch/recipe.h"
#include "test_images.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

void Touch(const std::string& path, size_t bytes = 1) { test::WriteBytes(path, std::vector<uint8_t>(bytes, 'x')); }

TEST(BatchInputs, ExtensionsARunReads) {
    for (const char* name : {"a.jps", "A.DAS", "b.bmi", "c.Jpg", "d.jpeg", "e.stj", "f.bmp", "g.tif", "h.TIFF",
                             "i.gif", "j.png", "k.mpo", "two.dots.jpg"})
        EXPECT_TRUE(BatchInputName(name)) << name;
    for (const char* name : {"a.txt", "jpg", "a.jpg.bak", "a.tga", "a.", "folder.jpg/b", ""})
        EXPECT_FALSE(BatchInputName(name)) << name;
}

// All files of a folder: the non-empty ones of a kind a run reads, sorted without case, whatever
// order the system lists them in.
TEST(BatchInputs, AllFilesOfAFolder) {
    const std::string dir = test::TempDir();
    for (const char* name : {"b.JPG", "a.jpeg", "C.png", "notes.txt", "noext"}) Touch(dir + "/" + name);
    Touch(dir + "/empty.jpg", 0);
    fs::create_directory(dir + "/sub.jpg");
    Touch(dir + "/" + std::string(124, 'n') + ".jpg");  // 128 bytes: longer than an input slot
    Touch(dir + "/" + std::string(123, 'm') + ".jpg");
    EXPECT_EQ(FolderInputs(dir), (Names{"a.jpeg", "b.JPG", "C.png", std::string(123, 'm') + ".jpg"}));
    EXPECT_TRUE(FolderInputs(dir + "/missing").empty());
}

TEST(BatchInputs, AtMost5000FilesTheFirstInSortedOrder) {
    const std::string dir = test::TempDir();
    for (int i = 0; i < 5002; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/p%05d.jpg", 5001 - i);
        Touch(dir + name);
    }
    const Names names = FolderInputs(dir);
    ASSERT_EQ(names.size(), 5000u);
    EXPECT_EQ(names.front(), "p00000.jpg");
    EXPECT_EQ(names.back(), "p04999.jpg");
}

// Chosen files: only the name counts, taken in the folder; folders, other kinds and missing files
// are dropped, the order is kept (an empty file is the run's to report).
TEST(BatchInputs, ChosenFilesInTheFolder) {
    const std::string dir = test::TempDir();
    Touch(dir + "/b.JPG");
    Touch(dir + "/a.jpg");
    Touch(dir + "/notes.txt");
    Touch(dir + "/empty.jpg", 0);
    fs::create_directory(dir + "/sub.jpg");
    EXPECT_EQ(SelectedInputs(dir, {"elsewhere/b.JPG", "sub.jpg", "notes.txt", "missing.jpg", "a.jpg", "empty.jpg"}),
              (Names{"b.JPG", "a.jpg", "empty.jpg"}));
}

TEST(BatchInputs, WithoutARightFolderFilesPairTwoByTwo) {
    const std::vector<InputPair> pairs = PairTwoByTwo({"d.jpg", "B.jpg", "a.jpg", "c.jpg", "e.jpg"});
    EXPECT_EQ(pairs, (std::vector<InputPair>{{"a.jpg", "B.jpg"}, {"c.jpg", "d.jpg"}, {"e.jpg", ""}}));
    EXPECT_TRUE(PairTwoByTwo({}).empty());
}

TEST(BatchInputs, WithARightFolderEachLeftFileFindsItsPartner) {
    const struct {
        const char* what;
        Names left, right;
        PairBy by;
        Names partners;  // the right file of each left one, in sorted order
    } cases[] = {
        {"same name", {"a.jpg", "b.jpg"}, {"b.jpg", "a.jpg", "c.jpg"}, PairBy::Name, {"a.jpg", "b.jpg"}},
        {"same name before position", {"a.jpg", "b.jpg"}, {"b.jpg", "a.jpg"}, PairBy::Position, {"a.jpg", "b.jpg"}},
        {"same name without case", {"IMG.JPG"}, {"a.jpg", "img.jpg"}, PairBy::Position, {"img.jpg"}},
        {"side letter", {"img1l.jpg", "IMG0001L.JPG"}, {"img1r.jpg", "IMG0001R.JPG"}, PairBy::Name,
         {"IMG0001R.JPG", "img1r.jpg"}},
        {"side letter, any extension", {"x_L.jpeg"}, {"a.jpg", "x_R.jpeg"}, PairBy::Position, {"x_R.jpeg"}},
        {"side letter before position", {"a1l.jpg", "b.jpg"}, {"a0.jpg", "a1r.jpg"}, PairBy::Position,
         {"a1r.jpg", "a1r.jpg"}},
        {"first right file", {"b.jpg"}, {"c.jpg", "a.jpg"}, PairBy::Name, {"a.jpg"}},
        {"by position", {"x3.jpg", "x1.jpg", "x2.jpg"}, {"r2.jpg", "r1.jpg"}, PairBy::Position,
         {"r1.jpg", "r2.jpg", ""}},
        {"empty right folder", {"a.jpg"}, {}, PairBy::Name, {""}},
    };
    for (const auto& c : cases) {
        const std::vector<InputPair> pairs = PairWithRightFolder(c.left, c.right, c.by);
        Names partners;
        for (const InputPair& p : pairs) partners.push_back(p.right);
        EXPECT_EQ(partners, c.partners) << c.what;
    }
    EXPECT_EQ(PairWithRightFolder({"b.jpg", "A.jpg"}, {"q.jpg"}, PairBy::Name).front().left, "A.jpg");
}

TEST(BatchInputs, TwoProcessesDivideARun) {
    const struct {
        size_t count;
        int inputFileType;
        bool rightFolder;
        size_t firstEnd;  // the first process takes [0, firstEnd), the second the rest
    } cases[] = {
        {7, kInputSideBySide, false, 3},    {6, kInputSeparateFiles, false, 2}, {7, kInputSeparateFiles, false, 2},
        {8, kInputSeparateFiles, false, 4}, {6, kInputSeparateFiles, true, 3},  {1, kInputOverUnder, false, 0},
        {0, kInputSideBySide, false, 0},
    };
    for (const auto& c : cases) {
        const InputRange first{0, c.firstEnd}, second{c.firstEnd, c.count};
        EXPECT_EQ(MultiLotRange(c.count, c.inputFileType, c.rightFolder, false), first) << c.count;
        EXPECT_EQ(MultiLotRange(c.count, c.inputFileType, c.rightFolder, true), second) << c.count;
    }
    // Separate files: the two processes together form the pairs one process forms.
    for (size_t count = 0; count <= 13; ++count) {
        Names names;
        for (size_t i = 0; i < count; ++i) names.push_back("f" + std::to_string(10 + i) + ".jpg");
        std::vector<InputPair> divided;
        for (bool second : {false, true}) {
            const InputRange r = MultiLotRange(count, kInputSeparateFiles, false, second);
            const std::vector<InputPair> half = PairTwoByTwo(Names(names.begin() + r.begin, names.begin() + r.end));
            divided.insert(divided.end(), half.begin(), half.end());
        }
        EXPECT_EQ(divided, PairTwoByTwo(names)) << count;
    }
}

}  // namespace
}  // namespace orv
