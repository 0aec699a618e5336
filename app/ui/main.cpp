// orvelle: the desktop program. Its arguments: one or two image paths (the pair, the name that sorts
// first on the left), a file address ("file:///...", its partner image taken along when there is one) or
// a web address (downloaded, with its partner when the name has a side letter); or a multi-conversion
// job file (".2nd"), which runs without a window and ends the program when done.
#include <QApplication>
#include <QLibraryInfo>
#include <QTimer>
#include <QTranslator>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <malloc.h>
#include <unistd.h>

#include "app/command_line.h"
#include "app/multi_conversion.h"
#include "app/ui/main_window.h"
#include "platform/render_settings_store.h"
#include "platform/settings_store.h"

namespace {

std::string ProgramFolder() {
    std::error_code error;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : exe.parent_path().string() + "/";
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    const orv::CommandLine line = orv::InterpretCommandLine(args, [](const std::string& path) {
        std::error_code error;
        return std::filesystem::is_regular_file(path, error);
    });
    orv::StartSettings settings;
    settings.comset = orv::RegReadInt("comset", 0);
    settings.comsetSwap = orv::RegReadString("comsetswap") == "1";
    settings.programFolder = ProgramFolder();
    const orv::StartAction start = orv::DecideStart(line, settings, [](const std::string& path) {
        return access(path.c_str(), R_OK) == 0;
    });
    // A job file is the second half of a run shared by two processes: it needs no window (and no
    // display), and the program ends with it.
    if (start.kind == orv::StartAction::Kind::BatchJob) {
        // Memory a file frees is kept for the next one (as orvelle-cli --batch does).
        mallopt(M_MMAP_THRESHOLD, 64 << 20);
        mallopt(M_TRIM_THRESHOLD, 256 << 20);
        return orv::RunJobFileWithoutWindow(start.mainPath, std::cout, std::cerr);
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName("orvelle");
    QApplication::setApplicationVersion(ORVELLE_VERSION);
    // The desktop finds the program's icon and entry by this name.
    QGuiApplication::setDesktopFileName("orvelle");
    // The program speaks French: Qt's own parts of its dialogs (the file dialog, the buttons of a
    // question) too, where Qt's translations are installed.
    QTranslator qtTexts;
    if (qtTexts.load("qtbase_fr", QLibraryInfo::path(QLibraryInfo::TranslationsPath))) app.installTranslator(&qtTexts);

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
        std::fprintf(stderr, "orvelle: this start (a slide-show list) is not available yet\n");
    }

    orv::MainWindow window(paths, orv::RenderSettingsFrom(orv::LoadAppSettings()), start.swap, openType);
    window.show();
    // An address is downloaded once the window is there, with its progress shown over it.
    if (start.kind == orv::StartAction::Kind::Download)
        QTimer::singleShot(0, &window, [&] { window.OpenAddress(line.url, line.partnerUrl, line.partnerSide); });
    return app.exec();
}
