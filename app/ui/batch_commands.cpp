// The window's batch commands: multi conversion over the files of a folder, and the container jobs
// (lossless JPEG, DAS and MPO files).
#include "app/ui/container_batch_dialog.h"
#include "app/ui/lenticular_dialog.h"
#include "app/ui/main_window.h"
#include "app/ui/multi_conversion_dialog.h"

namespace orv {

namespace {

constexpr int kMultiConversion = 2121;
constexpr int kSeriesJob = 2261;
constexpr int kSeriesOneByOne = 2262;
constexpr int kSeriesToFirst = 2264;
constexpr int kLenticular = 2265;
constexpr int kLosslessJpeg = 2228;
constexpr int kDasFiles = 2125;
constexpr int kMpoFiles = 2145;

}  // namespace

bool MainWindow::RunBatchCommand(int id) {
    // Four ids share one dialog and differ only in the job. kMultiConversion maps to Pairs.
    if (id == kMultiConversion || id == kSeriesJob || id == kSeriesOneByOne || id == kSeriesToFirst) {
        const PanelJob job = id == kSeriesJob        ? PanelJob::Series
                             : id == kSeriesOneByOne ? PanelJob::SeriesOneByOne
                             : id == kSeriesToFirst  ? PanelJob::SeriesToFirst
                                                     : PanelJob::Pairs;
        MultiConversionDialog dialog(this, batchRecipe_, render_, tempFolder_, SaveSettingsNow().folder, job);
        // The dialog's alignment-settings button opens page 5 of the preferences.
        dialog.editAlignSettings = [this] { ShowPreferences(5); };
        // The test hook, when set, replaces the modal run.
        if (multiConversionForTests) multiConversionForTests(dialog);
        else dialog.exec();
        // The recipe is taken back however the dialog closed, so edits carry over to the next
        // opening.
        batchRecipe_ = dialog.TakeRecipe();
        return true;
    }
    if (id == kLenticular) {
        LenticularDialog dialog(this);
        // The print is taken even on cancel. Nothing is shown unless the dialog reports success
        // and a print exists.
        const bool made = lenticularForTests ? lenticularForTests(dialog) : dialog.exec() == QDialog::Accepted;
        HDIB print = dialog.TakePrint();
        if (!made || !print) return true;
        // The print is shown as one image held in memory, to be saved as any picture.
        PairDocument doc;
        doc.left.source.info.fileType = FileTypeCode::Pasted;
        doc.left.source.info.sourceBits = 24;
        doc.left.source.info.sourceWidth = DibWidth(print);
        doc.left.source.info.sourceHeight = DibHeight(print);
        doc.left.image = std::move(print);
        // The read-ahead, the list of shown files and the folder walk are reset, and single mode
        // is set, so the print is not tied to the folder that was being walked.
        DropReadAhead();
        shownFiles_.clear();
        walk_ = WalkStep();
        singleMode_ = true;
        ShowDocument(std::move(doc));
        return true;
    }
    // Any other id is not a batch command and is left to other handlers.
    if (id != kLosslessJpeg && id != kDasFiles && id != kMpoFiles) return false;
    const ContainerPanel panel = id == kLosslessJpeg ? ContainerPanel::Lossless
                                 : id == kDasFiles   ? ContainerPanel::Das
                                                     : ContainerPanel::Mpo;
    ContainerBatchDialog dialog(this, panel, tempFolder_, SaveSettingsNow().folder);
    if (containerBatchForTests) containerBatchForTests(dialog);
    else dialog.exec();
    return true;
}

bool MainWindow::BatchEnabled(int id) const {
    // Every batch command is enabled whatever is shown.
    return id == kMultiConversion || id == kSeriesJob || id == kSeriesOneByOne || id == kSeriesToFirst || id == kLenticular || id == kLosslessJpeg || id == kDasFiles || id == kMpoFiles;
}

}  // namespace orv
