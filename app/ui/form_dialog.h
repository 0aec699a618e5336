// The program's small question dialogs end alike: their contents over OK and Cancel, at the size of
// what they hold.
#pragma once

#include <QString>
#include <functional>

class QDialog;
class QLayout;
class QSpinBox;
class QWidget;

namespace orv {

// Lays `dialog` out as `contents` over OK (named `okText` when given) and Cancel and runs it; true on OK.
bool RunDialog(QDialog& dialog, QLayout* contents, const QString& okText = QString());

// The same, or when `forTests` is given, `contents` laid out in the dialog and `forTests` answering
// for the user (true stands for OK).
bool RunDialogOr(QDialog& dialog, QLayout* contents, const std::function<bool(QDialog&)>& forTests);

// A number field of low..high showing `value` (brought into that range).
QSpinBox* NumberBox(int low, int high, int value, QWidget* parent);

}  // namespace orv
