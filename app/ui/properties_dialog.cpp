/*
 * Shows the Exif properties of one or more files: a combo box picks the file, a tree lists its
 * property rows, a frame shows any embedded JPEG thumbnail, and a line edit rewrites the JPEG
 * comment. ShowFile fills every part of the dialog from files_[index] and records current_.
 * WriteComment calls ShowFile again after a successful write to refresh what is shown. The
 * clipboard receives text_ as the last ShowFile built it.
 */
#include "app/ui/properties_dialog.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <filesystem>

#include "app/ui/qt_conversions.h"
#include "base/file_bytes.h"
#include "base/paths.h"
#include "formats/exif/exif_commands.h"
#include "formats/exif/exif_properties.h"
#include "formats/jpeg/jpeg_rewrite.h"

namespace orv {
namespace {

// A JPEG file by its first bytes, whatever its name (MPO and JPS files are JPEG files too).
bool IsJpegFile(const PropertiesFile& f) {
    // Only two bytes are read, and a head shorter than two bytes counts as not JPEG.
    const std::vector<uint8_t> head = ReadFileHead(f.path, 2);
    return head.size() == 2 && head[0] == 0xFF && head[1] == 0xD8;
}

}  // namespace

PropertiesDialog::PropertiesDialog(QWidget* parent, std::vector<PropertiesFile> files)
    : QDialog(parent), files_(std::move(files)) {
    setWindowTitle(QString::fromUtf8("Propriétés du fichier"));
    auto* column = new QVBoxLayout(this);
    which_ = new QComboBox(this);
    for (const PropertiesFile& f : files_) which_->addItem(QString::fromStdString(FileName(f.path)));
    // With a single file the chooser is hidden but still exists, and its signal is connected as
    // usual.
    which_->setVisible(files_.size() > 1);
    column->addWidget(which_);

    auto* row = new QHBoxLayout;
    rows_ = new QTreeWidget(this);
    rows_->setColumnCount(3);
    rows_->setHeaderLabels({Text(1), Text(2), Text(3)});
    rows_->setRootIsDecorated(false);
    rows_->setUniformRowHeights(true);
    // A minimum width of 60 'M' characters gives the three columns room.
    rows_->setMinimumWidth(rows_->fontMetrics().horizontalAdvance(QString(60, 'M')));
    row->addWidget(rows_, 1);
    thumbnailFrame_ = new QGroupBox(this);
    auto* frameColumn = new QVBoxLayout(thumbnailFrame_);
    thumbnail_ = new QLabel(thumbnailFrame_);
    // A fixed 240 by 240 label; ShowFile scales larger thumbnails down to fit it.
    thumbnail_->setFixedSize(240, 240);
    thumbnail_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    frameColumn->addWidget(thumbnail_);
    frameColumn->addStretch(1);
    row->addWidget(thumbnailFrame_);
    column->addLayout(row, 1);

    auto* commentRow = new QHBoxLayout;
    commentRow->addWidget(new QLabel(QString::fromUtf8("Commentaire :"), this));
    comment_ = new QLineEdit(this);
    // The comment is capped at 255 characters as typed.
    comment_->setMaxLength(255);
    commentRow->addWidget(comment_, 1);
    writeComment_ = new QPushButton(QString::fromUtf8("Écrire le commentaire"), this);
    connect(writeComment_, &QPushButton::clicked, this, [this] { WriteComment(); });
    commentRow->addWidget(writeComment_);
    column->addLayout(commentRow);
    status_ = new QLabel(this);
    column->addWidget(status_);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    auto* copy = buttons->addButton(QString::fromUtf8("Copier dans le Presse-Papier"), QDialogButtonBox::ActionRole);
    connect(copy, &QPushButton::clicked, this, [this] { QApplication::clipboard()->setText(ClipboardText()); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    column->addWidget(buttons);

    connect(which_, &QComboBox::currentIndexChanged, this, [this](int index) { ShowFile(index); });
    // Fills the dialog before its size hint is read; with files_ empty, ShowFile returns without
    // changing anything.
    ShowFile(0);
    // The window is at least 900 by 560, or larger if the content's size hint asks for more.
    resize(std::max(sizeHint().width(), 900), std::max(sizeHint().height(), 560));
}

QString PropertiesDialog::ClipboardText() const { return QString::fromStdString(text_); }

void PropertiesDialog::ShowFile(int index) {
    // Out-of-range indexes, including -1 from an emptied combo box, are ignored.
    if (index < 0 || size_t(index) >= files_.size()) return;
    current_ = index;
    const PropertiesFile& f = files_[size_t(index)];
    const ExifProperties p = ExifShowProperties(f.path, f.width, f.height, f.info.fileType, f.info.sourceWidth,
                                                f.info.sourceHeight, f.info.sourceBits, 0);
    text_ = ExifPropertiesText(FileName(f.path), p);
    rows_->clear();
    for (const ExifPropertyRow& r : p.rows)
        rows_->addTopLevelItem(new QTreeWidgetItem(
            {QString::fromStdString(r.id), QString::fromStdString(r.item), QString::fromStdString(r.content)}));
    // Only the first two columns are fitted to their contents, so the content column takes the
    // remaining width.
    for (int c = 0; c < 2; ++c) rows_->resizeColumnToContents(c);

    // Thumbnails are read only from files that start like a JPEG; any other file gets an empty
    // image, which hides the frame.
    const HDIB thumb = IsJpegFile(f) ? ExifThumbnailImage(f.path) : HDIB();
    const QImage image = ToQImage(thumb);
    thumbnailFrame_->setVisible(!image.isNull());
    if (!image.isNull()) {
        thumbnailFrame_->setTitle(
            QString("Exif Thumbnail ( Size = %1 x %2 )").arg(image.width()).arg(image.height()));
        // For example, a 640 by 480 thumbnail becomes 240 by 180 with its aspect ratio kept, while
        // 160 by 120 is shown as it is.
        const QImage fitted = image.width() > 240 || image.height() > 240
                                  ? image.scaled(240, 240, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                                  : image;
        thumbnail_->setPixmap(QPixmap::fromImage(fitted));
    }
    comment_->setText(QString::fromStdString(p.comment));
    // For a file that is not JPEG, the comment is shown read-only and the write button is hidden.
    comment_->setReadOnly(!IsJpegFile(f));
    writeComment_->setVisible(IsJpegFile(f));
    status_->clear();
}

// The comment segment replaced in the file itself: the image data are copied as they are, the file is
// replaced whole or not at all, and its times stay.
void PropertiesDialog::WriteComment() {
    const PropertiesFile& f = files_[size_t(current_)];
    const std::string text = comment_->text().toStdString();
    const int result = JpegRewriteSegments(nullptr, f.path, JpegRewriteMode::SetComment,
                                           std::vector<uint8_t>(text.begin(), text.end()));
    // Both kRewriteOk and kRewriteTimes count as saved; any other result shows resource message
    // 2509.
    status_->setText(result == kRewriteOk || result == kRewriteTimes ? QString::fromUtf8("Commentaire enregistré.")
                                                                     : Text(2509));
    // Reloads the file so the rows and the comment show what is now on disk.
    if (result == kRewriteOk || result == kRewriteTimes) ShowFile(current_);
}

}  // namespace orv
