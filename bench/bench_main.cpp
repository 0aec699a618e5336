/*
 * Builds one shared sample pair on first use, then runs the registered benchmarks; ORVELLE_BANDS,
 * when set, fixes the parallel band count before any benchmark starts.
 */
#include <cstdlib>

#include "bench_common.h"
#include "image/parallel.h"
#include "stereo/sample_pair.h"

namespace orv::bench {

const std::pair<HDIB, HDIB>& Pair24() {
    // Made once, at kWidth x kHeight, on the first call; every later call returns the same pair.
    static const std::pair<HDIB, HDIB> pair = MakeSamplePair(kWidth, kHeight);
    return pair;
}

}  // namespace orv::bench

// ORVELLE_BANDS=1 measures one core.
int main(int argc, char** argv) {
    if (const char* bands = std::getenv("ORVELLE_BANDS")) orv::SetParallelBands(std::atoi(bands));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
