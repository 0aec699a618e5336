/*
 * Builds the container jobs' dialog on Qt's non-native file dialog, with a side panel whose
 * controls are kept in a map under their numbers. The panel lets the user pick the operation, the
 * output folders and the right images' folder. Refresh shows or hides the panel's widgets whenever
 * the type filter, the operation or the right-images box changes. Convert reads the selection and
 * those controls into a ContainerRun, makes sure the folders exist, and asks for confirmation and
 * for replacements. It then hands the run to a BatchProgressDialog that is made once and reused;
 * the run's end re-enables the panel and stores the outcome. Closing or destroying the dialog
 * first stops the run and waits for it.
 */
#include "app/ui/container_batch_dialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <filesystem>

#include "app/ui/batch_progress_dialog.h"
#include "app/ui/panel_file_dialog.h"
#include "app/ui/qt_conversions.h"
#include "base/paths.h"
#include "base/strings.h"
#include "batch/batch_inputs.h"
#include "platform/settings_store.h"

namespace orv {

namespace {

namespace fs = std::filesystem;

QString Utf8(const std::string& text) { return QString::fromStdString(text); }

enum : int {
    kFolder = 1410, kFolderButton = 1269, kRightOutputFolder = 1411, kRightOutputButton = 4230,
    kRightImagesOn = 1424, kRightImages = 1425, kRightImagesButton = 1426,
    kSwap = 3141, kCopyMarkers = 3142, kConvertSelected = 1367, kConvertAll = 1368,
    kFirstOperation = 3097,
};

// Listed in the order of the radio ids 0 to 6 that MakePanel gives the buttons, which Op passes on
// to ContainerOpFor.
const char* const kOperations[] = {"Joindre images G && D", "Décomposer image côte-à-côte", "Rotation (90°)",
                                   "Rotation (180°)", "Rotation (270°)", "Rotation (Auto)",
                                   "Joindre images G && D && G"};

// Drops trailing slashes but keeps at least one character: "out//" becomes "out", while "/" stays
// "/".
std::string Trimmed(std::string folder) {
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

}  // namespace

ContainerBatchDialog::ContainerBatchDialog(QWidget* parent, ContainerPanel panel, std::string workFolder,
                                           const std::string& outputFolder)
    : QFileDialog(parent), panel_(panel), workFolder_(std::move(workFolder)) {
    // FileType looks for Qt's own type box by its object name, which is only found in the
    // non-native dialog.
    setOption(QFileDialog::DontUseNativeDialog);
    setFileMode(QFileDialog::ExistingFiles);
    setAcceptMode(QFileDialog::AcceptOpen);
    QStringList filters;
    for (const auto& [description, patterns] : ContainerFileTypes(panel)) {
        QStringList both;
        // Each pattern is offered in lower and in upper case, so "*.jpg *.mpo" becomes "*.jpg
        // *.JPG *.mpo *.MPO" for file systems that match case.
        for (const QString& pattern : Utf8(patterns).split(' ')) both << pattern << pattern.toUpper();
        filters << QString("%1 (%2)").arg(Utf8(description), both.join(' '));
    }
    setNameFilters(filters);
    setOption(QFileDialog::HideNameFilterDetails);
    // This is the folder the last confirmed run started from, saved in Convert; it is ignored when
    // it is no longer a folder.
    const std::string start = RegReadString("OpenFolder");
    if (!start.empty() && fs::is_directory(start)) setDirectory(Utf8(start));

    panelWidget_ = MakePanel();
    // The single (or left) output field and the right one start from the same folder; Refresh then
    // decides whether the right one is shown.
    static_cast<QLineEdit*>(Control(kFolder))->setText(Utf8(Trimmed(outputFolder)));
    static_cast<QLineEdit*>(Control(kRightOutputFolder))->setText(Utf8(Trimmed(outputFolder)));
    connect(this, &QFileDialog::filterSelected, this, [this] { Refresh(); });
    // Refresh needs folderLabel_ and the controls that MakePanel registers, so it must come after
    // MakePanel.
    Refresh();
    AttachPanel(*this, panelWidget_);
}

ContainerBatchDialog::~ContainerBatchDialog() {
    // A run still going must end before the panel goes away, because the run's end callback writes
    // into this dialog.
    if (progress_) progress_->StopAndWait();
}

QWidget* ContainerBatchDialog::Control(int id) const {
    const auto found = controls_.find(id);
    // Returns null for an id never registered, such as the lossless-only controls when another
    // panel is shown.
    return found == controls_.end() ? nullptr : found->second;
}

int ContainerBatchDialog::FileType() const {
    // The type box shows the descriptions only: its row is the type's place in the list.
    if (const auto* box = findChild<QComboBox*>("fileTypeCombo")) return std::max(0, box->currentIndex());
    // When the type box isn't found, the selected filter's place in the list is used instead, or 0
    // when none matches.
    return std::max(0, int(nameFilters().indexOf(selectedNameFilter())));
}

void ContainerBatchDialog::SelectFileType(int type) {
    // A type out of range leaves the filter as it is but still refreshes the panel.
    if (type >= 0 && type < nameFilters().size()) selectNameFilter(nameFilters()[type]);
    Refresh();
}

ContainerOp ContainerBatchDialog::Op() const {
    // With no radio checked (checkedId gives -1), or on a panel without operations, operation 0 is
    // used.
    return ContainerOpFor(panel_, FileType(), operations_ ? std::max(0, operations_->checkedId()) : 0);
}

QWidget* ContainerBatchDialog::MakePanel() {
    auto* panel = new QWidget(this);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    // The buttons are not auto-default, so they never become the dialog's default button for
    // Enter.
    const auto button = [&](int id, const char* text) {
        auto* push = new QPushButton(QString::fromUtf8(text), panel);
        push->setAutoDefault(false);
        controls_[id] = push;
        return push;
    };
    // Builds a labelled line edit with its browse button; the picked folder replaces the text only
    // when the user didn't cancel the picker.
    const auto folderRow = [&](int edit, int browse, const char* browseText, QLabel* label) {
        auto* row = new QHBoxLayout;
        auto* line = new QLineEdit(panel);
        line->setMinimumWidth(line->fontMetrics().averageCharWidth() * 30);
        controls_[edit] = line;
        row->addWidget(label);
        row->addWidget(line, 1);
        connect(button(browse, browseText), &QPushButton::clicked, this, [this, line] {
            const QString chosen = QFileDialog::getExistingDirectory(this, Text(2613), line->text());
            if (!chosen.isEmpty()) line->setText(chosen);
        });
        row->addWidget(Control(browse));
        return row;
    };

    if (panel_ == ContainerPanel::Lossless) {
        auto* group = new QGroupBox(panel);
        auto* radios = new QVBoxLayout(group);
        operations_ = new QButtonGroup(this);
        // The radio ids are 0 to 6, the index into kOperations; controls_ keys the same radios
        // from kFirstOperation.
        for (int op = 0; op < 7; ++op) {
            auto* radio = new QRadioButton(QString::fromUtf8(kOperations[op]), group);
            controls_[kFirstOperation + op] = radio;
            operations_->addButton(radio, op);
            radios->addWidget(radio);
        }
        // The first operation starts checked, so Op begins with a real button id.
        operations_->button(0)->setChecked(true);
        connect(operations_, &QButtonGroup::idClicked, this, [this] { Refresh(); });
        column->addWidget(group);
        auto* swap = new QCheckBox(QString::fromUtf8("Échanger Gauche/Droite"), panel);
        auto* markers = new QCheckBox(QString::fromUtf8("Copier tous les marqueurs supplémentaires (EXIF inclus)"), panel);
        // Copying markers is on by default; Convert reads both boxes only on this panel.
        markers->setChecked(true);
        controls_[kSwap] = swap;
        controls_[kCopyMarkers] = markers;
        column->addWidget(swap);
        column->addWidget(markers);
    }
    // This is the right images' row: Refresh shows the box only for jobs that read pairs, and
    // shows its edit and button only when the box is ticked.
    auto* rightImages = new QCheckBox(QString::fromUtf8("Dossier Img. droites : "), panel);
    controls_[kRightImagesOn] = rightImages;
    connect(rightImages, &QCheckBox::toggled, this, [this] { Refresh(); });
    auto* rightRow = new QHBoxLayout;
    auto* rightEdit = new QLineEdit(panel);
    controls_[kRightImages] = rightEdit;
    rightRow->addWidget(rightImages);
    rightRow->addWidget(rightEdit, 1);
    connect(button(kRightImagesButton, "..."), &QPushButton::clicked, this, [this, rightEdit] {
        const QString chosen = QFileDialog::getExistingDirectory(this, Text(2613), rightEdit->text());
        if (!chosen.isEmpty()) rightEdit->setText(chosen);
    });
    rightRow->addWidget(Control(kRightImagesButton));
    column->addLayout(rightRow);
    folderLabel_ = new QLabel(panel);
    column->addLayout(folderRow(kFolder, kFolderButton, "Sélectionner...", folderLabel_));
    auto* rightLabel = new QLabel(QString::fromUtf8("Dossier Droite :"), panel);
    // The right folder's label is registered under 3318 so that Refresh can hide it together with
    // the right folder's field and button.
    controls_[3318] = rightLabel;
    column->addLayout(folderRow(kRightOutputFolder, kRightOutputButton, "Choix...", rightLabel));
    auto* buttons = new QHBoxLayout;
    connect(button(kConvertSelected, "Convertir fic. sélectionnés"), &QPushButton::clicked, this, [this] { Convert(false); });
    connect(button(kConvertAll, "Convertir tous les fichiers"), &QPushButton::clicked, this, [this] { Convert(true); });
    buttons->addWidget(Control(kConvertSelected));
    buttons->addWidget(Control(kConvertAll));
    column->addLayout(buttons);
    column->addStretch();
    return panel;
}

// The folders the job needs: a left and a right one for the jobs that write two, else one; the right
// images' folder for the jobs that read pairs.
void ContainerBatchDialog::Refresh() {
    // Runs at construction and whenever the filter, the operation or the right-images box changes,
    // so the title and the visible folders always follow the job.
    const ContainerOp op = Op();
    setWindowTitle(Utf8(ContainerTitle(panel_, FileType())));
    const bool two = WritesTwoFolders(op);
    folderLabel_->setText(QString::fromUtf8(two ? "Dossier Gauche :" : "Dossier destinat. :"));
    for (int id : {int(3318), int(kRightOutputFolder), int(kRightOutputButton)}) Control(id)->setVisible(two);
    const bool pairs = ReadsPairs(op);
    auto* rightOn = static_cast<QCheckBox*>(Control(kRightImagesOn));
    rightOn->setVisible(pairs);
    Control(kRightImages)->setVisible(pairs && rightOn->isChecked());
    Control(kRightImagesButton)->setVisible(pairs && rightOn->isChecked());
}

bool ContainerBatchDialog::Ask(const std::string& text, const std::string& caption) {
    // In tests, the hook gets the question's text and caption, and its answer stands for Yes or
    // No.
    if (answerForTests) return answerForTests(text, caption);
    return QMessageBox::question(this, Utf8(caption), Utf8(text), QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

// The folder, made when the user agrees; false when it is not there in the end.
bool ContainerBatchDialog::ReadyFolder(const std::string& folder) {
    std::error_code error;
    // An empty field is refused outright with a warning, without asking to create anything.
    if (folder.empty()) {
        if (answerForTests) answerForTests(LoadResString(2613), "");
        else QMessageBox::warning(this, Text(2515), Text(2613));
        return false;
    }
    if (!folder.empty() && fs::is_directory(folder, error)) return true;
    // A missing folder is made only after a Yes. create_directories reports failure through
    // `error` instead of throwing, so the second is_directory check is what decides.
    if (!Ask(FormatText(LoadResString(2614).c_str(), folder.c_str()), folder)) return false;
    fs::create_directories(folder, error);
    if (!folder.empty() && fs::is_directory(folder, error)) return true;
    if (answerForTests) answerForTests(LoadResString(2615), folder);
    else QMessageBox::warning(this, Utf8(folder), Text(2615));
    return false;
}

std::string ContainerBatchDialog::OutputFolder() const {
    // Reads the field as it stands now, with trailing slashes removed.
    return Trimmed(static_cast<QLineEdit*>(Control(kFolder))->text().toStdString());
}

bool ContainerBatchDialog::Convert(bool allFiles) {
    // A second Convert while a run is going does nothing and returns false.
    if (progress_ && progress_->Running()) return false;
    const ContainerOp op = Op();
    const std::vector<std::string> extensions = ContainerExtensions(panel_, FileType());
    const std::string folder = directory().absolutePath().toStdString();
    std::vector<std::string> names = ChosenInputs(*this, allFiles, extensions);
    // When nothing is selected, or no file in the folder matches, Convert stops here before any
    // folder is checked or made.
    if (names.empty()) return false;

    ContainerRun run;
    run.op = op;
    run.folder = OutputFolder();
    const bool two = WritesTwoFolders(op);
    run.rightFolder = two ? Trimmed(static_cast<QLineEdit*>(Control(kRightOutputFolder))->text().toStdString()) : "";
    // The right folder is checked only for jobs that write two folders; a refusal or a failure for
    // either folder stops Convert before any question about the run.
    if (!ReadyFolder(run.folder) || (two && !ReadyFolder(run.rightFolder))) return false;
    if (panel_ == ContainerPanel::Lossless) {
        run.swap = static_cast<QCheckBox*>(Control(kSwap))->isChecked();
        run.copyMarkers = static_cast<QCheckBox*>(Control(kCopyMarkers))->isChecked();
    }
    if (ReadsPairs(op)) {
        const std::string rightImages = static_cast<QLineEdit*>(Control(kRightImages))->text().toStdString();
        // Pairing with the right folder goes by position when all files are converted and by name
        // for a selection. A ticked box with an empty folder field falls back to pairing the
        // chosen files two by two.
        if (static_cast<QCheckBox*>(Control(kRightImagesOn))->isChecked() && !rightImages.empty())
            run.items = PairedItems(folder, PairWithRightFolder(names, FolderInputs(rightImages, extensions),
                                                                allFiles ? PairBy::Position : PairBy::Name),
                                    rightImages);
        else
            run.items = PairedItems(folder, PairTwoByTwo(names));
    } else {
        // Single-image jobs run in case-insensitive name order, and each item holds one full path.
        std::sort(names.begin(), names.end(), LessIgnoreCase);
        for (const std::string& name : names) run.items.push_back({{(fs::path(folder) / name).string()}});
    }
    // This is only for the confirmation text, where both folders are shown joined by a slash.
    const std::string where = two ? run.folder + "/" + run.rightFolder : run.folder;
    // The count shown is the number of chosen files, which for paired jobs is not the number of
    // items.
    if (!Ask(FormatText(LoadResString(2616).c_str(), int(names.size()), ContainerKindWord(op).c_str(), where.c_str()),
             LoadResString(2617)))
        return false;
    // Every output path of every item is collected so that the existing ones can be confirmed at
    // once; the agreed set then travels with the run.
    std::vector<std::string> outputs;
    for (size_t i = 0; i < run.items.size(); ++i)
        for (const std::string& output : ContainerOutputs(run, i)) outputs.push_back(output);
    run.mayReplace = AgreedReplacements(this, outputs, answerForTests);
    // The folder is remembered only once the run is confirmed; the constructor opens there next
    // time.
    RegWriteString("OpenFolder", folder);
    // The progress dialog is made once and reused by later runs; its "Sortir" closes this dialog.
    if (!progress_) {
        progress_ = new BatchProgressDialog(this, true);
        progress_->exitRequested = [this] { reject(); };
    }
    // LastOutcome stays empty, and the panel stays disabled, until this run's end callback fills
    // in the outcome and re-enables it.
    outcome_.reset();
    panelWidget_->setEnabled(false);
    // The run is captured by value, so later changes to the panel don't reach the worker.
    progress_->Start([run](const JobContext& context, const BatchLog& log) { return RunContainerBatch(run, context, log); },
                     workFolder_, [this](const BatchOutcome& outcome) {
                         outcome_ = outcome;
                         panelWidget_->setEnabled(true);
                     });
    progress_->show();
    progress_->raise();
    return true;
}

void ContainerBatchDialog::done(int result) {
    // Any way of closing first stops the run and waits for the worker, then hides the modeless
    // log.
    if (progress_) {
        progress_->StopAndWait();
        progress_->hide();
    }
    QFileDialog::done(result);
}

}  // namespace orv
