// Texts with numbers in them must not change with the user's locale: a desktop in French sets
// LC_NUMERIC to a locale whose decimal mark is a comma, and "1.5" must still come out as "1.5".
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "formats/exif/exif_properties.h"
#include "french_locale.h"
#include "test_images.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

TEST(LocaleIndependence, ExifTextIsTheSameUnderAFrenchLocale) {
    const std::string dir = test::CorpusDir() + "/exif";
    if (!fs::is_directory(dir)) GTEST_SKIP() << test::kNoCorpus;
    std::vector<std::string> files;
    for (const auto& e : fs::directory_iterator(dir)) files.push_back(e.path().string());

    std::vector<std::string> expected;
    for (const std::string& f : files) expected.push_back(ExifPropertiesText(f, ExifShowProperties(f, 1, 1, FileTypeCode::Jpeg, 1, 1, 24, 0)));

    test::FrenchLocale french(LC_NUMERIC);
    if (!french.active()) GTEST_SKIP() << "no French locale can be built here";
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%.1f", 1.5);
    ASSERT_STREQ(buffer, "1,5");  // the locale is really in force
    for (size_t i = 0; i < files.size(); ++i)
        EXPECT_EQ(ExifPropertiesText(files[i], ExifShowProperties(files[i], 1, 1, FileTypeCode::Jpeg, 1, 1, 24, 0)),
                  expected[i])
            << files[i];
}

}  // namespace
}  // namespace orv
