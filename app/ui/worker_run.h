// Long work of the window on a worker: a window-modal progress dialog whose "Arrêter" (or Escape) asks
// the work to stop, while the window goes on drawing.
#pragma once

#include <QString>
#include <functional>

#include "base/job_context.h"

class QWidget;

namespace orv {

// Runs `work` on a worker thread as the job it is given (a stop request and the dialog's progress), and
// waits for it while the window's events go on. False when the user stopped it.
bool RunOnWorker(QWidget* window, const QString& title, const std::function<void(const JobContext&)>& work);

}  // namespace orv
