/*
 * Lets the user align a stereo pair with sliders for each side's rotation, size, barrel and
 * perspective and for the pair's offsets, under a live preview. The preview warps small copies of
 * both images, or at 100 % a scrolled window of the full images. Each value change writes into
 * values_ and starts the single-shot, zero-delay redraw_ timer, so a burst of changes costs one
 * redraw. Show writes values_ back into the controls with showing_ set, and the handlers return
 * early while it is set, so these updates don't feed back. Guides drawn on one side feed
 * AutoAdjust, and the values can be saved to and read from .alv files.
 */
#include "app/ui/easy_adjust_dialog.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "app/point_alignment.h"
#include "app/ui/qt_conversions.h"
#include "base/strings.h"
#include "image/filters.h"
#include "image/rgb32.h"
#include "image/scale.h"
#include "platform/settings_store.h"

namespace orv {

namespace {

// The preview's copies fit in this: a warp of them follows a slider at once.
constexpr int kCopyWidth = 560, kCopyHeight = 420;

// Size and barrel have their own texts; every other field, rotation and both perspectives
// included, is shown as an angle.
QString FieldText(EasyField field, int value) {
    switch (field) {
    case EasyField::Size: return QString::fromStdString(SizeText(value));
    case EasyField::Barrel: return QString::fromStdString(BarrelText(value));
    default: return QString::fromStdString(AngleText(value));
    }
}

// A single step moves the value by one unit and a page by ten; the width leaves room for 24
// average characters.
QSlider* MakeSlider(QWidget* parent, int minimum, int maximum) {
    auto* slider = new QSlider(Qt::Horizontal, parent);
    slider->setRange(minimum, maximum);
    slider->setSingleStep(1);
    slider->setPageStep(10);
    slider->setMinimumWidth(parent->fontMetrics().averageCharWidth() * 24);
    return slider;
}

}  // namespace

EasyAdjustDialog::EasyAdjustDialog(QWidget* parent, const PairDocument& doc, const AlignmentValues& values, bool popOut)
    : QDialog(parent), values_(values) {
    setWindowTitle(QString::fromUtf8(popOut ? "Création d'anaglyphe en jaillissement" : "Ajustement Facile"));
    fullWidth_ = DibWidth(doc.left.image);
    fullHeight_ = DibHeight(doc.left.image);
    // Small copies of both images: the preview warps these, never the full images.
    const double fit = std::min({1.0, double(kCopyWidth) / std::max(fullWidth_, 1), double(kCopyHeight) / std::max(fullHeight_, 1)});
    // The copies are never enlarged and are never below 1 pixel: 4000×3000 gives a fit of 0.14 and
    // copies of 560×420, while 400×300 keeps a fit of 1.
    const int w = std::max(1, int(fullWidth_ * fit)), h = std::max(1, int(fullHeight_ * fit));
    // Only the width decides whether to resize: when it already fits, both copies are plain
    // duplicates.
    leftCopy_ = w == fullWidth_ ? DibDuplicate(doc.left.image) : ImageResize(doc.left.image, w, h);
    rightCopy_ = w == fullWidth_ ? DibDuplicate(doc.right.image) : ImageResize(doc.right.image, w, h);
    // These are pointers into the caller's document, which 100 % previews and full-size edges read
    // later, so the document must outlive the dialog.
    full_[0] = &doc.left.image;
    full_[1] = &doc.right.image;

    previewLabel_ = new QLabel(this);
    previewLabel_->setAlignment(Qt::AlignCenter);
    previewLabel_->setMinimumSize(w, h);
    previewLabel_->setStyleSheet("background: black");

    auto* tabs = new QTabWidget(this);
    auto* basic = new QWidget(tabs);
    auto* basicLayout = new QVBoxLayout(basic);
    basicLayout->addWidget(new QLabel(QString::fromUtf8("Rotation"), basic));
    basicLayout->addWidget(SideRows(EasyField::Rotation, -900, 900));
    basicLayout->addWidget(new QLabel(QString::fromUtf8("Taille"), basic));
    basicLayout->addWidget(SideRows(EasyField::Size, -1000, 1000));
    auto* position = new QGridLayout;
    // The position sliders span half the full image either way and hold the negated offsets.
    positionH_ = MakeSlider(basic, -fullWidth_ / 2, fullWidth_ / 2);
    positionV_ = MakeSlider(basic, -fullHeight_ / 2, fullHeight_ / 2);
    positionText_ = new QLabel(basic);
    position->addWidget(new QLabel(QString::fromUtf8("Position H :"), basic), 0, 0);
    position->addWidget(positionH_, 0, 1);
    position->addWidget(new QLabel(QString::fromUtf8("Position V :"), basic), 1, 0);
    position->addWidget(positionV_, 1, 1);
    position->addWidget(positionText_, 0, 2, 2, 1);
    basicLayout->addLayout(position);
    link_ = new QCheckBox(QString::fromUtf8("Lier les 2 rotations ensemble"), basic);
    // The link box is restored from nBoth, which the destructor writes back.
    link_->setChecked(RegReadInt("nBoth", 0) == 1);
    basicLayout->addWidget(link_);
    tabs->addTab(basic, "Basic");
    tabs->addTab(SideRows(EasyField::Barrel, -900, 900), "Barillet");
    // The tab order differs: outside pop-out mode Perspective_V comes before the perspective tab,
    // and in pop-out mode after it.
    if (!popOut) tabs->addTab(SideRows(EasyField::PerspectiveV, -900, 900), "Perspective_V");
    auto* perspective = new QWidget(tabs);
    auto* perspectiveLayout = new QVBoxLayout(perspective);
    perspectiveLayout->addWidget(SideRows(EasyField::PerspectiveH, -900, 900));
    if (popOut) {
        // Both sides turned 45 degrees about the vertical axis to start with, and each side's shift.
        auto* start = new QPushButton(QString::fromUtf8("Démarrer (Positionner à 45°)"), perspective);
        start->setAutoDefault(false);
        connect(start, &QPushButton::clicked, this, [this] {
            // The value 450 is the button's 45°, as the fields count tenths of a degree; Show then
            // moves both sliders there without feeding back.
            values_.left.perspectiveH = values_.right.perspectiveH = 450;
            Show(values_);
            redraw_.start(0);
        });
        perspectiveLayout->addWidget(start);
        auto* shifts = new QHBoxLayout;
        shifts->addWidget(new QLabel(QString::fromUtf8("Décalage :"), perspective));
        for (int i = 0; i < 2; ++i) {
            // The shift boxes are made only in pop-out mode; Show checks for them before writing
            // to them.
            shift_[i] = new QSpinBox(perspective);
            shift_[i]->setRange(-100, 100);
            shifts->addWidget(shift_[i]);
            connect(shift_[i], &QSpinBox::valueChanged, this, [this, i](int v) {
                if (showing_) return;
                (i == 0 ? values_.left : values_.right).perspectiveShift = v;
                redraw_.start(0);
            });
        }
        shifts->addStretch();
        perspectiveLayout->addLayout(shifts);
    }
    auto* lens = new QHBoxLayout;
    focal_ = MakeSlider(perspective, 8, 300);
    focalText_ = new QLabel(perspective);
    lens->addWidget(focal_, 1);
    lens->addWidget(focalText_);
    for (int mm : {35, 50, 75}) {
        auto* button = new QPushButton(QString::number(mm), perspective);
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, [this, mm] { focal_->setValue(mm); });
        lens->addWidget(button);
    }
    perspectiveLayout->addLayout(lens);
    auto* canvasRow = new QHBoxLayout;
    canvas_ = new QSpinBox(perspective);
    canvas_->setRange(0, 20);
    canvasRow->addWidget(new QLabel(QString::fromUtf8("hauteur zone de travail + "), perspective));
    canvasRow->addWidget(canvas_);
    canvasRow->addStretch();
    perspectiveLayout->addLayout(canvasRow);
    reverse_ = new QCheckBox(QString::fromUtf8("Inverser rotation de perspective"), perspective);
    perspectiveLayout->addWidget(reverse_);
    tabs->addTab(perspective, popOut ? "Anaglyphe J." : "Perspective_H");
    if (popOut) tabs->addTab(SideRows(EasyField::PerspectiveV, -900, 900), "Perspective_V");

    connect(positionH_, &QSlider::valueChanged, this, [this](int v) {
        if (showing_) return;
        // The slider holds the negated offset: moving it to 10 sets offsetX to -10, and the text
        // shows the slider's sign again.
        values_.offsetX = -v;
        positionText_->setText(QString("%1\n%2").arg(-values_.offsetX).arg(-values_.offsetY));
        redraw_.start(0);
    });
    connect(positionV_, &QSlider::valueChanged, this, [this](int v) {
        if (showing_) return;
        values_.offsetY = -v;
        positionText_->setText(QString("%1\n%2").arg(-values_.offsetX).arg(-values_.offsetY));
        redraw_.start(0);
    });
    connect(focal_, &QSlider::valueChanged, this, [this](int v) {
        // The focal text is set before the guard, so it follows the slider even while Show is
        // setting it.
        focalText_->setText(QString::fromStdString(FocalText(v)));
        if (showing_) return;
        values_.focalLength = v;
        redraw_.start(0);
    });
    connect(canvas_, &QSpinBox::valueChanged, this, [this](int v) {
        if (showing_) return;
        values_.canvasGrowth = v;
        redraw_.start(0);
    });
    connect(reverse_, &QCheckBox::toggled, this, [this](bool on) {
        if (showing_) return;
        values_.reversePerspective = on;
        redraw_.start(0);
    });

    // What the preview shows.
    auto* shows = new QHBoxLayout;
    auto* group = new QButtonGroup(this);
    const char* names[] = {"Les 2 Images (Anaglyphe)", "Gauche (R)", "Droite (C)", "Alterné"};
    shows->addStretch();
    for (int i = 0; i < 4; ++i) {
        auto* radio = new QRadioButton(QString::fromUtf8(names[i]), this);
        group->addButton(radio, i);
        shows->addWidget(radio);
    }
    shows->addStretch();
    group->button(0)->setChecked(true);
    connect(group, &QButtonGroup::idClicked, this, [this](int id) {
        alternate_ = id == 3;
        // Alternating starts on the left; the 200 ms timer then flips between the sides and
        // redraws at once rather than through redraw_.
        show_ = id == 3 ? PreviewShow::Left : PreviewShow(id);
        if (alternate_) alternation_.start(200);
        else alternation_.stop();
        redraw_.start(0);
    });
    alternation_.callOnTimeout(this, [this] {
        alternateRight_ = !alternateRight_;
        show_ = alternateRight_ ? PreviewShow::Right : PreviewShow::Left;
        UpdatePreviewNow();
    });

    // Guides drawn over one side's picture, levelled (and lined up) by "Auto Ajust."; the grid.
    auto* tools = new QHBoxLayout;
    auto* clearGuide = new QPushButton(QString::fromUtf8("RAZ Guide"), this);
    auto* autoAdjust = new QPushButton(QString::fromUtf8("Auto Ajust."), this);
    grid_ = new QCheckBox(QString::fromUtf8("Afficher Grille"), this);
    gridStep_ = new QSpinBox(this);
    gridStep_->setRange(0, 50);
    gridStep_->setValue(std::clamp(RegReadInt("Grid", 10), 0, 50));
    for (QPushButton* b : {clearGuide, autoAdjust}) {
        b->setAutoDefault(false);
        tools->addWidget(b);
    }
    // One image pixel per screen pixel, scrolled by dragging; edges instead of the pictures.
    fullSize_ = new QCheckBox(QString::fromUtf8("Taille 100%"), this);
    edges_ = new QCheckBox(QString::fromUtf8("Détect. bords"), this);
    tools->addWidget(fullSize_);
    tools->addWidget(edges_);
    tools->addStretch();
    tools->addWidget(grid_);
    tools->addWidget(gridStep_);
    connect(clearGuide, &QPushButton::clicked, this, [this] {
        // Only the shown side's guide is cleared; with both sides shown or alternating, both
        // guides are.
        if (show_ != PreviewShow::Right || alternate_) guides_[0].reset();
        if (show_ != PreviewShow::Left || alternate_) guides_[1].reset();
        UpdatePreviewNow();
    });
    connect(autoAdjust, &QPushButton::clicked, this, [this] { AutoAdjust(); });
    connect(grid_, &QCheckBox::toggled, this, [this] { redraw_.start(0); });
    connect(fullSize_, &QCheckBox::toggled, this, [this](bool on) {
        // Turning 100 % on starts in the middle: a 2000×1500 overlap in a 560×420 label scrolls to
        // (720, 540). Turning it off keeps scroll_ as it was.
        if (on) {
            // Starts on the middle of the overlap.
            const auto [w, h] = EasyPreviewFullSize(*full_[0], *full_[1], values_);
            scroll_ = QPoint((w - previewLabel_->width()) / 2, (h - previewLabel_->height()) / 2);
        }
        ScrollTo(scroll_);
        UpdatePreviewNow();
    });
    connect(edges_, &QCheckBox::toggled, this, [this] { UpdatePreviewNow(); });
    connect(gridStep_, &QSpinBox::valueChanged, this, [this](int v) {
        // The grid step is stored at each change and read back at the next opening, clamped to
        // 0–50.
        RegWriteString("Grid", std::to_string(v));
        redraw_.start(0);
    });
    previewLabel_->installEventFilter(this);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    auto* save = buttons->addButton(QString::fromUtf8("Enregistrer"), QDialogButtonBox::ActionRole);
    auto* load = buttons->addButton(QString::fromUtf8("Restaure (Fic.)"), QDialogButtonBox::ActionRole);
    auto* restore = buttons->addButton(QString::fromUtf8("Restaure"), QDialogButtonBox::ActionRole);
    // "Restaure" reads again the file last saved or loaded (SettingFileName), and does nothing
    // when there was none.
    connect(restore, &QPushButton::clicked, this, [this] {
        // The file used last, read again.
        std::string error;
        const std::string file = RegReadString("SettingFileName");
        if (file.empty()) return;
        if (const auto read = LoadAlignmentValues(file, values_, &error)) {
            values_ = *read;
            Show(values_);
            UpdatePreviewNow();
        } else {
            QMessageBox::warning(this, QString::fromStdString(file), QString::fromStdString(error));
        }
    });
    connect(save, &QPushButton::clicked, this, [this] { SaveFile(); });
    connect(load, &QPushButton::clicked, this, [this] { LoadFile(); });
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* note = new QLabel(QString::fromUtf8("Après le bouton \"OK\", il vaut mieux annuler (Touche 'Z') avant de "
                                              "recommencer un Ajustement Facile."),
                            this);
    note->setWordWrap(true);
    // The preview on the left, the values on the right.
    auto* picture = new QVBoxLayout;
    picture->addWidget(previewLabel_, 1);
    picture->addLayout(shows);
    picture->addLayout(tools);
    auto* controls = new QVBoxLayout;
    controls->addWidget(tabs);
    controls->addStretch();
    controls->addWidget(note);
    controls->addWidget(buttons);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(picture, 1);
    layout->addLayout(controls);

    // Because the timer is single-shot at 0 ms, a burst of changes in one pass of the event loop
    // ends in a single UpdatePreviewNow.
    redraw_.setSingleShot(true);
    redraw_.callOnTimeout(this, [this] { UpdatePreviewNow(); });
    // The controls are filled from the initial values before the first preview is drawn.
    Show(values_);
    UpdatePreviewNow();
    // The keys turn the left picture first: arrows by a tenth of a degree, page keys by a degree.
    sliders_.at({true, EasyField::Rotation})->setFocus();
}

// Saves the link box so that the next dialog starts with it as it was left.
EasyAdjustDialog::~EasyAdjustDialog() { RegWriteString("nBoth", link_->isChecked() ? "1" : "0"); }

// The left and the right slider of one value, each with its text and a button back to neutral.
QWidget* EasyAdjustDialog::SideRows(EasyField field, int minimum, int maximum) {
    // Builds two rows, left then right, each keyed by (side, field) in sliders_ and texts_, which
    // is how Show and Changed find them.
    auto* box = new QWidget(this);
    auto* grid = new QGridLayout(box);
    for (int row = 0; row < 2; ++row) {
        const bool left = row == 0;
        QSlider* slider = MakeSlider(box, minimum, maximum);
        auto* text = new QLabel(box);
        text->setMinimumWidth(box->fontMetrics().horizontalAdvance("-90.0 Degré__"));
        auto* reset = new QPushButton(field == EasyField::Size ? "100" : "0", box);
        reset->setAutoDefault(false);
        grid->addWidget(new QLabel(QString::fromUtf8(left ? "Gauche :" : "Droite :"), box), row, 0);
        grid->addWidget(slider, row, 1);
        grid->addWidget(text, row, 2);
        grid->addWidget(reset, row, 3);
        sliders_[{left, field}] = slider;
        texts_[{left, field}] = text;
        connect(slider, &QSlider::valueChanged, this, [this, left, field](int v) { Changed(left, field, v); });
        // Going back to 0 passes through valueChanged, so the change is applied just like a drag.
        connect(reset, &QPushButton::clicked, slider, [slider] { slider->setValue(0); });
    }
    return box;
}

void EasyAdjustDialog::Changed(bool left, EasyField field, int value) {
    // The text is set before the guard, so it follows the slider even while Show is setting it.
    texts_[{left, field}]->setText(FieldText(field, value));
    if (showing_) return;
    // The link box's state goes to SetField, which writes into values_; the texts and sliders are
    // then refreshed from values_ as a whole.
    SetField(values_, left, field, value, link_->isChecked());
    // The linked side's slider follows without starting another change.
    Show(values_);
    redraw_.start(0);
}

// The sliders and texts set from `values`.
void EasyAdjustDialog::Show(const AlignmentValues& values) {
    // While showing_ is set, every control handler returns before touching values_, so writing the
    // controls back can't change the values being shown.
    showing_ = true;
    for (auto& [key, slider] : sliders_) {
        // Each registered slider reads its field from the side that its key names.
        SideAlignment side = key.first ? values.left : values.right;
        slider->setValue(Field(side, key.second));
        texts_[key]->setText(FieldText(key.second, Field(side, key.second)));
    }
    // The offsets are negated for the position sliders, as in their handlers.
    positionH_->setValue(-values.offsetX);
    positionV_->setValue(-values.offsetY);
    positionText_->setText(QString("%1\n%2").arg(-values.offsetX).arg(-values.offsetY));
    focal_->setValue(values.focalLength);
    focalText_->setText(QString::fromStdString(FocalText(values.focalLength)));
    canvas_->setValue(values.canvasGrowth);
    for (int i = 0; i < 2; ++i)
        if (shift_[i]) shift_[i]->setValue((i == 0 ? values.left : values.right).perspectiveShift);
    reverse_->setChecked(values.reversePerspective);
    showing_ = false;
}

const HDIB& EasyAdjustDialog::Picture(bool left, bool full) {
    const int i = left ? 0 : 1;
    const HDIB& picture = full ? *full_[i] : (left ? leftCopy_ : rightCopy_);
    // Without edge detection, the copy or the full image itself is returned.
    if (!edges_->isChecked()) return picture;
    // Edge images are cached per side, separately for the copies and for the full images.
    HDIB& edges = full ? edgeFull_[i] : edgeCopies_[i];
    if (!edges) {
        // Made once when first asked for: on the full images this takes a moment.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        edges = ImageEdges(picture, 16);
        QApplication::restoreOverrideCursor();
    }
    // When ImageEdges gives an empty image, the plain picture is used instead.
    return edges ? edges : picture;
}

// Returns the size of the overlap the preview scrolls over.
QSize EasyAdjustDialog::ScrollTo(QPoint at) {
    // Within the part of the overlap that exceeds the preview area.
    const auto [w, h] = EasyPreviewFullSize(*full_[0], *full_[1], values_);
    // The scroll is clamped so the window stays inside the overlap, and it is 0 when the overlap
    // is smaller than the label. For example, with an overlap 2000 wide and a label 560 wide, x
    // stays within 0–1440.
    scroll_ = QPoint(std::clamp(at.x(), 0, std::max(0, w - previewLabel_->width())),
                     std::clamp(at.y(), 0, std::max(0, h - previewLabel_->height())));
    return {w, h};
}

void EasyAdjustDialog::UpdatePreviewNow() {
    // Stopping redraw_ drops a pending redraw that this one makes needless.
    redraw_.stop();
    const bool full = fullSize_ && fullSize_->isChecked();
    if (full) {
        const QSize overlap = ScrollTo(scroll_);
        // At 100 %, only the label-sized part of the overlap at scroll_ is rendered, from the full
        // images or their edges.
        preview_ = ToQImage(EasyPreviewWindow(Picture(true, true), Picture(false, true), values_, show_, scroll_.x(),
                                              scroll_.y(), std::min(overlap.width(), previewLabel_->width()),
                                              std::min(overlap.height(), previewLabel_->height())));
    } else {
        // Otherwise the copies are warped; fullWidth_ is passed along because the offsets are in
        // full-image pixels.
        preview_ = ToQImage(EasyPreview(Picture(true, false), Picture(false, false), fullWidth_, values_, show_));
    }
    QPixmap shown = QPixmap::fromImage(preview_);
    if (!shown.isNull()) {
        QPainter p(&shown);
        // The label centres the pixmap, so this corner moves label points into pixmap points.
        const QPoint corner((previewLabel_->width() - shown.width()) / 2, (previewLabel_->height() - shown.height()) / 2);
        const int w = DibWidth(leftCopy_), h = DibHeight(leftCopy_);
        // Guides are drawn only on the copies' preview, never at 100 %.
        for (int i = 0; i < 2 && !full; ++i) {
            if (!guides_[i]) continue;
            // The guide turns with its picture.
            const SideAlignment& side = i == 0 ? values_.left : values_.right;
            auto turned = [&](QPoint q) {
                // Guides are stored as they were before the side's turn; turning them here keeps
                // them on their detail.
                const ImagePoint t = TurnedPoint({q.x(), q.y()}, side, w, h);
                return LabelPoint(i == 0, QPoint(t.x, t.y)) - corner;
            };
            p.setPen(QPen(i == 0 ? QColor(255, 60, 60) : QColor(60, 230, 230), 2));
            p.drawLine(turned(guides_[i]->first), turned(guides_[i]->second));
        }
        if (grid_ && grid_->isChecked() && gridStep_->value() > 0) {
            // Lines `step` pixels of the preview apart.
            p.setPen(QPen(QColor(255, 255, 255, 120), 1));
            // A step of 1 is drawn as 2.
            const int step = std::max(2, gridStep_->value());
            for (int x = step; x < shown.width(); x += step) p.drawLine(x, 0, x, shown.height());
            for (int y = step; y < shown.height(); y += step) p.drawLine(0, y, shown.width(), y);
        }
    }
    previewLabel_->setPixmap(shown);
}

// A point of the preview label in a side's copy, and back: the preview shows the overlap the offsets
// leave, centred in the label.
QPoint EasyAdjustDialog::CopyPoint(bool left, const QPoint& onLabel) const {
    // The overlap is cw×ch and is centred in the label; the horizontal skip counts from the left
    // of the side's copy and the vertical one from its bottom. Example: a 560×420 copy with
    // leftSkipX 20, leftSkipY 10 and right skips of 0, in a 600×480 label, gives a corner of (30,
    // 35). Label point (30, 35) is then (20, 0) in the left copy and (0, 10) in the right one.
    const int w = DibWidth(leftCopy_), h = DibHeight(leftCopy_);
    const SideCrop cut = PreviewCut(w, h, fullWidth_, values_);
    const int ch = h - cut.leftSkipY - cut.rightSkipY, cw = w - cut.leftSkipX - cut.rightSkipX;
    const QPoint corner((previewLabel_->width() - cw) / 2, (previewLabel_->height() - ch) / 2);
    const int skipX = left ? cut.leftSkipX : cut.rightSkipX;
    const int top = h - (left ? cut.leftSkipY : cut.rightSkipY) - ch;
    return onLabel - corner + QPoint(skipX, top);
}

QPoint EasyAdjustDialog::LabelPoint(bool left, const QPoint& inCopy) const {
    // CopyPoint is a pure shift, so its inverse subtracts the place where the label's origin
    // lands.
    return inCopy - CopyPoint(left, QPoint(0, 0));
}

// A point of the label in the side's copy before its turn: a guide stays on the detail it was drawn
// over whatever the rotation.
QPoint EasyAdjustDialog::GuidePoint(bool left, const QPoint& onLabel) const {
    const QPoint p = CopyPoint(left, onLabel);
    // The turn is undone with the copies' size, because guides live in copy pixels.
    const ImagePoint u = UnturnedPoint({p.x(), p.y()}, left ? values_.left : values_.right, DibWidth(leftCopy_),
                                       DibHeight(leftCopy_));
    return {u.x, u.y};
}

bool EasyAdjustDialog::eventFilter(QObject* watched, QEvent* event) {
    // At 100 % the label only scrolls, and no guides can be drawn.
    if (watched == previewLabel_ && fullSize_->isChecked()) {
        // At 100 % the left button drags the picture.
        const auto* mouse = static_cast<QMouseEvent*>(event);
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            // This is the grab point in overlap coordinates; moving then scrolls so that this
            // point stays under the mouse.
            dragFrom_ = mouse->position().toPoint() + scroll_;
            return true;
        case QEvent::MouseMove:
            if (!dragFrom_) break;
            ScrollTo(*dragFrom_ - mouse->position().toPoint());
            UpdatePreviewNow();
            return true;
        case QEvent::MouseButtonRelease:
            dragFrom_.reset();
            return true;
        case QEvent::Resize:
            // A new label size changes both the window and the centring, so a redraw is queued.
            redraw_.start(0);
            break;
        default: break;
        }
        return QDialog::eventFilter(watched, event);
    }
    // Guides need a single side shown; with both sides shown or alternating, the events pass on.
    if (watched != previewLabel_ || alternate_ || show_ == PreviewShow::Both)
        return QDialog::eventFilter(watched, event);
    const bool left = show_ == PreviewShow::Left;
    const auto* mouse = static_cast<QMouseEvent*>(event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        // Levelling a side turned in perspective would level the wrong line.
        const SideAlignment& side = left ? values_.left : values_.right;
        // Drawing a guide is refused while the side has any perspective turn, and the press is
        // still consumed.
        if (side.perspectiveV != 0 || side.perspectiveH != 0) {
            if (left) QMessageBox::warning(this, QString::fromStdString(LoadResString(2673)), QString::fromStdString(LoadResString(2779)));
            else QMessageBox::warning(this, "Caution!", "You have to reset the perspective rotation before auto-rotation");
            return true;
        }
        const QPoint at = GuidePoint(left, mouse->position().toPoint());
        // A press starts a zero-length guide, and the following moves set its end.
        guides_[left ? 0 : 1] = std::pair{at, at};
        drawingGuide_ = true;
        return true;
    }
    case QEvent::MouseMove:
        if (!drawingGuide_) break;
        guides_[left ? 0 : 1]->second = GuidePoint(left, mouse->position().toPoint());
        // The title shows the guide's ends in the copy's unturned pixels.
        setWindowTitle(QString("(%1,%2)-(%3,%4)")
                           .arg(guides_[left ? 0 : 1]->first.x()).arg(guides_[left ? 0 : 1]->first.y())
                           .arg(guides_[left ? 0 : 1]->second.x()).arg(guides_[left ? 0 : 1]->second.y()));
        UpdatePreviewNow();
        return true;
    case QEvent::MouseButtonRelease:
        drawingGuide_ = false;
        return true;
    default: break;
    }
    return QDialog::eventFilter(watched, event);
}

void EasyAdjustDialog::SetGuide(bool left, QPoint from, QPoint to) {
    // Sets a guide directly, in the same unturned copy coordinates as the drawn ones.
    guides_[left ? 0 : 1] = std::pair{from, to};
    UpdatePreviewNow();
}

// Each side with a guide is turned so that its guide lies level; with guides on both sides, the pair is
// placed so that their first points meet.
void EasyAdjustDialog::AutoAdjust() {
    const int w = DibWidth(leftCopy_), h = DibHeight(leftCopy_);
    ImagePoint first[2];
    for (int i = 0; i < 2; ++i) {
        if (!guides_[i]) continue;
        const auto [a, b] = *guides_[i];
        SideAlignment& side = i == 0 ? values_.left : values_.right;
        // The new rotation replaces the side's earlier one rather than adding to it.
        side.rotation = LevellingRotation(a.x(), a.y(), b.x(), b.y());
        // The guide's leftmost end is the point that the offsets line up.
        const QPoint start = a.x() <= b.x() ? a : b;
        // Rows count downwards here, so the turn of a positive rotation is clockwise, as the image's.
        first[i] = TurnedPoint({start.x(), start.y()}, side, w, h);
    }
    // With a single guide, only that side's rotation changes and the offsets are kept.
    if (guides_[0] && guides_[1]) {
        // The offsets are in full-image pixels. With a 2800-wide image and 560-wide copies the
        // scale is 5, so first points 12 apart in x give offsetX 60. A left point 4 above the
        // right one (a y difference of -4) gives offsetY -20.
        const double scale = double(std::max(fullWidth_, 1)) / std::max(w, 1);
        values_.offsetX = int((first[1].x - first[0].x) * scale);
        values_.offsetY = int((first[0].y - first[1].y) * scale);
    }
    Show(values_);
    UpdatePreviewNow();
}

void EasyAdjustDialog::SaveFile() {
    const QString path = QFileDialog::getSaveFileName(this, "Save Alignment Values", QString(),
                                                      "Alignment Value Files (*.alv)", nullptr,
                                                      QFileDialog::DontUseNativeDialog);
    if (path.isEmpty()) return;
    // The extension is added unless the name already ends with it, in any case.
    const QString file = path.endsWith(".alv", Qt::CaseInsensitive) ? path : path + ".alv";
    if (!SaveAlignmentValues(file.toStdString(), values_))
        QMessageBox::warning(this, file, QString::fromStdString(LoadResString(2509)));
    else
        RegWriteString("SettingFileName", file.toStdString());
}

void EasyAdjustDialog::LoadFile() {
    const QString path = QFileDialog::getOpenFileName(this, "Load Alignment Values", QString(),
                                                      "Alignment Value Files (*.alv *.ALV)", nullptr,
                                                      QFileDialog::DontUseNativeDialog);
    if (path.isEmpty()) return;
    std::string error;
    // The current values are passed along with the path; on failure the error text is shown and
    // values_ is left unchanged.
    const std::optional<AlignmentValues> read = LoadAlignmentValues(path.toStdString(), values_, &error);
    if (!read) {
        QMessageBox::warning(this, path, QString::fromStdString(error));
        return;
    }
    values_ = *read;
    // A loaded file also becomes the one that "Restaure" reads.
    RegWriteString("SettingFileName", path.toStdString());
    Show(values_);
    UpdatePreviewNow();
}

}  // namespace orv
