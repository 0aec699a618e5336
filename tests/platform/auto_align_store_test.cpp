// The settings of automatic alignment as the settings store keeps them.
#include "platform/auto_align_store.h"

#include <gtest/gtest.h>

#include "platform/settings_store.h"
#include "test_images.h"

namespace orv {
namespace {

class AutoAlignStore : public ::testing::Test {
protected:
    void SetUp() override { SetSettingsFile(test::TempDir() + "/settings.conf"); }
    void TearDown() override { SetSettingsFile(""); }
};

TEST_F(AutoAlignStore, AnEmptyStoreGivesTheProgramsDefaultsAndSavedValuesReadBack) {
    const AutoAlignSettings defaults = LoadAutoAlignSettings();
    EXPECT_EQ(defaults.windowMode, 1);
    EXPECT_EQ(defaults.deviation, 30);
    EXPECT_EQ(defaults.farSpacing, 100);
    EXPECT_FALSE(defaults.barrelBefore);
    EXPECT_EQ(defaults.barrelAmount, 100);

    AutoAlignSettings s;
    s.inputType = 1;
    s.shiftOnly = true;
    s.noCache = true;
    s.barrelBefore = true;
    s.barrelAmount = -15;
    s.windowMode = 3;
    s.deviation = 25;
    s.farSpacing = 40;
    SaveAutoAlignSettings(s);
    EXPECT_EQ(RegReadString("nBarrel"), "14985");
    EXPECT_EQ(RegReadString("nDeviation"), "253");
    const AutoAlignSettings back = LoadAutoAlignSettings();
    EXPECT_EQ(back.inputType, 1);
    EXPECT_TRUE(back.shiftOnly);
    EXPECT_FALSE(back.precise);
    EXPECT_TRUE(back.noCache);
    EXPECT_TRUE(back.barrelBefore);
    EXPECT_EQ(back.barrelAmount, -15);
    EXPECT_EQ(back.windowMode, 3);
    EXPECT_EQ(back.deviation, 25);
    EXPECT_EQ(back.farSpacing, 40);
}

}  // namespace
}  // namespace orv
