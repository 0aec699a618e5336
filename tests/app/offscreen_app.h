// The QApplication the window and dialog tests need, on Qt's offscreen platform: made by the first
// test suite that asks and kept for the test program's life.
#pragma once

#include <QApplication>

#include "test_images.h"

namespace orv::test {

inline void UseOffscreenApplication() {
    static QApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // Qt would otherwise make its runtime folder in the temporary folder and leave it there.
        if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) qputenv("XDG_RUNTIME_DIR", TempDir().c_str());
        static int argc = 1;
        static char name[] = "gui_tests";
        static char* argv[] = {name, nullptr};
        return new QApplication(argc, argv);
    }();
    (void)app;
}

}  // namespace orv::test
