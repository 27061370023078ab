// The difference view on a 2000 x 1504 radiograph in the main window, a
// second radiograph held as B: from the X command to the picture of A - B on
// the (virtual) X server, beside the plain render in the same run. Needs
// DISPLAY.
//
//   BM_DifferenceOn  X switched on: A - B counted for its colour window, the
//                    table of colours made, the picture painted, handed to
//                    the view and drawn. Floor: X switched off again, the
//                    grey render of A made and drawn (plain_floor_ms).
//
//   BM_DifferenceChosen  Shift+X with the chooser answering B: B read, A - B
//                    counted, coloured and drawn, the picture new each time.
//                    Floor: a read() of B and the plain render of A made
//                    and drawn (read_plus_plain_ms).
//
//   BM_DifferenceStep  PageDown and PageUp between two frames with the view
//                    on: each file loaded, shown and A - B painted anew.
//                    Floor: the same steps with the view off
//                    (plain_step_ms).
//
// Target: at most 1.5 times the floor. The counters are means in
// milliseconds; the ratios are ratios of means. X keeps the picture of A - B
// while A and B stay, so BM_DifferenceOn shows it again without painting
// it; BM_DifferenceChosen paints it.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>
#include <benchmark/benchmark.h>

#include "DialogMain.h"
#include "Platform.h"
#include "ReadFloor.h"
#include "SyntheticRadiograph.h"
#include "WindowBench.h"
#include "WindowFeatures.h"

namespace {

using Clock = BenchClock;

const int kWidth = 2000;

void BM_DifferenceOn(benchmark::State& state) {
    const std::string stem = "/tmp/difference_bench_" + std::to_string(getpid());
    const std::string a = stem + "-a.raw", b = stem + "-b.raw";
    SyntheticRadiographOptions options;
    options.width = kWidth;
    options.seed = 1;
    const bool wroteA = SyntheticRadiograph(options).Write(a);
    options.seed = 2;
    if (!wroteA || !SyntheticRadiograph(options).Write(b)) {
        state.SkipWithError("cannot write the frames");
        return;
    }
    SilentPrompts prompts;
    static char argv0[] = "/tmp/difference_bench";
    static char* argv[] = {argv0, nullptr};
    auto dialog = std::make_unique<DialogMain>(1, argv, &prompts);
    Fl_Double_Window* win = dialog->Window();
    dialog->LoadChosen(a);
    prompts.answers.push_back({0, b});
    DifferenceFeature::Choose(dialog->Features(), 0);
    if (!dialog->Features().difference.On()) {
        state.SkipWithError("B was not taken");
        return;
    }
    DifferenceFeature::Switch(dialog->Features(), 0);
    for (int i = 0; i < 20; ++i)
        Fl::wait(0.01);
    drawNow();

    double onSum = 0, plainSum = 0;
    long n = 0;
    for (auto _ : state) {
        auto t = Clock::now();
        DifferenceFeature::Switch(dialog->Features(), 0);
        drawNow();
        const double on = msSince(t);
        if (!dialog->Features().difference.On()) {
            state.SkipWithError("X did not show the difference");
            break;
        }

        t = Clock::now();
        DifferenceFeature::Switch(dialog->Features(), 0);
        drawNow();
        plainSum += msSince(t);
        onSum += on;
        state.SetIterationTime(on / 1000.0);
        ++n;
    }
    dialog.reset();
    delete win;
    std::remove(a.c_str());
    std::remove(b.c_str());
    if (n == 0)
        return;
    state.counters["on_ms"] = benchmark::Counter(onSum / n);
    state.counters["plain_floor_ms"] = benchmark::Counter(plainSum / n);
    state.counters["on_vs_plain"] = benchmark::Counter(onSum / plainSum);
}
BENCHMARK(BM_DifferenceOn)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_DifferenceChosen(benchmark::State& state) {
    const std::string stem = "/tmp/difference_bench_" + std::to_string(getpid());
    const std::string a = stem + "-a.raw", b = stem + "-b.raw";
    SyntheticRadiographOptions options;
    options.width = kWidth;
    options.seed = 1;
    const bool wroteA = SyntheticRadiograph(options).Write(a);
    options.seed = 2;
    if (!wroteA || !SyntheticRadiograph(options).Write(b)) {
        state.SkipWithError("cannot write the frames");
        return;
    }
    SilentPrompts prompts;
    static char argv0[] = "/tmp/difference_bench";
    static char* argv[] = {argv0, nullptr};
    auto dialog = std::make_unique<DialogMain>(1, argv, &prompts);
    Fl_Double_Window* win = dialog->Window();
    dialog->LoadChosen(a);
    for (int i = 0; i < 20; ++i)
        Fl::wait(0.01);
    drawNow();

    double chosenSum = 0, plainSum = 0, readSum = 0;
    long n = 0;
    for (auto _ : state) {
        prompts.answers.push_back({0, b});
        auto t = Clock::now();
        DifferenceFeature::Choose(dialog->Features(), 0);
        drawNow();
        const double chosen = msSince(t);
        if (!dialog->Features().difference.On()) {
            state.SkipWithError("Shift+X did not show the difference");
            break;
        }

        t = Clock::now();
        DifferenceFeature::Switch(dialog->Features(), 0);
        drawNow();
        plainSum += msSince(t);
        readSum += TimedRead(b);
        chosenSum += chosen;
        state.SetIterationTime(chosen / 1000.0);
        ++n;
    }
    dialog.reset();
    delete win;
    std::remove(a.c_str());
    std::remove(b.c_str());
    if (n == 0)
        return;
    state.counters["chosen_ms"] = benchmark::Counter(chosenSum / n);
    state.counters["plain_floor_ms"] = benchmark::Counter(plainSum / n);
    state.counters["read_b_ms"] = benchmark::Counter(readSum / n);
    state.counters["chosen_vs_read_plus_plain"] =
        benchmark::Counter(chosenSum / (plainSum + readSum));
    state.counters["chosen_vs_plain"] = benchmark::Counter(chosenSum / plainSum);
}
BENCHMARK(BM_DifferenceChosen)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_DifferenceStep(benchmark::State& state) {
    const std::string folder = "/tmp/difference_bench_" + std::to_string(getpid());
    std::filesystem::create_directory(folder);
    const std::string a = folder + "/a.raw", c = folder + "/c.raw", b = folder + "/z.raw";
    SyntheticRadiographOptions options;
    options.width = kWidth;
    bool wrote = true;
    for (const auto& [path, seed] : {std::pair<std::string, int>{a, 1}, {c, 3}, {b, 2}}) {
        options.seed = static_cast<uint64_t>(seed);
        wrote = wrote && SyntheticRadiograph(options).Write(path);
    }
    if (!wrote) {
        state.SkipWithError("cannot write the frames");
        return;
    }
    SilentPrompts prompts;
    static char argv0[] = "/tmp/difference_bench";
    static char* argv[] = {argv0, nullptr};
    auto dialog = std::make_unique<DialogMain>(1, argv, &prompts);
    Fl_Double_Window* win = dialog->Window();
    WindowFeatures& f = dialog->Features();
    dialog->LoadChosen(a);
    prompts.answers.push_back({0, b});
    DifferenceFeature::Choose(f, 0);
    for (int i = 0; i < 20; ++i)
        Fl::wait(0.01);
    drawNow();
    const auto step = [&](int direction) {
        const auto t = Clock::now();
        FilesFeature::Step(f, direction);
        drawNow();
        return msSince(t);
    };

    double onSum = 0, plainSum = 0;
    long n = 0;
    for (auto _ : state) {
        if (!f.difference.On())
            DifferenceFeature::Switch(f, 0);
        const double on = step(+1) + step(-1);
        if (!f.difference.On() || dialog->ImagePath() != a) {
            state.SkipWithError("the view did not follow the steps");
            break;
        }
        DifferenceFeature::Switch(f, 0);
        plainSum += step(+1) + step(-1);
        onSum += on;
        state.SetIterationTime(on / 2000.0);
        ++n;
    }
    dialog.reset();
    delete win;
    std::filesystem::remove_all(folder);
    if (n == 0)
        return;
    state.counters["on_step_ms"] = benchmark::Counter(onSum / n / 2);
    state.counters["plain_step_ms"] = benchmark::Counter(plainSum / n / 2);
    state.counters["on_vs_plain"] = benchmark::Counter(onSum / plainSum);
}
BENCHMARK(BM_DifferenceStep)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv) {
    KeepFrameMemoryForReuse();
    if (!ConnectToX()) {
        std::fprintf(stderr, "difference_bench: no X server at DISPLAY\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
