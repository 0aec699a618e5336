// Composers at 24 megapixels per side, against a plain memcpy of the same bytes.
#include <cstring>
#include <vector>

#include "bench_common.h"
#include "stereo/compose.h"
#include "stereo/layout.h"

namespace orv::bench {
namespace {

// The floor: copying the bytes side by side composition reads and writes, into a buffer that is
// already mapped (as a composer's output is not).
void BM_MemcpyPair(benchmark::State& state) {
    const auto& [l, r] = Pair24();
    const size_t bytes = DibTotalSize(l) - 40;
    std::vector<uint8_t> out(2 * bytes, 1);
    for (auto _ : state) {
        std::memcpy(out.data(), DibBits(l), bytes);
        std::memcpy(out.data() + bytes, DibBits(r), bytes);
        benchmark::DoNotOptimize(out.data());
    }
    Report(state, 2.0 * kWidth * kHeight, 4.0 * bytes);
}
BENCHMARK(BM_MemcpyPair)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same copy into freshly allocated memory each time, as a composer writes its new image.
void BM_MemcpyPairFreshOutput(benchmark::State& state) {
    const auto& [l, r] = Pair24();
    const size_t bytes = DibTotalSize(l) - 40;
    for (auto _ : state) {
        HDIB out = DibCreate(2 * kWidth, kHeight, 24);
        std::memcpy(DibBits(out), DibBits(l), bytes);
        std::memcpy(DibBits(out) + bytes, DibBits(r), bytes);
        benchmark::DoNotOptimize(DibBits(out));
    }
    Report(state, 2.0 * kWidth * kHeight, 4.0 * bytes);
}
BENCHMARK(BM_MemcpyPairFreshOutput)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ComposeSideBySide(benchmark::State& state) {
    const auto& [l, r] = Pair24();
    const SideCrop crop = OffsetsToCrop(kWidth, kHeight, 12, 0, false);
    for (auto _ : state) benchmark::DoNotOptimize(ComposeSideBySide(l, r, crop));
    Report(state, 2.0 * (kWidth - 12) * kHeight, 4.0 * 3 * (kWidth - 12) * kHeight);
}
BENCHMARK(BM_ComposeSideBySide)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ComposeOverUnder(benchmark::State& state) {
    const auto& [l, r] = Pair24();
    const SideCrop crop = OffsetsToCrop(kWidth, kHeight, 12, 0, false);
    for (auto _ : state) benchmark::DoNotOptimize(ComposeOverUnder(l, r, crop));
    Report(state, 2.0 * (kWidth - 12) * kHeight, 4.0 * 3 * (kWidth - 12) * kHeight);
}
BENCHMARK(BM_ComposeOverUnder)->Unit(benchmark::kMillisecond)->UseRealTime();

// The view after an offset nudge, at a zoom that makes the 6000 x 4000 pair 1920 x 1280: the work
// done at every arrow key while aligning. Argument: mode, and the colour kind for mode 22.
void BM_RecomposeView(benchmark::State& state) {
    StereoPair pair;
    pair.Left().image = DibDuplicate(Pair24().first);
    pair.Right().image = DibDuplicate(Pair24().second);
    pair.offsetX = 12;
    const StereoMode mode = StereoMode(state.range(0));
    ComposeContext context;
    context.anaglyph.colourKind = ColourAnaglyphKind(state.range(1));
    ViewComposition view = ComposeView(pair, 32, mode, ViewContext{}, context);
    for (auto _ : state) {
        pair.offsetX ^= 1;
        RecomposeView(pair, 32, mode, ViewContext{}, view, context);
        benchmark::DoNotOptimize(DibBits(view.displayImage));
    }
    Report(state, double(DibWidth(view.displayImage)) * DibHeight(view.displayImage), 0);
}
BENCHMARK(BM_RecomposeView)
    ->Args({26, 0})
    ->Args({20, 0})
    ->Args({21, 0})
    ->Args({22, 0})
    ->Args({22, 4})
    ->Args({22, 5})
    ->Args({22, 6})
    ->Args({24, 0})
    ->Args({29, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace orv::bench
