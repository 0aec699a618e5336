// The main window: the menu bar, toolbar and keys made from the command table, the view of the pair in
// its arrangement, the status bar, the navigator and the small tool dialogs. Commands go to the
// controller; those whose work is not built yet are shown greyed.
#pragma once

#include <QImage>
#include <QMainWindow>
#include <QTimer>
#include <array>
#include <map>
#include <string>
#include <vector>

#include "app/command_table.h"
#include "app/toolbar_table.h"
#include "app/view_controller.h"
#include "stereo/compose.h"
#include "stereo/pair_document.h"
#include "stereo/render_settings.h"

class QAction;
class QThread;
class QLabel;
class QMenu;
class QToolBar;

namespace orv {

class Navigator;
class ViewWidget;

class MainWindow : public QMainWindow, public ViewHost {
public:
    // Opens `paths` (one or two files, the left one first) when given; `swap` exchanges the two once open.
    MainWindow(const std::vector<std::string>& paths, const RenderSettings& render, bool swap = false);
    ~MainWindow() override;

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
    void OpenDocument(const std::vector<std::string>& paths);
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
