// Scaling and quarter turns of a 24-megapixel photograph.
#include "bench_common.h"
#include "image/scale.h"
#include "image/transform.h"

namespace orv::bench {
namespace {

// The resample switch on: area averaging to half size.
void BM_ScaleAreaHalf(benchmark::State& state) {
    const HDIB& image = Pair24().first;
    for (auto _ : state) benchmark::DoNotOptimize(ImageScale(image, kWidth / 2, kHeight / 2, SideCrop{}, false, true));
    Report(state, double(kWidth / 2) * (kHeight / 2), 3.0 * kWidth * kHeight + 3.0 * kWidth * kHeight / 4);
}
BENCHMARK(BM_ScaleAreaHalf)->Unit(benchmark::kMillisecond)->UseRealTime();

// A thumbnail or the resize command: area averaging to half size, with progress.
void BM_ResizeHalf(benchmark::State& state) {
    const HDIB& image = Pair24().first;
    for (auto _ : state) benchmark::DoNotOptimize(ImageResize(image, kWidth / 2, kHeight / 2));
    Report(state, double(kWidth / 2) * (kHeight / 2), 3.0 * kWidth * kHeight + 3.0 * kWidth * kHeight / 4);
}
BENCHMARK(BM_ResizeHalf)->Unit(benchmark::kMillisecond)->UseRealTime();

// Area averaging to a screen-sized view (3.125 source pixels per output pixel each way).
void BM_ScaleAreaToView(benchmark::State& state) {
    const HDIB& image = Pair24().first;
    for (auto _ : state) benchmark::DoNotOptimize(ImageScale(image, 1920, 1280, SideCrop{}, false, true));
    Report(state, 1920.0 * 1280, 3.0 * kWidth * kHeight + 3.0 * 1920 * 1280);
}
BENCHMARK(BM_ScaleAreaToView)->Unit(benchmark::kMillisecond)->UseRealTime();

// Zooming in at 200 %: a 1732 x 1155 (2-megapixel) cut in the middle enlarged to twice its size.
void BM_ScaleBilinearZoom2x(benchmark::State& state) {
    const HDIB& image = Pair24().first;
    const int cutW = 1732;
    const int cutH = 1155;
    const int skipX = (kWidth - cutW) / 2;
    const int skipY = (kHeight - cutH) / 2;
    const SideCrop crop{skipX, skipY, kWidth - cutW - skipX, kHeight - cutH - skipY};
    int outW = 0, outH = 0;
    for (auto _ : state) {
        HDIB out = ImageScale(image, 2 * kWidth, 2 * kHeight, crop, true, true);
        outW = DibWidth(out);
        outH = DibHeight(out);
        benchmark::DoNotOptimize(out);
    }
    Report(state, double(outW) * outH, 3.0 * cutW * cutH + 3.0 * outW * outH);
}
BENCHMARK(BM_ScaleBilinearZoom2x)->Unit(benchmark::kMillisecond)->UseRealTime();

// The view while alignment changes at every key press: nearest pixel to 1920 x 1280.
void BM_ScaleNearestToView(benchmark::State& state) {
    const HDIB& image = Pair24().first;
    for (auto _ : state) benchmark::DoNotOptimize(ImageScale(image, 1920, 1280, SideCrop{}, false, false));
    Report(state, 1920.0 * 1280, 2.0 * 3 * 1920 * 1280);
}
BENCHMARK(BM_ScaleNearestToView)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Rotate90(benchmark::State& state) {
    const HDIB& image = Pair24().first;
    for (auto _ : state) benchmark::DoNotOptimize(ImageRotate90(image, true));
    Report(state, double(kWidth) * kHeight, 2.0 * 3 * kWidth * kHeight);
}
BENCHMARK(BM_Rotate90)->Unit(benchmark::kMillisecond)->UseRealTime();

// A portrait shot: EXIF orientation 6 turned upright.
void BM_Orient6(benchmark::State& state) {
    const HDIB& image = Pair24().first;
    for (auto _ : state) benchmark::DoNotOptimize(ImageOrient(image, 6));
    Report(state, double(kWidth) * kHeight, 2.0 * 3 * kWidth * kHeight);
}
BENCHMARK(BM_Orient6)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace orv::bench
