// The open dialogs: Qt's own file dialog (not the desktop's), with a panel at its right that shows the
// selected file as it will open, the stereo format to open it with and the open options.
#pragma once

#include <QFileDialog>
#include <QImage>
#include <QTimer>
#include <optional>
#include <string>
#include <vector>

class QButtonGroup;
class QCheckBox;
class QLabel;

namespace orv {

struct OpenChoice {
    std::vector<std::string> paths;  // one file; or for the left/right dialog one or two (left first as selected)
    int openType = 0;                // the pending type after the dialog (format radios)
    bool swap = false;               // "exchange left and right" box
    bool normalSize = false;         // open at 100 %
};

// "Ouvrir une image Stéréo": one file, with the option panel.
std::optional<OpenChoice> AskStereoFile(QWidget* parent, const std::string& startPath, int pendingType);
// "Ouvrir Image unique": one file, plain (no panel).
std::optional<std::string> AskSingleFile(QWidget* parent, const std::string& startPath);
// "Ouvrir l'image Gauche" (and, with `right`, "Ouvrir l'image Droite"): plain images, several may be
// selected, with the panel minus the format radios.
std::optional<OpenChoice> AskPairFiles(QWidget* parent, const std::string& startFolder, bool right);

enum class OpenDialogKind { Stereo, Single, Left, Right };

// One of the dialogs, made without being run (the Ask functions run it). It starts in the folder of
// `startPath` (the file selected when it is one), else in the stored "OpenFolder"; its size is kept in
// the settings when it closes. `pendingType` counts for the stereo dialog; the others show single images.
class OpenDialog : public QFileDialog {
public:
    OpenDialog(QWidget* parent, OpenDialogKind kind, const std::string& startPath, int pendingType);

    // The panel's parts; null for the single-image dialog (and the format buttons for left/right).
    QLabel* Preview() const { return preview_; }
    QLabel* KindText() const { return kindText_; }
    QLabel* SizeText() const { return sizeText_; }
    QCheckBox* PreviewBox() const { return previewBox_; }
    QCheckBox* NormalSizeBox() const { return normalSizeBox_; }
    QCheckBox* SwapBox() const { return swapBox_; }
    QButtonGroup* Formats() const { return formats_; }
    // The pending type: the one given, until a format button is clicked.
    int SelectedType() const { return type_; }
    // The preview as made, at the preview area's size in device pixels; null when none.
    const QImage& PreviewImage() const { return image_; }

    // What was chosen: the selected files (at most two) and the panel's state.
    OpenChoice Choice() const;

    void done(int result) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* MakePanel(bool withFormats);
    void ShowPreviewOf(const QString& path);
    void ShowPreview();
    void ShowImage();

    int type_;
    std::string current_;  // the file the preview is of
    QImage image_;
    QSize madeFor_;  // the area, in device pixels, the preview was made for
    QTimer remake_;  // makes the preview again once the area has stopped growing
    QLabel* preview_ = nullptr;
    QLabel* kindText_ = nullptr;
    QLabel* sizeText_ = nullptr;
    QCheckBox* previewBox_ = nullptr;
    QCheckBox* normalSizeBox_ = nullptr;
    QCheckBox* swapBox_ = nullptr;
    QButtonGroup* formats_ = nullptr;
};

}  // namespace orv
