// The preferences' values: each brought into its range when read, the packed command-line values, and
// what the pages write back (readable text, the other numbers of a shared value kept, no password).
#include "app/preferences.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>

#include "test_images.h"

namespace orv {
namespace {

// An empty snapshot yields the defaults. A stored value outside its range either falls back to the
// default (SlideTime 0 or 3601 gives 30) or is clamped to the nearer bound (nAdjustv 250 gives
// 100, nUndoBC 0 gives 1), as each case shows.
TEST(Preferences, StoredValuesAreBroughtIntoRange) {
    SettingsSnapshot empty;
    const Preferences d = LoadPreferences(empty);
    EXPECT_EQ(d.slideTenths, 30);
    EXPECT_EQ(d.margin, 5);
    EXPECT_EQ(d.undoLevels, 99);
    EXPECT_EQ(d.adjustStep, 4);
    EXPECT_TRUE(d.moveCrop);
    EXPECT_TRUE(d.autoCrop);
    EXPECT_EQ(d.keypointFolder, "Code Interne");
    EXPECT_EQ(d.presets[4], (CropSize{1600, 1200}));

    struct Case {
        const char* name;
        const char* stored;
        std::function<bool(const Preferences&)> check;
    };
    const Case cases[] = {
        {"SlideTime", "0", [](const Preferences& p) { return p.slideTenths == 30; }},
        {"SlideTime", "3601", [](const Preferences& p) { return p.slideTenths == 30; }},
        {"SlideTime", "3600", [](const Preferences& p) { return p.slideTenths == 3600; }},
        {"nWaku", "100", [](const Preferences& p) { return p.margin == 5; }},
        {"nWcent", "3", [](const Preferences& p) { return p.spacing == 0; }},
        {"nAdjustv", "0", [](const Preferences& p) { return p.adjustStep == 4; }},
        {"nAdjustv", "250", [](const Preferences& p) { return p.adjustStep == 100; }},
        {"GaibuHiki", "2", [](const Preferences& p) { return !p.handDisplayed; }},
        {"nUndoBC", "0", [](const Preferences& p) { return p.undoLevels == 1; }},
        {"nUndoBC", "500", [](const Preferences& p) { return p.undoLevels == 99; }},
        {"Docomo", "1", [](const Preferences& p) { return p.phoneModel == 1; }},
        {"n2action", "0", [](const Preferences& p) { return !p.moveCrop; }},
    };
    // Each case uses a fresh snapshot, so only its one stored value differs from the defaults.
    for (const Case& c : cases) {
        SettingsSnapshot s;
        s.Set(c.name, c.stored);
        EXPECT_TRUE(c.check(LoadPreferences(s))) << c.name << "=" << c.stored;
    }
}

TEST(Preferences, CommandLineValuesArePackedAsStored) {
    // 53: the input format "Anaglyphe(Coul.)" shown as a grey anaglyph; 11: full screen of kind 1
    // with Escape quitting.
    CommandLineOpen o = DecodeCommandLineOpen(53, 11, true);
    // The packing fits these numbers: 53 splits into input format 5 in the tens and view 3 in the
    // units. 11 splits into Escape quitting in the tens and full-screen kind 1 in the units. The
    // swap flag is the third value.
    EXPECT_EQ(o.view, 3);
    EXPECT_EQ(o.inputFormat, 5);
    EXPECT_EQ(o.fullScreenKind, 1);
    EXPECT_TRUE(o.escapeQuits);
    EXPECT_TRUE(o.swap);
    EXPECT_EQ(EncodeCommandLineOpen(o), (std::array<int, 3>{53, 11, 1}));
    // Escape quitting means nothing without full screen.
    o = DecodeCommandLineOpen(0, 10, false);
    EXPECT_EQ(o.fullScreenKind, 0);
    EXPECT_FALSE(o.escapeQuits);
    // With kind 0 the Escape flag is dropped, so the encoded second value is 0 rather than 10.
    EXPECT_EQ(EncodeCommandLineOpen(o)[1], 0);
    // The old page-flip view 6 was full screen closed by Escape.
    o = DecodeCommandLineOpen(106, 0, false);
    // 106 gives input format 10 and the old view 6, which is read as view 5 in full-screen kind 1
    // with Escape quitting.
    EXPECT_EQ(o.view, 5);
    EXPECT_EQ(o.inputFormat, 10);
    EXPECT_EQ(o.fullScreenKind, 1);
    EXPECT_TRUE(o.escapeQuits);
}

TEST(Preferences, WrittenBackAsReadableTextWithoutAPassword) {
    const std::string file = test::TempDir() + "/settings.conf";
    SetSettingsFile(file);
    // Only the third number of this shared value belongs to extraSize; the other eight must come
    // back unchanged.
    RegWriteString("Listview", "1,2,300,4,5,6,7,8,9");
    Preferences p = LoadPreferences(LoadAppSettings());
    p.undoLevels = 1;
    p.extraSize = 512;
    p.presets[0] = {320, 240};
    p.userName = "stereo";
    p.downloadFolder = "/pictures/downloads//";
    p.open.view = 4;
    p.open.inputFormat = 2;
    StorePreferences(p);
    // An undo level of 1 is written as 0, and reading 0 gives 1 again.
    EXPECT_EQ(RegReadString("nUndoBC"), "0");
    EXPECT_EQ(RegReadString("Listview"), "1,2,512,4,5,6,7,8,9");
    EXPECT_EQ(RegReadString("TrimingSize"), "320,240,800,600,1024,768,1280,1024,1600,1200,");
    // Trailing slashes are stripped from the folder.
    EXPECT_EQ(RegReadString("Menuextdir"), "/pictures/downloads");
    // View 4 and input format 2 pack to 2 times 10 plus 4.
    EXPECT_EQ(RegReadString("comset"), "24");
    EXPECT_EQ(RegReadString("UserName"), "stereo");
    const Preferences again = LoadPreferences(LoadAppSettings());
    EXPECT_EQ(again.extraSize, 512);
    EXPECT_EQ(again.presets[0], (CropSize{320, 240}));
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    // The file holds one tab-separated line per value, here the name, a type field and the default
    // slide time of 30.
    EXPECT_NE(text.str().find("SlideTime\ts\t30"), std::string::npos);
    // No password key reaches the file, even with a user name set.
    EXPECT_EQ(text.str().find("Password"), std::string::npos);
    SetSettingsFile("");
}

}  // namespace
}  // namespace orv
