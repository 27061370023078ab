// The pointer readout and the Ctrl+wheel zoom on a 1504 x 1504 image in the main window, each
// measured to the picture on the (virtual) X server, beside a floor taken in the same run. Needs
// DISPLAY.
//
//   BM_ReadoutPerMotion  one pointer motion over the picture: the readout
//                        worked out, the statistics box and the line redrawn.
//                        Floor: the box redrawn alone, as any change of its
//                        text costs. Target: at most 1 ms per motion.
//   BM_CtrlWheelZoomStep one Ctrl+wheel step about the pointer, 1.0 to 1.25,
//                        zoomed copy, scroll and redraw included. Floor: the
//                        same zoom by a zoom-slider release.
//
// The counters are means in milliseconds; *_vs_floor is the ratio of means.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Value_Slider.H>
#include <benchmark/benchmark.h>

#include "DialogMain.h"
#include "WindowFeatures.h"
#include "GuiTest.h"
#include "Fl_ImageViewer.h"
#include "Platform.h"
#include "SyntheticRadiograph.h"
#include "UserPrompts.h"
#include "WindowBench.h"

namespace {

using Clock = BenchClock;

// The main window with a 1504 x 1504 radiograph loaded, drawn.
struct Loaded {
    SilentPrompts prompts;
    std::unique_ptr<DialogMain> dialog;
    std::string path = "/tmp/pointer_bench_" + std::to_string(getpid()) + ".raw";

    Loaded() {
        SyntheticRadiographOptions options;
        options.width = 1504;
        if (!SyntheticRadiograph(options).Write(path))
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
        static char argv0[] = "/tmp/pointer_bench";
        static char* argv[] = {argv0, nullptr};
        dialog = std::make_unique<DialogMain>(1, argv, &prompts);
        dialog->LoadChosen(path);
        for (int i = 0; i < 20; ++i)
            Fl::wait(0.01);
        drawNow();
    }
    ~Loaded() {
        Fl_Double_Window* win = dialog->Window();
        dialog.reset();
        delete win;
        std::remove(path.c_str());
    }
    void pointer(int x, int y, int state = 0) { gui::pointerAt(*dialog->Window(), x, y, state); }
};

void BM_ReadoutPerMotion(benchmark::State& state) {
    Loaded l;
    Fl_Window* win = l.dialog->Window();
    double motionSum = 0, floorSum = 0;
    long n = 0;
    int x = 100;
    for (auto _ : state) {
        // A new pixel every time, so the line changes and is drawn again.
        x = x == 100 ? 101 : 100;
        l.pointer(5 + x, 5 + 200);
        auto t = Clock::now();
        Fl::handle(FL_MOVE, win);
        drawNow();
        const double motion = msSince(t);
        if (l.dialog->Features().view.ReadoutText().c_str()[0] == '\0')
            state.SkipWithError("no readout over the picture");

        t = Clock::now();
        l.dialog->InfoBox()->redraw();
        drawNow();
        floorSum += msSince(t);
        motionSum += motion;
        state.SetIterationTime(motion / 1000.0);
        ++n;
    }
    if (n == 0)
        return;
    state.counters["motion_ms"] = benchmark::Counter(motionSum / n);
    state.counters["floor_box_redraw_ms"] = benchmark::Counter(floorSum / n);
    state.counters["motion_vs_floor"] = benchmark::Counter(motionSum / floorSum);
}
BENCHMARK(BM_ReadoutPerMotion)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(1.0);

void BM_CtrlWheelZoomStep(benchmark::State& state) {
    Loaded l;
    Fl_Window* win = l.dialog->Window();
    Fl_Value_Slider* slider = l.dialog->ZoomSlider();
    slider->value(1.0);
    slider->do_callback();
    drawNow();
    double wheelSum = 0, floorSum = 0;
    long n = 0;
    auto backToOne = [&] {
        state.PauseTiming();
        slider->value(1.0);
        slider->do_callback();
        drawNow();
        state.ResumeTiming();
    };
    for (auto _ : state) {
        backToOne();
        l.pointer(5 + 300, 5 + 200, FL_CTRL);
        Fl::e_dx = 0;
        Fl::e_dy = -1;
        auto t = Clock::now();
        Fl::handle(FL_MOUSEWHEEL, win);
        drawNow();
        const double wheel = msSince(t);
        if (l.dialog->Viewer()->multiplyratio() != 1.25f)
            state.SkipWithError("the wheel did not zoom to 1.25");

        backToOne();
        t = Clock::now();
        slider->value(1.25);
        slider->do_callback();
        drawNow();
        floorSum += msSince(t);
        wheelSum += wheel;
        state.SetIterationTime(wheel / 1000.0);
        ++n;
    }
    if (n == 0)
        return;
    state.counters["wheel_step_ms"] = benchmark::Counter(wheelSum / n);
    state.counters["floor_slider_zoom_ms"] = benchmark::Counter(floorSum / n);
    state.counters["wheel_vs_floor"] = benchmark::Counter(wheelSum / floorSum);
}
BENCHMARK(BM_CtrlWheelZoomStep)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv) {
    KeepFrameMemoryForReuse();
    if (!ConnectToX()) {
        std::fprintf(stderr, "pointer_bench: no X server at DISPLAY\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
