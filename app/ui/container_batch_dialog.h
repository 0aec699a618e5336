// The container jobs' dialogs: Qt's own file dialog with a panel at its right, for the lossless JPEG
// joins, splits and turns, for making and taking apart DAS files, and for making and taking apart MPO
// files. The file type shown decides the job's direction; the run's log shows in the modeless
// "Conversions Multiples" dialog.
#pragma once

#include <QFileDialog>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "app/multi_conversion.h"
#include "batch/batch_run.h"

class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;

namespace orv {

class BatchProgressDialog;

class ContainerBatchDialog : public QFileDialog {
public:
    ContainerBatchDialog(QWidget* parent, ContainerPanel panel, std::string workFolder, const std::string& outputFolder);
    ~ContainerBatchDialog() override;

    // The job as the panel and the type shown say.
    ContainerOp Op() const;
    // The type shown, by its place in the list.
    int FileType() const;
    void SelectFileType(int type);
    // Starts the job over the selected files (or all files of the folder); false when nothing started.
    bool Convert(bool allFiles);
    BatchProgressDialog* Progress() const { return progress_; }
    const std::optional<BatchOutcome>& LastOutcome() const { return outcome_; }
    // A control by its number in the panel.
    QWidget* Control(int id) const;
    // The folder the outputs went to last.
    std::string OutputFolder() const;

    // Answers the questions in tests instead of asking; true is Yes.
    std::function<bool(const std::string& text, const std::string& caption)> answerForTests;

    void done(int result) override;

private:
    QWidget* MakePanel();
    void Refresh();
    bool Ask(const std::string& text, const std::string& caption);
    bool ReadyFolder(const std::string& folder);

    ContainerPanel panel_;
    std::string workFolder_;
    std::map<int, QWidget*> controls_;
    QWidget* panelWidget_ = nullptr;
    QButtonGroup* operations_ = nullptr;
    QLabel* folderLabel_ = nullptr;
    BatchProgressDialog* progress_ = nullptr;
    std::optional<BatchOutcome> outcome_;
};

}  // namespace orv
