#include "app/ui/main_window.h"
#include "app/ui/qt_conversions.h"

#include <QAction>
#include <QShortcutEvent>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFile>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QScreen>
#include <QGuiApplication>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QThread>
#include <QWidgetAction>
#include <QUrl>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>

#include "app/ui/navigator.h"
#include "app/image_edits.h"
#include "app/ui/view_widget.h"
#include "app/view_layout.h"
#include "base/paths.h"
#include "base/strings.h"
#include "image/rgb32.h"
#include "platform/settings_store.h"
#include "platform/temp_folder.h"

namespace orv {

namespace {

constexpr int kSave = 2001, kFitWindow = 2003, kNavigator = 2028, kGrid = 2242, kIntervalShorter = 2231,
              kIntervalLonger = 2232, kAlternate = 2230, kAutoScrollX = 2175, kAutoScrollY = 2188, kAbout = 2054,
              kHelp = 2051, kPreferences = 2057;

// Commands the window runs itself: its dialogs and the view's own motions.
bool WindowHandles(int id) {
    return id == kGrid || id == kIntervalShorter || id == kIntervalLonger || id == kAutoScrollX || id == kAutoScrollY ||
           id == kAbout || id == kHelp || id == kPreferences || id == 2173 || id == 2076;
}

// The table's key names as Qt reads them: Enter is the main Return key here.
QKeySequence KeyOf(const std::string& key) {
    QString text = QString::fromStdString(key);
    if (text == "Enter") text = "Return";
    text.replace("+Enter", "+Return");
    return QKeySequence::fromString(text, QKeySequence::PortableText);
}

// The arrangements shown as one picture composed from both scaled images: a change among them only
// composes again.
bool ComposedFromScaled(StereoMode mode) {
    const int m = int(mode);
    return m >= 20 && m <= 29 && mode != StereoMode::SingleImage;
}

}  // namespace

MainWindow::MainWindow(const std::vector<std::string>& paths, const RenderSettings& render, bool swap, int openType)
    : render_(render), context_(ComposeContextFor(render)), swapWhenOpen_(swap), openType_(openType) {
    setWindowTitle(Text(2501));
    setWindowIcon(QIcon(":/orvelle.png"));
    setAcceptDrops(true);
    DisplayState& s = controller_.MutableState();
    s.arrangement.greyPair = int(render.anaglyph.greyColours);
    s.arrangement.colourKind = int(render.anaglyph.colourKind);
    s.spacing = std::clamp(RegReadInt("nWcent", 0), 0, 2);
    s.resample = RegReadString("nZResample") == "1";
    s.adjustStep = AdjustStepFromSetting(RegReadString("nAdjustv"));

    view_ = new ViewWidget(s, [this](int id) { RunCommand(id); }, this);
    view_->wheel = [this](int delta) {
        controller_.OnWheel(delta);
        UpdateActions();
    };
    view_->scrolled = [this] {
        if (navigator_ && navigator_->isVisible()) navigator_->update();
    };
    // A fit in force follows the view's size (the window resized, toolbars shown or hidden).
    view_->resized = [this] {
        const int fit = controller_.State().fitMode;
        if (!fit || !doc_.left.image || refitting_) return;
        refitting_ = true;
        RunCommand(fit == 1 ? kFitWindow : fit == 2 ? 2174 : 2186);
        refitting_ = false;
    };
    view_->partNeeded = [this] {
        if (!composing_) Recompose(!composedFast_);
    };
    view_->SetGrid(GridFromSetting(RegReadString("Glid")));
    view_->SetStepZones(RegReadString("nNopage") != "1");
    setCentralWidget(view_);

    // Three parts: the aligned size, the offsets, the displayed size and zoom.
    const int widths[] = {300, 200, 0};
    for (int i = 0; i < 3; ++i) {
        status_[i] = new QLabel(this);
        if (widths[i]) status_[i]->setMinimumWidth(widths[i]);
        statusBar()->addWidget(status_[i], widths[i] ? 0 : 1);
    }

    navigator_ = new Navigator(*view_, this);
    navigator_->closed = [this] { RunCommand(kNavigator); };
    // The view shows a part of a large picture: the navigator's thumbnail is made from the whole, small.
    navigator_->wholePicture = [this]() -> QImage {
        ViewPair pair = DocumentPair();
        pair.panorama = false;
        const int zoom = std::max(1, 400 * 100 / std::max(1, std::max(DibWidth(doc_.left.image), DibHeight(doc_.left.image))));
        ViewContext vc;
        vc.fastScale = true;
        const ViewComposition v = ComposeView(pair, zoom, ShownMode(), vc, context_);
        return ToQImage(v.displayImage ? v.displayImage : v.displayLeft);
    };
    settleTimer_.callOnTimeout(this, [this] { controller_.OnSettleTick(); });
    alternationTimer_.callOnTimeout(this, [this] { AlternationTick(); });
    alternationTens_ = AlternationInterval(RegReadInt("nAniint", 10));

    // The run's own temporary folder, for what the window's commands download or hand to other programs.
    tempFolder_ = MakeTempFolder().value_or("");
    recent_ = ReadRecentList();
    slideTimer_.callOnTimeout(this, [this] { SlideTick(); });
    watchSettle_.setSingleShot(true);
    watchSettle_.callOnTimeout(this, [this] { FolderChanged(); });
    view_->cropDone = [this](const CropRect& r) { ApplyCrop(r); };
    view_->cropChanged = [this](const CropRect& r) { status_[0]->setText(QString::fromStdString(CropStatus(r))); };
    view_->pointClicked = [this](int pane, QPoint at, bool shift) { PointClicked(pane, at, shift); };
    BuildActions();
    NamePresets();
    resize(1000, 700);
    OpenDocument(paths, openType);
}

MainWindow::~MainWindow() {
    if (loader_) loader_->wait();
    for (QThread* reader : readers_) {
        reader->wait();
        delete reader;
    }
    if (!tempFolder_.empty()) RemoveTempFolder(tempFolder_);
}

void MainWindow::ShowDocument(PairDocument doc) {
    doc_ = std::move(doc);
    controller_.DocumentReplaced();
    controller_.MutableHistory() = UndoHistory(UndoHistory::LimitFromSetting(RegReadString("nUndoBC")));
    if (swapWhenOpen_ && doc_.IsPair()) doc_.Swap();
    swapWhenOpen_ = false;
    BuildPresentation();
    // A picture larger than the window opens fitted to it (fitted again once the window has its size).
    if (doc_.left.image && (DibWidth(doc_.left.image) > width() / (doc_.IsPair() ? 2 : 1) ||
                            DibHeight(doc_.left.image) > height()))
        RunCommand(kFitWindow);
    else
        Recompose(true);
}

ToolbarKind MainWindow::Kind() const {
    return doc_.IsPair() ? ToolbarKind::Stereo : doc_.left.image ? ToolbarKind::Single : ToolbarKind::Start;
}

QAction* MainWindow::Action(int id) const {
    const auto it = actions_.find(id);
    return it == actions_.end() ? nullptr : it->second;
}

// One action per command of the table, made once and added to the window, so that its keys act
// whether or not the command has an item in the menu bar shown (F6, F7); menus, context menu and
// toolbar show the same actions.
void MainWindow::BuildActions() {
    for (const CommandRow& row : CommandTable()) {
        // The label after the tab is Qt's to draw, from the shortcut.
        QString text = QString::fromStdString(row.text).section('\t', 0, 0);
        if (text.isEmpty()) text = Text(row.id);
        QAction* action = new QAction(text, this);
        QList<QKeySequence> keys;
        for (const std::string& k : row.keys) keys.push_back(KeyOf(k));
        action->setShortcuts(keys);
        action->setCheckable(ViewController::Checkable(row.id) || WindowChecked(row.id) || row.id == 2071 ||
                             row.id == 2269);
        const QString tip = Text(row.id).remove('&');
        action->setToolTip(tip.isEmpty() ? QString(text).remove('&') : tip);
        const QString icon = QString(":/icons/%1.png").arg(row.id);
        if (QFile::exists(icon)) action->setIcon(QIcon(icon));
        const int id = row.id;
        connect(action, &QAction::triggered, this, [this, id] { RunCommand(id); });
        action->installEventFilter(this);
        addAction(action);
        actions_[id] = action;
    }
}

// A command's key that is also a menu title's letter (Alt+S, "&Stéréo") runs the command, as the
// program's keys always came before the menus' letters; Qt would otherwise take it as ambiguous and do
// nothing.
bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Shortcut && static_cast<QShortcutEvent*>(event)->isAmbiguous())
        if (auto* action = qobject_cast<QAction*>(watched); action && action->isEnabled()) {
            action->trigger();
            return true;
        }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::FillMenu(QMenu* menu, const std::vector<MenuEntry>& entries) {
    for (const MenuEntry& e : entries) {
        if (e.kind == MenuEntry::Kind::Separator) {
            menu->addSeparator();
        } else if (e.kind == MenuEntry::Kind::Popup) {
            FillMenu(menu->addMenu(QString::fromStdString(e.text)), e.entries);
        } else if (QAction* action = Action(e.id)) {
            // The files opened last are listed above the item that clears their list.
            if (e.id == 2149) {
                for (int k = 0; k < int(recent_.size()); ++k) {
                    if (recent_[k].Empty()) continue;
                    QAction* item = menu->addAction(QString::fromStdString(RecentLabel(recent_[k])));
                    connect(item, &QAction::triggered, this, [this, k] { RunCommand(2151 + k); });
                }
            }
            menu->addAction(action);
        }
    }
}

// The menu bar and the toolbar of what is open: nothing, one image or a pair.
void MainWindow::BuildPresentation() {
    menuBar()->clear();
    const char* names[] = {"SYOKI", "ORVELLESGL", "ORVELLE"};
    if (const std::optional<std::vector<MenuEntry>> entries = MenuBar(names[int(Kind())]))
        for (const MenuEntry& popup : *entries)
            if (popup.kind == MenuEntry::Kind::Popup)
                FillMenu(menuBar()->addMenu(QString::fromStdString(popup.text)), popup.entries);
    BuildToolbar();
    UpdateActions();
}

void MainWindow::BuildToolbar() {
    if (toolbar_) {
        SaveToolbarLayout();
        removeToolBar(toolbar_);
        delete toolbar_;
    }
    toolbarKind_ = Kind();
    const ToolbarDefinition& definition = Toolbar(toolbarKind_);
    toolbar_ = new QToolBar(this);
    toolbar_->setObjectName("toolbar");
    toolbar_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(toolbar_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QMenu menu(this);
        connect(menu.addAction(QString::fromUtf8("Personnaliser la barre d'outils...")), &QAction::triggered, this,
                [this] { CustomizeToolbar(); });
        menu.exec(toolbar_->mapToGlobal(at));
    });
    for (int id : StoredLayout(definition)) {
        QAction* action = Action(id);
        if (id == 0 || !action) {
            toolbar_->addSeparator();
            continue;
        }
        const ToolbarButton* button = FindToolbarButton(definition, id);
        if (button && button->style == ToolbarButton::Style::DropDown) {
            auto* tool = new QToolButton(toolbar_);
            tool->setDefaultAction(action);
            tool->setPopupMode(QToolButton::MenuButtonPopup);
            auto* menu = new QMenu(tool);
            if (const auto popup = MenuBar(DropDownMenu(id)); popup && !popup->empty()) FillMenu(menu, popup->front().entries);
            tool->setMenu(menu);
            toolbar_->addWidget(tool);
        } else {
            toolbar_->addAction(action);
        }
    }
    addToolBar(Qt::TopToolBarArea, toolbar_);
}

void MainWindow::SaveToolbarLayout() {
    if (!toolbar_) return;
    std::vector<int> layout;
    for (QAction* a : toolbar_->actions()) {
        if (a->isSeparator()) {
            layout.push_back(0);
            continue;
        }
        QAction* command = a;
        if (auto* widgetAction = qobject_cast<QWidgetAction*>(a))
            if (auto* tool = qobject_cast<QToolButton*>(widgetAction->defaultWidget())) command = tool->defaultAction();
        for (const auto& [id, action] : actions_)
            if (action == command) layout.push_back(id);
    }
    StoreLayout(Toolbar(toolbarKind_), layout);
}

void MainWindow::RunCommand(int id) {
    // While the images are read, what is shown (nothing yet) is only looked at.
    if (loading_ && (IsImageEdit(id) || id == 2031 || id == 2032)) return;
    // A command ends the crop or the point picking under way.
    view_->CancelTool();
    const StereoMode before = controller_.State().arrangement.mode;
    const bool handled = controller_.OnCommand(id);
    if (!handled) RunWindowCommand(id);
    if (id == kAlternate && doc_.IsPair()) ShowIntervalDialog();
    const StereoMode mode = controller_.State().arrangement.mode;
    if (mode != before || !alternationTimer_.isActive()) {
        if (mode == StereoMode::Alternate && doc_.IsPair()) alternationTimer_.start(alternationTens_ * 10);
        else alternationTimer_.stop();
    }
    SyncNavigator();
    view_->Relayout();
    UpdateActions();
}

void MainWindow::RunWindowCommand(int id) {
    if (RunOpenCommand(id) || RunFileCommand(id) || RunAlignCommand(id) || RunAutoAlignCommand(id) || RunSaveCommand(id) ||
        RunResizeCommand(id) || RunFilterCommand(id) || RunBatchCommand(id))
        return;
    switch (id) {
    case kGrid: ShowGridDialog(); break;
    case kIntervalShorter:
    case kIntervalLonger:
        if (controller_.State().arrangement.mode != StereoMode::Alternate || !doc_.IsPair()) break;
        alternationTens_ = AlternationInterval(alternationTens_ + (id == kIntervalLonger ? 1 : -1));
        RegWriteString("nAniint", std::to_string(alternationTens_));
        alternationTimer_.setInterval(alternationTens_ * 10);
        break;
    case kAutoScrollX:
    case kAutoScrollY: view_->StartAutoScroll(id == kAutoScrollX); break;
    case kAbout: ShowAbout(); break;
    case kPreferences: ShowPreferences(); break;
    case 2173: ShowPreferences(3); break;
    case 2076: ShowPreferences(4); break;
    case kHelp: {
        const QString help = QCoreApplication::applicationDirPath() + "/orvelle.htm";
        if (!QFile::exists(help) || !QDesktopServices::openUrl(QUrl::fromLocalFile(help)))
            QMessageBox::information(this, help, Text(2523));
        break;
    }
    default: break;
    }
}

void MainWindow::UpdateActions() {
    for (auto& [id, action] : actions_) {
        const bool editing = IsImageEdit(id) || id == 2031 || id == 2032;
        action->setEnabled((controller_.Enabled(id) || (WindowHandles(id) && doc_.left.image) || WindowEnabled(id) ||
                            AlignEnabled(id) || AutoAlignEnabled(id) || SaveEnabled(id) || BatchEnabled(id)) &&
                           !(loading_ && editing));
        if (action->isCheckable()) action->setChecked(controller_.Checked(id) || WindowChecked(id));
    }
}

void MainWindow::SyncNavigator() {
    const bool shown = controller_.State().navigatorShown && doc_.left.image;
    if (shown && !navigator_->isVisible()) {
        navigator_->Rebuild();
        navigator_->move(mapToGlobal(QPoint(width() - navigator_->width() - 40, 80)));
        navigator_->show();
        activateWindow();
    } else if (!shown && navigator_->isVisible()) {
        navigator_->hide();
    }
}

StereoMode MainWindow::ShownMode() const {
    return doc_.IsPair() ? controller_.State().arrangement.mode : StereoMode::SingleImage;
}

// The document as the view composes it, without copying its images.
ViewPair MainWindow::DocumentPair() const {
    static const HDIB none;  // the right image of a document of one image
    // A pasted picture has no file: its sides are named as pasted.
    const auto title = [](const DocumentSide& side, int pasted) {
        return side.source.path.empty() ? LoadResString(pasted) : FileName(side.source.path);
    };
    return {doc_.left.image, doc_.IsPair() ? doc_.right.image : none, title(doc_.left, 2597), title(doc_.right, 2598),
            doc_.alignment.offsetX, doc_.alignment.offsetY, controller_.State().panorama};
}

QImage MainWindow::Picture() const { return view_->Picture(0).isNull() ? view_->Picture(1) : view_->Picture(0); }

int MainWindow::ClientWidth() const { return view_->viewport()->width(); }
int MainWindow::ClientHeight() const { return view_->viewport()->height(); }
int MainWindow::PaneSize(int pane, bool horizontal) const {
    const PaneRect r = view_->Pane(pane);
    return horizontal ? r.width : r.height;
}

void MainWindow::Recompose(bool fullQuality) {
    const DisplayState& s = controller_.State();
    if (!doc_.left.image) {
        composition_ = ViewComposition();
        ShowComposition();
        return;
    }
    const StereoMode mode = ShownMode();
    context_.anaglyph.greyColours = GreyAnaglyphColours(s.arrangement.greyPair);
    context_.anaglyph.colourKind = ColourAnaglyphKind(s.arrangement.colourKind);
    const ViewPair pair = DocumentPair();
    ViewContext vc;
    vc.resample = s.resample;
    vc.fastScale = !fullQuality;
    vc.listPosition = std::max(walk_.index - 1, 0);
    vc.listLength = walk_.count;
    if (slideShow_) vc.slideIntervalTenths = slideTimer_.interval() / 100;
    // A picture larger than the view is made a part at a time: the part the panes show and a
    // sixteenth of the view around it, made again when scrolling leaves it (a part costs a few
    // milliseconds, a whole 24-megapixel picture ten times more).
    const int W = DibWidth(doc_.left.image), H = DibHeight(doc_.left.image);
    const int64_t zoomedArea = int64_t(W) * s.zoom / 100 * (int64_t(H) * s.zoom / 100);
    const int64_t viewArea = int64_t(std::max(ClientWidth(), 1)) * std::max(ClientHeight(), 1);
    const bool inParts = !s.panorama && ComposesInParts(mode) && zoomedArea > viewArea;
    // Among the arrangements composed from the two scaled images, a change at the same zoom only
    // composes again: no image is scaled.
    const bool sameScale = composedZoom_ == s.zoom && composedFast_ == vc.fastScale && !s.panorama &&
                           ComposedFromScaled(composedMode_) && ComposedFromScaled(mode) &&
                           composition_.displayLeft && composition_.displayRight;
    composing_ = true;
    if (inParts) {
        composition_ = ComposeViewPart(pair, s.zoom, mode, vc, context_, s.scrollX - ClientWidth() / 16,
                                       s.scrollY - ClientHeight() / 16, ClientWidth() * 9 / 8, ClientHeight() * 9 / 8);
    } else if (sameScale && composedVersion_ == controller_.ImagesVersion()) {
        RecomposeView(pair, s.zoom, mode, vc, composition_, context_);
    } else {
        composition_ = ComposeView(pair, s.zoom, mode, vc, context_);
    }
    composedZoom_ = s.zoom;
    composedMode_ = mode;
    composedFast_ = vc.fastScale;
    composedVersion_ = controller_.ImagesVersion();
    alternationRight_ = false;
    ShowComposition();
    composing_ = false;
}

void MainWindow::ShowComposition() {
    const ViewComposition& v = composition_;
    const StereoMode mode = ShownMode();
    std::array<QImage, 3> pictures;
    if (mode == StereoMode::AdjustmentView || !ShowsTwoPanes(mode)) pictures[0] = ToQImage(v.displayImage);
    if (mode == StereoMode::AdjustmentView || ShowsTwoPanes(mode)) {
        pictures[1] = ToQImage(v.displayLeft);
        pictures[2] = ToQImage(v.displayRight);
    }
    if (v.wholeWidth > 0)
        view_->SetPictures(std::move(pictures), mode,
                           {QPoint(v.partX, v.partY), QPoint(v.partX, v.partY), QPoint(v.partRightX, v.partRightY)},
                           QSize(v.wholeWidth, v.wholeHeight));
    else
        view_->SetPictures(std::move(pictures), mode);
    setWindowTitle(v.title.empty() ? Text(2501) : QString::fromStdString(v.title));
    for (int i = 0; i < 3; ++i) status_[i]->setText(QString::fromStdString(v.status[i]));
    if (navigator_ && navigator_->isVisible()) navigator_->Rebuild();
}

// The alternating arrangement shows the left and the right cut in turn, composed from the scaled images.
void MainWindow::AlternationTick() {
    const DisplayState& s = controller_.State();
    if (s.arrangement.mode != StereoMode::Alternate || !doc_.IsPair()) return alternationTimer_.stop();
    alternationRight_ = !alternationRight_;
    const ViewPair pair = DocumentPair();
    ViewContext vc;
    vc.resample = s.resample;
    vc.fastScale = composedFast_;
    RecomposeView(pair, s.zoom, alternationRight_ ? StereoMode::RightOnly : StereoMode::Alternate, vc, composition_, context_);
    std::array<QImage, 3> pictures;
    pictures[0] = ToQImage(composition_.displayImage);
    view_->SetPictures(std::move(pictures), StereoMode::Alternate);
}

void MainWindow::ArmSettleTimer(int milliseconds) { settleTimer_.start(milliseconds); }
void MainWindow::StopSettleTimer() { settleTimer_.stop(); }
void MainWindow::StoreSetting(const std::string& name, const std::string& value) { RegWriteString(name, value); }

void MainWindow::ShowFullScreen(bool fullScreen) {
    menuBar()->setVisible(!fullScreen);
    if (toolbar_) toolbar_->setVisible(!fullScreen);
    statusBar()->setVisible(!fullScreen);
    if (!fullScreen) {
        showNormal();
    } else {
        // The screen the window is on; another one when asked; for the dual full screen the pair
        // spans the first two screens (the reference image on the first).
        const QList<QScreen*> screens = QGuiApplication::screens();
        const DisplayState& s = controller_.State();
        QScreen* current = screen();
        QRect area = current->geometry();
        if (s.otherScreen && screens.size() > 1) {
            area = screens[(screens.indexOf(current) + 1) % screens.size()]->geometry();
        } else if (s.dualReference && screens.size() > 1) {
            area = screens[0]->geometry().united(screens[1]->geometry());
        }
        showFullScreen();
        // Also without a window manager, which would otherwise leave the window as it was.
        setGeometry(area);
    }
    view_->Relayout();
}

ViewHost::Answer MainWindow::Ask(const std::string& text, const std::string& caption, bool withCancel) {
    if (answerForTests) return answerForTests(text);
    QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No;
    if (withCancel) buttons |= QMessageBox::Cancel;
    const auto answer = QMessageBox::warning(this, QString::fromStdString(caption), QString::fromStdString(text), buttons);
    return answer == QMessageBox::Yes ? Answer::Yes : answer == QMessageBox::No ? Answer::No : Answer::Cancel;
}

void MainWindow::CloseWindow() { close(); }

void MainWindow::PresentationChanged() { BuildPresentation(); }

void MainWindow::closeEvent(QCloseEvent* event) {
    if (!controller_.MayClose()) {
        event->ignore();
        return;
    }
    if (loader_) loader_->wait();
    DropReadAhead();
    slideTimer_.stop();
    alternationTimer_.stop();
    settleTimer_.stop();
    navigator_->hide();
    if (!tempFolder_.empty()) RemoveTempFolder(tempFolder_);
    tempFolder_.clear();
    if (controller_.ClearingSettings()) {
        // Nothing is written after this: the store is gone with everything the program kept.
        if (std::remove(SettingsFilePath().c_str()) == 0 || !QFile::exists(QString::fromStdString(SettingsFilePath())))
            if (!answerForTests) QMessageBox::information(this, Text(2737), Text(2772));
    } else {
        const DisplayState& s = controller_.State();
        RegWriteString("Glid", GridToSetting(view_->Grid()));
        RegWriteString("nAnatype", std::to_string(s.arrangement.greyPair));
        RegWriteString("nAnactype", std::to_string(s.arrangement.colourKind));
        SaveToolbarLayout();
    }
    event->accept();
}

// The context menu: full screen and the cursor, named for what they will do, and with a pair the
// pop-ups of the menu bar.
void MainWindow::contextMenuEvent(QContextMenuEvent* event) {
    if (!doc_.left.image) return;
    const DisplayState& s = controller_.State();
    QMenu menu(this);
    const auto item = [&](int id, int text) {
        QAction* action = menu.addAction(Text(text));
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
            FillMenu(menu.addMenu(Text(titles[i])), (*bar)[i].entries);
        FillMenu(menu.addMenu(Text(2642)), {CommandEntry(2051), CommandEntry(4233), CommandEntry(2054)});
    }
    menu.exec(event->globalPos());
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
    std::vector<std::string> paths;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile()) paths.push_back(url.toLocalFile().toStdString());
    if (!paths.empty()) event->acceptProposedAction();
    OpenDropped(std::move(paths));
}

// One or two local files dropped open as the pair (the one that sorts first is the left one).
void MainWindow::OpenDropped(std::vector<std::string> paths) {
    if (paths.empty()) return;
    if (paths.size() > 2) paths.resize(2);
    if (paths.size() == 2 && LessIgnoreCase(paths[1], paths[0])) std::swap(paths[0], paths[1]);
    if (!controller_.MayClose()) return;  // unsaved changes first
    // One file is read in the format the start-up preferences give for files handed to the program.
    const std::optional<int> type = paths.size() == 1 ? HandedFileType(this) : kOpenTypeAsk;
    if (type) OpenFiles(paths, *type, true);
}

}  // namespace orv
