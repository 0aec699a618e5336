// "Préférences": the six pages of settings (Général, Visualiser, Recadrer, Lancer, the downloads page
// and Ajustement). Every page is checked before anything is written, so OK writes all of them or none
// and "Annuler" writes nothing.
#pragma once

#include <QDialog>
#include <array>
#include <functional>

#include "align/auto_align_settings.h"
#include "app/preferences.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLineEdit;
class QRadioButton;
class QSpinBox;
class QTabWidget;

namespace orv {

class PreferencesDialog : public QDialog {
public:
    // `ask` puts a Yes/No question (text, caption) to the user.
    // With `onlyPage` (3, 4 or 5) the dialog is that page alone: "Préférences Ligne de Commande" (the
    // command-line half of "Lancer"), "Préférences menu contextuel IE" (the downloads) or the
    // automatic alignment's settings.
    PreferencesDialog(QWidget* parent, const Preferences& p, const AutoAlignSettings& a, int tab,
                      std::function<bool(const std::string&, const std::string&)> ask,
                      std::function<void(const std::string&, const std::string&)> warn, int onlyPage = -1);

    // The values as the pages hold them; false (with the page that is wrong shown) when one cannot be
    // taken: the download folder missing and not created, or needed and not given.
    bool Take(Preferences& p, AutoAlignSettings& a);
    QTabWidget* Tabs() const { return tabs_; }
    // What OK took.
    const Preferences& Taken() const { return taken_; }
    const AutoAlignSettings& TakenAlign() const { return takenAlign_; }
    // The "open with the program" boxes of .das, .jps and .jpg files (AssociatedKind order).
    std::array<QCheckBox*, 3> AssociationBoxes() const { return associations_; }

    // The pages' fields, for tests.
    QSpinBox* SlideTime() const { return slide_; }
    QSpinBox* UndoLevels() const { return undo_; }
    QSpinBox* Margin() const { return margin_; }
    QLineEdit* DownloadFolder() const { return folder_; }
    QButtonGroup* DownloadMode() const { return downloadMode_; }
    QComboBox* WindowRule() const { return windowMode_; }

    void accept() override;

private:
    QWidget* GeneralPage(const Preferences& p);
    QWidget* ViewPage(const Preferences& p);
    QWidget* CropPage(const Preferences& p);
    QWidget* StartPage(const Preferences& p);
    QWidget* DownloadPage(const Preferences& p);
    QWidget* AdjustPage(const Preferences& p, const AutoAlignSettings& a);

    std::function<bool(const std::string&, const std::string&)> ask_;
    std::function<void(const std::string&, const std::string&)> warn_;
    Preferences taken_;
    AutoAlignSettings takenAlign_;
    QTabWidget* tabs_ = nullptr;
    // Général
    QLineEdit* plugins_ = nullptr;
    QLineEdit* external_ = nullptr;
    QCheckBox* handDisplayed_ = nullptr;
    QLineEdit* exiftool_ = nullptr;
    QCheckBox* exiftoolBackup_ = nullptr;
    QSpinBox* slide_ = nullptr;
    QButtonGroup* phone_ = nullptr;
    QCheckBox* noPage_ = nullptr;
    QCheckBox* maximized_ = nullptr;
    QCheckBox* rethumb_ = nullptr;
    QSpinBox* undo_ = nullptr;
    // Visualiser
    QButtonGroup* spacing_ = nullptr;
    QSpinBox* margin_ = nullptr;
    QSpinBox* extraSize_ = nullptr;
    // Recadrer
    QCheckBox* moveCrop_ = nullptr;
    QCheckBox* resizeFree_ = nullptr;
    QSpinBox* presets_[10] = {};
    // Lancer
    QButtonGroup* view_ = nullptr;
    QButtonGroup* format_ = nullptr;
    QCheckBox* fullScreen_ = nullptr;
    QCheckBox* escapeQuits_ = nullptr;
    QCheckBox* swap_ = nullptr;
    int fullScreenKind_ = 0;
    std::array<QCheckBox*, 3> associations_{};
    QWidget* associationGroup_ = nullptr;
    int onlyPage_ = -1;
    // Downloads
    QButtonGroup* downloadMode_ = nullptr;
    QLineEdit* folder_ = nullptr;
    QLineEdit* user_ = nullptr;
    // Ajustement
    QLineEdit* keypoints_ = nullptr;
    QRadioButton* parallel_ = nullptr;
    QRadioButton* crossed_ = nullptr;
    QCheckBox* hideKeypoints_ = nullptr;
    QCheckBox* precise_ = nullptr;
    QCheckBox* shiftOnly_ = nullptr;
    QCheckBox* noCache_ = nullptr;
    QCheckBox* barrel_ = nullptr;
    QDoubleSpinBox* barrelAmount_ = nullptr;
    QComboBox* windowMode_ = nullptr;
    QDoubleSpinBox* deviation_ = nullptr;
    QSpinBox* farSpacing_ = nullptr;
    QCheckBox* autoCrop_ = nullptr;
    QCheckBox* easyEnlarged_ = nullptr;
    QCheckBox* sharpen_ = nullptr;
    QSpinBox* strength_ = nullptr;
    QSpinBox* step_ = nullptr;
};

}  // namespace orv
