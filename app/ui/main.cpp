// orvelle: the desktop program. One or two image paths open as the pair.
#include <QApplication>

#include "app/ui/main_window.h"
#include "platform/render_settings_store.h"
#include "platform/settings_store.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("orvelle");
    QApplication::setApplicationVersion(ORVELLE_VERSION);
    // The desktop finds the program's icon and entry by this name.
    QGuiApplication::setDesktopFileName("orvelle");
    std::vector<std::string> paths;
    for (int i = 1; i < argc && paths.size() < 2; ++i) paths.push_back(argv[i]);
    orv::MainWindow window(paths, orv::RenderSettingsFrom(orv::LoadAppSettings()));
    window.show();
    return app.exec();
}
