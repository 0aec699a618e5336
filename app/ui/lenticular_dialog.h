// "Créer une Image Lenticulaire...": Qt's own file dialog with the lens sheet's values beside it. The
// chosen views, in name order (or the reverse), are read and interleaved on a worker; the print is
// then the dialog's result.
#pragma once

#include <QFileDialog>
#include <functional>
#include <string>

#include "image/dib.h"

class QCheckBox;
class QLabel;
class QSpinBox;

namespace orv {

class LenticularDialog : public QFileDialog {
public:
    explicit LenticularDialog(QWidget* parent);

    QSpinBox* Pitch() const { return pitch_; }
    QSpinBox* Resolution() const { return dpi_; }
    QSpinBox* PrintWidth() const { return width_; }
    QCheckBox* Reversed() const { return reversed_; }
    QWidget* ConvertAllButton() const { return all_; }

    // Reads the selected files (or all files of the folder) and makes the print; false when nothing
    // was made (no file, values not above 0, the first file unreadable, or stopped).
    bool Make(bool allFiles);
    // The print made, and the files it was made of.
    HDIB TakePrint() { return std::move(print_); }
    const std::vector<std::string>& Views() const { return views_; }

private:
    void ShowNotes();

    QSpinBox* pitch_ = nullptr;
    QSpinBox* dpi_ = nullptr;
    QSpinBox* width_ = nullptr;
    QCheckBox* reversed_ = nullptr;
    QLabel* notes_ = nullptr;
    QWidget* all_ = nullptr;
    HDIB print_;
    std::vector<std::string> views_;
};

}  // namespace orv
