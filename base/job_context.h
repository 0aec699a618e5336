// What a long operation is given by whoever runs it: how many threads it may keep busy, a stop
// request it answers between row bands and stages, where its progress goes, and a folder of its own.
// The desktop's save uses both cores; each batch worker runs with one thread.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "base/progress.h"

namespace orv {

// Shared between the job and whoever may stop it (a stop button, a test); copies share one request.
class StopToken {
public:
    void Request() { flag_->store(true, std::memory_order_relaxed); }
    bool Requested() const { return flag_->load(std::memory_order_relaxed); }

private:
    std::shared_ptr<std::atomic<bool>> flag_ = std::make_shared<std::atomic<bool>>(false);
};

struct JobContext {
    int threads = 0;                  // the most threads the job keeps busy; 0: one per core
    StopToken stop;
    ProgressSink* progress = nullptr;  // null: nowhere
    std::string workFolder;           // a folder private to the run, for files that cannot stay in memory
};

// Makes `context` the calling thread's job for the scope's life: row bands keep to its thread budget
// and stop when it is stopped, and progress goes to its sink (not for the helper threads of a job,
// which report nothing). Scopes nest; the previous job comes back.
class JobScope {
public:
    explicit JobScope(const JobContext& context, bool reportsProgress = true);
    ~JobScope();
    JobScope(const JobScope&) = delete;
    JobScope& operator=(const JobScope&) = delete;

private:
    const JobContext* previous_;
    ProgressScope progress_;
};

// The calling thread's job: its thread budget (one per core outside a job) and whether it has been
// asked to stop (never outside a job).
int JobThreads();
bool StopRequested();
// The stop token of the calling thread's job; null outside a job.
const StopToken* CurrentStopToken();
// The calling thread's job, for the threads it hands work to; null outside a job.
const JobContext* CurrentJob();

}  // namespace orv
