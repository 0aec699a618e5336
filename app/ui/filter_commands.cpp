// Sharpening (U) and edge detection from the window: the strength or threshold asked and kept in the
// settings, then the filter on each side on a worker, as one undo step. The depth map (Ctrl+Shift+D)
// replaces the right image by the depth of the aligned pair, also on a worker and as one undo step.
#include <QDialog>
#include <QFormLayout>
#include <QSpinBox>
#include <algorithm>

#include "app/ui/form_dialog.h"
#include "app/ui/main_window.h"
#include "app/ui/worker_run.h"
#include "image/filters.h"
#include "platform/settings_store.h"
#include "stereo/depth_map.h"

namespace orv {

namespace {
constexpr int kSharpen = 2124, kEdges = 2167, kDepthMap = 2266;
}  // namespace

bool MainWindow::RunFilterCommand(int id) {
    if (id == kDepthMap) {
        RunDepthMap();
        return true;
    }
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

void MainWindow::RunDepthMap() {
    if (!doc_.IsPair() || loading_) return;
    HDIB left = DibDuplicate(doc_.left.image), right = DibDuplicate(doc_.right.image);
    const int version = controller_.ImagesVersion();
    const int offsetX = doc_.alignment.offsetX, offsetY = doc_.alignment.offsetY;
    const bool panorama = controller_.State().panorama;
    bool made = false;
    if (!RunOnWorker(this, QString::fromUtf8("Carte de profondeur"), [&](const JobContext&) {
            made = left && right && MakeDepthPair(left, right, offsetX, offsetY, panorama);
        }))
        return;
    // No map (out of memory), or another picture shown meanwhile: the pair stays as it was.
    if (!made || controller_.ImagesVersion() != version) return;
    controller_.ReplaceImages(std::move(left), std::move(right), 0, 0);
    Recompose(true);
}

}  // namespace orv
