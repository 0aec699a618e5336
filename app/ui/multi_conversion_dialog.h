// "Conversion multiple": Qt's own file dialog with the multi-conversion panel at its right. The panel
// edits the recipe (input type, orientations, corrections, arrangement, format, output folder and
// prefix), saves and restores it as a setting file, and starts a run over the selected files or all
// files of the folder, whose log shows in the modeless "Conversions Multiples" dialog.
#pragma once

#include <QFileDialog>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "batch/batch_run.h"
#include "batch/recipe.h"
#include "stereo/render_settings.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace orv {

class BatchProgressDialog;

// What the panel runs: a conversion of pairs, or a job on a series of single images (each image on its
// own; lined up against the first image; lined up one by one from the middle one).
enum class PanelJob { Pairs, Series, SeriesToFirst, SeriesOneByOne };

class MultiConversionDialog : public QFileDialog {
public:
    // The panel shows `recipe`; `render` is what the run renders with where the recipe does not say;
    // `workFolder` holds the workers' folders; `lastSaveFolder` is the output folder when the recipe
    // has none.
    // A series job hides the pair's controls. Series: each image cropped, resized, its gamma and
    // sharpening applied, and written alone. The two alignments of a series show only the format, the
    // output and the automatic alignment's settings (and, one by one, the choice of the mean).
    MultiConversionDialog(QWidget* parent, const Recipe& recipe, const RenderSettings& render, std::string workFolder,
                          const std::string& lastSaveFolder, PanelJob job = PanelJob::Pairs);
    ~MultiConversionDialog() override;

    // The recipe as the panel shows it now.
    Recipe TakeRecipe() const;
    void ShowRecipe(const Recipe& recipe);

    // Starts a run over the selected files (or all files of the folder); false when nothing started.
    bool Convert(bool allFiles);
    BatchProgressDialog* Progress() const { return progress_; }
    // The last run's outcome.
    const std::optional<BatchOutcome>& LastOutcome() const { return outcome_; }

    // A control by its number in the panel (a check box, radio, button, edit or combo box).
    QWidget* Control(int id) const;

    // Answers the panel's questions in tests instead of asking (the text asked, its caption); true is Yes.
    std::function<bool(const std::string& text, const std::string& caption)> answerForTests;
    // Shows the automatic alignment's settings for editing (the preferences' page of them).
    std::function<void()> editAlignSettings;
    // Files and folders chosen in tests instead of the user: the folder asked for (empty: cancelled).
    std::function<std::string(const std::string& title)> chooseForTests;
    // The output folder of the last run, for the window's next save.
    std::string OutputFolder() const;

    void done(int result) override;

private:
    QWidget* MakePanel();
    void Refresh();
    void InputTypeChanged();
    void FormatChanged();
    void ArrangementChanged();
    bool Ask(const std::string& text, const std::string& caption);
    void Tell(const std::string& text, const std::string& caption);
    void EditOutputParameters();
    void EditAlignmentValues();
    void TakeAlignSettings();
    void SaveRecipeFile();
    void RestoreRecipeFile(bool choose);
    std::string ChooseFolder(const std::string& title, const std::string& start);
    bool AlignSeries(const Recipe& recipe, const std::string& folder, const std::vector<std::string>& names);
    void StartRun(std::function<BatchOutcome(const JobContext&, const BatchLog&)> run);

    Recipe recipe_;  // the values the panel has no control for, and the last state of those it has
    RenderSettings render_;
    std::string workFolder_;
    std::map<int, QWidget*> controls_;
    PanelJob job_ = PanelJob::Pairs;
    bool Series() const { return job_ != PanelJob::Pairs; }  // any job on a series
    QWidget* panel_ = nullptr;
    QWidget* inputGroup_ = nullptr;
    QButtonGroup* inputTypes_ = nullptr;
    QButtonGroup* colourReference_ = nullptr;
    QButtonGroup* keepMode_ = nullptr;
    QComboBox* arrangement_ = nullptr;
    QComboBox* format_ = nullptr;
    QLabel* dasNote_ = nullptr;
    QLabel* prefixExample_ = nullptr;
    int shownArrangement_ = 0;
    bool refreshing_ = false;
    BatchProgressDialog* progress_ = nullptr;
    std::optional<BatchOutcome> outcome_;
};

}  // namespace orv
