// The save box of "Créer un Gif animé...": the file name, the frame time, the colour list and
// "Montrer image dans navigateur", with the two halves of the pair playing in turn in a small preview
// at the frame time, in the colours the file will have.
#pragma once

#include <QFileDialog>
#include <QTimer>
#include <string>

#include "app/save_options.h"
#include "image/dib.h"

class QComboBox;
class QLabel;
class QSpinBox;

namespace orv {

class AnimatedGifDialog : public QFileDialog {
public:
    // `sideBySide`: the aligned pair; `interval`: the frame time in hundredths of a second (10..600).
    AnimatedGifDialog(QWidget* parent, const HDIB& sideBySide, const SaveSettings& settings, int interval,
                      const std::string& startName);

    const SaveSettings& Settings() const { return settings_; }
    int Interval() const;
    std::string ChosenPath() const;  // with ".gif"
    QSpinBox* IntervalBox() const { return interval_; }
    QComboBox* Colours() const { return colours_; }
    QLabel* Preview() const { return preview_; }

private:
    void Reduce();
    void Flip();

    HDIB small_;  // the pair fitted so that one half fits 220 x 220, sharpened a little
    QPixmap frames_[2];
    int showing_ = 0;
    SaveSettings settings_;
    QTimer timer_;
    QLabel* preview_ = nullptr;
    QSpinBox* interval_ = nullptr;
    QComboBox* colours_ = nullptr;
};

}  // namespace orv
