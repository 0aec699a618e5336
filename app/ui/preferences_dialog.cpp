/*
 * Builds the Préférences dialog from stored Preferences and AutoAlignSettings, one widget page per
 * group, and keeps every field in a member. The constructor builds all six pages even when
 * onlyPage shows a single one, so Take can always read every field. accept runs Take on copies of
 * the values the dialog was opened with and keeps them in taken_ and takenAlign_ only when it
 * succeeds. MainWindow::ShowPreferences then reads those values, stores them, updates the file
 * associations and pushes the settings that act at once into the display state.
 */
#include "app/ui/preferences_dialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <filesystem>

#include "app/ui/form_dialog.h"
#include "app/ui/main_window.h"
#include "app/ui/view_widget.h"
#include "base/strings.h"
#include "platform/auto_align_store.h"
#include "platform/file_associations.h"
#include "platform/settings_store.h"

namespace orv {

namespace {

// Resource strings arrive from LoadResString as std::string and are converted with fromStdString.
QString Res(int id) { return QString::fromStdString(LoadResString(id)); }
// Every literal label in this file is UTF-8 text, so fromUtf8 keeps accented letters such as é
// intact.
QString Utf8(const char* text) { return QString::fromUtf8(text); }

// The trailing stretch keeps the widgets at their own sizes, packed to the left, instead of
// spreading them over the row.
QHBoxLayout* Row(std::initializer_list<QWidget*> widgets) {
    auto* row = new QHBoxLayout;
    for (QWidget* w : widgets) row->addWidget(w);
    row->addStretch();
    return row;
}

QCheckBox* Box(const char* text, bool on, QWidget* parent) {
    auto* box = new QCheckBox(Utf8(text), parent);
    box->setChecked(on);
    return box;
}

// Radio buttons numbered from 0 in a group box, `columns` wide; the one of `checked` on.
QButtonGroup* Radios(QGroupBox* box, const std::vector<QString>& texts, int checked, int columns = 1) {
    auto* grid = new QGridLayout(box);
    auto* group = new QButtonGroup(box);
    // Rows per column, rounded up: 11 texts in 2 columns give 6 rows, so items 0 to 5 fill the
    // first column (i % rows, i / rows) and items 6 to 10 the second.
    const int rows = (int(texts.size()) + columns - 1) / columns;
    for (int i = 0; i < int(texts.size()); ++i) {
        auto* radio = new QRadioButton(texts[size_t(i)], box);
        radio->setChecked(i == checked);
        // The button's id is its index, which checkedId later returns; when no button is checked,
        // checkedId gives -1, hence the std::max(0, ...) calls in Take.
        group->addButton(radio, i);
        grid->addWidget(radio, i % rows, i / rows);
    }
    return group;
}

// A path with its "Choix..." button, which browses for a file (or a folder with `folder`).
QHBoxLayout* PathRow(QLineEdit* edit, QWidget* parent, const QString& title, bool folder) {
    auto* choose = new QPushButton(Utf8("Choix..."), parent);
    // The browse starts from the edit's current text, and a cancelled browse returns an empty
    // string, which leaves the text unchanged.
    QObject::connect(choose, &QPushButton::clicked, parent, [edit, parent, title, folder] {
        const QString chosen = folder ? QFileDialog::getExistingDirectory(parent, title, edit->text())
                                      : QFileDialog::getOpenFileName(parent, title, edit->text());
        if (!chosen.isEmpty()) edit->setText(chosen);
    });
    auto* row = new QHBoxLayout;
    row->addWidget(edit, 1);
    row->addWidget(choose);
    return row;
}

}  // namespace

// Pages are added in a fixed order that onlyPage and Take's tab index 4 rely on: 0 General, 1
// View, 2 Crop, 3 Start, 4 Download and 5 Adjust.
PreferencesDialog::PreferencesDialog(QWidget* parent, const Preferences& p, const AutoAlignSettings& a, int tab,
                                     std::function<bool(const std::string&, const std::string&)> ask,
                                     std::function<void(const std::string&, const std::string&)> warn, int onlyPage)
    : QDialog(parent), ask_(std::move(ask)), warn_(std::move(warn)), taken_(p), takenAlign_(a), onlyPage_(onlyPage) {
    setWindowTitle(Utf8("Préférences"));
    tabs_ = new QTabWidget(this);
    // Every tab's title shows whole: the dialog is as wide as they are.
    tabs_->tabBar()->setUsesScrollButtons(false);
    tabs_->tabBar()->setElideMode(Qt::ElideNone);
    tabs_->addTab(GeneralPage(p), Res(2806));
    tabs_->addTab(ViewPage(p), Res(2807));
    tabs_->addTab(CropPage(p), Res(2808));
    tabs_->addTab(StartPage(p), Res(2809));
    tabs_->addTab(DownloadPage(p), Res(2810));
    tabs_->addTab(AdjustPage(p, a), Res(2841));
    // The saved tab is clamped, so a stale or negative index from the caller still opens an
    // existing page.
    tabs_->setCurrentIndex(std::clamp(tab, 0, tabs_->count() - 1));
    // With onlyPage 3 or 4, hiding the tab bar leaves only that page reachable; the other pages
    // still exist, keep their loaded values and are read back unchanged by Take.
    if (onlyPage == 3 || onlyPage == 4) {
        tabs_->setCurrentIndex(onlyPage);
        tabs_->tabBar()->hide();
        setWindowTitle(onlyPage == 3 ? Utf8("Préférences Ligne de Commande") : Utf8("Préférences menu contextuel IE"));
        if (onlyPage == 3) {
            // The command-line preferences offer the input formats up to "GDG".
            associationGroup_->hide();
            // Hidden buttons stay in the group, so a stored input format of 9 or 10 stays checked,
            // though unseen, and is written back as it was.
            for (int id : {9, 10}) format_->button(id)->hide();
        }
    } else if (onlyPage == 5) {
        // The automatic alignment's page alone, for a batch that aligns its pairs.
        tabs_->setCurrentIndex(onlyPage);
        tabs_->tabBar()->hide();
        setWindowTitle(Res(2841));
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Cancel)->setText(Utf8("Annuler"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* column = new QVBoxLayout(this);
    column->addWidget(tabs_);
    column->addWidget(buttons);
    // SetMinimumSize keeps the window from shrinking below the layout's minimum, which, with
    // unelided tabs, includes the full width of the tab bar.
    column->setSizeConstraint(QLayout::SetMinimumSize);
}

QWidget* PreferencesDialog::GeneralPage(const Preferences& p) {
    // Each page is parented to the dialog, so its widgets live as long as the dialog and the field
    // pointers stay valid for Take and the accessors.
    auto* page = new QWidget(this);
    auto* form = new QFormLayout(page);
    plugins_ = new QLineEdit(QString::fromStdString(p.pluginFolder), page);
    form->addRow(Utf8("Dossier des extensions Susie 32bit :"), PathRow(plugins_, page, Res(2576), true));
    external_ = new QLineEdit(QString::fromStdString(p.externalProgram), page);
    form->addRow(Utf8("Application externe :"), PathRow(external_, page, Res(2577), false));
    handDisplayed_ = Box("Transmettre l'image affichée à l'application externe", p.handDisplayed, page);
    form->addRow(handDisplayed_);
    exiftool_ = new QLineEdit(QString::fromStdString(p.exiftool), page);
    form->addRow(Utf8("Exiftool :"), PathRow(exiftool_, page, Utf8("Exiftool"), false));
    exiftoolBackup_ = Box("Exiftool garde une copie « .original »", p.exiftoolBackup, page);
    form->addRow(exiftoolBackup_);
    // The interval is stored in tenths of a second: 25 means 2.5 s, and the range runs from 0.1 s
    // to 360 s.
    slide_ = NumberBox(1, 3600, p.slideTenths, page);
    slide_->setSuffix(Utf8(" × 0,1 s"));
    form->addRow(Utf8("Intervalle du diaporama :"), slide_);
    auto* phone = new QGroupBox(Utf8("Téléphone mobile"), page);
    // The phone model's ids 0 and 1 follow the order of the two texts, and two columns put them
    // side by side.
    phone_ = Radios(phone, {Utf8("SH251iS (88 x 220)"), Utf8("SH505i (120 x 320)")}, p.phoneModel, 2);
    form->addRow(phone);
    noPage_ = Box("Pas d'image suivante/précédente par un clic près des bords", p.noPageClicks, page);
    maximized_ = Box("Démarrer la fenêtre agrandie", p.startMaximized, page);
    rethumb_ = Box("Copier les données EXIF d'origine avec la miniature", p.copyExifWithThumbnail, page);
    for (QCheckBox* box : {noPage_, maximized_, rethumb_}) form->addRow(box);
    undo_ = NumberBox(1, 99, p.undoLevels, page);
    form->addRow(Utf8("Niveaux d'annulation :"), undo_);
    return page;
}

QWidget* PreferencesDialog::ViewPage(const Preferences& p) {
    auto* page = new QWidget(this);
    auto* form = new QFormLayout(page);
    auto* spacing = new QGroupBox(Utf8("Espacement des images réduites"), page);
    // The spacing ids follow this list (0 Moyen, 1 Etroit, 2 Large), which is the stored order,
    // not an order of widths.
    spacing_ = Radios(spacing, {Utf8("Moyen"), Utf8("Etroit"), Utf8("Large")}, p.spacing, 3);
    form->addRow(spacing);
    margin_ = NumberBox(0, 99, p.margin, page);
    margin_->setSuffix(" " + Res(2871));
    form->addRow(Utf8("Marge autour de l'image :"), margin_);
    extraSize_ = NumberBox(16, 4096, p.extraSize, page);
    extraSize_->setSuffix(" " + Res(2871));
    form->addRow(Utf8("Taille des grandes vignettes :"), extraSize_);
    return page;
}

QWidget* PreferencesDialog::CropPage(const Preferences& p) {
    auto* page = new QWidget(this);
    auto* form = new QFormLayout(page);
    moveCrop_ = Box("Le rectangle tracé peut être déplacé avant d'être appliqué", p.moveCrop, page);
    resizeFree_ = Box("Redimensionner un recadrage libre à la taille prédéfinie", p.resizeFreeCrop, page);
    form->addRow(moveCrop_);
    form->addRow(resizeFree_);
    // Five presets are stored flat as width and height pairs: preset i uses presets_[2i] for its
    // width and presets_[2i+1] for its height, so the third preset (i = 2) uses boxes 4 and 5.
    for (int i = 0; i < 5; ++i) {
        presets_[2 * i] = NumberBox(1, 65535, p.presets[size_t(i)].width, page);
        presets_[2 * i + 1] = NumberBox(1, 65535, p.presets[size_t(i)].height, page);
        auto* times = new QLabel(QStringLiteral("x"), page);
        form->addRow(Utf8("Taille %1 :").arg(i + 1), Row({presets_[2 * i], times, presets_[2 * i + 1]}));
    }
    return page;
}

QWidget* PreferencesDialog::StartPage(const Preferences& p) {
    auto* page = new QWidget(this);
    auto* column = new QVBoxLayout(page);
    auto* view = new QGroupBox(Utf8("Méthode de visualisation"), page);
    view_ = Radios(view,
                   {Utf8("Côte-à-Côte"), Utf8("Dessus-Dessous"), Utf8("Entrelacé"), Utf8("Anaglyphe (N&&B)"),
                    Utf8("Anaglyphe (Couleur)"), Utf8("Page-flip")},
                   p.open.view, 2);
    auto* format = new QGroupBox(Utf8("Format d'entrée"), page);
    // The input format's ids are the list positions 0 to 10, the values p.open.inputFormat holds;
    // ids 9 and 10 are the two the command-line page hides.
    format_ = Radios(format,
                     {Utf8("Côte-à-Côte"), Utf8("Dessus-Dessous"), Utf8("Entrelacé"), Utf8("Anaglyphe (N&&B)"),
                      Utf8("SIS"), Utf8("Anaglyphe(Coul.)"), Utf8("Tri-Delta (HH)"), Utf8("Tri-Delta (BB)"),
                      Utf8("GDG"), Utf8("Image unique"), Utf8("Demander avant d'ouvrir l'image")},
                     p.open.inputFormat, 2);
    // The page shows full screen only as on or off, so the stored kind is kept here for Take to
    // restore while the box stays checked.
    fullScreenKind_ = p.open.fullScreenKind;
    fullScreen_ = Box("Plein écran", p.open.fullScreenKind != 0, page);
    escapeQuits_ = Box("Échap quitte le programme", p.open.escapeQuits, page);
    swap_ = Box("Échanger Gauche/Droite", p.open.swap, page);
    // Escape-quits is shown only while full screen is checked, and the toggled connection keeps
    // that true as the user clicks.
    escapeQuits_->setVisible(fullScreen_->isChecked());
    connect(fullScreen_, &QCheckBox::toggled, escapeQuits_, &QWidget::setVisible);
    column->addWidget(new QLabel(Utf8("Fichiers donnés au programme (ligne de commande, glisser-déposer) :"), page));
    column->addWidget(view);
    column->addWidget(format);
    column->addLayout(Row({fullScreen_, escapeQuits_}));
    column->addWidget(swap_);
    auto* open = new QGroupBox(Utf8("Ouvrir avec Orvelle par défaut"), page);
    associationGroup_ = open;
    auto* openRow = new QHBoxLayout(open);
    // The order .das, .jps, .jpg is AssociatedKind 0, 1 and 2, the same order AssociationBoxes
    // returns.
    const char* extensions[] = {".das", ".jps", ".jpg"};
    for (int k = 0; k < 3; ++k) {
        // These boxes start from the desktop's current associations, not from Preferences;
        // ShowPreferences compares them against that state again after OK.
        associations_[size_t(k)] = Box(extensions[k], IsAssociated(AssociatedKind(k)), open);
        openRow->addWidget(associations_[size_t(k)]);
    }
    openRow->addStretch();
    column->addWidget(open);
    column->addStretch();
    return page;
}

QWidget* PreferencesDialog::DownloadPage(const Preferences& p) {
    auto* page = new QWidget(this);
    auto* form = new QFormLayout(page);
    auto* mode = new QGroupBox(Utf8("Images téléchargées"), page);
    downloadMode_ = Radios(mode,
                           {Utf8("Dans un fichier temporaire"), Utf8("Dans le dossier ci-dessous"),
                            Utf8("Demander un nom de fichier")},
                           p.downloadMode);
    form->addRow(mode);
    folder_ = new QLineEdit(QString::fromStdString(p.downloadFolder), page);
    form->addRow(Utf8("Dossier :"), PathRow(folder_, page, Res(2613), true));
    // textEdited fires only on the user's typing, so a folder picked through Choix... (set with
    // setText) does not switch the mode to 1.
    connect(folder_, &QLineEdit::textEdited, this, [this] { downloadMode_->button(1)->setChecked(true); });
    user_ = new QLineEdit(QString::fromStdString(p.userName), page);
    user_->setMaxLength(49);
    form->addRow(Utf8("Nom d'utilisateur :"), user_);
    auto* note = new QLabel(Utf8("Le mot de passe est demandé quand un serveur l'exige ; il n'est jamais enregistré."), page);
    note->setWordWrap(true);
    form->addRow(note);
    return page;
}

QWidget* PreferencesDialog::AdjustPage(const Preferences& p, const AutoAlignSettings& a) {
    auto* page = new QWidget(this);
    auto* form = new QFormLayout(page);
    // Fields keep their size hints, so the rows of buttons and boxes are not stretched across the
    // page.
    form->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    keypoints_ = new QLineEdit(QString::fromStdString(p.keypointFolder), page);
    // A minimum width of 30 'x' characters keeps a typical folder path readable.
    keypoints_->setMinimumWidth(keypoints_->fontMetrics().horizontalAdvance(QString(30, 'x')));
    form->addRow(Utf8("Programme de points clés :"), PathRow(keypoints_, page, Utf8("Autopano Folder"), true));
    hideKeypoints_ = Box("Cacher la fenêtre du programme de points clés", p.hideKeypointWindow, page);
    form->addRow(hideKeypoints_);
    parallel_ = new QRadioButton(Utf8("parallèle"), page);
    crossed_ = new QRadioButton(Utf8("croisé"), page);
    // "Decided from the points" has no button: a stored 2 stays unless the user picks one.
    parallel_->setChecked(a.inputType == 0);
    crossed_->setChecked(a.inputType == 1);
    form->addRow(Row({parallel_, crossed_}));
    shiftOnly_ = Box("Seulement alignement horizontal/vertical (pas de rotation ni ajustement de taille)", a.shiftOnly, page);
    precise_ = Box("Meilleure précision (+ lent)", a.precise, page);
    noCache_ = Box("Ne pas enregistrer les fichiers rapport", a.noCache, page);
    for (QCheckBox* box : {shiftOnly_, precise_, noCache_}) form->addRow(box);
    barrel_ = Box("Corriger distorsion en barillet avant Ajust. auto", a.barrelBefore, page);
    barrelAmount_ = new QDoubleSpinBox(page);
    barrelAmount_->setRange(-90.0, 90.0);
    barrelAmount_->setDecimals(1);
    // The amount is stored in tenths: a stored 125 shows as 12.5, and one decimal matches that
    // precision.
    barrelAmount_->setValue(a.barrelAmount / 10.0);
    form->addRow(Row({barrel_, barrelAmount_}));

    windowMode_ = new QComboBox(page);
    // Five consecutive resource strings fill the list, so combo index 0 to 4 is the stored
    // windowMode.
    for (int id = 2843; id <= 2847; ++id) windowMode_->addItem(Res(id).trimmed());
    windowMode_->setCurrentIndex(a.windowMode);
    deviation_ = new QDoubleSpinBox(page);
    deviation_->setRange(0.0, 50.0);
    deviation_->setDecimals(1);
    deviation_->setValue(a.deviation / 10.0);
    deviation_->setSuffix(" %");
    farSpacing_ = NumberBox(0, 65535, a.farSpacing, page);
    farSpacing_->setSuffix(" " + Res(2871));
    // The field beside the rule: the deviation for rule 3, the far points' spacing for rule 4.
    const auto showField = [this](int mode) {
        deviation_->setVisible(mode == 3);
        farSpacing_->setVisible(mode == 4);
    };
    // Called once so the initial visibility matches the stored rule before any change signal
    // fires.
    showField(a.windowMode);
    // currentIndexChanged hands the new index straight to showField.
    connect(windowMode_, &QComboBox::currentIndexChanged, this, showField);
    form->addRow(Row({windowMode_, deviation_, farSpacing_}));

    autoCrop_ = Box("Recadrage auto après l'ajustement", p.autoCrop, page);
    easyEnlarged_ = Box("Ouvrir l'ajustement facile agrandi", p.easyEnlarged, page);
    form->addRow(autoCrop_);
    form->addRow(easyEnlarged_);
    sharpen_ = Box("Netteté", p.sharpen, page);
    strength_ = NumberBox(0, 64, p.sharpness, page);
    strength_->setToolTip(Utf8("0 (Doux) - 64 (Dur)"));
    form->addRow(Row({sharpen_, strength_}));
    step_ = NumberBox(1, 100, p.adjustStep, page);
    step_->setSuffix(" " + Res(2871));
    form->addRow(Utf8("Pas des flèches :"), step_);
    return page;
}

// The fields are copied into p and a only after the folder check passes, so a false return leaves
// both as they were given.
bool PreferencesDialog::Take(Preferences& p, AutoAlignSettings& a) {
    // The download folder first: it is the one value that can be refused.
    const std::string folder = NormalisedFolder(folder_->text().trimmed().toStdString());
    const int mode = downloadMode_->checkedId();
    // The command-line preferences leave the downloads as they are.
    if (onlyPage_ != 3 && (mode == 1 || !folder.empty())) {
        const auto refuse = [this] {
            tabs_->setCurrentIndex(4);
            return false;
        };
        // Mode 1 needs a folder: an empty one is refused with a warning, and the downloads page is
        // shown.
        if (mode == 1 && folder.empty()) {
            warn_(LoadResString(2613), LoadResString(2515));
            return refuse();
        }
        // The error_code overloads keep the filesystem calls from throwing, so a failed check
        // simply reads as "not a directory".
        std::error_code error;
        if (!std::filesystem::is_directory(folder, error)) {
            // The page is shown before the question so the user sees the folder being asked about;
            // answering No refuses.
            tabs_->setCurrentIndex(4);
            if (!ask_(FormatText(LoadResString(2614).c_str(), folder.c_str()), "Orvelle")) return refuse();
            // Creation's own result is ignored, and the second is_directory decides, which also
            // covers a path that exists but is a file.
            std::filesystem::create_directories(folder, error);
            if (!std::filesystem::is_directory(folder, error)) {
                warn_(LoadResString(2615), LoadResString(2515));
                return refuse();
            }
        }
    }
    p.pluginFolder = plugins_->text().toStdString();
    p.externalProgram = external_->text().toStdString();
    p.handDisplayed = handDisplayed_->isChecked();
    p.exiftool = exiftool_->text().toStdString();
    p.exiftoolBackup = exiftoolBackup_->isChecked();
    p.slideTenths = slide_->value();
    // std::max turns checkedId's -1 (no button checked) into 0.
    p.phoneModel = std::max(0, phone_->checkedId());
    p.noPageClicks = noPage_->isChecked();
    p.startMaximized = maximized_->isChecked();
    p.copyExifWithThumbnail = rethumb_->isChecked();
    p.undoLevels = undo_->value();
    p.spacing = std::max(0, spacing_->checkedId());
    p.margin = margin_->value();
    p.extraSize = extraSize_->value();
    p.moveCrop = moveCrop_->isChecked();
    p.resizeFreeCrop = resizeFree_->isChecked();
    for (int i = 0; i < 5; ++i) p.presets[size_t(i)] = {presets_[2 * i]->value(), presets_[2 * i + 1]->value()};
    p.open.view = std::max(0, view_->checkedId());
    p.open.inputFormat = std::max(0, format_->checkedId());
    // The pages show the full-screen box only: the kind stays, 1 when switched on from off.
    p.open.fullScreenKind = fullScreen_->isChecked() ? std::max(fullScreenKind_, 1) : 0;
    // escapeQuits is stored as off whenever full screen is off, whatever the hidden box holds.
    p.open.escapeQuits = fullScreen_->isChecked() && escapeQuits_->isChecked();
    p.open.swap = swap_->isChecked();
    p.downloadMode = std::max(0, mode);
    p.downloadFolder = folder;
    p.userName = user_->text().toStdString();
    // Only this path and the download folder are trimmed; the other paths are stored as typed.
    p.keypointFolder = keypoints_->text().trimmed().toStdString();
    p.hideKeypointWindow = hideKeypoints_->isChecked();
    p.autoCrop = autoCrop_->isChecked();
    p.easyEnlarged = easyEnlarged_->isChecked();
    p.sharpen = sharpen_->isChecked();
    p.sharpness = strength_->value();
    p.adjustStep = step_->value();
    // When neither radio is checked (a stored 2), inputType keeps the value it had in a.
    if (parallel_->isChecked()) a.inputType = 0;
    if (crossed_->isChecked()) a.inputType = 1;
    a.shiftOnly = shiftOnly_->isChecked();
    a.precise = precise_->isChecked();
    a.noCache = noCache_->isChecked();
    a.barrelBefore = barrel_->isChecked();
    // The value goes back to tenths with rounding, so 12.5 gives 125.
    a.barrelAmount = int(std::lround(barrelAmount_->value() * 10));
    a.windowMode = windowMode_->currentIndex();
    // Deviation and far spacing are written only for the rule that shows them, and the other field
    // keeps its stored value.
    if (a.windowMode == 3) a.deviation = int(std::lround(deviation_->value() * 10));
    if (a.windowMode == 4) a.farSpacing = farSpacing_->value();
    return true;
}

// Take works on copies, so a refusal leaves taken_, takenAlign_ and the open dialog as they were;
// only success closes the dialog as Accepted.
void PreferencesDialog::accept() {
    Preferences p = taken_;
    AutoAlignSettings a = takenAlign_;
    if (!Take(p, a)) return;  // the page that is wrong is shown; nothing was written
    taken_ = p;
    takenAlign_ = a;
    QDialog::accept();
}

// Opens the dialog on freshly loaded settings and applies them if it is accepted; when
// preferencesForTests is set, it replaces exec and decides the acceptance.
void MainWindow::ShowPreferences(int onlyPage) {
    // As a static, the last tab lasts between openings in one process but is not saved.
    static int lastTab = 0;  // shown again next time in this run
    const Preferences before = LoadPreferences(LoadAppSettings());
    PreferencesDialog dialog(
        this, before, LoadAutoAlignSettings(), lastTab,
        [this](const std::string& text, const std::string& caption) { return Ask(text, caption, false) == Answer::Yes; },
        [this](const std::string& text, const std::string& caption) { ShowMessage(text, caption); }, onlyPage);
    const bool accepted = preferencesForTests ? preferencesForTests(dialog) : dialog.exec() == QDialog::Accepted;
    // A single-page dialog does not update lastTab, since its tab was forced rather than chosen.
    if (onlyPage < 0) lastTab = dialog.Tabs()->currentIndex();
    if (!accepted) return;
    const Preferences& p = dialog.Taken();
    // The preferences and alignment settings are stored before the associations and the live state
    // are changed.
    StorePreferences(p);
    SaveAutoAlignSettings(dialog.TakenAlign());
    // Only the boxes that changed change the desktop's defaults: checked twice, the application that
    // was the default before stays the one given back.
    for (int k = 0; k < 3; ++k) {
        const bool on = dialog.AssociationBoxes()[size_t(k)]->isChecked();
        if (on != IsAssociated(AssociatedKind(k)))
            SetAssociated(AssociatedKind(k), on, QCoreApplication::applicationFilePath().toStdString());
    }
    // What takes effect at once: the view's spacing and margin, the clicks near the edges, the arrow
    // step and the undo levels (a history longer than the new limit is offered to be cleared).
    DisplayState& s = controller_.MutableState();
    s.spacing = p.spacing;
    s.margin = p.margin;
    s.adjustStep = p.adjustStep;
    view_->SetStepZones(!p.noPageClicks);
    // When SetLevels returns true, command 2039 is queued, so it runs only after this method,
    // including Recompose, has returned.
    if (controller_.MutableHistory().SetLevels(p.undoLevels))
        QMetaObject::invokeMethod(this, [this] { RunCommand(2039); }, Qt::QueuedConnection);
    // Redraws with the spacing, margin and step just written into the state.
    Recompose(true);
}

}  // namespace orv
