// Shared fixtures of the benchmarks: a 24-megapixel sample pair made once.
#pragma once

#include <benchmark/benchmark.h>

#include <utility>

#include "image/dib.h"

namespace orv::bench {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

// The 6000 x 4000 sample pair.
const std::pair<HDIB, HDIB>& Pair24();

// Megapixels per second of output, and bytes moved, in the report.
inline void Report(benchmark::State& state, double outputPixels, double bytes) {
    state.counters["MP/s"] = benchmark::Counter(outputPixels / 1e6, benchmark::Counter::kIsIterationInvariantRate);
    state.SetBytesProcessed(int64_t(bytes) * state.iterations());
}

}  // namespace orv::bench
