// "Propriétés du fichier" (Ctrl+H): the properties and every EXIF field of the files shown, their EXIF
// thumbnail and comment, the whole list copied to the clipboard as text, and the comment of a JPEG
// file changed in place (the image data untouched, the file's times kept).
#pragma once

#include <QDialog>
#include <string>
#include <vector>

#include "formats/load_info.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace orv {

// One file shown: its path, what its reader told, and the size of the image as it is now.
struct PropertiesFile {
    std::string path;
    LoadInfo info;
    int width = 0, height = 0;
};

class PropertiesDialog : public QDialog {
public:
    PropertiesDialog(QWidget* parent, std::vector<PropertiesFile> files);

    // For tests: the rows shown, the clipboard's text, the comment's editor and its button.
    QTreeWidget* Rows() const { return rows_; }
    QString ClipboardText() const;
    QLineEdit* CommentEdit() const { return comment_; }
    QPushButton* WriteCommentButton() const { return writeComment_; }
    void ShowFile(int index);

private:
    void WriteComment();

    std::vector<PropertiesFile> files_;
    int current_ = 0;
    std::string text_;  // the clipboard text of the file shown
    QComboBox* which_ = nullptr;
    QTreeWidget* rows_ = nullptr;
    QGroupBox* thumbnailFrame_ = nullptr;
    QLabel* thumbnail_ = nullptr;
    QLineEdit* comment_ = nullptr;
    QPushButton* writeComment_ = nullptr;
    QLabel* status_ = nullptr;
};

}  // namespace orv
