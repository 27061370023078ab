// The MTF window following the region, on a 400 x 1504 frame holding a
// slanted edge (5 degrees, blur 0.6 px, noise 4 DN), measured to the picture
// on the (virtual) X server. Needs DISPLAY.
//
//   BM_MtfFollow   one step of a region drag over the edge: the 200 x 600
//                  region moved by one pixel (as a drag motion or an arrow
//                  moves it), so its statistics, the status strip, the
//                  outline and the MTF window (the edge found again, the MTF
//                  measured, the plot and its text) are redrawn.
//                  Floor, in the same run: the same steps with the MTF
//                  window closed, the region's own update alone.
//                  Beside them: EdgeMtf::Measure of the region by itself.
//
// Target: within 16 ms per step (one frame at 60 Hz). The counters are means
// in milliseconds; follow_vs_floor is the ratio of means.
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>
#include <benchmark/benchmark.h>

#include "DentalRAWReader.h"
#include "DialogMain.h"
#include "EdgeMtf.h"
#include "PixelSpan.h"
#include "Platform.h"
#include "QualityTargets.h"
#include "QualityWindow.h"
#include "WindowBench.h"
#include "WindowFeatures.h"

namespace {

using Clock = BenchClock;

void BM_MtfFollow(benchmark::State& state) {
    SilentPrompts prompts;
    const std::string path = "/tmp/mtf_follow_bench_" + std::to_string(getpid()) + ".raw";
    EdgeTarget target;
    target.width = 400;
    target.height = 1504;
    target.angleDegrees = 5;
    target.sigma = 0.6;
    target.noiseSd = 4;
    if (!QualityTargets::Write(path, QualityTargets::Edge(target))) {
        state.SkipWithError("cannot write the image");
        return;
    }
    static char argv0[] = "/tmp/mtf_follow_bench";
    static char* argv[] = {argv0, nullptr};
    auto dialog = std::make_unique<DialogMain>(1, argv, &prompts);
    Fl_Double_Window* win = dialog->Window();
    win->show();
    dialog->LoadChosen(path);
    WindowFeatures& features = dialog->Features();
    ImageRegion region{100, 400, 200, 600};
    features.selection.Region().region(region);
    QualityFeature::ShowMtf(features, 0);
    QualityWindow* mtf = features.quality.MtfWindow();
    for (int i = 0; i < 20; ++i)
        Fl::wait(0.01);
    drawNow();
    if (mtf->CsvText().empty()) {
        state.SkipWithError("no MTF of the region");
        return;
    }

    auto step = [&] {
        region.x = region.x == 100 ? 101 : 100;
        const auto t = Clock::now();
        features.selection.Region().region(region);
        drawNow();
        return msSince(t);
    };
    const PixelSpan image = PixelSpan::Of(*dialog->Session().Reader());
    double followSum = 0, measureSum = 0;
    long n = 0;
    for (auto _ : state) {
        const double follow = step();
        if (mtf->CsvText().empty())
            state.SkipWithError("the MTF window lost the edge");
        const auto t = Clock::now();
        EdgeMtf alone;
        std::string reason;
        EdgeMtf::Measure(image, region, EdgeMtf::Settings(), alone, reason);
        measureSum += msSince(t);
        followSum += follow;
        state.SetIterationTime(follow / 1000.0);
        ++n;
    }
    mtf->hide();
    for (int i = 0; i < 20; ++i)
        Fl::wait(0.01);
    double floorSum = 0;
    for (long i = 0; i < n; ++i)
        floorSum += step();
    state.SetLabel(mtf->label());
    dialog.reset();
    delete win;
    std::remove(path.c_str());
    if (n == 0)
        return;
    state.counters["follow_ms"] = benchmark::Counter(followSum / n);
    state.counters["floor_region_ms"] = benchmark::Counter(floorSum / n);
    state.counters["measure_ms"] = benchmark::Counter(measureSum / n);
    state.counters["follow_vs_floor"] = benchmark::Counter(followSum / floorSum);
}
BENCHMARK(BM_MtfFollow)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace

int main(int argc, char** argv) {
    KeepFrameMemoryForReuse();
    if (!ConnectToX()) {
        std::fprintf(stderr, "mtf_follow_bench: no X server at DISPLAY\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
