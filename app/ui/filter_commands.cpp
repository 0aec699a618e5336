// Sharpening (U) and edge detection from the window: the strength or threshold asked and kept in the
// settings, then the filter on each side on a worker, as one undo step.
#include <QDialog>
#include <QFormLayout>
#include <QSpinBox>
#include <algorithm>

#include "app/ui/form_dialog.h"
#include "app/ui/main_window.h"
#include "app/ui/worker_run.h"
#include "image/filters.h"
#include "platform/settings_store.h"

namespace orv {

namespace {
constexpr int kSharpen = 2124, kEdges = 2167;
}  // namespace

bool MainWindow::RunFilterCommand(int id) {
    if (id != kSharpen && id != kEdges) return false;
    if (!doc_.left.image || loading_) return true;
    const bool sharpen = id == kSharpen;
    const int stored = sharpen ? RegReadInt("nSharpen", 30) : RegReadInt("nEdgedtc", 16);
    QDialog dialog(this);
    dialog.setWindowTitle(QString::fromUtf8(sharpen ? "Netteté" : "Détection des bords"));
    auto* value = NumberBox(0, sharpen ? 64 : 255, sharpen && (stored < 0 || stored > 64) ? 30 : stored, &dialog);
    auto* form = new QFormLayout;
    form->addRow(QString::fromUtf8(sharpen ? "0(Doux) -- 64(Dur)" : "0 (Noir) - 255 (Blanc)"), value);
    const bool ok = RunDialogOr(dialog, form, filterForTests);
    if (!ok) return true;
    const int amount = value->value();
    RegWriteString(sharpen ? "nSharpen" : "nEdgedtc", std::to_string(amount));
    const bool both = doc_.IsPair() && !singleMode_;
    // The worker reads copies: the slide show may change what is shown meanwhile, and then the result
    // is dropped.
    const HDIB sourceLeft = DibDuplicate(doc_.left.image), sourceRight = both ? DibDuplicate(doc_.right.image) : HDIB();
    const int version = controller_.ImagesVersion();
    HDIB left, right;
    const auto apply = [&](const HDIB& image) { return sharpen ? ImageSharpen(image, amount) : ImageEdges(image, amount); };
    if (!RunOnWorker(this, dialog.windowTitle(), [&](const JobContext&) {
            left = apply(sourceLeft);
            if (both) right = apply(sourceRight);
        }))
        return true;
    // Out of memory, or another picture shown: the images stay as they are.
    if (!left || (both && !right) || controller_.ImagesVersion() != version) return true;
    if (!both) right = doc_.IsPair() ? DibDuplicate(doc_.right.image) : HDIB();
    controller_.ReplaceImages(std::move(left), std::move(right), doc_.alignment.offsetX, doc_.alignment.offsetY);
    Recompose(true);
    return true;
}

}  // namespace orv
