// The navigator: a small tool window with a thumbnail of the picture and a frame around the part the
// view shows; dragging in it scrolls the view.
#pragma once

#include <QImage>
#include <QWidget>
#include <functional>

namespace orv {

class ViewWidget;

class Navigator : public QWidget {
public:
    Navigator(ViewWidget& view, QWidget* parent);
    // A new thumbnail of the view's picture (the left one, or the composed one when there is none).
    void Rebuild();
    // Called when the user closes the window.
    std::function<void()> closed;
    // The picture to make the thumbnail of, when the view shows only a part of it.
    std::function<QImage()> wholePicture;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    int Slot() const;

    ViewWidget& view_;
    QImage thumbnail_;
    QPoint last_;
};

}  // namespace orv
