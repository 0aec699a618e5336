// Qt's own file dialog with a panel of a batch job at its right: the panel takes a column of its own,
// the job's buttons start the work (the dialog's Open and Cancel are hidden), and the dialog opens wide
// enough for the file list beside the panel.
#pragma once

#include <string>
#include <vector>

class QFileDialog;
class QWidget;

namespace orv {

// Puts `panel` at the right of `dialog`, hides its Open and Cancel and sizes it (within the screen).
// Call once the panel is filled.
void AttachPanel(QFileDialog& dialog, QWidget* panel);

// The names (without folder) the job runs on, in the dialog's folder: all its files of the kinds a
// run reads (or of `extensions`), or the files selected in it.
std::vector<std::string> ChosenInputs(const QFileDialog& dialog, bool allFiles,
                                      const std::vector<std::string>& extensions = {});

}  // namespace orv
