/*
 * A modeless log and progress window for batch runs. Start runs a Runner on a std::thread with the
 * dialog's JobContext. Log lines and the final outcome are posted back to the window's thread
 * through invokeMethod, guarded by a QPointer, and the progress sink posts the bar's value the
 * same way. Ended joins the thread, swaps the buttons and calls the finished callback. Stop only
 * requests a stop through the context, while StopAndWait (also used by the destructor and by a new
 * Start) joins the thread. AgreedReplacements asks, per existing output file, whether it may be
 * overwritten.
 */
#include "app/ui/batch_progress_dialog.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>

#include "app/ui/qt_conversions.h"
#include "base/progress.h"
#include "base/strings.h"

namespace orv {

// The run's progress, shown by the dialog on the window's thread.
class BatchProgressDialog::Sink : public ProgressSink {
public:
    explicit Sink(QProgressBar* bar) : bar_(bar) {}
    // Called on the worker thread. The first argument is ignored, and the percentage is set on the
    // bar's thread.
    void Progress(int, int percent) override {
        QMetaObject::invokeMethod(bar_, [bar = bar_, percent] { bar->setValue(percent); });
    }

private:
    QPointer<QProgressBar> bar_;
};

std::set<std::string> AgreedReplacements(QWidget* parent, const std::vector<std::string>& outputs,
                                         const std::function<bool(const std::string&, const std::string&)>& answer) {
    std::set<std::string> agreed;
    bool all = false;
    // Outputs that do not exist, or whose check fails, are never added or asked about.
    for (const std::string& output : outputs) {
        std::error_code error;
        if (!std::filesystem::exists(output, error)) continue;
        // After "Yes to all" every later existing output is agreed without asking. The answer
        // callback never sets this.
        bool yes = all;
        if (!yes && answer) {
            yes = answer(LoadResString(2623), output);
        } else if (!yes) {
            const auto button = QMessageBox::question(parent, QString::fromStdString(output), Text(2623),
                                                      QMessageBox::Yes | QMessageBox::YesToAll | QMessageBox::No);
            all = button == QMessageBox::YesToAll;
            yes = button != QMessageBox::No;
        }
        if (yes) agreed.insert(output);
    }
    return agreed;
}

BatchProgressDialog::BatchProgressDialog(QWidget* parent, bool withReturn) : QDialog(parent), withReturn_(withReturn) {
    setWindowTitle(QString::fromUtf8("Conversions Multiples"));
    setModal(false);
    log_ = new QPlainTextEdit(this);
    log_->setReadOnly(true);
    log_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Room for a few entries of the log at the desktop's font.
    const QFontMetrics metrics(log_->font());
    // The minimum size is roughly 70 average characters by 16 lines.
    log_->setMinimumSize(metrics.averageCharWidth() * 70, metrics.lineSpacing() * 16);
    progress_ = new QProgressBar(this);
    progress_->setRange(0, 100);
    exit_ = new QPushButton(QString::fromUtf8("Sortir"), this);
    stop_ = new QPushButton(QString::fromUtf8("Stop"), this);
    return_ = new QPushButton(QString::fromUtf8("Retour"), this);
    // Exit and Return appear only once the run has ended.
    exit_->hide();
    return_->hide();
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(exit_);
    buttons->addWidget(return_);
    buttons->addWidget(stop_);
    auto* column = new QVBoxLayout(this);
    column->addWidget(log_);
    column->addWidget(progress_);
    column->addLayout(buttons);
    // The button acts only during a run. The notice opens without blocking and deletes itself when
    // closed.
    connect(stop_, &QPushButton::clicked, this, [this] {
        if (!running_) return;
        Stop();
        auto* box = new QMessageBox(QMessageBox::Information, Text(2515), Text(2606), QMessageBox::Ok, this);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
    });
    connect(return_, &QPushButton::clicked, this, [this] { hide(); });
    // Return only hides the window. Exit also calls exitRequested when it is set.
    connect(exit_, &QPushButton::clicked, this, [this] {
        hide();
        if (exitRequested) exitRequested();
    });
}

// Joining here keeps the worker from outliving the context and the dialog it uses.
BatchProgressDialog::~BatchProgressDialog() { StopAndWait(); }

void BatchProgressDialog::Start(Runner run, const std::string& workFolder,
                                std::function<void(const BatchOutcome&)> finished) {
    // Any earlier run is stopped and joined before its context and sink are replaced.
    StopAndWait();
    log_->clear();
    progress_->setValue(0);
    exit_->hide();
    return_->hide();
    stop_->show();
    setWindowTitle(QString::fromUtf8("Conversions Multiples"));
    // This starts at -1 so the first entry brings the count to 0.
    itemsLogged_ = -1;
    finished_ = std::move(finished);
    context_ = JobContext();
    context_.workFolder = workFolder;
    sink_ = std::make_unique<Sink>(progress_);
    context_.progress = sink_.get();
    running_ = true;
    QPointer<BatchProgressDialog> self(this);
    // The thread uses context_ through this. Each post rechecks self on arrival before touching
    // the dialog.
    worker_ = std::thread([this, self, run = std::move(run)] {
        const BatchOutcome outcome = run(context_, [self](const std::string& text) {
            QMetaObject::invokeMethod(self.data(), [self, text] {
                if (self) self->Append(text);
            });
        });
        QMetaObject::invokeMethod(self.data(), [self, outcome] {
            if (self) self->Ended(outcome);
        });
    });
}

void BatchProgressDialog::Append(const std::string& text) {
    // The log starts again every hundred items, so that it never grows large.
    if (itemsLogged_ >= 99 && itemsLogged_ % 100 == 99) log_->clear();
    ++itemsLogged_;
    QString piece = QString::fromStdString(text);
    // Carriage returns are removed, and no line break is added, so each entry brings its own.
    piece.remove('\r');
    log_->moveCursor(QTextCursor::End);
    log_->insertPlainText(piece);
    log_->ensureCursorVisible();
}

void BatchProgressDialog::Ended(const BatchOutcome& outcome) {
    // The worker has already posted this call as its last act, so the join only waits for the
    // thread to finish.
    if (worker_.joinable()) worker_.join();
    running_ = false;
    exit_->show();
    return_->setVisible(withReturn_);
    stop_->hide();
    setWindowTitle(Text(2605));
    // The callback runs last, once the buttons and title show the ended state.
    if (finished_) finished_(outcome);
}

void BatchProgressDialog::Stop() { context_.stop.Request(); }

void BatchProgressDialog::StopAndWait() {
    if (!worker_.joinable()) return;
    Stop();
    worker_.join();
    running_ = false;
}

// The stop is only requested here, not waited for.
void BatchProgressDialog::closeEvent(QCloseEvent* event) {
    // Closing during a run stops it: the items under way write nothing.
    if (running_) Stop();
    QDialog::closeEvent(event);
}

// Rejecting, as with Escape, stops a run in the same way.
void BatchProgressDialog::reject() {
    if (running_) Stop();
    QDialog::reject();
}

}  // namespace orv
