/*
 * Builds the frame shared by the small dialogs. RunDialog stacks the caller's layout over an
 * OK/Cancel box and runs the dialog modally. RunDialogOr hands the laid-out dialog to a test
 * callback in place of the modal run.
 */
#include "app/ui/form_dialog.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QSpinBox>
#include <algorithm>
#include <QVBoxLayout>

namespace orv {

bool RunDialog(QDialog& dialog, QLayout* contents, const QString& okText) {
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    if (!okText.isEmpty()) buttons->button(QDialogButtonBox::Ok)->setText(okText);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addLayout(contents);
    layout->addWidget(buttons);
    // SetFixedSize holds the dialog at its contents' size hint, so the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    return dialog.exec() == QDialog::Accepted;
}

bool RunDialogOr(QDialog& dialog, QLayout* contents, const std::function<bool(QDialog&)>& forTests) {
    if (!forTests) return RunDialog(dialog, contents);
    (new QVBoxLayout(&dialog))->addLayout(contents);
    return forTests(dialog);
}

QSpinBox* NumberBox(int low, int high, int value, QWidget* parent) {
    auto* box = new QSpinBox(parent);
    box->setRange(low, high);
    // A stored value outside the range starts at the nearest bound: NumberBox(1, 10, 50, parent)
    // shows 10.
    box->setValue(std::clamp(value, low, high));
    return box;
}

}  // namespace orv
