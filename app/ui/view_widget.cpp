/*
 * Shows the three slot pictures in panes laid out for the stereo mode inside a scroll area, with
 * the scroll position kept in the shared DisplayState, which the scroll bars, dragging, ScrollTo
 * and the automatic scroll timer all write. Relayout and ScrollTo set the panes or the position,
 * push them to the scroll bars under settingBars_ so that scrollContentsBy ignores the echo,
 * repaint, call scrolled and then run CheckPart, which calls partNeeded when a part picture no
 * longer covers a pane. The mouse drives a small tool state machine (drawing, placing or moving a
 * rectangle, a fixed frame, point picking) in picture pixels through Origin and the zoom. Without
 * a tool, the mouse drags the picture or steps through images by hover zones. Automatic scrolling
 * advances the position on each timer tick, and while it runs it filters the application's keys
 * and clicks to steer or stop it.
 */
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

// Command numbers handed to command_: the two steps come from the hover zones and the double
// click, and the other two come from the P and X keys during automatic scrolling.
constexpr int kNextImage = 2069, kPreviousImage = 2070, kPanorama = 2035, kSwap = 2012;

// The cursors of the hover zones: a bold arrow pointing the way the click steps.
const QCursor& StepCursor(bool next) {
    // Both cursors are built once, on the first call, and kept in the function's statics.
    static const auto make = [](bool forward) {
        QPixmap pixmap(32, 32);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath arrow;
        // s mirrors the arrow about the centre column c = 16: with s = 1 the tip lies at x = 28,
        // and with s = -1 at x = 4.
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
        // The hot spot is the arrow's tip (x 28 forward, 4 backward, y 16).
        return QCursor(pixmap, forward ? 28 : 4, 16);
    };
    static const QCursor previous = make(false), following = make(true);
    return next ? following : previous;
}

}  // namespace

// state is held by reference, so the caller's DisplayState must outlive the widget, which reads
// and writes its scroll position, zoom and flags.
ViewWidget::ViewWidget(DisplayState& state, std::function<void(int)> command, QWidget* parent)
    : QAbstractScrollArea(parent), state_(state), command_(std::move(command)) {
    setFrameShape(QFrame::NoFrame);
    // Mouse tracking lets mouseMoveEvent update the zone and tool cursors without a button held.
    viewport()->setMouseTracking(true);
    // Opaque painting holds because paintEvent fills the whole viewport with the background before
    // drawing anything else.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    // The speed is read again in StartAutoScroll and written back in StopAutoScroll, so changes
    // made with the arrow keys persist.
    autoSpeed_ = ScrollSpeedFromSetting(RegReadString("nScSpeed"));
    connect(&autoTimer_, &QTimer::timeout, this, [this] { AutoScrollTickNow(); });
}

// Passing the default whole, an invalid QSize, means the pictures are full pictures rather than
// parts. Relayout then recomputes the panes and the range, which may clamp the position and call
// partNeeded.
void ViewWidget::SetPictures(std::array<QImage, 3> pictures, StereoMode mode, std::array<QPoint, 3> parts, QSize whole) {
    pictures_ = std::move(pictures);
    mode_ = mode;
    parts_ = parts;
    whole_ = whole;
    Relayout();
}

// The part must cover what each pane shows; scrolling past it asks for a new one.
void ViewWidget::CheckPart() {
    // Does nothing when the pictures are not parts or when nobody listens.
    if (!ShowsPart() || !partNeeded) return;
    for (int i = 0; i < 3; ++i) {
        const PaneRect& pane = panes_[i];
        if (!pane.Shown() || pictures_[i].isNull()) continue;
        const Extent whole = SlotSize(i);
        // sx and sy are the source pixel of the whole picture at the pane's top-left, with slot 2
        // taking the mirror flags of the mode.
        const int sx = PaneSource(whole.width, pane.width, state_.scrollX, i == 2 && MirroredScrollX(mode_));
        const int sy = PaneSource(whole.height, pane.height, state_.scrollY, i == 2 && MirroredScrollY(mode_));
        // The needed area starts at 0 or more and spans at most the whole: an 800-wide pane on a
        // 600-wide whole needs only 600 columns.
        const QRect shown = QRect(std::max(sx, 0), std::max(sy, 0), std::min(pane.width, whole.width), std::min(pane.height, whole.height));
        // The first uncovered pane triggers a single partNeeded call and ends the loop.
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
    // While parts are shown, each slot with a picture reports the whole's size, so the layout and
    // the scroll range follow the whole rather than the part.
    if (ShowsPart() && !pictures_[slot].isNull()) return {whole_.width(), whole_.height()};
    return {pictures_[slot].width(), pictures_[slot].height()};
}

// Pane 1 is the reference in two-pane modes and in the adjustment view, and pane 0 otherwise. Its
// size sets the scroll bars and the limits.
int ViewWidget::ReferencePane() const { return ShowsTwoPanes(mode_) || mode_ == StereoMode::AdjustmentView ? 1 : 0; }

// Non-zero means the picture can be dragged. StartAutoScroll tests bit 1 for horizontal and bit 2
// for vertical scrolling.
int ViewWidget::ScrollStateNow() const {
    const int r = ReferencePane();
    return ScrollState(SlotSize(r), {panes_[r].width, panes_[r].height});
}

void ViewWidget::Relayout() {
    // In full screen the bars are never shown; otherwise they appear only when needed.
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
    // scrolled is called even if the position did not change, since clamping to the new size may
    // have moved it.
    if (scrolled) scrolled();
    // CheckPart runs last, once the panes and the clamped position are final.
    CheckPart();
}

void ViewWidget::UpdateScrollBars() {
    const int r = ReferencePane();
    const Extent image = SlotSize(r);
    const PaneRect& pane = panes_[r];
    // The limits come from the reference pane only; every pane shares the one scroll position.
    const int maxX = ScrollMax(image.width, pane.width), maxY = ScrollMax(image.height, pane.height);
    // A panorama position is left unclamped because ScrollTo wraps it; the bars still show it
    // capped at the range.
    if (!state_.panorama) {
        state_.scrollX = std::clamp(state_.scrollX, 0, maxX);
        state_.scrollY = std::clamp(state_.scrollY, 0, maxY);
    }
    // settingBars_ makes scrollContentsBy ignore the value changes these calls cause, so those
    // changes neither overwrite state_ with a capped value nor call scrolled and CheckPart a
    // second time.
    settingBars_ = true;
    horizontalScrollBar()->setRange(0, maxX);
    // The page step is one pane and the single step a twentieth of it, so a 600-pixel pane steps
    // 30 pixels. max(1, …) keeps both steps positive for empty panes.
    horizontalScrollBar()->setPageStep(std::max(1, pane.width));
    horizontalScrollBar()->setSingleStep(std::max(1, pane.width / 20));
    horizontalScrollBar()->setValue(std::min(state_.scrollX, maxX));
    verticalScrollBar()->setRange(0, maxY);
    verticalScrollBar()->setPageStep(std::max(1, pane.height));
    verticalScrollBar()->setSingleStep(std::max(1, pane.height / 20));
    verticalScrollBar()->setValue(std::min(state_.scrollY, maxY));
    settingBars_ = false;
}

// Relayout runs before resized, so the listener already sees the new panes.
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
    // A change the user makes on a bar is copied into the shared state without clamping or
    // wrapping, since the bar's value already lies within its range.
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
        // Outside a panorama the position is held between 0 and the reference pane's scroll
        // maximum.
        state_.scrollX = std::clamp(x, 0, ScrollMax(image.width, panes_[r].width));
        state_.scrollY = std::clamp(y, 0, ScrollMax(image.height, panes_[r].height));
    }
    // The bars follow the new position, and their own change is ignored through settingBars_.
    UpdateScrollBars();
    viewport()->update();
    if (scrolled) scrolled();
    CheckPart();
}

QPoint ViewWidget::Origin(int i) const {
    const PaneRect& pane = panes_[i];
    const Extent whole = SlotSize(i);
    const bool mirrorX = i == 2 && MirroredScrollX(mode_), mirrorY = i == 2 && MirroredScrollY(mode_);
    // This uses the same PaneSource offsets as CheckPart and paintEvent's non-wrapping case, so
    // marks and rectangles line up with the drawn picture.
    return {pane.x - PaneSource(whole.width, pane.width, state_.scrollX, mirrorX),
            pane.y - PaneSource(whole.height, pane.height, state_.scrollY, mirrorY)};
}

QPoint ViewWidget::ImagePixelAt(int pane, const QPoint& at) const {
    const QPoint origin = Origin(pane);
    const int zoom = std::max(state_.zoom, 1);
    // The result is clamped to 0..toolWidth_ and 0..toolHeight_ with the far edge included, so a
    // rectangle can reach the picture's last column and row.
    return {std::clamp(PaneToImage(at.x() - origin.x(), 0, zoom), 0, toolWidth_),
            std::clamp(PaneToImage(at.y() - origin.y(), 0, zoom), 0, toolHeight_)};
}

QRect ViewWidget::OnView(int pane, const CropRect& r) const {
    const QPoint origin = Origin(pane);
    // z scales a picture coordinate by the zoom in percent through 64 bits to avoid int overflow:
    // 1500 at zoom 200 gives 3000.
    const auto z = [&](int v) { return int(int64_t(v) * state_.zoom / 100); };
    // x1 and y1 are exclusive, hence the -1 for QRect's inclusive bottom-right corner; a one-pixel
    // rectangle at zoom 100 maps to a single view pixel.
    return QRect(QPoint(origin.x() + z(r.x0), origin.y() + z(r.y0)), QPoint(origin.x() + z(r.x1) - 1, origin.y() + z(r.y1) - 1));
}

void ViewWidget::StartCrop(int width, int height, int aspectX, int aspectY, bool moveAfter) {
    // Each Start call first cancels the running tool, clearing any shown rectangle and any marks.
    CancelTool();
    tool_ = Tool::Drawing;
    toolWidth_ = width;
    toolHeight_ = height;
    // A zero aspect leaves the rectangle free, because mouseMoveEvent applies KeepAspect only when
    // both values are positive.
    aspectX_ = aspectX;
    aspectY_ = aspectY;
    // On release, moveAfter_ decides whether the rectangle becomes Placed or is handed over at
    // once.
    moveAfter_ = moveAfter;
    viewport()->setCursor(Qt::CrossCursor);
}

void ViewWidget::StartFrame(int width, int height, int frameWidth, int frameHeight) {
    CancelTool();
    tool_ = Tool::Frame;
    toolWidth_ = width;
    toolHeight_ = height;
    // The frame starts at the picture's centre and is shown at once, so cropChanged fires before
    // any mouse move.
    rect_ = FrameAt(width / 2, height / 2, frameWidth, frameHeight, width, height);
    ShowRect(rect_);
    viewport()->setCursor(Qt::SizeAllCursor);
}

void ViewWidget::StartPointPicking(int width, int height) {
    CancelTool();
    tool_ = Tool::Points;
    toolWidth_ = width;
    toolHeight_ = height;
    viewport()->setCursor(Qt::CrossCursor);
}

void ViewWidget::CancelTool() {
    // Returns early when nothing is active, so repeated calls neither reset the cursor nor
    // repaint.
    if (tool_ == Tool::None && !rectShown_ && marks_.empty()) return;
    tool_ = Tool::None;
    rectShown_ = false;
    marks_.clear();
    viewport()->unsetCursor();
    viewport()->update();
}

void ViewWidget::SetMarks(std::vector<std::pair<int, QPoint>> marks) {
    marks_ = std::move(marks);
    viewport()->update();
}

void ViewWidget::ShowRect(const CropRect& r) {
    rect_ = r;
    rectShown_ = true;
    viewport()->update();
    // Listeners get the rectangle with ordered corners, while rect_ keeps the anchor-first order
    // of the drag.
    if (cropChanged) cropChanged(Normalised(r));
}

// The rectangle in every pane that shows a picture, drawn inverted so it shows on any picture; the
// points as small crosses.
void ViewWidget::PaintTool(QPainter& p) {
    // NotDestination inverts the pixels under the pen, so what appears does not depend on the
    // pen's colour.
    p.setCompositionMode(QPainter::RasterOp_NotDestination);
    p.setPen(QPen(Qt::white, 1));
    for (int i = 0; i < 3; ++i) {
        if (!panes_[i].Shown() || pictures_[i].isNull()) continue;
        // Clipping to each pane stops a rectangle that runs past a pane from spilling into its
        // neighbour.
        p.setClipRect(QRect(panes_[i].x, panes_[i].y, panes_[i].width, panes_[i].height));
        if (rectShown_) p.drawRect(OnView(i, Normalised(rect_)));
        for (const auto& [pane, point] : marks_) {
            if (pane != i) continue;
            // A mark is mapped as a one-pixel rectangle, so its cross, with 6-pixel arms, sits on
            // that pixel at any zoom.
            const QRect at = OnView(i, {point.x(), point.y(), point.x() + 1, point.y() + 1});
            p.drawLine(at.center() - QPoint(6, 0), at.center() + QPoint(6, 0));
            p.drawLine(at.center() - QPoint(0, 6), at.center() + QPoint(0, 6));
        }
    }
    p.setClipping(false);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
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
        // Wrapping applies only to a full picture in a panorama; a part is placed by its offset
        // instead.
        const bool wrap = state_.panorama && !ShowsPart();
        // In a panorama wider than the pane, the position is taken modulo the width, so scrollX
        // 2100 on a 1000-wide picture starts at column 100.
        int sx = wrap && whole.width > pane.width ? state_.scrollX % whole.width
                                                  : PaneSource(whole.width, pane.width, state_.scrollX, mirrorX);
        int sy = wrap && whole.height > pane.height ? state_.scrollY % whole.height
                                                    : PaneSource(whole.height, pane.height, state_.scrollY, mirrorY);
        // Only pane 0 is passed to InterlacePhase, with its position on the screen, the whole
        // height and its source offsets.
        if (i == 0) {
            const QPoint screen = viewport()->mapToGlobal(QPoint(pane.x, pane.y));
            InterlacePhase(mode_, screen.x(), screen.y(), whole.height, sx, sy);
        }
        // A part starts at parts_[i] within its whole, so the offset becomes relative to the part
        // picture.
        if (ShowsPart()) sx -= parts_[i].x(), sy -= parts_[i].y();
        const QRect clip(pane.x, pane.y, pane.width, pane.height);
        p.setClipRect(clip);
        // Only the part inside the pane is copied; a panorama shows the picture's start after its end.
        for (int dy = 0; dy <= (wrap ? 1 : 0); ++dy)
            for (int dx = 0; dx <= (wrap ? 1 : 0); ++dx) {
                const QPoint at(pane.x - sx + dx * image.width(), pane.y - sy + dy * image.height());
                // Extra copies outside the pane are skipped, but the first copy is always drawn.
                if ((dx || dy) && !clip.intersects(QRect(at, image.size()))) continue;
                p.drawImage(at, image);
            }
        if (grid_.on) {
            // Grid lines invert the pixels under them, at the offsets GridLines gives within the
            // pane.
            p.setCompositionMode(QPainter::RasterOp_NotDestination);
            for (int x : GridLines(grid_.columns, pane.width)) p.drawLine(pane.x + x, pane.y, pane.x + x, pane.y + pane.height - 1);
            for (int y : GridLines(grid_.rows, pane.height)) p.drawLine(pane.x, pane.y + y, pane.x + pane.width - 1, pane.y + y);
            p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        }
        p.setClipping(false);
    }
    // Tool shapes are painted over all panes after every picture is drawn.
    if (rectShown_ || !marks_.empty()) PaintTool(p);
}

// Returns the first shown pane with a picture that contains the point, or -1; panes without
// pictures ignore the mouse.
int ViewWidget::PaneAt(const QPoint& at) const {
    for (int i = 0; i < 3; ++i) {
        const PaneRect& r = panes_[i];
        if (r.Shown() && !pictures_[i].isNull() && QRect(r.x, r.y, r.width, r.height).contains(at)) return i;
    }
    return -1;
}

int ViewWidget::ZoneAt(const QPoint& at) const {
    const int i = PaneAt(at);
    // 0 means no zone: outside the panes, with zones off, or while Shift is held. mousePressEvent
    // reads 1 as back and 2 as forward.
    if (i < 0 || !stepZones_ || (QApplication::keyboardModifiers() & Qt::ShiftModifier)) return 0;
    const PaneRect& r = panes_[i];
    return HoverZone(at.x() - r.x, at.y() - r.y, r.width, r.height, ScrollStateNow());
}

// The order of the checks is their priority: a running tool, then outside any pane, a hidden
// cursor, a step zone, dragging, and last a hand when the picture can scroll.
void ViewWidget::UpdateCursor(const QPoint& at) {
    if (tool_ != Tool::None) {
        const int pane = PaneAt(at);
        const bool overRect = pane >= 0 && rectShown_ && OnView(pane, Normalised(rect_)).contains(at);
        // Frame and Moving always show the move cursor, Placed shows it only over its rectangle,
        // and Drawing and Points show a cross.
        viewport()->setCursor(tool_ == Tool::Frame || (tool_ == Tool::Placed && overRect) || tool_ == Tool::Moving
                                  ? Qt::SizeAllCursor
                                  : Qt::CrossCursor);
    } else if (PaneAt(at) < 0) {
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
    // A press during automatic scrolling stops it and does nothing else.
    if (AutoScrolling()) return StopAutoScroll();
    if (event->button() != Qt::LeftButton) return QAbstractScrollArea::mousePressEvent(event);
    const QPoint at = event->position().toPoint();
    const int pane = PaneAt(at);
    if (pane < 0) return;
    switch (tool_) {
    // With no tool the press falls through to the zones and the dragging below the switch.
    case Tool::None: break;
    case Tool::Drawing:
        anchor_ = ImagePixelAt(pane, at);
        // A new drag starts with an empty rectangle at the pressed pixel, which is already
        // reported through cropChanged.
        ShowRect({anchor_.x(), anchor_.y(), anchor_.x(), anchor_.y()});
        dragging_ = true;
        return;
    case Tool::Placed:
        // A press on the rectangle moves it; elsewhere a new one is drawn.
        if (OnView(pane, Normalised(rect_)).contains(at)) {
            tool_ = Tool::Moving;
            anchor_ = ImagePixelAt(pane, at);
            // The rectangle is normalised before the move, so the moved rectangle keeps ordered
            // corners.
            rect_ = Normalised(rect_);
        } else {
            tool_ = Tool::Drawing;
            anchor_ = ImagePixelAt(pane, at);
            ShowRect({anchor_.x(), anchor_.y(), anchor_.x(), anchor_.y()});
        }
        dragging_ = true;
        return;
    // A press while Moving starts nothing new; Moving is left on release.
    case Tool::Moving: return;
    case Tool::Frame:
        anchor_ = ImagePixelAt(pane, at);
        dragging_ = true;
        return;
    case Tool::Points:
        // Points count only in panes 1 and 2, and the Shift state is passed on with the pixel.
        if ((pane == 1 || pane == 2) && pointClicked)
            pointClicked(pane, ImagePixelAt(pane, at), event->modifiers() & Qt::ShiftModifier);
        return;
    }
    // Zone 1 steps back and zone 2 forward; otherwise a scrollable picture starts a drag from this
    // point.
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
    const int pane = PaneAt(at);
    // With a tool active, moves inside a pane work in picture pixels and never scroll the view.
    if (tool_ != Tool::None && pane >= 0) {
        const QPoint here = ImagePixelAt(pane, at);
        if (tool_ == Tool::Drawing && dragging_) {
            const CropRect drawn{anchor_.x(), anchor_.y(), here.x(), here.y()};
            ShowRect(aspectX_ > 0 && aspectY_ > 0 ? KeepAspect(drawn, aspectX_, aspectY_) : drawn);
        } else if (tool_ == Tool::Frame && !dragging_) {
            ShowRect(FrameAt(here.x(), here.y(), rect_.Width(), rect_.Height(), toolWidth_, toolHeight_));
        } else if ((tool_ == Tool::Moving || tool_ == Tool::Frame) && dragging_) {
            // The shift is the change since the last event, and the anchor then moves to the new
            // pixel, so the steps add up: an anchor of 100 and here at 112 shift the rectangle by
            // 12.
            ShowRect(MovedInside(rect_, here.x() - anchor_.x(), here.y() - anchor_.y(), toolWidth_, toolHeight_));
            anchor_ = here;
        }
        UpdateCursor(at);
        return;
    }
    if (dragging_) {
        // The picture follows the mouse, so moving the mouse 10 pixels right lowers scrollX by 10.
        const QPoint delta = lastDrag_ - at;
        lastDrag_ = at;
        ScrollTo(state_.scrollX + delta.x(), state_.scrollY + delta.y());
    }
    UpdateCursor(at);
}

void ViewWidget::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && dragging_ && tool_ != Tool::None && tool_ != Tool::Points) {
        dragging_ = false;
        const CropRect r = Normalised(rect_);
        if (tool_ == Tool::Drawing && moveAfter_) {
            // A click without a rectangle leaves the tool waiting; a rectangle stays to be moved.
            if (r.Width() < 3 || r.Height() < 3) {
                rectShown_ = false;
                viewport()->update();
                return;
            }
            rect_ = r;
            tool_ = Tool::Placed;
            UpdateCursor(event->position().toPoint());
            return;
        }
        // Without moveAfter_, a rectangle that is too small leaves the tool and its rectangle as
        // they are; a large enough one ends the tool and is handed over.
        if (r.Width() < 3 || r.Height() < 3) return;
        // CancelTool runs before cropDone, so the listener finds the view without a tool.
        CancelTool();
        if (cropDone) cropDone(r);
        return;
    }
    if (event->button() == Qt::LeftButton && dragging_) {
        dragging_ = false;
        UpdateCursor(event->position().toPoint());
    }
}

void ViewWidget::mouseDoubleClickEvent(QMouseEvent* event) {
    // A double click on a picture steps forward; Qt has already delivered the press of its first
    // click to mousePressEvent.
    if (event->button() == Qt::LeftButton && PaneAt(event->position().toPoint()) >= 0) command_(kNextImage);
}

void ViewWidget::wheelEvent(QWheelEvent* event) {
    // Only vertical wheel motion is passed on, in raw angle units. The event is always accepted,
    // so the scroll area does not scroll by itself.
    if (wheel && event->angleDelta().y() != 0) wheel(event->angleDelta().y());
    event->accept();
}

void ViewWidget::StartAutoScroll(bool horizontal) {
    const int state = ScrollStateNow();
    // Scrolling starts only when the picture can scroll that way: bit 1 for horizontal, bit 2 for
    // vertical.
    if (!(horizontal ? state & 1 : state & 2)) return;
    autoHorizontal_ = horizontal;
    autoDirection_ = 1;
    autoSpeed_ = ScrollSpeedFromSetting(RegReadString("nScSpeed"));
    // Keys steer the motion while it runs, before the window's shortcuts see them.
    qApp->installEventFilter(this);
    // The interval is the square of the speed's delay in milliseconds, so a delay of 5 ticks every
    // 25 ms.
    autoTimer_.start(autoSpeed_.delay * autoSpeed_.delay);
}

void ViewWidget::StopAutoScroll() {
    autoTimer_.stop();
    qApp->removeEventFilter(this);
    // The speed, possibly changed with the arrow keys, is saved for the next run.
    RegWriteString("nScSpeed", ScrollSpeedToSetting(autoSpeed_));
}

void ViewWidget::AutoScrollTickNow() {
    const int r = ReferencePane();
    const Extent image = SlotSize(r);
    int x = state_.scrollX, y = state_.scrollY;
    int& position = autoHorizontal_ ? x : y;
    // In a panorama the limit is the whole size, so the position can wrap; otherwise it is the
    // reference pane's scroll maximum.
    const int max = state_.panorama ? (autoHorizontal_ ? image.width : image.height)
                                    : autoHorizontal_ ? ScrollMax(image.width, panes_[r].width)
                                                      : ScrollMax(image.height, panes_[r].height);
    // position refers to x or y, so only the scrolled axis changes before ScrollTo clamps or wraps
    // it and repaints.
    AutoScrollTick(position, autoDirection_, autoSpeed_.step, max, state_.panorama);
    ScrollTo(x, y);
}

bool ViewWidget::eventFilter(QObject* watched, QEvent* event) {
    // Events pass through untouched unless the timer is running.
    if (!AutoScrolling()) return QAbstractScrollArea::eventFilter(watched, event);
    if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (event->type() == QEvent::ShortcutOverride) {
            event->accept();  // the key comes to us as a key press, not as a window shortcut
            return true;
        }
        // Held keys repeat only for the speed changes; other repeats are swallowed.
        if (key->isAutoRepeat() && key->key() != Qt::Key_Up && key->key() != Qt::Key_Down) return true;
        switch (key->key()) {
        case Qt::Key_P: command_(kPanorama); break;
        case Qt::Key_X: command_(kSwap); break;
        case Qt::Key_Left: autoDirection_ = -1; break;
        case Qt::Key_Right: autoDirection_ = 1; break;
        case Qt::Key_Up: autoSpeed_ = SpeedUp(autoSpeed_); break;
        case Qt::Key_Down: autoSpeed_ = SpeedDown(autoSpeed_); break;
        // Modifier keys on their own neither stop nor steer the scrolling.
        case Qt::Key_Shift: case Qt::Key_Control: case Qt::Key_Alt: case Qt::Key_Meta: return true;
        // Any other key stops scrolling and is consumed.
        default: StopAutoScroll(); return true;
        }
        // The interval is updated only if scrolling still runs after the command.
        if (AutoScrolling()) autoTimer_.setInterval(autoSpeed_.delay * autoSpeed_.delay);
        return true;
    }
    // A mouse press anywhere in the application stops scrolling and is swallowed.
    if (event->type() == QEvent::MouseButtonPress) {
        StopAutoScroll();
        return true;
    }
    return QAbstractScrollArea::eventFilter(watched, event);
}

}  // namespace orv
