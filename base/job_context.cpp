/*
 * Keeps the calling thread's job in a thread-local pointer that JobScope sets and restores, so
 * nested scopes unwind in order and the free functions read it.
 */
#include "base/job_context.h"

#include <algorithm>
#include <thread>

namespace orv {

namespace {
thread_local const JobContext* tCurrent = nullptr;
}

JobScope::JobScope(const JobContext& context, bool reportsProgress)
    : previous_(tCurrent), progress_(reportsProgress ? context.progress : nullptr) {
    tCurrent = &context;
}

JobScope::~JobScope() { tCurrent = previous_; }

int JobThreads() {
    // hardware_concurrency may report 0, so this uses at least one core; a budget of 8 on 4 cores
    // gives 4.
    const int cores = int(std::max(1u, std::thread::hardware_concurrency()));
    return tCurrent && tCurrent->threads > 0 ? std::min(tCurrent->threads, cores) : cores;
}

bool StopRequested() { return tCurrent && tCurrent->stop.Requested(); }

const StopToken* CurrentStopToken() { return tCurrent ? &tCurrent->stop : nullptr; }

const JobContext* CurrentJob() { return tCurrent; }

}  // namespace orv
