// Warps at 24 and 12 megapixels: one side's whole chain, made in blocks and through whole grids, and
// the steps of the grid chain.
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "align/apply_alignment.h"
#include "base/job_context.h"
#include "bench_common.h"
#include "image/bmp.h"
#include "image/scale.h"
#include "image/warp.h"

namespace orv::bench {
namespace {

// The sample image at 6000 x 4000 (argument 24) or 4240 x 2832 (argument 12). ORVELLE_WARP_IMAGE may
// name a 24-bit BMP to take the place of the 24-megapixel one, so that other programs can warp the
// same picture.
const HDIB& Side(int megapixels) {
    if (megapixels == 12) {
        static const HDIB twelve = ImageResize(Pair24().first, 4240, 2832);
        return twelve;
    }
    static const HDIB file = [] {
        const char* path = std::getenv("ORVELLE_WARP_IMAGE");
        return path && *path ? BmpLoad(path) : HDIB();
    }();
    return file ? file : Pair24().first;
}

// A line of /proc/self/status in kB ("VmRSS:" now, "VmHWM:" the peak since the last reset); 0 when
// missing.
long StatusKb(const std::string& key) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(key, 0) != 0) continue;
        long kb = 0;
        std::istringstream(line.substr(key.size())) >> kb;
        return kb;
    }
    return 0;
}

// The most memory resident while `run` runs once, above what the process held before it: Linux resets
// the peak through /proc/self/clear_refs. Negative when that cannot be done.
double PeakBytesAbove(const std::function<void()>& run) {
    std::ofstream reset("/proc/self/clear_refs");
    reset << "5";
    reset.close();
    const long before = StatusKb("VmRSS:");
    if (!reset || before == 0) return -1;
    run();
    return double(StatusKb("VmHWM:") - before) * 1024;
}

// The values of one side: rotation by 0.5 degree with both perspectives (0), or every step (1).
SideAlignment SideValues(int steps) {
    SideAlignment side;
    side.rotation = 5;
    side.perspectiveV = 20;
    side.perspectiveH = -15;
    if (steps == 1) {
        side.size = 10;
        side.barrel = 50;
    }
    return side;
}

// One side's warp at 24 megapixels on `threads` cores (arguments: the values, the cores). Besides the
// time: the peak memory of one warp, with the image it reads, in MB and in images.
void AlignSideBench(benchmark::State& state, const std::function<HDIB(const HDIB&, const SideAlignment&)>& warp) {
    const HDIB& image = Side(24);
    const SideAlignment side = SideValues(int(state.range(0)));
    JobContext job;
    job.threads = int(state.range(1));
    const JobScope scope(job, false);
    const double imageBytes = double(DibTotalSize(image));
    const double above = PeakBytesAbove([&] { benchmark::DoNotOptimize(warp(image, side)); });
    if (above >= 0) {
        state.counters["peak_MB"] = (imageBytes + above) / 1e6;
        state.counters["peak_images"] = (imageBytes + above) / imageBytes;
    }
    for (auto _ : state) benchmark::DoNotOptimize(warp(image, side));
    Report(state, double(DibWidth(image)) * DibHeight(image), 0);
}

WarpSettings BatchSettings() {
    WarpSettings s;
    s.batchRunning = true;
    return s;
}

void BM_AlignSide(benchmark::State& state) {
    AlignSideBench(state, [](const HDIB& image, const SideAlignment& side) {
        return AlignSide(image, side, 0, BatchSettings()).image;
    });
}
BENCHMARK(BM_AlignSide)
    ->ArgsProduct({{0, 1}, {1, 2}})
    ->ArgNames({"steps", "threads"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The same through whole grids, as it was made before the blocks.
void BM_AlignSideWithGrids(benchmark::State& state) {
    AlignSideBench(state, [](const HDIB& image, const SideAlignment& side) {
        const WarpChain chain{.size = side.size,
                              .barrel = side.barrel,
                              .rotation = side.rotation,
                              .perspectiveV = side.perspectiveV,
                              .perspectiveH = side.perspectiveH};
        return WarpChainApplyWithGrids(image, chain, BatchSettings()).image;
    });
}
BENCHMARK(BM_AlignSideWithGrids)
    ->ArgsProduct({{0, 1}, {1, 2}})
    ->ArgNames({"steps", "threads"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The whole correction of one side as the easy adjustment applies it: barrel, rotation, both
// perspectives and a size change, folded into one chain of warps and applied once.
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
