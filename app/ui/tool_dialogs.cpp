// The window's small dialogs: the grid, the alternation interval, the toolbar's customisation and
// "about". Each lays itself out and fits its contents.
#include <QCheckBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QToolBar>
#include <QVBoxLayout>

#include "app/ui/main_window.h"
#include "app/ui/view_widget.h"
#include "app/view_layout.h"
#include "base/strings.h"
#include "platform/settings_store.h"

namespace orv {

namespace {

// Looks up the command's own text, or the resource string when there is no row or its text is
// empty. It keeps only what comes before the first tab and removes every '&'. For example,
// "&Open\tCtrl+O" becomes "Open".
QString Plain(int id) {
    const CommandRow* row = FindCommand(id);
    QString text = QString::fromStdString(row && !row->text.empty() ? row->text : LoadResString(id));
    return text.section('\t', 0, 0).remove('&');
}

}  // namespace

// Modeless: the grid changes on the picture as the values change.
void MainWindow::ShowGridDialog() {
    // The dialog belongs to the window and is deleted when it closes. show() returns at once, so
    // this method ends while the dialog stays open.
    auto* dialog = new QDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QString::fromUtf8("Grille"));
    auto* on = new QCheckBox(QString::fromUtf8("Afficher la grille"), dialog);
    auto* rows = new QSpinBox(dialog);
    auto* columns = new QSpinBox(dialog);
    // The controls are filled before any signal is connected, so setting them up does not call
    // SetGrid. A stored count outside 1..999 is shown clamped, but it reaches the view only after
    // a control changes.
    rows->setRange(1, 999);
    columns->setRange(1, 999);
    const GridSettings grid = view_->Grid();
    on->setChecked(grid.on);
    rows->setValue(grid.rows);
    columns->setValue(grid.columns);
    auto* form = new QFormLayout;
    form->addRow(on);
    form->addRow(QString::fromUtf8("Lignes :"), rows);
    form->addRow(QString::fromUtf8("Colonnes :"), columns);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, dialog);
    auto* layout = new QVBoxLayout(dialog);
    layout->addLayout(form);
    layout->addWidget(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // Each change reads all three controls again, so SetGrid always gets the whole grid, not just
    // the value that moved.
    const auto apply = [this, on, rows, columns] { view_->SetGrid({on->isChecked(), rows->value(), columns->value()}); };
    connect(on, &QCheckBox::toggled, dialog, apply);
    connect(rows, &QSpinBox::valueChanged, dialog, apply);
    connect(columns, &QSpinBox::valueChanged, dialog, apply);
    // OK only closes the dialog. Every change has already been applied, so there is nothing to
    // cancel or roll back.
    connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::close);
    // The window's keys keep acting on the picture while the dialog is in front.
    dialog->addActions(actions());
    dialog->show();
}

// Modeless: every change of the interval is stored and taken at once.
void MainWindow::ShowIntervalDialog() {
    auto* dialog = new QDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(Plain(2230));
    auto* interval = new QSpinBox(dialog);
    interval->setRange(10, 600);
    // The stored value is read again each time the dialog opens. Setting it before the connection
    // below means opening the dialog writes nothing back.
    alternationTens_ = AlternationInterval(RegReadInt("nAniint", 10));
    interval->setValue(alternationTens_);
    auto* form = new QFormLayout;
    form->addRow(QString::fromUtf8("Intervalle (x 10 ms) :"), interval);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, dialog);
    auto* layout = new QVBoxLayout(dialog);
    layout->addLayout(form);
    layout->addWidget(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // The box counts tens of milliseconds, so 25 gives a 250 ms timer. The range 10..600 spans 100
    // ms to 6 s. A running QTimer restarts with the new interval.
    connect(interval, &QSpinBox::valueChanged, dialog, [this](int value) {
        alternationTens_ = AlternationInterval(value);
        RegWriteString("nAniint", std::to_string(alternationTens_));
        alternationTimer_.setInterval(alternationTens_ * 10);
    });
    connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::close);
    dialog->addActions(actions());
    dialog->show();
}

void MainWindow::ShowAbout() {
    // This dialog is modal and lives on the stack. exec() blocks until OK, and the child widgets
    // go away with the dialog.
    QDialog dialog(this);
    dialog.setWindowTitle(Plain(2054));
    auto* icon = new QLabel(&dialog);
    icon->setPixmap(QIcon(":/orvelle.png").pixmap(64, 64));
    auto* text = new QLabel(QString::fromUtf8("<b>Orvelle</b> %1<br>Éditeur et visionneuse de photos stéréoscopiques.")
                                .arg(QCoreApplication::applicationVersion()),
                            &dialog);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &dialog);
    auto* row = new QHBoxLayout;
    row->addWidget(icon);
    row->addWidget(text);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addLayout(row);
    layout->addWidget(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    dialog.exec();
}

// The buttons the toolbar can hold on the left, those it shows on the right: add, remove, move, reset.
void MainWindow::CustomizeToolbar() {
    // SaveToolbarLayout runs before the lists are filled from StoredLayout below.
    const ToolbarDefinition& definition = Toolbar(toolbarKind_);
    SaveToolbarLayout();
    QDialog dialog(this);
    dialog.setWindowTitle(QString::fromUtf8("Personnaliser la barre d'outils"));
    auto* available = new QListWidget(&dialog);
    auto* current = new QListWidget(&dialog);
    // Id 0 stands for a separator. Each item keeps its id under Qt::UserRole so the final layout
    // can be read back from the list. An item gets an icon only when an action exists for its id.
    const auto entry = [this](int id) {
        auto* item = new QListWidgetItem(id ? Plain(id) : QString::fromUtf8("Séparateur"));
        item->setData(Qt::UserRole, id);
        if (QAction* a = Action(id)) item->setIcon(a->icon());
        return item;
    };
    // The left list always starts with one separator. After it come the definition's non-zero
    // buttons that are not already in the layout, in definition order. The right list shows the
    // layout exactly as given, separators included.
    const auto fill = [&](const std::vector<int>& layout) {
        available->clear();
        current->clear();
        available->addItem(entry(0));
        for (const ToolbarButton& b : definition.buttons)
            if (b.id && std::find(layout.begin(), layout.end(), b.id) == layout.end()) available->addItem(entry(b.id));
        for (int id : layout) current->addItem(entry(id));
    };
    fill(StoredLayout(definition));

    auto* add = new QPushButton(QString::fromUtf8("Ajouter ->"), &dialog);
    auto* remove = new QPushButton(QString::fromUtf8("<- Supprimer"), &dialog);
    auto* up = new QPushButton(QString::fromUtf8("Monter"), &dialog);
    auto* down = new QPushButton(QString::fromUtf8("Descendre"), &dialog);
    auto* reset = new QPushButton(QString::fromUtf8("Réinitialiser"), &dialog);
    auto* close = new QPushButton(QString::fromUtf8("Fermer"), &dialog);
    // The item goes after the selected row, or at the end when nothing is selected. With 5 items
    // and row 2 selected, it lands at row 3. A separator stays in the left list, so it can be
    // added any number of times.
    connect(add, &QPushButton::clicked, &dialog, [&] {
        QListWidgetItem* item = available->currentItem();
        if (!item) return;
        const int id = item->data(Qt::UserRole).toInt();
        const int at = current->currentRow() < 0 ? current->count() : current->currentRow() + 1;
        current->insertItem(at, entry(id));
        current->setCurrentRow(at);
        if (id) delete available->takeItem(available->row(item));
    });
    // A removed button goes back to the end of the left list. A removed separator is simply
    // deleted.
    connect(remove, &QPushButton::clicked, &dialog, [&] {
        QListWidgetItem* item = current->currentItem();
        if (!item) return;
        const int id = item->data(Qt::UserRole).toInt();
        if (id) available->addItem(entry(id));
        delete current->takeItem(current->row(item));
    });
    // A move that would leave the list is ignored, so "up" on row 0 does nothing. Otherwise the
    // item is taken out and put back one row away, and it stays selected.
    const auto move = [&](int by) {
        const int row = current->currentRow();
        if (row < 0 || row + by < 0 || row + by >= current->count()) return;
        QListWidgetItem* item = current->takeItem(row);
        current->insertItem(row + by, item);
        current->setCurrentRow(row + by);
    };
    connect(up, &QPushButton::clicked, &dialog, [&] { move(-1); });
    connect(down, &QPushButton::clicked, &dialog, [&] { move(1); });
    // Reset throws away the edits and fills both lists from the definition's initial layout.
    connect(reset, &QPushButton::clicked, &dialog, [&] { fill(definition.initial); });
    connect(close, &QPushButton::clicked, &dialog, &QDialog::accept);

    auto* middle = new QVBoxLayout;
    for (QPushButton* b : {add, remove}) middle->addWidget(b);
    middle->addStretch();
    auto* right = new QVBoxLayout;
    for (QPushButton* b : {up, down, reset}) right->addWidget(b);
    right->addStretch();
    right->addWidget(close);
    auto* lists = new QGridLayout(&dialog);
    lists->addWidget(new QLabel(QString::fromUtf8("Boutons disponibles :"), &dialog), 0, 0);
    lists->addWidget(new QLabel(QString::fromUtf8("Boutons de la barre d'outils :"), &dialog), 0, 2);
    lists->addWidget(available, 1, 0);
    lists->addLayout(middle, 1, 1);
    lists->addWidget(current, 1, 2);
    lists->addLayout(right, 1, 3);
    // Whichever way the dialog closes, the code after exec() runs. The edited layout is therefore
    // stored even when the window is dismissed without the Close button.
    dialog.exec();

    // The ids are collected in list order, with 0 kept for each separator.
    std::vector<int> layout;
    for (int i = 0; i < current->count(); ++i) layout.push_back(current->item(i)->data(Qt::UserRole).toInt());
    StoreLayout(definition, layout);
    // The old toolbar is deleted and the pointer cleared before BuildToolbar creates a new one.
    // UpdateActions is called after that.
    delete toolbar_;
    toolbar_ = nullptr;
    BuildToolbar();
    UpdateActions();
}

}  // namespace orv
