// The program's small question dialogs end alike: their contents over OK and Cancel, at the size of
// what they hold.
#pragma once

#include <QString>

class QDialog;
class QLayout;

namespace orv {

// Lays `dialog` out as `contents` over OK (named `okText` when given) and Cancel and runs it; true on OK.
bool RunDialog(QDialog& dialog, QLayout* contents, const QString& okText = QString());

}  // namespace orv
