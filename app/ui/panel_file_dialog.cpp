/*
 * Joins a batch job's panel to a Qt widget file dialog and turns the dialog's current state into
 * the job's list of input names. AttachPanel reshapes the dialog once, after the panel is built.
 * ChosenInputs reads the dialog's folder and selection afterwards, so the dialog must still exist
 * when it is called.
 */
#include "app/ui/panel_file_dialog.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QScreen>

#include "base/paths.h"
#include "batch/batch_inputs.h"

namespace orv {

void AttachPanel(QFileDialog& dialog, QWidget* panel) {
    // The widget dialog lays itself out in a grid: the panel takes a column of its own at the right.
    if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout()))
        grid->addWidget(panel, 0, grid->columnCount(), grid->rowCount(), 1);
    // Every button box found among the children is hidden, not only the first, so the panel's own
    // buttons are left to drive the dialog.
    for (auto* box : dialog.findChildren<QDialogButtonBox*>()) box->hide();
    // The size hint is widened by 30 average characters to make room for the panel's column; the
    // height stays the dialog's own.
    QSize size = dialog.sizeHint() + QSize(dialog.fontMetrics().averageCharWidth() * 30, 0);
    if (const QScreen* screen = dialog.screen()) size = size.boundedTo(screen->availableGeometry().size());
    dialog.resize(size);
}

std::vector<std::string> ChosenInputs(const QFileDialog& dialog, bool allFiles,
                                      const std::vector<std::string>& extensions) {
    const std::string folder = dialog.directory().absolutePath().toStdString();
    if (allFiles) return FolderInputs(folder, extensions);
    std::vector<std::string> chosen;
    // Only the name part of each selected path is kept; SelectedInputs receives the folder
    // separately.
    for (const QString& file : dialog.selectedFiles()) chosen.push_back(FileName(file.toStdString()));
    return SelectedInputs(folder, chosen, extensions);
}

}  // namespace orv
