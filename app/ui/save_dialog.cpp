/*
 * A Qt file-save dialog that adds an options panel for the save's settings and a small preview of
 * the picture as it will be written. The constructor picks the starting type, folder and name,
 * places the panel under the file list, then runs ApplyView and BuildPreview. Each panel control
 * writes straight into settings_; ApplyView then shows or hides the controls as PanelView decides,
 * and Estimate or BuildPreview redraws the preview and its size. For the JPEG types the size is
 * the small preview's JPEG scaled by factor_, until ComputeExact writes the whole picture through
 * the caller's TrialWriter and takes factor_ from the real file. The caller reads the settings,
 * type, picture and chosen path once the dialog closes.
 */
#include "app/ui/save_dialog.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QVBoxLayout>
#include <filesystem>

#include "app/ui/qt_conversions.h"
#include "formats/jpeg/jpeg_load.h"
#include "formats/jpeg/jpeg_save.h"
#include "image/colour_reduce.h"
#include "image/filters.h"
#include "image/scale.h"

namespace orv {
namespace {

QString Utf8(const char* text) { return QString::fromUtf8(text); }

// With an extension ".jpg" the Jpeg filter lists "*.jpg *.JPG *.jpeg *.JPEG". The whole text also
// names the type: the filterSelected handler finds the type by comparing it with this text.
QString FilterText(SaveType type) {
    const SaveTypeRow& row = SaveTypeRowOf(type);
    const QString extension = QString::fromLatin1(row.extension);
    QString patterns = "*" + extension + " *" + extension.toUpper();
    if (type == SaveType::Jpeg) patterns += " *.jpeg *.JPEG";
    if (type == SaveType::Tiff) patterns += " *.tiff *.TIFF";
    return Utf8(row.filter) + " (" + patterns + ")";
}

// The window "Preview Window": the picture as it will be written, at its own size and scrolled, or
// fitted to the window; Enter toggles between maximised and normal, Escape closes it.
class PreviewWindow : public QDialog {
public:
    // The window is sized to the image plus 4 pixels, capped at 1000 x 700. An 800 x 600 picture
    // opens at 804 x 604, and larger ones scroll.
    PreviewWindow(QWidget* parent, const QImage& image) : QDialog(parent) {
        setWindowTitle(QStringLiteral("Preview Window"));
        setAttribute(Qt::WA_DeleteOnClose);
        auto* area = new QScrollArea(this);
        auto* label = new QLabel;
        label->setPixmap(QPixmap::fromImage(image));
        area->setWidget(label);
        area->setAlignment(Qt::AlignCenter);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(area);
        resize(std::min(image.width() + 4, 1000), std::min(image.height() + 4, 700));
    }

protected:
    // Return and Enter both toggle maximised. Every other key, Escape included, goes to QDialog's
    // own handling.
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            isMaximized() ? showNormal() : showMaximized();
            return;
        }
        QDialog::keyPressEvent(event);
    }
};

}  // namespace

SaveDialog::SaveDialog(QWidget* parent, SaveVariant variant, SaveKind kind, StereoMode composed, HDIB picture,
                       const SaveSettings& settings, const RenderSettings& render, const std::string& startName,
                       TrialWriter trial, Recomposer recompose)
    : QFileDialog(parent),
      variant_(variant),
      kind_(kind),
      composed_(composed),
      shown_(composed),
      picture_(std::move(picture)),
      settings_(settings),
      render_(render),
      type_(StartType(variant, settings.lastType)),
      trial_(std::move(trial)),
      recompose_(std::move(recompose)) {
    // The panel is inserted into the dialog's QGridLayout. Only Qt's own dialog has that layout,
    // so without this option the qobject_cast below would fail and no panel would appear.
    setOption(QFileDialog::DontUseNativeDialog);
    setOption(QFileDialog::HideNameFilterDetails);
    // The left-and-right and MPO dialogs ask about the files they really write themselves.
    if (variant != SaveVariant::Stereo) setOption(QFileDialog::DontConfirmOverwrite);
    setAcceptMode(QFileDialog::AcceptSave);
    setFileMode(QFileDialog::AnyFile);
    QStringList filters;
    for (SaveType t : VariantTypes(variant)) filters << FilterText(t);
    setNameFilters(filters);
    selectNameFilter(FilterText(type_));
    // In the folder of the last save; the first time, beside the picture's own file.
    std::error_code error;
    // If the last folder still exists, the dialog opens there with only the file name. Otherwise
    // the full start path is selected, which opens beside the picture's file. An empty name
    // selects nothing.
    const std::string name = std::filesystem::path(startName).filename().string();
    if (!settings_.folder.empty() && std::filesystem::is_directory(settings_.folder, error)) {
        setDirectory(QString::fromStdString(settings_.folder));
        if (!name.empty()) selectFile(QString::fromStdString(NameForType(name, type_)));
    } else if (!name.empty()) {
        selectFile(QString::fromStdString(NameForType(startName, type_)));
    }
    // A year of 0 means the date was never set, so the EXIF date fields start at today.
    if (settings_.exifYear == 0) {
        const QDate today = QDate::currentDate();
        settings_.exifYear = today.year(), settings_.exifMonth = today.month(), settings_.exifDay = today.day();
    }

    // The panel takes a new row at the bottom, spanning all the grid's columns.
    if (auto* grid = qobject_cast<QGridLayout*>(layout()))
        grid->addWidget(BuildPanel(), grid->rowCount(), 0, 1, grid->columnCount());
    connect(this, &QFileDialog::filterSelected, this, [this](const QString& filter) {
        for (SaveType t : VariantTypes(variant_))
            if (FilterText(t) == filter) TypeChanged(t);
    });
    // Both calls use widgets that BuildPanel made, so they must come after it.
    ApplyView();
    BuildPreview();
    // Room for the folder's files above the panel.
    const QSize hint = sizeHint();
    resize(std::max(hint.width(), 760), hint.height() + 160);
}

// Removes the last trial file. ComputeExact records its path, and an error while removing it is
// ignored.
SaveDialog::~SaveDialog() {
    if (previewWindow_) previewWindow_->close();
    if (!trialPath_.empty()) {
        std::error_code ignored;
        std::filesystem::remove(trialPath_, ignored);
    }
}

std::string SaveDialog::ChosenPath() const {
    const QStringList files = selectedFiles();
    // The path gets the current type's extension from NameForType. It is empty when no file is
    // selected.
    return files.isEmpty() ? std::string() : NameForType(files.front().toStdString(), type_);
}

// Sets the visible filter and also the dialog's own type, with its panel and preview.
void SaveDialog::SelectType(SaveType type) {
    selectNameFilter(FilterText(type));
    TypeChanged(type);
}

// The kind the save will write the picture as: anaglyphs without compression ghosts when asked.
JpegKind SaveDialog::PreviewKind() const {
    const bool anaglyph = composed_ == StereoMode::GreyAnaglyph || composed_ == StereoMode::ColourAnaglyph;
    // The kind decides how Estimate and ComputeExact encode the preview. Only a grey or colour
    // anaglyph with no-ghosts ticked uses the anaglyph kind.
    return anaglyph && settings_.noGhosts ? JpegKind::AnaglyphColour : JpegKind::Colour;
}

// The window's JPEG settings, except for the subsampling chosen in this panel.
JpegSettings SaveDialog::Jpeg() const {
    JpegSettings s = render_.jpeg;
    s.subsampling = settings_.subsampling;
    return s;
}

QWidget* SaveDialog::BuildPanel() {
    auto* panel = new QWidget(this);
    auto* row = new QHBoxLayout(panel);
    row->setContentsMargins(0, 0, 0, 0);

    previewGroup_ = new QGroupBox(panel);
    auto* previewColumn = new QVBoxLayout(previewGroup_);
    preview_ = new QLabel(previewGroup_);
    preview_->setFixedSize(220, 220);
    preview_->setAlignment(Qt::AlignCenter);
    previewColumn->addWidget(preview_);
    auto* look = new QPushButton(Utf8("Aperçu"), previewGroup_);
    connect(look, &QPushButton::clicked, this, [this] { ShowPreviewWindow(); });
    previewColumn->addWidget(look, 0, Qt::AlignLeft);
    row->addWidget(previewGroup_);

    auto* column = new QVBoxLayout;
    row->addLayout(column, 1);

    auto* qualityRow = new QHBoxLayout;
    qualityLabel_ = new QLabel(Utf8("Qualité :"), panel);
    qualityBar_ = new QScrollBar(Qt::Horizontal, panel);
    qualityBar_->setRange(1, 99);
    qualityBar_->setSingleStep(1);
    qualityBar_->setPageStep(10);
    qualityBar_->setValue(settings_.quality);
    qualityBar_->setMinimumWidth(160);
    qualityNumber_ = new QLabel(QString::number(settings_.quality), panel);
    // The number label is reserved three digits wide, so it does not shift as the quality changes.
    qualityNumber_->setMinimumWidth(qualityNumber_->fontMetrics().horizontalAdvance("000"));
    qualityRow->addWidget(qualityLabel_);
    qualityRow->addWidget(qualityBar_, 1);
    qualityRow->addWidget(qualityNumber_);
    column->addLayout(qualityRow);
    connect(qualityBar_, &QScrollBar::valueChanged, this, [this](int value) {
        settings_.quality = std::clamp(value, 1, 99);
        qualityNumber_->setNum(settings_.quality);
        Estimate();
    });

    auto* sizeRow = new QHBoxLayout;
    sizeText_ = new QLabel(panel);
    exact_ = new QPushButton(Utf8("Taille exacte"), panel);
    connect(exact_, &QPushButton::clicked, this, [this] { ComputeExact(); });
    sizeRow->addWidget(sizeText_, 1);
    sizeRow->addWidget(exact_);
    column->addLayout(sizeRow);

    auto* targetRow = new QHBoxLayout;
    targetBox_ = new QCheckBox(Utf8("Taille cible"), panel);
    targetBox_->setChecked(settings_.targetOn);
    // A target of 0 shows an empty field. The validator accepts 0 to 2,000,000,000.
    targetEdit_ = new QLineEdit(settings_.targetBytes ? QString::number(settings_.targetBytes) : QString(), panel);
    targetEdit_->setValidator(new QIntValidator(0, 2000000000, targetEdit_));
    octets_ = new QLabel(Utf8("octets"), panel);
    targetRow->addWidget(targetBox_);
    targetRow->addWidget(targetEdit_);
    targetRow->addWidget(octets_);
    targetRow->addStretch(1);
    column->addLayout(targetRow);
    // Ticking the box takes up the typed bytes. With a target the size text is cleared, since only
    // a trial gives the size then; unticking re-estimates.
    connect(targetBox_, &QCheckBox::toggled, this, [this](bool on) {
        settings_.targetOn = on;
        settings_.targetBytes = targetEdit_->text().toULongLong();
        ApplyView();
        if (on) sizeText_->clear();
        else Estimate();
    });
    // textEdited fires only for the user's typing, not for setText.
    connect(targetEdit_, &QLineEdit::textEdited, this,
            [this](const QString& text) { settings_.targetBytes = text.toULongLong(); });

    keepExif_ = new QCheckBox(variant_ == SaveVariant::Mpo ? Utf8("Conserver les données EXIF")
                                                           : Utf8("Ajouter miniature au fichier"),
                              panel);
    keepExif_->setChecked(settings_.keepExif);
    connect(keepExif_, &QCheckBox::toggled, this, [this](bool on) {
        settings_.keepExif = on;
        ApplyView();
    });
    column->addWidget(keepExif_);

    sideBySide_ = new QCheckBox(Utf8("Always save SBS format"), panel);
    sideBySide_->setChecked(settings_.alwaysSideBySide);
    // Only the stereo save passes a recomposer, so in the other dialogs this only stores the
    // setting. When recomposing gives a picture, it replaces the old one, and the mode becomes
    // side by side unless the shown mode is a single image. A null result keeps both.
    connect(sideBySide_, &QCheckBox::toggled, this, [this](bool on) {
        settings_.alwaysSideBySide = on;
        if (!recompose_) return;
        HDIB again = recompose_(on);
        if (!again) return;
        picture_ = std::move(again);
        composed_ = on && shown_ != StereoMode::SingleImage ? StereoMode::SideBySide : shown_;
        ApplyView();
        BuildPreview();
    });
    column->addWidget(sideBySide_);

    browser_ = new QCheckBox(Utf8("Montrer image dans navigateur"), panel);
    // clicked, not toggled: ApplyView calls setChecked whenever the type changes, and only a
    // user's click should change the per-type flag.
    connect(browser_, &QCheckBox::clicked, this,
            [this](bool on) { settings_.browserFlags = WithBrowserFlag(settings_.browserFlags, type_, on); });
    column->addWidget(browser_);

    noGhosts_ = new QCheckBox(Utf8("Pas de fantômes de compression"), panel);
    noGhosts_->setChecked(settings_.noGhosts);
    connect(noGhosts_, &QCheckBox::toggled, this, [this](bool on) {
        settings_.noGhosts = on;
        ApplyView();
        Estimate();
    });
    column->addWidget(noGhosts_);

    sampling_ = new QGroupBox(panel);
    auto* samplingColumn = new QVBoxLayout(sampling_);
    auto* samplingGroup = new QButtonGroup(sampling_);
    const char* samplingTexts[] = {"Standard (s/s-échant. Couleur)", "S/s-échant. vertical seulement",
                                   "Pas de sous-échantillonnage"};
    // The button ids are the subsampling values stored, 0, 1 and 3. A stored value outside these
    // leaves no radio checked.
    const int samplingCodes[] = {0, 1, 3};
    for (int i = 0; i < 3; ++i) {
        auto* radio = new QRadioButton(Utf8(samplingTexts[i]), sampling_);
        radio->setChecked(settings_.subsampling == samplingCodes[i]);
        samplingGroup->addButton(radio, samplingCodes[i]);
        samplingColumn->addWidget(radio);
    }
    connect(samplingGroup, &QButtonGroup::idClicked, this, [this](int code) {
        settings_.subsampling = code;
        Estimate();
    });
    column->addWidget(sampling_);

    tiff_ = new QGroupBox(Utf8("Compression TIFF"), panel);
    auto* tiffRow = new QHBoxLayout(tiff_);
    auto* tiffGroup = new QButtonGroup(tiff_);
    // The button ids 0 to 3 are the stored tiffCompression values.
    const char* tiffTexts[] = {"Aucune", "PackBits", "ZIP", "LZW"};
    for (int i = 0; i < 4; ++i) {
        auto* radio = new QRadioButton(Utf8(tiffTexts[i]), tiff_);
        radio->setChecked(settings_.tiffCompression == i);
        tiffGroup->addButton(radio, i);
        tiffRow->addWidget(radio);
    }
    connect(tiffGroup, &QButtonGroup::idClicked, this, [this](int id) { settings_.tiffCompression = id; });
    column->addWidget(tiff_);

    colours_ = new QComboBox(panel);
    colours_->setObjectName(QStringLiteral("colours"));
    for (const char* text : kColourListTexts) colours_->addItem(Utf8(text));
    colours_->setCurrentIndex(std::clamp(settings_.colours, 0, 8));
    // The index is stored clamped to 0 to 8, and the preview is rebuilt to show the colours
    // chosen.
    connect(colours_, &QComboBox::currentIndexChanged, this, [this](int index) {
        settings_.colours = std::clamp(index, 0, 8);
        BuildPreview();
    });
    column->addWidget(colours_);

    stjNote_ = new QLabel(Utf8("La taille maximale admissible par un téléphone portable est de 10240 octets. "
                               "Vérifiez la taille du fichier avant de l'enregistrer."),
                          panel);
    stjNote_->setWordWrap(true);
    column->addWidget(stjNote_);

    suffixes_ = new QWidget(panel);
    auto* suffixRow = new QHBoxLayout(suffixes_);
    suffixRow->setContentsMargins(0, 0, 0, 0);
    leftSuffix_ = new QLineEdit(QString::fromStdString(settings_.leftSuffix), suffixes_);
    rightSuffix_ = new QLineEdit(QString::fromStdString(settings_.rightSuffix), suffixes_);
    // Each suffix is limited to 19 characters. An empty suffix is replaced by "_l" or "_r" when
    // the files are named.
    for (QLineEdit* edit : {leftSuffix_, rightSuffix_}) edit->setMaxLength(19);
    suffixRow->addWidget(new QLabel(Utf8("Suffixe gauche :"), suffixes_));
    suffixRow->addWidget(leftSuffix_);
    suffixRow->addWidget(new QLabel(Utf8("Suffixe droit :"), suffixes_));
    suffixRow->addWidget(rightSuffix_);
    connect(leftSuffix_, &QLineEdit::textEdited, this, [this](const QString& t) { settings_.leftSuffix = t.toStdString(); });
    connect(rightSuffix_, &QLineEdit::textEdited, this,
            [this](const QString& t) { settings_.rightSuffix = t.toStdString(); });
    column->addWidget(suffixes_);

    mpoKind_ = new QGroupBox(panel);
    auto* mpoColumn = new QVBoxLayout(mpoKind_);
    auto* mpoGroup = new QButtonGroup(mpoKind_);
    const char* mpoTexts[] = {"For Fuji 3D Camera", "For Nintendo 3DS"};
    // Kind 0 is the Fuji layout and kind 1 the 3DS layout. The 3DS kind is the one that enables
    // 3DS frames and the chosen EXIF date.
    for (int i = 0; i < 2; ++i) {
        auto* radio = new QRadioButton(Utf8(mpoTexts[i]), mpoKind_);
        radio->setChecked(settings_.mpoKind == i);
        mpoGroup->addButton(radio, i);
        mpoColumn->addWidget(radio);
    }
    connect(mpoGroup, &QButtonGroup::idClicked, this, [this](int id) {
        settings_.mpoKind = id;
        ApplyView();
    });
    resize3ds_ = new QCheckBox(Utf8("Resize to 640x480"), mpoKind_);
    resize3ds_->setChecked(settings_.resize3ds);
    connect(resize3ds_, &QCheckBox::toggled, this, [this](bool on) {
        settings_.resize3ds = on;
        ApplyView();
    });
    mpoColumn->addWidget(resize3ds_);
    border3ds_ = new QWidget(mpoKind_);
    auto* borderRow = new QHBoxLayout(border3ds_);
    borderRow->setContentsMargins(0, 0, 0, 0);
    border_ = new QSpinBox(border3ds_);
    border_->setRange(0, 200);
    border_->setValue(settings_.border3ds);
    connect(border_, &QSpinBox::valueChanged, this, [this](int v) { settings_.border3ds = v; });
    borderRow->addWidget(new QLabel(Utf8("Border(pixels) :"), border3ds_));
    borderRow->addWidget(border_);
    borderRow->addStretch(1);
    mpoColumn->addWidget(border3ds_);
    auto* timeRow = new QHBoxLayout;
    exifTime_ = new QCheckBox(Utf8("EXIF Time :"), mpoKind_);
    exifTime_->setChecked(settings_.exifTime);
    connect(exifTime_, &QCheckBox::toggled, this, [this](bool on) {
        settings_.exifTime = on;
        ApplyView();
    });
    exifDate_ = new QWidget(mpoKind_);
    auto* dateRow = new QHBoxLayout(exifDate_);
    dateRow->setContentsMargins(0, 0, 0, 0);
    year_ = new QSpinBox(exifDate_);
    year_->setRange(2000, 2100);
    year_->setValue(std::clamp(settings_.exifYear, 2000, 2100));
    month_ = new QSpinBox(exifDate_);
    month_->setRange(1, 12);
    month_->setValue(std::clamp(settings_.exifMonth, 1, 12));
    day_ = new QSpinBox(exifDate_);
    day_->setRange(1, 31);
    day_->setValue(std::clamp(settings_.exifDay, 1, 31));
    for (QSpinBox* box : {year_, month_, day_}) {
        dateRow->addWidget(box);
        // All three values are read whenever any one changes. Days past a month's end are not
        // checked here: the date used for the frames clamps the day, so 31 in February 2024
        // becomes the 29th.
        connect(box, &QSpinBox::valueChanged, this, [this] {
            settings_.exifYear = year_->value(), settings_.exifMonth = month_->value(), settings_.exifDay = day_->value();
        });
    }
    timeRow->addWidget(exifTime_);
    timeRow->addWidget(exifDate_);
    timeRow->addStretch(1);
    mpoColumn->addLayout(timeRow);
    column->addWidget(mpoKind_);
    column->addStretch(1);
    return panel;
}

void SaveDialog::ApplyView() {
    // Every visibility comes from PanelView. advanced_, toggled by a right double-click, adds the
    // subsampling choice.
    const SavePanelView v = PanelView(variant_, type_, kind_, composed_, settings_, advanced_);
    for (QWidget* w : {static_cast<QWidget*>(qualityLabel_), static_cast<QWidget*>(qualityBar_),
                       static_cast<QWidget*>(qualityNumber_), static_cast<QWidget*>(sizeText_),
                       static_cast<QWidget*>(exact_)})
        w->setVisible(v.quality);
    targetBox_->setVisible(v.target);
    targetEdit_->setVisible(v.targetBytes);
    octets_->setVisible(v.targetBytes);
    keepExif_->setVisible(v.keepExif);
    sideBySide_->setVisible(v.alwaysSideBySide);
    browser_->setVisible(v.browser);
    // Browser flags are kept per type, so the tick is reset from the flags each time the type or
    // view changes.
    browser_->setChecked(v.browser && BrowserFlag(settings_.browserFlags, type_));
    tiff_->setVisible(v.tiff);
    colours_->setVisible(v.colours);
    stjNote_->setVisible(v.stjNote);
    noGhosts_->setVisible(v.noGhosts);
    sampling_->setVisible(v.sampling);
    suffixes_->setVisible(v.suffixes);
    mpoKind_->setVisible(v.mpoKind);
    resize3ds_->setVisible(v.resize3ds);
    border3ds_->setVisible(v.border3ds);
    exifTime_->setVisible(v.exifTime);
    exifDate_->setVisible(v.exifDate);
}

void SaveDialog::TypeChanged(SaveType type) {
    type_ = type;
    // "fileNameEdit" is the name field of Qt's own dialog. A typed name gets the new type's
    // extension; an empty name stays empty.
    if (auto* name = findChild<QLineEdit*>(QStringLiteral("fileNameEdit")); name && !name->text().isEmpty())
        name->setText(QString::fromStdString(NameForType(name->text().toStdString(), type)));
    ApplyView();
    BuildPreview();
}

// The preview fitted into 220 x 220 and sharpened a little, then its JPEG: the size estimate comes from
// it, and the decoded JPEG is shown so its artefacts can be judged.
void SaveDialog::BuildPreview() {
    const int w = DibWidth(picture_), h = DibHeight(picture_);
    previewGroup_->setTitle(QString::fromUtf8("Taille de l'image enregistrée (%1 x %2)").arg(w).arg(h));
    // factor_ restarts from the preview size's own factor, so a ratio from an earlier ComputeExact
    // is dropped when the picture or type changes.
    previewSize_ = PreviewSizeFor(w, h);
    factor_ = previewSize_.factor;
    HDIB resized = ImageResize(picture_, previewSize_.width, previewSize_.height);
    // The resized copy is sharpened with strength 10. If sharpening fails, the unsharpened copy is
    // used.
    small_ = resized ? ImageSharpen(resized, 10) : HDIB();
    if (!small_) small_ = std::move(resized);
    exact_->setEnabled(!previewSize_.exactOnly || JpegFamily(type_));
    if (!JpegFamily(type_)) {
        // The palette types show the preview in the colours they will be written in.
        HDIB reduced;
        // The reduction uses the same colour count as the save.
        if (ReducedPreview(type_, settings_.colours) && small_)
            reduced = DibTo24Bit(ReduceColours(small_, ColoursFor(type_, settings_.colours)));
        preview_->setPixmap(QPixmap::fromImage(ToQImage(reduced ? reduced : small_)));
        return;
    }
    // With a target size the preview alone is shown: Estimate returns before writing any size.
    if (settings_.targetOn) {
        Estimate();
        return;
    }
    // Small pictures are written whole at once: every size they show is exact.
    if (EstimateAtOpening(w, h)) Estimate();
    else ComputeExact();
}

void SaveDialog::Estimate() {
    if (!small_) return;
    const JpegKind kind = PreviewKind();
    // This is the small picture encoded at the current quality. Its decoded image is shown so the
    // artefacts can be judged, and its byte count, scaled by factor_, is the estimate.
    const std::vector<uint8_t> bytes = JpegEncode(small_, kind, settings_.quality, Jpeg());
    if (bytes.empty()) return;
    const HDIB decoded = JpegLoadMemory(bytes.data(), bytes.size(), nullptr);
    preview_->setPixmap(QPixmap::fromImage(ToQImage(decoded ? decoded : small_)));
    if (!JpegFamily(type_) || settings_.targetOn) return;
    const uint64_t estimate = EstimatedBytes(bytes.size(), factor_);
    sizeText_->setText(QString::fromUtf8(FileSizeText(estimate, false, false).c_str()));
}

// The whole picture written as the save will write it; its size is the file's to the byte, and from
// then on the estimates scale the preview's size by the ratio of the two.
void SaveDialog::ComputeExact() {
    if (!trial_ || !JpegFamily(type_)) return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The trial runs synchronously on the UI thread, behind the wait cursor.
    const std::optional<SaveTrial> done = trial_(picture_, composed_, settings_, type_);
    QApplication::restoreOverrideCursor();
    if (!done) {
        sizeText_->setText(Text(2509));
        return;
    }
    trialPath_ = done->path;
    // With a target size the trial reports the quality it reached. The bar is moved under a signal
    // blocker, so its valueChanged does not run Estimate and overwrite the exact size.
    if (settings_.targetOn && done->quality) {
        const QSignalBlocker quiet(qualityBar_);
        qualityBar_->setValue(done->quality);
        qualityNumber_->setNum(done->quality);
        settings_.quality = done->quality;
    }
    const JpegKind kind = PreviewKind();
    const std::vector<uint8_t> small = JpegEncode(small_, kind, settings_.quality, Jpeg());
    // If the trial file is 1,200,000 bytes and the preview's JPEG 24,000, factor_ becomes 50 for
    // later estimates.
    if (!small.empty()) factor_ = double(done->bytes) / double(small.size());
    const HDIB decoded = small.empty() ? HDIB() : JpegLoadMemory(small.data(), small.size(), nullptr);
    if (decoded) preview_->setPixmap(QPixmap::fromImage(ToQImage(decoded)));
    sizeText_->setText(QString::fromUtf8(FileSizeText(done->bytes, true, false).c_str()));
}

// The picture as it will be written: the trial file decoded for the JPEG types, else the picture.
void SaveDialog::ShowPreviewWindow() {
    // Only one preview window is kept open at a time.
    if (previewWindow_) previewWindow_->close();
    QImage image;
    if (JpegFamily(type_)) {
        // The trial file is decoded, so the window shows the compression the save will produce.
        ComputeExact();  // at the quality set now
        if (!trialPath_.empty()) image = ToQImage(JpegLoad(trialPath_, nullptr));
    }
    // For the other types, or when no trial image could be read, the picture itself is shown.
    if (image.isNull()) image = ToQImage(picture_);
    if (image.isNull()) return;
    auto* window = new PreviewWindow(this, image);
    previewWindow_ = window;
    window->show();
}

// A right double-click on the panel shows or hides the chroma subsampling choice.
void SaveDialog::mouseDoubleClickEvent(QMouseEvent* event) {
    // A right double-click toggles the advanced view; every other double-click goes to
    // QFileDialog.
    if (event->button() == Qt::RightButton) {
        advanced_ = !advanced_;
        ApplyView();
        Estimate();
        return;
    }
    QFileDialog::mouseDoubleClickEvent(event);
}

}  // namespace orv
