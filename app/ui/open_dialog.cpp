/*
 * Builds Qt's widget file dialog for the four open kinds and, for every kind but the single-image
 * one, adds a column at the right with format radios (stereo only), a preview label, kind and size
 * texts and three option boxes. Choosing or typing a file sets current_ and calls ShowPreview,
 * which makes the preview at the area's device-pixel size through MakeOpenPreview; ShowImage fits
 * that image into the label. Resizes rescale at once and, when the area grows past madeFor_,
 * restart a 150 ms timer that makes the preview again. The Ask functions run a dialog modally and
 * read it through Choice, and done stores the dialog's size.
 */
#include "app/ui/open_dialog.h"

#include "app/ui/qt_conversions.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QRadioButton>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>
#include <iterator>

#include "app/open_preview.h"
#include "app/open_type.h"
#include "base/strings.h"
#include "image/rgb32.h"
#include "platform/settings_store.h"

namespace orv {

namespace {

// Resource text ids of the four titles, handed to Text through TitleOf.
enum : int {
    kTextOpenStereo = 2502,
    kTextOpenLeft = 2684,
    kTextOpenRight = 2686,
    kTextOpenSingle = 2693,
};

// The format buttons, in the order of the types they set (0 to 8).
const char* const kFormatNames[] = {"Côte-à-Côte",    "Dessus-Dessous", "Entrelacé",
                                    "Anaglyphe (N&&B)", "SIS",           "Anaglyphe (Couleur)",
                                    "Tri-Delta (HH)",  "Tri-Delta (BB)", "G-D-G"};

// The smallest preview area, in the desktop's pixels.
constexpr int kPreviewWidth = 240;
constexpr int kPreviewHeight = 180;

// A name filter for the extensions in both cases, as the file names on disk may be in either; the
// patterns themselves stay out of sight.
QString Filter(const char* description, const QStringList& extensions) {
    // Each extension gives an upper and a lower pattern, e.g. {"PNG"} with "PNG File" makes "PNG
    // File (*.PNG *.png)"; HideNameFilterDetails, set in the constructor, shows only the
    // description.
    QStringList patterns;
    for (const QString& e : extensions) patterns << "*." + e << "*." + e.toLower();
    return QString("%1 (%2)").arg(QString::fromUtf8(description), patterns.join(' '));
}

QStringList Filters(OpenDialogKind kind) {
    // Left and right dialogs list plain images only; the stereo and single dialogs also list the
    // container types such as JPS, DAS and MPO.
    const bool pair = kind == OpenDialogKind::Left || kind == OpenDialogKind::Right;
    const QString images = pair ? Filter("JPG/BMP/TIF/GIF/PNG/JP2 File",
                                         {"JPG", "JPEG", "BMP", "TIF", "TIFF", "GIF", "PNG", "J2K", "JP2", "JPT"})
                                : Filter("JPS/DAS/JPG/STJ/BMP/TIF/GIF/PNG/JP2 File",
                                         {"JPS", "DAS", "BMI", "JPG", "JPEG", "STJ", "BMP", "TIF", "TIFF", "IOS",
                                          "GIF", "PNG", "J2K", "JP2", "JPT", "MPO"});
    return {images, "All Files (*)"};
}

int TitleOf(OpenDialogKind kind) {
    switch (kind) {
    case OpenDialogKind::Stereo: return kTextOpenStereo;
    case OpenDialogKind::Single: return kTextOpenSingle;
    case OpenDialogKind::Left: return kTextOpenLeft;
    case OpenDialogKind::Right: return kTextOpenRight;
    }
    // Every kind returns inside the switch; this line only answers a value outside the
    // enumeration.
    return kTextOpenStereo;
}

// The stored dialog size ("nOpendlgsize" = width * 10000 + height), each side at least 100 and no
// larger than the screen.
QSize StoredSize(const QWidget* dialog) {
    const int stored = RegReadInt("nOpendlgsize", 640 * 10000 + 480);
    // The default 6400480 splits into 640 x 480; a stored 50 gives width 0 and height 50, both
    // raised to 100.
    QSize size(std::max(100, stored / 10000), std::max(100, stored % 10000));
    if (const QScreen* screen = dialog->screen()) size = size.boundedTo(screen->availableGeometry().size());
    return size;
}

}  // namespace

OpenDialog::OpenDialog(QWidget* parent, OpenDialogKind kind, const std::string& startPath, int pendingType)
    : QFileDialog(parent), type_(kind == OpenDialogKind::Stereo ? pendingType : kOpenTypeSingle) {
    // The panel is put into the widget dialog's grid and its children are found by object name,
    // which needs Qt's own dialog rather than the desktop's.
    setOption(QFileDialog::DontUseNativeDialog);
    setOption(QFileDialog::HideNameFilterDetails);
    setWindowTitle(Text(TitleOf(kind)));
    setFileMode(kind == OpenDialogKind::Left || kind == OpenDialogKind::Right ? QFileDialog::ExistingFiles
                                                                              : QFileDialog::ExistingFile);
    setAcceptMode(QFileDialog::AcceptOpen);
    setNameFilters(Filters(kind));

    // An empty start path falls back to the stored folder; a path that is neither a folder nor a
    // file leaves the default folder and no file to preview.
    const QFileInfo start(QString::fromStdString(startPath.empty() ? RegReadString("OpenFolder") : startPath));
    if (start.isDir()) {
        setDirectory(start.absoluteFilePath());
    } else if (start.isFile()) {
        setDirectory(start.absolutePath());
        selectFile(start.fileName());
        // Set here so the first ShowPreview below shows the start file.
        current_ = start.absoluteFilePath().toStdString();
    }

    // The widget dialog lays itself out in a grid: the panel takes a column of its own at the right,
    // and the folder and type boxes keep room to show their text beside it.
    if (kind != OpenDialogKind::Single) {
        for (const char* name : {"lookInCombo", "fileTypeCombo"}) {
            // Children are looked up by Qt's object names; one not found is skipped.
            if (auto* combo = findChild<QComboBox*>(name)) {
                combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
                combo->setMinimumContentsLength(20);
                combo->setMinimumWidth(combo->minimumSizeHint().width());  // the dialog's own minimum is less
            }
        }
        QWidget* panel = MakePanel(kind == OpenDialogKind::Stereo);
        if (auto* grid = qobject_cast<QGridLayout*>(layout()))
            grid->addWidget(panel, 0, grid->columnCount(), grid->rowCount(), 1);
        connect(this, &QFileDialog::currentChanged, this, [this](const QString& path) { ShowPreviewOf(path); });
        // A name typed or set in the name field selects without moving the list's current item.
        if (auto* name = findChild<QLineEdit*>("fileNameEdit")) {
            connect(name, &QLineEdit::textChanged, this, [this] {
                const QStringList files = selectedFiles();
                // Only a single selection naming an existing file updates the preview.
                if (files.size() == 1 && QFileInfo(files.front()).isFile()) ShowPreviewOf(files.front());
            });
        }
        ShowPreview();
    }
    // Done after the panel is added, so the stored size covers the dialog with its panel.
    resize(StoredSize(this));
}

QWidget* OpenDialog::MakePanel(bool withFormats) {
    auto* panel = new QWidget(this);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);

    if (withFormats) {
        auto* group = new QGroupBox(QString::fromUtf8("Format"), panel);
        auto* buttons = new QGridLayout(group);
        formats_ = new QButtonGroup(this);
        // Button ids are the indexes into kFormatNames (0 to 8), so the checked button's id is
        // reduced to that range.
        const int checked = CheckedFormatButton(type_) - kFirstFormatButton;
        for (int type = 0; type < int(std::size(kFormatNames)); ++type) {
            auto* button = new QRadioButton(QString::fromUtf8(kFormatNames[type]), group);
            button->setChecked(type == checked);
            formats_->addButton(button, type);
            // Five rows per column: types 0 to 4 fill the first column, 5 to 8 the second, e.g.
            // type 7 sits at row 2, column 1.
            buttons->addWidget(button, type % 5, type / 5);
        }
        connect(formats_, &QButtonGroup::idClicked, this, [this](int type) {
            // The clicked button's index becomes the type Choice returns, and the preview is made
            // again in that layout.
            type_ = type;
            ShowPreview();
        });
        column->addWidget(group);
    }

    preview_ = new QLabel(panel);
    preview_->setMinimumSize(kPreviewWidth, kPreviewHeight);
    // Ignored so the pixmap's size never pushes the label or the dialog larger; the label only
    // follows the layout.
    preview_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    preview_->setAlignment(Qt::AlignCenter);
    preview_->setAutoFillBackground(true);
    QPalette black = preview_->palette();
    black.setColor(QPalette::Window, Qt::black);
    preview_->setPalette(black);
    preview_->installEventFilter(this);
    // Each resize restarts the single shot, so the preview is made once resizing has paused for
    // 150 ms.
    remake_.setSingleShot(true);
    remake_.setInterval(150);
    connect(&remake_, &QTimer::timeout, this, [this] { ShowPreview(); });
    column->addWidget(preview_, 1);

    kindText_ = new QLabel(panel);
    sizeText_ = new QLabel(panel);
    column->addWidget(kindText_);
    column->addWidget(sizeText_);

    previewBox_ = new QCheckBox(QString::fromUtf8("Aperçu"), panel);
    normalSizeBox_ = new QCheckBox(QString::fromUtf8("Taille normale"), panel);
    swapBox_ = new QCheckBox(QString::fromUtf8("Échanger Gauche/Droite"), panel);
    // The preview box starts on and the normal-size box off when nothing is stored.
    previewBox_->setChecked(RegReadInt("nOpenPreview", 1) != 0);
    normalSizeBox_->setChecked(RegReadInt("nFitSize", 0) != 0);
    for (QCheckBox* box : {previewBox_, normalSizeBox_, swapBox_}) column->addWidget(box);
    connect(previewBox_, &QCheckBox::toggled, this, [this](bool on) {
        RegWriteString("nOpenPreview", on ? "1" : "0");
        ShowPreview();
    });
    // Written as soon as the box is toggled; the window reads nFitSize after a file opens.
    connect(normalSizeBox_, &QCheckBox::toggled, this,
            [](bool on) { RegWriteString("nFitSize", on ? "1" : "0"); });
    return panel;
}

void OpenDialog::ShowPreviewOf(const QString& path) {
    // A null image (preview off or none made) lets the same file be made again.
    if (path.toStdString() == current_ && !image_.isNull()) return;
    current_ = path.toStdString();
    ShowPreview();
}

// Made at the preview area's size in device pixels, so that it shows sharp on a scaled desktop.
void OpenDialog::ShowPreview() {
    // Cleared first, so with the preview off or no file ShowImage empties the label.
    image_ = QImage();
    kindText_->clear();
    sizeText_->clear();
    if (previewBox_->isChecked() && !current_.empty()) {
        const qreal ratio = preview_->devicePixelRatioF();
        // Before layout the contents may be smaller than the minimum; e.g. at ratio 1.5 the area
        // is at least 360 x 270 device pixels.
        const QSize area = preview_->contentsRect().size().expandedTo(preview_->minimumSize()) * ratio;
        const OpenPreview made = MakeOpenPreview(current_, type_, area.width(), area.height());
        madeFor_ = area;
        image_ = ToQImage(made.image);
        image_.setDevicePixelRatio(ratio);
        kindText_->setText(QString::fromStdString(made.kind));
        // A width of 0 means no dimensions are known, and the size text stays empty.
        if (made.width > 0) sizeText_->setText(QString::asprintf("%d x %d", made.width, made.height));
    }
    ShowImage();
}

// The preview fitted into the area as it is now.
void OpenDialog::ShowImage() {
    if (image_.isNull()) {
        preview_->clear();
        return;
    }
    const qreal ratio = preview_->devicePixelRatioF();
    const QSize area = preview_->contentsRect().size() * ratio;
    // Fitted either way with its aspect kept: 360 x 270 into 300 x 300 gives 300 x 225.
    QImage shown = image_.scaled(area, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    shown.setDevicePixelRatio(ratio);
    preview_->setPixmap(QPixmap::fromImage(shown));
}

// The preview follows its area: scaled at once, made again sharp when the area has grown.
bool OpenDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == preview_ && event->type() == QEvent::Resize) {
        ShowImage();
        const QSize area = preview_->contentsRect().size() * preview_->devicePixelRatioF();
        // Shrinking only scales the image down; growth in either dimension beyond what it was made
        // for schedules a sharper one.
        if (!image_.isNull() && (area.width() > madeFor_.width() || area.height() > madeFor_.height())) remake_.start();
    }
    return QFileDialog::eventFilter(watched, event);
}

OpenChoice OpenDialog::Choice() const {
    OpenChoice choice;
    const QStringList files = selectedFiles();
    // Left and right dialogs may select several files but only the first two are kept.
    const int count = fileMode() == QFileDialog::ExistingFiles ? 2 : 1;
    for (int i = 0; i < std::min<int>(count, files.size()); ++i) choice.paths.push_back(files[i].toStdString());
    // Only the stereo dialog has format buttons; the others give kOpenTypeAsk, and missing boxes
    // read as unchecked.
    choice.openType = formats_ ? type_ : kOpenTypeAsk;
    choice.swap = swapBox_ && swapBox_->isChecked();
    choice.normalSize = normalSizeBox_ && normalSizeBox_->isChecked();
    return choice;
}

void OpenDialog::done(int result) {
    // Each side is capped at 9999 so the height fits the lower four digits: 800 x 600 stores
    // 8000600; it runs on cancel as well as accept.
    RegWriteString("nOpendlgsize", std::to_string(std::min(width(), 9999) * 10000 + std::min(height(), 9999)));
    QFileDialog::done(result);
}

std::optional<OpenChoice> AskStereoFile(QWidget* parent, const std::string& startPath, int pendingType) {
    OpenDialog dialog(parent, OpenDialogKind::Stereo, startPath, pendingType);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    OpenChoice choice = dialog.Choice();
    // An accepted dialog with nothing selected counts as cancelled.
    if (choice.paths.empty()) return std::nullopt;
    return choice;
}

std::optional<std::string> AskSingleFile(QWidget* parent, const std::string& startPath) {
    OpenDialog dialog(parent, OpenDialogKind::Single, startPath, kOpenTypeSingle);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    const OpenChoice choice = dialog.Choice();
    if (choice.paths.empty()) return std::nullopt;
    return choice.paths.front();
}

std::optional<OpenChoice> AskPairFiles(QWidget* parent, const std::string& startFolder, bool right) {
    // The right dialog differs only in its title; neither shows format buttons.
    OpenDialog dialog(parent, right ? OpenDialogKind::Right : OpenDialogKind::Left, startFolder, kOpenTypeSingle);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    OpenChoice choice = dialog.Choice();
    if (choice.paths.empty()) return std::nullopt;
    return choice;
}

}  // namespace orv
