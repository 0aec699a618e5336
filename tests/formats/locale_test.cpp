// Texts with numbers in them must not change with the user's locale: a desktop in French sets
// LC_NUMERIC to a locale whose decimal mark is a comma, and "1.5" must still come out as "1.5".
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "formats/exif/exif_properties.h"
#include "test_images.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

// Switches LC_NUMERIC to French for the scope, building that locale in a folder of the test's own
// when the system has the locale sources; check active() before relying on it.
class FrenchNumbers {
public:
    FrenchNumbers() {
        static const std::string folder = [] {
            const std::string dir = test::TempDir();
            const std::string command = "localedef -i fr_FR -f UTF-8 " + dir + "/fr_FR.UTF-8 >/dev/null 2>&1";
            return std::system(command.c_str()) == 0 ? dir : std::string();
        }();
        if (folder.empty()) return;
        setenv("LOCPATH", folder.c_str(), 1);
        active_ = std::setlocale(LC_NUMERIC, "fr_FR.UTF-8") != nullptr;
    }
    ~FrenchNumbers() {
        std::setlocale(LC_NUMERIC, "C");
        unsetenv("LOCPATH");
    }
    bool active() const { return active_; }

private:
    bool active_ = false;
};

TEST(LocaleIndependence, ExifTextIsTheSameUnderAFrenchLocale) {
    const std::string dir = test::CorpusDir() + "/exif";
    if (!fs::is_directory(dir)) GTEST_SKIP() << test::kNoCorpus;
    std::vector<std::string> files;
    for (const auto& e : fs::directory_iterator(dir)) files.push_back(e.path().string());

    std::vector<std::string> expected;
    for (const std::string& f : files) expected.push_back(ExifPropertiesText(f, ExifShowProperties(f, 1, 1, FileTypeCode::Jpeg, 1, 1, 24, 0)));

    FrenchNumbers french;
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
