// What a key press costs in the desktop program on a 24-megapixel pair: the command, the new
// composition of the view, its pictures made ready for the screen and the view painted, on Qt's
// offscreen platform in a window whose view is 1920 x 1080. Each iteration is one key press; the
// pair of keys alternates so that every press changes the picture.
#include <benchmark/benchmark.h>

#include <QApplication>

#include "app/ui/main_window.h"
#include "app/ui/view_widget.h"
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "formats/jpeg/jpeg_load.h"
#include "formats/jpeg/jpeg_save.h"
#include "image/parallel.h"
#include "stereo/sample_pair.h"

namespace orv::bench {
namespace {

MainWindow& Window() {
    static MainWindow* window = [] {
        auto* w = new MainWindow({}, RenderSettings());
        PairDocument doc;
        auto pair = MakeSamplePair(6000, 4000);
        doc.left.image = std::move(pair.first);
        doc.right.image = std::move(pair.second);
        w->show();
        QApplication::processEvents();
        // The view's client area is what the picture is fitted to: 1920 x 1080.
        w->resize(w->width() + 1920 - w->View().viewport()->width(), w->height() + 1080 - w->View().viewport()->height());
        QApplication::processEvents();
        w->ShowDocument(std::move(doc));
        QApplication::processEvents();
        return w;
    }();
    return *window;
}

// Presses `first` and `second` in turn, starting from the arrangement `start`, fitted or at `zoom`.
void Keys(benchmark::State& state, int start, int first, int second, int zoom) {
    MainWindow& w = Window();
    w.RunCommand(start);
    w.RunCommand(zoom ? 2002 : 2003);
    if (zoom == 50) w.RunCommand(2024);
    QApplication::processEvents();
    bool flip = false;
    for (auto _ : state) {
        w.RunCommand(flip ? second : first);
        w.View().viewport()->repaint();
        flip = !flip;
    }
    state.counters["zoom%"] = w.Controller().State().zoom;
    state.counters["viewW"] = w.View().viewport()->width();
}

// Changing the arrangement at the fitted zoom.
BENCHMARK_CAPTURE(Keys, side_by_side_to_colour_anaglyph, 2010, 2009, 2010, 0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Keys, grey_to_colour_anaglyph, 2008, 2009, 2008, 0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Keys, side_by_side_to_over_under, 2010, 2011, 2010, 0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Keys, row_interlace_to_side_by_side, 2007, 2007, 2010, 0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Keys, colour_to_dubois, 1521, 1527, 1521, 0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Keys, colour_to_ghost_reduced, 1521, 1526, 1521, 0)->Unit(benchmark::kMillisecond)->UseRealTime();
// Zoom steps (nearest pixel, as the view shows steps before it settles) from the fit: out and in, the
// picture staying inside the view; in and out, a scroll bar coming and going at every step.
BENCHMARK_CAPTURE(Keys, zoom_step_anaglyph_fitted, 2009, 2005, 2004, 0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Keys, zoom_step_side_by_side_fitted, 2010, 2005, 2004, 0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Keys, zoom_step_anaglyph_scroll_bar_toggling, 2009, 2004, 2005, 0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Keys, colour_anaglyph_at_100, 2009, 1522, 1521, 100)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Keys, side_by_side_to_anaglyph_at_50, 2010, 2009, 2010, 50)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Keys, side_by_side_to_mirrored_at_100, 2010, 2110, 2010, 100)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Keys, dubois_to_ghost_reduced_at_100, 1527, 1526, 1527, 100)->Unit(benchmark::kMillisecond)->UseRealTime();
// Composed whole at any zoom (their pictures cannot be made a part at a time).
BENCHMARK_CAPTURE(Keys, anaglyph_to_sharp_lcd_at_100, 2009, 2191, 2009, 100)->Unit(benchmark::kMillisecond)->UseRealTime();

// Grain like a camera sensor's, so that the files are as large and as slow to decode as photographs
// (a smooth synthetic picture compresses several times smaller).
void AddGrain(HDIB& image) {
    uint32_t seed = 7;
    for (int y = 0; y < DibHeight(image); ++y) {
        uint8_t* p = DibRow(image, y);
        for (int i = 0; i < 3 * DibWidth(image); ++i) {
            seed = seed * 1103515245u + 12345u;
            p[i] = uint8_t(std::clamp(int(p[i]) + int(seed >> 27) - 16, 0, 255));
        }
    }
}

// Two 6000 x 4000 JPEG files (quality 90), written once and removed when the benchmarks end.
const std::vector<std::string>& JpegPair() {
    static std::string dir;
    static const std::vector<std::string> paths = [] {
        char folder[] = "/tmp/orvelle-bench-XXXXXX";
        const char* made = mkdtemp(folder);
        dir = made ? made : "";
        auto [l, r] = MakeSamplePair(6000, 4000);
        AddGrain(l);
        AddGrain(r);
        JpegSave(nullptr, dir + "/l.jpg", l, JpegKind::Colour, 90, JpegSettings{});
        JpegSave(nullptr, dir + "/r.jpg", r, JpegKind::Colour, 90, JpegSettings{});
        std::atexit([] { std::filesystem::remove_all(dir); });
        std::fprintf(stderr, "sample files: %.1f MB each\n", double(std::filesystem::file_size(dir + "/l.jpg")) / 1e6);
        return std::vector<std::string>{dir + "/l.jpg", dir + "/r.jpg"};
    }();
    return paths;
}

// From the start of a window given two 24-megapixel JPEG files: to the window answering (`shown`
// false: it is there and takes keys while the files decode on a worker) or to the pair on the screen.
void Open(benchmark::State& state, bool shown) {
    const std::vector<std::string>& paths = JpegPair();
    for (auto _ : state) {
        auto* w = new MainWindow(paths, RenderSettings());
        w->show();
        QApplication::processEvents();
        if (!shown) state.PauseTiming();
        while (w->Loading()) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        w->View().viewport()->repaint();
        if (shown) state.PauseTiming();
        delete w;
        state.ResumeTiming();
    }
}
BENCHMARK_CAPTURE(Open, window_answers, false)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK_CAPTURE(Open, pair_on_screen, true)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The next pair of a folder of three pairs of 24-megapixel JPEG files, from the key to the pair on the
// screen, once the window has read it ahead while the one before was looked at.
void NextPairReadAhead(benchmark::State& state) {
    const std::vector<std::string>& pair = JpegPair();
    const std::string dir = std::filesystem::path(pair[0]).parent_path().string() + "/walk";
    std::filesystem::create_directories(dir);
    for (const char* name : {"a", "b", "c"}) {
        std::filesystem::copy_file(pair[0], dir + "/" + name + "_l.jpg", std::filesystem::copy_options::skip_existing);
        std::filesystem::copy_file(pair[1], dir + "/" + name + "_r.jpg", std::filesystem::copy_options::skip_existing);
    }
    auto* w = new MainWindow({dir + "/a_l.jpg", dir + "/a_r.jpg"}, RenderSettings());
    w->show();
    w->resize(w->width() + 1920 - w->View().viewport()->width(), w->height() + 1080 - w->View().viewport()->height());
    for (auto _ : state) {
        state.PauseTiming();
        while (w->Loading() || !w->ReadAheadDone()) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        state.ResumeTiming();
        w->RunCommand(2069);
        w->View().viewport()->repaint();
    }
    delete w;
}
BENCHMARK(NextPairReadAhead)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(6);

// The reference: reading the two files whole, which an open on the window's own thread would spend
// with the window frozen.
void OpenWholeFiles(benchmark::State& state) {
    const std::vector<std::string>& paths = JpegPair();
    for (auto _ : state) {
        PairDocument doc;
        benchmark::DoNotOptimize(OpenPairDocument(paths, std::nullopt, doc));
    }
}
BENCHMARK(OpenWholeFiles)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// One file decoded whole against decoded at the decoder's smallest scale that covers a 1920 x 1080
// view (2/8 here) and at 1/8: what a reduced first picture would save before the whole decode.
void DecodeOne(benchmark::State& state) {
    const std::string& path = JpegPair()[0];
    const int cover = int(state.range(0));
    for (auto _ : state) {
        const HDIB image = cover ? JpegLoadCovering(path, cover, cover * 9 / 16) : JpegLoad(path, nullptr);
        benchmark::DoNotOptimize(DibBits(image));
    }
}
BENCHMARK(DecodeOne)->Arg(0)->Arg(1920)->Arg(400)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
}  // namespace orv::bench

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
