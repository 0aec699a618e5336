// The desktop's default application for .das, .jps and .jpg files: taken, kept when taken twice, and
// given back to the one before or to none; the program's entry starts it with the file whatever its
// path holds.
#include "platform/file_associations.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <fstream>
#include <sstream>

#include "test_images.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

std::string Text(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class FileAssociations : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = test::TempDir();
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME"}) {
            const char* old = std::getenv(name);
            saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        }
        setenv("XDG_CONFIG_HOME", (dir_ + "/config").c_str(), 1);
        setenv("XDG_DATA_HOME", (dir_ + "/data").c_str(), 1);
        fs::create_directories(dir_ + "/config");
    }
    void TearDown() override {
        for (const auto& [name, value] : saved_) value ? setenv(name.c_str(), value->c_str(), 1) : unsetenv(name.c_str());
    }
    std::string Apps() const { return Text(dir_ + "/config/mimeapps.list"); }
    std::string dir_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(FileAssociations, TheDefaultBeforeIsGivenBack) {
    std::ofstream(dir_ + "/config/mimeapps.list") << "[Added Associations]\nimage/png=viewer.desktop;\n\n"
                                                     "[Default Applications]\nimage/jpeg=viewer.desktop\n";
    EXPECT_FALSE(IsAssociated(AssociatedKind::Jpeg));
    ASSERT_TRUE(SetAssociated(AssociatedKind::Jpeg, true, "/opt/orvelle/bin/orvelle"));
    EXPECT_TRUE(IsAssociated(AssociatedKind::Jpeg));
    EXPECT_NE(Apps().find("[Added Associations]\nimage/png=viewer.desktop;"), std::string::npos);
    const std::string entry = Text(dir_ + "/data/applications/orvjpg.desktop");
    EXPECT_NE(entry.find("Exec=\"/opt/orvelle/bin/orvelle\" %f"), std::string::npos);
    EXPECT_NE(entry.find("MimeType=image/jpeg;"), std::string::npos);
    // Taken twice: the application before stays the one to give back.
    ASSERT_TRUE(SetAssociated(AssociatedKind::Jpeg, true, "/opt/orvelle/bin/orvelle"));
    ASSERT_TRUE(SetAssociated(AssociatedKind::Jpeg, false, "/opt/orvelle/bin/orvelle"));
    EXPECT_FALSE(IsAssociated(AssociatedKind::Jpeg));
    EXPECT_NE(Apps().find("image/jpeg=viewer.desktop"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir_ + "/data/applications/orvjpg.desktop"));
}

TEST_F(FileAssociations, AKindWithoutADefaultBeforeIsLeftWithout) {
    ASSERT_TRUE(SetAssociated(AssociatedKind::Jps, true, "/usr/bin/orvelle"));
    EXPECT_TRUE(IsAssociated(AssociatedKind::Jps));
    EXPECT_NE(Text(dir_ + "/data/mime/packages/orvelle.xml").find("<glob pattern=\"*.jps\"/>"), std::string::npos);
    EXPECT_FALSE(IsAssociated(AssociatedKind::Das));
    ASSERT_TRUE(SetAssociated(AssociatedKind::Jps, false, "/usr/bin/orvelle"));
    EXPECT_FALSE(IsAssociated(AssociatedKind::Jps));
    EXPECT_EQ(Apps().find("image/x-jps"), std::string::npos);
}

TEST(DesktopExecLine, PathsAreQuotedAsTheRulesSay) {
    EXPECT_EQ(DesktopExecLine("/usr/bin/orvelle"), "\"/usr/bin/orvelle\" %f");
    EXPECT_EQ(DesktopExecLine("/home/a b/100%/$x\"y"), "\"/home/a b/100%%/\\\\$x\\\\\"y\" %f");
}

}  // namespace
}  // namespace orv
