// A French locale for the scope of a test: numbers and texts that the program writes or reads must not
// change with the user's locale.
#pragma once

#include <clocale>
#include <cstdlib>
#include <string>

#include "test_images.h"

namespace orv::test {

// Switches `category` (LC_ALL, LC_NUMERIC...) to French, building that locale in a folder of the test's
// own when the system has the locale sources; check active() before relying on it.
class FrenchLocale {
public:
    explicit FrenchLocale(int category) : category_(category) {
        static const std::string folder = [] {
            const std::string dir = TempDir();
            const std::string command = "localedef -i fr_FR -f UTF-8 " + dir + "/fr_FR.UTF-8 >/dev/null 2>&1";
            return std::system(command.c_str()) == 0 ? dir : std::string();
        }();
        if (folder.empty()) return;
        setenv("LOCPATH", folder.c_str(), 1);
        active_ = std::setlocale(category_, "fr_FR.UTF-8") != nullptr;
    }
    ~FrenchLocale() {
        std::setlocale(category_, "C");
        unsetenv("LOCPATH");
    }
    bool active() const { return active_; }

private:
    int category_;
    bool active_ = false;
};

}  // namespace orv::test
