#include "image/parallel.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "base/job_context.h"

namespace orv {

namespace {

std::atomic<int> gForcedBands{0};

// Runs run(t) on `threads` threads, t = 0 on the calling one; the others work for the same job.
template <typename Run>
void OnThreads(int threads, const Run& run) {
    std::vector<std::thread> workers;
    workers.reserve(size_t(std::max(0, threads - 1)));
    const JobContext* job = CurrentJob();
    for (int t = 1; t < threads; ++t)
        workers.emplace_back([&run, job, t] {
            if (!job) return run(t);
            const JobScope scope(*job, false);
            run(t);
        });
    if (threads > 0) run(0);
    for (auto& w : workers) w.join();
}

}  // namespace

void SetParallelBands(int bands) { gForcedBands = bands; }

void ParallelRows(int rows, int pixelsPerRow, const std::function<void(int, int)>& body) {
    constexpr long long kMinPixelsPerBand = 1 << 20;
    const StopToken* stop = CurrentStopToken();
    if (rows <= 0 || (stop && stop->Requested())) return;
    const long long pixels = static_cast<long long>(rows) * pixelsPerRow;
    const int forced = gForcedBands;
    // Threads of the job's budget take bands of about a megapixel in turn, so that a stop request is
    // answered within a band's time whatever the image's size.
    const int threads = forced > 0 ? std::min(forced, rows)
                                   : int(std::min<long long>({JobThreads(), pixels / kMinPixelsPerBand, rows}));
    const int bands = forced > 0 ? threads
                                 : int(std::max<long long>(threads, std::min<long long>(pixels / kMinPixelsPerBand, rows)));
    if (bands <= 1) {
        body(0, rows);
        return;
    }
    std::atomic<int> next{0};
    OnThreads(std::max(1, threads), [&](int) {
        for (int band = next++; band < bands; band = next++) {
            if (stop && stop->Requested()) return;
            body(int(static_cast<long long>(rows) * band / bands), int(static_cast<long long>(rows) * (band + 1) / bands));
        }
    });
}

void ParallelTasks(int count, const std::function<void(int)>& task) {
    if (count <= 0) return;
    std::atomic<int> next{0};
    OnThreads(std::min(count, JobThreads()), [&](int) {
        for (int i = next++; i < count; i = next++) task(i);
    });
}

void RunTogether(int count, const std::function<void(int)>& task) { OnThreads(count, task); }

}  // namespace orv
