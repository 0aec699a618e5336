// BMP reading and writing of a 24-megapixel image, in memory-backed files where the machine has them.
#include <unistd.h>

#include <string>

#include "bench_common.h"
#include "image/bmp.h"

namespace orv::bench {
namespace {

// Uses /dev/shm when the process may write there, else /tmp; the process id in the name keeps runs
// started side by side from sharing one file.
std::string BenchFile() {
    const std::string folder = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    return folder + "/orvelle-bench-" + std::to_string(getpid()) + ".bmp";
}

void BM_BmpSave(benchmark::State& state) {
    const HDIB& image = Pair24().first;
    const std::string path = BenchFile();
    // Each pass overwrites the same path, so only one file exists at a time and a single unlink
    // afterwards removes it.
    for (auto _ : state) benchmark::DoNotOptimize(BmpSave(nullptr, path, image));
    unlink(path.c_str());
    Report(state, double(kWidth) * kHeight, double(DibTotalSize(image)));
}
BENCHMARK(BM_BmpSave)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BmpLoad(benchmark::State& state) {
    const HDIB& image = Pair24().first;
    const std::string path = BenchFile();
    // Written once before the loop, so the timing covers reading alone.
    BmpSave(nullptr, path, image);
    for (auto _ : state) benchmark::DoNotOptimize(BmpLoad(path));
    unlink(path.c_str());
    Report(state, double(kWidth) * kHeight, double(DibTotalSize(image)));
}
BENCHMARK(BM_BmpLoad)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace orv::bench
