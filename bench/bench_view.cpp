// What a key press costs in the desktop program on a 24-megapixel pair: the command, the new
// composition of the view, its pictures made ready for the screen and the view painted, on Qt's
// offscreen platform in a window whose view is 1920 x 1080. Each iteration is one key press; the
// pair of keys alternates so that every press changes the picture.
#include <benchmark/benchmark.h>

#include <QApplication>

#include "app/ui/main_window.h"
#include "app/ui/view_widget.h"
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
// Zoom steps (nearest pixel, as the view shows steps before it settles), at the fit and at 100 %.
BENCHMARK_CAPTURE(Keys, zoom_step_anaglyph_fitted, 2009, 2004, 2005, 0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Keys, zoom_step_side_by_side_fitted, 2010, 2004, 2005, 0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Keys, colour_anaglyph_at_100, 2009, 1522, 1521, 100)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Keys, side_by_side_to_anaglyph_at_50, 2010, 2009, 2010, 50)->Unit(benchmark::kMillisecond)->UseRealTime();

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
