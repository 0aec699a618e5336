#include "image/parallel.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace orv {

namespace {
std::atomic<int> gForcedBands{0};
}

void SetParallelBands(int bands) { gForcedBands = bands; }

void ParallelRows(int rows, int pixelsPerRow, const std::function<void(int, int)>& body) {
    constexpr long long kMinPixelsPerBand = 1 << 20;
    const long long pixels = static_cast<long long>(rows) * pixelsPerRow;
    const int cores = int(std::max(1u, std::thread::hardware_concurrency()));
    const int forced = gForcedBands;
    const int bands = forced > 0 ? std::min(forced, rows)
                                 : int(std::min<long long>({cores, pixels / kMinPixelsPerBand, rows}));
    if (bands <= 1) {
        if (rows > 0) body(0, rows);
        return;
    }
    std::vector<std::thread> workers;
    workers.reserve(size_t(bands - 1));
    for (int b = 1; b < bands; ++b)
        workers.emplace_back(body, int(static_cast<long long>(rows) * b / bands),
                             int(static_cast<long long>(rows) * (b + 1) / bands));
    body(0, rows / bands);
    for (auto& w : workers) w.join();
}

}  // namespace orv
