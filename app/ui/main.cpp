// orvelle: the desktop program. Its arguments: one or two image paths (the pair, the name that sorts
// first on the left), a file address ("file:///...", its partner image taken along when there is one) or
// a web address (downloaded, with its partner when the name has a side letter).
#include <QApplication>
#include <QLibraryInfo>
#include <QTimer>
#include <QTranslator>
#include <cstdio>
#include <filesystem>
#include <unistd.h>

#include "app/command_line.h"
#include "app/ui/main_window.h"
#include "platform/render_settings_store.h"
#include "platform/settings_store.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("orvelle");
    QApplication::setApplicationVersion(ORVELLE_VERSION);
    // The desktop finds the program's icon and entry by this name.
    QGuiApplication::setDesktopFileName("orvelle");
    // The program speaks French: Qt's own parts of its dialogs (the file dialog, the buttons of a
    // question) too, where Qt's translations are installed.
    QTranslator qtTexts;
    if (qtTexts.load("qtbase_fr", QLibraryInfo::path(QLibraryInfo::TranslationsPath))) app.installTranslator(&qtTexts);

    const std::vector<std::string> args(argv + 1, argv + argc);
    const orv::CommandLine line = orv::InterpretCommandLine(args, [](const std::string& path) {
        std::error_code error;
        return std::filesystem::is_regular_file(path, error);
    });
    orv::StartSettings settings;
    settings.comset = orv::RegReadInt("comset", 0);
    settings.comsetSwap = orv::RegReadString("comsetswap") == "1";
    settings.programFolder = QCoreApplication::applicationDirPath().toStdString() + "/";
    const orv::StartAction start = orv::DecideStart(line, settings, [](const std::string& path) {
        return access(path.c_str(), R_OK) == 0;
    });
    std::vector<std::string> paths;
    int openType = start.inputFormat;
    if (start.kind == orv::StartAction::Kind::OpenPair) {
        paths = {start.leftPath, start.mainPath};
    } else if (start.kind == orv::StartAction::Kind::OpenSingle) {
        paths = {start.mainPath};
        if (start.askFormat) {
            const std::optional<int> asked = orv::AskFileType(nullptr);
            if (asked) openType = *asked;
            else paths.clear();
        }
    } else if (start.kind != orv::StartAction::Kind::Nothing && start.kind != orv::StartAction::Kind::Download) {
        std::fprintf(stderr, "orvelle: this start (a list or a batch job) is not available yet\n");
    }

    orv::MainWindow window(paths, orv::RenderSettingsFrom(orv::LoadAppSettings()), start.swap, openType);
    window.show();
    // An address is downloaded once the window is there, with its progress shown over it.
    if (start.kind == orv::StartAction::Kind::Download)
        QTimer::singleShot(0, &window, [&] { window.OpenAddress(line.url, line.partnerUrl, line.partnerSide); });
    return app.exec();
}
