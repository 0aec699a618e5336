// The anaglyph settings as the settings store keeps them.
#include "platform/anaglyph_store.h"

#include <gtest/gtest.h>

#include "platform/settings_store.h"
#include "test_images.h"

namespace orv {
namespace {

// ---- Settings ----

class AnaglyphSettingsStore : public ::testing::Test {
protected:
    void SetUp() override { SetSettingsFile(test::TempDir() + "/settings.conf"); }
    void TearDown() override { SetSettingsFile(""); }
};

TEST_F(AnaglyphSettingsStore, SavedValuesReadBack) {
    AnaglyphSettings s;
    s.greyColours = GreyAnaglyphColours::YellowBlue;
    s.colourKind = ColourAnaglyphKind::Dubois;
    s.leftGamma = 1;
    s.leftContrast = -100;
    s.rightGamma = 500;
    s.rightContrast = 37;
    for (size_t i = 0; i < 18; ++i) s.matrix[i] = -int32_t(i) * 111111 - 1;
    s.matrix[5] = INT32_MIN;
    SaveAnaglyphSettings(s);
    EXPECT_EQ(RegReadString("nGmmab"), "500");
    EXPECT_EQ(RegReadString("nAnactype"), "6");
    EXPECT_EQ(RegReadString("nOptang").substr(0, 12), "-1\t-111112\t-");

    const AnaglyphSettings back = LoadAnaglyphSettings();
    EXPECT_EQ(back.greyColours, s.greyColours);
    EXPECT_EQ(back.colourKind, s.colourKind);
    EXPECT_EQ(back.leftGamma, 1);
    EXPECT_EQ(back.leftContrast, -100);
    EXPECT_EQ(back.rightGamma, 500);
    EXPECT_EQ(back.rightContrast, 37);
    EXPECT_EQ(back.matrix, s.matrix);
    EXPECT_EQ(back.ghost, (std::array<int, 4>{128, 128, 128, 128}));
    EXPECT_EQ(back.ghostBase, 1);
}

TEST_F(AnaglyphSettingsStore, AbsentShortAndDamagedValues) {
    const AnaglyphSettings defaults;
    const AnaglyphSettings none = LoadAnaglyphSettings();
    EXPECT_EQ(none.leftGamma, 100);
    EXPECT_EQ(none.matrix, defaults.matrix);
    EXPECT_EQ(none.savedMatrix, defaults.matrix);

    RegWriteString("nOptang", "5\t-6\t7\t");          // three entries: the other fifteen stay
    RegWriteString("nOptang1", "1\tabc\t\t12x\t9");  // garbage and empty fields read as 0
    RegWriteString("Analux", "300\t-4\t100\t");       // p0..p2 only, limited to 0..255
    RegWriteString("nAnatype", "4");                  // out of range: red/cyan
    RegWriteString("nAnactype", "-1");
    RegWriteString("nGmmar", "0");
    RegWriteString("nContr", "128");  // would divide by zero in the tone table
    RegWriteString("nGmmab", "abc");
    RegWriteString("nContb", "-999");
    const AnaglyphSettings s = LoadAnaglyphSettings();
    std::array<int32_t, 18> matrix = defaults.matrix;
    matrix[0] = 5;
    matrix[1] = -6;
    matrix[2] = 7;
    EXPECT_EQ(s.matrix, matrix);
    std::array<int32_t, 18> saved = defaults.matrix;
    saved[0] = 1;
    saved[1] = 0;
    saved[2] = 0;
    saved[3] = 12;
    saved[4] = 9;
    EXPECT_EQ(s.savedMatrix, saved);
    EXPECT_EQ(s.ghost, (std::array<int, 4>{255, 0, 100, 128}));
    EXPECT_EQ(s.ghostBase, 1);
    EXPECT_EQ(s.greyColours, GreyAnaglyphColours::RedCyan);
    EXPECT_EQ(s.colourKind, ColourAnaglyphKind::Colour);
    EXPECT_EQ(s.leftGamma, 1);
    EXPECT_EQ(s.leftContrast, 100);
    EXPECT_EQ(s.rightGamma, 1);  // text that is no number reads as 0
    EXPECT_EQ(s.rightContrast, -100);

    RegWriteString("Analux", "1\t2\t3\t4\t2\t");
    EXPECT_EQ(LoadAnaglyphSettings().ghostBase, 2);
    RegWriteString("Analux", "1\t2\t3\t4\t7\t");
    EXPECT_EQ(LoadAnaglyphSettings().ghostBase, 1);
}

}  // namespace
}  // namespace orv
