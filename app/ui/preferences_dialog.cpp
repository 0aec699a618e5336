// The preferences dialog: its page "Ajustement" with the settings of the adjustment and of automatic
// alignment. Only OK writes values.
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <string>

#include "app/ui/form_dialog.h"
#include "app/ui/main_window.h"
#include "app/view_controller.h"
#include "base/strings.h"
#include "platform/auto_align_store.h"
#include "platform/settings_store.h"

namespace orv {

namespace {

QString Res(int id) { return QString::fromStdString(LoadResString(id)); }

// A check box with a number beside it, both on one row.
QHBoxLayout* Beside(QWidget* a, QWidget* b) {
    auto* row = new QHBoxLayout;
    row->addWidget(a);
    row->addWidget(b);
    row->addStretch();
    return row;
}

}  // namespace

void MainWindow::ShowPreferences() {
    QDialog dialog(this);
    dialog.setWindowTitle(QString::fromUtf8("Préférences"));
    auto* tabs = new QTabWidget(&dialog);
    auto* page = new QWidget(tabs);
    tabs->addTab(page, Res(2841));

    AutoAlignSettings a = LoadAutoAlignSettings();
    auto* parallel = new QRadioButton(QString::fromUtf8("parallèle"), page);
    auto* crossed = new QRadioButton(QString::fromUtf8("croisé"), page);
    // "Decided from the points" has no button: a stored 2 stays unless the user picks one.
    parallel->setChecked(a.inputType == 0);
    crossed->setChecked(a.inputType == 1);
    auto* shiftOnly = new QCheckBox(
        QString::fromUtf8("Seulement alignement horizontal/vertical (pas de rotation ni ajustement de taille)"), page);
    shiftOnly->setChecked(a.shiftOnly);
    auto* precise = new QCheckBox(QString::fromUtf8("Meilleure précision (+ lent)"), page);
    precise->setChecked(a.precise);
    auto* noCache = new QCheckBox(QString::fromUtf8("Ne pas enregistrer les fichiers rapport"), page);
    noCache->setChecked(a.noCache);
    auto* barrel = new QCheckBox(QString::fromUtf8("Corriger distorsion en barillet avant Ajust. auto"), page);
    barrel->setChecked(a.barrelBefore);
    auto* barrelAmount = new QDoubleSpinBox(page);
    barrelAmount->setRange(-90.0, 90.0);
    barrelAmount->setDecimals(1);
    barrelAmount->setValue(a.barrelAmount / 10.0);

    auto* windowMode = new QComboBox(page);
    for (int id = 2843; id <= 2847; ++id) windowMode->addItem(Res(id).trimmed());
    windowMode->setCurrentIndex(a.windowMode);
    auto* deviation = new QDoubleSpinBox(page);
    deviation->setRange(0.0, 50.0);
    deviation->setDecimals(1);
    deviation->setValue(a.deviation / 10.0);
    deviation->setSuffix(" %");
    auto* farSpacing = new QSpinBox(page);
    farSpacing->setRange(0, 65535);
    farSpacing->setValue(a.farSpacing);
    farSpacing->setSuffix(" " + Res(2871));
    // The field beside the rule: the deviation for rule 3, the far points' spacing for rule 4.
    const auto showField = [=](int mode) {
        deviation->setVisible(mode == 3);
        farSpacing->setVisible(mode == 4);
    };
    showField(a.windowMode);
    connect(windowMode, &QComboBox::currentIndexChanged, &dialog, showField);

    auto* autoCrop = new QCheckBox(QString::fromUtf8("Recadrage auto après l'ajustement"), page);
    autoCrop->setChecked(RegReadInt("nAutoCrop", 1) == 1);
    const int sharpness = RegReadInt("nSharpness", 30);
    auto* sharpen = new QCheckBox(QString::fromUtf8("Netteté"), page);
    sharpen->setChecked(sharpness >= 100);
    auto* strength = new QSpinBox(page);
    strength->setRange(0, 64);
    strength->setValue(std::clamp(sharpness % 100, 0, 64));
    strength->setToolTip(QString::fromUtf8("0 (Doux) - 64 (Dur)"));
    auto* step = new QSpinBox(page);
    step->setRange(1, 100);
    step->setValue(controller_.State().adjustStep);
    step->setSuffix(" " + Res(2871));

    auto* form = new QFormLayout(page);
    form->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    form->addRow(Beside(parallel, crossed));
    form->addRow(shiftOnly);
    form->addRow(precise);
    form->addRow(noCache);
    form->addRow(Beside(barrel, barrelAmount));
    auto* rule = new QHBoxLayout;
    rule->addWidget(windowMode);
    rule->addWidget(deviation);
    rule->addWidget(farSpacing);
    form->addRow(rule);
    form->addRow(autoCrop);
    form->addRow(Beside(sharpen, strength));
    form->addRow(QString::fromUtf8("Pas des flèches :"), step);

    auto* contents = new QVBoxLayout;
    contents->addWidget(tabs);
    if (!RunDialog(dialog, contents)) return;

    if (parallel->isChecked()) a.inputType = 0;
    if (crossed->isChecked()) a.inputType = 1;
    a.shiftOnly = shiftOnly->isChecked();
    a.precise = precise->isChecked();
    a.noCache = noCache->isChecked();
    a.barrelBefore = barrel->isChecked();
    a.barrelAmount = int(std::lround(barrelAmount->value() * 10));
    a.windowMode = windowMode->currentIndex();
    if (a.windowMode == 3) a.deviation = int(std::lround(deviation->value() * 10));
    if (a.windowMode == 4) a.farSpacing = farSpacing->value();
    SaveAutoAlignSettings(a);
    RegWriteString("nAutoCrop", autoCrop->isChecked() ? "1" : "0");
    RegWriteString("nSharpness", std::to_string((sharpen->isChecked() ? 100 : 0) + strength->value()));
    RegWriteString("nAdjustv", std::to_string(step->value()));
    controller_.MutableState().adjustStep = step->value();
}

}  // namespace orv
