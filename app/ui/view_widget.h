// The view: the display images of the last composition in their panes, laid out for the arrangement
// and the spacing, with scroll bars, the panorama's wrap, mirrored scrolling, the interlaced
// arrangements kept in step with the screen's rows, the grid, dragging, the hover zones that step
// through a folder and the automatic scrolling. Commands it starts go back to the window through
// `command`.
#pragma once

#include <QAbstractScrollArea>
#include <QImage>
#include <QTimer>
#include <array>
#include <functional>
#include <vector>

#include "app/crop.h"
#include "app/view_controller.h"
#include "app/view_layout.h"

namespace orv {

class ViewWidget : public QAbstractScrollArea {
public:
    ViewWidget(DisplayState& state, std::function<void(int)> command, QWidget* parent);

    // The pictures of slots 0 (one composed picture), 1 and 2 (the left and the right one), placed
    // for `mode`. A picture may be a part of a larger whole: `parts` then says where each lies in its
    // whole and `whole` is the wholes' size, which the panes and the scroll bars follow.
    void SetPictures(std::array<QImage, 3> pictures, StereoMode mode, std::array<QPoint, 3> parts = {}, QSize whole = {});
    const QImage& Picture(int slot) const { return pictures_[slot]; }
    // The size of a slot's whole picture (the picture itself unless it is a part).
    Extent SlotSize(int slot) const;
    bool ShowsPart() const { return whole_.isValid(); }
    // Called when the part shown no longer covers what the panes show (after scrolling).
    std::function<void()> partNeeded;
    // Lays the panes out again after a change of spacing, margin, panorama or full screen.
    void Relayout();
    void SetGrid(const GridSettings& grid);
    const GridSettings& Grid() const { return grid_; }
    void SetBackground(const QColor& colour);
    void SetStepZones(bool on) { stepZones_ = on; }

    PaneRect Pane(int i) const { return panes_[i]; }
    // The pane the scroll position is measured in, and its picture's slot.
    int ReferencePane() const;
    int ScrollStateNow() const;
    int ScrollX() const { return state_.scrollX; }
    int ScrollY() const { return state_.scrollY; }
    // Moves the scroll position (clamped, or round in a panorama) and repaints.
    void ScrollTo(int x, int y);
    // Called after every change of the scroll position (the navigator follows it).
    std::function<void()> scrolled;
    std::function<void(int)> wheel;
    // Called when the view's client area changed size.
    std::function<void()> resized;

    void StartAutoScroll(bool horizontal);
    bool AutoScrolling() const { return autoTimer_.isActive(); }

    // The mouse tools, on a picture of the aligned pair's `width` x `height` pixels. A rectangle is
    // drawn with the mouse (kept at aspectX:aspectY when they are set); with `moveAfter` it stays to be
    // moved and the next release gives it, else the first release does. A frame of a fixed size
    // follows the mouse until released. Points: each click is handed over as it comes.
    void StartCrop(int width, int height, int aspectX, int aspectY, bool moveAfter);
    void StartFrame(int width, int height, int frameWidth, int frameHeight);
    void StartPointPicking(int width, int height);
    void CancelTool();
    bool ToolActive() const { return tool_ != Tool::None; }
    // The marks of the points clicked so far, by pane (1 left, 2 right).
    void SetMarks(std::vector<std::pair<int, QPoint>> marks);
    std::function<void(const CropRect&)> cropChanged;  // while drawn or moved
    std::function<void(const CropRect&)> cropDone;
    std::function<void(int pane, QPoint point, bool shift)> pointClicked;
    // The picture's pixel (of the aligned pair) under a point of the view, clamped to the picture.
    QPoint ImagePixelAt(int pane, const QPoint& at) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class Tool { None, Drawing, Placed, Moving, Frame, Points };
    int PaneAt(const QPoint& p) const;
    // Where the whole picture of a pane starts on the view (its first pixel may lie outside the pane).
    QPoint Origin(int pane) const;
    QRect OnView(int pane, const CropRect& r) const;
    void ShowRect(const CropRect& r);
    void PaintTool(QPainter& p);
    int ZoneAt(const QPoint& p) const;
    void UpdateCursor(const QPoint& p);
    void UpdateScrollBars();
    void StopAutoScroll();
    void AutoScrollTickNow();
    void CheckPart();

    DisplayState& state_;
    std::function<void(int)> command_;
    std::array<QImage, 3> pictures_;
    std::array<QPoint, 3> parts_{};
    QSize whole_;
    StereoMode mode_ = StereoMode::SideBySide;
    std::array<PaneRect, 3> panes_{};
    GridSettings grid_;
    QColor background_ = Qt::black;
    bool stepZones_ = true;
    bool dragging_ = false;
    bool settingBars_ = false;
    QPoint lastDrag_;
    QTimer autoTimer_;
    bool autoHorizontal_ = true;
    int autoDirection_ = 1;
    ScrollSpeed autoSpeed_;
    Tool tool_ = Tool::None;
    int toolWidth_ = 0, toolHeight_ = 0;
    int aspectX_ = 0, aspectY_ = 0;
    bool moveAfter_ = true;
    QPoint anchor_;
    CropRect rect_;
    bool rectShown_ = false;
    std::vector<std::pair<int, QPoint>> marks_;
};

}  // namespace orv
