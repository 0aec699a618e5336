// The window's hand alignment and crops: the free crop and its options, the custom and preset crops,
// the alignment mode's points, and applying alignment values to both images as one undo step.
#include <QCheckBox>
#include <QDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "app/crop.h"
#include "app/ui/easy_adjust_dialog.h"
#include "app/ui/form_dialog.h"
#include "app/ui/main_window.h"
#include "app/ui/qt_conversions.h"
#include "app/ui/view_widget.h"
#include "base/decimal.h"
#include "base/strings.h"
#include "image/transform.h"
#include "platform/settings_store.h"
#include "stereo/stereo_pair.h"

namespace orv {

namespace {

// Command ids handled here. kFirstPreset..kLastPreset is a run of five ids, and each one indexes
// the preset array as id - kFirstPreset, so 2063 selects preset 2. kFreeCrop and kFreeCropKey run
// the same command.
constexpr int kFreeCrop = 2022, kFreeCropKey = 2037, kFreeCropOptions = 2181, kCustomCrop = 2060, kFirstPreset = 2061,
              kLastPreset = 2065, kAlignmentMode = 2211, kSideBySide = 2010, kEasyAdjust = 2021,
              kPopOut = 2221;

// "FREETRIM": whether a drawn rectangle keeps an aspect, and which; the card buttons set one.
std::optional<FreeCropOptions> AskFreeCropOptions(QWidget* parent, FreeCropOptions options) {
    QDialog dialog(parent);
    // The title reuses the options command's menu text, with the accelerator mark and the trailing
    // "..." removed.
    dialog.setWindowTitle(Text(2181).remove('&').remove("..."));
    auto* keep = new QCheckBox(QString::fromUtf8("Conserver les proportions"), &dialog);
    keep->setChecked(options.keepAspect);
    auto* x = new QSpinBox(&dialog);
    auto* y = new QSpinBox(&dialog);
    // Both ratio terms accept 0 here. A zero is replaced when the dialog returns.
    for (QSpinBox* box : {x, y}) box->setRange(0, 99999);
    x->setValue(options.aspectX);
    y->setValue(options.aspectY);
    auto* aspect = new QHBoxLayout;
    aspect->addWidget(x);
    aspect->addWidget(new QLabel(":", &dialog));
    aspect->addWidget(y);
    auto* cards = new QGridLayout;
    const struct {
        const char* name;
        int x, y;
    } kCards[] = {{"Carte stéréo classique", 21, 23}, {"Carte Holmes", 26875, 31250}, {"6x13 Format", 1, 1},
                  {"Carte Cabinet", 4, 5}};
    // The four cards sit in a two-column grid at row i / 2 and column i % 2, so card 3 lands at
    // row 1, column 1.
    for (int i = 0; i < 4; ++i) {
        auto* button = new QPushButton(QString::fromUtf8(kCards[i].name), &dialog);
        // This keeps a focused card button from becoming the dialog's default button and taking
        // the Enter key.
        button->setAutoDefault(false);
        const int cx = kCards[i].x, cy = kCards[i].y;
        // The lambda captures the spin boxes, the checkbox and this card's ratio by value. A click
        // writes both terms and turns on keeping the aspect.
        QObject::connect(button, &QPushButton::clicked, &dialog, [=] {
            x->setValue(cx);
            y->setValue(cy);
            keep->setChecked(true);
        });
        cards->addWidget(button, i / 2, i % 2);
    }
    auto* form = new QFormLayout;
    form->addRow(keep);
    form->addRow(QString::fromUtf8("Rapport X:Y :"), aspect);
    form->addRow(cards);
    // On cancel the function returns nullopt, and the caller leaves the stored options untouched.
    if (!RunDialog(dialog, form)) return std::nullopt;
    // If either term is 0, both terms fall back to 4:4. For example, 16:0 becomes 4:4, never 16:4.
    return FreeCropOptions{keep->isChecked(), x->value() > 0 && y->value() > 0 ? x->value() : 4,
                           x->value() > 0 && y->value() > 0 ? y->value() : 4};
}

// "TRIMSIZE": the size of the custom crop, and whether a freely drawn rectangle is resized to it.
std::optional<std::pair<CropSize, bool>> AskCropSize(QWidget* parent, int imageWidth, int imageHeight) {
    QDialog dialog(parent);
    dialog.setWindowTitle(Text(kCustomCrop).remove('&').remove("..."));
    auto* width = new QSpinBox(&dialog);
    auto* height = new QSpinBox(&dialog);
    // The size can range from 1 up to the aligned size passed in, so the custom crop can never be
    // larger than the picture.
    width->setRange(1, imageWidth);
    height->setRange(1, imageHeight);
    width->setValue(imageWidth);
    height->setValue(imageHeight);
    auto* resize = new QCheckBox(QString::fromUtf8("Après le recadrage libre, redimensionner à la taille ci-dessus"), &dialog);
    // The resize checkbox starts from the stored "nTrimresd" value. It is written back only when
    // the dialog is accepted.
    resize->setChecked(RegReadInt("nTrimresd", 0) != 0);
    auto* form = new QFormLayout;
    form->addRow(QString::fromUtf8("Taille initiale de l'image :"), new QLabel(QString("%1 x %2").arg(imageWidth).arg(imageHeight), &dialog));
    form->addRow(QString::fromUtf8("Largeur :"), width);
    form->addRow(QString::fromUtf8("Hauteur :"), height);
    form->addRow(resize);
    if (!RunDialog(dialog, form)) return std::nullopt;
    RegWriteString("nTrimresd", resize->isChecked() ? "1" : "0");
    return std::pair{CropSize{width->value(), height->value()}, resize->isChecked()};
}

}  // namespace

// The size of the aligned pair: what is cropped and where points are picked.
QSize MainWindow::AlignedSize() const {
    // For a single image this is the left image's size. For a pair, the current offsets are turned
    // into a per-side crop, and the size after that crop is returned.
    const int W = DibWidth(doc_.left.image), H = DibHeight(doc_.left.image);
    if (!doc_.IsPair()) return {W, H};
    const SideCrop crop = OffsetsToCrop(W, H, doc_.alignment.offsetX, doc_.alignment.offsetY, false);
    return {AlignedWidth(W, crop, false), AlignedHeight(H, crop)};
}

// The target is first limited to the aligned size, so both the crop rectangle and the resize
// target fit the picture.
void MainWindow::StartFixedCrop(CropSize target, bool drawFreely) {
    const QSize size = AlignedSize();
    target = LimitedToImage(target, size.width(), size.height());
    if (drawFreely) {
        // A rectangle of the target's aspect is drawn, and the result resized to the target.
        cropResize_ = target;
        // cropResize_ stays set until ApplyCrop consumes it, so the rectangle drawn here is
        // resized to the target afterwards.
        view_->StartCrop(size.width(), size.height(), target.width, target.height, RegReadInt("n2action", 1) != 0);
    } else {
        cropResize_.reset();
        // A fixed frame of the target size is placed, and no resize is pending.
        view_->StartFrame(size.width(), size.height(), target.width, target.height);
    }
}

// Both the free crop and the fixed frames end here, with the rectangle picked in the aligned
// picture.
void MainWindow::ApplyCrop(const CropRect& rect) {
    if (!doc_.left.image) return;
    CroppedPair cut = CropPair(doc_, rect, false, cropResize_);
    // The resize target is cleared before the result is checked. A failed crop therefore cannot
    // leave a stale target for the next free crop.
    cropResize_.reset();
    if (!cut.left) return;
    // The controller takes both cropped images. Recompose and UpdateActions then refresh the view
    // and the commands' enabled state.
    controller_.ReplaceImages(std::move(cut.left), std::move(cut.right));
    Recompose(true);
    UpdateActions();
}

// Each click is handed to PickPoint, which advances picking_. A result only comes back once a full
// set of points is in.
void MainWindow::PointClicked(int pane, QPoint at, bool shift) {
    std::vector<std::pair<int, QPoint>> marks;
    const std::optional<PickedPoints> picked = PickPoint(picking_, pane, {at.x(), at.y()}, shift);
    // A mode of 0 after the click ends the tool. Otherwise the marks are redrawn from the points
    // stored so far.
    if (picking_.mode == 0) view_->CancelTool();
    else {
        // The points so far, marked where they were clicked.
        for (int p : {1, 2}) {
            // A pane's first point is marked when it is the pane clicked first, or once mode
            // reaches 34. Its second point is marked only on that first pane, from mode 33 on.
            const bool firstSet = p == picking_.firstPane || picking_.mode >= 34;
            const bool secondSet = p == picking_.firstPane && picking_.mode >= 33;
            if (firstSet) marks.push_back({p, QPoint(picking_.first[p].x, picking_.first[p].y)});
            if (secondSet) marks.push_back({p, QPoint(picking_.second[p].x, picking_.second[p].y)});
        }
        view_->SetMarks(marks);
    }
    if (!picked) return;
    const QSize size(DibWidth(doc_.left.image), DibHeight(doc_.left.image));
    // The correction is computed against the full left image's size, not the aligned size.
    const PointCorrection c = CorrectionFromPoints(*picked, size.width(), size.height());
    // The correction is added to the current offsets rather than replacing them.
    const int x = doc_.alignment.offsetX + c.dx, y = doc_.alignment.offsetY + c.dy;
    // With one pair of points only the offsets move. They are written straight into the document,
    // with no warp and no undo step.
    if (picked->pairs == 1) {
        doc_.alignment.offsetX = x;
        doc_.alignment.offsetY = y;
        Recompose(true);
        return;
    }
    // With more points, the per-side corrections and the new offsets go through ApplyAlignment,
    // which warps both images.
    AlignmentValues values;
    values.left = c.left;
    values.right = c.right;
    values.offsetX = x;
    values.offsetY = y;
    ApplyAlignment(values);
}

// Both images warped by their side's values, as one undo step with the new offsets; the two are
// brought to one size, and cut to what both show when the auto-crop setting asks for it. Neutral sides
// set the offsets alone, as an undo step of their own when asked.
void MainWindow::ApplyAlignment(const AlignmentValues& values, bool offsetsAsStep) {
    // A single image has nothing to align, so the call does nothing.
    if (!doc_.IsPair()) return;
    if (values.left.IsNeutral() && values.right.IsNeutral() && offsetsAsStep) {
        // The same images, so that undo brings the offsets back.
        HDIB left = DibDuplicate(doc_.left.image), right = DibDuplicate(doc_.right.image);
        // If either copy fails, nothing changes, including the offsets.
        if (!left || !right) return;
        controller_.ReplaceImages(std::move(left), std::move(right), values.offsetX, values.offsetY);
        Recompose(true);
        UpdateActions();
        return;
    }
    // Neutral sides without a step only move the offsets, and undo does not restore them.
    if (values.left.IsNeutral() && values.right.IsNeutral()) {
        doc_.alignment.offsetX = values.offsetX;
        doc_.alignment.offsetY = values.offsetY;
        Recompose(true);
        return;
    }
    WarpSettings s;
    // Both sides share these warp settings. The half field of view is derived from the focal
    // length.
    s.halfFov = HalfFovFromFocalLength(values.focalLength);
    s.canvasGrowth = values.canvasGrowth;
    s.reversePerspective = values.reversePerspective;
    // Each side's warp receives the other side's horizontal perspective, so the two are computed
    // against each other.
    AlignedSide left = AlignSide(doc_.left.image, values.left, values.right.perspectiveH, s);
    AlignedSide right = AlignSide(doc_.right.image, values.right, values.left.perspectiveH, s);
    // If either warp fails, or the sides cannot be brought to one size, the call returns and the
    // document keeps its images and values.
    if (!left.image || !right.image || !EqualizeSides(left.image, right.image)) return;
    // The auto-crop runs when "nAutoCrop" is 1, its default, and reverse perspective is off. It
    // keeps the intersection of both valid areas: left x 10..990 and right x 0..980 give 10..980.
    if (RegReadInt("nAutoCrop", 1) == 1 && !values.reversePerspective) {
        const int x0 = std::max(left.valid.left, right.valid.left), y0 = std::max(left.valid.top, right.valid.top);
        const int x1 = std::min(left.valid.right, right.valid.right), y1 = std::min(left.valid.bottom, right.valid.bottom);
        // An empty intersection leaves both images uncropped.
        if (x1 > x0 && y1 > y0) {
            HDIB l = ImageCropRect(left.image, x0, y0, x1, y1), r = ImageCropRect(right.image, x0, y0, x1, y1);
            // If either crop fails, both sides stay uncropped, so they keep the same size.
            if (l && r) {
                left.image = std::move(l);
                right.image = std::move(r);
            }
        }
    }
    doc_.alignment.left = values.left;
    doc_.alignment.right = values.right;
    controller_.ReplaceImages(std::move(left.image), std::move(right.image), values.offsetX, values.offsetY);
    Recompose(true);
    UpdateActions();
}

// Returns true for every id this file owns, even when the command does nothing. Returns false for
// other ids so other handlers can try them.
bool MainWindow::RunAlignCommand(int id) {
    const bool image = bool(doc_.left.image);
    switch (id) {
    case kFreeCrop:
    case kFreeCropKey: {
        if (!image) return true;
        // A panorama refuses the free crop and shows a message instead.
        if (controller_.State().panorama) {
            ShowMessage(LoadResString(2837), LoadResString(2515));
            return true;
        }
        // The options come from the stored "nAspect" text. When keepAspect is off, a 0:0 aspect is
        // passed.
        const FreeCropOptions options = FreeCropOptionsFrom(RegReadString("nAspect"));
        const QSize size = AlignedSize();
        // Clearing cropResize_ keeps a free crop from being resized to an earlier fixed target.
        cropResize_.reset();
        view_->StartCrop(size.width(), size.height(), options.keepAspect ? options.aspectX : 0,
                         options.keepAspect ? options.aspectY : 0, RegReadInt("n2action", 1) != 0);
        return true;
    }
    case kFreeCropOptions:
        // Accepted options are saved first. The free crop then starts through RunCommand, which
        // repeats the image and panorama checks.
        if (const auto options = AskFreeCropOptions(this, FreeCropOptionsFrom(RegReadString("nAspect")))) {
            RegWriteString("nAspect", FreeCropOptionsSetting(*options));
            RunCommand(kFreeCrop);
        }
        return true;
    case kCustomCrop: {
        if (!image) return true;
        const QSize size = AlignedSize();
        if (const auto chosen = AskCropSize(this, size.width(), size.height())) StartFixedCrop(chosen->first, chosen->second);
        return true;
    }
    case kEasyAdjust:
    case kPopOut: {
        if (!doc_.IsPair()) return true;
        // Each opening starts from neutral sides, the pair's offsets and the last focal length: the
        // values apply to the images as they are now.
        AlignmentValues start;
        start.focalLength = focalLength_;
        start.offsetX = doc_.alignment.offsetX;
        start.offsetY = doc_.alignment.offsetY;
        // The pop-out variant starts with a canvas growth of 5, and the dialog is told which
        // variant it is.
        if (id == kPopOut) start.canvasGrowth = 5;
        EasyAdjustDialog dialog(this, doc_, start, id == kPopOut);
        if (dialog.exec() != QDialog::Accepted) return true;
        // The focal length is remembered only when the dialog is accepted.
        focalLength_ = dialog.Values().focalLength;
        ApplyAlignment(dialog.Values());
        return true;
    }
    case kAlignmentMode:
        if (!doc_.IsPair()) return true;
        // Point picking needs one of these three arrangements. Any other arrangement is switched
        // to side by side first.
        if (const StereoMode m = controller_.State().arrangement.mode;
            m != StereoMode::SideBySide && m != StereoMode::OverUnder && m != StereoMode::AdjustmentView)
            RunCommand(kSideBySide);
        // A fresh PointPicking drops any points left over from an earlier run.
        picking_ = PointPicking();
        view_->StartPointPicking(AlignedSize().width(), AlignedSize().height());
        return true;
    default:
        if (id >= kFirstPreset && id <= kLastPreset) {
            // Presets read their resize flag from "nTrimress", which is a different setting from
            // the "nTrimresd" used by the custom crop dialog.
            if (image) StartFixedCrop(CropPresets(RegReadString("TrimingSize"))[id - kFirstPreset], RegReadInt("nTrimress", 0) != 0);
            return true;
        }
        return false;
    }
}

// Commands that act on points or both sides need a pair, crop commands need a left image, and
// every other id is disabled.
bool MainWindow::AlignEnabled(int id) const {
    if (id == kAlignmentMode || id == kEasyAdjust || id == kPopOut) return doc_.IsPair();
    return (id == kFreeCrop || id == kFreeCropKey || id == kFreeCropOptions || id == kCustomCrop ||
            (id >= kFirstPreset && id <= kLastPreset)) &&
           doc_.left.image;
}

// The preset items name their sizes.
void MainWindow::NamePresets() {
    // The five presets are re-read from "TrimingSize", so the menu follows the stored sizes.
    const std::array<CropSize, 5> presets = CropPresets(RegReadString("TrimingSize"));
    // Each label is formatted with the preset's width and height. Only the part before the first
    // tab is kept, and a missing action is skipped.
    for (int i = 0; i < 5; ++i)
        if (QAction* action = Action(kFirstPreset + i))
            action->setText(QString::fromStdString(FormatText(LoadResString(2629 + i).c_str(), presets[i].width, presets[i].height))
                                .section('\t', 0, 0));
}

}  // namespace orv
