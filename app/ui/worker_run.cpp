#include "app/ui/worker_run.h"

#include <QEventLoop>
#include <QMetaObject>
#include <QProgressDialog>
#include <QThread>
#include <QWidget>

#include "base/job_context.h"
#include "base/progress.h"

namespace orv {
namespace {

// A worker's progress, drawn by the dialog on the window's thread.
class DialogProgress : public ProgressSink {
public:
    explicit DialogProgress(QProgressDialog* dialog) : dialog_(dialog) {}
    void Progress(int, int percent) override {
        QMetaObject::invokeMethod(dialog_, [dialog = dialog_, percent] { dialog->setValue(percent); });
    }

private:
    QProgressDialog* dialog_;
};

}  // namespace

bool RunOnWorker(QWidget* window, const QString& title, const std::function<void(const JobContext&)>& work) {
    QProgressDialog progress(title, QString::fromUtf8("Arrêter"), 0, 100, window);
    progress.setWindowTitle(title);
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(400);
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    JobContext job;
    DialogProgress sink(&progress);
    job.progress = &sink;
    StopToken stop = job.stop;
    QObject::connect(&progress, &QProgressDialog::canceled, &progress, [stop]() mutable { stop.Request(); });
    QEventLoop wait;
    QThread* worker = QThread::create([&] {
        const JobScope scope(job);
        work(job);
    });
    QObject::connect(worker, &QThread::finished, &wait, &QEventLoop::quit);
    worker->start();
    wait.exec();
    worker->wait();
    delete worker;
    // The keys come back to the window when the progress dialog closes, also without a window manager.
    if (window) window->activateWindow();
    return !job.stop.Requested();
}

}  // namespace orv
