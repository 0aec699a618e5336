/*
 * A non-native save-file dialog for an animated GIF, extended with a panel holding a preview, the
 * frame interval, the colour list and a browser checkbox. The constructor shrinks the side-by-side
 * pair into small_. Reduce gives the shrunk pair one palette and splits it into two frames, and a
 * QTimer calls Flip to show them in turn. Every change is kept in the dialog's own copy of the
 * settings, which the caller reads back through Settings, Interval and ChosenPath after the dialog
 * closes.
 */
#include "app/ui/animated_gif_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>

#include "app/ui/qt_conversions.h"
#include "image/colour_reduce.h"
#include "image/filters.h"
#include "image/scale.h"
#include "image/transform.h"

namespace orv {

AnimatedGifDialog::AnimatedGifDialog(QWidget* parent, const HDIB& sideBySide, const SaveSettings& settings,
                                     int interval, const std::string& startName)
    : QFileDialog(parent), settings_(settings) {
    // The Qt-drawn dialog is used because the extra panel is added to its grid layout further
    // down.
    setOption(QFileDialog::DontUseNativeDialog);
    setAcceptMode(QFileDialog::AcceptSave);
    setFileMode(QFileDialog::AnyFile);
    setNameFilter(QStringLiteral("GIF File (*.gif *.GIF)"));
    setDefaultSuffix(QStringLiteral("gif"));
    // The stored folder is used only if it still exists as a directory.
    if (!settings_.folder.empty() && std::filesystem::is_directory(settings_.folder))
        setDirectory(QString::fromStdString(settings_.folder));
    if (!startName.empty())
        selectFile(QString::fromStdString(std::filesystem::path(startName).filename().string() + ".gif"));

    // One half fitted into 220 x 220, as the other save boxes fit the whole picture.
    const int half = DibWidth(sideBySide) / 2, height = DibHeight(sideBySide);
    const SavePreviewSize fitted = PreviewSizeFor(half, height);
    // The width is twice the fitted half, so each half of the pair fits the preview.
    HDIB resized = ImageResize(sideBySide, 2 * fitted.width, fitted.height);
    small_ = resized ? ImageSharpen(resized, 10) : HDIB();
    // If sharpening fails, the unsharpened image is kept. If the resize failed too, the preview
    // frames stay empty.
    if (!small_) small_ = std::move(resized);

    auto* panel = new QWidget(this);
    auto* row = new QHBoxLayout(panel);
    row->setContentsMargins(0, 0, 0, 0);
    auto* group = new QGroupBox(QString::fromUtf8("Taille de l'image enregistrée (%1 x %2)").arg(half).arg(height), panel);
    auto* groupColumn = new QVBoxLayout(group);
    preview_ = new QLabel(group);
    preview_->setFixedSize(220, 220);
    preview_->setAlignment(Qt::AlignCenter);
    groupColumn->addWidget(preview_);
    row->addWidget(group);

    auto* form = new QFormLayout;
    interval_ = new QSpinBox(panel);
    interval_->setRange(10, 600);
    // The interval is clamped to 10..600 hundredths of a second, and the timer runs at ten times
    // that in milliseconds, so 25 gives 250 ms.
    interval_->setValue(std::clamp(interval, 10, 600));
    form->addRow(QString::fromUtf8("Intervalle (x 10 ms) :"), interval_);
    colours_ = new QComboBox(panel);
    colours_->setObjectName(QStringLiteral("colours"));
    for (const char* text : kColourListTexts) colours_->addItem(QString::fromUtf8(text));
    colours_->setCurrentIndex(std::clamp(settings_.colours, 0, 8));
    form->addRow(colours_);
    auto* browser = new QCheckBox(QString::fromUtf8("Montrer image dans navigateur"), panel);
    browser->setChecked(BrowserFlag(settings_.browserFlags, SaveType::Gif));
    form->addRow(browser);
    row->addLayout(form, 1);
    // The panel becomes a new row spanning every column, and only if the layout is a grid.
    if (auto* grid = qobject_cast<QGridLayout*>(layout())) grid->addWidget(panel, grid->rowCount(), 0, 1, grid->columnCount());

    connect(interval_, &QSpinBox::valueChanged, this, [this](int tens) { timer_.setInterval(10 * tens); });
    connect(colours_, &QComboBox::currentIndexChanged, this, [this](int index) {
        settings_.colours = std::clamp(index, 0, 8);
        Reduce();
        timer_.start();  // the alternation starts again
    });
    connect(browser, &QCheckBox::clicked, this,
            [this](bool on) { settings_.browserFlags = WithBrowserFlag(settings_.browserFlags, SaveType::Gif, on); });
    connect(&timer_, &QTimer::timeout, this, [this] { Flip(); });
    Reduce();
    timer_.start(10 * interval_->value());
}

int AnimatedGifDialog::Interval() const { return interval_->value(); }

std::string AnimatedGifDialog::ChosenPath() const {
    const QStringList files = selectedFiles();
    return files.isEmpty() ? std::string() : NameForType(files.front().toStdString(), SaveType::Gif);
}

// Both halves of the preview in one palette, as the writer will make them.
void AnimatedGifDialog::Reduce() {
    // The whole pair is reduced at once, so both halves share one palette before they are cut
    // apart at half the width.
    const HDIB reduced = small_ ? ReduceColours(small_, ColoursFor(SaveType::Gif, settings_.colours)) : HDIB();
    const int half = DibWidth(reduced) / 2, height = DibHeight(reduced);
    for (int side = 0; side < 2; ++side) {
        const HDIB cut = reduced ? ImageCropRect(reduced, side * half, 0, (side + 1) * half, height) : HDIB();
        const HDIB shown = cut ? DibTo24Bit(cut) : HDIB();
        // Any failed step leaves that side with an empty pixmap.
        frames_[side] = shown ? QPixmap::fromImage(ToQImage(shown)) : QPixmap();
    }
    showing_ = 0;
    preview_->setPixmap(frames_[0]);
}

void AnimatedGifDialog::Flip() {
    // XOR with 1 toggles between frame 0 and frame 1.
    showing_ ^= 1;
    preview_->setPixmap(frames_[showing_]);
}

}  // namespace orv
