// Resize (R) and format (Shift+R) of the aligned pair: each cuts both images to their aligned overlap,
// makes one undo step, and leaves the offsets at 0. The format dialog previews the pair as a red/cyan
// anaglyph from small copies, so it follows every change of its fields at once.
#include <QButtonGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>

#include "app/resize_format.h"
#include "app/ui/form_dialog.h"
#include "app/ui/main_window.h"
#include "app/ui/qt_conversions.h"
#include "base/strings.h"
#include "image/scale.h"
#include "image/transform.h"
#include "platform/settings_store.h"
#include "stereo/stereo_pair.h"

namespace orv {

namespace {

// The two commands this file answers, resize and format, and the two it runs after them, fit view
// and add text.
constexpr int kResize = 2023, kFormat = 4237, kFitView = 2003, kAddText = 2129;

QString Utf8(const char* text) { return QString::fromUtf8(text); }

// The canvas colour kept as 0x00BBGGRR.
QColor ColourOf(uint32_t c) { return QColor(int(c & 0xFF), int(c >> 8 & 0xFF), int(c >> 16 & 0xFF)); }
// This is the inverse of ColourOf, with red in the low byte: QColor(255, 128, 0) gives 0x000080FF.
uint32_t SettingOf(const QColor& c) { return uint32_t(c.red()) | uint32_t(c.green()) << 8 | uint32_t(c.blue()) << 16; }

}  // namespace

// Returns whether the id belongs here. It answers true even when nothing runs (no left image, or a
// load under way), so the caller counts the command as handled.
bool MainWindow::RunResizeCommand(int id) {
    if (id != kResize && id != kFormat) return false;
    if (!doc_.left.image || loading_) return true;
    id == kResize ? ResizePairCommand() : FormatPairCommand();
    return true;
}

// Returns fresh copies, so the document's images stay untouched until ReplaceImages takes the new
// ones. A single image gives its copy and a null right side. A pair is cut by the margins derived
// from the alignment offsets, and the last argument marks which side is cut. In panorama state
// both sides come back whole.
std::pair<HDIB, HDIB> MainWindow::AlignedCuts() const {
    if (!doc_.IsPair()) return {DibDuplicate(doc_.left.image), HDIB()};
    const bool panorama = controller_.State().panorama;
    const SideCrop crop = OffsetsToCrop(DibWidth(doc_.left.image), DibHeight(doc_.left.image), doc_.alignment.offsetX,
                                        doc_.alignment.offsetY, panorama);
    if (panorama) return {DibDuplicate(doc_.left.image), DibDuplicate(doc_.right.image)};
    return {ImageCropMargins(doc_.left.image, crop, false), ImageCropMargins(doc_.right.image, crop, true)};
}

// An empty result means the resize failed: a message is shown and the document keeps its images.
// Otherwise both sides are already cut to their overlap, so the offsets restart at 0.
void MainWindow::FinishResize(std::optional<std::pair<HDIB, HDIB>> done) {
    if (!done) {
        ShowMessage(LoadResString(2588), LoadResString(2505));
        return;
    }
    controller_.ReplaceImages(std::move(done->first), std::move(done->second), 0, 0);
    RunCommand(kFitView);
}

void MainWindow::ResizePairCommand() {
    const QSize aligned = AlignedSize();
    ResizeSettings& s = resize_;
    // resize_ lives on between calls. A width or height of 0 or less (the first use) starts from
    // the aligned size.
    if (s.width <= 0) s.width = aligned.width();
    if (s.height <= 0) s.height = aligned.height();

    QDialog dialog(this);
    dialog.setWindowTitle(Utf8("Redimensionner"));
    auto* form = new QFormLayout;
    form->addRow(Utf8("Taille initiale :"), new QLabel(QString("%1 x %2").arg(aligned.width()).arg(aligned.height())));
    auto* x = NumberBox(1, kDibMaxSide, s.width, &dialog);
    auto* y = NumberBox(1, kDibMaxSide, s.height, &dialog);
    form->addRow(Utf8("X:"), x);
    form->addRow(Utf8("Y:"), y);
    auto* aspect = new QGroupBox(Utf8("Proportions"), &dialog);
    auto* aspectColumn = new QVBoxLayout(aspect);
    auto* modes = new QButtonGroup(aspect);
    // Each radio's id is its s.aspect value, 0 to 2. Mode 1 makes one side follow the other.
    const char* texts[] = {"Ne pas le conserver", "Le conserver", "Le conserver avec bordures"};
    for (int i = 0; i < 3; ++i) {
        auto* radio = new QRadioButton(Utf8(texts[i]), aspect);
        radio->setChecked(s.aspect == i);
        modes->addButton(radio, i);
        aspectColumn->addWidget(radio);
    }
    form->addRow(aspect);
    auto* resample = new QCheckBox(Utf8("Re-échantillonner"), &dialog);
    resample->setChecked(s.resample);
    form->addRow(resample);
    // Mode 1: one side typed, the other follows the aligned proportions.
    const auto follow = [=](bool fromY) {
        if (modes->checkedId() != 1) return;
        QSpinBox* other = fromY ? x : y;
        // The blocker keeps the other box's valueChanged from calling follow back. Without it each
        // box would recompute the one just typed, and rounding could move it.
        const QSignalBlocker quiet(other);
        other->setValue(KeptSide(fromY ? y->value() : x->value(), aligned.width(), aligned.height(), fromY));
    };
    connect(x, &QSpinBox::valueChanged, &dialog, [=] { follow(false); });
    connect(y, &QSpinBox::valueChanged, &dialog, [=] { follow(true); });
    // idClicked fires for any of the three modes. The width cap applies with resampling in every
    // mode, while follow only acts in mode 1.
    connect(modes, &QButtonGroup::idClicked, &dialog, [=] {
        if (resample->isChecked() && x->value() > aligned.width()) {
            const QSignalBlocker quiet(x);
            x->setValue(aligned.width());
        }
        follow(false);
    });
    const bool ok = RunDialogOr(dialog, form, resizeForTests);
    if (!ok) return;
    s.width = x->value();
    s.height = y->value();
    // checkedId is -1 when no radio is checked (s.aspect outside 0 to 2), and that is stored as 0.
    s.aspect = std::max(0, modes->checkedId());
    s.resample = resample->isChecked();
    // The cuts are made only once the dialog is accepted, so a cancel copies nothing.
    auto [left, right] = AlignedCuts();
    FinishResize(ResizePair(left, right, s, controller_.State().resample));
}

void MainWindow::FormatPairCommand() {
    const QSize aligned = AlignedSize();
    // The settings come from the "format" setting, adapted to the aligned size. They are written
    // back only after OK.
    FormatSettings s = WithAlignedSize(ParseFormatSettings(RegReadString("format")), aligned.width(), aligned.height());
    auto [left, right] = AlignedCuts();
    if (!left) return;
    // Small copies for the preview, and the settings scaled with them.
    const double k = std::min(1.0, 640.0 / std::max({s.canvasWidth, s.canvasHeight, 1}));
    // Each copy keeps at least 1 x 1 pixels; a null side (a single image has no right side) stays
    // null.
    const auto small = [k](const HDIB& image) {
        return image ? ImageResize(image, std::max(1, int(DibWidth(image) * k)), std::max(1, int(DibHeight(image) * k)))
                     : HDIB();
    };
    const HDIB smallLeft = small(left), smallRight = small(right);

    QDialog dialog(this);
    dialog.setWindowTitle(Utf8("Formatage"));
    auto* column = new QVBoxLayout;
    column->addWidget(new QLabel(QString::fromStdString(FormatText(LoadResString(2424).c_str(), aligned.width(), aligned.height()))));
    auto* work = new QGroupBox(Utf8("Zone de travail"), &dialog);
    auto* workForm = new QHBoxLayout(work);
    auto* canvasW = NumberBox(1, kDibMaxSide, s.canvasWidth, work);
    auto* canvasH = NumberBox(1, kDibMaxSide, s.canvasHeight, work);
    workForm->addWidget(new QLabel(Utf8("Larg. :"), work));
    workForm->addWidget(canvasW);
    workForm->addWidget(new QLabel(Utf8("Haut. :"), work));
    workForm->addWidget(canvasH);
    auto* colour = new QPushButton(Utf8("Sélect."), work);
    auto* swatch = new QLabel(work);
    swatch->setFixedSize(32, 20);
    swatch->setAutoFillBackground(true);
    workForm->addWidget(colour);
    workForm->addWidget(swatch);
    workForm->addStretch();
    column->addWidget(work);
    auto* box = new QGroupBox(Utf8("Zone image"), &dialog);
    auto* boxGrid = new QHBoxLayout(box);
    // The position fields accept negative values, so the image box may start left of or above the
    // canvas.
    auto* left0 = NumberBox(-kDibMaxSide, kDibMaxSide, s.boxLeft, box);
    auto* top0 = NumberBox(-kDibMaxSide, kDibMaxSide, s.boxTop, box);
    auto* boxW = NumberBox(1, kDibMaxSide, s.boxWidth, box);
    auto* boxH = NumberBox(1, kDibMaxSide, s.boxHeight, box);
    for (auto [text, field] : {std::pair{"Gauche :", left0}, {"Haut :", top0}, {"Largeur :", boxW}, {"Hauteur :", boxH}}) {
        boxGrid->addWidget(new QLabel(Utf8(text), box));
        boxGrid->addWidget(field);
    }
    column->addWidget(box);
    auto* row = new QHBoxLayout;
    auto* centreH = new QPushButton(Utf8("Centrage H."), &dialog);
    auto* centreV = new QPushButton(Utf8("Centrage V."), &dialog);
    auto* shift = NumberBox(-kDibMaxSide, kDibMaxSide, s.shift, &dialog);
    row->addWidget(centreH);
    row->addWidget(centreV);
    row->addWidget(new QLabel(Utf8("Fenêtre flottante:"), &dialog));
    row->addWidget(shift);
    row->addStretch();
    column->addLayout(row);
    auto* startText = new QCheckBox(Utf8("Lancer 'Ajouter texte...' après Formatage"), &dialog);
    startText->setChecked(s.startText);
    auto* fullSize = new QCheckBox(Utf8("Taille 100%"), &dialog);
    fullSize->setChecked(formatFullSize_);
    column->addWidget(startText);
    column->addWidget(fullSize);
    auto* area = new QScrollArea(&dialog);
    auto* preview = new QLabel;
    preview->setAlignment(Qt::AlignCenter);
    area->setWidget(preview);
    area->setWidgetResizable(true);
    area->setMinimumSize(480, 300);  // the dialog keeps its size: the preview fits this
    column->addWidget(area, 1);

    // This is the working colour; read and refresh capture it by reference, and the colour button
    // changes it.
    uint32_t canvasColour = s.colour;
    // read returns the fields at full scale. The same function feeds the preview and, after OK,
    // the real format.
    const auto read = [&] {
        FormatSettings f;
        f.startText = startText->isChecked();
        f.canvasWidth = canvasW->value(), f.canvasHeight = canvasH->value();
        f.boxLeft = left0->value(), f.boxTop = top0->value(), f.boxWidth = boxW->value(), f.boxHeight = boxH->value();
        f.colour = canvasColour;
        f.shift = shift->value();
        return f;
    };
    // Example with k = 0.2: boxLeft 150 becomes 30, and boxWidth 3 becomes max(1, 0) = 1. The
    // widths and heights never reach 0.
    const auto refresh = [&] {
        QPalette palette = swatch->palette();
        palette.setColor(QPalette::Window, ColourOf(canvasColour));
        swatch->setPalette(palette);
        FormatSettings f = read();
        // The preview is made from the small copies with every length scaled alike.
        const auto scaled = [k](int v) { return int(v * k); };
        f.canvasWidth = std::max(1, scaled(f.canvasWidth)), f.canvasHeight = std::max(1, scaled(f.canvasHeight));
        f.boxLeft = scaled(f.boxLeft), f.boxTop = scaled(f.boxTop), f.shift = scaled(f.shift);
        f.boxWidth = std::max(1, scaled(f.boxWidth)), f.boxHeight = std::max(1, scaled(f.boxHeight));
        QImage image = ToQImage(FormatPreview(smallLeft, smallRight, f));
        // Unless 100% is ticked, the preview is fitted into the scroll area's minimum size less 4
        // pixels per axis, so the dialog does not grow with it.
        if (!fullSize->isChecked() && !image.isNull())
            image = image.scaled(area->minimumSize() - QSize(4, 4), Qt::KeepAspectRatio, Qt::FastTransformation);
        preview->setPixmap(QPixmap::fromImage(image));
    };
    for (QSpinBox* field : {canvasW, canvasH, left0, top0, boxW, boxH, shift})
        connect(field, &QSpinBox::valueChanged, &dialog, refresh);
    connect(fullSize, &QCheckBox::toggled, &dialog, refresh);
    // With a canvas of 1600 and a box of 1200, the left edge becomes 200. The spin box's
    // valueChanged then refreshes the preview, but only if the value moved.
    connect(centreH, &QPushButton::clicked, &dialog, [=] { left0->setValue((canvasW->value() - boxW->value()) / 2); });
    connect(centreV, &QPushButton::clicked, &dialog, [=] { top0->setValue((canvasH->value() - boxH->value()) / 2); });
    // An invalid colour, which a cancelled colour dialog returns, keeps the old one. The refresh
    // runs either way.
    connect(colour, &QPushButton::clicked, &dialog, [&, refresh] {
        const QColor chosen = QColorDialog::getColor(ColourOf(canvasColour), &dialog);
        if (chosen.isValid()) canvasColour = SettingOf(chosen);
        refresh();
    });
    // This draws the first preview before the dialog appears; after that, only the connected
    // changes redraw it.
    refresh();
    const bool ok = RunDialogOr(dialog, column, formatForTests);
    // The 100% choice is kept whether or not the dialog is accepted.
    formatFullSize_ = fullSize->isChecked();
    if (!ok) return;
    s = read();
    // The settings are stored before FormatPair runs.
    RegWriteString("format", FormatSettingsText(s));
    FinishResize(FormatPair(left, right, s));
    if (s.startText) RunCommand(kAddText);
}

}  // namespace orv
