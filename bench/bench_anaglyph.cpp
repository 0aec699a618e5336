// Anaglyph composers at 24 megapixels per side, against plain copies of the bytes every anaglyph moves
// (both images read, one image of their size written) in the same run.
#include <cstring>

#include "bench_common.h"
#include "stereo/anaglyph.h"

namespace orv::bench {
namespace {

constexpr int kSkip = 12;  // a typical horizontal offset
constexpr double kPixels = double(kWidth - kSkip) * kHeight;
constexpr double kBytes = 3 * 3 * kPixels;

// The left image copied into the output, then the right image over it: the same reads as a composer,
// and its writes twice. Into a buffer that is already mapped, and into a fresh one as composers write.
void BM_AnaglyphMemcpy(benchmark::State& state) {
    const auto& [l, r] = Pair24();
    const size_t bytes = DibTotalSize(l) - kDibHeaderBytes;
    HDIB out = DibCreate(kWidth, kHeight, 24);
    std::memset(DibBits(out), 1, bytes);
    for (auto _ : state) {
        std::memcpy(DibBits(out), DibBits(l), bytes);
        std::memcpy(DibBits(out), DibBits(r), bytes);
        benchmark::DoNotOptimize(DibBits(out));
    }
    Report(state, double(kWidth) * kHeight, 4.0 * bytes);
}
BENCHMARK(BM_AnaglyphMemcpy)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AnaglyphMemcpyFreshOutput(benchmark::State& state) {
    const auto& [l, r] = Pair24();
    const size_t bytes = DibTotalSize(l) - kDibHeaderBytes;
    for (auto _ : state) {
        HDIB out = DibCreate(kWidth, kHeight, 24);
        std::memcpy(DibBits(out), DibBits(l), bytes);
        std::memcpy(DibBits(out), DibBits(r), bytes);
        benchmark::DoNotOptimize(DibBits(out));
    }
    Report(state, double(kWidth) * kHeight, 4.0 * bytes);
}
BENCHMARK(BM_AnaglyphMemcpyFreshOutput)->Unit(benchmark::kMillisecond)->UseRealTime();

struct Job {
    bool grey = false;
    int kind = 0;           // GreyAnaglyphColours or ColourAnaglyphKind
    bool toned = false;     // gamma and contrast away from neutral on both sides
    bool wideMatrix = false;  // entries that need 64-bit sums
    bool vector = true;
};

void BM_Anaglyph(benchmark::State& state, Job job) {
    const auto& [l, r] = Pair24();
    AnaglyphSettings s;
    s.greyColours = GreyAnaglyphColours(job.grey ? job.kind : 0);
    s.colourKind = ColourAnaglyphKind(job.grey ? 0 : job.kind);
    if (job.toned) {
        s.leftGamma = 140;
        s.leftContrast = 20;
        s.rightGamma = 80;
        s.rightContrast = -15;
    }
    // The Dubois matrix in thousandths: a real optimized matrix, every entry in use.
    s.matrix = {456, 500, 176, 378, 734, -18, -72, -113, 1226, -43, -88, -2, -40, -38, -16, -15, -21, -5};
    if (job.wideMatrix) s.matrix[0] = 3000000;
    const AnaglyphTables tables = BuildAnaglyphTables(s);
    const SideCrop crop{kSkip, 0, 0, 0};
    GhostHistograms histograms;
    SetAnaglyphVectorKernels(job.vector);
    for (auto _ : state) {
        HDIB out = job.grey ? ComposeGreyAnaglyph(l, r, crop, tables)
                            : ComposeColourAnaglyph(l, r, crop, tables, &histograms);
        benchmark::DoNotOptimize(DibBits(out));
    }
    SetAnaglyphVectorKernels(true);
    Report(state, kPixels, kBytes);
}

#define ORV_ANAGLYPH_BENCH(name, ...) \
    BENCHMARK_CAPTURE(BM_Anaglyph, name, Job{__VA_ARGS__})->Unit(benchmark::kMillisecond)->UseRealTime()

ORV_ANAGLYPH_BENCH(GreyRedCyan, true, 0);
ORV_ANAGLYPH_BENCH(GreyRedCyanPlain, true, 0, false, false, false);
ORV_ANAGLYPH_BENCH(GreyRedCyanToned, true, 0, true);
ORV_ANAGLYPH_BENCH(GreyYellowBlue, true, 3);
ORV_ANAGLYPH_BENCH(Colour, false, 0);
ORV_ANAGLYPH_BENCH(ColourPlain, false, 0, false, false, false);
ORV_ANAGLYPH_BENCH(ColourToned, false, 0, true);
ORV_ANAGLYPH_BENCH(HalfColour, false, 1);
ORV_ANAGLYPH_BENCH(ColourYellowBlue, false, 2);
ORV_ANAGLYPH_BENCH(HalfColourYellowBlue, false, 3);
ORV_ANAGLYPH_BENCH(Optimized, false, 4);
ORV_ANAGLYPH_BENCH(OptimizedPlain, false, 4, false, false, false);
ORV_ANAGLYPH_BENCH(OptimizedWideMatrix, false, 4, false, true);
ORV_ANAGLYPH_BENCH(Dubois, false, 6);
ORV_ANAGLYPH_BENCH(DuboisPlain, false, 6, false, false, false);
ORV_ANAGLYPH_BENCH(GhostReduced, false, 5);

}  // namespace
}  // namespace orv::bench
