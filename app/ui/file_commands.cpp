// The window's commands on the files shown and on the clipboard: copy, move and delete of the file or
// pair (delete to the desktop's trash), the composed picture copied and a picture pasted, the external
// application, and the two small dialogs they ask with.
#include <QApplication>
#include <QButtonGroup>
#include <QClipboard>
#include <QDesktopServices>
#include <QDialog>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMimeData>
#include <QProcess>
#include <QRadioButton>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include "app/ui/form_dialog.h"
#include "app/ui/main_window.h"
#include "app/ui/properties_dialog.h"
#include "app/ui/qt_conversions.h"
#include "base/paths.h"
#include "base/strings.h"
#include "image/bmp.h"
#include "platform/file_operations.h"
#include "platform/settings_store.h"

namespace orv {

namespace {

// The destination folders of a copy or a move ("TODIR", and "TODIR2" for a pair of files): the
// folders used last, each with a button that browses for another.
std::optional<std::pair<std::string, std::string>> AskTargetFolders(QWidget* parent, bool move, bool two) {
    QDialog dialog(parent);
    dialog.setWindowTitle(Text(move ? 2800 : 2801));
    auto* form = new QFormLayout;
    QLineEdit* edits[2] = {};
    const char* settings[2] = {"ToDir", "ToDir2"};
    const char* labels[2] = {"Dossier Gauche :", "Dossier Droite :"};
    for (int i = 0; i < (two ? 2 : 1); ++i) {
        edits[i] = new QLineEdit(QString::fromStdString(RegReadString(settings[i])), &dialog);
        edits[i]->setMinimumWidth(dialog.fontMetrics().averageCharWidth() * 50);
        auto* browse = new QToolButton(&dialog);
        browse->setText("...");
        QLineEdit* edit = edits[i];
        QObject::connect(browse, &QToolButton::clicked, &dialog, [&dialog, edit] {
            const QString folder = QFileDialog::getExistingDirectory(&dialog, QString(), edit->text(),
                                                                     QFileDialog::DontUseNativeDialog);
            if (!folder.isEmpty()) edit->setText(folder);
        });
        auto* row = new QHBoxLayout;
        row->addWidget(edits[i], 1);
        row->addWidget(browse);
        form->addRow(QString::fromUtf8(labels[i]), row);
    }
    if (!RunDialog(dialog, form, Text(move ? 2804 : 2805))) return std::nullopt;
    std::pair<std::string, std::string> folders{edits[0]->text().toStdString(),
                                                two ? edits[1]->text().toStdString() : RegReadString("ToDir2")};
    RegWriteString("ToDir", folders.first);
    RegWriteString("ToDir2", folders.second);
    return folders;
}

}  // namespace

std::optional<int> AskFileType(QWidget* parent) {
    QDialog dialog(parent);
    dialog.setWindowTitle(QString::fromUtf8("Format Image Stéréo"));
    auto* layout = new QVBoxLayout;
    QButtonGroup group(&dialog);
    for (int type = 0; type <= kOpenTypeSingle; ++type) {
        const StereoFormat format = type == kOpenTypeSingle ? StereoFormat::Single : StereoFormat(type);
        auto* radio = new QRadioButton(QString::fromStdString(std::string(StereoFormatName(format))), &dialog);
        group.addButton(radio, type);
        layout->addWidget(radio);
    }
    group.button(0)->setChecked(true);
    if (!RunDialog(dialog, layout)) return std::nullopt;
    return group.checkedId();
}

std::optional<int> HandedFileType(QWidget* parent) {
    const int type = RegReadInt("comset", 0) / 10;
    return type == kOpenTypeAsk ? AskFileType(parent) : std::optional<int>(type);
}

// The picture as it would be saved: the arrangement shown, at full size, cut by the offsets.
HDIB MainWindow::OutputPicture() const {
    if (!doc_.IsPair()) return DibDuplicate(doc_.left.image);
    return ComposeOutput(doc_.left.image, doc_.right.image, controller_.State().arrangement.mode,
                         doc_.alignment.offsetX, doc_.alignment.offsetY, controller_.State().panorama, context_);
}

void MainWindow::CopyPicture() {
    const HDIB picture = OutputPicture();
    const QImage image = ToQImage(picture);
    if (image.isNull()) return ShowMessage(LoadResString(2513), LoadResString(2505));
    QApplication::clipboard()->setImage(image);
}

// A pasted picture is cut like a file handed to the program; the changes of what is shown are asked
// about before it is replaced.
void MainWindow::PastePicture() {
    const QImage image = QApplication::clipboard()->image();
    if (image.isNull() || !controller_.MayClose()) return;
    const std::optional<int> type = HandedFileType(this);
    if (!type) return;
    const HDIB picture = FromQImage(image);
    StereoCut cut = StereoCutImage(picture, OpenFormat(*type).value_or(StereoFormat::SideBySide));
    if (!cut.left) return ShowMessage(LoadResString(2503), LoadResString(2597));
    PairDocument doc;
    doc.left.image = std::move(cut.left);
    doc.right.image = std::move(cut.right);
    for (DocumentSide* side : {&doc.left, &doc.right}) {
        side->source.info.fileType = FileTypeCode::Pasted;
        side->source.info.sourceBits = image.depth() >= 24 ? 24 : image.depth();
        side->source.info.sourceWidth = image.width();
        side->source.info.sourceHeight = image.height();
    }
    DropReadAhead();
    shownFiles_.clear();
    walk_ = WalkStep();
    singleMode_ = !doc.right.image;
    ShowDocument(std::move(doc));
}

// The external application gets the picture shown, saved as "TMP.BMP" in the run's temporary folder,
// when the preferences say so. The program and its arguments are started directly, never through a shell.
void MainWindow::StartExternal() {
    QStringList command = QProcess::splitCommand(QString::fromStdString(RegReadString("GaibuFile")));
    std::string picturePath;
    if (doc_.left.image && (RegReadString("GaibuHiki") == "1" || command.isEmpty())) {
        const HDIB picture = OutputPicture();
        if (!picture) return ShowMessage(LoadResString(2506), LoadResString(2505));
        picturePath = tempFolder_ + "/TMP.BMP";
        if (tempFolder_.empty() || !BmpSave(nullptr, picturePath, picture))
            return ShowMessage(LoadResString(2509), picturePath);
    }
    // With no program chosen, the desktop's own application for the picture opens it.
    if (command.isEmpty()) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(picturePath)));
        return;
    }
    const QString program = command.takeFirst();
    if (!picturePath.empty()) command.push_back(QString::fromStdString(picturePath));
    QProcess::startDetached(program, command);
}

// After a delete or a move the walk shows what came after the files; with none left, nothing.
void MainWindow::StepAfterRemoval(const std::optional<WalkStep>& next) {
    std::error_code error;
    const bool there = next && std::filesystem::is_regular_file(next->left, error) &&
                       (next->right.empty() || std::filesystem::is_regular_file(next->right, error));
    const std::vector<std::string> gone = shownFiles_;
    DropReadAhead();
    if (there && next->left != gone[0]) {
        std::vector<std::string> paths{next->left};
        if (!next->right.empty()) paths.push_back(next->right);
        OpenDocument(paths, paths.size() > 1 ? kOpenTypeAsk : openType_);
        return;
    }
    shownFiles_.clear();
    walk_ = WalkStep();
    ShowDocument(PairDocument());
}

void MainWindow::DeleteFiles() {
    std::vector<std::string> files = shownFiles_;
    if (files.size() == 2 && files[0] == files[1]) files.pop_back();
    const std::string name =
        files.size() == 2 ? FileName(files[0]) + " / " + FileName(files[1]) : FileName(files[0]);
    if (Ask(FormatText(LoadResString(2803).c_str(), name.c_str()), LoadResString(2802), false) != Answer::Yes) return;
    const std::optional<WalkStep> next = WalkStepFrom(+1, false);
    for (const std::string& file : files)
        if (!MoveToTrash(file)) return ShowMessage(LoadResString(2509), file);
    StepAfterRemoval(next);
}

void MainWindow::CopyOrMoveFiles(bool move) {
    std::vector<std::string> files = shownFiles_;
    if (files.size() == 2 && files[0] == files[1]) files.pop_back();
    const auto folders = AskTargetFolders(this, move, files.size() == 2);
    if (!folders) return;
    const std::optional<WalkStep> next =
        move ? WalkStepFrom(+1, false) : std::nullopt;
    for (size_t i = 0; i < files.size(); ++i) {
        const std::string& folder = i == 0 ? folders->first : folders->second;
        FileCopyResult result = CopyIntoFolder(files[i], folder, move, false);
        // A file of the same name there is replaced only when the user says so.
        if (result == FileCopyResult::Exists) {
            if (Ask(LoadResString(2512), FileName(files[i]), false) != Answer::Yes) continue;
            result = CopyIntoFolder(files[i], folder, move, true);
        }
        if (result == FileCopyResult::Failed) return ShowMessage(LoadResString(2509), folder + "/" + FileName(files[i]));
    }
    std::error_code error;
    if (move && !std::filesystem::exists(files[0], error)) StepAfterRemoval(next);
}

bool MainWindow::RunFileCommand(int id) {
    switch (id) {
    case 2055: CopyPicture(); return true;
    case 2056: PastePicture(); return true;
    case 2073: StartExternal(); return true;
    case 2078: ShowProperties(); return true;
    case 4226:
    case 4227:
        if (!shownFiles_.empty()) CopyOrMoveFiles(id == 4227);
        return true;
    case 4228:
        if (!shownFiles_.empty()) DeleteFiles();
        return true;
    default: return false;
    }
}

// The properties of the files shown: the left one's, and the right one's when it comes from a file
// of its own.
void MainWindow::ShowProperties() {
    std::vector<PropertiesFile> files;
    for (const DocumentSide* side : {&doc_.left, &doc_.right}) {
        if (!side->image || side->source.path.empty()) continue;
        if (!files.empty() && files.front().path == side->source.path) continue;
        std::error_code error;
        if (!std::filesystem::is_regular_file(side->source.path, error)) continue;
        files.push_back({side->source.path, side->source.info, DibWidth(side->image), DibHeight(side->image)});
    }
    if (files.empty()) return;
    PropertiesDialog dialog(this, std::move(files));
    if (propertiesForTests) return propertiesForTests(dialog);
    dialog.exec();
}

}  // namespace orv
