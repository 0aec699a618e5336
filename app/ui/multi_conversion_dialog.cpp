/*
 * A batch-conversion chooser built on Qt's own file dialog. The user picks input files in the file
 * list, and a side panel edits a `Recipe` for them. `MakePanel` registers every control in
 * `controls_` by number. `ShowRecipe` writes a recipe into those controls and `TakeRecipe` reads
 * it back, starting from `recipe_` so that fields with no control carry over; `Refresh` then shows
 * or hides controls to match the choices. `Convert` checks the recipe and the output folder, asks
 * before starting, and may hand half the files to a second process. It then builds either a batch
 * run or a series alignment run and gives it to a `BatchProgressDialog` worker through `StartRun`;
 * the panel stays disabled until that run reports its outcome.
 */
#include "app/ui/multi_conversion_dialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>
#include <iterator>

#include "app/multi_conversion.h"
#include "app/save_options.h"
#include "app/ui/batch_progress_dialog.h"
#include "app/ui/form_dialog.h"
#include "app/ui/panel_file_dialog.h"
#include "app/ui/qt_conversions.h"
#include "base/decimal.h"
#include "base/paths.h"
#include "base/strings.h"
#include "batch/batch_inputs.h"
#include "batch/recipe_file.h"
#include "batch/recipe_run.h"
#include "platform/auto_align_store.h"
#include "platform/settings_store.h"

namespace orv {

namespace {

namespace fs = std::filesystem;

QString Utf8(const char* text) { return QString::fromUtf8(text); }
QString Utf8(const std::string& text) { return QString::fromStdString(text); }

// The combo's index is the orientation number kept in `InputOrientation_L`/`_R`; `ShowRecipe`
// clamps stored values to 0..5 so they always name an entry.
constexpr const char* kOrientationTexts[] = {"Normal",          "Rotation (90°)",          "Rotation (180°)",
                                             "Rotation (270°)", "Retournement Horizontal", "Retournement Vertical"};

// The panel's controls by their numbers.
enum : int {
    // These numbers serve only as keys of `controls_`, looked up through `Control`. Some controls
    // get computed keys instead of enum names: the input-type radios, the colour-reference radios
    // at 3437 and 3438, and the keep-mode radios at 3373 to 3375.
    kRightFolderOn = 1424, kRightFolder = 1425, kRightFolderButton = 1426, kDasNote = 1427,
    kPreview = 1231, kMultiLot = 3140,
    kOrientationLeft = 3631, kOrientationRight = 3632, kArrangement = 3633, kFormat = 3634,
    kAutoAlign = 3439, kAlignSettings = 3068, kValueAlign = 3109, kChooseValues = 3064, kAutoCrop = 3440,
    kSharpenOn = 1377, kSharpen = 3115, kColourOn = 3436, kGammaOn = 3112, kGammaLeft = 3116, kGammaRight = 3119,
    kCropOn = 3266, kCropLeft = 3128, kCropTop = 3129, kCropRight = 3135, kCropBottom = 3136,
    kResizeOn = 1373, kResizeWidth = 3113, kResizeHeight = 3114, kKeepSize = 3235,
    kBorders = 3234, kAddText = 3194, kAddLogo = 3195, kSwap = 3141,
    kOutputFolder = 1410, kOutputFolderButton = 1269, kPrefix = 3282, kPrefixExample = 3283,
    kOutputParameters = 3131, kSave = 3062, kRestore = 3065, kRestoreFile = 3066,
    kConvertSelected = 1367, kConvertAll = 1368, kFromMean = 1395,
};

// The position of each text is the radio's id in `inputTypes_` and the value kept in
// `InputFileType` (0 to 5). Its key in `controls_` is `kFirstInputTypeButton` plus that position,
// so 3097 to 3102.
const char* const kInputTypeButtons[] = {"Côte-à-Côte", "Dessus-Dessous", "Entrelacé", "Anaglyphe",
                                         "Indépendant (G/D)", "GDG"};
constexpr int kFirstInputTypeButton = 3097;
// The index is the radio's id in `keepMode_`, kept in `Absolute1`, and 3373 plus the index is its
// key in `controls_`.
const char* const kKeepModeTexts[] = {"Recadrer", "Bordures", "Absolue"};

// Each extension is listed in both upper and lower case, e.g. "*.JPS *.jps", so the filter matches
// on file systems that compare names by case.
QString ImageFilter() {
    QStringList patterns;
    for (const char* e : {"JPS", "DAS", "BMI", "JPG", "JPEG", "STJ", "BMP", "TIF", "TIFF", "GIF", "PNG", "MPO"})
        patterns << QString("*.") + e << QString("*.") + QString(e).toLower();
    return QString("JPS/DAS/BMI/JPG/STJ/BMP/TIF/GIF/PNG File (%1)").arg(patterns.join(' '));
}

// Whatever `ParseDecimal` returns is cast to int. This reads the crop and resize edits.
int Number(const QLineEdit* edit) { return int(ParseDecimal(edit->text().toStdString())); }

// A signed decimal number typed with up to two decimals, in tenths (truncated): "-1.25" is -12.
int ParseTenths(const std::string& text) {
    size_t at = text.find_first_not_of(' ');
    const bool negative = at != std::string::npos && text[at] == '-';
    if (negative) ++at;
    int64_t hundredths = 0;
    // Integer digits stop being read once the value reaches 100000000, which keeps the
    // multiplication by 100 below within int64.
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9' && hundredths < 100000000; ++at)
        hundredths = hundredths * 10 + (text[at] - '0');
    hundredths *= 100;
    // Both a point and a comma are taken as the decimal separator.
    if (at < text.size() && (text[at] == '.' || text[at] == ',')) {
        ++at;
        // The scale goes 10 then 1, so only two decimals are read. For "1.257", the '2' adds 20,
        // the '5' adds 5, and the '7' is left unread.
        for (int scale = 10; scale >= 1 && at < text.size() && text[at] >= '0' && text[at] <= '9'; scale /= 10, ++at)
            hundredths += (text[at] - '0') * scale;
    }
    // Integer division truncates toward zero. "-1.25" gives 125 hundredths, then -125 / 10 = -12;
    // "0.09" gives 0.
    return int((negative ? -hundredths : hundredths) / 10);
}

// Arrangement indexes 9 to 19 count as anaglyphs here; this only decides whether the
// compression-ghost option is offered.
bool IsAnaglyph(int arrangement) { return arrangement >= 9 && arrangement <= 19; }

}  // namespace

// `recipe_` is the dialog's copy, which the panel edits; `done` refreshes it from the panel, so
// the owner reads the last values after the dialog closes.
MultiConversionDialog::MultiConversionDialog(QWidget* parent, const Recipe& recipe, const RenderSettings& render,
                                             std::string workFolder, const std::string& lastSaveFolder, PanelJob job)
    : QFileDialog(parent), recipe_(recipe), render_(render), workFolder_(std::move(workFolder)), job_(job) {
    // A non-native dialog is built from Qt's own widgets, which the panel is attached to.
    setOption(QFileDialog::DontUseNativeDialog);
    setOption(QFileDialog::HideNameFilterDetails);
    setWindowTitle(job == PanelJob::Series           ? QString::fromUtf8("Autres multi job")
                   : job == PanelJob::SeriesToFirst  ? Text(2435)
                   : job == PanelJob::SeriesOneByOne ? QString::fromUtf8("Ajustement auto rotation (une par une)")
                                                     : Text(2605));
    // Several existing files may be selected; they become the inputs that `ChosenInputs` reads in
    // `Convert`.
    setFileMode(QFileDialog::ExistingFiles);
    setAcceptMode(QFileDialog::AcceptOpen);
    setNameFilters({ImageFilter(), "All Files (*)"});
    // The start folder comes from the "OpenFolder" setting that `Convert` and `AlignSeries` write
    // when a run starts; a value that is no longer a folder is ignored.
    const std::string start = RegReadString("OpenFolder");
    if (!start.empty() && QFileInfo(Utf8(start)).isDir()) setDirectory(Utf8(start));
    // With no output folder in the recipe, the last save folder is used. Trailing slashes are
    // trimmed but a lone "/" is kept: "/photos//" becomes "/photos".
    if (recipe_.OutputFolder.empty()) recipe_.OutputFolder = lastSaveFolder;
    while (recipe_.OutputFolder.size() > 1 && recipe_.OutputFolder.back() == '/') recipe_.OutputFolder.pop_back();

    // The order matters: `ShowRecipe` reaches every control through `Control`, which returns null
    // until `MakePanel` has registered it.
    panel_ = MakePanel();
    ShowRecipe(recipe_);
    AttachPanel(*this, panel_);
}

// The worker is stopped and waited for because the completion callback given in `StartRun`
// captures `this` and touches `panel_` and `outcome_`.
MultiConversionDialog::~MultiConversionDialog() {
    if (progress_) progress_->StopAndWait();
}

// Callers cast and dereference the result without a null check, so every number they pass must
// have been registered in `MakePanel`.
QWidget* MultiConversionDialog::Control(int id) const {
    const auto found = controls_.find(id);
    return found == controls_.end() ? nullptr : found->second;
}

QWidget* MultiConversionDialog::MakePanel() {
    auto* panel = new QWidget(this);
    // Each helper registers the new control under its number. A check box also calls `Refresh`
    // when toggled, except while `refreshing_` is set, so that `ShowRecipe`'s many `setChecked`
    // calls end in a single `Refresh`.
    const auto check = [&](int id, const char* text) {
        auto* box = new QCheckBox(Utf8(text), panel);
        controls_[id] = box;
        connect(box, &QCheckBox::toggled, this, [this] {
            if (!refreshing_) Refresh();
        });
        return box;
    };
    const auto edit = [&](int id, int chars) {
        auto* line = new QLineEdit(panel);
        // Room for `chars` characters plus three more average widths as margin.
        line->setMaximumWidth(line->fontMetrics().averageCharWidth() * (chars + 3));
        controls_[id] = line;
        return line;
    };
    const auto button = [&](int id, const char* text) {
        auto* push = new QPushButton(Utf8(text), panel);
        // Turned off so that Enter does not press a panel button instead of the file dialog's own
        // default button.
        push->setAutoDefault(false);
        controls_[id] = push;
        return push;
    };
    // A button that puts the folder chosen into the edit `editId`.
    const auto browse = [&](int id, const char* text, int editId) {
        QPushButton* push = button(id, text);
        connect(push, &QPushButton::clicked, this, [this, editId] {
            auto* line = static_cast<QLineEdit*>(Control(editId));
            // An empty result means the choice was cancelled, and the edit keeps its text.
            const std::string chosen = ChooseFolder(LoadResString(2613), line->text().toStdString());
            if (!chosen.empty()) line->setText(Utf8(chosen));
        });
        return push;
    };

    // Input.
    auto* input = new QGroupBox(Utf8("Fichiers d'entrée"), panel);
    inputGroup_ = input;
    auto* inputGrid = new QGridLayout(input);
    // Each radio's id is its type number; three go in a row, so type 4 sits at row 1, column 1.
    inputTypes_ = new QButtonGroup(this);
    for (int type = 0; type < int(std::size(kInputTypeButtons)); ++type) {
        auto* radio = new QRadioButton(Utf8(kInputTypeButtons[type]), input);
        controls_[kFirstInputTypeButton + type] = radio;
        inputTypes_->addButton(radio, type);
        inputGrid->addWidget(radio, type / 3, type % 3);
    }
    // `idClicked` comes only from user clicks, so the `setChecked` in `ShowRecipe` does not
    // trigger it.
    connect(inputTypes_, &QButtonGroup::idClicked, this, [this] { InputTypeChanged(); });
    auto* orientations = new QHBoxLayout;
    for (int side = 0; side < 2; ++side) {
        auto* combo = new QComboBox(input);
        for (const char* text : kOrientationTexts) combo->addItem(Utf8(text));
        // Side 0 is the left image ("G") and side 1 the right one ("D").
        controls_[side ? kOrientationRight : kOrientationLeft] = combo;
        orientations->addWidget(new QLabel(side ? "D" : "G", input));
        orientations->addWidget(combo);
    }
    inputGrid->addLayout(orientations, 2, 0, 1, 3);
    auto* rightRow = new QHBoxLayout;
    rightRow->addWidget(check(kRightFolderOn, "Dossier Img. droites : "));
    rightRow->addWidget(edit(kRightFolder, 40), 1);
    rightRow->addWidget(browse(kRightFolderButton, "...", kRightFolder));
    inputGrid->addLayout(rightRow, 3, 0, 1, 3);

    // Output.
    auto* output = new QGroupBox(Utf8("Sortie"), panel);
    auto* outputGrid = new QGridLayout(output);
    arrangement_ = new QComboBox(output);
    // The combo's index is the arrangement number, and each text comes from that arrangement's
    // composer.
    for (int index = 0; index < kArrangementCount; ++index)
        arrangement_->addItem(Utf8(LoadResString(ComposerForArrangement(index)->textId)));
    controls_[kArrangement] = arrangement_;
    // `activated` fires only on a user choice, so the `setCurrentIndex` calls in `ShowRecipe`,
    // `Refresh` and the revert in `ArrangementChanged` do not re-enter `ArrangementChanged`.
    connect(arrangement_, &QComboBox::activated, this, [this] { ArrangementChanged(); });
    format_ = new QComboBox(output);
    controls_[kFormat] = format_;
    connect(format_, &QComboBox::activated, this, [this] { FormatChanged(); });
    outputGrid->addWidget(arrangement_, 0, 0);
    outputGrid->addWidget(format_, 0, 1);
    connect(button(kOutputParameters, "Param. fic. sortie"), &QPushButton::clicked, this,
            [this] { EditOutputParameters(); });
    outputGrid->addWidget(Control(kOutputParameters), 0, 2);
    dasNote_ = new QLabel(Utf8("Ajustement et Édition non disponibles pour les fichiers DAS."), output);
    dasNote_->setWordWrap(true);
    controls_[kDasNote] = dasNote_;
    outputGrid->addWidget(dasNote_, 1, 0, 1, 3);
    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(new QLabel(Utf8("Dossier destinat. :"), output));
    folderRow->addWidget(edit(kOutputFolder, 40), 1);
    folderRow->addWidget(browse(kOutputFolderButton, "Sélectionner...", kOutputFolder));
    outputGrid->addLayout(folderRow, 2, 0, 1, 3);
    auto* prefixRow = new QHBoxLayout;
    prefixRow->addWidget(new QLabel(Utf8("Préfixe :"), output));
    auto* prefix = edit(kPrefix, 16);
    prefix->setMaxLength(49);
    prefixRow->addWidget(prefix);
    prefixExample_ = new QLabel(output);
    controls_[kPrefixExample] = prefixExample_;
    prefixRow->addWidget(prefixExample_, 1);
    // The example follows the prefix as it is typed.
    connect(prefix, &QLineEdit::textChanged, this,
            [this](const QString& text) { prefixExample_->setText(Utf8(PrefixExample(text.toStdString()))); });
    outputGrid->addLayout(prefixRow, 3, 0, 1, 3);

    // Corrections.
    auto* corrections = new QGroupBox(Utf8("Corrections"), panel);
    auto* grid = new QGridLayout(corrections);
    int row = 0;
    grid->addWidget(check(kAutoAlign, "Alignement auto"), row, 0);
    // The outside editor hook is optional; the settings are read back from the store whether or
    // not it ran.
    connect(button(kAlignSettings, "Paramètres Align. auto"), &QPushButton::clicked, this, [this] {
        if (editAlignSettings) editAlignSettings();
        TakeAlignSettings();
    });
    // For series alignment jobs, the align-settings button goes into the alignment box further
    // down instead of this grid, since a widget can sit in only one layout.
    const bool aligning = job_ == PanelJob::SeriesToFirst || job_ == PanelJob::SeriesOneByOne;
    if (!aligning) grid->addWidget(Control(kAlignSettings), row, 1);
    ++row;
    grid->addWidget(check(kValueAlign, "Valeurs d'alignement"), row, 0);
    connect(button(kChooseValues, "Choisir valeurs"), &QPushButton::clicked, this, [this] { EditAlignmentValues(); });
    grid->addWidget(Control(kChooseValues), row++, 1);
    // Automatic alignment and fixed values exclude each other.
    connect(static_cast<QCheckBox*>(Control(kAutoAlign)), &QCheckBox::clicked, this, [this](bool on) {
        if (!on) return;
        static_cast<QCheckBox*>(Control(kValueAlign))->setChecked(false);
        TakeAlignSettings();
    });
    connect(static_cast<QCheckBox*>(Control(kValueAlign)), &QCheckBox::clicked, this, [this](bool on) {
        if (on) static_cast<QCheckBox*>(Control(kAutoAlign))->setChecked(false);
    });
    grid->addWidget(check(kAutoCrop, "Recadrage auto après l'ajustement"), row++, 0, 1, 3);
    grid->addWidget(check(kSharpenOn, "Netteté"), row, 0);
    grid->addWidget(edit(kSharpen, 3), row++, 1);
    grid->addWidget(check(kColourOn, "Ajust. auto des couleurs"), row, 0);
    colourReference_ = new QButtonGroup(this);
    auto* references = new QHBoxLayout;
    for (int side = 0; side < 2; ++side) {
        auto* radio = new QRadioButton(Utf8(side ? "Ref. = D" : "Réf. = G"), corrections);
        // The group ids 1 (left) and 2 (right) are the values kept in `AutoColorAdjustment`, where
        // 0 stands for off.
        controls_[3437 + side] = radio;
        colourReference_->addButton(radio, side + 1);
        references->addWidget(radio);
    }
    grid->addLayout(references, row++, 1, 1, 2);
    grid->addWidget(check(kGammaOn, "Gamma"), row, 0);
    auto* gammas = new QHBoxLayout;
    gammas->addWidget(new QLabel("L:", corrections));
    gammas->addWidget(edit(kGammaLeft, 5));
    gammas->addWidget(new QLabel("D:", corrections));
    gammas->addWidget(edit(kGammaRight, 5));
    gammas->addStretch();
    grid->addLayout(gammas, row++, 1, 1, 2);
    grid->addWidget(check(kCropOn, "Recadr."), row, 0);
    auto* crops = new QHBoxLayout;
    for (int id : {kCropLeft, kCropTop, kCropRight, kCropBottom}) crops->addWidget(edit(id, 5));
    crops->addStretch();
    grid->addLayout(crops, row++, 1, 1, 2);
    grid->addWidget(check(kResizeOn, "Redim."), row, 0);
    auto* sizes = new QHBoxLayout;
    sizes->addWidget(new QLabel(Utf8("Larg.:"), corrections));
    sizes->addWidget(edit(kResizeWidth, 5));
    sizes->addWidget(new QLabel(Utf8("Hauteur:"), corrections));
    sizes->addWidget(edit(kResizeHeight, 5));
    sizes->addStretch();
    grid->addLayout(sizes, row++, 1, 1, 2);
    grid->addWidget(check(kKeepSize, "Conserver la taille spécifiée"), row, 0);
    keepMode_ = new QButtonGroup(this);
    auto* modes = new QHBoxLayout;
    for (int mode = 0; mode < 3; ++mode) {
        auto* radio = new QRadioButton(Utf8(kKeepModeTexts[mode]), corrections);
        controls_[3373 + mode] = radio;
        keepMode_->addButton(radio, mode);
        modes->addWidget(radio);
    }
    grid->addLayout(modes, row++, 1, 1, 2);
    grid->addWidget(check(kBorders, "Enregistrer bordures"), row, 0);
    grid->addWidget(check(kAddText, "Ajouter texte"), row, 1);
    grid->addWidget(check(kAddLogo, "Ajouter image logo"), row++, 2);
    grid->addWidget(check(kSwap, "Échanger G/D"), row++, 0);
    // The gamma edits get no validator; their decimal text is read by `ParseGammaText`. Every
    // other listed edit takes whole numbers from 0 to 65500.
    for (int id : {kSharpen, kGammaLeft, kGammaRight, kCropLeft, kCropTop, kCropRight, kCropBottom, kResizeWidth,
                   kResizeHeight})
        if (id != kGammaLeft && id != kGammaRight)
            static_cast<QLineEdit*>(Control(id))->setValidator(new QIntValidator(0, 65500, this));

    // Setting files, and the start.
    auto* actions = new QGridLayout;
    connect(button(kSave, "Enregistrer"), &QPushButton::clicked, this, [this] { SaveRecipeFile(); });
    connect(button(kRestore, "Restaure"), &QPushButton::clicked, this, [this] { RestoreRecipeFile(false); });
    connect(button(kRestoreFile, "Restaure (Fic.)"), &QPushButton::clicked, this, [this] { RestoreRecipeFile(true); });
    actions->addWidget(Control(kSave), 0, 0);
    actions->addWidget(Control(kRestore), 0, 1);
    actions->addWidget(Control(kRestoreFile), 0, 2);
    actions->addWidget(check(kMultiLot, "Multi lot"), 1, 0);
    // Restored from the "nMltdual" setting (1 means on), which `Convert` writes back for pair
    // jobs.
    static_cast<QCheckBox*>(Control(kMultiLot))->setChecked(RegReadInt("nMltdual", 0) == 1);
    // `Convert(false)` takes the selected files; `Convert(true)` takes every file of the folder.
    connect(button(kConvertSelected, "Convertir fic. sélectionnés"), &QPushButton::clicked, this, [this] { Convert(false); });
    connect(button(kConvertAll, "Convertir tous les fichiers"), &QPushButton::clicked, this, [this] { Convert(true); });
    actions->addWidget(Control(kConvertSelected), 2, 0, 1, 2);
    actions->addWidget(Control(kConvertAll), 2, 2);

    // The alignments of a series take the automatic alignment's settings, and nothing of the corrections.
    auto* alignment = new QGroupBox(Utf8("Alignement auto"), panel);
    auto* alignmentColumn = new QVBoxLayout(alignment);
    // `kFromMean` is registered only for alignment jobs and shown only for the one-by-one chain.
    // Its state comes from the "nOboMean" setting, which `AlignSeries` writes back.
    if (aligning) {
        alignmentColumn->addWidget(Control(kAlignSettings), 0, Qt::AlignLeft);
        alignmentColumn->addWidget(check(kFromMean, "Garder dernière image et prendre la moyenne"));
        static_cast<QCheckBox*>(Control(kFromMean))->setChecked(RegReadInt("nOboMean", 0) == 1);
        Control(kFromMean)->setVisible(job_ == PanelJob::SeriesOneByOne);
    }
    // At most one of the two boxes is visible: the alignment box for series alignment jobs, the
    // corrections for every other job.
    alignment->setVisible(aligning);
    corrections->setVisible(!aligning);

    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(input);
    column->addWidget(output);
    column->addWidget(alignment);
    column->addWidget(corrections);
    column->addLayout(actions);
    column->addStretch();
    return panel;
}

void MultiConversionDialog::ShowRecipe(const Recipe& given) {
    // `recipe_` becomes the adjusted recipe that `PanelRules` returns, and the controls show that,
    // not `given` itself.
    recipe_ = PanelRules(given, false);
    const Recipe& r = recipe_;
    refreshing_ = true;
    const auto setCheck = [&](int id, int on) { static_cast<QCheckBox*>(Control(id))->setChecked(on != 0); };
    const auto setText = [&](int id, const std::string& text) { static_cast<QLineEdit*>(Control(id))->setText(Utf8(text)); };
    const auto setNumber = [&](int id, int value) { setText(id, std::to_string(value)); };
    // The clamps keep values read from a file within the controls: `InputFileType` 7 checks button
    // 5, so `button()` never returns null here.
    inputTypes_->button(std::clamp(r.InputFileType, 0, 5))->setChecked(true);
    static_cast<QComboBox*>(Control(kOrientationLeft))->setCurrentIndex(std::clamp(r.InputOrientation_L, 0, 5));
    static_cast<QComboBox*>(Control(kOrientationRight))->setCurrentIndex(std::clamp(r.InputOrientation_R, 0, 5));
    setCheck(kRightFolderOn, r.RightImageFolderOn);
    setText(kRightFolder, r.RightImageFolder);
    // The last arrangement accepted, which a refused choice in `ArrangementChanged` falls back to.
    shownArrangement_ = std::clamp(r.OutputFileType, 0, kArrangementCount - 1);
    arrangement_->setCurrentIndex(shownArrangement_);
    setCheck(kAutoAlign, r.AutoAlignment);
    setCheck(kValueAlign, r.ValueAlignOn);
    setCheck(kAutoCrop, r.AutoCrop);
    setCheck(kSharpenOn, r.SharpenOn);
    setNumber(kSharpen, r.Sharpen);
    setCheck(kColourOn, r.AutoColorAdjustment != 0);
    // A value of 2 selects the right reference; any other value, including 0 (off), shows the left
    // one.
    colourReference_->button(r.AutoColorAdjustment == 2 ? 2 : 1)->setChecked(true);
    setCheck(kGammaOn, r.GammaOn);
    setText(kGammaLeft, GammaText(r.Gamma_L));
    setText(kGammaRight, GammaText(r.Gamma_R));
    setCheck(kCropOn, r.Crop);
    setNumber(kCropLeft, r.CropLeft);
    setNumber(kCropTop, r.CropTop);
    setNumber(kCropRight, r.CropRight);
    setNumber(kCropBottom, r.CropBottom);
    setCheck(kResizeOn, r.Resize);
    setNumber(kResizeWidth, r.ResizeWidth);
    setNumber(kResizeHeight, r.ResizeHeight);
    setCheck(kKeepSize, r.Absolute);
    keepMode_->button(std::clamp(r.Absolute1, 0, 2))->setChecked(true);
    setCheck(kBorders, r.SaveBorders);
    setCheck(kAddText, r.AddText);
    setCheck(kAddLogo, r.AddLogo);
    setCheck(kSwap, r.Swap);
    setText(kOutputFolder, r.OutputFolder);
    setText(kPrefix, r.FilePrefix);
    // Set directly, because `setText` sends no `textChanged` when the prefix is unchanged, and the
    // example would then stay stale.
    prefixExample_->setText(Utf8(PrefixExample(r.FilePrefix)));
    refreshing_ = false;
    // Called after `refreshing_` is cleared, or its guard would make it return at once.
    Refresh();
}

Recipe MultiConversionDialog::TakeRecipe() const {
    // Starting from `recipe_` keeps the fields that have no control (JPEG quality, fixed alignment
    // values, target size and the like) as they were.
    Recipe r = recipe_;
    const auto checked = [&](int id) { return static_cast<QCheckBox*>(Control(id))->isChecked() ? 1 : 0; };
    const auto text = [&](int id) { return static_cast<QLineEdit*>(Control(id))->text().toStdString(); };
    const auto number = [&](int id) { return Number(static_cast<QLineEdit*>(Control(id))); };
    // `checkedId()` is -1 when no radio is checked, which `max` turns into 0.
    r.InputFileType = std::max(0, inputTypes_->checkedId());
    r.InputOrientation_L = static_cast<QComboBox*>(Control(kOrientationLeft))->currentIndex();
    r.InputOrientation_R = static_cast<QComboBox*>(Control(kOrientationRight))->currentIndex();
    // The right-image folder counts only for separate files; for any other input type it is saved
    // as off.
    r.RightImageFolderOn = r.InputFileType == kInputSeparateFiles ? checked(kRightFolderOn) : 0;
    r.RightImageFolder = text(kRightFolder);
    r.OutputFileType = arrangement_->currentIndex();
    // The format is the combo item's data (a format number), not its index.
    r.OutputFileExt = format_->currentData().toInt();
    r.AutoAlignment = checked(kAutoAlign);
    r.ValueAlignOn = checked(kValueAlign);
    r.AutoCrop = checked(kAutoCrop);
    r.SharpenOn = checked(kSharpenOn);
    r.Sharpen = ParseSharpenText(text(kSharpen));
    // 0 when off, otherwise the reference radio's id: 1 for left, 2 for right.
    r.AutoColorAdjustment = checked(kColourOn) ? std::max(1, colourReference_->checkedId()) : 0;
    r.GammaOn = checked(kGammaOn);
    r.Gamma_L = ParseGammaText(text(kGammaLeft));
    r.Gamma_R = ParseGammaText(text(kGammaRight));
    r.Crop = checked(kCropOn);
    r.CropLeft = number(kCropLeft);
    r.CropTop = number(kCropTop);
    r.CropRight = number(kCropRight);
    r.CropBottom = number(kCropBottom);
    r.Resize = checked(kResizeOn);
    r.ResizeWidth = number(kResizeWidth);
    r.ResizeHeight = number(kResizeHeight);
    r.Absolute = checked(kKeepSize);
    r.Absolute1 = std::max(0, keepMode_->checkedId());
    r.SaveBorders = checked(kBorders);
    r.AddText = checked(kAddText);
    r.AddLogo = checked(kAddLogo);
    r.Swap = checked(kSwap);
    r.OutputFolder = text(kOutputFolder);
    while (r.OutputFolder.size() > 1 && r.OutputFolder.back() == '/') r.OutputFolder.pop_back();
    r.FilePrefix = text(kPrefix);
    return PanelRules(r, false);
}

// The edit's raw text, without the trimming or `PanelRules` that `TakeRecipe` applies.
std::string MultiConversionDialog::OutputFolder() const {
    return static_cast<QLineEdit*>(Control(kOutputFolder))->text().toStdString();
}

// Shows what the recipe's choices allow: the formats of the input type, the right folder for
// separate files, the reference radios with the colour adjustment, the keep-size modes with resizing,
// and no arrangement for DAS, which keeps the files as they are.
void MultiConversionDialog::Refresh() {
    // Needed because `setChecked(false)` below sends `toggled`, which would call `Refresh` again
    // from inside itself.
    if (refreshing_) return;
    refreshing_ = true;
    const int inputType = std::max(0, inputTypes_->checkedId());
    // The format to keep selected: the combo's current one once it has been filled, or the
    // recipe's `OutputFileExt` while it is still empty (the first `ShowRecipe`).
    const int wanted = format_->count() ? format_->currentData().toInt() : recipe_.OutputFileExt;
    format_->clear();
    for (int format : FormatChoices(inputType, false, Series())) format_->addItem(Utf8(OutputFormatText(format)), format);
    const int at = format_->findData(wanted);
    // When the wanted format is not offered for this input type, JPEG is selected instead.
    format_->setCurrentIndex(at >= 0 ? at : format_->findData(kOutputJpg));
    const bool separate = inputType == kInputSeparateFiles;
    auto* rightOn = static_cast<QCheckBox*>(Control(kRightFolderOn));
    // Any type other than separate files clears the right-folder check, so it is never kept on
    // while hidden.
    if (!separate) rightOn->setChecked(false);
    rightOn->setVisible(separate);
    Control(kRightFolder)->setVisible(separate && rightOn->isChecked());
    Control(kRightFolderButton)->setVisible(separate && rightOn->isChecked());
    const bool colour = static_cast<QCheckBox*>(Control(kColourOn))->isChecked();
    // The two colour-reference radios are shown only while colour adjustment is on.
    Control(3437)->setVisible(colour);
    Control(3438)->setVisible(colour);
    const bool resize = static_cast<QCheckBox*>(Control(kResizeOn))->isChecked();
    Control(kKeepSize)->setVisible(resize);
    const bool keep = resize && static_cast<QCheckBox*>(Control(kKeepSize))->isChecked();
    // The three keep-size modes (3373 to 3375) appear only when both resize and keep-size are
    // checked.
    for (int id = 3373; id <= 3375; ++id) Control(id)->setVisible(keep);
    const bool das = format_->currentData().toInt() == kOutputDas;
    dasNote_->setVisible(das);
    arrangement_->setVisible(!das);
    Control(kOutputParameters)->setVisible(!das);
    // MPO output forces the separate-files arrangement. `shownArrangement_` follows it, so a later
    // refused arrangement reverts to it.
    if (format_->currentData().toInt() == kOutputMpo) {
        shownArrangement_ = kArrangementSeparateFiles;
        arrangement_->setCurrentIndex(shownArrangement_);
    }
    // Single images: nothing of a pair, nor a second process.
    if (Series()) {
        inputGroup_->hide();
        arrangement_->hide();
        for (int id : {int(kAutoAlign), int(kValueAlign), int(kChooseValues), int(kAutoCrop), int(kMultiLot),
                       int(kGammaRight)})
            Control(id)->hide();
        if (job_ == PanelJob::Series) Control(kAlignSettings)->hide();
    }
    refreshing_ = false;
}

void MultiConversionDialog::InputTypeChanged() { Refresh(); }

void MultiConversionDialog::FormatChanged() { Refresh(); }

void MultiConversionDialog::ArrangementChanged() {
    // The panel's current values, so `ArrangementAllowed` judges the new arrangement together with
    // the format and input type now shown.
    Recipe r = TakeRecipe();
    r.OutputFileExt = format_->currentData().toInt();
    // A refused arrangement is reported and the combo goes back to the last accepted one;
    // `shownArrangement_` moves only on acceptance.
    if (!ArrangementAllowed(r, arrangement_->currentIndex())) {
        Tell(LoadResString(2423), LoadResString(2515));
        arrangement_->setCurrentIndex(shownArrangement_);
        return;
    }
    shownArrangement_ = arrangement_->currentIndex();
}

bool MultiConversionDialog::Ask(const std::string& text, const std::string& caption) {
    // The test hook answers instead of the user; true stands for Yes.
    if (answerForTests) return answerForTests(text, caption);
    return QMessageBox::question(this, Utf8(caption), Utf8(text), QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

void MultiConversionDialog::Tell(const std::string& text, const std::string& caption) {
    // The hook's answer is ignored here, since a warning needs none.
    if (answerForTests) {
        answerForTests(text, caption);
        return;
    }
    QMessageBox::warning(this, Utf8(caption), Utf8(text));
}

std::string MultiConversionDialog::ChooseFolder(const std::string& title, const std::string& start) {
    // The test hook gets only the title. Without a start folder, the dialog opens at the file
    // dialog's current directory; a cancel gives an empty string.
    if (chooseForTests) return chooseForTests(title);
    return QFileDialog::getExistingDirectory(this, Utf8(title), Utf8(start.empty() ? directory().absolutePath().toStdString() : start))
        .toStdString();
}

// The output-format settings of the chosen format: quality or target size, the EXIF and the
// compression ghosts for JPEG and JPS, the colours and the compression for the others.
void MultiConversionDialog::EditOutputParameters() {
    // Read from the panel so that the options offered match the format now chosen.
    Recipe r = TakeRecipe();
    QDialog dialog(this);
    dialog.setWindowTitle(Control(kOutputParameters)->property("text").toString());
    auto* form = new QFormLayout;
    // MPO counts with JPEG and JPS here, so it gets quality, target size and the EXIF choice.
    const bool jpeg = r.OutputFileExt == kOutputJpg || r.OutputFileExt == kOutputJps || r.OutputFileExt == kOutputMpo;
    QSpinBox* quality = nullptr;
    QCheckBox* targetOn = nullptr;
    QSpinBox* target = nullptr;
    QCheckBox* thumbnail = nullptr;
    QCheckBox* ghosts = nullptr;
    QComboBox* colours = nullptr;
    QComboBox* tiff = nullptr;
    if (jpeg) {
        quality = NumberBox(1, 99, r.JpegQuality, &dialog);
        form->addRow(Utf8("Qualité :"), quality);
        targetOn = new QCheckBox(Utf8("Taille cible"), &dialog);
        targetOn->setChecked(r.TargetSizeOn);
        // The box shows at least 1 even when the stored target size is 0 or negative.
        target = NumberBox(1, 1 << 30, std::max(1, r.TargetSize), &dialog);
        target->setSuffix(" octets");
        form->addRow(targetOn, target);
        // The same `AddThumbnail` field is labelled as keeping EXIF data for MPO and as adding a
        // thumbnail otherwise.
        thumbnail = new QCheckBox(Utf8(r.OutputFileExt == kOutputMpo ? "Conserver les données EXIF" : "Ajouter miniature au fichier"), &dialog);
        thumbnail->setChecked(r.AddThumbnail);
        form->addRow(thumbnail);
        // The ghost option appears only for anaglyph arrangements written as JPEG or JPS.
        if (IsAnaglyph(r.OutputFileType) && r.OutputFileExt != kOutputMpo) {
            ghosts = new QCheckBox(Utf8("Pas de fantômes de compression"), &dialog);
            ghosts->setChecked(r.NoCompressionGhosting);
            form->addRow(ghosts);
        }
    } else {
        colours = new QComboBox(&dialog);
        for (const char* text : kColourListTexts) colours->addItem(Utf8(text));
        colours->setCurrentIndex(std::clamp(r.ColorDepth, 0, 8));
        form->addRow(Utf8("Couleurs :"), colours);
        if (r.OutputFileExt == kOutputTiff) {
            tiff = new QComboBox(&dialog);
            for (const char* text : {"Aucune", "PackBits", "ZIP", "LZW"}) tiff->addItem(Utf8(text));
            tiff->setCurrentIndex(std::clamp(r.TiffComp, 0, 3));
            form->addRow(Utf8("Compression TIFF"), tiff);
        }
    }
    // On cancel the recipe is left as it was. On OK, only the controls that were built are read
    // back; null pointers stand for options not offered.
    if (!RunDialog(dialog, form)) return;
    if (quality) r.JpegQuality = quality->value();
    if (targetOn) r.TargetSizeOn = targetOn->isChecked();
    if (target) r.TargetSize = target->value();
    if (thumbnail) r.AddThumbnail = thumbnail->isChecked();
    if (ghosts) r.NoCompressionGhosting = ghosts->isChecked();
    if (colours) r.ColorDepth = colours->currentIndex();
    if (tiff) r.TiffComp = tiff->currentIndex();
    // `ShowRecipe` stores the result in `recipe_`, which is where fields without panel controls
    // live until `TakeRecipe` next starts from it.
    ShowRecipe(r);
}

// The run aligns with the settings as they are now.
void MultiConversionDialog::TakeAlignSettings() { ShowRecipe(WithAutoAlignSettings(TakeRecipe(), LoadAutoAlignSettings())); }

// "Réglage valeurs": the fixed alignment values of every pair; angles and sizes in tenths, shown with
// one decimal, positions in pixels.
void MultiConversionDialog::EditAlignmentValues() {
    Recipe r = TakeRecipe();
    QDialog dialog(this);
    dialog.setWindowTitle(Utf8("Réglage valeurs"));
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel("G", &dialog), 0, 1);
    grid->addWidget(new QLabel("D", &dialog), 0, 2);
    struct Row {
        const char* text;
        // Pointers into the local recipe `r`, so the loop after the dialog writes each edit
        // straight into its field.
        int* left;
        int* right;
    };
    const Row rows[] = {{"Rotation", &r.Rotation_L, &r.Rotation_R},
                        {"Distorsion", &r.Barrel_L, &r.Barrel_R},
                        {"Perspective V", &r.PerspectiveV_L, &r.PerspectiveV_R},
                        {"Perspective H", &r.PerspectiveH_L, &r.PerspectiveH_R},
                        {"Taille (%)", &r.Size_L, &r.Size_R}};
    // Sign and digits are formatted apart so that values between -9 and -1 keep their minus: -12
    // shows as "-1.2", and -5 as "-0.5".
    const auto tenths = [](int value) {
        return QString::fromStdString(FormatText(value < 0 ? "-%d.%d" : "%d.%d", std::abs(value) / 10, std::abs(value) % 10));
    };
    std::vector<std::pair<QLineEdit*, int*>> fields;
    int at = 1;
    for (const Row& row : rows) {
        grid->addWidget(new QLabel(Utf8(row.text), &dialog), at, 0);
        for (int side = 0; side < 2; ++side) {
            auto* edit = new QLineEdit(tenths(*(side ? row.right : row.left)), &dialog);
            grid->addWidget(edit, at, 1 + side);
            fields.push_back({edit, side ? row.right : row.left});
        }
        ++at;
    }
    // Positions are whole pixels in boxes from -65500 to 65500, not tenths.
    auto* positionH = NumberBox(-65500, 65500, r.Position_H, &dialog);
    auto* positionV = NumberBox(-65500, 65500, r.Position_V, &dialog);
    grid->addWidget(new QLabel(Utf8("Position H"), &dialog), at, 0);
    grid->addWidget(positionH, at++, 1);
    grid->addWidget(new QLabel(Utf8("Position V"), &dialog), at, 0);
    grid->addWidget(positionV, at++, 1);
    if (!RunDialog(dialog, grid)) return;
    // Read back with `ParseTenths`: "-0.5" gives -50 hundredths, then -5.
    for (auto& [edit, value] : fields) *value = ParseTenths(edit->text().toStdString());
    r.Position_H = positionH->value();
    r.Position_V = positionV->value();
    ShowRecipe(r);
}

void MultiConversionDialog::SaveRecipeFile() {
    // The last setting file's folder is where the save dialog opens.
    const std::string current = RegReadString("MultiSettingFileName");
    QString path;
    if (chooseForTests) {
        path = Utf8(chooseForTests("Save Multi Conversion Setting Files"));
    } else {
        path = QFileDialog::getSaveFileName(this, "Save Multi Conversion Setting Files",
                                            Utf8(current.empty() ? std::string() : FileDirectory(current)),
                                            "Multi Conversion Setting Files (*.mcv)");
    }
    if (path.isEmpty()) return;
    // ".mcv" is added only when the chosen name has no suffix at all.
    if (QFileInfo(path).suffix().isEmpty()) path += ".mcv";
    // The name is stored before the write, so it is kept even when writing fails.
    RegWriteString("MultiSettingFileName", path.toStdString());
    if (!SaveRecipe(path.toStdString(), TakeRecipe()))
        Tell("Cannot write " + path.toStdString(), LoadResString(2515));
}

void MultiConversionDialog::RestoreRecipeFile(bool choose) {
    // Without `choose`, the setting file named last is loaded again, and nothing happens when none
    // is stored.
    std::string path = RegReadString("MultiSettingFileName");
    if (choose) {
        path = chooseForTests ? chooseForTests("Load Multi Conversion Setting Files")
                              : QFileDialog::getOpenFileName(this, "Load Multi Conversion Setting Files",
                                                             Utf8(path.empty() ? std::string() : FileDirectory(path)),
                                                             "Multi Conversion Setting Files (*.mcv)")
                                    .toStdString();
        if (path.empty()) return;
        RegWriteString("MultiSettingFileName", path);
    }
    if (path.empty()) return;
    std::string error;
    // Loaded with the panel's current recipe passed in. A failure is reported with the path and
    // the error text, and the panel stays as it was.
    const std::optional<Recipe> loaded = LoadRecipe(path, TakeRecipe(), &error);
    if (!loaded) {
        Tell(path + ": " + error, LoadResString(2515));
        return;
    }
    ShowRecipe(*loaded);
}

bool MultiConversionDialog::Convert(bool allFiles) {
    // No second run starts while one is going; false means nothing started.
    if (progress_ && progress_->Running()) return false;
    Recipe recipe = TakeRecipe();
    const std::string folder = directory().absolutePath().toStdString();
    std::vector<std::string> names = ChosenInputs(*this, allFiles);
    if (names.empty()) return false;
    // A non-empty result from `CheckRecipe` is the reason the recipe cannot run.
    if (const std::string why = CheckRecipe(recipe); !why.empty()) {
        Tell(why, LoadResString(2515));
        return false;
    }
    // The output folder: chosen when there is none, made when asked.
    if (recipe.OutputFolder.empty()) {
        recipe.OutputFolder = ChooseFolder(LoadResString(2613), folder);
        if (recipe.OutputFolder.empty()) return false;
        // The chosen folder is shown in the edit so that `TakeRecipe` (and `done`) keep it.
        static_cast<QLineEdit*>(Control(kOutputFolder))->setText(Utf8(recipe.OutputFolder));
    }
    const std::string output = recipe.OutputFolder;
    std::error_code error;
    // A missing folder is made only after the user agrees, and the folder is checked again, since
    // any error from `create_directories` is only recorded in `error`.
    if (output.empty() || !fs::is_directory(output, error)) {
        if (!Ask(FormatText(LoadResString(2614).c_str(), output.c_str()), output)) return false;
        fs::create_directories(output, error);
        if (output.empty() || !fs::is_directory(output, error)) {
            Tell(LoadResString(2615), output);
            return false;
        }
    }
    // Multi lot applies only to pair jobs, and only they store the choice.
    const bool multiLot = !Series() && static_cast<QCheckBox*>(Control(kMultiLot))->isChecked();
    if (!Series()) RegWriteString("nMltdual", multiLot ? "1" : "0");
    if (!Ask(StartQuestion(int(names.size()), recipe), LoadResString(2617))) return false;

    std::optional<InputRange> range;
    if (multiLot) {
        // The second half goes to a second copy of the program, started on a job file.
        RecipeJob job;
        job.recipe = recipe;
        job.szProcessFolder = folder;
        job.nIAll = allFiles ? 1 : 0;
        job.files = names;
        // A slash is added only when missing: "/tmp/w" gives "/tmp/w/multi.2nd".
        const std::string jobPath = workFolder_ + (workFolder_.empty() || workFolder_.back() == '/' ? "" : "/") + "multi.2nd";
        std::sort(names.begin(), names.end(), LessIgnoreCase);
        const bool rightFolder = recipe.RightImageFolderOn && !recipe.RightImageFolder.empty();
        if (!workFolder_.empty() && SaveRecipeJob(jobPath, job) &&
            QProcess::startDetached(QCoreApplication::applicationFilePath(), {Utf8(jobPath)}))
            range = MultiLotRange(names.size(), recipe.InputFileType, rightFolder, false);
    }
    std::string why;
    // Series alignment jobs branch off here, after the folder checks and the start question, and
    // never reach multi-lot batch building.
    if (job_ == PanelJob::SeriesToFirst || job_ == PanelJob::SeriesOneByOne)
        return AlignSeries(recipe, folder, names);
    // Single images make a series run. Pairs are matched by position when every file is taken, and
    // by name for a selection.
    std::optional<BatchRun> run =
        Series() ? SeriesBatchRun(recipe, render_, folder, names, &why)
                : RecipeBatchRun(recipe, render_, folder, names, allFiles ? PairBy::Position : PairBy::Name, range, &why);
    if (!run) {
        Tell(why, LoadResString(2515));
        return false;
    }
    // Asked on the window's thread before the run starts, so that no worker waits for an answer.
    std::vector<std::string> outputs;
    for (size_t i = 0; i < run->items.size(); ++i)
        for (const std::string& output : BatchOutputs(*run, i)) outputs.push_back(output);
    // Replacing existing outputs is agreed once for all of them, before the worker starts.
    run->mayReplace = AgreedReplacements(this, outputs, answerForTests);
    // The folder is stored for the constructor to open at next time.
    RegWriteString("OpenFolder", folder);
    // Keeps the output folder that may have been chosen above.
    recipe_ = recipe;
    // The run is moved into the job, which the progress dialog runs on its worker.
    StartRun([run = std::move(*run)](const JobContext& context, const BatchLog& log) {
        return RunBatch(run, context, log);
    });
    return true;
}

bool MultiConversionDialog::AlignSeries(const Recipe& given, const std::string& folder,
                                        const std::vector<std::string>& names) {
    const bool oneByOne = job_ == PanelJob::SeriesOneByOne;
    // The mean option exists only for the one-by-one chain; its state is stored for the next
    // opening.
    const bool fromMean = oneByOne && static_cast<QCheckBox*>(Control(kFromMean))->isChecked();
    if (oneByOne) RegWriteString("nOboMean", fromMean ? "1" : "0");
    // The automatic alignment's settings as the user keeps them now.
    const Recipe recipe = WithAutoAlignSettings(given, LoadAutoAlignSettings());
    std::string why;
    std::optional<SeriesAlignRun> run =
        SeriesAlignRunFor(recipe, render_, folder, names,
                          oneByOne ? SeriesAlignKind::Chain : SeriesAlignKind::FirstImage, fromMean, &why);
    // A chain or a first-image alignment needs at least two inputs, so a shorter list is refused
    // with its own message.
    if (run && run->inputs.size() < 2) {
        run.reset();
        why = "Choisissez au moins deux images.";
    }
    if (!run) {
        Tell(why, LoadResString(2515));
        return false;
    }
    std::vector<std::string> outputs = SeriesAlignOutputs(*run);
    // The report file, when there is one, is asked about with the other outputs before they are
    // replaced.
    if (const std::string report = SeriesReportPath(*run); !report.empty()) outputs.push_back(report);
    run->mayReplace = AgreedReplacements(this, outputs, answerForTests);
    RegWriteString("OpenFolder", folder);
    recipe_ = recipe;
    StartRun([run = std::move(*run)](const JobContext& context, const BatchLog& log) {
        return RunSeriesAlign(run, context, log);
    });
    return true;
}

void MultiConversionDialog::StartRun(std::function<BatchOutcome(const JobContext&, const BatchLog&)> run) {
    // The progress dialog is made once and reused by later runs; when it asks to exit, the whole
    // chooser is rejected.
    if (!progress_) {
        progress_ = new BatchProgressDialog(this, true);
        progress_->exitRequested = [this] { reject(); };
    }
    // Cleared so that the outcome of an earlier run is not taken for this one's.
    outcome_.reset();
    // The panel waits while the run goes: its values are the run's.
    panel_->setEnabled(false);
    // The completion callback stores the outcome and enables the panel again; until then `Convert`
    // refuses a second start.
    progress_->Start(std::move(run), workFolder_, [this](const BatchOutcome& outcome) {
        outcome_ = outcome;
        panel_->setEnabled(true);
    });
    progress_->show();
    progress_->raise();
}

void MultiConversionDialog::done(int result) {
    // The worker is stopped and waited for before the dialog closes, whether the result is accept
    // or reject.
    if (progress_) {
        progress_->StopAndWait();
        progress_->hide();
    }
    // `recipe_` takes the panel's last values even on cancel, so the owner keeps them for the run.
    recipe_ = TakeRecipe();
    QFileDialog::done(result);
}

}  // namespace orv
