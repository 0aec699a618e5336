// Automatic alignment's feature work at its largest working size, 1600 x 1200: finding and describing
// the SURF points of one image, and matching two images' points. The picture is a dense field of
// blobs, so that the left image gives close to the 10000 points the matcher takes; the right image is
// the same field moved by a few pixels.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "align/control_points.h"
#include "align/surf.h"
#include "base/job_context.h"
#include "bench_common.h"

namespace orv::bench {
namespace {

constexpr int kSurfWidth = 1600, kSurfHeight = 1200;

std::vector<uint8_t> BlobField(double dx, double dy) {
    std::mt19937 random(9);
    const auto uniform = [&](double a, double b) { return a + (b - a) * (random() / 4294967296.0); };
    std::vector<double> field(size_t(kSurfWidth) * kSurfHeight, 128);
    for (int i = 0; i < 16000; ++i) {
        const double x = uniform(-20, kSurfWidth + 20) + dx, y = uniform(-20, kSurfHeight + 20) + dy;
        const double sigma = uniform(1.5, 6), amplitude = uniform(20, 90) * (random() & 1 ? 1 : -1);
        for (int py = std::max(0, int(y - 4 * sigma)); py <= std::min(kSurfHeight - 1, int(y + 4 * sigma)); ++py)
            for (int px = std::max(0, int(x - 4 * sigma)); px <= std::min(kSurfWidth - 1, int(x + 4 * sigma)); ++px)
                field[size_t(py) * kSurfWidth + size_t(px)] +=
                    amplitude * std::exp(-((px - x) * (px - x) + (py - y) * (py - y)) / (2 * sigma * sigma));
    }
    std::vector<uint8_t> pixels(field.size());
    for (size_t i = 0; i < field.size(); ++i) pixels[i] = uint8_t(std::clamp(std::lround(field[i]), 0L, 255L));
    return pixels;
}

const std::vector<uint8_t>& Field(int side) {
    static const std::vector<uint8_t> left = BlobField(0, 0), right = BlobField(7.5, -3.25);
    return side == 0 ? left : right;
}

GreyImage View(int side) { return {Field(side).data(), kSurfWidth, kSurfHeight, size_t(kSurfWidth)}; }

// Points strongest first down to the matcher's limit, as the left image's threshold search leaves them.
const SurfFeatures& Features(int side) {
    const auto make = [](int s) {
        std::vector<SurfKeypoint> points = SurfDetect(View(s), SurfParams());
        points.resize(std::min(points.size(), kMaxMatchedKeypoints));
        return SurfDescribe(View(s), std::move(points), true);
    };
    static const SurfFeatures left = make(0), right = make(1);
    return side == 0 ? left : right;
}

// Finding and describing the points of one image (argument: the cores).
void BM_SurfExtract(benchmark::State& state) {
    JobContext job;
    job.threads = int(state.range(0));
    const JobScope scope(job, false);
    size_t points = 0;
    for (auto _ : state) {
        const SurfFeatures f = SurfExtract(View(0), SurfParams());
        points = f.points.size();
        benchmark::DoNotOptimize(f.descriptors.data());
    }
    state.counters["points"] = double(points);
    Report(state, double(kSurfWidth) * kSurfHeight, double(kSurfWidth) * kSurfHeight);
}
BENCHMARK(BM_SurfExtract)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// Matching the two images' points, at most 10000 each (argument: the cores).
void BM_SurfMatchFeatures(benchmark::State& state) {
    const SurfFeatures& left = Features(0);
    const SurfFeatures& right = Features(1);
    JobContext job;
    job.threads = int(state.range(0));
    const JobScope scope(job, false);
    size_t matches = 0;
    for (auto _ : state) {
        const std::vector<PointMatch> m = MatchFeatures(left, right, 0.6);
        matches = m.size();
        benchmark::DoNotOptimize(m.data());
    }
    state.counters["left"] = double(left.points.size());
    state.counters["right"] = double(right.points.size());
    state.counters["matches"] = double(matches);
}
BENCHMARK(BM_SurfMatchFeatures)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace orv::bench
