/*
 * Converts between the program's bottom-up 24-bit DIB images and Qt's QImage, and fetches
 * string-table texts for Qt widgets.
 */
#include "app/ui/qt_conversions.h"

#include "base/strings.h"
#include "image/rgb32.h"

namespace orv {

QImage ToQImage(const HDIB& image) {
    if (!image) return {};
    QImage out(DibWidth(image), DibHeight(image), QImage::Format_RGB32);
    if (out.isNull() || !DibToRgb32(image, out.bits(), out.bytesPerLine())) return {};
    return out;
}

HDIB FromQImage(const QImage& picture) {
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
    HDIB image = DibCreate(rgb.width(), rgb.height(), 24);
    if (!image) return {};
    for (int y = 0; y < rgb.height(); ++y) {
        const uchar* from = rgb.constScanLine(rgb.height() - 1 - y);  // the image's rows go bottom up
        uint8_t* to = DibRow(image, y);
        for (int x = 0; x < rgb.width(); ++x) {
            // Red and blue swap places: an RGB888 row holds R,G,B per pixel and the DIB row is
            // written B,G,R.
            to[3 * x] = from[3 * x + 2];
            to[3 * x + 1] = from[3 * x + 1];
            to[3 * x + 2] = from[3 * x];
        }
    }
    return image;
}

// A text such as "Ouvrir\tCtrl+O" comes back as "Ouvrir"; a text with no tab comes back whole.
QString Text(int id) { return QString::fromStdString(LoadResString(id)).section('\t', 0, 0); }

}  // namespace orv
