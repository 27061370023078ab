// The contrast the user sets, on a 2000 x 1504 radiograph (12-bit) in the
// main window, each beside the grey render of the same frame timed in the
// same run (work and floor alternate round by round, their order swapping).
// Needs DISPLAY.
//
//   BM_AutoRender     the session's render after A: the histogram copied,
//                     the auto window found, the colours set for it and the
//                     frame painted; floor: the default full-range grey
//                     render (ImageSession::RenderFrame).
//   BM_TableRender    viridis through 500,2500, its colours set afresh each
//                     round, then the frame painted; the same floor.
//   BM_AutoDrawn      A as the key gives it, to the picture on the server;
//                     floor: the grey render handed to the viewer and drawn.
//   BM_TableDrawn     K to viridis, the same way; the same floor.
//
// Target: each ratio at most 1.3.
#include <unistd.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>
#include <benchmark/benchmark.h>

#include "DentalRAWReader.h"
#include "DialogMain.h"
#include "DisplayWindow.h"
#include "ImageSession.h"
#include "Interleaved.h"
#include "Platform.h"
#include "SyntheticRadiograph.h"
#include "WindowBench.h"
#include "WindowFeatures.h"

namespace {

constexpr double kTarget = 1.3;

struct Ratio {
    double work = 0;
    double floor = 0;
};
std::map<std::string, Ratio> ratios;

// One window for the run, holding the radiograph.
struct Window {
    SilentPrompts prompts;
    std::unique_ptr<DialogMain> dialog;
    std::string image;

    Window() {
        image = "/tmp/contrast_bench_" + std::to_string(getpid()) + ".raw";
        SyntheticRadiographOptions options;
        options.width = 2000;
        options.bits = 12;
        options.seed = 1;
        if (!SyntheticRadiograph(options).Write(image))
            std::abort();
        static char argv0[] = "/tmp/contrast_bench";
        static char* argv[] = {argv0, nullptr};
        dialog = std::make_unique<DialogMain>(1, argv, &prompts);
        dialog->LoadChosen(image);
        for (int i = 0; i < 20; ++i)
            Fl::wait(0.01);
        drawNow();
    }
    ~Window() {
        Fl_Double_Window* win = dialog->Window();
        dialog.reset();
        delete win;
        std::remove(image.c_str());
    }
    ImageSession& session() { return dialog->Session(); }
    void defaults() { session().Display(ImageSession::DisplaySetting()); }
};

std::unique_ptr<Window> window;

Window& TheWindow() {
    return *window;
}

template <class Work, class Floor>
void Beside(benchmark::State& state, const char* name, Work work, Floor floor) {
    const InterleavedTimes t = TimeInterleaved(state, work, floor);
    state.counters["target"] = kTarget;
    ratios[name] = Ratio{t.workMs, t.floorMs};
}

void GreyRender() {
    Window& w = TheWindow();
    w.defaults();
    if (w.session().RenderFrame(false) != ImageSession::Render::kMade)
        std::abort();
}

void BM_AutoRender(benchmark::State& state) {
    Window& w = TheWindow();
    Beside(
        state, "A: auto window + render",
        [&] {
            const DentalRAWReader* reader = w.session().Reader();
            std::vector<int32_t> bins;
            ImageSession::DisplaySetting display;
            if (!reader->GetHistogram(bins) ||
                !DisplayWindow::AutoOfHistogram(bins, reader->PixelCount(), display.window))
                std::abort();
            display.windowed = true;
            display.automatic = true;
            w.session().Display(display);
            if (w.session().RenderFrame(false) != ImageSession::Render::kMade)
                std::abort();
        },
        GreyRender);
}

void BM_TableRender(benchmark::State& state) {
    Window& w = TheWindow();
    Beside(
        state, "K: viridis 500,2500 + render",
        [&] {
            ImageSession::DisplaySetting display;
            display.windowed = true;
            DisplayWindow::Make(500, 2500, display.window);
            display.table = "viridis";
            w.session().Display(display);
            if (w.session().RenderFrame(false) != ImageSession::Render::kMade)
                std::abort();
        },
        GreyRender);
}

void GreyDrawn() {
    Window& w = TheWindow();
    w.defaults();
    w.dialog->RenderImage(false);
    drawNow();
}

void BM_AutoDrawn(benchmark::State& state) {
    Window& w = TheWindow();
    Beside(
        state, "A key to the screen",
        [&] {
            w.defaults();
            ContrastFeature::AutoContrast(w.dialog->Features(), 0);
            drawNow();
            if (w.session().PaintedAs() != ImageSession::Painted::kWindow)
                std::abort();
        },
        GreyDrawn);
}

void BM_TableDrawn(benchmark::State& state) {
    Window& w = TheWindow();
    Beside(
        state, "K key to the screen",
        [&] {
            w.defaults();
            ContrastFeature::NextTable(w.dialog->Features(), 0);
            drawNow();
            if (w.session().Display().table != "viridis")
                std::abort();
        },
        GreyDrawn);
}

} // namespace

BENCHMARK(BM_AutoRender)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_TableRender)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_AutoDrawn)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_TableDrawn)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

int main(int argc, char** argv) {
    KeepFrameMemoryForReuse();
    if (!ConnectToX()) {
        std::fprintf(stderr, "contrast_bench: no X server at DISPLAY\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    window = std::make_unique<Window>();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    window.reset();
    std::printf("\n%-32s %10s %10s %8s %8s  floor\n", "benchmark", "work ms", "floor ms", "ratio",
                "target");
    bool allMet = true;
    for (const auto& [name, r] : ratios) {
        const double ratio = r.work / r.floor;
        const bool met = ratio <= kTarget;
        allMet = allMet && met;
        std::printf("%-32s %10.3f %10.3f %8.4f %8.2f  grey render%s%s\n", name.c_str(), r.work,
                    r.floor, ratio, kTarget,
                    name.find("screen") != std::string::npos ? ", drawn" : "",
                    met ? "" : "  (missed)");
    }
    std::printf("%s\n", allMet ? "all ratios within their targets" : "some ratios missed");
    return 0;
}
