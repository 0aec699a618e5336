// The multi-conversion panel's rules, apart from its widgets: which formats it offers, how a choice
// of input type, format or arrangement changes the others, its texts, and the start of a job file
// given on the command line, which runs without a window.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "align/auto_align_settings.h"
#include "batch/container_batch.h"
#include "batch/recipe.h"

namespace orv {

// The formats (OutputFileExt) the panel offers: all eight for separate left and right files and for
// a list, five (BMP, JPG, JPS, PNG, TIFF) for the jobs on series of images, else the seven without
// DAS, which keeps two files as they are.
std::vector<int> FormatChoices(int inputType, bool listMode, bool seriesJob = false);

// The recipe once the panel has applied its rules after a change: a right-image folder only for
// separate files, a format the list offers (JPG in place of one it does not), and the separate images
// as the only arrangement of an MPO.
Recipe PanelRules(Recipe recipe, bool listMode);

// The recipe with the automatic alignment's settings copied in, as the run will use them.
Recipe WithAutoAlignSettings(Recipe recipe, const AutoAlignSettings& settings);

// Whether `arrangement` may be chosen with the recipe's format: an MPO holds the two images only.
bool ArrangementAllowed(const Recipe& recipe, int arrangement);

// The prefix's example below its field: " img001.jpg ---> PREFIXimg001.jpg".
std::string PrefixExample(const std::string& prefix);

// The question before a run starts: how many files, in which format, into which folder.
std::string StartQuestion(int count, const Recipe& recipe);

// The panels of the container jobs: lossless JPEG (2228), DAS (2125) and MPO (2145) files.
enum class ContainerPanel { Lossless, Das, Mpo };
// The file types each panel's dialog offers, as "description|pattern" pairs, in order: the job's
// direction follows the type shown (the last one takes files apart for DAS and MPO).
std::vector<std::pair<std::string, std::string>> ContainerFileTypes(ContainerPanel panel);
// The job of the panel, the type shown and (lossless) the operation chosen, 0..6.
ContainerOp ContainerOpFor(ContainerPanel panel, int fileType, int losslessChoice);
// The extensions (without dot) the job reads.
std::vector<std::string> ContainerExtensions(ContainerPanel panel, int fileType);
// The jobs that write a left and a right folder (split, restores), and those that read pairs (and may
// take the right images from another folder).
bool WritesTwoFolders(ContainerOp op);
bool ReadsPairs(ContainerOp op);
// The dialog's title, and the word the start question names the job with (its folder is then the
// two folders joined by "/" for the jobs that write two).
std::string ContainerTitle(ContainerPanel panel, int fileType);
std::string ContainerKindWord(ContainerOp op);

// The lenticular print's notes: how many views the lenses hold (dpi / pitch), and the print's width in
// millimetres and dots (width in hundredths of an inch).
std::string LenticularViewsText(int pitch, int dpi);
std::string LenticularWidthText(int widthHundredths, int dpi);

// Runs the job file at `path` as the second process of a shared run does, without a window: its log
// goes to `out` as it comes, each failure to `err`. 0 when every item was converted, 1 when some
// failed or the run was stopped, 2 when the file cannot be run.
int RunJobFileWithoutWindow(const std::string& path, std::ostream& out, std::ostream& err);

}  // namespace orv
