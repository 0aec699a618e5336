#include "app/ui/main_window.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>
#include <QKeySequence>
#include <QLabel>
#include <QMenuBar>
#include <QPixmap>
#include <QScrollArea>
#include <QTimerEvent>

#include "app/command_table.h"
#include "base/paths.h"
#include "base/strings.h"
#include "image/scale.h"
#include "platform/settings_store.h"
#include "stereo/compose.h"

namespace orv {

namespace {

// A 24-bit image (bottom-up blue-green-red rows) as a QImage.
QImage ToQImage(const HDIB& image) {
    const int w = DibWidth(image), h = DibHeight(image);
    QImage out(w, h, QImage::Format_RGB888);
    for (int y = 0; y < h; ++y) {
        const uint8_t* in = DibRow(image, h - 1 - y);
        uint8_t* row = out.scanLine(y);
        for (int x = 0; x < w; ++x) {
            row[3 * x] = in[3 * x + 2];
            row[3 * x + 1] = in[3 * x + 1];
            row[3 * x + 2] = in[3 * x];
        }
    }
    return out;
}

// The table's key names as Qt reads them: Enter is the main Return key here.
QKeySequence KeyOf(const std::string& key) {
    QString text = QString::fromStdString(key);
    if (text == "Enter") text = "Return";
    text.replace("+Enter", "+Return");
    return QKeySequence::fromString(text, QKeySequence::PortableText);
}

}  // namespace

MainWindow::MainWindow(const std::vector<std::string>& paths, const RenderSettings& render) : render_(render) {
    setWindowTitle("Orvelle");
    scroll_ = new QScrollArea(this);
    view_ = new QLabel(scroll_);
    view_->setAlignment(Qt::AlignCenter);
    scroll_->setWidget(view_);
    scroll_->setWidgetResizable(false);
    scroll_->setAlignment(Qt::AlignCenter);
    setCentralWidget(scroll_);
    if (!paths.empty() && OpenPairDocument(paths, std::nullopt, doc_) == OpenResult::Opened) {
        setWindowTitle(QString::fromStdString(FileName(doc_.left.source.path)) + " - Orvelle");
    }
    BuildMenus();
    resize(1000, 700);
    Recompose(true);
}

// One action per command of the table, made once and added to the window, so that its keys act
// whether or not the command has an item in the menu bar shown (F6, F7); the menus and the context
// menu show the same actions.
void MainWindow::BuildActions() {
    for (const CommandRow& row : CommandTable()) {
        // The label after the tab is Qt's to draw, from the shortcut.
        QAction* action = new QAction(QString::fromStdString(row.text).section('\t', 0, 0), this);
        QList<QKeySequence> keys;
        for (const std::string& k : row.keys) keys.push_back(KeyOf(k));
        action->setShortcuts(keys);
        action->setEnabled(ViewController::Handles(row.id));
        action->setCheckable(ViewController::Checkable(row.id));
        const int id = row.id;
        connect(action, &QAction::triggered, this, [this, id] { RunCommand(id); });
        addAction(action);
        actions_[id] = action;
    }
}

void MainWindow::FillMenu(QMenu* menu, const std::vector<MenuEntry>& entries) {
    for (const MenuEntry& e : entries) {
        if (e.kind == MenuEntry::Kind::Separator) {
            menu->addSeparator();
        } else if (e.kind == MenuEntry::Kind::Popup) {
            FillMenu(menu->addMenu(QString::fromStdString(e.text)), e.entries);
        } else if (const auto it = actions_.find(e.id); it != actions_.end()) {
            menu->addAction(it->second);
        }
    }
}

void MainWindow::BuildMenus() {
    BuildActions();
    const char* bar = doc_.IsPair() ? "ORVELLE" : doc_.left.image ? "ORVELLESGL" : "SYOKI";
    if (const std::optional<std::vector<MenuEntry>> entries = MenuBar(bar))
        for (const MenuEntry& popup : *entries)
            if (popup.kind == MenuEntry::Kind::Popup)
                FillMenu(menuBar()->addMenu(QString::fromStdString(popup.text)), popup.entries);
    UpdateChecks();
}

void MainWindow::RunCommand(int id) {
    controller_.OnCommand(id);
    UpdateChecks();
}

void MainWindow::UpdateChecks() {
    for (auto& [id, action] : actions_)
        if (action->isCheckable()) action->setChecked(controller_.Checked(id));
}

int MainWindow::ClientWidth() const { return scroll_->viewport()->width(); }
int MainWindow::ClientHeight() const { return scroll_->viewport()->height(); }
int MainWindow::PaneSize(int, bool horizontal) const { return horizontal ? ClientWidth() : ClientHeight(); }

void MainWindow::Recompose(bool fullQuality) {
    const DisplayState& s = controller_.State();
    if (!doc_.left.image) {
        view_->clear();
        picture_ = QImage();
        return;
    }
    const HDIB none;
    const HDIB full = ComposeOutput(doc_.left.image, doc_.IsPair() ? doc_.right.image : none,
                                    doc_.IsPair() ? s.arrangement.mode : StereoMode::SingleImage, doc_.alignment.offsetX,
                                    doc_.alignment.offsetY, s.panorama, ComposeContextFor(render_));
    if (!full) return;
    const int w = std::max(1, int(int64_t(DibWidth(full)) * s.zoom / 100));
    const int h = std::max(1, int(int64_t(DibHeight(full)) * s.zoom / 100));
    const HDIB shown = s.zoom == 100 ? DibDuplicate(full) : ImageScale(full, w, h, SideCrop{}, false, fullQuality && s.resample);
    if (!shown) return;
    picture_ = ToQImage(shown);
    view_->setPixmap(QPixmap::fromImage(picture_));
    view_->resize(picture_.size());
}

void MainWindow::ArmSettleTimer(int milliseconds) {
    if (settleTimer_) killTimer(settleTimer_);
    settleTimer_ = startTimer(milliseconds);
}

void MainWindow::StopSettleTimer() {
    if (settleTimer_) killTimer(settleTimer_);
    settleTimer_ = 0;
}

void MainWindow::StoreSetting(const std::string& name, const std::string& value) { RegWriteString(name, value); }

void MainWindow::ShowFullScreen(bool fullScreen) {
    menuBar()->setVisible(!fullScreen);
    if (fullScreen) showFullScreen();
    else showNormal();
    view_->setCursor(fullScreen ? Qt::BlankCursor : Qt::ArrowCursor);
}

// The context menu: full screen and the cursor, named for what they will do, and with a pair the
// pop-ups of the menu bar.
void MainWindow::contextMenuEvent(QContextMenuEvent* event) {
    if (!doc_.left.image) return;
    const DisplayState& s = controller_.State();
    QMenu menu(this);
    const auto item = [&](int id, int text) {
        QAction* action = menu.addAction(QString::fromStdString(LoadResString(text)).section('\t', 0, 0));
        connect(action, &QAction::triggered, this, [this, id] { RunCommand(id); });
    };
    item(2018, s.fullScreen ? 2525 : 2524);
    item(2030, s.cursorHidden ? 2527 : 2526);
    if (doc_.IsPair()) {
        menu.addSeparator();
        // The parts "STFILE" .. "STAJUST" are the menu bar's first five pop-ups; "STHELP" is help, the
        // maker's web help and about.
        const std::optional<std::vector<MenuEntry>> bar = MenuBar("ORVELLE");
        const int titles[] = {2532, 2545, 2535, 2640, 2641};
        for (size_t i = 0; bar && i < std::size(titles) && i < bar->size(); ++i)
            FillMenu(menu.addMenu(QString::fromStdString(LoadResString(titles[i]))), (*bar)[i].entries);
        QMenu* help = menu.addMenu(QString::fromStdString(LoadResString(2642)));
        FillMenu(help, {CommandEntry(2051), CommandEntry(4233), CommandEntry(2054)});
    }
    menu.exec(event->globalPos());
}

void MainWindow::timerEvent(QTimerEvent* event) {
    if (event->timerId() == settleTimer_) controller_.OnSettleTick();
}

}  // namespace orv
