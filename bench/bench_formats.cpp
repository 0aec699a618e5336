// Reading and writing image files of the raster formats.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <unistd.h>

#include "bench_common.h"
#include "formats/jpeg/jpeg_load.h"
#include "formats/raster/png_io.h"
#include "formats/raster/tga_io.h"
#include "formats/raster/tiff_io.h"

namespace orv::bench {
namespace {

// ===== JPEG reading ===========================================================================

// The sample image as a quality-90 JPEG (4:2:0), made once in memory.
const std::vector<uint8_t>& SampleJpeg() {
    static const std::vector<uint8_t> file = [] {
        const HDIB& image = Pair24().first;
        jpeg_compress_struct c{};
        jpeg_error_mgr err{};
        c.err = jpeg_std_error(&err);
        jpeg_create_compress(&c);
        unsigned char* out = nullptr;
        unsigned long size = 0;
        jpeg_mem_dest(&c, &out, &size);
        c.image_width = kWidth;
        c.image_height = kHeight;
        c.input_components = 3;
        c.in_color_space = JCS_EXT_BGR;
        jpeg_set_defaults(&c);
        jpeg_set_quality(&c, 90, TRUE);
        jpeg_start_compress(&c, TRUE);
        for (int y = kHeight - 1; y >= 0; --y) {
            JSAMPROW row = const_cast<uint8_t*>(DibRow(image, y));
            jpeg_write_scanlines(&c, &row, 1);
        }
        jpeg_finish_compress(&c);
        std::vector<uint8_t> bytes(out, out + size);
        std::free(out);
        jpeg_destroy_compress(&c);
        return bytes;
    }();
    return file;
}

// A 24-megapixel JPEG decoded into an image, from memory.
void BM_JpegLoadMemory24(benchmark::State& state) {
    const std::vector<uint8_t>& file = SampleJpeg();
    for (auto _ : state) benchmark::DoNotOptimize(JpegLoadMemory(file.data(), file.size(), nullptr));
    Report(state, double(kWidth) * kHeight, double(file.size()));
}
BENCHMARK(BM_JpegLoadMemory24)->Unit(benchmark::kMillisecond)->UseRealTime();

// The file list's thumbnail of the same image (no EXIF thumbnail: a scaled decode and averaging).
void BM_JpegThumbnail24(benchmark::State& state) {
    const std::vector<uint8_t>& file = SampleJpeg();
    for (auto _ : state)
        benchmark::DoNotOptimize(JpegLoadMemory(file.data(), file.size(), nullptr, JpegMode::Thumbnail));
    Report(state, double(kWidth) * kHeight, double(file.size()));
}
BENCHMARK(BM_JpegThumbnail24)->Unit(benchmark::kMillisecond)->UseRealTime();

// A JPEG file named by ORVELLE_BENCH_JPEG, read and decoded as the program opens it; compared with
// djpeg by bench/compare_jpeg_decode.sh. Not registered when the variable is not set.
void BM_JpegLoad24(benchmark::State& state, const std::string& path) {
    int width = 0, height = 0;
    if (!JpegLoad(path, nullptr, JpegMode::Thumbnail, &width, &height)) {
        state.SkipWithError(("cannot read " + path).c_str());
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(JpegLoad(path, nullptr));
    std::error_code error;
    Report(state, double(width) * height, double(std::filesystem::file_size(path, error)));
}

const bool kJpegFileRegistered = [] {
    const char* path = std::getenv("ORVELLE_BENCH_JPEG");
    if (path && *path)
        benchmark::RegisterBenchmark("BM_JpegLoad24", BM_JpegLoad24, std::string(path))
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    return true;
}();

// ===== end of JPEG reading ====================================================================

// ===== PNG, TIFF and TGA =======================================================================

// The benchmark files go where the machine keeps files in memory, when it can.
std::string RasterBenchFile(const char* extension) {
    const std::string folder = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    return folder + "/orvelle-bench-" + std::to_string(getpid()) + extension;
}

// A PNG file named by ORVELLE_BENCH_PNG, read and decoded as the program opens it; compared with
// pngtopnm by bench/compare_png.sh. Not registered when the variable is not set.
void BM_PngLoad24(benchmark::State& state, const std::string& path) {
    LoadInfo info;
    if (!PngLoad(path, &info)) {
        state.SkipWithError(("cannot read " + path).c_str());
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(PngLoad(path, nullptr));
    std::error_code error;
    Report(state, double(info.sourceWidth) * info.sourceHeight, double(std::filesystem::file_size(path, error)));
}

const bool kPngFileRegistered = [] {
    const char* path = std::getenv("ORVELLE_BENCH_PNG");
    if (path && *path)
        benchmark::RegisterBenchmark("BM_PngLoad24", BM_PngLoad24, std::string(path))
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    return true;
}();

// The sample image written at compression level 9, as every PNG the program saves.
void BM_PngSave24(benchmark::State& state) {
    const HDIB& image = Pair24().first;
    const std::string path = RasterBenchFile(".png");
    for (auto _ : state) benchmark::DoNotOptimize(PngSave(path, image));
    std::error_code error;
    state.counters["file MB"] = double(std::filesystem::file_size(path, error)) / 1e6;
    std::filesystem::remove(path, error);
    Report(state, double(kWidth) * kHeight, double(DibTotalSize(image)));
}
BENCHMARK(BM_PngSave24)->Unit(benchmark::kMillisecond)->UseRealTime();

// TIFF with LZW and the horizontal predictor, the usual kind, written and read strip by strip.
void BM_TiffSaveLzw24(benchmark::State& state) {
    const HDIB& image = Pair24().first;
    const std::string path = RasterBenchFile(".tif");
    for (auto _ : state) benchmark::DoNotOptimize(TiffSave(image, path, 3));
    std::error_code error;
    std::filesystem::remove(path, error);
    Report(state, double(kWidth) * kHeight, double(DibTotalSize(image)));
}
BENCHMARK(BM_TiffSaveLzw24)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TiffLoadLzw24(benchmark::State& state) {
    const HDIB& image = Pair24().first;
    const std::string path = RasterBenchFile(".tif");
    TiffSave(image, path, 3);
    for (auto _ : state) benchmark::DoNotOptimize(TiffLoadStrips(path, nullptr));
    std::error_code error;
    std::filesystem::remove(path, error);
    Report(state, double(kWidth) * kHeight, double(DibTotalSize(image)));
}
BENCHMARK(BM_TiffLoadLzw24)->Unit(benchmark::kMillisecond)->UseRealTime();

// TGA, the exchange format of the colour matcher: plain rows both ways.
void BM_TgaSave24(benchmark::State& state) {
    const HDIB& image = Pair24().first;
    const std::string path = RasterBenchFile(".tga");
    for (auto _ : state) benchmark::DoNotOptimize(TgaSave(nullptr, path, image));
    std::error_code error;
    std::filesystem::remove(path, error);
    Report(state, double(kWidth) * kHeight, double(DibTotalSize(image)));
}
BENCHMARK(BM_TgaSave24)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TgaLoad24(benchmark::State& state) {
    const HDIB& image = Pair24().first;
    const std::string path = RasterBenchFile(".tga");
    TgaSave(nullptr, path, image);
    for (auto _ : state) benchmark::DoNotOptimize(TgaLoad(path, nullptr));
    std::error_code error;
    std::filesystem::remove(path, error);
    Report(state, double(kWidth) * kHeight, double(DibTotalSize(image)));
}
BENCHMARK(BM_TgaLoad24)->Unit(benchmark::kMillisecond)->UseRealTime();

// ===== end of PNG, TIFF and TGA ================================================================

}  // namespace
}  // namespace orv::bench
