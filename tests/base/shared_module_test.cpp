#include "base/shared_module.h"

#include <gtest/gtest.h>

namespace orv {
namespace {

// The modules are built beside the test programs as they are installed beside the programs.
TEST(SharedModule, FindsABuiltModuleAndSaysWhyAMissingOneIsNot) {
    std::string error;
    EXPECT_NE(SharedModuleFunction("depth", "OrvelleDepthMap", &error), nullptr) << error;
    EXPECT_EQ(SharedModuleFunction("depth", "NoSuchFunction", &error), nullptr);
    EXPECT_NE(error.find("NoSuchFunction"), std::string::npos);
    EXPECT_EQ(SharedModuleFunction("no_such_module", "OrvelleDepthMap", &error), nullptr);
    EXPECT_NE(error.find("liborvelle_no_such_module.so"), std::string::npos) << error;
}

}  // namespace
}  // namespace orv
