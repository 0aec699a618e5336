// Walking through a folder: which names it lists, how pairs of names become one step, where next and
// previous lead from a single file, a name pair, a pair taken one after the other and two folders.
#include "app/folder_walk.h"

#include <gtest/gtest.h>

#include <map>

namespace orv {
namespace {

// A folder's names as the file system gives them: unsorted, mixed case, with files that are no images.
const std::vector<std::string> kMixed = {"Zeta.JPG", "b_r.jpg", "notes.txt", "a.mpo", "b_l.jpg", "c.png",
                                         "D_R.JPEG", "D_L.JPEG", "e_l.jpg", "README", ".hidden.bmp"};

FolderReader Reader(std::map<std::string, std::vector<std::string>> folders) {
    return [folders](const std::string& folder) {
        const auto it = folders.find(folder);
        return it == folders.end() ? std::vector<std::string>() : it->second;
    };
}

TEST(FolderWalk, ListsTheImagesSortedIgnoringCaseAndMakesOneEntryOfEachNamePair) {
    EXPECT_EQ(FolderImages(kMixed), (std::vector<std::string>{".hidden.bmp", "a.mpo", "b_l.jpg", "b_r.jpg", "c.png",
                                                              "D_L.JPEG", "D_R.JPEG", "e_l.jpg", "Zeta.JPG"}));
    // e_l.jpg has no partner: it is a step of its own; the left name of a pair comes first.
    EXPECT_EQ(FolderEntries(FolderImages(kMixed)),
              (std::vector<FolderEntry>{{".hidden.bmp", ""}, {"a.mpo", ""}, {"b_l.jpg", "b_r.jpg"}, {"c.png", ""},
                                        {"D_L.JPEG", "D_R.JPEG"}, {"e_l.jpg", ""}, {"Zeta.JPG", ""}}));
    // Only the folder's first 5000 images are listed, in the folder's own order.
    std::vector<std::string> many;
    for (int i = 0; i < 5002; ++i) many.push_back("img" + std::to_string(5002 - i) + ".jpg");
    const std::vector<std::string> listed = FolderImages(many);
    EXPECT_EQ(listed.size(), 5000u);
    EXPECT_EQ(std::count(listed.begin(), listed.end(), "img1.jpg"), 0);
    EXPECT_EQ(std::count(listed.begin(), listed.end(), "img5002.jpg"), 1);
}

TEST(FolderWalk, NextAndPreviousGoThroughSinglesAndPairsAndWrap) {
    const FolderReader read = Reader({{"/p/", kMixed}});
    struct Case {
        std::string left, right;
        int step;
        WalkStep expected;
    };
    const Case cases[] = {
        {"/p/a.mpo", "", +1, {"/p/b_l.jpg", "/p/b_r.jpg", 3, 7}},
        {"/p/b_l.jpg", "/p/b_r.jpg", +1, {"/p/c.png", "", 4, 7}},
        {"/p/c.png", "", -1, {"/p/b_l.jpg", "/p/b_r.jpg", 3, 7}},
        {"/p/b_r.jpg", "", +1, {"/p/c.png", "", 4, 7}},             // one file of a pair, opened alone
        {"/p/Zeta.JPG", "", +1, {"/p/.hidden.bmp", "", 1, 7}},      // the last wraps to the first
        {"/p/.hidden.bmp", "", -1, {"/p/Zeta.JPG", "", 7, 7}},      // and the first to the last
        {"/p/gone.jpg", "", +1, {"/p/a.mpo", "", 2, 7}},            // a file no longer there counts as the first
        {"/p/D_L.JPEG", "/p/D_R.JPEG", 0, {"/p/D_L.JPEG", "/p/D_R.JPEG", 5, 7}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StepInFolder(c.left, c.right, c.step, false, true, read), c.expected) << c.left << " " << c.step;
    // In single-image mode every file is a step of its own.
    EXPECT_EQ(StepInFolder("/p/a.mpo", "", +1, false, false, read), (WalkStep{"/p/b_l.jpg", "", 3, 9}));
    EXPECT_FALSE(StepInFolder("/q/a.jpg", "", +1, false, true, read));
}

TEST(FolderWalk, APairTakenOneAfterTheOtherMovesTwoFilesOrOneView) {
    const FolderReader read = Reader({{"/s/", {"IMG_4.JPG", "IMG_1.JPG", "IMG_3.JPG", "IMG_2.JPG", "IMG_5.JPG"}}});
    EXPECT_EQ(StepInFolder("/s/IMG_1.JPG", "/s/IMG_2.JPG", +1, false, true, read),
              (WalkStep{"/s/IMG_3.JPG", "/s/IMG_4.JPG", 3, 5}));
    EXPECT_EQ(StepInFolder("/s/IMG_1.JPG", "/s/IMG_2.JPG", +1, true, true, read),
              (WalkStep{"/s/IMG_2.JPG", "/s/IMG_3.JPG", 2, 5}));
    EXPECT_EQ(StepInFolder("/s/IMG_5.JPG", "/s/IMG_1.JPG", +1, false, true, read),
              (WalkStep{"/s/IMG_2.JPG", "/s/IMG_3.JPG", 2, 5}));
}

TEST(FolderWalk, TwoFoldersMoveTogetherAndOneViewMovesTheLeftOnly) {
    const FolderReader read = Reader({{"/l/", {"a.jpg", "b.jpg", "c.jpg"}}, {"/r/", {"x.jpg", "y.jpg"}}});
    EXPECT_EQ(StepInFolder("/l/a.jpg", "/r/x.jpg", +1, false, true, read), (WalkStep{"/l/b.jpg", "/r/y.jpg", 2, 3}));
    EXPECT_EQ(StepInFolder("/l/c.jpg", "/r/y.jpg", +1, false, true, read), (WalkStep{"/l/a.jpg", "/r/x.jpg", 1, 3}));
    EXPECT_EQ(StepInFolder("/l/a.jpg", "/r/x.jpg", +1, true, true, read), (WalkStep{"/l/b.jpg", "/r/x.jpg", 2, 3}));
}

TEST(FolderWalk, AFolderThatChangedOpensItsFirstNewNameAndNothingWhenFilesOnlyWent) {
    const std::vector<std::string> before = FolderImages({"a.jpg", "c.jpg", "d.jpg"});
    EXPECT_EQ(FirstNewName(before, FolderImages({"a.jpg", "B.jpg", "c.jpg", "d.jpg", "e.jpg"})), "B.jpg");
    EXPECT_FALSE(FirstNewName(before, FolderImages({"a.jpg", "d.jpg"})));
    EXPECT_FALSE(FirstNewName(before, before));
}

}  // namespace
}  // namespace orv
