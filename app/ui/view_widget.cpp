#include "app/ui/view_widget.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>

#include "platform/settings_store.h"

namespace orv {

namespace {

constexpr int kNextImage = 2069, kPreviousImage = 2070, kPanorama = 2035, kSwap = 2012;

// The cursors of the hover zones: a bold arrow pointing the way the click steps.
const QCursor& StepCursor(bool next) {
    static const auto make = [](bool forward) {
        QPixmap pixmap(32, 32);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath arrow;
        const double s = forward ? 1 : -1, c = 16;
        arrow.moveTo(c - 10 * s, 12);
        arrow.lineTo(c + 2 * s, 12);
        arrow.lineTo(c + 2 * s, 6);
        arrow.lineTo(c + 12 * s, 16);
        arrow.lineTo(c + 2 * s, 26);
        arrow.lineTo(c + 2 * s, 20);
        arrow.lineTo(c - 10 * s, 20);
        arrow.closeSubpath();
        p.setPen(QPen(Qt::white, 2));
        p.setBrush(Qt::black);
        p.drawPath(arrow);
        return QCursor(pixmap, forward ? 28 : 4, 16);
    };
    static const QCursor previous = make(false), following = make(true);
    return next ? following : previous;
}

}  // namespace

ViewWidget::ViewWidget(DisplayState& state, std::function<void(int)> command, QWidget* parent)
    : QAbstractScrollArea(parent), state_(state), command_(std::move(command)) {
    setFrameShape(QFrame::NoFrame);
    viewport()->setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    autoSpeed_ = ScrollSpeedFromSetting(RegReadString("nScSpeed"));
    connect(&autoTimer_, &QTimer::timeout, this, [this] { AutoScrollTickNow(); });
}

void ViewWidget::SetPictures(std::array<QImage, 3> pictures, StereoMode mode, std::array<QPoint, 3> parts, QSize whole) {
    pictures_ = std::move(pictures);
    mode_ = mode;
    parts_ = parts;
    whole_ = whole;
    Relayout();
}

// The part must cover what each pane shows; scrolling past it asks for a new one.
void ViewWidget::CheckPart() {
    if (!ShowsPart() || !partNeeded) return;
    for (int i = 0; i < 3; ++i) {
        const PaneRect& pane = panes_[i];
        if (!pane.Shown() || pictures_[i].isNull()) continue;
        const Extent whole = SlotSize(i);
        const int sx = PaneSource(whole.width, pane.width, state_.scrollX, i == 2 && MirroredScrollX(mode_));
        const int sy = PaneSource(whole.height, pane.height, state_.scrollY, i == 2 && MirroredScrollY(mode_));
        const QRect shown = QRect(std::max(sx, 0), std::max(sy, 0), std::min(pane.width, whole.width), std::min(pane.height, whole.height));
        if (!QRect(parts_[i], pictures_[i].size()).contains(shown)) {
            partNeeded();
            return;
        }
    }
}

void ViewWidget::SetGrid(const GridSettings& grid) {
    grid_ = grid;
    viewport()->update();
}

void ViewWidget::SetBackground(const QColor& colour) {
    background_ = colour;
    viewport()->update();
}

Extent ViewWidget::SlotSize(int slot) const {
    if (ShowsPart() && !pictures_[slot].isNull()) return {whole_.width(), whole_.height()};
    return {pictures_[slot].width(), pictures_[slot].height()};
}

int ViewWidget::ReferencePane() const { return ShowsTwoPanes(mode_) || mode_ == StereoMode::AdjustmentView ? 1 : 0; }

int ViewWidget::ScrollStateNow() const {
    const int r = ReferencePane();
    return ScrollState(SlotSize(r), {panes_[r].width, panes_[r].height});
}

void ViewWidget::Relayout() {
    const Qt::ScrollBarPolicy policy = state_.fullScreen ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded;
    setHorizontalScrollBarPolicy(policy);
    setVerticalScrollBarPolicy(policy);
    // Twice: showing a scroll bar makes the view smaller, which may call for the other one.
    for (int pass = 0; pass < 2; ++pass) {
        panes_ = LayoutPanes(mode_, state_.spacing, viewport()->width(), viewport()->height(), state_.margin,
                             {SlotSize(0), SlotSize(1), SlotSize(2)});
        UpdateScrollBars();
    }
    viewport()->update();
    if (scrolled) scrolled();
    CheckPart();
}

void ViewWidget::UpdateScrollBars() {
    const int r = ReferencePane();
    const Extent image = SlotSize(r);
    const PaneRect& pane = panes_[r];
    const int maxX = ScrollMax(image.width, pane.width), maxY = ScrollMax(image.height, pane.height);
    if (!state_.panorama) {
        state_.scrollX = std::clamp(state_.scrollX, 0, maxX);
        state_.scrollY = std::clamp(state_.scrollY, 0, maxY);
    }
    settingBars_ = true;
    horizontalScrollBar()->setRange(0, maxX);
    horizontalScrollBar()->setPageStep(std::max(1, pane.width));
    horizontalScrollBar()->setSingleStep(std::max(1, pane.width / 20));
    horizontalScrollBar()->setValue(std::min(state_.scrollX, maxX));
    verticalScrollBar()->setRange(0, maxY);
    verticalScrollBar()->setPageStep(std::max(1, pane.height));
    verticalScrollBar()->setSingleStep(std::max(1, pane.height / 20));
    verticalScrollBar()->setValue(std::min(state_.scrollY, maxY));
    settingBars_ = false;
}

void ViewWidget::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    Relayout();
    if (resized) resized();
}

void ViewWidget::moveEvent(QMoveEvent* event) {
    QAbstractScrollArea::moveEvent(event);
    // The interlaced pictures depend on where the view lies on the screen.
    if (int(mode_) >= 10 && mode_ != StereoMode::HalfWidthSideBySide) viewport()->update();
}

void ViewWidget::scrollContentsBy(int, int) {
    if (settingBars_) return;
    state_.scrollX = horizontalScrollBar()->value();
    state_.scrollY = verticalScrollBar()->value();
    viewport()->update();
    if (scrolled) scrolled();
    CheckPart();
}

void ViewWidget::ScrollTo(int x, int y) {
    const int r = ReferencePane();
    const Extent image = SlotSize(r);
    if (state_.panorama) {
        // Round and round: the picture continues with its other edge.
        const auto wrap = [](int v, int size) { return size > 0 ? ((v % size) + size) % size : 0; };
        state_.scrollX = wrap(x, image.width);
        state_.scrollY = wrap(y, image.height);
    } else {
        state_.scrollX = std::clamp(x, 0, ScrollMax(image.width, panes_[r].width));
        state_.scrollY = std::clamp(y, 0, ScrollMax(image.height, panes_[r].height));
    }
    UpdateScrollBars();
    viewport()->update();
    if (scrolled) scrolled();
    CheckPart();
}

void ViewWidget::paintEvent(QPaintEvent*) {
    QPainter p(viewport());
    p.fillRect(viewport()->rect(), background_);
    for (int i = 0; i < 3; ++i) {
        const PaneRect& pane = panes_[i];
        const QImage& image = pictures_[i];
        if (!pane.Shown() || image.isNull()) continue;
        const Extent whole = SlotSize(i);
        const bool mirrorX = i == 2 && MirroredScrollX(mode_), mirrorY = i == 2 && MirroredScrollY(mode_);
        const bool wrap = state_.panorama && !ShowsPart();
        int sx = wrap && whole.width > pane.width ? state_.scrollX % whole.width
                                                  : PaneSource(whole.width, pane.width, state_.scrollX, mirrorX);
        int sy = wrap && whole.height > pane.height ? state_.scrollY % whole.height
                                                    : PaneSource(whole.height, pane.height, state_.scrollY, mirrorY);
        if (i == 0) {
            const QPoint screen = viewport()->mapToGlobal(QPoint(pane.x, pane.y));
            InterlacePhase(mode_, screen.x(), screen.y(), whole.height, sx, sy);
        }
        if (ShowsPart()) sx -= parts_[i].x(), sy -= parts_[i].y();
        const QRect clip(pane.x, pane.y, pane.width, pane.height);
        p.setClipRect(clip);
        // Only the part inside the pane is copied; a panorama shows the picture's start after its end.
        for (int dy = 0; dy <= (wrap ? 1 : 0); ++dy)
            for (int dx = 0; dx <= (wrap ? 1 : 0); ++dx) {
                const QPoint at(pane.x - sx + dx * image.width(), pane.y - sy + dy * image.height());
                if ((dx || dy) && !clip.intersects(QRect(at, image.size()))) continue;
                p.drawImage(at, image);
            }
        if (grid_.on) {
            p.setCompositionMode(QPainter::RasterOp_NotDestination);
            for (int x : GridLines(grid_.columns, pane.width)) p.drawLine(pane.x + x, pane.y, pane.x + x, pane.y + pane.height - 1);
            for (int y : GridLines(grid_.rows, pane.height)) p.drawLine(pane.x, pane.y + y, pane.x + pane.width - 1, pane.y + y);
            p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        }
        p.setClipping(false);
    }
}

int ViewWidget::PaneAt(const QPoint& at) const {
    for (int i = 0; i < 3; ++i) {
        const PaneRect& r = panes_[i];
        if (r.Shown() && !pictures_[i].isNull() && QRect(r.x, r.y, r.width, r.height).contains(at)) return i;
    }
    return -1;
}

int ViewWidget::ZoneAt(const QPoint& at) const {
    const int i = PaneAt(at);
    if (i < 0 || !stepZones_ || (QApplication::keyboardModifiers() & Qt::ShiftModifier)) return 0;
    const PaneRect& r = panes_[i];
    return HoverZone(at.x() - r.x, at.y() - r.y, r.width, r.height, ScrollStateNow());
}

void ViewWidget::UpdateCursor(const QPoint& at) {
    if (PaneAt(at) < 0) {
        viewport()->setCursor(Qt::ArrowCursor);
    } else if (state_.cursorHidden) {
        viewport()->setCursor(Qt::BlankCursor);
    } else if (const int zone = ZoneAt(at)) {
        viewport()->setCursor(StepCursor(zone == 2));
    } else if (dragging_) {
        viewport()->setCursor(Qt::ClosedHandCursor);
    } else {
        viewport()->setCursor(ScrollStateNow() ? Qt::OpenHandCursor : Qt::ArrowCursor);
    }
}

void ViewWidget::mousePressEvent(QMouseEvent* event) {
    if (AutoScrolling()) return StopAutoScroll();
    if (event->button() != Qt::LeftButton) return QAbstractScrollArea::mousePressEvent(event);
    const QPoint at = event->position().toPoint();
    if (PaneAt(at) < 0) return;
    if (const int zone = ZoneAt(at)) {
        command_(zone == 1 ? kPreviousImage : kNextImage);
    } else if (ScrollStateNow()) {
        dragging_ = true;
        lastDrag_ = at;
        UpdateCursor(at);
    }
}

void ViewWidget::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    if (dragging_) {
        const QPoint delta = lastDrag_ - at;
        lastDrag_ = at;
        ScrollTo(state_.scrollX + delta.x(), state_.scrollY + delta.y());
    }
    UpdateCursor(at);
}

void ViewWidget::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && dragging_) {
        dragging_ = false;
        UpdateCursor(event->position().toPoint());
    }
}

void ViewWidget::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && PaneAt(event->position().toPoint()) >= 0) command_(kNextImage);
}

void ViewWidget::wheelEvent(QWheelEvent* event) {
    if (wheel && event->angleDelta().y() != 0) wheel(event->angleDelta().y());
    event->accept();
}

void ViewWidget::StartAutoScroll(bool horizontal) {
    const int state = ScrollStateNow();
    if (!(horizontal ? state & 1 : state & 2)) return;
    autoHorizontal_ = horizontal;
    autoDirection_ = 1;
    autoSpeed_ = ScrollSpeedFromSetting(RegReadString("nScSpeed"));
    // Keys steer the motion while it runs, before the window's shortcuts see them.
    qApp->installEventFilter(this);
    autoTimer_.start(autoSpeed_.delay * autoSpeed_.delay);
}

void ViewWidget::StopAutoScroll() {
    autoTimer_.stop();
    qApp->removeEventFilter(this);
    RegWriteString("nScSpeed", ScrollSpeedToSetting(autoSpeed_));
}

void ViewWidget::AutoScrollTickNow() {
    const int r = ReferencePane();
    const Extent image = SlotSize(r);
    int x = state_.scrollX, y = state_.scrollY;
    int& position = autoHorizontal_ ? x : y;
    const int max = state_.panorama ? (autoHorizontal_ ? image.width : image.height)
                                    : autoHorizontal_ ? ScrollMax(image.width, panes_[r].width)
                                                      : ScrollMax(image.height, panes_[r].height);
    AutoScrollTick(position, autoDirection_, autoSpeed_.step, max, state_.panorama);
    ScrollTo(x, y);
}

bool ViewWidget::eventFilter(QObject* watched, QEvent* event) {
    if (!AutoScrolling()) return QAbstractScrollArea::eventFilter(watched, event);
    if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (event->type() == QEvent::ShortcutOverride) {
            event->accept();  // the key comes to us as a key press, not as a window shortcut
            return true;
        }
        if (key->isAutoRepeat() && key->key() != Qt::Key_Up && key->key() != Qt::Key_Down) return true;
        switch (key->key()) {
        case Qt::Key_P: command_(kPanorama); break;
        case Qt::Key_X: command_(kSwap); break;
        case Qt::Key_Left: autoDirection_ = -1; break;
        case Qt::Key_Right: autoDirection_ = 1; break;
        case Qt::Key_Up: autoSpeed_ = SpeedUp(autoSpeed_); break;
        case Qt::Key_Down: autoSpeed_ = SpeedDown(autoSpeed_); break;
        case Qt::Key_Shift: case Qt::Key_Control: case Qt::Key_Alt: case Qt::Key_Meta: return true;
        default: StopAutoScroll(); return true;
        }
        if (AutoScrolling()) autoTimer_.setInterval(autoSpeed_.delay * autoSpeed_.delay);
        return true;
    }
    if (event->type() == QEvent::MouseButtonPress) {
        StopAutoScroll();
        return true;
    }
    return QAbstractScrollArea::eventFilter(watched, event);
}

}  // namespace orv
