// Layout composers at 24 megapixels per side, each against a plain memcpy of as many bytes into a
// new image of the same size, and the display-size work of the iZ3D and Holoblade views.
#include <cstring>

#include "bench_common.h"
#include "image/warp.h"
#include "stereo/layout.h"

namespace orv::bench {
namespace {

// The right image is cut 12 columns from its left edge, as after a small offset.
const SideCrop kCrop{12, 0, 0, 0};
constexpr double kCutPixels = double(kWidth - 12) * kHeight;

// The floor for a composer whose output holds `images` images: that many source images copied whole
// into a new image as large (reading as many bytes as it writes).
void BM_LayoutMemcpy(benchmark::State& state) {
    const auto& [l, r] = Pair24();
    const int images = int(state.range(0));
    const size_t bytes = DibTotalSize(l) - kDibHeaderBytes;
    for (auto _ : state) {
        HDIB out = DibCreate(images * kWidth, kHeight, 24);
        for (int i = 0; i < images; ++i) std::memcpy(DibBits(out) + size_t(i) * bytes, DibBits(i == 1 ? r : l), bytes);
        benchmark::DoNotOptimize(DibBits(out));
    }
    Report(state, double(images) * kWidth * kHeight, 2.0 * images * bytes);
}
BENCHMARK(BM_LayoutMemcpy)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime();

using Composer = HDIB (*)(const HDIB&, const HDIB&, const SideCrop&);

// A pair composer whose output holds `images` cut images; it reads both cuts.
template <Composer F>
void Pair(benchmark::State& state, int images) {
    const auto& [l, r] = Pair24();
    for (auto _ : state) benchmark::DoNotOptimize(F(l, r, kCrop));
    Report(state, images * kCutPixels, 3 * (2 + images) * kCutPixels);
}

void BM_SideBySide(benchmark::State& s) { Pair<ComposeSideBySide>(s, 2); }
void BM_OverUnder(benchmark::State& s) { Pair<ComposeOverUnder>(s, 2); }
void BM_LeftRightLeft(benchmark::State& s) { Pair<ComposeLeftRightLeft>(s, 3); }
void BM_RowInterlace(benchmark::State& s) { Pair<ComposeRowInterlace>(s, 1); }
void BM_ColumnInterlace(benchmark::State& s) { Pair<ComposeColumnInterlace>(s, 1); }
void BM_SharpLcd(benchmark::State& s) { Pair<ComposeSharpLcd>(s, 1); }
void BM_DlpCheckerboard(benchmark::State& s) { Pair<ComposeDlpCheckerboard>(s, 1); }
void BM_Blend(benchmark::State& s) { Pair<ComposeBlend>(s, 1); }
void BM_HalfSideBySide(benchmark::State& s) { Pair<ComposeHalfSideBySide>(s, 1); }
BENCHMARK(BM_SideBySide)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OverUnder)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LeftRightLeft)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RowInterlace)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ColumnInterlace)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SharpLcd)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DlpCheckerboard)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Blend)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HalfSideBySide)->Unit(benchmark::kMillisecond)->UseRealTime();

// Finishing steps on one 24-megapixel image.
template <HDIB (*F)(const HDIB&)>
void One(benchmark::State& state) {
    const HDIB& image = Pair24().first;
    for (auto _ : state) benchmark::DoNotOptimize(F(image));
    Report(state, double(kWidth) * kHeight, 2.0 * 3 * kWidth * kHeight);
}
void BM_MirrorImage(benchmark::State& s) { One<MirrorImage>(s); }
void BM_FlipBothHalves(benchmark::State& s) { One<FlipBothHalves>(s); }
BENCHMARK(BM_MirrorImage)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FlipBothHalves)->Unit(benchmark::kMillisecond)->UseRealTime();

// The iZ3D view at display size (two 960 x 1080 halves) and the output finishing at full size.
void BM_Iz3dViewPanels(benchmark::State& state) {
    HDIB l = DibCreate(960, 1080, 24), r = DibCreate(960, 1080, 24);
    const auto& [pl, pr] = Pair24();
    for (int y = 0; y < 1080; ++y) {
        std::memcpy(DibRow(l, y), DibRow(pl, y), 3 * 960);
        std::memcpy(DibRow(r, y), DibRow(pr, y), 3 * 960);
    }
    const Iz3dTables& tables = Iz3dTablesInstance();
    for (auto _ : state) {
        benchmark::DoNotOptimize(Iz3dFront(l, r, tables));
        benchmark::DoNotOptimize(Iz3dBack(l, r, tables));
    }
    Report(state, 2.0 * 960 * 1080, 0);
}
BENCHMARK(BM_Iz3dViewPanels)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Iz3dHalves(benchmark::State& state) {
    const auto& [l, r] = Pair24();
    const HDIB composed = ComposeSideBySide(l, r, kCrop);
    const Iz3dTables& tables = Iz3dTablesInstance();
    for (auto _ : state) benchmark::DoNotOptimize(Iz3dHalves(composed, tables));
    Report(state, 2 * kCutPixels, 0);
}
BENCHMARK(BM_Iz3dHalves)->Unit(benchmark::kMillisecond)->UseRealTime();

// One Holoblade display half: 1920 x 540.
void BM_HolobladeTilt(benchmark::State& state) {
    HDIB half = DibCreate(1920, 540, 24);
    for (int y = 0; y < 540; ++y) std::memcpy(DibRow(half, y), DibRow(Pair24().first, y), 3 * 1920);
    const WarpSettings warp;
    for (auto _ : state) benchmark::DoNotOptimize(HolobladeTilt(half, 20, 0x808080, warp));
    Report(state, 1920.0 * 11 / 10 * 540 * 11 / 10, 0);
}
BENCHMARK(BM_HolobladeTilt)->Unit(benchmark::kMillisecond)->UseRealTime();

// The viewer images from a 24-megapixel side-by-side image.
void BM_My3dViewer(benchmark::State& state) {
    const auto& [l, r] = Pair24();
    const HDIB sbs = ComposeSideBySide(l, r, kCrop);
    for (auto _ : state) benchmark::DoNotOptimize(ComposeMy3dViewer(sbs));
    Report(state, 960.0 * 640, 0);
}
BENCHMARK(BM_My3dViewer)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_3dShotPane(benchmark::State& state) {
    const auto& [l, r] = Pair24();
    const HDIB sbs = ComposeSideBySide(l, r, kCrop);
    for (auto _ : state) benchmark::DoNotOptimize(Compose3dShotPane(sbs));
    Report(state, 3052.0 * 860, 0);
}
BENCHMARK(BM_3dShotPane)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace orv::bench
