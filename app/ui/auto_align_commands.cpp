// Automatic alignment from the window: the full alignment with its tries and cache (Alt+A), and the
// quick alignment of the offsets alone, of the pair shown or after a step through the folder. Each
// run works on a worker with a progress dialog whose button stops it.
#include <QDialog>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QGridLayout>
#include <QLabel>
#include <QMetaObject>
#include <QProgressDialog>
#include <QPushButton>
#include <QVBoxLayout>
#include <QThread>
#include <QTimer>
#include <filesystem>

#include "align/auto_align.h"
#include "align/auto_align_settings.h"
#include "app/align_result.h"
#include "app/ui/main_window.h"
#include "app/ui/worker_run.h"
#include "base/job_context.h"
#include "base/strings.h"
#include "platform/auto_align_store.h"
#include "base/work_folder.h"

namespace orv {

namespace {

constexpr int kAutoAlign = 2234, kNextAligned = 2088, kPreviousAligned = 2089, kQuickAlign = 2090,
              kWriteAlignment = 2126;

}  // namespace

std::optional<AutoAlignOutcome> MainWindow::AlignOnWorker(const AlignmentRun& run, bool recompute) {
    // The worker reads copies: the window may not change the images under it, and the walk's read-ahead
    // and the slide show keep running.
    const HDIB left = DibDuplicate(doc_.left.image), right = DibDuplicate(doc_.right.image);
    if (!left || !right) return std::nullopt;
    const std::string leftPath = doc_.left.source.path;
    // A folder of the run's own: the program's temporary folder is shared by every window of the
    // program started with the same settings, and removed when one of them closes.
    const std::optional<WorkFolder> work = WorkFolder::Create();
    if (!work) return std::nullopt;
    const std::string folder = work->Path();
    const AutoAlignSettings settings = LoadAutoAlignSettings();
    AutoAlignOutcome outcome;
    if (!RunOnWorker(this, QString::fromUtf8("Alignement automatique"),
                     [&](const JobContext&) { outcome = AutoAlign(leftPath, left, right, settings, run, recompute, folder); }))
        return std::nullopt;
    return outcome;
}

// Up to four tries with growing working images, a stored result used when the user wants it; fewer
// than 20 points matched is reported and changes nothing. One undo step takes it all back.
void MainWindow::AutoAlignPair() {
    if (!doc_.IsPair() || singleMode_) return;
    const std::string& leftPath = doc_.left.source.path;
    std::error_code error;
    const std::string cache =
        !leftPath.empty() && std::filesystem::is_regular_file(leftPath, error) ? AlignmentCachePath(leftPath) : "";
    bool recompute = true;
    if (!cache.empty() && std::filesystem::exists(cache, error) && Ask(LoadResString(2817), cache, false) == Answer::Yes)
        recompute = false;
    std::optional<AutoAlignOutcome> outcome;
    for (int attempt = 1; attempt <= 4; ++attempt) {
        outcome = AlignOnWorker({.attempt = attempt}, recompute);
        if (!outcome) return;  // stopped
        if (outcome->matchedCount > 50 || !recompute) break;
    }
    if (outcome->matchedCount < 20 && recompute) {
        ShowMessage("Auto adjustment error!", LoadResString(2505));
        return;
    }
    const AutoAlignSettings settings = LoadAutoAlignSettings();
    if (alignResult_) alignResult_->close();
    if (!settings.shiftOnly) ShowAlignResult(*outcome, settings.windowMode);
    fromAutoAlign_ = true;
    ApplyAlignment(outcome->values, true);
}

// Modeless, beside the picture: what the last Alt+A found, until closed or replaced by the next result.
void MainWindow::ShowAlignResult(const AutoAlignOutcome& outcome, int windowMode) {
    const AlignResultTexts t = FormatAlignResult(outcome, DibWidth(doc_.left.image), windowMode);
    auto* dialog = new QDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QString::fromUtf8("Valeurs de l'Alignement automatique"));
    auto* grid = new QGridLayout;
    auto text = [dialog](const std::string& s) {
        auto* label = new QLabel(QString::fromStdString(s), dialog);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        return label;
    };
    grid->addWidget(text("Gauche"), 0, 1, Qt::AlignRight);
    grid->addWidget(text("Droite"), 0, 2, Qt::AlignRight);
    int row = 1;
    auto pair = [&](const char* name, const std::string (&values)[2]) {
        grid->addWidget(text(name), row, 0);
        grid->addWidget(text(values[0]), row, 1, Qt::AlignRight);
        grid->addWidget(text(values[1]), row, 2, Qt::AlignRight);
        ++row;
    };
    auto one = [&](const char* name, const std::string& value) {
        grid->addWidget(text(name), row, 0);
        grid->addWidget(text(value), row, 1, 1, 2, Qt::AlignRight);
        ++row;
    };
    pair("Rotation", t.rotation);
    pair("Taille", t.size);
    pair("Perspective verticale", t.perspectiveV);
    pair("Perspective horizontale", t.perspectiveH);
    one("Décalage vertical", t.vertical);
    one("Décalage horizontal", t.horizontal);
    one("Profondeur", t.depth);
    one("Barillet", t.barrel);
    grid->setHorizontalSpacing(grid->horizontalSpacing() * 3);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, dialog);
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::close);
    auto* layout = new QVBoxLayout(dialog);
    layout->addLayout(grid);
    layout->addWidget(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // The window's keys keep acting on the picture while the values are in front.
    dialog->addActions(actions());
    alignResult_ = dialog;
    dialog->show();
    activateWindow();
}

// The offsets alone, from the smallest working images up: stops at the first try with more than 20
// points. Nothing matched leaves the offsets as they were.
void MainWindow::QuickAlignPair() {
    if (!doc_.IsPair()) return;
    std::optional<AutoAlignOutcome> outcome;
    for (int level = 0; level <= 2; ++level) {
        outcome = AlignOnWorker({.attempt = 0, .quickLevel = level}, true);
        if (!outcome) return;
        if (outcome->matchedCount > 20) break;
    }
    if (outcome->matchedCount == 0) return;
    ApplyAlignment(outcome->values);
}

bool MainWindow::RunAutoAlignCommand(int id) {
    switch (id) {
    case kAutoAlign: AutoAlignPair(); return true;
    case kQuickAlign: QuickAlignPair(); return true;
    case kNextAligned:
    case kPreviousAligned:
        // Aligned once the next pair is shown, which may be read on a worker first.
        quickAlignWhenShown_ = true;
        RunCommand(id == kNextAligned ? 2069 : 2070);
        return true;
    case kWriteAlignment: {
        // After Alt+A, the offsets as they are now (moved by hand since) go into the stored result.
        const std::string& leftPath = doc_.left.source.path;
        std::error_code error;
        if (!fromAutoAlign_ || leftPath.empty() || !std::filesystem::exists(AlignmentCachePath(leftPath), error))
            return true;
        const std::string cache = AlignmentCachePath(leftPath);
        const int x = doc_.alignment.offsetX, y = doc_.alignment.offsetY;
        if (WriteCachePosition(cache, x, y))
            ShowMessage(FormatText(LoadResString(2521).c_str(), -x, -y, cache.c_str()), "Orvelle");
        else
            ShowMessage(LoadResString(2509), cache);
        return true;
    }
    default: return false;
    }
}

bool MainWindow::AutoAlignEnabled(int id) const {
    if (id == kWriteAlignment) return fromAutoAlign_ && doc_.IsPair();
    return (id == kAutoAlign || id == kQuickAlign || id == kNextAligned || id == kPreviousAligned) && doc_.IsPair();
}

void MainWindow::QuickAlignIfAsked() {
    if (!quickAlignWhenShown_) return;
    quickAlignWhenShown_ = false;
    QTimer::singleShot(0, this, [this] { QuickAlignPair(); });
}

}  // namespace orv
