// Writing GIF files: the LZW encoder on a 24-megapixel 8-bit image, the sample reduced to 256 colours
// (long strings) and random indices (the worst case: codes of 12 bits and a clear every 4000 codes).
#include <random>
#include <vector>

#include "bench_common.h"
#include "formats/raster/gif_save.h"

namespace orv::bench {
namespace {

// The left sample image with 3 bits of red, 3 of green and 2 of blue as its 8-bit index, made once.
const HDIB& Sample8() {
    static const HDIB image = [] {
        const HDIB& colour = Pair24().first;
        HDIB out = DibCreate(kWidth, kHeight, 8);
        uint8_t* quad = out.Data() + kDibHeaderBytes;
        for (int i = 0; i < 256; ++i) {
            quad[4 * i] = uint8_t((i & 3) * 85);
            quad[4 * i + 1] = uint8_t((i >> 2 & 7) * 255 / 7);
            quad[4 * i + 2] = uint8_t((i >> 5) * 255 / 7);
        }
        for (int y = 0; y < kHeight; ++y) {
            const uint8_t* src = DibRow(colour, y);
            uint8_t* dst = DibRow(out, y);
            for (int x = 0; x < kWidth; ++x)
                dst[x] = uint8_t((src[3 * x + 2] >> 5) << 5 | (src[3 * x + 1] >> 5) << 2 | src[3 * x] >> 6);
        }
        return out;
    }();
    return image;
}

const HDIB& Noise8() {
    static const HDIB image = [] {
        HDIB out = DibCreate(kWidth, kHeight, 8);
        std::mt19937 random(1);
        for (int y = 0; y < kHeight; ++y) {
            uint8_t* row = DibRow(out, y);
            for (int x = 0; x < kWidth; ++x) row[x] = uint8_t(random());
        }
        return out;
    }();
    return image;
}

void EncodeLoop(benchmark::State& state, const HDIB& image) {
    size_t bytes = 0;
    for (auto _ : state) {
        const std::vector<uint8_t> file = GifEncode(image, nullptr, false, false, "");
        if (file.empty()) {
            state.SkipWithError("encoding failed");
            return;
        }
        bytes = file.size();
    }
    state.counters["file MB"] = double(bytes) / 1e6;
    Report(state, double(kWidth) * kHeight, double(kWidth) * kHeight);
}

void BM_GifEncode8(benchmark::State& state) { EncodeLoop(state, Sample8()); }
BENCHMARK(BM_GifEncode8)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GifEncode8Noise(benchmark::State& state) { EncodeLoop(state, Noise8()); }
BENCHMARK(BM_GifEncode8Noise)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace orv::bench
