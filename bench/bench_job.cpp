// The conversion job: how long a stop request takes to end a 24-megapixel job.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "batch/convert_job.h"
#include "bench_common.h"
#include "formats/jpeg/jpeg_save.h"

namespace orv::bench {
namespace {

// The sample pair as two camera-quality JPEG files, written once into a folder removed at exit.
struct PairFiles {
    std::string folder;
    PairFiles() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/orvelle-bench-XXXXXX";
        if (!mkdtemp(pattern.data())) return;
        folder = pattern;
        JpegSave(nullptr, folder + "/l.jpg", Pair24().first, JpegKind::Colour, 90, JpegSettings());
        JpegSave(nullptr, folder + "/r.jpg", Pair24().second, JpegKind::Colour, 90, JpegSettings());
    }
    ~PairFiles() {
        std::error_code ignored;
        if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
    }
};

const std::string& PairFolder() {
    static const PairFiles files;
    return files.folder;
}

// Time from the stop request to the job's return, for a request `arg` ms into a Dubois job writing a
// JPEG (decoding, composing or encoding by then).
void BM_JobStopLatency(benchmark::State& state) {
    const std::string folder = PairFolder();
    ConvertJob job;
    job.inputs = {folder + "/l.jpg", folder + "/r.jpg"};
    job.mode = StereoMode::ColourAnaglyph;
    job.render.anaglyph.colourKind = ColourAnaglyphKind::Dubois;
    job.save.path = folder + "/out.jpg";
    double worst = 0;
    for (auto _ : state) {
        JobContext context;
        std::thread worker([&] { RunConvertJob(job, context); });
        std::this_thread::sleep_for(std::chrono::milliseconds(state.range(0)));
        const auto asked = std::chrono::steady_clock::now();
        context.stop.Request();
        worker.join();
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - asked).count();
        state.SetIterationTime(ms / 1000);
        worst = std::max(worst, ms);
    }
    state.counters["worst_ms"] = worst;
}
BENCHMARK(BM_JobStopLatency)->Arg(20)->Arg(150)->Arg(300)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orv::bench
