#include "bench_common.h"
#include "stereo/sample_pair.h"

namespace orv::bench {

const std::pair<HDIB, HDIB>& Pair24() {
    static const std::pair<HDIB, HDIB> pair = MakeSamplePair(kWidth, kHeight);
    return pair;
}

}  // namespace orv::bench

BENCHMARK_MAIN();
