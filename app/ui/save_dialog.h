// The save dialogs: Qt's own file dialog (not the desktop's) with the options panel below it, whose
// preview shows the picture as the JPEG will be (artefacts and all) and whose size text tells what the
// file will take: estimated from the small preview, or exact from a trial file written as the real one.
#pragma once

#include <QFileDialog>
#include <QPointer>
#include <functional>
#include <optional>
#include <string>

#include "app/save_options.h"
#include "formats/jpeg/jpeg_save.h"
#include "image/dib.h"
#include "stereo/render_settings.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollBar;
class QSpinBox;

namespace orv {

// A trial of the real save: the panel's picture written with these settings as the save would, its
// size in bytes and the quality used (the one found when a target size is on); nothing on failure.
struct SaveTrial {
    std::string path;
    uint64_t bytes = 0;
    int quality = 0;
};
using TrialWriter =
    std::function<std::optional<SaveTrial>(const HDIB& picture, StereoMode composed, const SaveSettings&, SaveType)>;
// The picture composed again, side by side or as shown (the "Always save SBS format" box).
using Recomposer = std::function<HDIB(bool sideBySide)>;

// `startName` is the picture's file without its extension: the dialog starts in the folder of the last
// save with its name, or the first time beside it.
class SaveDialog : public QFileDialog {
public:
    SaveDialog(QWidget* parent, SaveVariant variant, SaveKind kind, StereoMode composed, HDIB picture,
               const SaveSettings& settings, const RenderSettings& render, const std::string& startName,
               TrialWriter trial, Recomposer recompose);
    ~SaveDialog() override;

    // The settings as the panel left them, and the type and file chosen.
    const SaveSettings& Settings() const { return settings_; }
    SaveType Type() const { return type_; }
    std::string ChosenPath() const;
    // The picture the panel shows (composed again when the side-by-side box changed).
    const HDIB& Picture() const { return picture_; }
    StereoMode Composed() const { return composed_; }

    // The panel's parts, for tests.
    QLabel* SizeText() const { return sizeText_; }
    QLabel* PreviewLabel() const { return preview_; }
    QScrollBar* QualityBar() const { return qualityBar_; }
    QPushButton* ExactButton() const { return exact_; }
    QCheckBox* TargetBox() const { return targetBox_; }
    QCheckBox* BrowserBox() const { return browser_; }
    QLineEdit* TargetEdit() const { return targetEdit_; }
    void SelectType(SaveType type);

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QWidget* BuildPanel();
    void ApplyView();
    void BuildPreview();
    void Estimate();
    void ComputeExact();
    void ShowPreviewWindow();
    void TypeChanged(SaveType type);
    JpegSettings Jpeg() const;
    JpegKind PreviewKind() const;

    SaveVariant variant_;
    SaveKind kind_;
    StereoMode composed_;
    StereoMode shown_;
    HDIB picture_, small_;
    SaveSettings settings_;
    RenderSettings render_;
    SaveType type_;
    TrialWriter trial_;
    Recomposer recompose_;
    SavePreviewSize previewSize_;
    double factor_ = 1;
    bool advanced_ = false;
    std::string trialPath_;
    QGroupBox* previewGroup_ = nullptr;
    QLabel* preview_ = nullptr;
    QLabel* qualityLabel_ = nullptr;
    QScrollBar* qualityBar_ = nullptr;
    QLabel* qualityNumber_ = nullptr;
    QLabel* sizeText_ = nullptr;
    QPushButton* exact_ = nullptr;
    QCheckBox* targetBox_ = nullptr;
    QLineEdit* targetEdit_ = nullptr;
    QLabel* octets_ = nullptr;
    QCheckBox* keepExif_ = nullptr;
    QCheckBox* sideBySide_ = nullptr;
    QCheckBox* browser_ = nullptr;
    QGroupBox* tiff_ = nullptr;
    QComboBox* colours_ = nullptr;
    QLabel* stjNote_ = nullptr;
    QCheckBox* noGhosts_ = nullptr;
    QGroupBox* sampling_ = nullptr;
    QWidget* suffixes_ = nullptr;
    QLineEdit* leftSuffix_ = nullptr;
    QLineEdit* rightSuffix_ = nullptr;
    QGroupBox* mpoKind_ = nullptr;
    QCheckBox* resize3ds_ = nullptr;
    QWidget* border3ds_ = nullptr;
    QSpinBox* border_ = nullptr;
    QCheckBox* exifTime_ = nullptr;
    QWidget* exifDate_ = nullptr;
    QSpinBox* year_ = nullptr;
    QSpinBox* month_ = nullptr;
    QSpinBox* day_ = nullptr;
    QPointer<QWidget> previewWindow_;
};

}  // namespace orv
