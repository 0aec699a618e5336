/*
 * Extends Qt's non-native file dialog with a side panel for lens pitch, resolution, print width
 * and view order, restored from and saved to the settings store. Either convert button runs Make,
 * which gathers the selected or all names, sorts them ignoring case and reverses them when asked.
 * Make then loads each view on a worker and interleaves them into print_. On success the dialog
 * closes accepted, and the caller collects the print through TakePrint and the file list through
 * Views.
 */
#include "app/ui/lenticular_dialog.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>

#include "app/multi_conversion.h"
#include "app/ui/form_dialog.h"
#include "app/ui/panel_file_dialog.h"
#include "app/ui/qt_conversions.h"
#include "app/ui/worker_run.h"
#include "base/paths.h"
#include "base/progress.h"
#include "base/strings.h"
#include "batch/batch_inputs.h"
#include "formats/image_load.h"
#include "image/lenticular.h"
#include "platform/settings_store.h"

namespace orv {

LenticularDialog::LenticularDialog(QWidget* parent) : QFileDialog(parent) {
    setOption(QFileDialog::DontUseNativeDialog);
    setFileMode(QFileDialog::ExistingFiles);
    setAcceptMode(QFileDialog::AcceptOpen);
    setWindowTitle(QString::fromUtf8("Créer une Image Lenticulaire"));
    setNameFilters({"JPG/BMP/TIF/GIF/PNG File (*.jpg *.jpeg *.bmp *.tif *.tiff *.gif *.png *.JPG *.JPEG *.BMP *.TIF "
                    "*.TIFF *.GIF *.PNG)",
                    "All Files (*)"});
    const std::string start = RegReadString("OpenFolder");
    std::error_code error;
    // The last folder is reopened only if it is still a directory; passing error keeps a
    // filesystem failure from throwing.
    if (!start.empty() && std::filesystem::is_directory(start, error)) setDirectory(QString::fromStdString(start));

    auto* panel = new QWidget(this);
    auto* form = new QFormLayout;
    // Each field starts from its stored value, or the default when none is stored; these keys must
    // match the ones Make writes.
    pitch_ = NumberBox(1, 10000, RegReadInt("nILpich", 60), panel);
    dpi_ = NumberBox(1, 100000, RegReadInt("nIPdpi", 600), panel);
    width_ = NumberBox(1, 100000, RegReadInt("nIPwidht", 400), panel);
    form->addRow(QString::fromUtf8("Lentilles par pouce :"), pitch_);
    form->addRow(QString::fromUtf8("Résolution (points par pouce) :"), dpi_);
    form->addRow(QString::fromUtf8("Largeur (1/100 pouce) :"), width_);
    reversed_ = new QCheckBox(QString::fromUtf8("Orientation image (de gauche à droite)"), panel);
    // Only a stored 1 checks the box; Make writes "1" or "0".
    reversed_->setChecked(RegReadInt("nILorder", 0) == 1);
    notes_ = new QLabel(panel);
    auto* selected = new QPushButton(QString::fromUtf8("Convertir fic. sélectionnés"), panel);
    auto* all = new QPushButton(QString::fromUtf8("Convertir tous les fichiers"), panel);
    all_ = all;
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(selected);
    buttons->addWidget(all);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->addLayout(form);
    column->addWidget(reversed_);
    column->addWidget(notes_);
    column->addLayout(buttons);
    column->addStretch();
    // The notes follow every change of the three numbers; the orientation box does not affect
    // them.
    for (QSpinBox* box : {pitch_, dpi_, width_}) connect(box, &QSpinBox::valueChanged, this, [this] { ShowNotes(); });
    // QFileDialog::accept() would want a file named in its name box: the print is the result here.
    connect(selected, &QPushButton::clicked, this, [this] {
        if (Make(false)) done(QDialog::Accepted);
    });
    connect(all, &QPushButton::clicked, this, [this] {
        if (Make(true)) done(QDialog::Accepted);
    });
    // The values were set before the connections above, so no valueChanged filled the notes yet.
    ShowNotes();
    AttachPanel(*this, panel);
}

void LenticularDialog::ShowNotes() {
    notes_->setText(QString::fromStdString(LenticularViewsText(pitch_->value(), dpi_->value()) + "\n" +
                                           LenticularWidthText(width_->value(), dpi_->value())));
}

bool LenticularDialog::Make(bool allFiles) {
    const std::string folder = directory().absolutePath().toStdString();
    std::vector<std::string> names = ChosenInputs(*this, allFiles);
    if (names.empty()) return false;
    const int pitch = pitch_->value(), dpi = dpi_->value(), width = width_->value();
    // The values are stored before any file is read, so they are kept even when no print results.
    RegWriteString("nILpich", std::to_string(pitch));
    RegWriteString("nIPdpi", std::to_string(dpi));
    RegWriteString("nIPwidht", std::to_string(width));
    RegWriteString("nILorder", reversed_->isChecked() ? "1" : "0");
    // Example: a.jpg, B.jpg, c.jpg sort as a, B, c; with the orientation box checked they become
    // c, B, a.
    std::sort(names.begin(), names.end(), LessIgnoreCase);
    if (reversed_->isChecked()) std::reverse(names.begin(), names.end());
    views_.clear();
    for (const std::string& name : names) views_.push_back((std::filesystem::path(folder) / name).string());

    // The views are read in order; one that cannot be read ends the series there.
    HDIB print;
    size_t read = 0;
    const bool done = RunOnWorker(this, QString::fromUtf8("Making..."), [&](const JobContext& context) {
        std::vector<HDIB> views;
        for (size_t b = 0; b < views_.size() && !context.stop.Requested(); ++b) {
            ReportProgress(kReading, ProgressPercent(b, views_.size()));
            LoadInfo info;
            HDIB view = ImageLoad(views_[b], &info);
            // Example: with five views where the third fails to load, views holds two, read is 2,
            // and LenticularImage still receives int(views_.size()) = 5.
            if (!view) break;
            views.push_back(std::move(view));
            read = views.size();
        }
        if (!views.empty() && !context.stop.Requested())
            print = LenticularImage(views, int(views_.size()), pitch, dpi, width);
    });
    // When RunOnWorker reports false, no message is shown and the dialog stays open.
    if (!done) return false;
    if (!print) {
        // read stays 0 when the first file failed, so that file is named; otherwise the views
        // loaded but LenticularImage returned nothing.
        const std::string why = read == 0 ? views_.front() + " : " + LoadResString(2503)
                                          : "Ces valeurs ne donnent pas d'image (trop grande).";
        QMessageBox::warning(this, Text(2515), QString::fromStdString(why));
        return false;
    }
    // Only a made print replaces print_ and records the folder for the next opening.
    print_ = std::move(print);
    RegWriteString("OpenFolder", folder);
    return true;
}

}  // namespace orv
