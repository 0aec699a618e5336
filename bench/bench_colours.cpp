// Colour reduction of a 24-megapixel photograph-like picture to a 256-colour palette, as a GIF or a
// palette PNG of a composed image is written.
#include <algorithm>

#include "bench_common.h"
#include "image/colour_reduce.h"
#include "image/parallel.h"

namespace orv::bench {
namespace {

// The left sample view with sensor-like noise of up to +-6 per channel and a soft shading across it:
// smooth areas, edges and texture, and about as many distinct colours as a camera picture.
const HDIB& Photo24() {
    static const HDIB photo = [] {
        HDIB image = DibDuplicate(Pair24().first);
        ParallelRows(kHeight, kWidth, [&](int y0, int y1) {
            for (int y = y0; y < y1; ++y) {
                uint8_t* p = DibRow(image, y);
                uint32_t state = 2654435761u * uint32_t(y + 1);
                for (int x = 0; x < kWidth; ++x)
                    for (int c = 0; c < 3; ++c, ++p) {
                        state = state * 1664525u + 1013904223u;
                        const int noise = int(state >> 28) - 8;  // -8..7
                        const int shade = (x + y) * 24 / (kWidth + kHeight);
                        *p = uint8_t(std::clamp(*p + noise * 3 / 4 + shade, 0, 255));
                    }
            }
        });
        return image;
    }();
    return photo;
}

void BM_ReduceColours256(benchmark::State& state) {
    const HDIB& image = Photo24();
    for (auto _ : state) benchmark::DoNotOptimize(ReduceColours(image, 256));
    Report(state, double(kWidth) * kHeight, 3.0 * kWidth * kHeight + 1.0 * kWidth * kHeight);
}
BENCHMARK(BM_ReduceColours256)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace orv::bench
