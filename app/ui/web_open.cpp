// Opening an image given by a web address: the file is downloaded on a worker while a progress dialog
// with its stop button is shown, then opened; an address naming one side of a pair ("x_r.jpg") brings
// its partner when the server has it.
#include <QDialog>
#include <QEventLoop>
#include <QFileDialog>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QThread>
#include <atomic>
#include <filesystem>

#include "app/ui/form_dialog.h"
#include "app/ui/main_window.h"
#include "base/paths.h"
#include "base/strings.h"
#include "base/web_address.h"
#include "platform/download.h"
#include "platform/settings_store.h"

namespace orv {

namespace {

// "BASIC": the name and password for the server that asks for them, which it names.
std::optional<Credentials> AskCredentials(QWidget* parent, const std::string& host, const std::string& realm) {
    QDialog dialog(parent);
    dialog.setWindowTitle(QString::fromUtf8("Authentification"));
    auto* form = new QFormLayout;
    auto* where = new QLabel(QString::fromStdString(realm.empty() ? host : host + " (" + realm + ")"), &dialog);
    auto* user = new QLineEdit(&dialog);
    auto* password = new QLineEdit(&dialog);
    password->setEchoMode(QLineEdit::Password);
    form->addRow(where);
    form->addRow(QString::fromUtf8("Nom d'utilisateur :"), user);
    form->addRow(QString::fromUtf8("Mot de passe :"), password);
    if (!RunDialog(dialog, form)) return std::nullopt;
    return Credentials{user->text().toStdString(), password->text().toStdString()};
}

}  // namespace

DownloadResult MainWindow::Download(const std::string& url, const std::string& folder) {
    DownloadRequest request;
    request.url = url;
    request.folder = folder;
    request.credentialsHost = credentialsHost_;
    request.credentials = credentials_;
    const QString name = QString::fromStdString(SafeDownloadName(url));

    QProgressDialog progress(name, QString::fromUtf8("Arrêter"), 0, 100, this);
    progress.setWindowTitle(QString::fromStdString(url));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(0);
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    std::atomic<bool> stop = false;
    QObject::connect(&progress, &QProgressDialog::canceled, &progress, [&stop] { stop = true; });

    DownloadHooks hooks;
    hooks.stopRequested = [&stop] { return stop.load(); };
    hooks.progress = [&progress, name](int64_t received, int64_t total) {
        const int percent = total > 0 ? int(received * 100 / total) : 0;
        QMetaObject::invokeMethod(&progress, [&progress, name, percent] {
            progress.setLabelText(name + QString(" (%1 %)").arg(percent));
            progress.setValue(percent);
        });
    };
    // The question is asked on the window's thread, which waits for nothing else meanwhile.
    hooks.askCredentials = [this](const std::string& host, const std::string& realm) {
        std::optional<Credentials> answer;
        QMetaObject::invokeMethod(
            this, [&] { answer = credentialsForTests ? credentialsForTests(host) : AskCredentials(this, host, realm); },
            Qt::BlockingQueuedConnection);
        return answer;
    };
    DownloadResult result;
    QEventLoop wait;
    QThread* worker = QThread::create([&] { result = DownloadFile(request, hooks); });
    QObject::connect(worker, &QThread::finished, &wait, &QEventLoop::quit);
    worker->start();
    progress.show();
    wait.exec();
    worker->wait();
    delete worker;
    // Names and passwords the user gave stay for the run, for the host they were given for.
    if (!result.credentialsHost.empty()) {
        credentialsHost_ = result.credentialsHost;
        credentials_ = result.credentials;
    }
    return result;
}

// The download folder by the preferences: the run's temporary folder, the chosen download folder, or
// a folder the user picks for the file each time.
void MainWindow::OpenAddress(const std::string& url, const std::string& partnerUrl, int partnerSide) {
    if (!controller_.MayClose()) return;
    std::string folder = tempFolder_;
    std::string chosenPath;
    const int mode = RegReadInt("nMenuext", 0);
    std::error_code error;
    if (mode == 1 && std::filesystem::is_directory(RegReadString("Menuextdir"), error)) {
        folder = RegReadString("Menuextdir");
    } else if (mode == 2) {
        const QString start = QString::fromStdString(RegReadString("Menuextdir") + "/" + SafeDownloadName(url));
        chosenPath = QFileDialog::getSaveFileName(this, QString(), start, QString(), nullptr,
                                                  QFileDialog::DontUseNativeDialog).toStdString();
        if (chosenPath.empty()) return;
        folder = FileDirectory(chosenPath);
    }
    if (folder.empty()) return;

    const DownloadResult main = Download(url, folder);
    if (main.status != DownloadStatus::Done) {
        if (main.status == DownloadStatus::Failed) ShowMessage(LoadResString(2503), url);
        return;
    }
    std::string mainPath = main.path;
    // The name the user chose replaces the file there (the dialog asked before).
    if (!chosenPath.empty() && chosenPath != mainPath && std::rename(mainPath.c_str(), chosenPath.c_str()) == 0)
        mainPath = chosenPath;
    std::vector<std::string> paths{mainPath};
    // The partner is taken only when it came: a missing one leaves the image alone.
    if (!partnerUrl.empty()) {
        const DownloadResult partner = Download(partnerUrl, folder);
        if (partner.status == DownloadStatus::Done && std::filesystem::file_size(partner.path, error) > 0) {
            if (partnerSide == 1) paths.push_back(partner.path);
            else paths.insert(paths.begin(), partner.path);
        }
    }
    const std::optional<int> type = paths.size() == 1 ? HandedFileType(this) : kOpenTypeAsk;
    if (type) OpenFiles(paths, *type, true);
}

}  // namespace orv
