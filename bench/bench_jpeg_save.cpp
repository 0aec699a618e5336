// Writing JPEG files: the encoder on the 24-megapixel sample, and on a BMP file chosen from outside so
// that bench/compare_jpeg_encode.sh can give cjpeg the very same pixels.
#include <cstdlib>
#include <string>

#include "bench_common.h"
#include "formats/jpeg/jpeg_save.h"
#include "image/bmp.h"

namespace orv::bench {
namespace {

void EncodeLoop(benchmark::State& state, const HDIB& image, JpegKind kind, int quality, const JpegSettings& s) {
    size_t bytes = 0;
    for (auto _ : state) {
        const std::vector<uint8_t> jpeg = JpegEncode(image, kind, quality, s);
        if (jpeg.empty()) {
            state.SkipWithError("encoding failed");
            return;
        }
        bytes = jpeg.size();
        benchmark::DoNotOptimize(jpeg.data());
    }
    state.counters["bytes"] = double(bytes);
    Report(state, double(DibWidth(image)) * DibHeight(image), double(DibTotalSize(image)));
}

// Quality 90, 4:2:0: the everyday save.
void BM_JpegSaveColour24(benchmark::State& state) { EncodeLoop(state, Pair24().first, JpegKind::Colour, 90, {}); }
BENCHMARK(BM_JpegSaveColour24)->Unit(benchmark::kMillisecond)->UseRealTime();

// The grey kind converts each row before the library sees it.
void BM_JpegSaveGrey24(benchmark::State& state) { EncodeLoop(state, Pair24().first, JpegKind::Grey, 90, {}); }
BENCHMARK(BM_JpegSaveGrey24)->Unit(benchmark::kMillisecond)->UseRealTime();

// Anaglyphs keep full chroma: twice the chroma blocks of 4:2:0.
void BM_JpegSaveAnaglyph24(benchmark::State& state) {
    EncodeLoop(state, Pair24().first, JpegKind::AnaglyphColour, 90, {});
}
BENCHMARK(BM_JpegSaveAnaglyph24)->Unit(benchmark::kMillisecond)->UseRealTime();

// A BMP file named by ORVELLE_BENCH_BMP, encoded at quality 90 in colour; compared with cjpeg by
// bench/compare_jpeg_encode.sh. Not registered when the variable is not set.
void BM_JpegEncode24(benchmark::State& state, const std::string& path) {
    const HDIB image = BmpLoad(path);
    if (!image) {
        state.SkipWithError(("cannot read " + path).c_str());
        return;
    }
    EncodeLoop(state, image, JpegKind::Colour, 90, {});
}

const bool kBmpRegistered = [] {
    const char* path = std::getenv("ORVELLE_BENCH_BMP");
    if (path && *path)
        benchmark::RegisterBenchmark("BM_JpegEncode24", BM_JpegEncode24, std::string(path))
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    return true;
}();

}  // namespace
}  // namespace orv::bench
