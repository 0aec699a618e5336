// Warps at 24 and 12 megapixels: the grid chain of one side and the reading of the image through it.
#include "align/apply_alignment.h"
#include "bench_common.h"
#include "image/scale.h"
#include "image/warp.h"

namespace orv::bench {
namespace {

// The sample image at 6000 x 4000 (argument 24) or 4240 x 2832 (argument 12).
const HDIB& Side(int megapixels) {
    static const HDIB twelve = ImageResize(Pair24().first, 4240, 2832);
    return megapixels == 24 ? Pair24().first : twelve;
}

// The whole correction of one side as the easy adjustment applies it: barrel, rotation, both
// perspectives and a size change, folded into one grid and applied once.
void BM_AlignSideFull(benchmark::State& state) {
    const HDIB& image = Side(int(state.range(0)));
    SideAlignment side;
    side.rotation = 5;
    side.size = 10;
    side.perspectiveV = 20;
    side.perspectiveH = -15;
    side.barrel = 50;
    WarpSettings s;
    s.batchRunning = true;
    for (auto _ : state) benchmark::DoNotOptimize(AlignSide(image, side, 0, s).image);
    Report(state, double(DibWidth(image)) * DibHeight(image), 0);
}
BENCHMARK(BM_AlignSideFull)->Arg(24)->Arg(12)->Unit(benchmark::kMillisecond)->UseRealTime();

// Bilinear rotation by 0.5 degree, straight from the image.
void BM_ImageWarpRotateHalfDegree(benchmark::State& state) {
    const HDIB& image = Side(int(state.range(0)));
    WarpSettings s;
    s.batchRunning = true;
    for (auto _ : state) benchmark::DoNotOptimize(ImageWarpRotate(image, 5, 0, 0, s));
    Report(state, double(DibWidth(image)) * DibHeight(image), 0);
}
BENCHMARK(BM_ImageWarpRotateHalfDegree)->Arg(24)->Arg(12)->Unit(benchmark::kMillisecond)->UseRealTime();

// The steps of the chain at 24 megapixels.
void BM_WarpGridIdentity(benchmark::State& state) {
    for (auto _ : state) {
        WarpGrid g = WarpGridCreate(kWidth, kHeight);
        WarpGridIdentity(g);
        benchmark::DoNotOptimize(g.Row(0));
    }
    Report(state, double(kWidth) * kHeight, 0);
}
BENCHMARK(BM_WarpGridIdentity)->Unit(benchmark::kMillisecond)->UseRealTime();

const WarpGrid& IdentityGrid() {
    static const WarpGrid grid = [] {
        WarpGrid g = WarpGridCreate(kWidth, kHeight);
        WarpGridIdentity(g);
        return g;
    }();
    return grid;
}

void BM_WarpRotateGrid(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(WarpRotate(IdentityGrid(), 5).Row(0));
    Report(state, double(kWidth) * kHeight, 0);
}
BENCHMARK(BM_WarpRotateGrid)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WarpBarrelGrid(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(WarpBarrel(IdentityGrid(), 50).Row(0));
    Report(state, double(kWidth) * kHeight, 0);
}
BENCHMARK(BM_WarpBarrelGrid)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WarpPerspectiveVGrid(benchmark::State& state) {
    const WarpSettings s;
    for (auto _ : state) benchmark::DoNotOptimize(WarpPerspectiveV(IdentityGrid(), 20, 0, 0, s).Row(0));
    Report(state, double(kWidth) * kHeight, 0);
}
BENCHMARK(BM_WarpPerspectiveVGrid)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WarpApply(benchmark::State& state) {
    const WarpGrid rotated = WarpRotate(IdentityGrid(), 5);
    WarpSettings s;
    s.batchRunning = true;
    for (auto _ : state) benchmark::DoNotOptimize(WarpApply(rotated, Pair24().first, s));
    Report(state, double(kWidth) * kHeight, 0);
}
BENCHMARK(BM_WarpApply)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace orv::bench
