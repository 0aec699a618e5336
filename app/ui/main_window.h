// The main window: the menu bar and keys made from the command table, and the view of the pair in its
// arrangement. Commands go to the display controller; those whose work is not built yet are shown
// greyed.
#pragma once

#include <QMainWindow>
#include <QImage>
#include <map>
#include <string>
#include <vector>

#include "app/command_table.h"
#include "app/view_controller.h"
#include "stereo/pair_document.h"
#include "stereo/render_settings.h"

class QAction;
class QMenu;
class QLabel;
class QScrollArea;

namespace orv {

class MainWindow : public QMainWindow, public ViewHost {
public:
    // Opens `paths` (one or two files) when given.
    explicit MainWindow(const std::vector<std::string>& paths, const RenderSettings& render);

    void RunCommand(int id);
    const ViewController& Controller() const { return controller_; }
    // The picture the view shows now.
    QImage Picture() const { return picture_; }

    // ViewHost
    int ClientWidth() const override;
    int ClientHeight() const override;
    int PaneSize(int pane, bool horizontal) const override;
    void Recompose(bool fullQuality) override;
    void ArmSettleTimer(int milliseconds) override;
    void StopSettleTimer() override;
    void StoreSetting(const std::string& name, const std::string& value) override;
    void ShowFullScreen(bool fullScreen) override;

private:
    void BuildMenus();
    void UpdateChecks();
    void BuildActions();
    void FillMenu(QMenu* menu, const std::vector<MenuEntry>& entries);

    PairDocument doc_;
    RenderSettings render_;
    ViewController controller_{doc_, *this};
    QScrollArea* scroll_ = nullptr;
    QLabel* view_ = nullptr;
    QImage picture_;
    int settleTimer_ = 0;
    std::map<int, QAction*> actions_;

protected:
    void timerEvent(QTimerEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
};

}  // namespace orv
