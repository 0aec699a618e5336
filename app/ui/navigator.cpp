/*
 * Shows a small tool window with a thumbnail of the view's picture and an inverted frame over the
 * part that the view's reference pane shows; dragging on the thumbnail scrolls the view. Rebuild
 * makes the thumbnail, paintEvent draws it with the frame, and the mouse events turn drags into
 * scrolls.
 */
#include "app/ui/navigator.h"

#include <QCloseEvent>
#include <QMouseEvent>
#include <QPainter>

#include "app/ui/view_widget.h"
#include "app/view_layout.h"

namespace orv {

namespace {
constexpr int kThumbnailSide = 200;  // the thumbnail's larger side, in device-independent pixels
}

Navigator::Navigator(ViewWidget& view, QWidget* parent) : QWidget(parent, Qt::Tool), view_(view) {
    setWindowTitle(QString::fromUtf8("Navigateur"));
    setAttribute(Qt::WA_OpaquePaintEvent);
}

// Slot 1 is used when the view holds a second picture; otherwise slot 0.
int Navigator::Slot() const { return view_.Picture(1).isNull() ? 0 : 1; }

void Navigator::Rebuild() {
    const QImage picture = view_.ShowsPart() && wholePicture ? wholePicture() : view_.Picture(Slot());
    if (picture.isNull()) {
        thumbnail_ = QImage();
    } else {
        thumbnail_ = picture.scaled(kThumbnailSide, kThumbnailSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        // The size is set only for a picture, so a null one keeps the last size and paints black.
        setFixedSize(thumbnail_.size());
    }
    update();
}

void Navigator::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The fill is needed because WA_OpaquePaintEvent stops Qt from clearing the background first.
    p.fillRect(rect(), Qt::black);
    if (thumbnail_.isNull()) return;
    p.drawImage(0, 0, thumbnail_);
    const Extent picture = view_.SlotSize(Slot());
    const PaneRect pane = view_.Pane(view_.ReferencePane());
    const PaneRect frame = NavigatorFrame({thumbnail_.width(), thumbnail_.height()}, picture,
                                          {pane.width, pane.height}, view_.ScrollX(), view_.ScrollY());
    // Drawn inverted, so that it shows on any picture.
    p.setCompositionMode(QPainter::RasterOp_NotDestination);
    // A one-pixel pen draws one pixel past width and height, so 1 is taken off; the max keeps a
    // tiny frame at least 1 pixel.
    p.drawRect(frame.x, frame.y, std::max(1, frame.width - 1), std::max(1, frame.height - 1));
}

// The press sets the start point, so the first move's distance is counted from it.
void Navigator::mousePressEvent(QMouseEvent* event) { last_ = event->position().toPoint(); }

void Navigator::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton) || thumbnail_.isNull()) return;
    const QPoint at = event->position().toPoint();
    const Extent picture = view_.SlotSize(Slot());
    // The thumbnail is dragged like the picture itself: the view scrolls against the mouse.
    const int dx = NavigatorDragToScroll(at.x() - last_.x(), thumbnail_.width(), picture.width);
    const int dy = NavigatorDragToScroll(at.y() - last_.y(), thumbnail_.height(), picture.height);
    last_ = at;
    view_.ScrollTo(view_.ScrollX() + dx, view_.ScrollY() + dy);
}

void Navigator::closeEvent(QCloseEvent* event) {
    // The window is not closed here; the owner is told through closed, if set.
    event->ignore();
    if (closed) closed();
}

}  // namespace orv
