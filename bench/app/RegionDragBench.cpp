// The region line during a Shift+drag on a 2000 x 1504 image in the main window, measured to the
// picture on the (virtual) X server, beside a floor taken in the same run. Needs DISPLAY.
//
//   BM_RegionDrag/0    at the fitted zoom, one drag motion that moves the region's corner: the
//                      region's statistics, the statistics box and the outlined picture
//                      redrawn. The region is some 1950 x 1140 pixels, the whole fitted view.
//                      Floor: the statistics box redrawn alone.
//   BM_RegionDrag/3    the same at zoom 3.0, where the view holds about 228 x 131 pixels, so the
//                      region is that large and the redraw is of the zoomed picture.
//
// Target: within 16 ms per motion (one frame at 60 Hz). The counters are means in
// milliseconds; *_vs_floor is the ratio of means.
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Double_Window.H>
#include <benchmark/benchmark.h>

#include "DialogMain.h"
#include "WindowFeatures.h"
#include "GuiTest.h"
#include "Fl_ImageViewer.h"
#include "Platform.h"
#include "SyntheticRadiograph.h"
#include "WindowBench.h"

namespace {

using Clock = BenchClock;

void BM_RegionDrag(benchmark::State& state) {
    const bool atThree = state.range(0) == 3;
    SilentPrompts prompts;
    const std::string path = "/tmp/region_drag_bench_" + std::to_string(getpid()) + ".raw";
    SyntheticRadiographOptions options;
    options.width = 2000;
    if (!SyntheticRadiograph(options).Write(path)) {
        state.SkipWithError("cannot write the image");
        return;
    }
    static char argv0[] = "/tmp/region_drag_bench";
    static char* argv[] = {argv0, nullptr};
    auto dialog = std::make_unique<DialogMain>(1, argv, &prompts);
    Fl_Double_Window* win = dialog->Window();
    dialog->LoadChosen(path);
    if (atThree)
        dialog->Viewer()->multiplyratio(3.0f);
    for (int i = 0; i < 20; ++i)
        Fl::wait(0.01);
    drawNow();

    auto pointer = [&](int x, int y, int buttons) {
        gui::pointerAt(*win, x, y, FL_SHIFT | buttons);
    };
    pointer(6, 6, FL_BUTTON1);
    Fl::e_keysym = FL_Button + FL_LEFT_MOUSE;
    Fl::handle(FL_PUSH, win);
    double dragSum = 0, floorSum = 0;
    long n = 0;
    // Three screen pixels apart, so the corner moves to another image pixel
    // at 3.0 as well.
    int x = 680;
    for (auto _ : state) {
        x = x == 680 ? 677 : 680;
        pointer(x, 397, FL_BUTTON1);
        auto t = Clock::now();
        Fl::handle(FL_DRAG, win);
        drawNow();
        const double drag = msSince(t);
        if (dialog->Features().selection.LineText().empty())
            state.SkipWithError("no region line during the drag");

        t = Clock::now();
        dialog->InfoBox()->redraw();
        drawNow();
        floorSum += msSince(t);
        dragSum += drag;
        state.SetIterationTime(drag / 1000.0);
        ++n;
    }
    pointer(x, 397, 0);
    Fl::handle(FL_RELEASE, win);
    state.SetLabel(dialog->Features().selection.LineText().substr(
        0, dialog->Features().selection.LineText().find(':')));
    dialog.reset();
    delete win;
    std::remove(path.c_str());
    if (n == 0)
        return;
    state.counters["drag_ms"] = benchmark::Counter(dragSum / n);
    state.counters["floor_box_redraw_ms"] = benchmark::Counter(floorSum / n);
    state.counters["drag_vs_floor"] = benchmark::Counter(dragSum / floorSum);
}
BENCHMARK(BM_RegionDrag)
    ->ArgName("zoom")
    ->Arg(0)
    ->Arg(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);

} // namespace

int main(int argc, char** argv) {
    KeepFrameMemoryForReuse();
    if (!ConnectToX()) {
        std::fprintf(stderr, "region_drag_bench: no X server at DISPLAY\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
