// A window to drag files from, for the walkthrough on a virtual display where no file manager runs:
// a press on it starts dragging the files named on its command line, in the order given.
#include <QApplication>
#include <QDrag>
#include <QLabel>
#include <QMimeData>
#include <QUrl>

namespace {

class DragSource : public QLabel {
public:
    QList<QUrl> urls;

protected:
    void mousePressEvent(QMouseEvent*) override {
        auto* drag = new QDrag(this);
        auto* data = new QMimeData;
        data->setUrls(urls);
        drag->setMimeData(data);
        drag->exec(Qt::CopyAction);
    }
};

}  // namespace

// Usage: drag_source X Y FILE...  (the window's top-left corner on the screen)
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 4) return 2;
    DragSource source;
    for (int i = 3; i < argc; ++i) source.urls.push_back(QUrl::fromLocalFile(QString::fromLocal8Bit(argv[i])));
    source.setText("drag");
    source.setWindowTitle("drag-source");
    source.setGeometry(atoi(argv[1]), atoi(argv[2]), 120, 80);
    source.show();
    return app.exec();
}
