// The window's batch commands: multi conversion over the files of a folder.
#include <QLineEdit>

#include "app/ui/main_window.h"
#include "app/ui/multi_conversion_dialog.h"

namespace orv {

namespace {

constexpr int kMultiConversion = 2121;

}  // namespace

bool MainWindow::RunBatchCommand(int id) {
    if (id != kMultiConversion) return false;
    MultiConversionDialog dialog(this, batchRecipe_, render_, tempFolder_, SaveSettingsNow().folder);
    if (multiConversionForTests) multiConversionForTests(dialog);
    else dialog.exec();
    batchRecipe_ = dialog.TakeRecipe();
    return true;
}

bool MainWindow::BatchEnabled(int id) const { return id == kMultiConversion; }

}  // namespace orv
