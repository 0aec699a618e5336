// The main window: the menu bar, toolbar and keys made from the command table, the view of the pair in
// its arrangement, the status bar, the navigator and the small tool dialogs. Commands go to the
// controller; those whose work is not built yet are shown greyed.
#pragma once

#include <QImage>
#include <QMainWindow>
#include <QPointer>
#include <QTimer>
#include <array>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "align/alignment_file.h"
#include "align/auto_align.h"
#include "app/command_table.h"
#include "app/crop.h"
#include "app/point_alignment.h"
#include "app/folder_walk.h"
#include "app/open_type.h"
#include "app/recent_files.h"
#include "app/resize_format.h"
#include "app/save_options.h"
#include "app/toolbar_table.h"
#include "platform/download.h"
#include "app/view_controller.h"
#include "batch/recipe.h"
#include "stereo/compose.h"
#include "stereo/pair_document.h"
#include "stereo/render_settings.h"

class QAction;
class QDialog;
class QFileSystemWatcher;
class QThread;
class QLabel;
class QMenu;
class QToolBar;

namespace orv {

class Navigator;
class PreferencesDialog;
class PropertiesDialog;
class SaveDialog;
class AnimatedGifDialog;
class MultiConversionDialog;
class ContainerBatchDialog;
class LenticularDialog;
struct JobContext;
struct JobResult;
class ViewWidget;

// "Format Image Stéréo": which stereo layout a file handed to the program holds (an open type, 0 to 9);
// nothing when cancelled.
std::optional<int> AskFileType(QWidget* parent);
// The open type of one file handed to the program (dropped, pasted, a web address): the input format
// of the start preferences ("comset"), asked with AskFileType when they say so; nothing when cancelled.
std::optional<int> HandedFileType(QWidget* parent);

class MainWindow : public QMainWindow, public ViewHost {
public:
    // Opens `paths` (one or two files, the left one first) when given, one file by `openType`; `swap`
    // exchanges the two once open.
    MainWindow(const std::vector<std::string>& paths, const RenderSettings& render, bool swap = false,
               int openType = kOpenTypeAsk);
    ~MainWindow() override;

    // Opens one file (read by `openType`) or the left and right files of a pair, as every open command,
    // the folder walk and a drop do: changes not saved are asked about first (unless `asked`), large
    // files are read on a worker, a file that cannot be read is reported and what was shown stays.
    void OpenFiles(const std::vector<std::string>& paths, int openType, bool asked = false);
    // Downloads the image at `url` (and its partner at `partnerUrl`, the other side of the pair when
    // `partnerSide` is 1 (the address named the left image) or 2) and opens what came.
    void OpenAddress(const std::string& url, const std::string& partnerUrl, int partnerSide);
    // Files dropped on the window: one file, or the first two as a pair in name order.
    void OpenDropped(std::vector<std::string> paths);
    // Warps both images by the values' sides and sets the offsets, as one undo step (the offsets alone
    // when the sides are neutral, an undo step only with `offsetsAsStep`).
    void ApplyAlignment(const AlignmentValues& values, bool offsetsAsStep = false);
    // The files shown, the left one first (none for a pasted picture).
    const std::vector<std::string>& ShownFiles() const { return shownFiles_; }
    // The walk's next step is read already (the worker that reads it ahead has finished).
    bool ReadAheadDone() const;
    // The last message box's text, also when tests answer instead of the user.
    const std::string& LastMessage() const { return lastMessage_; }

    void RunCommand(int id);
    // Shows `doc` in place of what was open (its history starts empty), fitted when larger than the view.
    void ShowDocument(PairDocument doc);
    const ViewController& Controller() const { return controller_; }
    ViewController& MutableController() { return controller_; }
    const PairDocument& Document() const { return doc_; }
    // The picture the view shows now: the composed one, or the left one of a two-picture arrangement.
    QImage Picture() const;
    ViewWidget& View() { return *view_; }
    // Large files are still being read on a worker.
    bool Loading() const { return loading_; }
    QToolBar* ToolBar() const { return toolbar_; }
    QAction* Action(int id) const;
    // Answers the window's questions in tests instead of asking.
    std::function<Answer(const std::string&)> answerForTests;
    std::function<std::optional<Credentials>(const std::string& host)> credentialsForTests;
    // Runs the save dialogs in tests instead of the user: true stands for "Enregistrer".
    std::function<bool(SaveDialog&)> saveDialogForTests;
    std::function<bool(AnimatedGifDialog&)> animatedGifForTests;
    // Looks at the properties dialog in tests instead of running it.
    std::function<void(PropertiesDialog&)> propertiesForTests;
    // Runs the preferences in tests instead of the user: true stands for OK.
    std::function<bool(PreferencesDialog&)> preferencesForTests;
    // Run the resize and format dialogs in tests: true stands for OK.
    std::function<bool(QDialog&)> resizeForTests, formatForTests, filterForTests;
    // Works the multi-conversion dialog in tests in place of the user.
    std::function<void(MultiConversionDialog&)> multiConversionForTests;
    std::function<void(ContainerBatchDialog&)> containerBatchForTests;
    std::function<bool(LenticularDialog&)> lenticularForTests;  // true stands for a print made

    // ViewHost
    int ClientWidth() const override;
    int ClientHeight() const override;
    int PaneSize(int pane, bool horizontal) const override;
    void Recompose(bool fullQuality) override;
    void ArmSettleTimer(int milliseconds) override;
    void StopSettleTimer() override;
    void StoreSetting(const std::string& name, const std::string& value) override;
    void ShowFullScreen(bool fullScreen) override;
    Answer Ask(const std::string& text, const std::string& caption, bool withCancel) override;
    bool SavePicture() override;
    void CloseWindow() override;
    void PresentationChanged() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void BuildActions();
    void BuildPresentation();
    void BuildToolbar();
    void SaveToolbarLayout();
    void CustomizeToolbar();
    void FillMenu(QMenu* menu, const std::vector<MenuEntry>& entries);
    void UpdateActions();
    void ShowComposition();
    void SyncNavigator();
    void OpenDocument(const std::vector<std::string>& paths, int openType);
    void FinishOpen(const std::vector<std::string>& paths, int openType, std::optional<PairDocument> doc,
                    const std::string& failedPath);
    bool RunOpenCommand(int id);
    bool RunFileCommand(int id);
    bool WindowEnabled(int id) const;
    bool WindowChecked(int id) const;
    void OpenChosenPair();
    void OpenRecent(int k);
    void Walk(int step, bool oneView);
    const std::vector<std::string>& FolderNames(const std::string& folder);
    std::optional<WalkStep> WalkStepFrom(int step, bool oneView);
    void ReadAhead();
    void DropReadAhead();
    void SlideTick();
    void WatchFolder();
    void FolderChanged();
    void CopyPicture();
    void PastePicture();
    void StartExternal();
    void ShowProperties();
    void CopyOrMoveFiles(bool move);
    void DeleteFiles();
    void StepAfterRemoval(const std::optional<WalkStep>& next);
    void ShowMessage(const std::string& text, const std::string& caption);
    bool RunAlignCommand(int id);
    bool AlignEnabled(int id) const;
    bool RunAutoAlignCommand(int id);
    bool AutoAlignEnabled(int id) const;
    // One run of automatic alignment on copies of the pair, on a worker; nothing when stopped.
    std::optional<AutoAlignOutcome> AlignOnWorker(const AlignmentRun& run, bool recompute);
    void AutoAlignPair();
    void QuickAlignPair();
    void ShowAlignResult(const AutoAlignOutcome& outcome, int windowMode);
    // The preferences, or one page of them alone (3 the command line's, 4 the downloads', 5 the
    // automatic alignment's).
    void ShowPreferences(int onlyPage = -1);
    bool RunSaveCommand(int id);
    bool RunResizeCommand(int id);
    bool RunFilterCommand(int id);
    bool RunBatchCommand(int id);
    bool BatchEnabled(int id) const;
    void RunDepthMap();
    // Both images cut to their aligned overlap (the right one empty for one image).
    std::pair<HDIB, HDIB> AlignedCuts() const;
    void FinishResize(std::optional<std::pair<HDIB, HDIB>> done);
    void ResizePairCommand();
    void FormatPairCommand();
    bool SaveEnabled(int id) const;
    bool SaveStereoPicture(int id);
    bool SaveSides(int id);
    bool SaveAnimatedGif();
    bool WriteOnWorker(SaveSettings& settings, const std::string& path, SaveType type,
                       const std::function<JobResult(const JobContext&)>& write);
    bool ShowSaveDialog(SaveDialog& dialog);
    void FinishSave(const std::vector<std::string>& paths);
    void ShowInBrowser(const std::vector<std::string>& paths);
    SaveSettings& SaveSettingsNow();
    HDIB ComposeForSave(StereoMode mode) const;
    std::string TrialPath(SaveType type) const;
    void QuickAlignIfAsked();
    void NamePresets();
    QSize AlignedSize() const;
    void StartFixedCrop(CropSize target, bool drawFreely);
    void ApplyCrop(const CropRect& rect);
    void PointClicked(int pane, QPoint at, bool shift);
    DownloadResult Download(const std::string& url, const std::string& folder);
    HDIB OutputPicture() const;
    void RunWindowCommand(int id);
    void AlternationTick();
    void ShowGridDialog();
    void ShowIntervalDialog();
    void ShowAbout();
    ToolbarKind Kind() const;
    StereoMode ShownMode() const;
    ViewPair DocumentPair() const;

    PairDocument doc_;
    RenderSettings render_;
    ComposeContext context_;  // built once from the settings: its tables are not rebuilt per picture
    ViewController controller_{doc_, *this};
    ViewComposition composition_;
    int composedZoom_ = 0;
    StereoMode composedMode_ = StereoMode::SideBySide;
    bool composedFast_ = false;
    int composedVersion_ = -1;
    bool refitting_ = false;
    bool composing_ = false;
    QThread* loader_ = nullptr;  // reads large files while the window answers
    bool loading_ = false;
    bool swapWhenOpen_ = false;
    int openType_ = kOpenTypeAsk;  // how the next single file is read
    bool singleMode_ = false;      // one image, no pair: the walk takes every file alone
    std::vector<std::string> shownFiles_;
    WalkStep walk_;                // the files the walk is at: those shown, or the last that could not be read
    int walkDirection_ = 1;
    // The names of the folders walked last, with the folder's time when they were read.
    std::map<std::string, std::pair<std::filesystem::file_time_type, std::vector<std::string>>> folderNames_;
    struct ReadAheadJob;
    std::shared_ptr<ReadAheadJob> readAhead_;
    std::vector<QThread*> readers_;  // reading ahead, or still finishing a read no longer wanted
    bool slideShow_ = false;
    QTimer slideTimer_;
    QFileSystemWatcher* watcher_ = nullptr;
    QTimer watchSettle_;
    std::vector<std::string> watchedImages_;
    RecentList recent_;
    std::string lastMessage_;
    std::string credentialsHost_;  // a name and password the user gave in this run, and where for
    Credentials credentials_;
    PointPicking picking_;
    int focalLength_ = 35;  // the easy adjustment's lens, kept from one opening to the next
    bool fromAutoAlign_ = false;        // the last alignment came from Alt+A
    QPointer<QDialog> alignResult_;     // the values Alt+A found last, while shown
    bool quickAlignWhenShown_ = false;  // the folder step under way ends with a quick alignment
    Recipe batchRecipe_;  // the multi-conversion recipe, kept for the run
    std::optional<SaveSettings> saveSettings_;  // read from the store at the first save
    ResizeSettings resize_;         // the resize dialog's values, kept for the run
    bool formatFullSize_ = false;   // the format preview at 100 %
    std::optional<CropSize> cropResize_;  // a drawn crop's result is resized to this
    std::string tempFolder_;  // the run's "orv_tmpN", removed when the window closes
    ViewWidget* view_ = nullptr;
    Navigator* navigator_ = nullptr;
    QToolBar* toolbar_ = nullptr;
    ToolbarKind toolbarKind_ = ToolbarKind::Start;
    std::array<QLabel*, 3> status_{};
    QTimer settleTimer_;
    QTimer alternationTimer_;
    bool alternationRight_ = false;
    int alternationTens_ = 10;
    std::map<int, QAction*> actions_;
};

}  // namespace orv
