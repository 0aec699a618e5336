// The program's images and numbered texts as Qt takes them.
#pragma once

#include <QImage>
#include <QString>

#include "image/dib.h"

namespace orv {

// A picture the screen (or the clipboard) takes without converting it again; null for an empty image.
QImage ToQImage(const HDIB& image);
// A Qt picture (from the clipboard) as a 24-bit image.
HDIB FromQImage(const QImage& picture);
// A text of the string table, without what follows its tab (a menu text's key).
QString Text(int id);

}  // namespace orv
